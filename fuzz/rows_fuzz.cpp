// Fuzzes the row walk and the tokenizer: the fast row counter against the plain walker, row ends against
// the buffer walk, and every cell inside its row under arbitrary rules and column windows.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/reading/row_walker.h"
#include "engine/reading/tokenizer.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"

namespace {

using fuzz::Check;

// Draws a value from 0 to 3, so separated rules (cases 1 and 2) come up twice as often as the
// other two. Case 0 gives a rule that does not split, and case 3 gives fixed widths. Only the
// separated rule takes the quote.
TokenizerRule RuleFrom(fuzz::Input& in, char quote)
{
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 1:
    case 2: {
        // The separator has up to 4 bytes and may be empty. The kind is a coin flip between
        // character-delimited and text-delimited.
        const int kind = in.ConsumeBool() ? kRuleCharDelimited : kRuleTextDelimited;
        std::string separator = in.ConsumeRandomLengthString(4);
        return TokenizerRule::Separated(kind, separator, quote, in.ConsumeBool());
    }
    case 3: {
        // Builds zero to six widths. Half the time a width is small (1 to 12); otherwise it is any
        // 32-bit value, so widths far longer than any row are also tried.
        std::vector<uint32_t> widths(in.ConsumeIntegralInRange<size_t>(0, 6));
        for (uint32_t& w : widths) {
            w = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(1, 12) : in.ConsumeIntegral<uint32_t>();
        }
        return TokenizerRule::FixedWidths(widths);
    }
    default:
        return TokenizerRule::NotSplit();
    }
}

// Row ends by Feed in pieces of `piece` bytes, and the walker's state after Finish.
struct FeedResult {
    // Row ends in the order the callback received them, from both Feed and Finish.
    std::vector<RowEndInfo> ends;
    bool trailing = false;
    bool inQuotes = false;
    int64_t lastRowEnd = 0;
};

// Uses a fresh walker reset to offset 0 and feeds it consecutive slices of `piece` bytes. For
// example, 10 bytes with piece 4 give slices of 4, 4 and 2. Each Feed must take its whole slice,
// and afterwards the position must equal the data's length.
FeedResult FeedAll(const std::string& data, char quote, size_t piece)
{
    FeedResult out;
    RowWalker walker(quote);
    walker.Reset(0, quote);
    // Records every row end and always returns true.
    auto record = [&](const RowEndInfo& info) {
        out.ends.push_back(info);
        return true;
    };
    for (size_t at = 0; at < data.size(); at += piece) {
        const size_t n = std::min(piece, data.size() - at);
        Check(walker.Feed(data.data() + at, n, record) == n);
    }
    // Read before Finish, so it is the state the last byte left.
    out.inQuotes = walker.InQuotes();
    out.trailing = walker.Finish(record);
    out.lastRowEnd = walker.LastRowEndOffset();
    Check(walker.Position() == static_cast<int64_t>(data.size()));
    return out;
}

// Each cell must start at a non-null pointer, must not end before it starts, and must lie within
// the row. The key is not looked at.
void CheckCells(const CellRangeMap& cells, const char* rowStart, const char* rowEnd)
{
    for (const auto& [key, range] : cells) {
        Check(range.start != nullptr && range.start <= range.end);
        Check(range.start >= rowStart && range.end <= rowEnd);
    }
}

// Tokenizes one row under several modes and column windows and cross-checks the results. Row 7 is
// a fixed tag that every key must carry. An empty row must count zero columns.
void CheckRow(const char* rowStart, const char* rowEnd, const TokenizerRule& rule, int32_t first, int32_t last)
{
    if (rowStart == rowEnd) {
        Check(TokenizeRow(7, rowStart, 1, kMaxColumns, rowEnd, rule, nullptr, TokenizeMode::kCount) == 0);
        return;
    }
    CellRangeMap all;
    // The count-only pass and the pass that stores cells must return the same number.
    const int32_t counted = TokenizeRow(7, rowStart, 1, kMaxColumns, rowEnd, rule, nullptr, TokenizeMode::kCount);
    const int32_t stored = TokenizeRow(7, rowStart, 1, kMaxColumns, rowEnd, rule, &all, TokenizeMode::kCells);
    Check(counted == stored);
    CheckCells(all, rowStart, rowEnd);
    // The map may hold cells past the counted columns, but exactly `counted` of its keys must fall
    // in columns 1 to `counted`.
    int32_t inRange = 0;
    for (const auto& [key, range] : all) {
        Check(key.row == 7 && key.column >= 1);
        inRange += key.column <= counted ? 1 : 0;
    }
    Check(inRange == counted);

    CellRangeMap raw;
    // Raw cells are only checked for bounds; the return value is not used.
    TokenizeRow(7, rowStart, 1, kMaxColumns, rowEnd, rule, &raw, TokenizeMode::kCellsRaw);
    CheckCells(raw, rowStart, rowEnd);

    if (rule.kind == kRuleNotDelimited) {
        // The row is the one cell of whichever single column is asked for; a wider window gives none.
        CellRangeMap one;
        Check(TokenizeRow(7, rowStart, first, first, rowEnd, rule, &one, TokenizeMode::kCells) == 1 && one.size() == 1);
        CheckCells(one, rowStart, rowEnd);
        return;
    }
    // A window of columns gives the same cells as the whole row, with or without a resume record.
    CellRangeMap window;
    const int32_t windowCount = TokenizeRow(7, rowStart, first, last, rowEnd, rule, &window, TokenizeMode::kCells);
    CheckCells(window, rowStart, rowEnd);
    // The flat spans readers use hold exactly the window's cells, column by column.
    std::vector<CellSpan> spans;
    // Span i stands for column first + i, and its offset is measured from rowStart. For example,
    // with first = 3, spans[0] must match the window's column 3, starting at rowStart +
    // spans[0].offset.
    const int32_t spanCount = TokenizeRowSpans(rowStart, rowEnd, first, last, rule, spans, TokenizeMode::kCells);
    Check(spanCount == windowCount);
    for (size_t i = 0; i < spans.size(); ++i) {
        const auto it = window.find({first + static_cast<int32_t>(i), 7});
        Check(it != window.end() && it->second.start == rowStart + spans[i].offset &&
              it->second.Length() == static_cast<int32_t>(spans[i].length));
    }
    // Equal sizes mean the window holds no cell that has no span.
    Check(spans.size() == window.size());
    // Each window cell inside [first, last] must have the same bounds as the same column in the
    // whole-row pass.
    for (const auto& [key, range] : window) {
        if (key.column >= first && key.column <= last) {
            const auto it = all.find(key);
            Check(it != all.end() && it->second.start == range.start && it->second.end == range.end);
        }
    }
    // The text beyond the last fixed width comes as one more column only with the last width's column.
    const int32_t beyond = rule.kind == kRuleFixedWidths ? static_cast<int32_t>(rule.widths.size()) : kMaxColumns;
    for (const auto& [key, range] : all) {
        if (key.column >= first && key.column <= last && key.column <= beyond) {
            // Dumps the rule and both cell sets when FUZZ_DEBUG is set, just before the check
            // below fails.
            if (window.count(key) != 1 && std::getenv("FUZZ_DEBUG") != nullptr) {
                std::fprintf(stderr, "kind %d sep '%s' quote %d cons %d widths %zu first %d last %d row '%s'\n",
                             rule.kind, rule.separator.c_str(), rule.quote, static_cast<int>(rule.consecutive),
                             rule.widths.size(), first, last, std::string(rowStart, rowEnd).c_str());
                for (const auto& [k, r] : all) {
                    std::fprintf(stderr, " all %d [%s]\n", k.column, std::string(r.View()).c_str());
                }
                for (const auto& [k, r] : window) {
                    std::fprintf(stderr, " win %d [%s]\n", k.column, std::string(r.View()).c_str());
                }
            }
            Check(window.count(key) == 1);
        }
    }
    // Tokenizes columns 1 to first-1 into `resume`, then continues from `first` with that same
    // record. The cells this gives must equal those of the window tokenized from scratch.
    if (first > 1) {
        TokenizeResume resume;
        CellRangeMap before;
        TokenizeRow(7, rowStart, 1, first - 1, rowEnd, rule, &before, TokenizeMode::kCells, &resume);
        CellRangeMap resumed;
        TokenizeRow(7, rowStart, first, last, rowEnd, rule, &resumed, TokenizeMode::kCells, &resume);
        CheckCells(resumed, rowStart, rowEnd);
        for (const auto& [key, range] : window) {
            if (key.column >= first && key.column <= last) {
                const auto it = resumed.find(key);
                Check(it != resumed.end() && it->second.start == range.start && it->second.end == range.end);
            }
        }
    }
    CellRangeMap span;
    // Span mode is only checked for bounds.
    TokenizeRow(7, rowStart, first, last, rowEnd, rule, &span, TokenizeMode::kSpan);
    CheckCells(span, rowStart, rowEnd);
}

}  // namespace

// The order of the Consume calls fixes the input's layout: the rule and sizes come first, and
// every byte left over becomes the data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    fuzz::Input in(bytes, size);
    static const char kQuotes[] = {0, '"', '\'', '\r', '\n', ','};
    // Half the time the listed quote is replaced by any byte at all.
    char quote = kQuotes[in.ConsumeIntegralInRange<size_t>(0, sizeof kQuotes - 1)];
    if (in.ConsumeBool()) {
        quote = static_cast<char>(in.ConsumeIntegral<uint8_t>());
    }
    const TokenizerRule rule = RuleFrom(in, quote);
    const size_t piece = in.ConsumeIntegralInRange<size_t>(1, 200);
    const size_t countPiece = in.ConsumeIntegralInRange<size_t>(1, 200);
    const int32_t first = in.ConsumeIntegralInRange<int32_t>(1, 12);
    // `last` is never below `first`, so the window always holds at least one column.
    const int32_t last = in.ConsumeIntegralInRange<int32_t>(first, 16);
    const std::string data = in.ConsumeRemainingBytesAsString();

    // The walker fed in pieces and fed whole reports the same row ends.
    const FeedResult whole = FeedAll(data, quote, data.empty() ? 1 : data.size());
    const FeedResult pieces = FeedAll(data, quote, piece);
    Check(whole.ends.size() == pieces.ends.size() && whole.trailing == pieces.trailing &&
          whole.lastRowEnd == pieces.lastRowEnd && whole.inQuotes == pieces.inQuotes);
    // Expected line-end counts by kind, taken from the walker's row ends.
    LineEndTally expected;
    for (size_t i = 0; i < whole.ends.size(); ++i) {
        const RowEndInfo& a = whole.ends[i];
        const RowEndInfo& b = pieces.ends[i];
        Check(a.lineEndOffset == b.lineEndOffset && a.nextRowOffset == b.nextRowOffset && a.kind == b.kind);
        expected.crlf += a.kind == LineEndKind::kCrLf ? 1 : 0;
        expected.lf += a.kind == LineEndKind::kLf ? 1 : 0;
        expected.cr += a.kind == LineEndKind::kCr ? 1 : 0;
    }

    // The counter agrees with the walker, in any pieces.
    RowWalker counter(quote);
    counter.Reset(0, quote);
    LineEndTally tally;
    for (size_t at = 0; at < data.size(); at += countPiece) {
        counter.CountRowEnds(data.data() + at, std::min(countPiece, data.size() - at), tally);
    }
    const bool counterInQuotes = counter.InQuotes();
    // Finish adds only to the CR tally. For the totals to match, every CR LF and LF end must
    // already have been counted by CountRowEnds.
    const bool counterTrailing = counter.Finish([&](const RowEndInfo& info) {
        tally.cr += info.kind == LineEndKind::kCr ? 1 : 0;
        return true;
    });
    Check(tally.crlf == expected.crlf && tally.lf == expected.lf && tally.cr == expected.cr);
    Check(counter.RowEnds() == static_cast<int64_t>(whole.ends.size()));
    Check(counter.LastRowEndOffset() == whole.lastRowEnd && counterTrailing == whole.trailing);
    Check(counterInQuotes == whole.inQuotes);

    // The buffer walk cuts the same rows.
    const char* const begin = data.data();
    const char* const end = begin + data.size();
    const char* p = begin;
    size_t row = 0;
    // FindRowEnd gives where a row's text stops, and SkipRow where the next row starts. Because
    // next must exceed p, the loop always advances. For example, "a\r\nb" gives row 0 ending at 1
    // with the next row at 3, then row 1 running to the end as the trailing row.
    while (p < end) {
        const char* rowEnd = FindRowEnd(p, end, quote);
        Check(rowEnd >= p && rowEnd <= end);
        const char* next = SkipRow(p, end, quote);
        Check(next > p && next <= end);
        if (rowEnd < end) {
            Check(row < whole.ends.size());
            Check(whole.ends[row].lineEndOffset == rowEnd - begin);
            Check(whole.ends[row].nextRowOffset == next - begin);
        } else {
            // A row that reaches the buffer's end must come after every reported row end and be
            // counted as trailing.
            Check(row == whole.ends.size() && whole.trailing);
        }
        CheckRow(p, rowEnd, rule, first, last);
        p = next;
        ++row;
    }
    // The buffer walk must cut one row per row end, plus the trailing row.
    Check(row == whole.ends.size() + (whole.trailing ? 1 : 0));

    bool uniform = true;
    bool limit = false;
    const int32_t widest = CountMaxColumns(data.data(), data.size(), 1000, rule, uniform, &limit);
    // Must hold even for empty data. The `uniform` and `limit` outputs are not checked.
    Check(widest >= 1 && widest <= kMaxColumns);
    const size_t clean = SkipCleanBytes(data.data(), data.size());
    Check(clean <= data.size());
    // The returned prefix must fit in the data, and none of its bytes may be 0, 0x1E or 0x1F.
    for (size_t i = 0; i < clean; ++i) {
        const auto c = static_cast<uint8_t>(data[i]);
        Check(c != 0 && c != 0x1E && c != 0x1F);
    }
    return 0;
}
