// The values of one list of the filter's "=", "<>", "in" and their i-forms: a list typed in braces, or
// the values of another file's columns, which may run to millions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/unzeroed_allocator.h"

// Each distinct value once, found by its exact bytes (a list for an i-form operator holds its values in
// small letters and is looked up with the value lowered). The values lie back to back in one text, each
// after its length, and the table is open-addressed over flat arrays: no allocation per value, a look-up
// of a value the list does not hold (most rows, as a rule) mostly reads one byte of a small tag array,
// and one of a value it holds reads that byte, its slot and the value. One list may be read by several
// threads at once while none adds to it.
class FilterValueList {
public:
    FilterValueList() = default;
    FilterValueList(std::initializer_list<std::string_view> values);

    size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    // Adds `value` unless the list holds it already; true when it was added. Throws what the standard
    // library throws when memory runs out.
    bool Add(std::string_view value) { return Add(value, Hash(value)); }
    // The same with the value's hash known (Hash).
    bool Add(std::string_view value, uint64_t hash) { return AddWithin(value, hash, {}) == Added::kAdded; }
    // What AddWithin did with a value.
    enum class Added { kAdded, kHeld, kNoRoom };
    // Asked with the bytes an addition is about to take from the system at once, before it takes them;
    // false keeps them from being taken.
    using RoomFor = std::function<bool(uint64_t bytes)>;
    // Adds `value` (hashed `hash`) unless the list holds it already (kHeld). An addition that takes memory
    // at once asks `room` first (when set) with the bytes it takes: a table made anew at twice the size,
    // less the old one freed after, and the copy of the values' text when it moves to a larger buffer. When
    // `room` answers false the list stays as it was and the value is not added (kNoRoom). A value the list
    // holds never asks. Throws what the standard library throws when memory runs out.
    Added AddWithin(std::string_view value, uint64_t hash, const RoomFor& room);
    bool Contains(std::string_view value) const { return Contains(value, Hash(value)); }
    bool Contains(std::string_view value, uint64_t hash) const;
    // Makes room for `values` values of `bytes` bytes in all, so that adding that many moves nothing.
    void Reserve(size_t values, size_t bytes);
    // Calls visit(std::string_view) for every value, in the order they were added.
    template <typename Visit>
    void ForEachValue(Visit&& visit) const
    {
        for (uint64_t at = 0; at < text_.size();) {
            const std::string_view value = ValueAt(at);
            visit(value);
            at = static_cast<uint64_t>(value.data() + value.size() - text_.data());
        }
    }
    static uint64_t Hash(std::string_view value);
    // Fetches what a look-up or an addition of the value hashed `hash` reads first (its tag and its slot)
    // into the cache, so that a caller with many values at hand overlaps their memory waits.
    void Prefetch(uint64_t hash) const
    {
        if (!tags_.empty()) {
            const size_t at = static_cast<size_t>(hash) & (tags_.size() - 1);
            __builtin_prefetch(&tags_[at]);
            __builtin_prefetch(&slots_[at]);
        }
    }
    // The bytes the list has taken.
    size_t BytesHeld() const;
    // The same values, in whatever order they were added.
    bool operator==(const FilterValueList& other) const;

private:
    // A slot's tag: 0 when empty, else 0x80 and the hash's top seven bits.
    static uint8_t TagOf(uint64_t hash) { return static_cast<uint8_t>(0x80u | (hash >> 57)); }
    // Slots for `values` values: a power of two, at most half of them in use.
    static size_t SlotsFor(size_t values);
    // The bytes of a table of `slotCount` slots: a tag and an offset each.
    static uint64_t TableBytes(size_t slotCount) { return slotCount * (sizeof(uint8_t) + sizeof(uint64_t)); }
    // The value whose length starts text_ at `at`.
    std::string_view ValueAt(uint64_t at) const;
    // The slot holding `value`, or the empty slot where it would go; the table must have a free slot.
    size_t Probe(std::string_view value, uint64_t hash) const;
    void Grow(size_t slots);

    std::vector<uint8_t> tags_;
    std::vector<uint64_t, UnzeroedAllocator<uint64_t>>
        slots_;         // per slot in use (its tag says so): where its value's length starts in text_
    std::string text_;  // each value as its length (7 bits a byte, low first, 0x80 to go on) and bytes
    size_t size_ = 0;
};
