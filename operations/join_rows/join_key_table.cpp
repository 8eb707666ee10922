#include "operations/join_rows/join_key_table.h"

#include <cstring>
#include <stdexcept>

#include "engine/common/run_pool.h"
#include "engine/common/text_hash.h"
#include "platform/memory_status.h"

namespace {

// Room for `count` items in `items`, on large pages when it is large: the arrays of a table of millions
// of keys then cost the system a few hundred page faults rather than one per page.
template <typename Items>
void ReserveLarge(Items& items, size_t count)
{
    if (count <= items.capacity()) {
        return;
    }
    items.reserve(count);
    const size_t bytes = items.capacity() * sizeof(typename Items::value_type);
    if (bytes >= 2 * platform::kLargePageBytes) {
        platform::AdviseLargePages(items.data(), bytes);
    }
}

// The first `count` items' room of `items` (reserved, not yet added), where they will lie.
template <typename Items>
std::pair<char*, size_t> RoomOf(Items& items, size_t count)
{
    return {reinterpret_cast<char*>(items.data()),
            std::min(count, items.capacity()) * sizeof(typename Items::value_type)};
}

}  // namespace

void JoinKeyTable::clear()
{
    // Swapped out, so that the memory goes back at once rather than with the request.
    std::vector<uint8_t>().swap(tags_);
    std::vector<uint32_t>().swap(slots_);
    std::vector<Entry>().swap(entries_);
    std::string().swap(keys_);
    std::vector<RowRef>().swap(rows_);
    std::vector<uint32_t>().swap(next_);
}

uint64_t JoinKeyTable::Hash(std::string_view key)
{
    return HashText(key);
}

size_t JoinKeyTable::Probe(std::string_view key, uint64_t hash) const
{
    const size_t mask = tags_.size() - 1;
    const uint8_t tag = TagOf(hash);
    for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
        const uint8_t here = tags_[at];
        if (here == 0) {
            return at;
        }
        if (here == tag) {
            const Entry& entry = entries_[slots_[at]];
            if (entry.keyLength == key.size() &&
                std::memcmp(keys_.data() + entry.keyOffset, key.data(), key.size()) == 0) {
                return at;
            }
        }
    }
}

// Has the system back `ranges` with memory now, in parts spread over the pool's threads.
void JoinKeyTable::Populate(RunPool& pool, const std::vector<std::pair<char*, size_t>>& ranges) const
{
    constexpr size_t kPartBytes = size_t{4} << 20;
    std::vector<std::pair<char*, size_t>> parts;
    for (const auto& [data, bytes] : ranges) {
        for (size_t at = 0; at < bytes; at += kPartBytes) {
            parts.emplace_back(data + at, std::min(kPartBytes, bytes - at));
        }
    }
    if (parts.size() < 2) {
        return;
    }
    // Only a hint: a stopped pool leaves the rest to the first touch.
    pool.ForEach(parts.size(), [this, &parts](size_t i) {
        if (take_) {
            take_(parts[i].first, parts[i].second);
        } else {
            platform::PopulatePages(parts[i].first, parts[i].second);
        }
    });
}

void JoinKeyTable::Reserve(size_t rows, size_t keyBytes, RunPool* pool, uint64_t takeBytes)
{
    ReserveLarge(rows_, rows);
    ReserveLarge(next_, rows);
    ReserveLarge(entries_, rows);
    ReserveLarge(keys_, keyBytes);
    const size_t size = SlotCount(rows);
    if (size > tags_.size()) {
        Grow(size, pool);
    }
    const uint64_t slotBytes = SlotBytes(rows);
    if (pool != nullptr && rows_.empty() && keys_.empty() && takeBytes > slotBytes) {
        // Every row takes its place in rows_ and next_; the entries and key bytes are taken as far as
        // keys distinct and short would take them. Within `takeBytes`, the room of the first rows of
        // each, which the rows added first fill.
        constexpr uint64_t kRowBytes = sizeof(RowRef) + sizeof(uint32_t) + sizeof(Entry) + kKeyBytesPerRow;
        const auto first = static_cast<size_t>(std::min<uint64_t>(rows, (takeBytes - slotBytes) / kRowBytes));
        Populate(*pool, {RoomOf(rows_, first), RoomOf(next_, first), RoomOf(entries_, first),
                         RoomOf(keys_, first * kKeyBytesPerRow)});
    }
}

void JoinKeyTable::Grow(size_t size, RunPool* pool)
{
    std::vector<uint8_t> oldTags;
    std::vector<uint32_t> oldSlots;
    ReserveLarge(oldTags, size);
    ReserveLarge(oldSlots, size);
    if (pool != nullptr) {
        Populate(*pool, {RoomOf(oldTags, size), RoomOf(oldSlots, size)});
    }
    oldTags.resize(size, 0);
    oldSlots.resize(size, 0);
    oldTags.swap(tags_);
    oldSlots.swap(slots_);
    const size_t mask = size - 1;
    for (size_t i = 0; i < oldTags.size(); ++i) {
        if (oldTags[i] == 0) {
            continue;
        }
        const Entry& entry = entries_[oldSlots[i]];
        size_t at = static_cast<size_t>(Hash(std::string_view(keys_.data() + entry.keyOffset, entry.keyLength))) & mask;
        while (tags_[at] != 0) {
            at = (at + 1) & mask;
        }
        tags_[at] = oldTags[i];
        slots_[at] = oldSlots[i];
    }
}

void JoinKeyTable::Add(std::string_view key, uint64_t hash, int64_t offset, int64_t length)
{
    if (rows_.size() >= kNone - 1 || key.size() > 0xffffffffULL) {
        throw std::length_error("Too many rows in the file being joined.");
    }
    // At most half full, so that a probe for a missing key ends after a slot or two.
    if ((entries_.size() + 1) * 2 > tags_.size()) {
        Grow(tags_.empty() ? 1024 : tags_.size() * 2);
    }
    const size_t at = Probe(key, hash);
    uint32_t index = 0;
    if (tags_[at] == 0) {
        index = static_cast<uint32_t>(entries_.size());
        Entry entry;
        entry.keyOffset = keys_.size();
        entry.keyLength = static_cast<uint32_t>(key.size());
        keys_.append(key);
        entries_.push_back(entry);
        tags_[at] = TagOf(hash);
        slots_[at] = index;
    } else {
        index = slots_[at];
    }
    const auto row = static_cast<uint32_t>(rows_.size());
    rows_.push_back({offset, length});
    next_.push_back(kNone);
    Entry& entry = entries_[index];
    if (entry.firstRow == kNone) {
        entry.firstRow = row;
    } else {
        next_[entry.lastRow] = row;
    }
    entry.lastRow = row;
}

int64_t JoinKeyTable::Find(std::string_view key, uint64_t hash) const
{
    if (tags_.empty()) {
        return -1;
    }
    const size_t at = Probe(key, hash);
    return tags_[at] == 0 ? -1 : static_cast<int64_t>(slots_[at]);
}
