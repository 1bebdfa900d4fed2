/*
 * Assembles the main window around the 3D view and turns its actions, controls and dropped files
 * into calls on the pick handler, the scene, the layout thread and the active graph. The
 * constructor creates the commands first, then the tool bar that uses their buttons, then the
 * view, and last the search, legend and attribute parts that need the view and the scene. A timer
 * polls graph, selection and layout for the title and status bar. Adding or removing meta nodes
 * holds the layout first, and files from the dialog, the recent list or a drop share
 * loadGraphFile().
 */
#include "qosg/CoreWindow.h"

#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"
#include "layout/LayoutThread.h"
#include "manager/GraphManager.h"
#include "qosg/Actions.h"
#include "qosg/AttributePanel.h"
#include "qosg/ColorPicker.h"
#include "qosg/DatabaseStatus.h"
#include "qosg/DockVisibility.h"
#include "qosg/DocumentActions.h"
#include "qosg/GraphFileChooser.h"
#include "qosg/HoverTip.h"
#include "qosg/KeyboardHelpDialog.h"
#include "qosg/LegendPanel.h"
#include "qosg/OptionsWindow.h"
#include "qosg/RecentFiles.h"
#include "qosg/SearchBar.h"
#include "qosg/StatusPanel.h"
#include "qosg/ViewerQT.h"
#include "viewer/CameraManipulator.h"
#include "viewer/GraphScene.h"
#include "viewer/NodeFraming.h"
#include "viewer/NodeGroup.h"
#include "viewer/PickHandler.h"
#include "viewer/ViewState.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <osgGA/GUIEventAdapter>

#include <iostream>

namespace QOSG {

namespace {

// The frame has no parent yet: the caller must hand it to a container. Its layout makes both
// widgets children of the frame, so the pair is deleted together.
QFrame *makePair(QWidget *first, QWidget *second)
{
    auto *frame = new QFrame;
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(first);
    layout->addWidget(second);
    return frame;
}

// How often the title and the status bar's permanent part look at the graph, the selection
// and the layout: cheap reads, and quick enough to follow a click.
constexpr int statusRefreshMs = 250;
constexpr int transientMessageMs = 8000;

} // namespace

// The layout thread may be null: the slots that drive the layout check it before use. The order of
// the steps matters, because later parts read members that earlier ones have set.
CoreWindow::CoreWindow(QWidget *parent, Vwr::GraphScene *graphScene, QApplication *app,
                       Layout::LayoutThread *thread)
    : QMainWindow(parent)
    , layoutThread(thread)
    , application(app)
{
    isPlaying = 1;

    commands = new Actions(this);
    quit = commands->quit;
    connect(quit, &QAction::triggered, application, &QCoreApplication::quit);
    options = commands->options;
    connect(options, &QAction::triggered, this, &CoreWindow::showOptions);
    load = commands->load;
    connect(load, &QAction::triggered, this, &CoreWindow::loadFile);
    reload = commands->reload;
    connect(reload, &QAction::triggered, this, &CoreWindow::findDocuments);
    connect(commands->statistics, &QAction::triggered, this, &CoreWindow::cycleStatistics);
    connect(commands->keyboardHelp, &QAction::triggered, this, &CoreWindow::showKeyboardHelp);
    connect(commands->about, &QAction::triggered, this, &CoreWindow::showAbout);
    fit = Actions::makeButton(commands->fit, QStringLiteral("fitButton"));
    connect(commands->fit, &QAction::triggered, this, &CoreWindow::fitView);

    play = Actions::makeButton(commands->play, QStringLiteral("play"));
    connect(commands->play, &QAction::triggered, this, &CoreWindow::playPause);
    // Brings the play command in line with isPlaying, which starts out set; playPause() keeps the
    // two together from here on.
    commands->setPlaying(true);
    addMeta = Actions::makeButton(commands->addMeta, QStringLiteral("addMeta"));
    connect(commands->addMeta, &QAction::triggered, this, &CoreWindow::addMetaNode);
    removeMeta = Actions::makeButton(commands->removeMeta, QStringLiteral("removeMeta"));
    connect(commands->removeMeta, &QAction::triggered, this, &CoreWindow::removeMetaNodes);
    fix = Actions::makeButton(commands->fix, QStringLiteral("fix"));
    connect(commands->fix, &QAction::triggered, this, &CoreWindow::fixNodes);
    unFix = Actions::makeButton(commands->unFix, QStringLiteral("unFix"));
    connect(commands->unFix, &QAction::triggered, this, &CoreWindow::unFixNodes);
    label = Actions::makeButton(commands->label, QStringLiteral("label"));
    connect(commands->label, &QAction::triggered, this, &CoreWindow::labelOnOff);
    applyColor = Actions::makeButton(commands->applyColor, QStringLiteral("applyColor"), true);
    connect(commands->applyColor, &QAction::triggered, this, &CoreWindow::applyColorClick);
    noSelect = Actions::makeButton(commands->noSelect, QStringLiteral("noSelect"));
    connect(commands->noSelect, &QAction::triggered, this, &CoreWindow::noSelectClicked);
    singleSelect = Actions::makeButton(commands->singleSelect, QStringLiteral("singleSelect"));
    connect(commands->singleSelect, &QAction::triggered, this, &CoreWindow::singleSelectClicked);
    multiSelect = Actions::makeButton(commands->multiSelect, QStringLiteral("multiSelect"));
    connect(commands->multiSelect, &QAction::triggered, this, &CoreWindow::multiSelectClicked);
    center = Actions::makeButton(commands->center, QStringLiteral("center"));
    connect(commands->center, &QAction::triggered, this, &CoreWindow::centerView);

    commands->createMenus();
    file = commands->file;
    edit = commands->edit;
    recentFiles = new RecentFiles(commands->openRecent, this);
    connect(recentFiles, &RecentFiles::openRequested, this, &CoreWindow::loadGraphFile);
    connect(recentFiles, &RecentFiles::missing, this, [this](const QString &missingFile) {
        statusBar()->showMessage(
            tr("%1 no longer exists; it was removed from the recent files.").arg(missingFile),
            transientMessageMs);
    });

    // Places the buttons made above, so it has to follow them; it also sets toolBar, whose toggle
    // action goes into the View menu later.
    createToolBar();

    viewerWidget = new ViewerQT(this, graphScene);
    viewerWidget->setObjectName(QStringLiteral("viewerWidget"));
    if (graphScene)
        viewerWidget->setSceneData(graphScene->getRoot().get());
    setCentralWidget(viewerWidget);
    // The layout thread is replaced on every restart: ask for the current one each time.
    viewerWidget->setLayoutActivity([this]() -> unsigned long long {
        return layoutThread ? layoutThread->getIterationCount() : 0;
    });

    documentActions = new DocumentActions(this, viewerWidget);
    commands->addToFileMenu(documentActions->getSaveAction());
    commands->addToFileMenu(documentActions->getSaveAsAction());
    commands->addToFileMenu(documentActions->getOpenFromDatabaseAction());
    commands->addToFileMenu(documentActions->getSaveToDatabaseAction());
    commands->addToFileMenu(documentActions->getExportImageAction());
    // The database entries say why they are disabled.
    commands->file->setToolTipsVisible(true);
    connect(commands->file, &QMenu::aboutToShow, documentActions,
            &DocumentActions::updateDatabaseActions);

    // "Ready" comes back whenever a transient message (a menu's status tip included) ends.
    statusBar()->showMessage(tr("Ready"));
    // An empty text means the bar has just been cleared. Showing "Ready" emits the signal again,
    // but with a non-empty text, so the slot does not recurse further.
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString &message) {
        if (message.isEmpty())
            statusBar()->showMessage(tr("Ready"));
    });
    statusPanel = new StatusPanel(statusBar());
    statusBar()->showMessage(QStringLiteral("Ready"));
    // Parented to the status bar, which owns it.
    new DatabaseStatus(statusBar());

    dock = new QDockWidget(this);
    dock->setObjectName(QStringLiteral("dock"));
    dock->setAllowedAreas(Qt::TopDockWidgetArea);
    lineEdit = new QLineEdit;
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    auto *dockContent = new QWidget;
    auto *dockLayout = new QHBoxLayout(dockContent);
    dockLayout->addWidget(lineEdit);
    dock->setWidget(dockContent);
    addDockWidget(Qt::TopDockWidgetArea, dock);
    dock->hide();
    // The dock starts hidden; its toggle action, given a text here because the dock has no title,
    // brings it up from the View menu.
    dock->toggleViewAction()->setText(tr("&Query field"));
    commands->addToViewMenu(toolBar->toggleViewAction());
    commands->addToViewMenu(dock->toggleViewAction());

    // Has to be set before createFindAndLegend(), which hands it to the view state, the search bar
    // and both panels.
    scene = graphScene;
    edgeLabelsOn = false;
    nodeLabelsOn = false;

    connect(lineEdit, &QLineEdit::returnPressed, this, &CoreWindow::sqlQuery);

    setAcceptDrops(true);
    setWindowTitle(QStringLiteral("graph3d"));
    auto *statusTimer = new QTimer(this);
    connect(statusTimer, &QTimer::timeout, this, &CoreWindow::updateStatus);
    statusTimer->start(statusRefreshMs);
    updateStatus();
    createFindAndLegend();
}

QAction *CoreWindow::getHighlightNeighboursAction() const
{
    return commands->highlightNeighbours;
}

// Wires search, highlighting, colour mapping, legend, attributes and hover together. The picker is
// the shared source of the selection, the view state receives the focus nodes and the highlight
// switch, and the node framing serves both the search bar and the attribute panel. Called once, at
// the end of the constructor.
void CoreWindow::createFindAndLegend()
{
    Vwr::PickHandler *picker = pickHandler();
    viewState = new Vwr::ViewState(scene, this);
    nodeFraming = new Vwr::NodeFraming(viewerWidget->getCameraManipulator(), this);

    // The search field sits at the right end of the menu bar: the tool bar on the left stays
    // as it is, and the view keeps its full height.
    searchBar = new SearchBar(scene, picker, nodeFraming, this);
    menuBar()->setCornerWidget(searchBar, Qt::TopRightCorner);
    connect(commands->find, &QAction::triggered, searchBar, &SearchBar::focusField);
    connect(commands->findNext, &QAction::triggered, searchBar, &SearchBar::findNext);
    connect(commands->findPrevious, &QAction::triggered, searchBar, &SearchBar::findPrevious);

    connect(commands->highlightNeighbours, &QAction::toggled, viewState,
            &Vwr::ViewState::setNeighbourHighlight);
    // The slot reads the picked nodes back from the picker, so the highlight's focus follows the
    // selection at the time of the call.
    connect(picker, &Vwr::PickHandler::selectionChanged, viewState,
            [this, picker] { viewState->setFocusNodes(picker->getPickedNodes()); });

    connect(commands->applyColorMapping, &QAction::triggered, viewState,
            [this] { viewState->applyColorMapping(); });
    // Applying makes sense only while a mapping exists, so the command's enabled state is worked
    // out again on each change of the view state.
    connect(viewState, &Vwr::ViewState::changed, commands->applyColorMapping,
            [this] { commands->applyColorMapping->setEnabled(viewState->hasColorMapping()); });

    legendPanel = new LegendPanel(scene, viewState, picker, this);
    legendPanel->setApplyAction(commands->applyColorMapping);
    addDockWidget(Qt::RightDockWidgetArea, legendPanel);
    new DockVisibility(legendPanel, QStringLiteral("Viewer.Panels.Legend"));
    attributePanel = new AttributePanel(scene, picker, nodeFraming, this);
    addDockWidget(Qt::RightDockWidgetArea, attributePanel);
    new DockVisibility(attributePanel, QStringLiteral("Viewer.Panels.Attributes"));

    commands->addToViewMenu(commands->find);
    commands->addToViewMenu(commands->findNext);
    commands->addToViewMenu(commands->findPrevious);
    commands->addToViewMenu(commands->highlightNeighbours);
    commands->addToViewMenu(commands->applyColorMapping);
    commands->addToViewMenu(legendPanel->toggleViewAction());
    commands->addToViewMenu(attributePanel->toggleViewAction());

    hoverTip = new HoverTip(viewerWidget, this);
    connect(hoverTip, &HoverTip::hovered, attributePanel, &AttributePanel::setHovered);
}

CoreWindow::~CoreWindow() = default;

void CoreWindow::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    // Qt's own rule (quit once the last window is closed) does not suffice: a parentless
    // dialog still open at that moment keeps the application running, and when that dialog
    // later goes away without being closed (a load hiding its progress) nothing quits at all.
    // Outside the event loop (tests driving the window) this does nothing.
    QCoreApplication::quit();
}

// Fills the bar from buttons created in the constructor and creates the pick box, colour picker
// and speed slider itself. It runs before the view exists, so nothing in it may call pickHandler()
// directly.
void CoreWindow::createToolBar()
{
    toolBar = new QToolBar(tr("Tools"), this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    addToolBar(Qt::LeftToolBarArea, toolBar);
    toolBar->setMovable(false);

    toolBar->addWidget(makePair(noSelect, singleSelect));
    toolBar->addWidget(makePair(multiSelect, center));
    toolBar->addWidget(fit);

    auto *pickLabel = new QLabel(tr("Pick:"));
    pickLabel->setObjectName(QStringLiteral("pickLabel"));
    toolBar->addWidget(pickLabel);
    nodeTypeComboBox = new QComboBox;
    nodeTypeComboBox->setObjectName(QStringLiteral("nodeTypeComboBox"));
    // The item order is the index that nodeTypeComboBoxChanged() switches on. Filling the box
    // moves its index from -1 to 0, so the signal is connected afterwards: the slot would ask for
    // the pick handler of a view not yet created.
    nodeTypeComboBox->addItems({tr("All"), tr("Node"), tr("Edge")});
    nodeTypeComboBox->setFocusPolicy(Qt::NoFocus);
    nodeTypeComboBox->setToolTip(tr("What picking and the label switch apply to"));
    pickLabel->setBuddy(nodeTypeComboBox);
    connect(nodeTypeComboBox, &QComboBox::currentIndexChanged, this,
            &CoreWindow::nodeTypeComboBoxChanged);
    toolBar->addWidget(nodeTypeComboBox);
    toolBar->addSeparator();

    toolBar->addWidget(makePair(addMeta, removeMeta));
    toolBar->addWidget(makePair(fix, unFix));
    toolBar->addWidget(label);
    highlightNeighbours = Actions::makeButton(commands->highlightNeighbours,
                                              QStringLiteral("highlightNeighboursButton"), true);
    toolBar->addWidget(highlightNeighbours);
    toolBar->addSeparator();
    toolBar->addWidget(play);
    toolBar->addSeparator();
    toolBar->addWidget(applyColor);

    colorPicker = new ColorPicker(nullptr, -1, true);
    colorPicker->setObjectName(QStringLiteral("colorPicker"));
    colorPicker->setFocusPolicy(Qt::NoFocus);
    colorPicker->insertStandardColors();
    connect(colorPicker, &ColorPicker::colorChanged, this, &CoreWindow::colorPickerChanged);
    toolBar->addWidget(colorPicker);
    toolBar->addSeparator();

    auto *speedLabel = new QLabel(tr("Speed"));
    speedLabel->setObjectName(QStringLiteral("speedLabel"));
    speedLabel->setAlignment(Qt::AlignHCenter);
    toolBar->addWidget(speedLabel);
    auto *sliderFrame = new QFrame;
    sliderFrame->setMaximumHeight(100);
    auto *sliderLayout = new QHBoxLayout(sliderFrame);
    sliderLayout->setAlignment(Qt::AlignHCenter);
    slider = new QSlider(Qt::Vertical, this);
    slider->setObjectName(QStringLiteral("slider"));
    slider->setTickPosition(QSlider::TicksAbove);
    slider->setTickInterval(5);
    slider->setValue(5);
    slider->setFocusPolicy(Qt::NoFocus);
    slider->setToolTip(tr("Layout speed (alpha = value / 1000)"));
    // Connected after the initial value, which matches the algorithm's default alpha.
    connect(slider, &QSlider::valueChanged, this, &CoreWindow::sliderValueChanged);
    sliderLayout->addWidget(slider);
    toolBar->addWidget(sliderFrame);
    auto *sliderValue = new QLabel(QString::number(slider->value()));
    sliderValue->setObjectName(QStringLiteral("sliderValue"));
    sliderValue->setAlignment(Qt::AlignHCenter);
    connect(slider, &QSlider::valueChanged, sliderValue,
            [sliderValue](int value) { sliderValue->setNum(value); });
    speedLabel->setBuddy(slider);
    toolBar->addWidget(sliderValue);
}

// Qt delivers the drop only if the drag was accepted on entering, so leaving the event alone here
// is what turns away data without a graph file.
void CoreWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!GraphFileChooser::graphFileFrom(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CoreWindow::dropEvent(QDropEvent *event)
{
    // The mime data belongs to the event and must not be read after the handler returns, so the
    // name is extracted here and copied into the deferred call.
    const QString fileName = GraphFileChooser::graphFileFrom(event->mimeData());
    if (fileName.isEmpty())
        return;
    event->acceptProposedAction();
    // Loading runs a modal progress window; the drag and drop machinery must have finished
    // with the event first.
    QTimer::singleShot(0, this, [this, fileName] { loadGraphFile(fileName); });
}

// Called by the timer and directly after a file load. shownGraph remembers which graph the title
// describes; the pending source name is adopted only when the active graph changes, so a load that
// leaves the old graph active leaves its title alone as well.
void CoreWindow::updateStatus()
{
    Data::Graph *graph = Manager::GraphManager::getInstance()->getActiveGraph();
    if (graph != shownGraph) {
        shownGraph = graph;
        shownSource = graph ? pendingSource : QString();
    }
    if (!graph) {
        setWindowTitle(QStringLiteral("graph3d"));
        statusPanel->display(false, 0, 0, 0, StatusPanel::LayoutState::None);
        commands->setLayoutState(isPlaying, false);
        return;
    }
    const int nodes = graph->getNodes()->size();
    const int edges = graph->getEdges()->size();
    setWindowTitle(StatusPanel::windowTitle(shownSource.isEmpty() ? graph->getName() : shownSource,
                                            nodes, edges));
    Vwr::PickHandler *picker = pickHandler();
    const int selected =
        picker ? int(picker->getPickedNodes().size() + picker->getPickedEdges().size()) : 0;
    const StatusPanel::LayoutState state = StatusPanel::stateOf(layoutThread, isPlaying, graph);
    statusPanel->display(true, nodes, edges, selected, state);
    commands->setLayoutState(isPlaying, state == StatusPanel::LayoutState::Settled);
}

void CoreWindow::cycleStatistics()
{
    // The statistics handler listens for its own key in the view's event queue.
    if (osgGA::EventQueue *queue = viewerWidget->getEventQueue()) {
        // Press and release are queued as a pair, as a real key stroke would be, so the key does
        // not stay down for the handlers.
        queue->keyPress(osgGA::GUIEventAdapter::KEY_S);
        queue->keyRelease(osgGA::GUIEventAdapter::KEY_S);
    }
}

void CoreWindow::showKeyboardHelp()
{
    auto *dialog = new KeyboardHelpDialog(KeyboardHelpDialog::commandsOf(this), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void CoreWindow::showAbout()
{
    QMessageBox::about(this, tr("About graph3d"),
                       tr("graph3d shows GraphML graphs in three dimensions with a "
                          "force-directed layout.\n\nHelp > Keyboard and mouse lists every "
                          "binding."));
}

// Forwards to the view, so it can be used only once viewerWidget has been created.
Vwr::PickHandler *CoreWindow::pickHandler() const
{
    return viewerWidget->getPickHandler();
}

void CoreWindow::toggleQueryDock()
{
    if (dock->isVisible())
        dock->hide();
    else
        dock->show();
}

void CoreWindow::showOptions()
{
    // Modal and parentless like every options dialog; deleted when closed, so repeated use
    // does not pile up hidden dialogs.
    auto *dialog = new OptionsWindow(scene, viewerWidget);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void CoreWindow::sqlQuery()
{
    std::cout << lineEdit->text().toStdString() << std::endl;
}

// The two branches mirror each other. Pausing calls on the layout first, then denies interpolation
// and syncs the positions; playing allows interpolation and syncs before the layout is started
// again. Either way the sync falls between the pause and the restart, and it covers plain and meta
// nodes alike.
void CoreWindow::playPause()
{
    if (isPlaying) {
        isPlaying = 0;
        commands->setPlaying(false);
        if (layoutThread)
            layoutThread->pauseLayout();
        if (scene) {
            scene->setInterpolationDenied(true);
            scene->getNodeGroup()->syncTargetPositions();
            scene->getMetaNodeGroup()->syncTargetPositions();
        }
    } else {
        isPlaying = 1;
        commands->setPlaying(true);
        if (scene) {
            scene->setInterpolationDenied(false);
            scene->getNodeGroup()->syncTargetPositions();
            scene->getMetaNodeGroup()->syncTargetPositions();
        }
        if (layoutThread)
            layoutThread->playLayout();
    }
}

// The four mode buttons exclude one another by hand: each slot clears the other three.
// setChecked() does not emit triggered, so clearing a button does not run its slot.
void CoreWindow::noSelectClicked(bool)
{
    pickHandler()->setSelectionMode(Vwr::PickHandler::NONE);
    singleSelect->setChecked(false);
    multiSelect->setChecked(false);
    center->setChecked(false);
}

void CoreWindow::singleSelectClicked(bool)
{
    pickHandler()->setSelectionMode(Vwr::PickHandler::SINGLE);
    noSelect->setChecked(false);
    multiSelect->setChecked(false);
    center->setChecked(false);
}

void CoreWindow::multiSelectClicked(bool)
{
    pickHandler()->setSelectionMode(Vwr::PickHandler::MULTI);
    noSelect->setChecked(false);
    singleSelect->setChecked(false);
    center->setChecked(false);
}

void CoreWindow::centerView(bool)
{
    noSelect->setChecked(false);
    singleSelect->setChecked(false);
    multiSelect->setChecked(false);
    // Where the selection is drawn: edge bands and nodes alike in scene coordinates.
    const osg::Vec3f c = pickHandler()->getDrawnSelectionCenter();
    viewerWidget->getCameraManipulator()->setCenter(osg::Vec3d(c));
}

// Marks the picked nodes as fixed through the pick handler. While paused the layout is left alone
// and goes on only when playPause() resumes it.
void CoreWindow::fixNodes()
{
    pickHandler()->setFixed(true);
    // Fixed nodes change the forces on their neighbours: a resting layout looks again.
    if (isPlaying && layoutThread)
        layoutThread->wakeUpLayout();
}

void CoreWindow::unFixNodes()
{
    pickHandler()->setFixed(false);
    if (isPlaying && layoutThread)
        layoutThread->playLayout();
}

// Stops the layout ahead of a graph edit and tells the caller whether it was running. Without a
// thread nothing is held and the result is false.
bool CoreWindow::holdLayout()
{
    return layoutThread && layoutThread->holdLayout();
}

// Adds one node of the meta type at the centre of the selection and an edge from each picked node
// to it: three picked nodes lead to one metaNode and three metaEdge calls. The layout is held
// before the selection is read and resumed after both branches, also when the meta types are
// missing and nothing is added.
void CoreWindow::addMetaNode()
{
    Data::Graph *graph = Manager::GraphManager::getInstance()->getActiveGraph();
    if (!graph)
        return;
    // The layout reads the graph's maps while it iterates: edit them only while it stands.
    const bool wasRunning = holdLayout();
    Vwr::PickHandler *picker = pickHandler();
    const osg::Vec3f position = picker->getSelectionCenter(true);
    const Vwr::PickHandler::NodeList picked = picker->getPickedNodes();
    Data::Type *nodeType = graph->getNodeMetaType();
    Data::Type *edgeType = graph->getEdgeMetaType();
    if (nodeType && edgeType) {
        osg::ref_ptr<Data::Node> metaNode =
            graph->addNode(QStringLiteral("metaNode"), nodeType, position);
        for (const osg::ref_ptr<Data::Node> &node : picked) {
            osg::ref_ptr<Data::Edge> edge =
                graph->addEdge(QStringLiteral("metaEdge"), node, metaNode, edgeType, true);
            if (edge)
                edge->setCamera(viewerWidget->getCamera());
        }
    } else {
        qDebug() << "[QOSG::CoreWindow::addMetaNode] The graph has no selected layout for meta "
                    "types.";
    }
    // isPlaying alone is enough: a layout that had come to rest must run again to take in the new
    // node. Only when it was neither playing nor running does it stay still.
    if ((isPlaying || wasRunning) && layoutThread)
        layoutThread->playLayout();
}

// Removes picked nodes whose type is a meta type and leaves the others picked and in place; with
// one meta node among three picked, two stay selected.
void CoreWindow::removeMetaNodes()
{
    Data::Graph *graph = Manager::GraphManager::getInstance()->getActiveGraph();
    if (!graph)
        return;
    // Taken as a copy, because unselecting changes the handler's own selection while the loop
    // runs; the references also keep each node alive until the loop is done with it.
    const Vwr::PickHandler::NodeList picked = pickHandler()->getPickedNodes();
    const bool wasRunning = holdLayout();
    for (const osg::ref_ptr<Data::Node> &node : picked) {
        if (node->getType() && node->getType()->isMeta()) {
            // Unselected before removal, so the pick handler does not go on holding a node that
            // has left the graph.
            pickHandler()->unselectPickedNodes(node);
            graph->removeNode(node);
        }
    }
    if ((isPlaying || wasRunning) && layoutThread)
        layoutThread->playLayout();
}

void CoreWindow::loadFile()
{
    const QString name = GraphFileChooser::choose(this);
    // A cancelled dialog is no request to load anything: the layout, the camera and the
    // current graph stay as they were.
    if (name.isEmpty())
        return;
    loadGraphFile(name);
}

// Loads a file and reports whether it replaced the active graph. Success is judged by the
// manager's active graph: it must exist and differ from the one before, so a load that leaves the
// old graph or none returns false. Only on success do the document actions, recent list and
// remembered folder change; the camera goes home either way.
bool CoreWindow::loadGraphFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    Manager::GraphManager *manager = Manager::GraphManager::getInstance();
    Data::Graph *before = manager->getActiveGraph();
    // Set before the load, since the status timer can fire while the progress window is up and
    // updateStatus() may then already see the new graph.
    pendingSource = QFileInfo(fileName).fileName();
    manager->loadGraph(fileName);
    viewerWidget->getCameraManipulator()->home(0.0);
    Data::Graph *after = manager->getActiveGraph();
    const bool loaded = after && after != before;
    if (loaded) {
        documentActions->setGraphFile(after, fileName);
        recentFiles->add(fileName);
        GraphFileChooser::rememberFolder(fileName);
        statusBar()->showMessage(tr("Opened %1").arg(fileName), transientMessageMs);
    }
    updateStatus();
    return loaded;
}

// Loads the graph from the configured server address. The title uses the last part of the path, or
// the host when there is none: a path ending in demo.graphml gives demo.graphml, one ending in a
// slash gives the host. The timer's updateStatus() picks the name up once the active graph has
// changed.
void CoreWindow::findDocuments()
{
    const QString url =
        App::ConfigStore::getInstance()->getValue(QStringLiteral("GraphMLParser.serverUrl"));
    pendingSource = QUrl(url).fileName();
    if (pendingSource.isEmpty())
        pendingSource = QUrl(url).host();
    Manager::GraphManager::getInstance()->loadGraphFromUrl(url, QString());
}

// Toggles labels for whatever the pick box selects, using the window's own flags rather than the
// button state passed in.
void CoreWindow::labelOnOff(bool)
{
    if (!scene)
        return;
    switch (pickHandler()->getSelectionType()) {
    case Vwr::PickHandler::EDGE:
        edgeLabelsOn = !edgeLabelsOn;
        scene->setEdgeLabelsVisible(edgeLabelsOn);
        break;
    case Vwr::PickHandler::NODE:
        nodeLabelsOn = !nodeLabelsOn;
        scene->setNodeLabelsVisible(nodeLabelsOn);
        break;
    case Vwr::PickHandler::ALL: {
        // Mixed states go to on first: with node labels on and edge labels off, one click shows
        // both and the next hides both.
        const bool on = !(nodeLabelsOn && edgeLabelsOn);
        nodeLabelsOn = on;
        edgeLabelsOn = on;
        scene->setEdgeLabelsVisible(on);
        scene->setNodeLabelsVisible(on);
        break;
    }
    }
}

// The slider's default range of 0 to 99 gives alpha 0 to 0.099; the initial 5 stands for 0.005.
void CoreWindow::sliderValueChanged(int value)
{
    if (layoutThread)
        layoutThread->setAlpha(static_cast<float>(value * 0.001));
}

void CoreWindow::colorPickerChanged(const QColor &color)
{
    currentColor = color;
}

// Besides switching what can be picked, this sets the label button to the state of the newly
// chosen kind; for All it is checked only when both label flags are on. Index -1, no current item,
// ends in the default case.
void CoreWindow::nodeTypeComboBoxChanged(int index)
{
    switch (index) {
    case 0:
        pickHandler()->setSelectionType(Vwr::PickHandler::ALL);
        label->setChecked(nodeLabelsOn && edgeLabelsOn);
        break;
    case 1:
        pickHandler()->setSelectionType(Vwr::PickHandler::NODE);
        label->setChecked(nodeLabelsOn);
        break;
    case 2:
        pickHandler()->setSelectionType(Vwr::PickHandler::EDGE);
        label->setChecked(edgeLabelsOn);
        break;
    default:
        break;
    }
}

void CoreWindow::fitView()
{
    viewerWidget->fitView();
}

void CoreWindow::applyColorClick()
{
    // An invalid colour (nothing picked yet) reads as opaque black.
    const QColor color = currentColor.isValid() ? currentColor : QColor(0, 0, 0, 255);
    // The components run from 0 to 1, so Qt's red becomes (1, 0, 0, 1). The same colour goes to
    // picked nodes and edges; with nothing picked neither loop does anything.
    const osg::Vec4f rgba(static_cast<float>(color.redF()), static_cast<float>(color.greenF()),
                          static_cast<float>(color.blueF()), static_cast<float>(color.alphaF()));
    for (const osg::ref_ptr<Data::Node> &node : pickHandler()->getPickedNodes())
        node->setColor(rgba);
    for (const osg::ref_ptr<Data::Edge> &edge : pickHandler()->getPickedEdges())
        edge->setEdgeColor(rgba);
}

} // namespace QOSG
