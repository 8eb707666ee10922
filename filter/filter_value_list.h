// The values of one list of the filter's "=", "<>", "in" and their i-forms: a list typed in braces, or
// the values of another file's columns, which may run to millions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Each distinct value once, found by its exact bytes (a list for an i-form operator holds its values in
// small letters and is looked up with the value lowered). The values lie back to back in one text and the
// table is open-addressed over flat arrays: no allocation per value, and a look-up of a value the list
// does not hold (most rows, as a rule) mostly reads one byte of a small tag array. One list may be read
// by several threads at once while none adds to it.
class FilterValueList {
public:
    FilterValueList() = default;
    FilterValueList(std::initializer_list<std::string_view> values);

    size_t Size() const { return ends_.size(); }
    bool Empty() const { return ends_.empty(); }
    // Adds `value` unless the list holds it already; true when it was added. Throws std::length_error
    // past 4,294,967,294 values, and what the standard library throws when memory runs out.
    bool Add(std::string_view value) { return Add(value, Hash(value)); }
    // The same with the value's hash known (Hash).
    bool Add(std::string_view value, uint64_t hash);
    bool Contains(std::string_view value) const { return Contains(value, Hash(value)); }
    bool Contains(std::string_view value, uint64_t hash) const;
    // Makes room for `values` values of `bytes` bytes in all, so that adding them moves nothing.
    void Reserve(size_t values, size_t bytes);
    // The value added `i`-th (0-based).
    std::string_view Value(size_t i) const
    {
        const uint64_t start = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_).substr(start, ends_[i] - start);
    }
    static uint64_t Hash(std::string_view value);
    // Fetches the slot where a look-up or an addition of the value hashed `hash` starts into the cache, so
    // that a caller handling many values at once overlaps their memory waits.
    void Prefetch(uint64_t hash) const
    {
        if (!tags_.empty()) {
            __builtin_prefetch(&tags_[static_cast<size_t>(hash) & (tags_.size() - 1)]);
        }
    }
    // The bytes the list has taken.
    size_t BytesHeld() const;
    // The same values, in whatever order they were added.
    bool operator==(const FilterValueList& other) const;

private:
    static constexpr uint32_t kMaxValues = 0xfffffffeu;

    // A slot's tag: 0 when empty, else 0x80 and the hash's top seven bits.
    static uint8_t TagOf(uint64_t hash) { return static_cast<uint8_t>(0x80u | (hash >> 57)); }
    // The slot holding `value`, or the empty slot where it would go; the table must have a free slot.
    size_t Probe(std::string_view value, uint64_t hash) const;
    void Grow(size_t slots);

    std::vector<uint8_t> tags_;    // per slot; a power of two of them, at most half in use
    std::vector<uint32_t> slots_;  // per slot: the value's number
    std::vector<uint64_t> ends_;   // per value: where it ends in text_ (the value before it ends where it starts)
    std::string text_;
};
