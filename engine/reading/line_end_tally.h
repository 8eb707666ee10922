// Line ends counted by kind: what the row-end counter and the writers count in the rows they pass, and
// what the scan keeps of a file (its index, its side-car) and the properties pane shows.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {
class ArchiveWriter;
class ArchiveReader;
}  // namespace platform

enum class LineEndKind : uint8_t { kNone = 0, kCrLf = 1, kLf = 2, kCr = 3 };

struct LineEndTally {
    int64_t crlf = 0;
    int64_t lf = 0;
    int64_t cr = 0;

    void Add(LineEndKind kind)
    {
        switch (kind) {
        case LineEndKind::kCrLf:
            ++crlf;
            break;
        case LineEndKind::kLf:
            ++lf;
            break;
        case LineEndKind::kCr:
            ++cr;
            break;
        case LineEndKind::kNone:
            break;
        }
    }
    LineEndTally& operator+=(const LineEndTally& other)
    {
        crlf += other.crlf;
        lf += other.lf;
        cr += other.cr;
        return *this;
    }
    void Reset() { *this = LineEndTally{}; }
    int64_t Total() const { return crlf + lf + cr; }
    // Whether every line end counted is `lineEnding` ("\r\n", "\n" or "\r"; any other text: false).
    bool AllAre(std::string_view lineEnding) const
    {
        const int64_t own = lineEnding == "\r\n" ? crlf : lineEnding == "\n" ? lf : lineEnding == "\r" ? cr : -1;
        return own >= 0 && own == Total();
    }
    // Side-car form: the three counts as int32 in the order CR LF, LF, CR (a count past the int32 range
    // is stored as its largest value). Load fails (and changes nothing) on a damaged archive.
    void Store(platform::ArchiveWriter& archive) const;
    bool Load(platform::ArchiveReader& archive);

    friend bool operator==(const LineEndTally&, const LineEndTally&) = default;
};
