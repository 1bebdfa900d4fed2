/*
 * Collects the size and sky choice for a picture export; it renders nothing itself, and the caller
 * reads the values back after the dialog is accepted. The view size is brought into the allowed
 * range once, then serves both as the starting value and for the window size button.
 */
#include "qosg/ExportImageDialog.h"

#include "qosg/ImageExporter.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace QOSG {

namespace {

// The range is set before the value because a spin box starts with 0 to 99 and would cut 1280 down
// to 99. The box has no parent yet; the dialog's layout gives it one.
QSpinBox *sideBox(int value, const QString &name)
{
    auto *box = new QSpinBox;
    box->setObjectName(name);
    box->setRange(1, ImageExporter::MaxSide);
    box->setSuffix(QObject::tr(" px"));
    box->setValue(value);
    return box;
}

} // namespace

// Each side is limited on its own, so proportions can change at the limits: a view of 0 x 600 is
// offered as 1 x 600, provided 600 is within MaxSide.
ExportImageDialog::ExportImageDialog(const QSize &viewSizeValue, QWidget *parent)
    : QDialog(parent)
    , viewSize(viewSizeValue.boundedTo(QSize(ImageExporter::MaxSide, ImageExporter::MaxSide))
                   .expandedTo(QSize(1, 1)))
{
    setWindowTitle(tr("Export Image"));
    widthBox = sideBox(viewSize.width(), QStringLiteral("width"));
    heightBox = sideBox(viewSize.height(), QStringLiteral("height"));
    auto *windowSize = new QPushButton(tr("Window size"));
    windowSize->setObjectName(QStringLiteral("windowSize"));
    connect(windowSize, &QPushButton::clicked, this, [this] { setImageSize(viewSize); });
    skyBox = new QCheckBox(tr("Draw the sky (transparent background without)"));
    skyBox->setObjectName(QStringLiteral("sky"));
    skyBox->setChecked(true);

    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(widthBox);
    sizeRow->addWidget(heightBox);
    sizeRow->addWidget(windowSize);
    auto *form = new QFormLayout;
    form->addRow(tr("Size (width, height):"), sizeRow);
    form->addRow(QString(), skyBox);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Installing the layout on the dialog makes it the parent, and so the owner, of the widgets
    // created above.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

QSize ExportImageDialog::getImageSize() const
{
    return QSize(widthBox->value(), heightBox->value());
}

bool ExportImageDialog::withSky() const
{
    return skyBox->isChecked();
}

void ExportImageDialog::setImageSize(const QSize &size)
{
    // The spin boxes pull values outside their range to the nearest limit, so getImageSize can
    // differ from the size given here.
    widthBox->setValue(size.width());
    heightBox->setValue(size.height());
}

void ExportImageDialog::setWithSky(bool sky)
{
    skyBox->setChecked(sky);
}

} // namespace QOSG
