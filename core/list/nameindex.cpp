/*
 * Keeps a hash set of names with dense ids, using open addressing and linear probing. insert
 * appends each new name to one byte buffer and records its end offset, so an id's bytes are found
 * without a per-name allocation. A slot holds only a hash and an id, and -1 marks it empty.
 * Keeping the table at most half full guarantees that probing in slotOf always reaches an empty
 * slot.
 */
#include "nameindex.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace zorvane {

std::uint32_t NameIndex::hashOf(QByteArrayView name)
{
    const std::size_t hash = std::hash<std::string_view>()(std::string_view(name.data(), size_t(name.size())));
    // The 64-bit hash is folded to 32 bits by XOR-ing in its upper half.
    return std::uint32_t(hash ^ (hash >> 32));
}

QByteArrayView NameIndex::name(int id) const
{
    const std::uint32_t begin = m_ends[size_t(id)];
    return QByteArrayView(m_bytes.data() + begin, qsizetype(m_ends[size_t(id) + 1] - begin));
}

std::size_t NameIndex::slotOf(QByteArrayView wanted, std::uint32_t hash) const
{
    const std::size_t mask = m_slots.size() - 1;
    // The size is a power of two, so masking wraps the probe around the table.
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const Slot &s = m_slots[slot];
        if (s.id < 0)
            return slot;
        if (s.hash == hash && name(s.id) == wanted)
            return slot;
    }
}

int NameIndex::find(QByteArrayView name) const
{
    if (m_slots.empty())
        return -1;
    return m_slots[slotOf(name, hashOf(name))].id;
}

int NameIndex::insert(QByteArrayView name)
{
    // Growth is checked before probing. With 16 slots, 8 names still fit (2 × 8 is not above 16),
    // and the ninth grows the table to 32.
    if (2 * (std::size_t(m_count) + 1) > m_slots.size())
        rehash(std::max<std::size_t>(16, 2 * m_slots.size()));
    const std::uint32_t hash = hashOf(name);
    const std::size_t at = slotOf(name, hash);
    Slot &slot = m_slots[at];
    if (slot.id >= 0)
        return slot.id;
    slot = {hash, m_count};
    m_bytes.append(name.data(), size_t(name.size()));
    m_ends.push_back(std::uint32_t(m_bytes.size()));
    return m_count++;
}

void NameIndex::reserve(int count)
{
    std::size_t wanted = std::max<std::size_t>(16, m_slots.size());
    // For a count of 100, wanted doubles from 16 until it reaches 256, the first size at least
    // 200.
    while (2 * std::size_t(count) > wanted)
        wanted *= 2;
    if (wanted > m_slots.size())
        rehash(wanted);
    m_ends.reserve(size_t(count) + 1);
}

void NameIndex::rehash(std::size_t slotCount)
{
    // Reinsertion uses the stored hashes, so no name bytes are read and every id stays the same.
    std::vector<Slot> old(slotCount);
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot &s : old) {
        if (s.id < 0)
            continue;
        std::size_t slot = s.hash & mask;
        while (m_slots[slot].id >= 0)
            slot = (slot + 1) & mask;
        m_slots[slot] = s;
    }
}

} // namespace zorvane
