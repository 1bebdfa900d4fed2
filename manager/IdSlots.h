#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <vector>

namespace Manager {

// Numbers the distinct id strings of a document in the order they first turn up. Looked up
// with string views, so that the attribute values of the parser need no copy of their own;
// hashed with Qt's per-process seed, so that a document cannot choose colliding ids.
class IdSlots
{
public:
    // The number of id, a new one (the count so far) for an id not seen before.
    int slotFor(QStringView id);
    // The id of a slot that slotFor returned.
    const QString &idOf(int slot) const { return ids[size_t(slot)]; }
    int size() const { return int(ids.size()); }
    // Every id by its slot.
    const std::vector<QString> &getIds() const { return ids; }

private:
    struct Entry
    {
        size_t hash = 0;
        int slot = -1;
    };
    void grow();

    std::vector<QString> ids;
    // Open addressing with linear probing; a power of two entries, at most half used.
    std::vector<Entry> table;
};

} // namespace Manager
