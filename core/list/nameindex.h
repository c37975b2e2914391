#pragma once

#include <QByteArrayView>

#include <cstdint>
#include <string>
#include <vector>

namespace zorvane {

// A set of names (bytes), each numbered 0, 1, ... in the order added. Built for folders of a million
// names: the names share one buffer, and a slot of the table holds only its name's hash and number
// (8 bytes, so the table of a large folder stays small), so a lookup reads the bytes of a name only
// where the hashes agree.
class NameIndex
{
public:
    // The number of the name, or -1 when it is not in the set.
    int find(QByteArrayView name) const;
    // The number of the name, added first when it is not in the set.
    int insert(QByteArrayView name);
    int size() const { return m_count; }
    // The name numbered id, valid until the next insert.
    QByteArrayView name(int id) const;
    // Makes room for count names in all, so that adding them does not grow the table again.
    void reserve(int count);

private:
    struct Slot {
        std::uint32_t hash = 0;
        int id = -1;
    };

    static std::uint32_t hashOf(QByteArrayView name);
    // The slot holding the name, or the empty slot where it belongs.
    std::size_t slotOf(QByteArrayView wanted, std::uint32_t hash) const;
    void rehash(std::size_t slotCount);

    std::string m_bytes;         // every name, one after the other
    std::vector<Slot> m_slots;   // open addressing, a power of two long, at most half full
    std::vector<std::uint32_t> m_ends{0}; // name id's bytes run from m_ends[id] to m_ends[id + 1]
    int m_count = 0;
};

} // namespace zorvane
