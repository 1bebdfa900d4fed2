/*
 * Settings pass through two copies before they take effect: the table holds the group on show, and
 * the tree items hold the groups left behind. A click on another group moves the table's rows into
 * the item being left and builds a new table from the clicked one. A commit moves the shown table
 * into the tree, walks the tree into the configuration store and the graph's types, saves the
 * file, and then has viewer, scene and layout thread reload. The dirty flag ties this to closing:
 * a cell change sets it, a commit or a discard clears it, and OK, Cancel and closing consult it.
 */
#include "qosg/OptionsWindow.h"

#include "app/ConfigStore.h"
#include "app/Runtime.h"
#include "app/SettingsCatalogue.h"
#include "data/Graph.h"
#include "data/Type.h"
#include "layout/LayoutThread.h"
#include "manager/GraphManager.h"
#include "qosg/Notifier.h"
#include "qosg/PasswordDelegate.h"
#include "qosg/SettingEditorDelegate.h"
#include "qosg/TreeModel.h"
#include "qosg/ViewerQT.h"
#include "viewer/GraphScene.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QThread>
#include <QTreeView>
#include <QVBoxLayout>

#include <iostream>

namespace QOSG {

// Compared with complete keys, so it must equal the path that the tree walk builds: "Model." then
// "Model.DB." then the pair name "Pass".
const char *const OptionsWindow::passwordKey = "Model.DB.Pass";
const char *const OptionsWindow::passwordMask = "********";

namespace {

Data::Graph *activeGraph()
{
    return Manager::GraphManager::getInstance()->getActiveGraph();
}

// Shared by all dialogs of the process and consulted at each commit, so it must be set back to
// null before the thread it points to is destroyed.
Layout::LayoutThread *fallbackThread = nullptr;

Layout::LayoutThread *currentLayoutThread()
{
    // The core replaces its layout thread on every restart: ask it anew each time.
    if (App::Runtime *runtime = App::Runtime::getInstance())
        return runtime->layoutThread;
    // Reached only without a runtime. A runtime whose layout thread is null yields null, not the
    // fallback, so callers check the result.
    return fallbackThread;
}

} // namespace

void OptionsWindow::setFallbackLayoutThread(Layout::LayoutThread *thread)
{
    fallbackThread = thread;
}

OptionsWindow::OptionsWindow(Vwr::GraphScene *graphScene, ViewerQT *viewer)
    : QDialog(nullptr)
    , scene(graphScene)
    , viewerWidget(viewer)
{
    setModal(true);
    // Room for the description column beside the values.
    resize(960, 480);

    typesGraph = activeGraph();
    treeModel = new TreeModel(App::ConfigStore::getInstance()->getConfigLines(), typesGraph, this);

    treeView = new QTreeView;
    treeView->setFocusPolicy(Qt::NoFocus);
    treeView->setModel(treeModel);
    treeView->setHeaderHidden(true);
    connect(treeView, &QTreeView::clicked, this, &OptionsWindow::itemClicked);

    attributeView = new QTreeView;
    attributeView->setObjectName(QStringLiteral("attributeView"));
    attributeView->setFocusPolicy(Qt::NoFocus);
    attributeView->setRootIsDecorated(false);
    // The view does not take ownership of a delegate; making the view its parent is what frees it.
    attributeView->setItemDelegateForColumn(1, new SettingEditorDelegate(attributeView));
    // Stays hidden until the first click on a group with settings, since there is no table model
    // before that.
    attributeView->hide();

    typeNote = new QLabel(tr("Changes to a type apply to this graph, for this session."));
    typeNote->setObjectName(QStringLiteral("typeNote"));
    typeNote->hide();

    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel
                                     | QDialogButtonBox::Apply);
    buttonBox->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    applyButton = buttonBox->button(QDialogButtonBox::Apply);
    applyButton->setText(tr("Apply"));
    // Enabled by the first click that shows a group, and not disabled again after a commit.
    applyButton->setEnabled(false);
    for (QAbstractButton *button : buttonBox->buttons())
        button->setFocusPolicy(Qt::NoFocus);
    // A button with the Apply role triggers neither accepted nor rejected of the box, so its click
    // is connected directly and the dialog stays open.
    connect(applyButton, &QPushButton::clicked, this, &OptionsWindow::commitChanges);
    // The slots are virtual: naming the QDialog ones still runs the overrides below, with their
    // commit or question.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *views = new QHBoxLayout;
    views->addWidget(treeView, 1);
    views->addWidget(attributeView, 3);
    auto *mainLayout = new QVBoxLayout;
    mainLayout->addLayout(views, 1);
    mainLayout->addWidget(typeNote);
    mainLayout->addSpacing(12);
    mainLayout->addWidget(buttonBox);
    // Installing the layout makes the dialog the parent of the widgets created above without one,
    // and so their owner.
    setLayout(mainLayout);

    setWindowTitle(tr("Config Dialog"));
}

OptionsWindow::~OptionsWindow() = default;

// Collects names from the item up to, but not including, the root, putting each in front. For the
// item DB under Model the segments become "DB", then "Model", "DB", and the result is "Model.DB".
// The root itself gives an empty key.
QString OptionsWindow::groupKey(const TreeModelItem *item)
{
    QStringList segments;
    for (const TreeModelItem *it = item; it && it->parentItem(); it = it->parentItem()) {
        // More than two columns mark a type item, whose settings are looked up by bare name and so
        // need no prefix.
        if (it->columnCount() > 2)
            return QString();
        segments.prepend(it->data(0).toString());
    }
    return segments.join(QLatin1Char('.'));
}

void OptionsWindow::itemClicked(QModelIndex index)
{
    TreeModelItem *item = treeModel->itemAt(index);
    // A branch without settings of its own leaves the table and the current item as they are.
    if (!item || !item->hasPairs())
        return;
    if (!currentItem) {
        currentItem = item;
    } else if (item != currentItem) {
        // Must come before showPairs, which replaces the table the pairs are read from. The edits
        // reach only the tree here, so dirty stays as it is.
        currentItem->setPairs(pairsFromTable());
        currentItem = item;
    }
    showPairs(item->getPairs(), groupKey(item), item->columnCount() > 2);
    applyButton->setEnabled(true);
}

void OptionsWindow::showPairs(const TreeModelItem::Pairs &pairs, const QString &key, bool typeItem)
{
    // The old model is kept until the view has switched to the new one and is deleted at the very
    // end.
    QStandardItemModel *previous = attributeModel;
    attributeModel = new QStandardItemModel(0, 3, this);
    attributeModel->setHeaderData(0, Qt::Horizontal, tr("Attribute"), Qt::EditRole);
    attributeModel->setHeaderData(1, Qt::Horizontal, tr("Value"), Qt::EditRole);
    attributeModel->setHeaderData(2, Qt::Horizontal, tr("Description"), Qt::EditRole);

    for (int i = 0; i < pairs.size(); ++i) {
        const TreeModelItem::Pair &pair = pairs.at(i);
        // With the key "Model.DB" and the pair name "Pass" this gives "Model.DB.Pass"; an empty
        // key leaves the bare name, without a leading dot.
        const QString fullKey = key.isEmpty() ? pair.first : key + QLatin1Char('.') + pair.first;
        const App::SettingsCatalogue::Setting *setting =
            typeItem ? App::SettingsCatalogue::findTypeSetting(pair.first)
                     : App::SettingsCatalogue::find(fullKey);
        QString description = setting ? App::SettingsCatalogue::describe(*setting) : QString();
        if (typeItem && setting)
            description += tr(" \u2014 applies to this graph");

        auto *name = new QStandardItem;
        name->setData(pair.first, Qt::EditRole);
        // Readable, not editable: the names are the keys of the file.
        name->setFlags(Qt::ItemIsEnabled);
        // A setting the catalogue does not know has an empty description, so its tooltip falls
        // back to the full key.
        name->setToolTip(setting ? description : fullKey);
        auto *value = new QStandardItem;
        value->setData(pair.second, Qt::EditRole);
        // The delegate receives the key and the type mark through these roles of the value cell,
        // so they must be set before editors are opened.
        value->setData(fullKey, SettingEditorDelegate::keyRole);
        if (typeItem) {
            value->setData(pair.first, SettingEditorDelegate::keyRole);
            value->setData(true, SettingEditorDelegate::typeRole);
        }
        value->setToolTip(description);
        // A name or value with "," or ";" cannot pass through the pairs text of the
        // configuration dialog's format uncut: such a row is shown but not editable, and
        // its value is written back exactly as it was.
        if (TreeModelItem::needsVerbatim(pair.first) || TreeModelItem::needsVerbatim(pair.second)) {
            value->setFlags(value->flags() & ~Qt::ItemIsEditable);
            value->setToolTip(tr("Contains \",\" or \";\": shown read-only"));
        }
        if (fullKey == QLatin1String(passwordKey)
            || (setting && setting->kind == App::SettingsCatalogue::Kind::Password))
            value->setData(true, PasswordDelegate::secretRole);
        auto *about = new QStandardItem(description);
        about->setFlags(Qt::ItemIsEnabled);
        about->setToolTip(description);
        attributeModel->insertRow(i, {name, value, about});
    }

    attributeView->show();
    attributeView->setModel(attributeModel);
    for (int i = 0; i < attributeModel->rowCount(); ++i) {
        const QModelIndex cell = attributeModel->index(i, 1);
        if (!SettingEditorDelegate::hasPersistentEditor(cell))
            continue;
        attributeView->openPersistentEditor(cell);
        // The view selects an editor's text as if it were about to be typed over; these
        // editors stay open, so they show their values plainly, from the start.
        if (QWidget *editor = attributeView->indexWidget(cell)) {
            for (QLineEdit *line : editor->findChildren<QLineEdit *>()) {
                line->deselect();
                line->setCursorPosition(0);
            }
        }
    }
    attributeView->resizeColumnToContents(0);
    // Keeps a wider column as it is and raises a narrower one to 180 pixels.
    attributeView->setColumnWidth(1, qMax(attributeView->columnWidth(1), 180));
    typeNote->setVisible(typeItem);
    // Edits made from here on are the user's.
    connect(attributeModel, &QStandardItemModel::itemChanged, this, [this] { dirty = true; });
    delete previous;
}

// Reads the rows back in table order. A standard item keeps edit and display data as one, so
// text() returns what was stored under EditRole. The empty result without a model cannot wipe a
// group, because currentItem is set only in a click that also builds the table.
TreeModelItem::Pairs OptionsWindow::pairsFromTable() const
{
    TreeModelItem::Pairs pairs;
    if (!attributeModel)
        return pairs;
    for (int i = 0; i < attributeModel->rowCount(); ++i) {
        pairs.append(TreeModelItem::Pair(attributeModel->item(i, 0)->text(),
                                         attributeModel->item(i, 1)->text()));
    }
    return pairs;
}

bool OptionsWindow::hasUnappliedEdits() const
{
    return dirty;
}

// Both ways of agreeing to close leave dirty false. This matters when the window is closed:
// QDialog::closeEvent calls reject(), which comes back here and must not ask a second time.
bool OptionsWindow::confirmDiscard()
{
    if (!dirty)
        return true;
    QMessageBox ask(this);
    ask.setObjectName(QStringLiteral("unappliedEdits"));
    ask.setIcon(QMessageBox::Question);
    ask.setWindowTitle(windowTitle());
    ask.setText(tr("Some settings were changed but not applied."));
    ask.setInformativeText(tr("Apply them now, or discard them?"));
    QPushButton *apply = ask.addButton(tr("Apply"), QMessageBox::AcceptRole);
    QPushButton *discard = ask.addButton(tr("Discard"), QMessageBox::DestructiveRole);
    QPushButton *stay = ask.addButton(tr("Cancel"), QMessageBox::RejectRole);
    ask.setDefaultButton(apply);
    // Escape or closing the question counts as staying, so the edits are kept.
    ask.setEscapeButton(stay);
    ask.exec();
    if (ask.clickedButton() == apply) {
        commitChanges();
        return true;
    }
    if (ask.clickedButton() == discard) {
        dirty = false;
        return true;
    }
    return false;
}

void OptionsWindow::accept()
{
    if (dirty)
        commitChanges();
    QDialog::accept();
}

void OptionsWindow::reject()
{
    if (confirmDiscard())
        QDialog::reject();
}

void OptionsWindow::closeEvent(QCloseEvent *event)
{
    if (!confirmDiscard()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// The order matters: the tree must be complete before it is written, and the store and the types
// must be written before anything reloads from them. A failed save does not stop the reload, so
// the new values still come into use.
void OptionsWindow::commitChanges()
{
    dirty = false;
    if (currentItem)
        currentItem->setPairs(pairsFromTable());
    writeConfigValues(treeModel->getRootItem(), QString());

    Data::Graph *graph = activeGraph();
    // The branch shows the types of the graph that was active when the dialog opened; once
    // another graph is active its ids mean nothing there, so the branch is left out.
    if (graph && graph == typesGraph)
        applyNodeTypeSettings(treeModel->getNodeTypesItem(), graph);

    // Saving comes before the layout is paused, so a failure box waiting for the user does not
    // hold the layout still.
    App::ConfigStore *store = App::ConfigStore::getInstance();
    if (!store->saveConfig())
        reportSaveFailure(store->saveError());

    // The scene rebuilds node drawables and the settings change under the layout's feet:
    // hold the layout still meanwhile.
    Layout::LayoutThread *thread = currentLayoutThread();
    // Remembers whether the layout was moving, so that one already paused before the commit is not
    // started by it.
    const bool wasRunning = thread && thread->isRunning() && thread->isLayoutRunning();
    if (wasRunning) {
        // The pause is only a request; the loop below blocks this thread, looking again each
        // millisecond, until the layout reports that it has stopped.
        thread->pauseLayout();
        // A thread that has ended never iterates again, so it ends the wait as well.
        while (thread->isRunning() && thread->isLayoutRunning())
            QThread::msleep(1);
    }
    if (reapplyObserver())
        reapplyObserver()();
    if (viewerWidget)
        viewerWidget->reloadConfig();
    if (scene)
        scene->reloadConfig();
    if (thread)
        thread->reloadConfig();
    // Resumes only after the last reload, so no iteration runs on partly reloaded settings.
    if (wasRunning)
        thread->playLayout();
}

void OptionsWindow::reportSaveFailure(const QString &why)
{
    const QString title = tr("Settings not saved");
    // Both values go into one arg() call, which replaces the markers in a single pass: a "%2"
    // inside the file name is not taken for a marker.
    const QString text =
        tr("The settings could not be saved to %1: %2.\nThe previous file was kept as it was; "
           "the changed settings are in use until the program ends.")
            .arg(App::ConfigStore::fileName(), why);
    App::Runtime *runtime = App::Runtime::getInstance();
    if (runtime && runtime->notifier) {
        runtime->notifier->showMessageBox(title, text, true);
        return;
    }
    // Without a runtime notifier a local one is enough, since showMessageBox blocks until the box
    // is closed.
    Notifier notifier;
    notifier.showMessageBox(title, text, true);
}

// Returns a reference to the one stored function, so the setter assigns through it; an empty
// function tests false and is not called.
std::function<void()> &OptionsWindow::reapplyObserver()
{
    static std::function<void()> observer;
    return observer;
}

void OptionsWindow::setReapplyObserver(std::function<void()> observer)
{
    reapplyObserver() = std::move(observer);
}

// Walks the tree depth first, writing an item's own pairs before its children's. The root adds
// nothing to the path; each level below adds its name and a dot, so DB under Model passes
// "Model.DB." to writePairs.
void OptionsWindow::writeConfigValues(const TreeModelItem *item, const QString &prefix)
{
    // The types branch holds type settings, not configuration keys.
    if (item == treeModel->getNodeTypesItem())
        return;
    const QString name = item->data(0).toString();
    QString path = prefix;
    if (item->parentItem())
        path = QStringLiteral("%1%2.").arg(prefix, name);
    if (item->hasPairs())
        writePairs(path, item->getPairs());
    for (int i = 0; i < item->childCount(); ++i)
        writeConfigValues(item->child(i), path);
}

void OptionsWindow::writePairs(const QString &prefix, const TreeModelItem::Pairs &pairs)
{
    App::ConfigStore *config = App::ConfigStore::getInstance();
    for (const TreeModelItem::Pair &pair : pairs) {
        const QString key = prefix + pair.first;
        config->setValue(key, pair.second);
        // Only the printed text is masked; the store has already received the real value.
        const QString shown =
            key == QLatin1String(passwordKey) ? QString::fromLatin1(passwordMask) : pair.second;
        std::cout << prefix.toStdString() << pair.first.toStdString() << '\t' << shown.toStdString()
                  << std::endl;
    }
}

// Works on the types' own settings maps, which the configuration store does not see. The caller
// must pass the graph the branch was built from, because types are looked up by the id in column
// 2.
void OptionsWindow::applyNodeTypeSettings(const TreeModelItem *branch, Data::Graph *graph)
{
    if (!branch)
        return;
    const Data::Graph::TypeMap *types = graph->getTypes();
    for (int j = 0; j < branch->childCount(); ++j) {
        const TreeModelItem *typeItem = branch->child(j);
        Data::Type *type = types->value(typeItem->data(2).toLongLong(), nullptr);
        // A type removed since the dialog opened is skipped, never used; so is an id that
        // now names another type.
        if (!type || !type->getSettings() || type->getName() != typeItem->data(0).toString())
            continue;
        QMap<QString, QString> *settings = type->getSettings();
        bool changed = false;
        for (const TreeModelItem::Pair &pair : typeItem->getPairs()) {
            // The second test catches a missing key with an empty new value: value() gives an
            // empty string for it, which compares equal, so without contains() the key would not
            // be added.
            if (settings->value(pair.first) != pair.second || !settings->contains(pair.first)) {
                settings->insert(pair.first, pair.second);
                changed = true;
            }
        }
        // The texture and scale the drawables are rebuilt from follow the edited settings.
        if (changed)
            type->loadConfig();
    }
}

} // namespace QOSG
