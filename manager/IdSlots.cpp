/*
 * Looks ids up by hash in a table that holds only slot numbers, while the strings sit in a vector
 * indexed by slot.
 */
#include "manager/IdSlots.h"

#include <QHash>

namespace Manager {

int IdSlots::slotFor(QStringView id)
{
    // Must precede the probe, which ends only at a match or a free entry; with 512 ids in 1024
    // entries, the next call doubles the table.
    if (2 * (ids.size() + 1) > table.size())
        grow();
    const size_t hash = qHash(id, QHashSeed::globalSeed());
    const size_t mask = table.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        Entry &entry = table[at];
        if (entry.slot < 0) {
            entry.hash = hash;
            entry.slot = int(ids.size());
            ids.push_back(id.toString());
            return entry.slot;
        }
        if (entry.hash == hash && ids[size_t(entry.slot)] == id)
            return entry.slot;
    }
}

void IdSlots::grow()
{
    std::vector<Entry> old = std::move(table);
    table.assign(old.empty() ? 1024 : 2 * old.size(), Entry());
    const size_t mask = table.size() - 1;
    for (const Entry &entry : old) {
        if (entry.slot < 0)
            continue;
        // Old entries are distinct, so the stored hash suffices without comparing strings.
        size_t at = entry.hash & mask;
        while (table[at].slot >= 0)
            at = (at + 1) & mask;
        table[at] = entry;
    }
}

} // namespace Manager
