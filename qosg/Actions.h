#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMainWindow;
class QMenu;
class QPushButton;

namespace QOSG {

// Every command of the main window, made in one place: the menu entries, their shortcuts
// and the tool bar's commands, so that a menu entry, a button and a shortcut can never
// disagree. The actions belong to the window (their Qt parent) and work while it has focus,
// whether a menu shows them or not. The window connects them to its slots.
//
// Menus: File (Open, Open Recent, Reload, Quit), Edit (Options), View (Fit, Statistics, tool
// bars, panels) and Help (Keyboard and mouse, About).
class Actions : public QObject
{
    Q_OBJECT

public:
    explicit Actions(QMainWindow *window);

    // Builds the menu bar from the actions. The window adds its tool bar's and docks' own
    // show/hide actions to the view menu afterwards (addToViewMenu).
    void createMenus();
    void addToViewMenu(QAction *action);
    // Puts a command into the File menu's middle part, between Reload and Quit (the commands
    // that keep the work: saving, exporting), in the order of the calls.
    void addToFileMenu(QAction *action);

    // The tool tip of an action's text: the text without its mnemonic markers ("&Play" gives
    // "Play", "&&" gives "&") and without a trailing ellipsis.
    static QString toolTipFor(const QString &text);

    // Gives the action a text and the matching tool tip.
    static void setText(QAction *action, const QString &text);

    // A tool bar button that stands for the action: it shows the action's icon (or its text
    // when it has no icon), tool tip, checked and enabled state, and a click triggers it.
    // Focus stays in the 3D view.
    static QPushButton *makeButton(QAction *action, const QString &objectName,
                                   bool showText = false);

    // Shows the play/pause action as the state asks: while the layout plays it offers to
    // pause (pause icon), while it is paused it offers to play (play icon).
    void setPlaying(bool playing);
    // As setPlaying; a layout that plays but rests (settled) shows the settled icon and
    // says so in the tool tip, still offering to pause. Changes the action only when the
    // look changes, so it may be called on every status refresh.
    void setLayoutState(bool playing, bool settled);
    // Whether the play/pause action shows the settled look.
    bool isShowingSettled() const { return shownState == PlayState::Settled; }

    // File
    QAction *load = nullptr;
    QAction *reload = nullptr;
    QAction *quit = nullptr;
    // Edit
    QAction *options = nullptr;
    // View
    QAction *statistics = nullptr;
    // Frames the selection, or the whole graph (key F; also on the tool bar).
    QAction *fit = nullptr;
    // Help
    QAction *keyboardHelp = nullptr;
    QAction *about = nullptr;
    // Tool bar
    QAction *play = nullptr;
    QAction *addMeta = nullptr;
    QAction *removeMeta = nullptr;
    QAction *fix = nullptr;
    QAction *unFix = nullptr;
    QAction *label = nullptr;
    QAction *applyColor = nullptr;
    QAction *noSelect = nullptr;
    QAction *singleSelect = nullptr;
    QAction *multiSelect = nullptr;
    QAction *center = nullptr;
    // Finding nodes and seeing their neighbourhood
    QAction *find = nullptr;
    QAction *findNext = nullptr;
    QAction *findPrevious = nullptr;
    QAction *highlightNeighbours = nullptr;
    // Keeps the colours of the colouring by an attribute as the elements' and types' own
    // (enabled only while such a colouring is shown).
    QAction *applyColorMapping = nullptr;

    QMenu *file = nullptr;
    // The separator above Quit.
    QAction *quitSeparator = nullptr;
    QMenu *openRecent = nullptr;
    QMenu *edit = nullptr;
    QMenu *view = nullptr;
    QMenu *help = nullptr;

private:
    enum class PlayState { Unknown, Playing, Settled, Paused };

    QAction *make(const QString &objectName, const QString &text, const QString &iconPath = {});

    QMainWindow *window;
    bool fileMiddleStarted = false;
    PlayState shownState = PlayState::Unknown;
};

} // namespace QOSG
