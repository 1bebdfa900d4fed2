#pragma once

#include "viewer/GraphSearch.h"

#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;

namespace Vwr {
class GraphScene;
class NodeFraming;
class PickHandler;
} // namespace Vwr

namespace QOSG {

// The search field of the tool bar: counts the matching nodes, meta nodes and edges while the
// user types, Enter selects all of them and frames them (an edge by its ends), F3 / Shift+F3
// step through them one at a time (each selected and framed; the nodes first, then the
// edges), Escape clears the field. Its commands (Find, Find next, Find
// previous) are the main window's actions, connected to the slots below.
class SearchBar : public QWidget
{
    Q_OBJECT

public:
    // None is owned; all must outlive the bar.
    SearchBar(Vwr::GraphScene *scene, Vwr::PickHandler *pickHandler, Vwr::NodeFraming *framing,
              QWidget *parent = nullptr);
    ~SearchBar() override;

    QLineEdit *getField() const { return field; }

    // Searches text in the shown graph, selects every match and frames them; the number of
    // matches (also shown next to the field).
    int search(const QString &text);
    // The same search as soon as the scene shows a graph with nodes (at once when it does):
    // for a search asked for on the command line, while the file may still be loading.
    void searchOnceShown(const QString &text);
    // The matches of the last search (see Vwr::GraphSearch::find).
    const Vwr::GraphSearch::Matches &getMatches() const { return matches; }
    // Index of the match F3 / Shift+F3 last stepped to; -1 before the first step.
    int getCurrent() const { return current; }

public slots:
    // Ctrl+F: the field takes the keyboard focus, its text selected.
    void focusField();
    void selectAllMatches();
    void findNext();
    void findPrevious();
    // Escape: empty field, no matches.
    void clear();

protected:
    // The field taking the focus folds the graph's texts, the one slow step of a search.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void textEdited(const QString &text);
    // The matches of the field's text (searched again when the text or the graph changed).
    void refreshMatches();
    void step(int direction);
    void showCount(int count, bool searched);
    // Selects the nodes and edges and frames them with the edges' ends.
    void selectAndFrame(const Vwr::GraphSearch::NodeList &nodes,
                        const Vwr::GraphSearch::EdgeList &edges);

    Vwr::GraphScene *scene;
    Vwr::PickHandler *pickHandler;
    Vwr::NodeFraming *framing;
    Vwr::GraphSearch graphSearch;
    QLineEdit *field = nullptr;
    QLabel *countLabel = nullptr;
    QAction *clearAction = nullptr;
    Vwr::GraphSearch::Matches matches;
    // What matches was found for.
    QString matchedText;
    const void *matchedGraph = nullptr;
    qulonglong matchedVersion = 0;
    int current = -1;
    // The scene's reload listener of a search waiting for a graph; 0 when none waits.
    int waitingListener = 0;
};

} // namespace QOSG
