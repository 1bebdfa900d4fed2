#pragma once

class QSqlDatabase;

namespace Data {
class Edge;
}

namespace Model {

// Deletes stored edges from the "edges" table. Stateless.
class EdgeDAO
{
public:
    EdgeDAO() = delete;

    // Deletes the edge's row. False when conn is not open, edge is null or has no graph
    // (all logged), when the edge is not stored (silently), or when the delete failed
    // (logged).
    static bool removeEdge(Data::Edge *edge, QSqlDatabase *conn);
};

} // namespace Model
