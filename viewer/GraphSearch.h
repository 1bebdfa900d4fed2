#pragma once

#include <QList>
#include <QString>
#include <QVector>

#include <osg/ref_ptr>

namespace Data {
class Graph;
class Node;
} // namespace Data

namespace Vwr {

// Finds the ordinary nodes of a graph whose label, name or any attribute value contains a
// text, ignoring case. The texts of all nodes are folded once into one string (rebuilt when
// the graph's structure changed), so that a search is one scan of it: fast enough to
// count the matches at every keystroke of a large graph. GUI thread only.
class GraphSearch
{
public:
    using NodeList = QList<osg::ref_ptr<Data::Node>>;

    // graph may be null (nothing matches); it is not owned.
    void setGraph(const Data::Graph *graph);
    const Data::Graph *getGraph() const { return graph; }

    // The matching nodes in id order; none for an empty (or blank) text.
    NodeList find(const QString &text);
    // How many nodes find would give.
    int count(const QString &text);

    // Folds the texts now (when the graph or its structure changed since), so that the
    // first search after a load is as quick as the others.
    void prepare() { rebuildIfStale(); }
    // Forgets the folded texts, so the next search reads the nodes again (after labels or
    // attributes changed without a change of structure).
    void invalidate() { builtVersion = ~0ull; }

private:
    // Calls visit(index) for every node whose text holds the folded needle.
    template <typename Visit> void scan(const QString &text, Visit visit);
    void rebuildIfStale();

    const Data::Graph *graph = nullptr;
    qulonglong builtVersion = ~0ull;
    const Data::Graph *builtFor = nullptr;
    // Every node's folded texts, each node's part starting at starts[i] and closed by a
    // separator no search text holds.
    QString haystack;
    QVector<qsizetype> starts;
    QVector<Data::Node *> nodes;
};

} // namespace Vwr
