#pragma once

#include <QList>
#include <QString>
#include <QVector>

#include <osg/ref_ptr>

namespace Data {
class Edge;
class Graph;
class Node;
} // namespace Data

namespace Vwr {

// Finds the elements of a graph whose texts contain a text, ignoring case: ordinary nodes and
// edges by their label, name or any attribute value, meta nodes by their label or name. The
// texts of all elements are folded once into one string (rebuilt when the graph's structure
// changed), so that a search is one scan of it: fast enough to count the matches at every
// keystroke of a large graph. GUI thread only.
class GraphSearch
{
public:
    using NodeList = QList<osg::ref_ptr<Data::Node>>;
    using EdgeList = QList<osg::ref_ptr<Data::Edge>>;

    // What a search found: ordinary nodes in id order, then meta nodes in id order; edges in
    // id order.
    struct Matches
    {
        NodeList nodes;
        EdgeList edges;
        bool isEmpty() const { return nodes.isEmpty() && edges.isEmpty(); }
        qsizetype size() const { return nodes.size() + edges.size(); }
    };

    // graph may be null (nothing matches); it is not owned.
    void setGraph(const Data::Graph *graph);
    const Data::Graph *getGraph() const { return graph; }

    // The matching elements; none for an empty (or blank) text.
    Matches find(const QString &text);
    // How many elements find would give.
    int count(const QString &text);

    // Folds the texts now (when the graph or its structure changed since), so that the
    // first search after a load is as quick as the others.
    void prepare() { rebuildIfStale(); }
    // Forgets the folded texts, so the next search reads the elements again (after labels or
    // attributes changed without a change of structure).
    void invalidate() { builtVersion = ~0ull; }

private:
    // One searched element: a node or an edge.
    struct Entry
    {
        Data::Node *node;
        Data::Edge *edge;
    };

    // Calls visit(index) for every element whose text holds the folded needle.
    template <typename Visit> void scan(const QString &text, Visit visit);
    void rebuildIfStale();
    // Appends one folded text and its separator.
    void append(const QString &text);

    const Data::Graph *graph = nullptr;
    qulonglong builtVersion = ~0ull;
    const Data::Graph *builtFor = nullptr;
    // Every element's folded texts, each element's part starting at starts[i] and closed by
    // a separator no search text holds.
    QString haystack;
    QVector<qsizetype> starts;
    QVector<Entry> entries;
};

} // namespace Vwr
