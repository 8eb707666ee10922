// The keys a de-duplication has met, each by its hash and where its first row lies (DedupKeySet).
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
            uint64_t word;
            std::memcpy(&word, p, 8);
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

    // The eight bytes of `word` with every byte 'A'..'Z' turned into its lower-case letter; no other
    // byte changes.
    static uint64_t FoldAsciiUpper(uint64_t word)
    {
        constexpr uint64_t kOnes = 0x0101010101010101ull;
        constexpr uint64_t kHigh = 0x8080808080808080ull;
        const uint64_t low7 = word & ~kHigh;
        const uint64_t atLeastA = low7 + kOnes * (0x80 - 'A');
        const uint64_t aboveZ = low7 + kOnes * (0x80 - 'Z' - 1);
        const uint64_t upper = atLeastA & ~aboveZ & ~word & kHigh;
        return word | (upper >> 2);
    }

private:
    void Mix(uint64_t value)
    {
        state_ = (state_ ^ value) * 0x9E3779B97F4A7C15ull;
        state_ ^= state_ >> 29;
    }

    uint64_t state_ = 0x243F6A8885A308D3ull;
};

// The distinct keys a de-duplication has met: for each its 64-bit hash, where its first row lies in the
// file and, while a budget of bytes lasts, its key text (about 35 bytes a key besides the text). A hash met
// again is confirmed by the caller against the key text kept or, past the budget, against the first
// row's key read again from the file. The table is split by the hash's top byte into parts that grow
// on their own; a growth refills a part's slots from its keys in the order met.
class DedupKeySet {
public:
    static constexpr uint32_t kNoText = 0xFFFFFFFFu;

    struct FirstRow {
        int64_t offset = 0;
        int32_t length = 0;
        uint32_t text = kNoText;  // where the key's text starts in Text(); kNoText when not kept
    };

    explicit DedupKeySet(size_t textBudget = size_t{32} << 20) : textBudget_(textBudget) {}

    void Clear()
    {
        for (Part& part : parts_) {
            part.slots.clear();
            part.slots.shrink_to_fit();
            part.blocks.clear();
            part.blocks.shrink_to_fit();
            part.keys = 0;
        }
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
        for (const Part& part : parts_) {
            bytes += part.slots.capacity() * sizeof(uint64_t);
        }
        return bytes;
    }
    // The key texts kept; a FirstRow's `text` is an offset into it.
    std::string_view Text() const { return text_; }
    // Where the text of the key about to be entered starts; kNoText once the budget is spent.
    uint32_t BeginText() const { return text_.size() < textBudget_ ? static_cast<uint32_t>(text_.size()) : kNoText; }
    // Adds `bytes` to that text; false (nothing added) when they would go past the budget.
    bool AddText(std::string_view bytes)
    {
        if (text_.size() + bytes.size() > textBudget_) {
            return false;
        }
        if (text_.capacity() < textBudget_) {
            text_.reserve(textBudget_);  // once: pages are taken as the text grows, and it never moves
        }
        text_.append(bytes);
        return true;
    }
    // Drops the text added since `begin` (a key whose text did not fit whole); it is then not kept.
    void DropText(uint32_t begin) { text_.resize(begin); }

    // Looks the key of hash `hash` up; `sameKey(FirstRow)` tells whether a key met before with this hash
    // is the key looked up. True when it was met before; otherwise the key is entered with the first row
    // `newKey()` gives (called once, only then) and the result is false.
    template <typename SameKey, typename NewKey>
    bool Contains(uint64_t hash, SameKey&& sameKey, NewKey&& newKey)
    {
        Part& part = parts_[hash >> 56];
        if ((part.keys + 1) * 4 > part.slots.size() * 3) {
            Grow(part);
        }
        const uint64_t tag = TagOf(hash);
        const size_t mask = part.slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const uint64_t slot = part.slots[i];
            if (slot == 0) {
                const FirstRow first = newKey();
                AddKey(part, {hash, first.offset, first.length, first.text});
                part.slots[i] = tag | part.keys;
                ++size_;
                return false;
            }
            if ((slot & kTagBits) == tag) {
                const Key& key = part.At((slot & ~kTagBits) - 1);
                if (key.hash == hash && sameKey(FirstRow{key.offset, key.length, key.text})) {
                    return true;
                }
            }
        }
    }
    // Fetches the slot a look-up of `hash` starts at into the cache (a look-up soon to come).
    void Prefetch(uint64_t hash) const
    {
        const Part& part = parts_[hash >> 56];
        if (!part.slots.empty()) {
            __builtin_prefetch(&part.slots[hash & (part.slots.size() - 1)]);
        }
    }
    // The same with the first row known before the look-up.
    template <typename SameKey>
    bool Contains(uint64_t hash, FirstRow first, SameKey&& sameKey)
    {
        return Contains(hash, std::forward<SameKey>(sameKey), [&] { return first; });
    }

private:
    struct Key {
        uint64_t hash;
        int64_t offset;
        int32_t length;
        uint32_t text;
    };
    static constexpr size_t kBlockKeys = 1024;
    // A part's keys in the order met, in blocks that never move, and its open-addressed slots: 0 free,
    // else the high half some bits of the key's hash (most keys that differ are told apart without
    // looking at the key) and the low half the key's place among the keys plus one.
    struct Part {
        std::vector<uint64_t> slots;
        std::vector<Key*> blocks;
        size_t keys = 0;

        const Key& At(size_t k) const { return blocks[k / kBlockKeys][k % kBlockKeys]; }
    };
    // The parts' key blocks are cut from chunks of large pages, taken as the keys come: a table of
    // millions of keys then costs the system a few hundred page faults, not one per page, and its
    // look-ups fewer misses of the address cache.
    static constexpr size_t kLargePage = size_t{2} << 20;
    static constexpr size_t kChunkBytes = size_t{2} * kLargePage;
    static constexpr size_t kChunkBlocks = kChunkBytes / (kBlockKeys * sizeof(Key));
    struct FreeChunk {
        void operator()(void* chunk) const { std::free(chunk); }
    };

    void AddKey(Part& part, const Key& key)
    {
        if (part.keys % kBlockKeys == 0) {
            part.blocks.push_back(NewBlock());
        }
        ::new (&part.blocks[part.keys / kBlockKeys][part.keys % kBlockKeys]) Key(key);
        ++part.keys;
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
            platform::AdviseLargePages(chunk, kChunkBytes);
            chunkBlocks_ = 0;
        }
        return static_cast<Key*>(chunks_.back().get()) + chunkBlocks_++ * kBlockKeys;
    }

    static constexpr uint64_t kTagBits = 0xFFFFFFFF00000000ull;

    static uint64_t TagOf(uint64_t hash) { return (hash << 8) & kTagBits; }

    static void Grow(Part& part)
    {
        part.slots.assign(part.slots.empty() ? size_t{16} : part.slots.size() * 2, 0);
        const size_t mask = part.slots.size() - 1;
        for (size_t k = 0; k < part.keys; ++k) {
            const uint64_t hash = part.At(k).hash;
            size_t i = hash & mask;
            while (part.slots[i] != 0) {
                i = (i + 1) & mask;
            }
            part.slots[i] = TagOf(hash) | (k + 1);
        }
    }

    std::array<Part, 256> parts_;
    std::vector<std::unique_ptr<void, FreeChunk>> chunks_;
    size_t chunkBlocks_ = 0;  // blocks cut from the last chunk
    size_t size_ = 0;
    size_t textBudget_;
    std::string text_;
};
