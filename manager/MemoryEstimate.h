#pragma once

#include <QString>
#include <QtGlobal>

namespace Manager {

// Whether a graph of a given size can be built in the memory this process may still take.
class MemoryEstimate
{
public:
    // The least a graph of that many nodes and edges costs once built (data model only, the
    // scene adds more): low on purpose, so that only a graph that clearly cannot fit is
    // refused up front and an allocation failure catches the rest.
    static qint64 bytesFor(qint64 nodes, qint64 edges);

    // What the process may still allocate: the memory the system reports available (with
    // free swap) and, under an address-space limit, the room left below it. -1 when unknown.
    static qint64 availableBytes();

    // False when bytesFor(nodes, edges) exceeds availableBytes().
    static bool fits(qint64 nodes, qint64 edges);

    // The message for a graph that does not fit, for the user.
    static QString refusal(qint64 nodes, qint64 edges);
};

} // namespace Manager
