#include "qosg/Notifier.h"

#include <QCoreApplication>
#include <QDebug>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

namespace QOSG {

namespace {

// Process-wide test hook state; touched only on the GUI thread.
struct HookState
{
    bool autoClose = qEnvironmentVariableIntValue("G3D_AUTOCLOSE_MESSAGEBOXES") != 0;
    Notifier::MessageBoxRecord last;
    int count = 0;
};

HookState &hook()
{
    static HookState state;
    return state;
}

} // namespace

Notifier::Notifier() = default;

Notifier::~Notifier() = default;

void Notifier::showProgressBar()
{
    if (!progressDialog) {
        progressDialog = std::make_unique<QProgressDialog>(
            QCoreApplication::translate("QOSG::Notifier", "Loading"), QString(), 0, 100, nullptr,
            Qt::Dialog);
        progressDialog->setModal(true);
        // An empty cancel text still leaves a button; removing it is what makes the load
        // impossible to abandon half-way.
        progressDialog->setCancelButton(nullptr);
        // A load runs events while the dialog shows, so the main window can close meanwhile.
        // Counted as a window of its own, the dialog would keep the application from quitting
        // then, and hiding it later does not make Qt look for the last window again: the
        // process would go on with no window at all.
        progressDialog->setAttribute(Qt::WA_QuitOnClose, false);
        // Cancel (or Escape) only asks; the load decides when the window goes, so the dialog's
        // own reset-and-hide on cancel is switched off.
        QObject::disconnect(progressDialog.get(), SIGNAL(canceled()), progressDialog.get(),
                            SLOT(cancel()));
        QObject::connect(progressDialog.get(), &QProgressDialog::canceled, progressDialog.get(),
                         [this] { progressCanceled = true; });
    }
    progressDialog->setCancelButton(nullptr);
    progressDialog->setLabelText(QCoreApplication::translate("QOSG::Notifier", "Loading"));
    progressCanceled = false;
    progressDialog->setValue(0);
    // Shown explicitly so the dialog appears at once, not after the minimum duration.
    progressDialog->show();
}

void Notifier::setProgress(int value)
{
    if (progressDialog && progressDialog->isVisible())
        progressDialog->setValue(value);
}

void Notifier::setProgressLabel(const QString &text)
{
    if (progressDialog && progressDialog->isVisible())
        progressDialog->setLabelText(text);
}

void Notifier::setProgressCancellable(bool cancellable)
{
    if (!progressDialog || !progressDialog->isVisible())
        return;
    if (!cancellable) {
        progressDialog->setCancelButton(nullptr);
        return;
    }
    // The dialog owns the button; pressing it emits canceled().
    progressDialog->setCancelButton(
        new QPushButton(QCoreApplication::translate("QOSG::Notifier", "Cancel")));
}

bool Notifier::isProgressCanceled() const
{
    return progressCanceled;
}

void Notifier::hideProgressBar()
{
    if (progressDialog && progressDialog->isVisible())
        progressDialog->hide();
}

void Notifier::showMessageBox(const QString &title, const QString &text, bool warning,
                              const QString &informativeText)
{
    QMessageBox box;
    box.setText(text);
    box.setWindowTitle(title);
    box.setIcon(warning ? QMessageBox::Warning : QMessageBox::Information);
    if (!informativeText.isEmpty())
        box.setInformativeText(informativeText);

    HookState &state = hook();
    state.last = MessageBoxRecord{title, text, informativeText, box.icon(), false, false};
    ++state.count;

    if (state.autoClose) {
        // Nobody sees the box: the text goes where a test or a log can read it.
        qDebug() << "[QOSG::Notifier::showMessageBox]" << title << ":" << text << informativeText;
        // A zero timer fires only once exec()'s own loop runs, i.e. with the box already
        // shown and modal: the user-visible path stays the same, it just ends at once.
        QTimer::singleShot(0, &box, [&box] {
            MessageBoxRecord &last = hook().last;
            last.visible = box.isVisible();
            last.modal = box.isModal() || box.windowModality() != Qt::NonModal;
            box.done(0);
        });
    }
    box.exec();
}

void Notifier::setAutoCloseMessageBoxes(bool on)
{
    hook().autoClose = on;
}

bool Notifier::autoCloseMessageBoxes()
{
    return hook().autoClose;
}

Notifier::MessageBoxRecord Notifier::lastMessageBox()
{
    return hook().last;
}

int Notifier::messageBoxCount()
{
    return hook().count;
}

void Notifier::resetMessageBoxRecord()
{
    hook().last = MessageBoxRecord();
    hook().count = 0;
}

} // namespace QOSG
