// The filter's value lists: an open-addressed table of values kept back to back in one text.
#include "filter/filter_value_list.h"

#include "engine/common/text_hash.h"

FilterValueList::FilterValueList(std::initializer_list<std::string_view> values)
{
    for (const std::string_view value : values) {
        Add(value);
    }
}

uint64_t FilterValueList::Hash(std::string_view value)
{
    return HashText(value);
}

std::string_view FilterValueList::ValueAt(uint64_t at) const
{
    const auto* p = reinterpret_cast<const unsigned char*>(text_.data() + at);
    uint64_t length = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char byte = *p++;
        length |= static_cast<uint64_t>(byte & 0x7fu) << shift;
        if ((byte & 0x80u) == 0) {
            break;
        }
    }
    return {reinterpret_cast<const char*>(p), length};
}

size_t FilterValueList::Probe(std::string_view value, uint64_t hash) const
{
    const size_t mask = tags_.size() - 1;
    const uint8_t tag = TagOf(hash);
    for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
        const uint8_t found = tags_[at];
        if (found == 0 || (found == tag && ValueAt(slots_[at]) == value)) {
            return at;
        }
    }
}

bool FilterValueList::Contains(std::string_view value, uint64_t hash) const
{
    return !tags_.empty() && tags_[Probe(value, hash)] != 0;
}

FilterValueList::Added FilterValueList::AddWithin(std::string_view value, uint64_t hash, const RoomFor& room)
{
    // The table is never more than half full, so a probe of the table held ends at a free slot.
    size_t at = 0;
    if (!tags_.empty()) {
        at = Probe(value, hash);
        if (tags_[at] != 0) {
            return Added::kHeld;
        }
    }
    // At most half full, so that a look-up of a value not held ends after a slot or two.
    const bool grows = (size_ + 1) * 2 > tags_.size();
    const size_t slots = grows ? SlotsFor(size_ + 1) : tags_.size();
    if (room) {
        uint64_t bytes = 0;
        if (grows) {
            // Grow frees the old arrays as it makes the new ones: what stays taken is the difference.
            bytes += TableBytes(slots) - TableBytes(tags_.size());
        }
        size_t lengthBytes = 1;
        for (uint64_t length = value.size(); length >= 0x80u; length >>= 7) {
            ++lengthBytes;
        }
        if (text_.size() + lengthBytes + value.size() > text_.capacity()) {
            // The values are copied into the new buffer while the old one is still held.
            bytes += text_.size();
        }
        if (bytes > 0 && !room(bytes)) {
            return Added::kNoRoom;
        }
    }
    if (grows) {
        Grow(slots);
        at = Probe(value, hash);
    }
    const uint64_t start = text_.size();
    for (uint64_t length = value.size();; length >>= 7) {
        const auto byte = static_cast<unsigned char>(length & 0x7fu);
        if (length < 0x80u) {
            text_.push_back(static_cast<char>(byte));
            break;
        }
        text_.push_back(static_cast<char>(byte | 0x80u));
    }
    text_.append(value);
    tags_[at] = TagOf(hash);
    slots_[at] = start;
    ++size_;
    return Added::kAdded;
}

size_t FilterValueList::SlotsFor(size_t values)
{
    size_t slots = 16;
    while (slots < values * 2) {
        slots *= 2;
    }
    return slots;
}

void FilterValueList::Reserve(size_t values, size_t bytes)
{
    const size_t slots = SlotsFor(size_ + values);
    if (slots > tags_.size()) {
        Grow(slots);
    }
    text_.reserve(text_.size() + bytes + values);
}

void FilterValueList::Grow(size_t slots)
{
    tags_.assign(slots, 0);
    slots_.clear();
    slots_.resize(slots);
    const size_t mask = slots - 1;
    // The values are placed a batch at a time, their slots fetched first, so that the memory waits of a
    // batch overlap.
    constexpr size_t kBatch = 16;
    uint64_t starts[kBatch];
    uint64_t hashes[kBatch];
    for (uint64_t next = 0; next < text_.size();) {
        size_t n = 0;
        for (; n < kBatch && next < text_.size(); ++n) {
            const std::string_view value = ValueAt(next);
            starts[n] = next;
            hashes[n] = Hash(value);
            Prefetch(hashes[n]);
            next = static_cast<uint64_t>(value.data() + value.size() - text_.data());
        }
        for (size_t i = 0; i < n; ++i) {
            size_t at = static_cast<size_t>(hashes[i]) & mask;
            while (tags_[at] != 0) {
                at = (at + 1) & mask;
            }
            tags_[at] = TagOf(hashes[i]);
            slots_[at] = starts[i];
        }
    }
}

size_t FilterValueList::BytesHeld() const
{
    return tags_.capacity() + slots_.capacity() * sizeof(uint64_t) + text_.capacity();
}

bool FilterValueList::operator==(const FilterValueList& other) const
{
    if (Size() != other.Size()) {
        return false;
    }
    bool same = true;
    ForEachValue([&](std::string_view value) { same = same && other.Contains(value); });
    return same;
}
