/*
 * Creates the main window's commands as QAction objects, each registered with the window, and
 * hands them out through three kinds of control: menus, tool bar buttons and shortcuts. The
 * constructor makes the actions first; createMenus then places some of them in the menu bar, and
 * only after that do addToFileMenu and addToViewMenu have a menu to extend. Buttons from
 * makeButton mirror an action through its signals, so a change to the action's text, icon or state
 * reaches them without further calls. The play action's look is driven by setLayoutState, which
 * remembers the state last shown and skips repeated ones.
 */
#include "qosg/Actions.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace QOSG {

// The window member is set in the initialiser list because make() uses it for every action below.
// The same window is the QObject parent, so it deletes this object and the actions along with its
// other children.
Actions::Actions(QMainWindow *mainWindow)
    : QObject(mainWindow)
    , window(mainWindow)
{
    setObjectName(QStringLiteral("actions"));

    load = make(QStringLiteral("load"), tr("&Load"), QStringLiteral("img/gui/load.png"));
    load->setShortcut(QKeySequence::Open);
    reload = make(QStringLiteral("reload"), tr("Reload"));
    reload->setShortcut(QKeySequence::Refresh);
    quit = make(QStringLiteral("quit"), tr("Quit"));
    quit->setShortcut(QKeySequence::Quit);
    // Menu roles matter on macOS, where Qt moves the quit, preferences and about entries into the
    // application menu; on other platforms they stay where createMenus puts them.
    quit->setMenuRole(QAction::QuitRole);

    options = make(QStringLiteral("options"), tr("Options"));
    options->setMenuRole(QAction::PreferencesRole);

    statistics = make(QStringLiteral("statistics"), tr("&Statistics"));
    // A custom tool tip has to follow make(), which sets one derived from the text; any later
    // setText call on the action replaces it again.
    statistics->setToolTip(tr("Cycle the frame statistics shown over the view (as the S key)"));
    fit = make(QStringLiteral("fit"), tr("Fit"), QStringLiteral("img/gui/fit.png"));
    fit->setShortcut(QKeySequence(Qt::Key_F));
    fit->setToolTip(tr("Fit the selection, or the whole graph, into the view (F)"));

    keyboardHelp = make(QStringLiteral("keyboardHelp"), tr("&Keyboard and mouse"));
    keyboardHelp->setShortcut(QKeySequence::HelpContents);
    about = make(QStringLiteral("about"), tr("&About graph3d"));
    about->setMenuRole(QAction::AboutRole);

    // This look lasts only until the first setLayoutState call: shownState starts as Unknown,
    // which no requested state equals, so that call always sets icon and text.
    play = make(QStringLiteral("play"), tr("&Play"), QStringLiteral("img/gui/pause.png"));
    addMeta =
        make(QStringLiteral("addMeta"), tr("&Add meta node"), QStringLiteral("img/gui/meta.png"));
    removeMeta = make(QStringLiteral("removeMeta"), tr("&Remove meta nodes"),
                      QStringLiteral("img/gui/removemeta.png"));
    fix = make(QStringLiteral("fix"), tr("&Fix nodes"), QStringLiteral("img/gui/fix.png"));
    unFix = make(QStringLiteral("unFix"), tr("&Unfix nodes"), QStringLiteral("img/gui/unfix.png"));
    label = make(QStringLiteral("label"), tr("&Turn on/off labels"),
                 QStringLiteral("img/gui/label.png"));
    label->setCheckable(true);
    applyColor = make(QStringLiteral("applyColor"), tr("Apply color"));
    applyColor->setToolTip(tr("Apply selected color"));
    noSelect = make(QStringLiteral("noSelect"), tr("&No-select mode"),
                    QStringLiteral("img/gui/noselect.png"));
    // The three select modes are separate checkable actions with no QActionGroup here, so checking
    // one does not by itself uncheck the others.
    noSelect->setCheckable(true);
    singleSelect = make(QStringLiteral("singleSelect"), tr("&Single-select mode"),
                        QStringLiteral("img/gui/singleselect.png"));
    singleSelect->setCheckable(true);
    multiSelect = make(QStringLiteral("multiSelect"), tr("&Multi-select mode"),
                       QStringLiteral("img/gui/multiselect.png"));
    multiSelect->setCheckable(true);
    center =
        make(QStringLiteral("center"), tr("&Center view"), QStringLiteral("img/gui/center.png"));

    find = make(QStringLiteral("find"), tr("&Find"));
    find->setShortcut(QKeySequence::Find);
    find->setToolTip(tr("Find nodes and edges by label, name or attribute value"));
    findNext = make(QStringLiteral("findNext"), tr("Find &next"));
    findNext->setShortcut(QKeySequence(Qt::Key_F3));
    findPrevious = make(QStringLiteral("findPrevious"), tr("Find &previous"));
    findPrevious->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    highlightNeighbours = make(QStringLiteral("highlightNeighbours"), tr("Highlight neighbours"));
    highlightNeighbours->setCheckable(true);
    highlightNeighbours->setToolTip(
        tr("Dim everything but the selected nodes, their neighbours and the edges between them"));
    applyColorMapping = make(QStringLiteral("applyColorMapping"), tr("Apply as type colours"));
    applyColorMapping->setToolTip(
        tr("Keep the colours by attribute as the elements' own colours, and as a type's colour "
           "where all its elements have one"));
    // Starts disabled; code that shows a colouring by attribute has to enable it, and buttons made
    // for it follow through sync.
    applyColorMapping->setEnabled(false);
}

// Every action goes through here, so each has an object name, a tool tip matching its text and a
// window-wide shortcut context. An empty iconPath leaves the icon null, which makes makeButton
// show the text instead. Icon paths are relative, so they resolve against the working directory.
QAction *Actions::make(const QString &objectName, const QString &text, const QString &iconPath)
{
    auto *action = new QAction(window);
    action->setObjectName(objectName);
    setText(action, text);
    if (!iconPath.isEmpty())
        action->setIcon(QIcon(iconPath));
    // Shortcuts work wherever the focus is inside the window, the 3D view included.
    action->setShortcutContext(Qt::WindowShortcut);
    // Qt only fires the shortcut of an action that belongs to some widget; adding it to the window
    // makes the shortcut work even for actions that no menu holds.
    window->addAction(action);
    return action;
}

// Copies the text character by character and drops the markers: "Find &next" gives "Find next",
// and "A && B" gives "A & B". A lone "&" at the very end is dropped too, as the bounds check stops
// the look-ahead.
QString Actions::toolTipFor(const QString &text)
{
    QString tip;
    tip.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            // "&&" stands for one "&"; a single one marks the mnemonic.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
                tip += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        tip += text.at(i);
    }
    // The ellipsis may be three dots or the single character U+2026, hence the different lengths
    // cut off; only one of them is removed.
    if (tip.endsWith(QStringLiteral("...")))
        tip.chop(3);
    else if (tip.endsWith(QChar(0x2026)))
        tip.chop(1);
    return tip;
}

void Actions::setText(QAction *action, const QString &text)
{
    action->setText(text);
    action->setToolTip(toolTipFor(text));
}

// The button is made without a parent, so the caller owns it until a layout or tool bar takes it
// over.
QPushButton *Actions::makeButton(QAction *action, const QString &objectName, bool showText)
{
    auto *button = new QPushButton;
    button->setObjectName(objectName);
    button->setCheckable(action->isCheckable());
    // Keyboard focus stays in the 3D view, where the keys steer the camera.
    button->setFocusPolicy(Qt::NoFocus);
    // Copies the action's whole look to the button. It runs once now and again on each change, so
    // it must be cheap and must not alter the action beyond what the toggled links settle.
    auto sync = [button, action, showText] {
        button->setIcon(action->icon());
        if (showText || action->icon().isNull())
            button->setText(toolTipFor(action->text()));
        button->setToolTip(action->toolTip());
        button->setEnabled(action->isEnabled());
        button->setChecked(action->isChecked());
    };
    sync();
    QObject::connect(action, &QAction::changed, button, sync);
    // Both setChecked calls do nothing when the state already agrees, so the pair cannot
    // loop; a click toggles the button first and the action follows.
    QObject::connect(button, &QPushButton::toggled, action, &QAction::setChecked);
    QObject::connect(action, &QAction::toggled, button, &QPushButton::setChecked);
    // For a checkable action the toggled link has already flipped it before clicked arrives, so
    // trigger() would flip it back. With an unchecked action, a click checks the button, then the
    // action, and triggered(true) is emitted directly.
    QObject::connect(button, &QPushButton::clicked, action, [action](bool checked) {
        if (action->isCheckable())
            emit action->triggered(checked);
        else
            action->trigger();
    });
    return button;
}

void Actions::setPlaying(bool playing)
{
    setLayoutState(playing, false);
}

// The settled flag counts only while playing: (false, true) is still Paused.
void Actions::setLayoutState(bool playing, bool settled)
{
    const PlayState wanted =
        !playing ? PlayState::Paused : (settled ? PlayState::Settled : PlayState::Playing);
    // Without this return each status refresh would set icon and text again and make the attached
    // buttons sync every time.
    if (wanted == shownState)
        return;
    shownState = wanted;
    switch (wanted) {
    case PlayState::Paused:
        play->setIcon(QIcon(QStringLiteral("img/gui/play.png")));
        setText(play, tr("&Play"));
        break;
    case PlayState::Settled:
        play->setIcon(QIcon(QStringLiteral("img/gui/settled.png")));
        setText(play, tr("&Pause"));
        // Has to come after setText, which would otherwise overwrite it with "Pause".
        play->setToolTip(tr("Layout settled: it rests until the graph changes. Click to pause"));
        break;
    case PlayState::Playing:
    case PlayState::Unknown:
        play->setIcon(QIcon(QStringLiteral("img/gui/pause.png")));
        setText(play, tr("&Pause"));
        break;
    }
}

// Call once, before addToFileMenu and addToViewMenu. The separator above Quit is kept as the point
// where later File commands are inserted.
void Actions::createMenus()
{
    QMenuBar *bar = window->menuBar();
    file = bar->addMenu(tr("File"));
    file->setObjectName(QStringLiteral("file"));
    file->addAction(load);
    openRecent = file->addMenu(tr("Open &Recent"));
    openRecent->setObjectName(QStringLiteral("openRecent"));
    file->addAction(reload);
    quitSeparator = file->addSeparator();
    file->addAction(quit);

    edit = bar->addMenu(tr("Edit"));
    edit->setObjectName(QStringLiteral("edit"));
    edit->addAction(options);

    view = bar->addMenu(tr("&View"));
    view->setObjectName(QStringLiteral("view"));
    view->addAction(fit);
    view->addAction(statistics);
    view->addSeparator();

    help = bar->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("help"));
    help->addAction(keyboardHelp);
    help->addSeparator();
    help->addAction(about);
}

// Inserting before quitSeparator keeps the order of the calls: adding Save and then Export gives
// Reload, separator, Save, Export, separator, Quit. Before createMenus the call does nothing.
void Actions::addToFileMenu(QAction *action)
{
    if (!file)
        return;
    // The first such command opens the middle part with a separator of its own.
    if (!fileMiddleStarted) {
        file->insertSeparator(quitSeparator);
        fileMiddleStarted = true;
    }
    file->insertAction(quitSeparator, action);
}

// Appends at the end, so the entries land below the separator that createMenus leaves after
// Statistics.
void Actions::addToViewMenu(QAction *action)
{
    if (view)
        view->addAction(action);
}

} // namespace QOSG
