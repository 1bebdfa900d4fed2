#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <vector>

namespace Manager {

// Finds the node an id names among the nodes of several pieces of one document read apart:
// the last node with that id in document order. Built on several threads, one per share of
// the hash values; read-only (and so safe to share between threads) once built.
class NodeIdIndex
{
public:
    // One piece's nodes: per id slot its id, its hash (qHash with the global seed) and the
    // index of the last node of the piece with that id (-1: none), counted from nodeOffset.
    struct Piece
    {
        const std::vector<QString> *ids = nullptr;
        const std::vector<size_t> *hashes = nullptr;
        const std::vector<int> *nodeOfSlot = nullptr;
        int nodeOffset = 0;
    };

    // pieces in document order.
    void build(const std::vector<Piece> &pieces);
    // The node index for id (hash as in Piece), or -1 when no node has it.
    int find(QStringView id, size_t hash) const;

private:
    struct Entry
    {
        size_t hash = 0;
        const QString *id = nullptr;
        int node = -1;
    };
    struct Shard
    {
        // Open addressing with linear probing; a power of two entries, at most half used.
        std::vector<Entry> table;
        size_t used = 0;

        void insert(size_t hash, const QString *id, int node);
        void grow();
    };
    static constexpr int ShardBits = 4;
    static size_t shardOf(size_t hash) { return (hash >> 40) & ((size_t(1) << ShardBits) - 1); }

    std::vector<Shard> shards;
};

} // namespace Manager
