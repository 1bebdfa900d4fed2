#pragma once

#include <QColor>
#include <QMainWindow>
#include <QString>

class QApplication;
class QComboBox;
class QDockWidget;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QToolBar;
class QAction;

namespace Layout {
class LayoutThread;
} // namespace Layout

namespace Vwr {
class GraphScene;
class NodeFraming;
class PickHandler;
class ViewState;
} // namespace Vwr

namespace Data {
class Graph;
} // namespace Data

namespace QOSG {

class Actions;
class ColorPicker;
class DocumentActions;
class RecentFiles;
class StatusPanel;
class AttributePanel;
class HoverTip;
class LegendPanel;
class SearchBar;
class ViewerQT;

// The application's main window: the 3D view in the middle, the menus (File, Edit, View,
// Help; the commands themselves are made by Actions), the vertical "Tools" tool bar on the
// left, a hidden query dock at the top and a status bar whose permanent part shows the
// graph's size, the selection and the layout state. The title names the open file. A
// GraphML file dropped on the window is opened as File -> Load does.
class CoreWindow : public QMainWindow
{
    Q_OBJECT

public:
    CoreWindow(QWidget *parent, Vwr::GraphScene *scene, QApplication *app,
               Layout::LayoutThread *thread);
    ~CoreWindow() override;

    // Shows the query dock when hidden, hides it when shown ("~" in the 3D view).
    void toggleQueryDock();

    // Loads a GraphML file as File -> Load does after a choice in the file dialog, and sends
    // the camera home; a file that loaded goes first in Open Recent and its folder is where
    // the next file dialog opens. An empty name does nothing. Returns whether the graph
    // loaded.
    bool loadGraphFile(const QString &fileName);

    Actions *getActions() const { return commands; }
    RecentFiles *getRecentFiles() const { return recentFiles; }
    StatusPanel *getStatusPanel() const { return statusPanel; }
    // Brings the title and the status bar's permanent part up to date (also done every
    // quarter second).
    void updateStatus();
    // Help > Keyboard and mouse: the list of every binding, in a window of its own.
    void showKeyboardHelp();

    ViewerQT *getViewerWidget() const { return viewerWidget; }
    DocumentActions *getDocumentActions() const { return documentActions; }
    // What the label switch last turned on.
    bool areNodeLabelsOn() const { return nodeLabelsOn; }
    bool areEdgeLabelsOn() const { return edgeLabelsOn; }
    // 1 while the user wants the layout to run, 0 after pausing it.
    int getIsPlaying() const { return isPlaying; }

    // The search field, the legend, the views of the scene and the hover tip.
    SearchBar *getSearchBar() const { return searchBar; }
    LegendPanel *getLegendPanel() const { return legendPanel; }
    AttributePanel *getAttributePanel() const { return attributePanel; }
    Vwr::ViewState *getViewState() const { return viewState; }
    Vwr::NodeFraming *getNodeFraming() const { return nodeFraming; }
    HoverTip *getHoverTip() const { return hoverTip; }
    QAction *getHighlightNeighboursAction() const;

    // The current layout thread; replaced by the application core on every layout restart.
    Layout::LayoutThread *layoutThread = nullptr;

public slots:
    void showOptions();
    void sqlQuery();
    void playPause();
    void noSelectClicked(bool checked);
    void singleSelectClicked(bool checked);
    void multiSelectClicked(bool checked);
    void addMetaNode();
    void centerView(bool checked);
    void fixNodes();
    void unFixNodes();
    void removeMetaNodes();
    void loadFile();
    void findDocuments();
    void labelOnOff(bool checked);
    void sliderValueChanged(int value);
    void colorPickerChanged(const QColor &color);
    void nodeTypeComboBoxChanged(int index);
    void applyColorClick();
    // Glides the camera to the selection, or to the whole graph without one.
    void fitView();

protected:
    // Closing the main window ends the application, as Quit does, whatever other windows
    // (dialogs, a load's progress) are still open.
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createToolBar();
    void cycleStatistics();
    void showAbout();
    // The search bar above the view, the legend dock and the neighbourhood switch; after
    // the viewer widget, whose picking and camera they use.
    void createFindAndLegend();
    Vwr::PickHandler *pickHandler() const;
    // Pauses the layout and waits until it stands; returns whether it was playing.
    bool holdLayout();

    QApplication *application = nullptr;
    QDockWidget *dock = nullptr;
    QLineEdit *lineEdit = nullptr;
    QToolBar *toolBar = nullptr;
    QAction *quit = nullptr;
    QAction *options = nullptr;
    QPushButton *play = nullptr;
    QPushButton *addMeta = nullptr;
    QPushButton *fix = nullptr;
    QPushButton *unFix = nullptr;
    QPushButton *noSelect = nullptr;
    QPushButton *singleSelect = nullptr;
    QPushButton *multiSelect = nullptr;
    QPushButton *center = nullptr;
    QPushButton *removeMeta = nullptr;
    QPushButton *applyColor = nullptr;
    QAction *load = nullptr;
    QPushButton *fit = nullptr;
    QAction *reload = nullptr;
    QPushButton *label = nullptr;
    QSlider *slider = nullptr;
    QMenu *file = nullptr;
    QMenu *edit = nullptr;
    ViewerQT *viewerWidget = nullptr;
    QComboBox *nodeTypeComboBox = nullptr;
    ColorPicker *colorPicker = nullptr;
    DocumentActions *documentActions = nullptr;
    int isPlaying = 1;
    Vwr::GraphScene *scene = nullptr;
    bool edgeLabelsOn = false;
    bool nodeLabelsOn = false;
    QColor currentColor;

    Actions *commands = nullptr;
    RecentFiles *recentFiles = nullptr;
    StatusPanel *statusPanel = nullptr;
    // The name the title shows for the active graph, taken from the load that made it.
    QString pendingSource;
    QString shownSource;
    const Data::Graph *shownGraph = nullptr;
    Vwr::ViewState *viewState = nullptr;
    Vwr::NodeFraming *nodeFraming = nullptr;
    SearchBar *searchBar = nullptr;
    LegendPanel *legendPanel = nullptr;
    AttributePanel *attributePanel = nullptr;
    HoverTip *hoverTip = nullptr;
    QPushButton *highlightNeighbours = nullptr;
};

} // namespace QOSG
