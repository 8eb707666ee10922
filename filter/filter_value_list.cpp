// The filter's value lists: an open-addressed table of values kept back to back in one text.
#include "filter/filter_value_list.h"

#include <cstring>
#include <stdexcept>

FilterValueList::FilterValueList(std::initializer_list<std::string_view> values)
{
    for (const std::string_view value : values) {
        Add(value);
    }
}

uint64_t FilterValueList::Hash(std::string_view value)
{
    const char* p = value.data();
    size_t n = value.size();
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
        std::memcpy(&word, p, n);
        h = (h ^ word) * 0x94d049bb133111ebULL;
        h ^= h >> 29;
    }
    // The slot comes from the low bits and the tag from the top ones: both must depend on every byte.
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ULL;
    h ^= h >> 32;
    return h;
}

size_t FilterValueList::Probe(std::string_view value, uint64_t hash) const
{
    const size_t mask = tags_.size() - 1;
    const uint8_t tag = TagOf(hash);
    for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
        const uint8_t found = tags_[at];
        if (found == 0 || (found == tag && Value(slots_[at]) == value)) {
            return at;
        }
    }
}

bool FilterValueList::Contains(std::string_view value, uint64_t hash) const
{
    return !tags_.empty() && tags_[Probe(value, hash)] != 0;
}

bool FilterValueList::Add(std::string_view value, uint64_t hash)
{
    // At most half full, so that a look-up of a value not held ends after a slot or two.
    if ((ends_.size() + 1) * 2 > tags_.size()) {
        if (ends_.size() >= kMaxValues) {
            throw std::length_error("Too many values in one list of the filter.");
        }
        Grow(tags_.empty() ? 16 : tags_.size() * 2);
    }
    const size_t at = Probe(value, hash);
    if (tags_[at] != 0) {
        return false;
    }
    text_.append(value);
    ends_.push_back(text_.size());
    tags_[at] = TagOf(hash);
    slots_[at] = static_cast<uint32_t>(ends_.size() - 1);
    return true;
}

void FilterValueList::Reserve(size_t values, size_t bytes)
{
    size_t slots = tags_.empty() ? 16 : tags_.size();
    while (slots < values * 2) {
        slots *= 2;
    }
    if (slots > tags_.size()) {
        Grow(slots);
    }
    ends_.reserve(values);
    text_.reserve(bytes);
}

void FilterValueList::Grow(size_t slots)
{
    tags_.assign(slots, 0);
    slots_.assign(slots, 0);
    const size_t mask = slots - 1;
    for (size_t i = 0; i < ends_.size(); ++i) {
        const uint64_t hash = Hash(Value(i));
        size_t at = static_cast<size_t>(hash) & mask;
        while (tags_[at] != 0) {
            at = (at + 1) & mask;
        }
        tags_[at] = TagOf(hash);
        slots_[at] = static_cast<uint32_t>(i);
    }
}

size_t FilterValueList::BytesHeld() const
{
    return tags_.capacity() + slots_.capacity() * sizeof(uint32_t) + ends_.capacity() * sizeof(uint64_t) +
           text_.capacity();
}

bool FilterValueList::operator==(const FilterValueList& other) const
{
    if (Size() != other.Size()) {
        return false;
    }
    for (size_t i = 0; i < Size(); ++i) {
        if (!other.Contains(Value(i))) {
            return false;
        }
    }
    return true;
}
