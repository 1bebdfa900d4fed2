#include "layout/NodeIndex.h"

#include "data/Node.h"

#include <algorithm>

namespace Layout {

NodeIndex::NodeIndex(const std::vector<Data::Node *> &nodes)
    : list(nodes)
{
    if (list.empty())
        return;
    firstId = list.front()->getId();
    qlonglong lastId = firstId;
    for (const Data::Node *node : list) {
        firstId = std::min(firstId, node->getId());
        lastId = std::max(lastId, node->getId());
    }
    // Unsigned differences: defined for any two ids.
    const qulonglong range = qulonglong(lastId) - qulonglong(firstId) + 1;
    // A table of four bytes per id costs at most 16 bytes per node this way.
    if (range != 0 && range <= 4 * qulonglong(list.size()) + 1024) {
        dense.assign(std::size_t(range), -1);
        for (std::size_t i = 0; i < list.size(); ++i)
            dense[std::size_t(qulonglong(list[i]->getId()) - qulonglong(firstId))] =
                std::int32_t(i);
        return;
    }
    sparse.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        sparse.emplace(list[i]->getId(), int(i));
}

int NodeIndex::find(const Data::Node *node) const
{
    if (!node)
        return -1;
    const qlonglong id = node->getId();
    int at = -1;
    if (!dense.empty()) {
        const qulonglong offset = qulonglong(id) - qulonglong(firstId);
        if (id >= firstId && offset < dense.size())
            at = dense[std::size_t(offset)];
    } else {
        const auto it = sparse.find(id);
        if (it != sparse.end())
            at = it->second;
    }
    // Another node with the same id (one of another list) is not this one.
    if (at < 0 || list[std::size_t(at)] != node)
        return -1;
    return at;
}

} // namespace Layout
