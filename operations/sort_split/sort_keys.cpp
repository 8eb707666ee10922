#include "operations/sort_split/sort_keys.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <stdexcept>

#include "platform/number_text.h"
#include "platform/ole_date_time.h"

namespace {

inline unsigned char Fold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// A double's bits turned so that unsigned order is numeric order (-0 and +0 alike).
inline uint64_t OrderedBits(double value)
{
    if (value == 0) {
        value = 0;
    }
    const auto bits = std::bit_cast<uint64_t>(value);
    return (bits >> 63) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}

}  // namespace

double NumberSortKey(std::string_view text)
{
    double value = 0;
    if (!platform::ParseDouble(text, value) || std::isnan(value)) {
        return 0;
    }
    return value == 0 ? 0.0 : value;
}

double DateSortKey(std::string_view text)
{
    platform::OleDateTime moment;
    if (!moment.ParseDateTime(text)) {
        return 0;
    }
    // Day 0 is 1899-12-30; the values are continuous before it as well.
    const double days = moment.Days() - 2.0;
    const double half = platform::OleDateTime::kHalfSecond;
    const double seconds = (days >= 0 ? days + half : days - half) * 86400.0;
    const double whole = std::trunc(seconds);
    return whole == 0 ? 0.0 : whole;
}

int FoldedCompare(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = Fold(static_cast<unsigned char>(a[i]));
        const unsigned char y = Fold(static_cast<unsigned char>(b[i]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

SortKeyTable::SortKeyTable(const std::vector<SortKeySpec>& keys)
{
    for (const SortKeySpec& key : keys) {
        if (key.type == kSortKeyUnused || keys_.size() == 3) {
            break;
        }
        keys_.push_back(key);
    }
}

bool SortKeyTable::Reserve(size_t rows)
{
    try {
        entries_.reserve(rows);
        locations_.reserve(rows);
        // Room for short key texts up front (untouched room costs no memory until used), so that the
        // arena rarely moves while it grows.
        size_t textKeys = 0;
        for (size_t k = 0; k < keys_.size(); ++k) {
            textKeys += keys_[k].type == kSortKeyText ? 1 : 0;
        }
        text_.reserve(rows * 16 * textKeys);
        for (size_t k = 0; k < keys_.size(); ++k) {
            slots_[k].reserve(rows);
            if (keys_[k].type == kSortKeyText) {
                textLengths_[k].reserve(rows);
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

void SortKeyTable::Add(const std::string_view* keyTexts, int64_t offset, int32_t length)
{
    const auto row = static_cast<uint32_t>(locations_.size());
    const size_t textSize = text_.size();
    try {
        for (size_t k = 0; k < keys_.size(); ++k) {
            const std::string_view cell = keyTexts[k];
            switch (keys_[k].type) {
            case kSortKeyText:
                slots_[k].push_back(text_.size());
                text_.append(cell);
                textLengths_[k].push_back(static_cast<uint32_t>(cell.size()));
                break;
            case kSortKeyNumber:
                slots_[k].push_back(std::bit_cast<uint64_t>(NumberSortKey(cell)));
                break;
            default:
                slots_[k].push_back(std::bit_cast<uint64_t>(DateSortKey(cell)));
                break;
            }
        }
        locations_.push_back({offset, length});
        entries_.push_back({keys_.empty() ? 0 : PrefixOf(0, row), row});
    } catch (...) {
        // Keep every array at the rows added whole.
        for (size_t k = 0; k < keys_.size(); ++k) {
            slots_[k].resize(row);
            if (keys_[k].type == kSortKeyText) {
                textLengths_[k].resize(row);
            }
        }
        locations_.resize(row);
        entries_.resize(row);
        text_.resize(textSize);
        throw;
    }
}

uint64_t SortKeyTable::PrefixOf(size_t k, uint32_t row) const
{
    uint64_t prefix = 0;
    if (keys_[k].type == kSortKeyText) {
        const char* text = text_.data() + slots_[k][row];
        const size_t n = std::min<size_t>(8, textLengths_[k][row]);
        for (size_t i = 0; i < 8; ++i) {
            prefix = (prefix << 8) | (i < n ? Fold(static_cast<unsigned char>(text[i])) : 0u);
        }
    } else {
        prefix = OrderedBits(std::bit_cast<double>(slots_[k][row]));
    }
    return keys_[k].ascending ? prefix : ~prefix;
}

std::string_view SortKeyTable::KeyText(size_t i, size_t k) const
{
    const uint32_t row = entries_[i].row;
    if (k >= keys_.size() || keys_[k].type != kSortKeyText) {
        return {};
    }
    return {text_.data() + slots_[k][row], textLengths_[k][row]};
}

int SortKeyTable::CompareKeys(uint32_t a, uint32_t b) const
{
    for (size_t k = 0; k < keys_.size(); ++k) {
        int c = 0;
        if (keys_[k].type == kSortKeyText) {
            c = FoldedCompare({text_.data() + slots_[k][a], textLengths_[k][a]},
                              {text_.data() + slots_[k][b], textLengths_[k][b]});
        } else {
            const double x = std::bit_cast<double>(slots_[k][a]);
            const double y = std::bit_cast<double>(slots_[k][b]);
            c = x < y ? -1 : (x > y ? 1 : 0);
        }
        if (c != 0) {
            return keys_[k].ascending ? c : -c;
        }
    }
    return 0;
}

bool SortKeyTable::Before(uint32_t a, uint32_t b) const
{
    const int c = CompareKeys(a, b);
    return c != 0 ? c < 0 : a < b;
}

void SortKeyTable::Sort()
{
    if (keys_.empty() || entries_.size() < 2) {
        return;
    }
    // A stable radix sort on the prefix, byte by byte from the lowest, keeps rows of equal prefixes in
    // file order; a byte that is the same in every entry costs no pass.
    std::vector<Entry> spare(entries_.size());
    for (int shift = 0; shift < 64; shift += 8) {
        size_t counts[256] = {};
        for (const Entry& e : entries_) {
            ++counts[(e.prefix >> shift) & 0xFF];
        }
        if (counts[(entries_.front().prefix >> shift) & 0xFF] == entries_.size()) {
            continue;
        }
        size_t at = 0;
        for (size_t& count : counts) {
            const size_t n = count;
            count = at;
            at += n;
        }
        for (const Entry& e : entries_) {
            spare[counts[(e.prefix >> shift) & 0xFF]++] = e;
        }
        entries_.swap(spare);
    }
    spare = {};
    // Rows whose prefixes tie are ordered by their full keys, file order last.
    const auto before = [this](const Entry& x, const Entry& y) {
        const int c = CompareKeys(x.row, y.row);
        return c != 0 ? c < 0 : x.row < y.row;
    };
    for (size_t first = 0; first < entries_.size();) {
        size_t last = first + 1;
        while (last < entries_.size() && entries_[last].prefix == entries_[first].prefix) {
            ++last;
        }
        const auto begin = entries_.begin() + static_cast<std::ptrdiff_t>(first);
        const auto end = entries_.begin() + static_cast<std::ptrdiff_t>(last);
        // A run of rows equal on every key is in file order already: one linear check spares the sort.
        if (last - first > 1 && !std::is_sorted(begin, end, before)) {
            std::sort(begin, end, before);
        }
        first = last;
    }
}

size_t SortKeyTable::BytesHeld() const
{
    size_t bytes = entries_.capacity() * sizeof(Entry) + locations_.capacity() * sizeof(SortRowLocation) +
                   text_.capacity();
    for (size_t k = 0; k < 3; ++k) {
        bytes += slots_[k].capacity() * sizeof(uint64_t) + textLengths_[k].capacity() * sizeof(uint32_t);
    }
    return bytes;
}
