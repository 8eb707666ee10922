// The keys a de-duplication has met, each by its hash and where its first row lies (DedupKeySet).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/common/byte_words.h"
#include "platform/memory_status.h"

// Builds the hash of a key made of several cells. Each cell is framed by its length, so ("ab", "c")
// and ("a", "bc") hash differently and an all-empty key needs no marker.
class KeyHasher {
public:
    void AddCell(std::string_view cell, bool foldCase)
    {
        Mix(cell.size());
        const char* p = cell.data();
        size_t left = cell.size();
        while (left >= 8) {
            const uint64_t word = LoadWord(p);
            Mix(foldCase ? FoldAsciiUpper(word) : word);
            p += 8;
            left -= 8;
        }
        if (left > 0) {
            uint64_t word = 0;
            std::memcpy(&word, p, left);
            Mix(foldCase ? FoldAsciiUpper(word) : word);
        }
    }
    uint64_t Value() const
    {
        uint64_t h = state_;
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        return NonZero(h);
    }
    // A key's hash as the set takes it: never 0.
    static uint64_t NonZero(uint64_t hash) { return hash == 0 ? 1 : hash; }

private:
    void Mix(uint64_t value)
    {
        state_ = (state_ ^ value) * 0x9E3779B97F4A7C15ull;
        state_ ^= state_ >> 29;
    }

    uint64_t state_ = 0x243F6A8885A308D3ull;
};

// The distinct keys a de-duplication has met: for each its 64-bit hash, where its first row lies in the
// file or, while a budget of bytes lasts, its key text (about 30 bytes a key besides the text). A hash met
// again is confirmed by the caller against the key text kept or, past the budget, against the first
// row's key read again from the file. The slots are open-addressed, in a few areas chosen by the top bits
// of the mixed hash (so that one growth moves a slice of the set, and a stop request waits for no more),
// placed inside an area by the bits that follow and doubled as its keys grow: a slot's high half holds
// those bits, so a growth moves the slots in order of place without looking at a key, and writes the
// new area front to back.
class DedupKeySet {
public:
    static constexpr uint32_t kNoText = 0xFFFFFFFFu;

    // A key's first row (its file offset and length without the line end) or, when its text is kept,
    // that text; a key met again gives back only the one it was entered with.
    struct FirstRow {
        int64_t offset = 0;
        int32_t length = 0;
        uint32_t text = kNoText;  // where the key's text starts in Text(); kNoText when not kept
    };

    explicit DedupKeySet(size_t textBudget = size_t{32} << 20) : textBudget_(textBudget) {}

    void Clear()
    {
        for (Area& area : areas_) {
            area = Area{};
        }
        blocks_.clear();
        blocks_.shrink_to_fit();
        chunks_.clear();
        chunks_.shrink_to_fit();
        chunkBlocks_ = 0;
        size_ = 0;
        text_.clear();
        text_.shrink_to_fit();
    }
    size_t Size() const { return size_; }
    size_t BytesHeld() const
    {
        size_t bytes = text_.capacity() + chunks_.size() * kChunkBytes;
        for (const Area& area : areas_) {
            bytes += area.capacity * sizeof(uint64_t);
        }
        return bytes;
    }
    // The key texts kept; a FirstRow's `text` is an offset into it.
    std::string_view Text() const { return text_; }
    // Keeps `key` as the text of the key about to be entered: where it starts in Text(), or kNoText
    // (nothing kept) once it would go past the budget.
    uint32_t KeepText(std::string_view key)
    {
        if (text_.size() + key.size() > textBudget_) {
            return kNoText;
        }
        if (text_.capacity() < textBudget_) {
            text_.reserve(textBudget_);  // once: pages are taken as the text grows, and it never moves
        }
        const auto at = static_cast<uint32_t>(text_.size());
        text_.append(key);
        return at;
    }

    // Looks the key of hash `hash` up; `sameKey(FirstRow)` tells whether a key met before with this hash
    // is the key looked up. True when it was met before; otherwise the key is entered with the first row
    // `newKey()` gives (called once, only then) and the result is false.
    template <typename SameKey, typename NewKey>
    bool Contains(uint64_t hash, SameKey&& sameKey, NewKey&& newKey)
    {
        const uint64_t mixed = Mixed(hash);
        const uint64_t high = mixed & kHighBits;
        Area& area = areas_[AreaOf(high)];
        if ((area.keys + 1) * 4 > area.capacity * 3) {
            Grow(area);
        }
        const size_t mask = area.capacity - 1;
        for (size_t i = area.PlaceOf(high);; i = (i + 1) & mask) {
            const uint64_t slot = area.slots[i];
            if (slot == 0) {
                const FirstRow first = newKey();
                AddKey(first.text != kNoText ? Key{first.text, kTextKept, LowOf(mixed)}
                                             : Key{first.offset, first.length, LowOf(mixed)});
                area.slots[i] = high | size_;
                ++area.keys;
                return false;
            }
            if ((slot & kHighBits) == high) {
                const Key& key = At((slot & ~kHighBits) - 1);
                if (key.low == LowOf(mixed) &&
                    sameKey(key.length == kTextKept ? FirstRow{0, 0, static_cast<uint32_t>(key.where)}
                                                    : FirstRow{key.where, key.length, kNoText})) {
                    return true;
                }
            }
        }
    }
    // The same with the first row known before the look-up.
    template <typename SameKey>
    bool Contains(uint64_t hash, FirstRow first, SameKey&& sameKey)
    {
        return Contains(hash, std::forward<SameKey>(sameKey), [&] { return first; });
    }
    // Fetches the slot a look-up of `hash` starts at into the cache (a look-up soon to come).
    void Prefetch(uint64_t hash) const
    {
        const uint64_t high = Mixed(hash) & kHighBits;
        const Area& area = areas_[AreaOf(high)];
        if (area.capacity != 0) {
            __builtin_prefetch(&area.slots[area.PlaceOf(high)]);
        }
    }

private:
    // A key as the set holds it: its first row, or its text when kept (a key kept as text needs no row),
    // and the half of its mixed hash the slots do not hold.
    struct Key {
        int64_t where;   // the first row's file offset, or where the key's text starts in Text()
        int32_t length;  // the first row's length; kTextKept when `where` is a text's start
        uint32_t low;
    };
    static constexpr int32_t kTextKept = -1;
    static constexpr uint64_t kHighBits = 0xFFFFFFFF00000000ull;
    static constexpr size_t kBlockKeys = 1024;
    // The keys in the order met, in blocks that never move, cut from chunks of large pages taken as the
    // keys come: a set of millions of keys then costs the system a few hundred page faults, not one per
    // page, and its look-ups fewer misses of the address cache. The slot area is large pages too.
    static constexpr size_t kLargePage = platform::kLargePageBytes;
    static constexpr size_t kChunkBytes = size_t{2} * kLargePage;
    static constexpr size_t kChunkBlocks = kChunkBytes / (kBlockKeys * sizeof(Key));
    struct Free {
        void operator()(void* memory) const { std::free(memory); }
    };

    // The hash spread over every bit (a multiplication by an odd number: no two hashes mix alike), so
    // that hashes differing only in a few low bits still fall far apart.
    static uint64_t Mixed(uint64_t hash) { return hash * 0x9E3779B97F4A7C15ull; }
    static uint32_t LowOf(uint64_t mixed) { return static_cast<uint32_t>(mixed); }
    static constexpr int kAreaBits = 4;
    // The slots of the keys whose mixed hash begins with the same kAreaBits: 0 free, else the high half
    // of the mixed hash and the key + 1.
    struct Area {
        std::unique_ptr<uint64_t[], Free> slots;
        size_t capacity = 0;  // a power of two
        size_t keys = 0;
        int shift = 64;

        // The slot a look-up starts at: the bits after the area's of the mixed hash, as many as the area
        // has places.
        size_t PlaceOf(uint64_t high) const { return static_cast<size_t>((high << kAreaBits) >> shift); }
    };
    static size_t AreaOf(uint64_t high) { return static_cast<size_t>(high >> (64 - kAreaBits)); }

    const Key& At(size_t k) const { return blocks_[k / kBlockKeys][k % kBlockKeys]; }
    void AddKey(const Key& key)
    {
        if (size_ % kBlockKeys == 0) {
            blocks_.push_back(NewBlock());
        }
        ::new (&blocks_[size_ / kBlockKeys][size_ % kBlockKeys]) Key(key);
        ++size_;
    }
    Key* NewBlock()
    {
        if (chunks_.empty() || chunkBlocks_ == kChunkBlocks) {
            chunks_.reserve(chunks_.size() + 1);
            void* chunk = std::aligned_alloc(kLargePage, kChunkBytes);
            if (chunk == nullptr) {
                throw std::bad_alloc();
            }
            chunks_.emplace_back(chunk);
            if (chunks_.size() > 1) {
                // Not the first: a set of a few keys takes no more than the pages it touches.
                platform::AdviseLargePages(chunk, kChunkBytes);
            }
            chunkBlocks_ = 0;
        }
        return static_cast<Key*>(chunks_.back().get()) + chunkBlocks_++ * kBlockKeys;
    }

    // Doubles the slot area. The slots are taken in order of place and each goes to the first free slot
    // from its new place on, which lies at or just after twice its old one: the new area is written
    // front to back.
    static void Grow(Area& area)
    {
        const size_t capacity = area.capacity == 0 ? size_t{16} : area.capacity * 2;
        const size_t bytes = capacity * sizeof(uint64_t);
        std::unique_ptr<uint64_t[], Free> slots(static_cast<uint64_t*>(std::calloc(capacity, sizeof(uint64_t))));
        if (!slots) {
            throw std::bad_alloc();
        }
        if (bytes >= 2 * kLargePage) {
            platform::AdviseLargePages(slots.get(), bytes);
        }
        Area grown;
        grown.capacity = capacity;
        grown.keys = area.keys;
        grown.shift = 64 - std::countr_zero(capacity);
        const size_t mask = capacity - 1;
        for (size_t k = 0; k < area.capacity; ++k) {
            const uint64_t slot = area.slots[k];
            if (slot == 0) {
                continue;
            }
            size_t i = grown.PlaceOf(slot & kHighBits);
            while (slots[i] != 0) {
                i = (i + 1) & mask;
            }
            slots[i] = slot;
        }
        grown.slots = std::move(slots);
        area = std::move(grown);
    }

    std::array<Area, size_t{1} << kAreaBits> areas_;
    std::vector<Key*> blocks_;
    std::vector<std::unique_ptr<void, Free>> chunks_;
    size_t chunkBlocks_ = 0;  // blocks cut from the last chunk
    size_t size_ = 0;
    size_t textBudget_;
    std::string text_;
};
