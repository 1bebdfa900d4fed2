#pragma once

#include <QMap>
#include <QString>

#include <memory>

class QSqlDatabase;

namespace Data {

class Graph;

// A named layout of a graph. Its meta settings ("META_NODE_TYPE", "META_EDGE_TYPE") record
// which meta types serve as the layout's meta node and meta edge type; memory only.
class GraphLayout
{
public:
    // Meta-setting keys, also the names of the two meta types.
    static const QString META_NODE_TYPE;
    static const QString META_EDGE_TYPE;

    GraphLayout(qlonglong id, Data::Graph *graph, const QString &name, QSqlDatabase *conn);
    ~GraphLayout();

    GraphLayout(const GraphLayout &) = delete;
    GraphLayout &operator=(const GraphLayout &) = delete;

    // A null string when the key is absent.
    QString getMetaSetting(const QString &key) const;
    // Inserts or replaces.
    void setMetaSetting(const QString &key, const QString &value);
    void removeMetaSetting(const QString &key);

    // "GraphLayout: graph_id:<graph id> layout_id:<id> name:<name>".
    QString toString() const;

    qlonglong getId() const { return id; }
    QString getName() const { return name; }
    Data::Graph *getGraph() const { return graph; }
    QSqlDatabase *getConn() const { return conn; }
    bool isInDB() const { return inDB; }
    void setIsInDB(bool value) { inDB = value; }

private:
    Data::Graph *graph;
    qlonglong id;
    QString name;
    QSqlDatabase *conn;
    bool inDB = false;
    std::unique_ptr<QMap<QString, QString>> metaSettings;
};

} // namespace Data
