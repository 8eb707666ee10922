// The keys of a whole-file sort: up to three key columns per row cut out once into flat arrays, and the
// order of the rows by them.
//
// Per row the table keeps the row's place in the source (offset and length in one word) and one 8-byte
// slot per key in use (a number's bits, or where the key text lies in one text arena); no heap object per
// row. Sorting orders 12-byte entries (SortEntries of sort_kernel.h): an 8-byte prefix of key
// 1 (TextSortPrefix or NumberSortPrefix, inverted for a descending key) and the row's sequence number.
// Entries are compared on the prefix first; on a tie on the full keys cut into words, level by level, and
// the sequence number last, so rows equal on every key keep their order in the file. A table may be filled in parts
// (one per piece of the file, on several threads) that are appended in file order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/common/unzeroed_allocator.h"
#include "operations/sort_split/sort_kernel.h"

class RunPool;

// Key data types as the request stores them.
inline constexpr int32_t kSortKeyUnused = 0;
inline constexpr int32_t kSortKeyText = 1;
inline constexpr int32_t kSortKeyNumber = 2;
inline constexpr int32_t kSortKeyDate = 3;

// One key column: `column` 1-based, `type` one of kSortKey*, `ascending` false for descending.
struct SortKeySpec {
    int32_t column = -1;
    int32_t type = kSortKeyUnused;
    bool ascending = true;
};

// The number a Number key gives a cell: the whole text read as strtod reads it in the C locale (leading
// blanks, exponents, hexadecimal, infinities); 0 when the text is not one number or reads as NaN, so
// every key is ordered. -0 gives +0.
double NumberSortKey(std::string_view text);

// The seconds from 1900-01-01 00:00:00 to the date and time the text names (negative before), rounded
// half away from zero to whole seconds; 0 when the text is not a date and time. Numeric dates are read
// in the order of the user's locale.
double DateSortKey(std::string_view text);

// Compares two texts ignoring the case of A-Z only; other bytes compare as unsigned values and a text
// that is a prefix of the other comes first. <0, 0 or >0.
int FoldedCompare(std::string_view a, std::string_view b);

// Where one row lies in the source: offset of its first byte, bytes without the line end.
struct SortRowLocation {
    int64_t offset = 0;
    int32_t length = 0;
};

// The key texts of a table, end to end. Grows with realloc, so that a large arena is moved by the system
// (its pages remapped) instead of copied while both copies are held.
class SortTextArena {
public:
    SortTextArena() = default;
    SortTextArena(SortTextArena&& other) noexcept;
    SortTextArena& operator=(SortTextArena&& other) noexcept;
    ~SortTextArena();

    const char* Data() const { return data_; }
    size_t Size() const { return size_; }
    size_t Capacity() const { return capacity_; }
    // Throws std::bad_alloc when the memory cannot be had (nothing changed then).
    void Reserve(size_t bytes);
    void Append(const char* bytes, size_t n);
    void Shrink(size_t size) { size_ = size; }
    void Free();

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

class SortKeyPiece;

class SortKeyTable {
public:
    static constexpr int kPlaceLengthBits = 24;
    static constexpr uint64_t kPlaceLengthMask = (uint64_t{1} << kPlaceLengthBits) - 1;

    // The keys in use, key 1 first (up to three; a key of type kSortKeyUnused ends the list).
    explicit SortKeyTable(const std::vector<SortKeySpec>& keys);

    // Reserves room for `rows` rows; false when the memory cannot be had (nothing changed then).
    bool Reserve(size_t rows);
    // Adds one row in file order: the texts of its key cells (in key order, empty for a missing cell).
    // Throws std::bad_alloc when memory runs out; a row is added whole or not at all.
    void Add(const std::string_view* keyTexts, int64_t offset, int32_t length);
    // Rows cut by pieces of the file on several threads at once, each written in place (SortKeyPiece):
    // makes the table `rows` rows long, the rows past the old end to be filled by the pieces that cover
    // them. Within the rows reserved only (no array moves while pieces write); throws std::length_error
    // past them.
    void Extend(size_t rows);
    // Takes the key texts of a piece whose rows are filled in, once the pieces before it are taken: they
    // go to the end of the table's texts. Throws std::bad_alloc when memory runs out.
    void Take(SortKeyPiece& piece);

    // Orders the rows by the keys, equal rows in the order they were added, spread over `pool`; false
    // when the pool was stopped first.
    bool Sort(RunPool& pool);
    // The same on the calling thread alone.
    void Sort();

    size_t Rows() const { return places_.size(); }
    // The i-th row in sorted order (in file order before Sort).
    SortRowLocation Location(size_t i) const { return PlaceOf(entries_[i].row); }
    // The row of sequence number `row` (file order).
    SortRowLocation PlaceOf(uint32_t row) const
    {
        const uint64_t place = places_[row];
        if ((place & kPlaceLengthMask) == kPlaceLengthMask) {
            return WidePlace(row);
        }
        return {static_cast<int64_t>(place >> kPlaceLengthBits), static_cast<int32_t>(place & kPlaceLengthMask)};
    }
    // The text of key k (0-based, a Text key) of the i-th row in sorted order.
    std::string_view KeyText(size_t i, size_t k) const;
    // The sequence number (0-based, file order) of the i-th row in sorted order.
    uint32_t Sequence(size_t i) const { return entries_[i].row; }

    // True when row a (sequence number) comes before row b: the comparison the sort follows.
    bool Before(uint32_t a, uint32_t b) const;
    // Bytes held for the rows (for the memory watch and the bench).
    size_t BytesHeld() const;
    // Frees the keys once the rows are sorted and only their places are wanted: KeyText, Before and Sort
    // are not to be called after.
    void ReleaseKeys();
    // Frees the sorted order once the caller has taken it (each row's place in it, by sequence number):
    // only PlaceOf and Rows are to be called after.
    void ReleaseOrder();

private:
    friend class SortKeyPiece;
    // The first word of key 1 (its prefix, a descending key's inverted) from its text or its slot.
    uint64_t FirstWord(std::string_view text, uint64_t slot) const;
    // <0, 0, >0 of rows a and b on the full keys (the prefix included), directions applied.
    int CompareKeys(uint32_t a, uint32_t b) const;
    // Key k's first word (its prefix, a descending key's inverted).
    uint64_t WordOf(size_t k, uint32_t row) const;
    // A row's word of `level` (SortTieWord) among rows of one prefix: a text key gives one word per 7
    // bytes (the bytes, A-Z folded, and how many bytes are left, 8 for more; key 1 from its ninth byte),
    // a number or date one word (key 1 none), in key order, inverted for a descending key. False past
    // the last key.
    bool WordAt(uint32_t row, size_t level, uint64_t& word) const;
    // The text of key k (a Text key) of a row.
    std::string_view TextOf(size_t k, uint32_t row) const;
    // A row's place where it does not fit one word.
    SortRowLocation WidePlace(uint32_t row) const;

    // A row or a text that fits one word: its offset in the upper bits, its length in the lower ones.
    // The others are marked by the largest length: a row's place is then in wide_, a text's length in the
    // 8 bytes before it in text_.
    struct WidePlaceEntry {
        uint32_t row;
        SortRowLocation location;
    };

    std::vector<SortKeySpec> keys_;
    std::vector<SortEntry> entries_;
    using Words = std::vector<uint64_t, UnzeroedAllocator<uint64_t>>;
    Words places_;
    std::vector<WidePlaceEntry> wide_;  // the rows whose place is marked, by row
    std::array<Words, 3> slots_;        // number bits, or a text's place in text_
    SortTextArena text_;
};

// The rows [first, first + n) of a table cut on one thread while other pieces cut other rows: places,
// slots and entries are written into the table's arrays in place (SortKeyTable::Extend made them), the key
// texts gathered here until the table takes them (SortKeyTable::Take), in file order.
class SortKeyPiece {
public:
    // `text`: an arena to gather the texts in (its room is used again; it is emptied first).
    SortKeyPiece(SortKeyTable& table, size_t first, SortTextArena text = {});
    // Fills in the next row of the piece (as SortKeyTable::Add adds one). Throws std::bad_alloc when memory
    // runs out.
    void Add(const std::string_view* keyTexts, int64_t offset, int32_t length);
    size_t Rows() const { return rows_; }
    // The arena, once the table took its texts, for a later piece.
    SortTextArena TakeArena() { return std::move(text_); }

private:
    friend class SortKeyTable;
    SortKeyTable* table_;
    size_t first_;
    size_t rows_ = 0;
    SortEntry* entries_;
    uint64_t* places_;
    std::array<uint64_t*, 3> slots_{};
    SortTextArena text_;
    std::vector<SortKeyTable::WidePlaceEntry> wide_;
};
