#include "qosg/CoreWindow.h"

#include "app/ConfigStore.h"
#include "data/Edge.h"
#include "data/Graph.h"
#include "data/Node.h"
#include "data/Type.h"
#include "layout/LayoutThread.h"
#include "manager/GraphManager.h"
#include "qosg/ColorPicker.h"
#include "qosg/DocumentActions.h"
#include "qosg/OptionsWindow.h"
#include "qosg/ViewerQT.h"
#include "viewer/CameraManipulator.h"
#include "viewer/GraphScene.h"
#include "viewer/NodeGroup.h"
#include "viewer/PickHandler.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>

#include <iostream>

namespace QOSG {

namespace {

QPushButton *makeButton(const QString &name, const QString &iconPath, const QString &toolTip,
                        bool checkable)
{
    auto *button = new QPushButton;
    button->setObjectName(name);
    if (!iconPath.isEmpty())
        button->setIcon(QIcon(iconPath));
    button->setToolTip(toolTip);
    button->setCheckable(checkable);
    // Keyboard focus stays in the 3D view, where the keys steer the camera.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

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

} // namespace

CoreWindow::CoreWindow(QWidget *parent, Vwr::GraphScene *graphScene, QApplication *app,
                       Layout::LayoutThread *thread)
    : QMainWindow(parent)
    , layoutThread(thread)
    , application(app)
{
    isPlaying = 1;

    quit = new QAction(QStringLiteral("Quit"), this);
    connect(quit, &QAction::triggered, application, &QCoreApplication::quit);
    options = new QAction(QStringLiteral("Options"), this);
    connect(options, &QAction::triggered, this, &CoreWindow::showOptions);
    load = new QAction(QIcon(QStringLiteral("img/gui/load.png")), QStringLiteral("&Load"), this);
    connect(load, &QAction::triggered, this, &CoreWindow::loadFile);
    reload = new QAction(QStringLiteral("Reload"), this);
    connect(reload, &QAction::triggered, this, &CoreWindow::findDocuments);

    play = makeButton(QStringLiteral("play"), QStringLiteral("img/gui/pause.png"),
                      QStringLiteral("&Play"), false);
    connect(play, &QPushButton::clicked, this, &CoreWindow::playPause);
    addMeta = makeButton(QStringLiteral("addMeta"), QStringLiteral("img/gui/meta.png"),
                         QStringLiteral("&Add meta node"), false);
    connect(addMeta, &QPushButton::clicked, this, &CoreWindow::addMetaNode);
    removeMeta = makeButton(QStringLiteral("removeMeta"), QStringLiteral("img/gui/removemeta.png"),
                            QStringLiteral("&Remove meta nodes"), false);
    connect(removeMeta, &QPushButton::clicked, this, &CoreWindow::removeMetaNodes);
    fix = makeButton(QStringLiteral("fix"), QStringLiteral("img/gui/fix.png"),
                     QStringLiteral("&Fix nodes"), false);
    connect(fix, &QPushButton::clicked, this, &CoreWindow::fixNodes);
    unFix = makeButton(QStringLiteral("unFix"), QStringLiteral("img/gui/unfix.png"),
                       QStringLiteral("&Unfix nodes"), false);
    connect(unFix, &QPushButton::clicked, this, &CoreWindow::unFixNodes);
    label = makeButton(QStringLiteral("label"), QStringLiteral("img/gui/label.png"),
                       QStringLiteral("&Turn on/off labels"), true);
    connect(label, &QPushButton::clicked, this, &CoreWindow::labelOnOff);
    applyColor = makeButton(QStringLiteral("applyColor"), QString(),
                            QStringLiteral("Apply selected color"), false);
    applyColor->setText(QStringLiteral("Apply color"));
    connect(applyColor, &QPushButton::clicked, this, &CoreWindow::applyColorClick);
    noSelect = makeButton(QStringLiteral("noSelect"), QStringLiteral("img/gui/noselect.png"),
                          QStringLiteral("&No-select mode"), true);
    connect(noSelect, &QPushButton::clicked, this, &CoreWindow::noSelectClicked);
    singleSelect =
        makeButton(QStringLiteral("singleSelect"), QStringLiteral("img/gui/singleselect.png"),
                   QStringLiteral("&Single-select mode"), true);
    connect(singleSelect, &QPushButton::clicked, this, &CoreWindow::singleSelectClicked);
    multiSelect =
        makeButton(QStringLiteral("multiSelect"), QStringLiteral("img/gui/multiselect.png"),
                   QStringLiteral("&Multi-select mode"), true);
    connect(multiSelect, &QPushButton::clicked, this, &CoreWindow::multiSelectClicked);
    center = makeButton(QStringLiteral("center"), QStringLiteral("img/gui/center.png"),
                        QStringLiteral("&Center view"), false);
    connect(center, &QPushButton::clicked, this, &CoreWindow::centerView);

    file = menuBar()->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("file"));
    file->addAction(reload);
    file->addAction(load);
    QAction *quitSeparator = file->addSeparator();
    file->addAction(quit);
    edit = menuBar()->addMenu(QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("edit"));
    edit->addAction(options);

    createToolBar();

    viewerWidget = new ViewerQT(this, graphScene);
    viewerWidget->setObjectName(QStringLiteral("viewerWidget"));
    if (graphScene)
        viewerWidget->setSceneData(graphScene->getRoot().get());
    setCentralWidget(viewerWidget);

    documentActions = new DocumentActions(this, viewerWidget);
    file->insertAction(quitSeparator, documentActions->getExportImageAction());
    file->insertSeparator(documentActions->getExportImageAction());

    statusBar()->showMessage(QStringLiteral("Ready"));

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

    scene = graphScene;
    edgeLabelsOn = false;
    nodeLabelsOn = false;

    connect(lineEdit, &QLineEdit::returnPressed, this, &CoreWindow::sqlQuery);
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

void CoreWindow::createToolBar()
{
    toolBar = new QToolBar(QStringLiteral("Tools"), this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    addToolBar(Qt::LeftToolBarArea, toolBar);
    toolBar->setMovable(false);

    toolBar->addWidget(makePair(noSelect, singleSelect));
    toolBar->addWidget(makePair(multiSelect, center));

    nodeTypeComboBox = new QComboBox;
    nodeTypeComboBox->setObjectName(QStringLiteral("nodeTypeComboBox"));
    nodeTypeComboBox->addItems(
        {QStringLiteral("All"), QStringLiteral("Node"), QStringLiteral("Edge")});
    nodeTypeComboBox->setFocusPolicy(Qt::NoFocus);
    connect(nodeTypeComboBox, &QComboBox::currentIndexChanged, this,
            &CoreWindow::nodeTypeComboBoxChanged);
    toolBar->addWidget(nodeTypeComboBox);
    toolBar->addSeparator();

    toolBar->addWidget(makePair(addMeta, removeMeta));
    toolBar->addWidget(makePair(fix, unFix));
    toolBar->addWidget(label);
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
    // Connected after the initial value, which matches the algorithm's default alpha.
    connect(slider, &QSlider::valueChanged, this, &CoreWindow::sliderValueChanged);
    sliderLayout->addWidget(slider);
    toolBar->addWidget(sliderFrame);
}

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

void CoreWindow::playPause()
{
    if (isPlaying) {
        play->setIcon(QIcon(QStringLiteral("img/gui/play.png")));
        isPlaying = 0;
        if (layoutThread)
            layoutThread->pauseLayout();
        if (scene) {
            scene->setInterpolationDenied(true);
            scene->getNodeGroup()->syncTargetPositions();
            scene->getMetaNodeGroup()->syncTargetPositions();
        }
    } else {
        play->setIcon(QIcon(QStringLiteral("img/gui/pause.png")));
        isPlaying = 1;
        if (scene) {
            scene->setInterpolationDenied(false);
            scene->getNodeGroup()->syncTargetPositions();
            scene->getMetaNodeGroup()->syncTargetPositions();
        }
        if (layoutThread)
            layoutThread->playLayout();
    }
}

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
    const osg::Vec3f c = pickHandler()->getSelectionCenter(false);
    viewerWidget->getCameraManipulator()->setCenter(osg::Vec3d(c));
}

void CoreWindow::fixNodes()
{
    pickHandler()->setFixed(true);
}

void CoreWindow::unFixNodes()
{
    pickHandler()->setFixed(false);
    if (isPlaying && layoutThread)
        layoutThread->playLayout();
}

bool CoreWindow::holdLayout()
{
    Layout::LayoutThread *thread = layoutThread;
    if (!thread || !thread->isRunning() || !thread->isLayoutRunning())
        return false;
    thread->pauseLayout();
    // The loop notices the pause after its current iteration; a thread that has ended
    // (it never iterates again) ends the wait as well.
    while (thread->isRunning() && thread->isLayoutRunning())
        QThread::msleep(1);
    return true;
}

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
    if ((isPlaying || wasRunning) && layoutThread)
        layoutThread->playLayout();
}

void CoreWindow::removeMetaNodes()
{
    Data::Graph *graph = Manager::GraphManager::getInstance()->getActiveGraph();
    if (!graph)
        return;
    const Vwr::PickHandler::NodeList picked = pickHandler()->getPickedNodes();
    const bool wasRunning = holdLayout();
    for (const osg::ref_ptr<Data::Node> &node : picked) {
        if (node->getType() && node->getType()->isMeta()) {
            pickHandler()->unselectPickedNodes(node);
            graph->removeNode(node);
        }
    }
    if ((isPlaying || wasRunning) && layoutThread)
        layoutThread->playLayout();
}

void CoreWindow::loadFile()
{
    const QString name = QFileDialog::getOpenFileName(this, tr("Open GraphML"), QStringLiteral("."),
                                                      tr("GraphML Files (*.graphml)"));
    // A cancelled dialog is no request to load anything: the layout, the camera and the
    // current graph stay as they were.
    if (name.isEmpty())
        return;
    loadGraphFile(name);
}

bool CoreWindow::loadGraphFile(const QString &fileName)
{
    if (fileName.isEmpty())
        return false;
    Manager::GraphManager *manager = Manager::GraphManager::getInstance();
    Data::Graph *before = manager->getActiveGraph();
    manager->loadGraph(fileName);
    viewerWidget->getCameraManipulator()->home(0.0);
    Data::Graph *after = manager->getActiveGraph();
    return after && after != before;
}

void CoreWindow::findDocuments()
{
    const QString url =
        App::ConfigStore::getInstance()->getValue(QStringLiteral("GraphMLParser.serverUrl"));
    Manager::GraphManager::getInstance()->loadGraphFromUrl(url, QString());
}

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
        const bool on = !(nodeLabelsOn && edgeLabelsOn);
        nodeLabelsOn = on;
        edgeLabelsOn = on;
        scene->setEdgeLabelsVisible(on);
        scene->setNodeLabelsVisible(on);
        break;
    }
    }
}

void CoreWindow::sliderValueChanged(int value)
{
    if (layoutThread)
        layoutThread->setAlpha(static_cast<float>(value * 0.001));
}

void CoreWindow::colorPickerChanged(const QColor &color)
{
    currentColor = color;
}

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

void CoreWindow::applyColorClick()
{
    // An invalid colour (nothing picked yet) reads as opaque black.
    const QColor color = currentColor.isValid() ? currentColor : QColor(0, 0, 0, 255);
    const osg::Vec4f rgba(static_cast<float>(color.redF()), static_cast<float>(color.greenF()),
                          static_cast<float>(color.blueF()), static_cast<float>(color.alphaF()));
    for (const osg::ref_ptr<Data::Node> &node : pickHandler()->getPickedNodes())
        node->setColor(rgba);
    for (const osg::ref_ptr<Data::Edge> &edge : pickHandler()->getPickedEdges())
        edge->setEdgeColor(rgba);
}

} // namespace QOSG
