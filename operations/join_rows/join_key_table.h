// File 2's keys in a join of matching rows: each distinct key once, with the rows of file 2 that hold it
// (file offset and length, in file order) and whether a row of file 1 met it. An open-addressing table
// over flat arrays: no allocation per key or row, one probe that mostly touches a single 8-byte slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class RunPool;

class JoinKeyTable {
public:
    struct RowRef {
        int64_t offset = 0;  // file offset of the row's first byte
        int64_t length = 0;  // bytes up to its line end
    };

    void clear();
    bool empty() const { return entries_.empty(); }
    // Distinct keys.
    size_t size() const { return entries_.size(); }
    // Rows added.
    size_t RowCount() const { return rows_.size(); }

    // Makes room for `rows` rows of as many keys, so that adding them never rehashes the table, and for
    // `keyBytes` bytes of key text; the slots (SlotBytes(rows)) are filled at once. With `pool`, memory is
    // taken from the system at once on the pool's threads rather than page by page as the rows are added:
    // the slots' (filling them takes it anyway), then the room of the first rows and their keys, up to
    // `takeBytes` in all. The room past that is taken as rows are added, where a memory watch between
    // them sees it.
    void Reserve(size_t rows, size_t keyBytes = 0, RunPool* pool = nullptr, uint64_t takeBytes = UINT64_MAX);
    // The bytes of the slots Reserve(rows) makes, which it fills at once.
    static uint64_t SlotBytes(size_t rows) { return SlotCount(rows) * (sizeof(uint8_t) + sizeof(uint32_t)); }
    // How the memory is taken from the system at once (platform::PopulatePages unless set; called on the
    // pool's threads at the same time): for a test that counts what was taken.
    using TakeMemory = std::function<void(void* data, size_t bytes)>;
    void SetTakeMemory(TakeMemory take) { take_ = std::move(take); }
    // Adds a row of file 2 under `key`; rows of one key keep the order they were added in.
    void Add(std::string_view key, int64_t offset, int64_t length) { Add(key, Hash(key), offset, length); }
    // The same with the key's hash known (Hash), for keys cut and hashed elsewhere.
    void Add(std::string_view key, uint64_t hash, int64_t offset, int64_t length);
    // The entry of `key`, or -1.
    int64_t Find(std::string_view key) const { return Find(key, Hash(key)); }
    // The same with the key's hash known (Hash): a caller looking up many keys hashes them and has
    // their slots fetched (Prefetch) ahead of the lookups, so that the memory waits overlap.
    int64_t Find(std::string_view key, uint64_t hash) const;
    static uint64_t Hash(std::string_view key);
    void Prefetch(uint64_t hash) const
    {
        if (!tags_.empty()) {
            __builtin_prefetch(&tags_[static_cast<size_t>(hash) & (tags_.size() - 1)]);
        }
    }
    // Prefetch with the slot's entry number too, for a caller about to add the key.
    void PrefetchForAdd(uint64_t hash) const
    {
        if (!tags_.empty()) {
            const size_t at = static_cast<size_t>(hash) & (tags_.size() - 1);
            __builtin_prefetch(&tags_[at]);
            __builtin_prefetch(&slots_[at]);
        }
    }

    // Calls onRow(const RowRef&) for the rows of `entry` in order; stops when it returns false.
    template <typename OnRow>
    bool ForEachRow(int64_t entry, OnRow&& onRow) const
    {
        for (uint32_t r = entries_[static_cast<size_t>(entry)].firstRow; r != kNone; r = next_[r]) {
            if (!onRow(rows_[r])) {
                return false;
            }
        }
        return true;
    }
    bool Matched(int64_t entry) const { return entries_[static_cast<size_t>(entry)].matched; }
    void SetMatched(int64_t entry) { entries_[static_cast<size_t>(entry)].matched = true; }

private:
    static constexpr uint32_t kNone = 0xffffffffu;
    // The key text a row's room is taken for at once by Reserve: a short key.
    static constexpr uint64_t kKeyBytesPerRow = 8;

    struct Entry {
        uint64_t keyOffset = 0;  // in keys_
        uint32_t keyLength = 0;
        uint32_t firstRow = kNone;
        uint32_t lastRow = kNone;
        bool matched = false;
    };

    // Slots for `rows` keys: a power of two, at most half of them used.
    static size_t SlotCount(size_t rows)
    {
        size_t size = 1024;
        while (size < rows * 2) {
            size *= 2;
        }
        return size;
    }
    void Populate(RunPool& pool, const std::vector<std::pair<char*, size_t>>& ranges) const;

    // The slot holding `key` (hashed `hash`), or the empty slot where it would go.
    size_t Probe(std::string_view key, uint64_t hash) const;
    void Grow(size_t size, RunPool* pool = nullptr);

    // Each slot: its tag (0 when empty, else 0x80 and the hash's top seven bits) and its entry. A probe
    // reads the small tag array and touches an entry only when the tag agrees, so a key that is not
    // there (most rows of file 1, as a rule) costs one read of an array that mostly stays in the cache.
    static uint8_t TagOf(uint64_t hash) { return static_cast<uint8_t>(0x80u | (hash >> 57)); }
    std::vector<uint8_t> tags_;
    std::vector<uint32_t> slots_;
    std::vector<Entry> entries_;
    std::string keys_;
    std::vector<RowRef> rows_;
    std::vector<uint32_t> next_;
    TakeMemory take_;
};
