#pragma once

#include <QtGlobal>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Data {
class Node;
} // namespace Data

namespace Layout {

// Where a node is in a list of nodes in ascending id order, found in constant time: by a
// table over the ids where they are dense (as the graph hands them out), else by a hash of
// the ids. Built once per change of the graph's structure.
class NodeIndex
{
public:
    // The list must outlive the index and stay unchanged while it is used.
    explicit NodeIndex(const std::vector<Data::Node *> &list);

    // The node's position in the list, or -1 when the list does not hold that very node.
    int find(const Data::Node *node) const;

private:
    const std::vector<Data::Node *> &list;
    qlonglong firstId = 0;
    // Position by id - firstId (-1: no such id), when the ids are dense.
    std::vector<std::int32_t> dense;
    // Position by id, when they are not.
    std::unordered_map<qlonglong, int> sparse;
};

} // namespace Layout
