// Finding where a literal text may start in a block of a file's bytes: for a literal of two bytes or
// more, its two rarest bytes compared at sixteen start positions at a time, with a check of the whole
// literal where both agree; for one byte, a byte search (memchr).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class LiteralProbe {
public:
    // `literal` as the cells hold it (not empty). `ignoreCase` compares ASCII letters without case.
    // `replacement` is the byte a reader serves for the bytes 0x00, 0x1E and 0x1F, so that bytes read
    // straight from the file are judged as the reader will serve them.
    LiteralProbe(std::string_view literal, bool ignoreCase, char replacement);

    // The first position in [begin, end) where the whole literal starts and ends before `end`, or `end`.
    // `raw`: the bytes come straight from the file (0x00, 0x1E and 0x1F not yet replaced).
    const char* Find(const char* begin, const char* end, bool raw) const;

    size_t Size() const { return literal_.size(); }

private:
    // Whether the literal starts at `at` (its bytes lie before the block's end).
    bool MatchesAt(const char* at) const;
    // The byte as a reader serves it, folded when case is ignored.
    unsigned char Served(unsigned char byte) const;
    // Every start position checked in turn: for a literal whose rarest byte is the replacement byte,
    // which stands for three more bytes in raw blocks.
    const char* FindByChecking(const char* begin, const char* end) const;
    // The two-byte filter over start positions [begin, end - size], each candidate checked whole.
    const char* FindByPair(const char* begin, const char* end) const;

    std::string literal_;  // folded when case is ignored
    bool ignoreCase_;
    unsigned char replacement_;
    size_t rareAt_ = 0;       // the index of the rarest byte in the literal
    unsigned char rare_ = 0;  // that byte, and its other case (the same byte when it has none)
    unsigned char rareOther_ = 0;
    bool impossible_ = false;    // the literal holds a byte no reader serves
    size_t pairAt_ = 0;          // the index of the second rarest byte (literals of two bytes or more)
    bool plainCompare_ = false;  // MatchesAt compares bytes as they stand
};
