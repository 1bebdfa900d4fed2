#include "qosg/OptionsWindow.h"

#include "app/ConfigStore.h"
#include "app/Runtime.h"
#include "data/Graph.h"
#include "data/Type.h"
#include "layout/LayoutThread.h"
#include "manager/GraphManager.h"
#include "qosg/Notifier.h"
#include "qosg/PasswordDelegate.h"
#include "qosg/TreeModel.h"
#include "qosg/ViewerQT.h"
#include "viewer/GraphScene.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStandardItemModel>
#include <QThread>
#include <QTreeView>
#include <QVBoxLayout>

#include <iostream>

namespace QOSG {

const char *const OptionsWindow::passwordKey = "Model.DB.Pass";
const char *const OptionsWindow::passwordMask = "********";

namespace {

Data::Graph *activeGraph()
{
    return Manager::GraphManager::getInstance()->getActiveGraph();
}

Layout::LayoutThread *fallbackThread = nullptr;

Layout::LayoutThread *currentLayoutThread()
{
    // The core replaces its layout thread on every restart: ask it anew each time.
    if (App::Runtime *runtime = App::Runtime::getInstance())
        return runtime->layoutThread;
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
    resize(600, 250);

    typesGraph = activeGraph();
    treeModel = new TreeModel(App::ConfigStore::getInstance()->getConfigLines(), typesGraph, this);

    treeView = new QTreeView;
    treeView->setFocusPolicy(Qt::NoFocus);
    treeView->setModel(treeModel);
    treeView->setHeaderHidden(true);
    connect(treeView, &QTreeView::clicked, this, &OptionsWindow::itemClicked);

    attributeView = new QTreeView;
    attributeView->setFocusPolicy(Qt::NoFocus);
    attributeView->setRootIsDecorated(false);
    attributeView->setItemDelegateForColumn(1, new PasswordDelegate(attributeView));
    attributeView->hide();

    auto *closeButton = new QPushButton(tr("Close"));
    closeButton->setFocusPolicy(Qt::NoFocus);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);

    applyButton = new QPushButton(tr("Apply"));
    applyButton->setFocusPolicy(Qt::NoFocus);
    applyButton->setEnabled(false);
    connect(applyButton, &QPushButton::clicked, this, &OptionsWindow::commitChanges);

    auto *views = new QHBoxLayout;
    views->addWidget(treeView);
    views->addWidget(attributeView);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(applyButton);
    buttons->addWidget(closeButton);
    auto *mainLayout = new QVBoxLayout;
    mainLayout->addLayout(views);
    mainLayout->addStretch(1);
    mainLayout->addSpacing(12);
    mainLayout->addLayout(buttons);
    setLayout(mainLayout);

    setWindowTitle(tr("Config Dialog"));
}

OptionsWindow::~OptionsWindow() = default;

QString OptionsWindow::groupKey(const TreeModelItem *item)
{
    QStringList segments;
    for (const TreeModelItem *it = item; it && it->parentItem(); it = it->parentItem()) {
        if (it->columnCount() > 2)
            return QString();
        segments.prepend(it->data(0).toString());
    }
    return segments.join(QLatin1Char('.'));
}

void OptionsWindow::itemClicked(QModelIndex index)
{
    TreeModelItem *item = treeModel->itemAt(index);
    if (!item || !item->hasPairs())
        return;
    if (!currentItem) {
        currentItem = item;
    } else if (item != currentItem) {
        currentItem->setPairs(pairsFromTable());
        currentItem = item;
    }
    showPairs(item->getPairs(), groupKey(item));
    applyButton->setEnabled(true);
}

void OptionsWindow::showPairs(const TreeModelItem::Pairs &pairs, const QString &key)
{
    QStandardItemModel *previous = attributeModel;
    attributeModel = new QStandardItemModel(0, 2, this);
    attributeModel->setHeaderData(0, Qt::Horizontal, tr("Attribute"), Qt::EditRole);
    attributeModel->setHeaderData(1, Qt::Horizontal, tr("Value"), Qt::EditRole);

    for (int i = 0; i < pairs.size(); ++i) {
        const TreeModelItem::Pair &pair = pairs.at(i);
        auto *name = new QStandardItem;
        name->setData(pair.first, Qt::EditRole);
        name->setFlags(Qt::NoItemFlags);
        auto *value = new QStandardItem;
        value->setData(pair.second, Qt::EditRole);
        // A name or value with "," or ";" cannot pass through the pairs text of the
        // configuration dialog's format uncut: such a row is shown but not editable, and
        // its value is written back exactly as it was.
        if (TreeModelItem::needsVerbatim(pair.first) || TreeModelItem::needsVerbatim(pair.second)) {
            value->setFlags(value->flags() & ~Qt::ItemIsEditable);
            value->setToolTip(tr("Contains \",\" or \";\": shown read-only"));
        }
        const QString fullKey = key.isEmpty() ? pair.first : key + QLatin1Char('.') + pair.first;
        if (fullKey == QLatin1String(passwordKey))
            value->setData(true, PasswordDelegate::secretRole);
        attributeModel->insertRow(i, {name, value});
    }

    attributeView->show();
    attributeView->setModel(attributeModel);
    delete previous;
}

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

void OptionsWindow::commitChanges()
{
    if (currentItem)
        currentItem->setPairs(pairsFromTable());
    writeConfigValues(treeModel->getRootItem(), QString());

    Data::Graph *graph = activeGraph();
    // The branch shows the types of the graph that was active when the dialog opened; once
    // another graph is active its ids mean nothing there, so the branch is left out.
    if (graph && graph == typesGraph)
        applyNodeTypeSettings(treeModel->getNodeTypesItem(), graph);

    App::ConfigStore *store = App::ConfigStore::getInstance();
    if (!store->saveConfig())
        reportSaveFailure(store->saveError());

    // The scene rebuilds node drawables and the settings change under the layout's feet:
    // hold the layout still meanwhile.
    Layout::LayoutThread *thread = currentLayoutThread();
    const bool wasRunning = thread && thread->isRunning() && thread->isLayoutRunning();
    if (wasRunning) {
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
    if (wasRunning)
        thread->playLayout();
}

void OptionsWindow::reportSaveFailure(const QString &why)
{
    const QString title = tr("Settings not saved");
    const QString text =
        tr("The settings could not be saved to %1: %2.\nThe previous file was kept as it was; "
           "the changed settings are in use until the program ends.")
            .arg(App::ConfigStore::fileName(), why);
    App::Runtime *runtime = App::Runtime::getInstance();
    if (runtime && runtime->notifier) {
        runtime->notifier->showMessageBox(title, text, true);
        return;
    }
    Notifier notifier;
    notifier.showMessageBox(title, text, true);
}

std::function<void()> &OptionsWindow::reapplyObserver()
{
    static std::function<void()> observer;
    return observer;
}

void OptionsWindow::setReapplyObserver(std::function<void()> observer)
{
    reapplyObserver() = std::move(observer);
}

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
        const QString shown =
            key == QLatin1String(passwordKey) ? QString::fromLatin1(passwordMask) : pair.second;
        std::cout << prefix.toStdString() << pair.first.toStdString() << '\t' << shown.toStdString()
                  << std::endl;
    }
}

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
