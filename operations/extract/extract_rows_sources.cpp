// The rows an extract reads: the byte search that passes over rows without a needle, and a document's
// stored rows served as the engine's source.
#include "operations/extract/extract_rows.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/reading/row_walker.h"

// Finds the needle's first occurrence, counts the row ends before it with a RowWalker, and skips
// at most maxRows whole rows that end at or before that hit; returns the start of the first row
// not skipped, with their count in `skipped`.
const char* SkipRowsWithout(const char* p, const char* end, char quote, std::string_view needle, int64_t maxRows,
                            int64_t& skipped)
{
    skipped = 0;
    if (maxRows <= 0 || needle.empty() || p >= end) {
        return p;
    }
    const void* found = memmem(p, static_cast<size_t>(end - p), needle.data(), needle.size());
    // Without a hit, `end` serves as the hit, so every row up to the end may be skipped.
    const char* const hit = found != nullptr ? static_cast<const char*>(found) : end;
    RowWalker walker(quote);
    LineEndTally tally;
    walker.CountRowEnds(p, static_cast<size_t>(hit - p), tally);
    const char* q = p;
    int64_t n = 0;
    // More row ends than allowed: SkipRows stops after exactly maxRows rows.
    if (walker.RowEnds() > maxRows) {
        q = SkipRows(p, hit, quote, maxRows, &n);  // every one of them ends before the hit
    } else if (walker.RowEnds() > 0) {
        q = p + walker.LastRowEndOffset();
        n = walker.RowEnds();
    }
    // What the count leaves: a CR held back at the hit, or (without a hit) the rows up to the end.
    while (n < maxRows && q < end) {
        const char* const next = SkipRow(q, end, quote);
        // A row ending past the hit may hold the needle, so it is kept and the skipping stops
        // there.
        if (next > hit) {
            break;
        }
        q = next;
        ++n;
    }
    skipped = n;
    return q;
}

// kOk and kEnd fall through to the same text as any status not named.
std::string RowSourceError(RowSource::Status status)
{
    switch (status) {
    case RowSource::Status::kReadFailed:
        return "The source file could not be read.";
    case RowSource::Status::kIndexMismatch:
        return "The file no longer holds the rows its index describes.";
    case RowSource::Status::kOk:
    case RowSource::Status::kEnd:
        break;
    }
    return "The row index does not hold the rows asked for.";
}

DocumentSourceRows::DocumentSourceRows(StoredRows& source, int replaceNullsWith) : source_(source)
{
    source_.SetReplacement(replaceNullsWith);
    // A failed open leaves open_ false, and Seek, Next and SkipRowsWithout then return false or 0
    // without touching the source.
    open_ = source_.Open(&error_);
}

bool DocumentSourceRows::Seek(int32_t row)
{
    if (!open_ || row < 1) {
        return false;
    }
    if (!source_.SeekLoaded(row)) {
        error_ = RowSourceError(source_.Last());
        return false;
    }
    return true;
}

bool DocumentSourceRows::Next(std::string_view& bytes)
{
    if (!open_) {
        return false;
    }
    if (!source_.Next(view_)) {
        error_ = RowSourceError(source_.Last());
        return false;
    }
    bytes = view_.Bytes();
    return true;
}

int64_t DocumentSourceRows::SkipRowsWithout(std::string_view needle, int64_t maxRows)
{
    if (!open_ || maxRows <= 0 || needle.empty()) {
        return 0;
    }
    // The last row that may be skipped: from position 10 with maxRows 5 it is 14, clamped to the
    // int32 range so the cast below keeps its value.
    const int64_t lastRow = std::min<int64_t>(std::numeric_limits<int32_t>::max(), source_.Position() + maxRows - 1);
    // Returns `end` when there is no match, as SkipRowsWithout's search does.
    const auto finder = [needle](const char* begin, const char* end) {
        const void* found = memmem(begin, static_cast<size_t>(end - begin), needle.data(), needle.size());
        return found != nullptr ? static_cast<const char*>(found) : end;
    };
    return source_.SkipToCandidate(static_cast<int32_t>(lastRow), finder, needle.size());
}
