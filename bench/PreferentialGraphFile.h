#pragma once

#include <QString>

namespace Bench {

// Writes a seeded Barabasi-Albert GraphML file: nodeCount nodes, every new node linked to
// three distinct earlier nodes chosen with probability proportional to their degree (about
// three edges per node). withData gives every node and edge a type and a name data element.
// False when the file cannot be written.
bool writePreferentialGraph(const QString &fileName, int nodeCount, bool withData);

} // namespace Bench
