/*
 * Maps ids to node indexes with a hash table split into 16 shards by bits 40 to 43 of the hash.
 * While building, a shard is filled by one thread that scans the pieces for hashes of that shard,
 * so inserts need no lock. Entries point at the pieces' id strings instead of copying them, so
 * those vectors must outlive the index unchanged. build has to run before find, which indexes
 * shards without checking.
 */
#include "manager/NodeIdIndex.h"

#include "data/ParallelChunks.h"

namespace Manager {

void NodeIdIndex::Shard::grow()
{
    std::vector<Entry> old = std::move(table);
    table.assign(old.empty() ? 1024 : 2 * old.size(), Entry());
    const size_t mask = table.size() - 1;
    for (const Entry &entry : old) {
        if (!entry.id)
            continue;
        // Ids in the old table are distinct, so the first free entry will do without comparing.
        // Places must be worked out again because the mask changed with the size.
        size_t at = entry.hash & mask;
        while (table[at].id)
            at = (at + 1) & mask;
        table[at] = entry;
    }
}

void NodeIdIndex::Shard::insert(size_t hash, const QString *id, int node)
{
    // Keeps at least half the entries free, so that every probe, here and in find, ends at an
    // empty one. With 1024 entries the 513th distinct id doubles the table to 2048.
    if (2 * (used + 1) > table.size())
        grow();
    const size_t mask = table.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        Entry &entry = table[at];
        if (!entry.id) {
            entry = {hash, id, node};
            ++used;
            return;
        }
        // A later node with the same id replaces the earlier one.
        if (entry.hash == hash && *entry.id == *id) {
            entry.node = node;
            return;
        }
    }
}

void NodeIdIndex::build(const std::vector<Piece> &pieces)
{
    shards.assign(size_t(1) << ShardBits, Shard());
    size_t nodes = 0;
    for (const Piece &piece : pieces)
        nodes += piece.nodeOfSlot->size();
    const size_t threads = Data::usefulThreads(nodes, shards.size());
    Data::runShares(threads, [&](size_t thread) {
        // With 4 threads, share 1 takes shards 1, 5, 9 and 13. Pieces are visited in document
        // order within a shard, which is what lets the later node win in insert.
        for (size_t s = thread; s < shards.size(); s += threads) {
            Shard &shard = shards[s];
            for (const Piece &piece : pieces) {
                const std::vector<int> &nodeOfSlot = *piece.nodeOfSlot;
                for (size_t slot = 0; slot < nodeOfSlot.size(); ++slot) {
                    const size_t hash = (*piece.hashes)[slot];
                    if (nodeOfSlot[slot] >= 0 && shardOf(hash) == s)
                        shard.insert(hash, &(*piece.ids)[slot],
                                     piece.nodeOffset + nodeOfSlot[slot]);
                }
            }
        }
    });
}

int NodeIdIndex::find(QStringView id, size_t hash) const
{
    const Shard &shard = shards[shardOf(hash)];
    if (shard.table.empty())
        return -1;
    const size_t mask = shard.table.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const Entry &entry = shard.table[at];
        if (!entry.id)
            return -1;
        if (entry.hash == hash && *entry.id == id)
            return entry.node;
    }
}

} // namespace Manager
