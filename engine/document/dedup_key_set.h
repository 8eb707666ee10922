// The keys a de-duplication has met: for each distinct key its 64-bit hash and where the first row
// with that key lies in the file (24 bytes a key). The key texts are not held: a hash met again is
// confirmed by the caller, which reads the first row's key again from the file.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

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

class DedupKeySet {
public:
    struct FirstRow {
        int64_t offset = 0;
        int32_t length = 0;
    };

    void Clear()
    {
        slots_.clear();
        slots_.shrink_to_fit();
        size_ = 0;
    }
    size_t Size() const { return size_; }
    size_t BytesHeld() const { return slots_.capacity() * sizeof(Slot); }

    // Looks the key of hash `hash` up; `sameKey(FirstRow)` tells whether a key met before with this hash
    // is the key looked up. True when it was met before; otherwise the key is entered with `first` as
    // its first row and the result is false.
    template <typename SameKey>
    bool Contains(uint64_t hash, FirstRow first, SameKey&& sameKey)
    {
        if ((size_ + 1) * 4 > slots_.size() * 3) {
            Grow();
        }
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.hash == 0) {
                slot = {hash, first.offset, first.length};
                ++size_;
                return false;
            }
            if (slot.hash == hash && sameKey(FirstRow{slot.offset, slot.length})) {
                return true;
            }
        }
    }

private:
    struct Slot {
        uint64_t hash = 0;  // 0: free (a key's hash is never 0)
        int64_t offset = 0;
        int32_t length = 0;
    };

    void Grow()
    {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? size_t{1} << 12 : old.size() * 2, Slot{});
        const size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (s.hash == 0) {
                continue;
            }
            size_t i = s.hash & mask;
            while (slots_[i].hash != 0) {
                i = (i + 1) & mask;
            }
            slots_[i] = s;
        }
    }

    std::vector<Slot> slots_;
    size_t size_ = 0;
};
