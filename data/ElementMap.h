#pragma once

#include <QHash>
#include <QList>
#include <QtGlobal>

#include <osg/ref_ptr>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace Data {

// Elements of a graph by id: one array of {id, reference} kept in id order, 16 bytes per
// element where a map took a tree node of 48. Read like the map it replaced: iteration in id
// order yields the elements (key() and value() on the iterator), value, contains, keys,
// values, constFind. Ids grow with every element, so an insertion normally goes last at
// once; a lookup is a binary search.
//
// A removal leaves a hole that iteration skips; the holes are closed up once they are half of
// the array, so taking many elements out one by one stays linear in all. Insertions and
// removals (not erase) may move the elements, which invalidates iterators; erase keeps them.
// A copy is a snapshot with its own references. Const access from several threads is safe;
// a change needs the only access.
template <typename T> class ElementMap
{
    struct Entry
    {
        qlonglong id;
        osg::ref_ptr<T> element;
    };

public:
    class const_iterator
    {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = osg::ref_ptr<T>;
        using difference_type = std::ptrdiff_t;
        using pointer = const osg::ref_ptr<T> *;
        using reference = const osg::ref_ptr<T> &;

        const_iterator() = default;

        qlonglong key() const { return at->id; }
        const osg::ref_ptr<T> &value() const { return at->element; }
        reference operator*() const { return at->element; }
        pointer operator->() const { return &at->element; }

        const_iterator &operator++()
        {
            do
                ++at;
            while (at != last && !at->element.valid());
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        // Not on the first element (as for any container).
        const_iterator &operator--()
        {
            do
                --at;
            while (!at->element.valid());
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator before = *this;
            --*this;
            return before;
        }
        bool operator==(const const_iterator &other) const { return at == other.at; }
        bool operator!=(const const_iterator &other) const { return at != other.at; }

    private:
        friend class ElementMap;
        const_iterator(const Entry *position, const Entry *end)
            : at(position)
            , last(end)
        {}

        const Entry *at = nullptr;
        const Entry *last = nullptr;
    };
    // Elements are reached through their references; the map itself changes only through
    // its own operations.
    using iterator = const_iterator;
    using ConstIterator = const_iterator;
    using Iterator = const_iterator;
    using key_type = qlonglong;
    using mapped_type = osg::ref_ptr<T>;
    using size_type = qsizetype;

    qsizetype size() const { return live; }
    qsizetype count() const { return live; }
    bool isEmpty() const { return live == 0; }
    bool empty() const { return live == 0; }

    const_iterator begin() const { return firstFrom(entries.data()); }
    const_iterator end() const { return const_iterator(endPointer(), endPointer()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }

    // The element under id, else end().
    const_iterator constFind(qlonglong id) const
    {
        const Entry *found = lowerBound(id);
        if (found != endPointer() && found->id == id && found->element.valid())
            return const_iterator(found, endPointer());
        return end();
    }
    const_iterator find(qlonglong id) const { return constFind(id); }
    bool contains(qlonglong id) const { return constFind(id) != end(); }
    // The element under id; fallback (null unless given) when there is none.
    osg::ref_ptr<T> value(qlonglong id, const osg::ref_ptr<T> &fallback = nullptr) const
    {
        const const_iterator found = constFind(id);
        return found != end() ? found.value() : fallback;
    }
    // The lowest and highest id present; the map must not be empty.
    qlonglong firstKey() const { return begin().key(); }
    qlonglong lastKey() const { return std::prev(end()).key(); }

    // The elements of the lowest and highest id; the map must not be empty.
    const osg::ref_ptr<T> &first() const { return *begin(); }
    const osg::ref_ptr<T> &last() const { return *std::prev(end()); }

    QList<qlonglong> keys() const
    {
        QList<qlonglong> ids;
        ids.reserve(live);
        for (const_iterator it = begin(); it != end(); ++it)
            ids.append(it.key());
        return ids;
    }
    QList<osg::ref_ptr<T>> values() const
    {
        QList<osg::ref_ptr<T>> elements;
        elements.reserve(live);
        for (const osg::ref_ptr<T> &element : *this)
            elements.append(element);
        return elements;
    }
    // The elements whose type is type, in id order: one pass over the map.
    template <typename TypeT> std::vector<osg::ref_ptr<T>> valuesOfType(const TypeT *type) const
    {
        std::vector<osg::ref_ptr<T>> ofType;
        for (const osg::ref_ptr<T> &element : *this) {
            if (element->getType() == type)
                ofType.push_back(element);
        }
        return ofType;
    }
    // How many elements each type has, by type id: one pass over the map.
    QHash<qlonglong, qsizetype> countsByType() const
    {
        QHash<qlonglong, qsizetype> counts;
        for (const osg::ref_ptr<T> &element : *this)
            ++counts[element->getType()->getId()];
        return counts;
    }

    // Room for that many elements without moving them (room is never taken away).
    void reserve(qsizetype wanted)
    {
        if (wanted > 0 && size_t(wanted) > entries.capacity())
            entries.reserve(size_t(wanted));
    }
    // Room for more elements to come, with the room kept growing geometrically when the same
    // caller asks again and again.
    void reserveMore(qsizetype more)
    {
        const size_t wanted = entries.size() + size_t(std::max<qsizetype>(0, more));
        if (wanted > entries.capacity())
            entries.reserve(std::max(wanted, entries.capacity() + entries.capacity() / 2));
    }

    // Puts element under id, replacing the element held there before; a null element is not
    // put. Returns where it went.
    const_iterator insert(qlonglong id, const osg::ref_ptr<T> &element)
    {
        if (!element.valid())
            return end();
        if (entries.empty() || entries.back().id < id) {
            entries.push_back({id, element});
            ++live;
            return const_iterator(&entries.back(), endPointer());
        }
        Entry *found = lowerBound(id);
        if (found != endPointer() && found->id == id) {
            if (!found->element.valid()) {
                ++live;
                --holes;
            }
            // The element replaced goes only once this one is in place.
            osg::ref_ptr<T> replaced = std::move(found->element);
            found->element = element;
            return const_iterator(found, endPointer());
        }
        const auto at =
            entries.insert(entries.begin() + (found - entries.data()), Entry{id, element});
        ++live;
        return const_iterator(&*at, endPointer());
    }
    // Removes the element under id; 1 when there was one, else 0.
    qsizetype remove(qlonglong id) { return take(id).valid() ? 1 : 0; }
    // Removes the element under id and hands it over; null when there was none.
    osg::ref_ptr<T> take(qlonglong id)
    {
        Entry *found = lowerBound(id);
        if (found == endPointer() || found->id != id || !found->element.valid())
            return nullptr;
        osg::ref_ptr<T> taken = std::move(found->element);
        found->element = nullptr;
        leaveHole();
        // Holes at the end need no place kept.
        while (!entries.empty() && !entries.back().element.valid()) {
            entries.pop_back();
            --holes;
        }
        closeHolesIfMany();
        return taken;
    }
    // Removes the element at it; the other iterators stay valid. Returns the one after it.
    const_iterator erase(const_iterator it)
    {
        Entry *at = entries.data() + (it.at - entries.data());
        // Held until the map is consistent: the element may hold what owns this map.
        const osg::ref_ptr<T> taken = std::move(at->element);
        at->element = nullptr;
        leaveHole();
        return firstFrom(at + 1);
    }
    void clear()
    {
        // Emptied before the elements go: one of them may hold what owns this map.
        std::vector<Entry> old;
        old.swap(entries);
        live = 0;
        holes = 0;
    }
    // Empties the map and hands over its elements, in id order.
    std::vector<osg::ref_ptr<T>> takeValues()
    {
        std::vector<osg::ref_ptr<T>> taken;
        taken.reserve(size_t(live));
        for (Entry &entry : entries) {
            if (entry.element.valid())
                taken.push_back(std::move(entry.element));
        }
        clear();
        return taken;
    }

    // For taking the map apart on several threads: the array's slots by position (null in
    // holes). releaseSlot lets go of one element and keeps no count, so only clear() may
    // follow it; different threads may release different slots at once.
    qsizetype slotCount() const { return qsizetype(entries.size()); }
    const osg::ref_ptr<T> &slot(qsizetype at) const { return entries[size_t(at)].element; }
    void releaseSlot(qsizetype at) { entries[size_t(at)].element = nullptr; }

    bool operator==(const ElementMap &other) const
    {
        return live == other.live && std::equal(begin(), end(), other.begin());
    }
    bool operator!=(const ElementMap &other) const { return !(*this == other); }

private:
    const Entry *endPointer() const { return entries.data() + entries.size(); }
    Entry *endPointer() { return entries.data() + entries.size(); }
    const_iterator firstFrom(const Entry *at) const
    {
        while (at != endPointer() && !at->element.valid())
            ++at;
        return const_iterator(at, endPointer());
    }
    const Entry *lowerBound(qlonglong id) const
    {
        return std::lower_bound(entries.data(), endPointer(), id,
                                [](const Entry &entry, qlonglong key) { return entry.id < key; });
    }
    Entry *lowerBound(qlonglong id)
    {
        return const_cast<Entry *>(std::as_const(*this).lowerBound(id));
    }
    void leaveHole()
    {
        --live;
        ++holes;
    }
    void closeHolesIfMany()
    {
        if (holes == 0 || size_t(holes) * 2 < entries.size())
            return;
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const Entry &entry) { return !entry.element.valid(); }),
                      entries.end());
        holes = 0;
        if (entries.capacity() > 2 * entries.size() + 16)
            entries.shrink_to_fit();
    }

    std::vector<Entry> entries;
    qsizetype live = 0;
    qsizetype holes = 0;
};

} // namespace Data
