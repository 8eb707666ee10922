/*
 * A hash table over flat arrays that maps each distinct key to the rows added under it. Each row
 * is kept in add order as a file offset and length, chained through `next_`. Each 64-bit slot
 * holds the key hash's top 32 bits and the entry's index plus one in its low 32 bits, so 0 always
 * means empty. Add grows the table before it can pass half full. Find then returns the entry's
 * index or -1.
 */
#include "operations/join_key_table.h"

#include <cstring>
#include <stdexcept>

void JoinKeyTable::clear()
{
    // Swapped out, so that the memory goes back at once rather than with the request.
    std::vector<uint64_t>().swap(slots_);
    std::vector<Entry>().swap(entries_);
    std::string().swap(keys_);
    std::vector<RowRef>().swap(rows_);
    std::vector<uint32_t>().swap(next_);
}

uint64_t JoinKeyTable::Hash(std::string_view key)
{
    const char* p = key.data();
    size_t n = key.size();
    // The length is mixed in first, so keys whose zero-padded words agree but whose lengths differ
    // still hash apart.
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ (n * 0xff51afd7ed558ccdULL);
    while (n >= 8) {
        uint64_t word = 0;
        std::memcpy(&word, p, 8);
        h = (h ^ word) * 0xbf58476d1ce4e5b9ULL;
        h ^= h >> 31;
        p += 8;
        n -= 8;
    }
    if (n > 0) {
        uint64_t word = 0;
        // The tail of 1 to 7 bytes goes into a zeroed word, and it is only read up to the key's
        // end.
        std::memcpy(&word, p, n);
        h = (h ^ word) * 0x94d049bb133111ebULL;
        h ^= h >> 29;
    }
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ULL;
    h ^= h >> 32;
    return h;
}

size_t JoinKeyTable::Probe(std::string_view key, uint64_t hash) const
{
    const size_t mask = slots_.size() - 1;
    const uint64_t tag = hash & 0xffffffff00000000ULL;
    // The loop has no exit but a match or an empty slot, so it relies on Add never letting the
    // table fill.
    for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
        const uint64_t slot = slots_[at];
        if (slot == 0) {
            return at;
        }
        // A full key compare is made only when the stored top 32 bits agree, which skips most
        // non-matching slots.
        if ((slot & 0xffffffff00000000ULL) == tag) {
            const Entry& entry = entries_[(slot & 0xffffffffULL) - 1];
            if (entry.keyLength == key.size() &&
                std::memcmp(keys_.data() + entry.keyOffset, key.data(), key.size()) == 0) {
                return at;
            }
        }
    }
}

void JoinKeyTable::Grow()
{
    // The table starts at 1024 slots and then doubles, so the size stays a power of two and `mask`
    // works.
    const size_t size = slots_.empty() ? 1024 : slots_.size() * 2;
    std::vector<uint64_t> old(size, 0);
    old.swap(slots_);
    const size_t mask = size - 1;
    for (const uint64_t slot : old) {
        if (slot == 0) {
            continue;
        }
        const Entry& entry = entries_[(slot & 0xffffffffULL) - 1];
        // Each key is rehashed from its stored bytes, and the slot value moves unchanged, so entry
        // indices stay valid.
        size_t at = static_cast<size_t>(Hash(std::string_view(keys_.data() + entry.keyOffset, entry.keyLength))) & mask;
        while (slots_[at] != 0) {
            at = (at + 1) & mask;
        }
        slots_[at] = slot;
    }
}

void JoinKeyTable::Add(std::string_view key, int64_t offset, int64_t length)
{
    // The checks keep row numbers below kNone and key lengths within Entry's 32-bit keyLength.
    if (rows_.size() >= kNone - 1 || key.size() > 0xffffffffULL) {
        throw std::length_error("Too many rows in the file being joined.");
    }
    // At most half full, so that a probe for a missing key ends after a slot or two.
    if ((entries_.size() + 1) * 2 > slots_.size()) {
        Grow();
    }
    const uint64_t hash = Hash(key);
    const size_t at = Probe(key, hash);
    uint64_t index = 0;
    if (slots_[at] == 0) {
        index = entries_.size();
        Entry entry;
        entry.keyOffset = keys_.size();
        entry.keyLength = static_cast<uint32_t>(key.size());
        keys_.append(key);
        entries_.push_back(entry);
        // The index is stored plus one, so entry 0 is not read as an empty slot.
        slots_[at] = (hash & 0xffffffff00000000ULL) | (index + 1);
    } else {
        index = (slots_[at] & 0xffffffffULL) - 1;
    }
    const auto row = static_cast<uint32_t>(rows_.size());
    rows_.push_back({offset, length});
    next_.push_back(kNone);
    Entry& entry = entries_[index];
    if (entry.firstRow == kNone) {
        entry.firstRow = row;
    } else {
        // The new row is linked after the key's last row, which keeps its rows in add order.
        next_[entry.lastRow] = row;
    }
    entry.lastRow = row;
}

int64_t JoinKeyTable::Find(std::string_view key, uint64_t hash) const
{
    // An empty table is checked first, because Probe on zero slots would index an empty vector.
    if (slots_.empty()) {
        return -1;
    }
    const uint64_t slot = slots_[Probe(key, hash)];
    return slot == 0 ? -1 : static_cast<int64_t>((slot & 0xffffffffULL) - 1);
}
