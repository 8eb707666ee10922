/*
 * Builds the per-row key table a whole-file sort orders by, then drives the sort. Each row gets
 * one 64-bit slot per key (at most three): a number's or date's double bits, or the packed offset
 * and length of its text in a growable byte arena. Its file place is packed into one word, or
 * listed apart when it does not fit, and it gets a SortEntry whose prefix is key 1's first word.
 * Rows come either one by one through SortKeyTable::Add, or in pieces: Reserve, then Extend, then
 * a SortKeyPiece per piece writing by index, then Take to merge each piece's text. Sort hands the
 * entries to SortEntries with CompareKeys as the tie callback and WordAt as the word source.
 */
#include "operations/sort_split/sort_keys.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "engine/common/run_pool.h"
#include "platform/number_text.h"
#include "platform/ole_date_time.h"

namespace {

inline unsigned char Fold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

constexpr int kLengthBits = SortKeyTable::kPlaceLengthBits;
constexpr uint64_t kLengthMask = SortKeyTable::kPlaceLengthMask;
constexpr uint64_t kOffsetLimit = uint64_t{1} << (64 - kLengthBits);

// A place in one word, or the mark of one that does not fit.
inline uint64_t PackPlace(uint64_t offset, uint64_t length)
{
    // Both limits matter: the offset must fit the high 64 - kLengthBits bits, and a length equal
    // to the mask would read as the mark itself, so either overflow yields kLengthMask and the
    // caller lists the place in wide_.
    return offset < kOffsetLimit && length < kLengthMask ? (offset << kLengthBits) | length : kLengthMask;
}

// Adds a key text to the arena and gives its slot; a text too long for the slot has its length in the 8
// bytes before it.
uint64_t AddText(SortTextArena& arena, std::string_view text)
{
    // A length of kLengthMask or more cannot sit in the slot's low bits, so the real length is
    // written just ahead of the text and the slot's length field holds the mask, which TextOf
    // checks for.
    if (text.size() >= kLengthMask) {
        const uint64_t length = text.size();
        arena.Reserve(arena.Size() + sizeof length + text.size());
        arena.Append(reinterpret_cast<const char*>(&length), sizeof length);
    }
    const uint64_t start = arena.Size();
    // Offsets past the field's range cannot be packed, so the arena is treated as full rather than
    // storing a wrapped offset.
    if (start >= kOffsetLimit) {
        throw std::bad_alloc();
    }
    arena.Append(text.data(), text.size());
    return (start << kLengthBits) | std::min<uint64_t>(text.size(), kLengthMask);
}

// The slot of a key cell of `type`: a number's or a date's bits, or where its text went in `arena`.
uint64_t SlotOf(SortTextArena& arena, int32_t type, std::string_view cell)
{
    switch (type) {
    case kSortKeyText:
        return AddText(arena, cell);
    case kSortKeyNumber:
        return std::bit_cast<uint64_t>(NumberSortKey(cell));
    // Any type other than text or number is read as a date.
    default:
        return std::bit_cast<uint64_t>(DateSortKey(cell));
    }
}

}  // namespace

SortTextArena::SortTextArena(SortTextArena&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0))
{
}

SortTextArena& SortTextArena::operator=(SortTextArena&& other) noexcept
{
    if (this != &other) {
        Free();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

SortTextArena::~SortTextArena()
{
    Free();
}

void SortTextArena::Reserve(size_t bytes)
{
    if (bytes <= capacity_) {
        return;
    }
    void* grown = std::realloc(data_, bytes);
    if (grown == nullptr) {
        throw std::bad_alloc();
    }
    data_ = static_cast<char*>(grown);
    capacity_ = bytes;
}

void SortTextArena::Append(const char* bytes, size_t n)
{
    if (size_ + n > capacity_) {
        // Grows to at least double, so a long run of small appends costs amortised constant time;
        // Reserve itself grows to the exact size asked.
        Reserve(std::max(size_ + n, capacity_ * 2));
    }
    if (n != 0) {
        std::memcpy(data_ + size_, bytes, n);
    }
    size_ += n;
}

void SortTextArena::Free()
{
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

double NumberSortKey(std::string_view text)
{
    double value = 0;
    if (!platform::ParseDouble(text, value) || std::isnan(value)) {
        // Unparsable text and NaN both sort as 0, so CompareKeys never meets a NaN and the double
        // order stays total.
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
    // Rounds to the nearest whole second away from zero before truncating, so that -0.6 s gives -1
    // and 0.6 s gives 1. A result of -0 is turned into +0 to match NumberSortKey.
    const double seconds = (days >= 0 ? days + half : days - half) * 86400.0;
    const double whole = std::trunc(seconds);
    return whole == 0 ? 0.0 : whole;
}

int FoldedCompare(std::string_view a, std::string_view b)
{
    // Rows of one key value meet most: equal bytes are equal texts without folding a byte.
    if (a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0) {
        return 0;
    }
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = Fold(static_cast<unsigned char>(a[i]));
        const unsigned char y = Fold(static_cast<unsigned char>(b[i]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    // With equal folded bytes the shorter text comes first: "ab" against "ABc" gives -1, and "abc"
    // against "ABD" gives -1 at the third byte.
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

SortKeyTable::SortKeyTable(const std::vector<SortKeySpec>& keys)
{
    for (const SortKeySpec& key : keys) {
        // Keys after the first unused one are dropped, and so is any key past the third, which is
        // the number of slot arrays.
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
        places_.reserve(rows);
        // Room for short key texts up front (untouched room costs no memory until used), so that the
        // arena rarely moves while it grows.
        size_t textKeys = 0;
        for (size_t k = 0; k < keys_.size(); ++k) {
            textKeys += keys_[k].type == kSortKeyText ? 1 : 0;
        }
        // Sixteen bytes per row per text key; with two text keys and 1,000 rows that is 32,000
        // bytes.
        text_.Reserve(rows * 16 * textKeys);
        for (size_t k = 0; k < keys_.size(); ++k) {
            slots_[k].reserve(rows);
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
    // A row's number is its index in every array, which is also what SortEntry.row refers to.
    const auto row = static_cast<uint32_t>(places_.size());
    const size_t textSize = text_.Size();
    const size_t wide = wide_.size();
    try {
        for (size_t k = 0; k < keys_.size(); ++k) {
            slots_[k].push_back(SlotOf(text_, keys_[k].type, keyTexts[k]));
        }
        const uint64_t place = PackPlace(static_cast<uint64_t>(offset), static_cast<uint64_t>(length));
        if (place == kLengthMask) {
            wide_.push_back({row, {offset, length}});
        }
        places_.push_back(place);
        entries_.push_back({keys_.empty() ? 0 : WordOf(0, row), row});
    } catch (...) {
        // Keep every array at the rows added whole.
        for (size_t k = 0; k < keys_.size(); ++k) {
            slots_[k].resize(row);
        }
        places_.resize(row);
        wide_.resize(wide);
        entries_.resize(row);
        text_.Shrink(textSize);
        throw;
    }
}

std::string_view SortKeyTable::TextOf(size_t k, uint32_t row) const
{
    const uint64_t slot = slots_[k][row];
    const size_t start = static_cast<size_t>(slot >> kLengthBits);
    uint64_t length = slot & kLengthMask;
    if (length == kLengthMask) {
        // Reads the real length from the 8 bytes AddText wrote just ahead of the text.
        std::memcpy(&length, text_.Data() + start - sizeof length, sizeof length);
    }
    return {text_.Data() + start, static_cast<size_t>(length)};
}

SortRowLocation SortKeyTable::WidePlace(uint32_t row) const
{
    // The binary search needs wide_ in ascending row order and needs the row to be there: the
    // result is dereferenced unchecked.
    const auto at = std::lower_bound(wide_.begin(), wide_.end(), row,
                                     [](const WidePlaceEntry& entry, uint32_t r) { return entry.row < r; });
    return at->location;
}

void SortKeyTable::Extend(size_t rows)
{
    // Sizes the arrays up front without reallocating, so the raw pointers a SortKeyPiece took from
    // them stay valid while pieces fill rows by index.
    if (rows > places_.capacity() || rows > entries_.capacity()) {
        throw std::length_error("sort keys: rows past the room reserved");
    }
    entries_.resize(rows);
    places_.resize(rows);
    for (size_t k = 0; k < keys_.size(); ++k) {
        if (rows > slots_[k].capacity()) {
            throw std::length_error("sort keys: rows past the room reserved");
        }
        slots_[k].resize(rows);
    }
}

void SortKeyTable::Take(SortKeyPiece& piece)
{
    const uint64_t base = text_.Size();
    // The piece's text offsets start at zero; it lands at `base` in the table's arena. The text
    // slots of rows first_ to first_ + rows_ - 1 get base added to their offset field, so with
    // base 1,000 an offset of 5 becomes 1,005; number slots are left alone.
    if (base + piece.text_.Size() >= kOffsetLimit) {
        throw std::bad_alloc();
    }
    wide_.reserve(wide_.size() + piece.wide_.size());
    text_.Append(piece.text_.Data(), piece.text_.Size());
    wide_.insert(wide_.end(), piece.wide_.begin(), piece.wide_.end());
    for (size_t k = 0; k < keys_.size(); ++k) {
        if (keys_[k].type != kSortKeyText || base == 0) {
            continue;
        }
        uint64_t* slots = slots_[k].data() + piece.first_;
        for (size_t r = 0; r < piece.rows_; ++r) {
            slots[r] += base << kLengthBits;
        }
    }
    // The piece is left empty, ready to be filled again or moved away.
    piece.text_.Shrink(0);
    piece.wide_.clear();
}

uint64_t SortKeyTable::FirstWord(std::string_view text, uint64_t slot) const
{
    // Folded, unlike matchCase, to agree with the folded CompareKeys.
    const uint64_t prefix = keys_[0].type == kSortKeyText ? TextSortPrefix(text, false)
                                                          : NumberSortPrefix(std::bit_cast<double>(slot));
    return keys_[0].ascending ? prefix : DescendingSortPrefix(prefix);
}

SortKeyPiece::SortKeyPiece(SortKeyTable& table, size_t first, SortTextArena text)
    : table_(&table), first_(first), entries_(table.entries_.data()), places_(table.places_.data()),
      text_(std::move(text))
{
    // The arena lent in is emptied so offsets start at zero, which Take relies on. Rows from
    // first_ on must already be within the sizes set by Extend, because they are written by index.
    text_.Shrink(0);
    for (size_t k = 0; k < table.keys_.size(); ++k) {
        slots_[k] = table.slots_[k].data();
    }
}

void SortKeyPiece::Add(const std::string_view* keyTexts, int64_t offset, int32_t length)
{
    const size_t row = first_ + rows_;
    const std::vector<SortKeySpec>& keys = table_->keys_;
    const size_t textSize = text_.Size();
    try {
        for (size_t k = 0; k < keys.size(); ++k) {
            slots_[k][row] = SlotOf(text_, keys[k].type, keyTexts[k]);
        }
        const uint64_t place = PackPlace(static_cast<uint64_t>(offset), static_cast<uint64_t>(length));
        if (place == kLengthMask) {
            wide_.push_back({static_cast<uint32_t>(row), {offset, length}});
        }
        places_[row] = place;
        // The first word is computed from the key text passed in, not from the piece's arena, so
        // Take's shift of offsets does not affect it.
        entries_[row] = {keys.empty() ? 0 : table_->FirstWord(keyTexts[0], slots_[0][row]), static_cast<uint32_t>(row)};
    } catch (...) {
        text_.Shrink(textSize);
        throw;
    }
    // Counted only after the row is whole; a failed row keeps its index and the next Add
    // overwrites it.
    ++rows_;
}

uint64_t SortKeyTable::WordOf(size_t k, uint32_t row) const
{
    const uint64_t prefix = keys_[k].type == kSortKeyText ? TextSortPrefix(TextOf(k, row), false)
                                                          : NumberSortPrefix(std::bit_cast<double>(slots_[k][row]));
    return keys_[k].ascending ? prefix : DescendingSortPrefix(prefix);
}

// Levels run through the keys in order: each text key gives max(1, ceil(len/7)) words, and each
// number key after key 1 gives one. A word is 7 text bytes in the high bytes OR'd with a low byte
// of min(bytes left, 8), so a text that goes on (8) sorts after one that stops. For a later key
// "HelloWorld!" of 11 bytes, level 0 is "HelloWo"|8 and level 1 is "rld!"|4. Descending keys
// invert the whole word. Returns false past the last key.
bool SortKeyTable::WordAt(uint32_t row, size_t level, uint64_t& word) const
{
    for (size_t k = 0; k < keys_.size(); ++k) {
        const bool text = keys_[k].type == kSortKeyText;
        // Rows asked for words share key 1's prefix: a number key 1 is whole in it, a text key 1's first
        // 8 bytes are in it (its first word then orders a text of 8 bytes or less, by its length, before
        // a longer one).
        if (k == 0 && !text) {
            continue;
        }
        const size_t skip = k == 0 ? 8 : 0;
        std::string_view body;
        size_t words = 1;
        if (text) {
            const std::string_view whole = TextOf(k, row);
            body = whole.substr(std::min(skip, whole.size()));
            words = std::max<size_t>(1, (body.size() + 6) / 7);
            if (level < words) {
                const size_t left = body.size() - 7 * level;
                const size_t count = k == 0 && level == 0
                                         ? (whole.size() <= 8 ? whole.size() : 8 + std::min<size_t>(left, 8))
                                         : std::min<size_t>(left, 8);
                word = TextSortPrefix(body.substr(7 * level, 7), false) | count;
            }
        } else if (level == 0) {
            word = NumberSortPrefix(std::bit_cast<double>(slots_[k][row]));
        }
        if (level >= words) {
            level -= words;
            continue;
        }
        word = keys_[k].ascending ? word : DescendingSortPrefix(word);
        return true;
    }
    return false;
}

std::string_view SortKeyTable::KeyText(size_t i, size_t k) const
{
    // `i` is a position in entries_, so after Sort it reads the key of the i-th row in sorted
    // order.
    const uint32_t row = entries_[i].row;
    if (k >= keys_.size() || keys_[k].type != kSortKeyText) {
        return {};
    }
    return TextOf(k, row);
}

int SortKeyTable::CompareKeys(uint32_t a, uint32_t b) const
{
    for (size_t k = 0; k < keys_.size(); ++k) {
        int c = 0;
        if (keys_[k].type == kSortKeyText) {
            c = FoldedCompare(TextOf(k, a), TextOf(k, b));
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
    // Rows equal on every key keep their row order.
    return c != 0 ? c < 0 : a < b;
}

bool SortKeyTable::Sort(RunPool& pool)
{
    if (keys_.empty() || entries_.size() < 2) {
        return !pool.StopRequested();
    }
    const auto tie = [this](uint32_t a, uint32_t b) { return CompareKeys(a, b); };
    const auto word = [this](uint32_t row, size_t level, uint64_t& out) { return WordAt(row, level, out); };
    // A lone number key is whole in its prefix: nothing orders ties further.
    const bool words = keys_.size() > 1 || keys_[0].type == kSortKeyText;
    return SortEntries(entries_, pool, tie, words ? SortTieWord(word) : SortTieWord());
}

void SortKeyTable::Sort()
{
    RunPool pool(1);
    // The stop result is not checked here.
    Sort(pool);
}

size_t SortKeyTable::BytesHeld() const
{
    size_t bytes = entries_.capacity() * sizeof(SortEntry) + places_.capacity() * sizeof(uint64_t) +
                   wide_.capacity() * sizeof(WidePlaceEntry) + text_.Capacity();
    // Counts all three slot arrays whatever the number of keys; unused ones contribute their
    // capacity, as any empty vector does.
    for (size_t k = 0; k < 3; ++k) {
        bytes += slots_[k].capacity() * sizeof(uint64_t);
    }
    return bytes;
}

void SortKeyTable::ReleaseKeys()
{
    for (Words& slots : slots_) {
        // Swapping with an empty vector gives up the capacity, which clear() would keep.
        Words().swap(slots);
    }
    text_.Free();
}

void SortKeyTable::ReleaseOrder()
{
    std::vector<SortEntry>().swap(entries_);
}
