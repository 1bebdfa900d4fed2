#pragma once

class QSqlDatabase;

namespace Data {
class Node;
}

namespace Model {

// Deletes stored nodes from the "nodes" table. Stateless.
class NodeDAO
{
public:
    NodeDAO() = delete;

    // Deletes the node's row. False when conn is not open, node is null or has no graph
    // (all logged), when the node or its graph is not stored (silently), or when the delete
    // failed (logged).
    static bool removeNode(Data::Node *node, QSqlDatabase *conn);
};

} // namespace Model
