// Row ends found by the row walker: quoted line breaks, CR LF pairs and pieces of any size.
#include "engine/reading/row_walker.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// One row end as both walkers report it: lineEnd is the offset of the first line-break byte, next
// is the offset just past the break (past the LF of a CR LF pair), and kind tells which break it
// was. The defaulted == lets whole vectors of rows be compared directly.
struct Row {
    int64_t lineEnd;
    int64_t next;
    LineEndKind kind;
    friend bool operator==(const Row&, const Row&) = default;
};

// A plain reference: walks the whole text at once, byte by byte.
std::vector<Row> ReferenceRows(const std::string& text, char quote, bool& partialLast)
{
    std::vector<Row> rows;
    // Parity of quote bytes seen so far: a doubled quote flips it twice and leaves it unchanged,
    // and quote 0 turns quoting off because no byte is tested against it.
    bool in = false;
    size_t rowStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0 && c == quote) {
            in = !in;
            continue;
        }
        // A line break inside quotes belongs to the cell, so only unquoted breaks end a row.
        if ((c == '\r' || c == '\n') && !in) {
            Row r{static_cast<int64_t>(i), 0, LineEndKind::kLf};
            // A CR followed by an LF is one kCrLf end, and i steps onto the LF so that it is not
            // reported again as its own kLf row; for "a\r\nb" this gives {1, 3, kCrLf}.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                r.kind = LineEndKind::kCrLf;
                ++i;
            } else if (c == '\r') {
                r.kind = LineEndKind::kCr;
            }
            r.next = static_cast<int64_t>(i + 1);
            rows.push_back(r);
            rowStart = i + 1;
        }
    }
    // True when bytes follow the last row end: "a\nb" ends with rowStart 2 < 3, while empty text
    // or text ending on a break gives false.
    partialLast = rowStart < text.size();
    return rows;
}

// Feeds the text to one RowWalker in pieces of `piece` bytes and collects every row end. The
// callback always returns true, so each Feed must consume its whole piece; Finish then reports
// anything still held and returns whether a partial last row remains.
std::vector<Row> WalkInPieces(const std::string& text, char quote, size_t piece, bool& partialLast)
{
    std::vector<Row> rows;
    RowWalker walker;
    // A base offset of 0 makes reported offsets equal text indices; the stop-and-resume test uses
    // a base of 100 to show the shift.
    walker.Reset(0, quote);
    auto collect = [&](const RowEndInfo& e) {
        rows.push_back({e.lineEndOffset, e.nextRowOffset, e.kind});
        return true;
    };
    for (size_t pos = 0; pos < text.size(); pos += piece) {
        // The last piece is shorter when the text size is not a multiple of piece.
        const size_t n = std::min(piece, text.size() - pos);
        EXPECT_EQ(walker.Feed(text.data() + pos, n, collect), n);
    }
    partialLast = walker.Finish(collect);
    return rows;
}

// FindRowEnd returns the first unquoted line-break byte, or the end pointer when there is none.
// For "\"a\nb\",c\nx" with quote '"' the LF at 2 is quoted and the one at 7 ends the row; with
// quote 0 the LF at 2 wins.
TEST(RowWalker, FindRowEndHonoursQuotes)
{
    struct Case {
        const char* text;
        char quote;
        size_t expected;  // offset of the row end
    } const cases[] = {
        {"abc\ndef", 0, 3},
        {"abc", 0, 3},
        {"\"a\nb\",c\nx", '"', 7},
        {"\"a\nb\",c\nx", 0, 2},
        {"\"a\"\"\nb\"\rx", '"', 7},             // a doubled quote keeps the parity
        {"\"never closed\nstill\r\n", '"', 21},  // an unclosed quote swallows the rest
        {"'x\r\ny'\r\n", '\'', 6},
    };
    for (const auto& c : cases) {
        const std::string text = c.text;
        const char* end = FindRowEnd(text.data(), text.data() + text.size(), c.quote);
        EXPECT_EQ(static_cast<size_t>(end - text.data()), c.expected) << text;
    }
}

// Each SkipRow call moves past one row and its single line end: "a\r\n" goes to 3, the lone "\n"
// to 4, "b\r" to 6, and "c", which has no break, goes to the end.
TEST(RowWalker, SkipRowStepsOverOneLineEnd)
{
    const std::string text = "a\r\n\nb\rc";
    const char* end = text.data() + text.size();
    const char* p = text.data();
    p = SkipRow(p, end, 0);
    EXPECT_EQ(p - text.data(), 3);
    p = SkipRow(p, end, 0);  // the empty row
    EXPECT_EQ(p - text.data(), 4);
    p = SkipRow(p, end, 0);
    EXPECT_EQ(p - text.data(), 6);
    p = SkipRow(p, end, 0);
    EXPECT_EQ(p, end);
}

TEST(RowWalker, CrLfSplitAcrossPiecesIsOneLineEnd)
{
    const std::string text = "ab\r\ncd\r\n";
    RowWalker walker;
    std::vector<RowEndInfo> ends;
    auto collect = [&](const RowEndInfo& e) {
        ends.push_back(e);
        return true;
    };
    // A CR as the last byte of a piece stays pending because the next piece may start with its LF;
    // nothing is reported until that is known.
    walker.Feed(text.data(), 3, collect);  // "ab\r"
    EXPECT_TRUE(walker.HasPendingCr());
    EXPECT_TRUE(ends.empty());
    walker.Feed(text.data() + 3, text.size() - 3, collect);
    // The text ends on a row end, so Finish reports no partial row; the second end's nextRowOffset
    // of 8 shows the split pair still counted as two bytes.
    EXPECT_FALSE(walker.Finish(collect));
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].kind, LineEndKind::kCrLf);
    EXPECT_EQ(ends[0].nextRowOffset, 4);
    EXPECT_EQ(ends[1].nextRowOffset, 8);
}

TEST(RowWalker, CrAtTheVeryEndIsReportedByFinish)
{
    RowWalker walker;
    int ends = 0;
    auto count = [&](const RowEndInfo& e) {
        EXPECT_EQ(e.kind, LineEndKind::kCr);
        ++ends;
        return true;
    };
    walker.Feed("x\r", 2, count);
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(walker.Finish(count));
    EXPECT_EQ(ends, 1);
    // Only Finish can tell that a trailing CR stands alone; after it the last row end sits just
    // past the CR.
    EXPECT_EQ(walker.LastRowEndOffset(), 2);
}

TEST(RowWalker, StopAndResumeGivesTheSameRows)
{
    const std::string text = "a\r\nb\nc\rd\r\n\"e\nf\"\n";
    RowWalker walker;
    walker.Reset(100, '"');
    std::vector<int64_t> next;
    size_t pos = 0;
    while (pos < text.size()) {
        // Returning false stops the walk after the row just reported, and Feed returns the bytes
        // it consumed, so the loop resumes right there. Traced from base 100: CR LF at 1–2 gives
        // 103, the LF at 4 gives 105, the lone CR at 6 gives 107, the CR LF at 8–9 gives 110, and
        // the quoted LF at 12 is skipped until the LF at 15 gives 116.
        pos += walker.Feed(text.data() + pos, text.size() - pos, [&](const RowEndInfo& e) {
            next.push_back(e.nextRowOffset);
            return false;  // one row per call
        });
    }
    walker.Finish([&](const RowEndInfo& e) {
        next.push_back(e.nextRowOffset);
        return true;
    });
    EXPECT_EQ(next, (std::vector<int64_t>{103, 105, 107, 110, 116}));
}

TEST(RowWalker, AnyPieceSizeMatchesTheReference)
{
    std::mt19937 rng(12345);
    // '"' and '\r' each appear twice, which makes quotes and CR LF pairs more frequent; the fixed
    // seed keeps every run identical.
    const char alphabet[] = {'a', ',', '"', '\r', '\n', 'b', '"', '\r'};
    for (int round = 0; round < 200; ++round) {
        std::string text;
        const int len = static_cast<int>(rng() % 60);
        for (int i = 0; i < len; ++i) {
            text += alphabet[rng() % sizeof(alphabet)];
        }
        // '\0' means no quoting, so each text is checked both unquoted and quoted.
        for (char quote : {'\0', '"'}) {
            bool refPartial = false;
            const auto expected = ReferenceRows(text, quote, refPartial);
            // Pieces of 1 split every CR LF pair across Feed calls, while 4096 exceeds the longest
            // text of 59 bytes and covers it in one call.
            for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{7}, size_t{4096}}) {
                bool partial = false;
                EXPECT_EQ(WalkInPieces(text, quote, piece, partial), expected) << "piece " << piece;
                EXPECT_EQ(partial, refPartial);
            }
            // The buffer form walks the same rows.
            const char* p = text.data();
            const char* end = p + text.size();
            size_t k = 0;
            while (p < end) {
                const char* rowEnd = FindRowEnd(p, end, quote);
                // End means no complete row remains; a trailing partial row has no entry in
                // expected.
                if (rowEnd == end) {
                    break;
                }
                ASSERT_LT(k, expected.size());
                EXPECT_EQ(rowEnd - text.data(), expected[k].lineEnd);
                // SkipRow starts again from the row start, not from rowEnd, so it must find the
                // same line end on its own.
                p = SkipRow(p, end, quote);
                EXPECT_EQ(p - text.data(), expected[k].next);
                ++k;
            }
            EXPECT_EQ(k, expected.size());
        }
    }
}

TEST(RowWalker, LongQuotedCellIsScannedOnce)
{
    // A multi-line cell of many short lines: the scan must stay linear (a rescan from the row start at
    // every embedded line break would take quadratic time here).
    std::string text = "\"";
    // About 400,000 bytes fed in 64 KiB pieces, so the single quoted cell crosses several piece
    // boundaries.
    for (int i = 0; i < 200000; ++i) {
        text += "x\n";
    }
    text += "\",end\n";
    bool partial = false;
    const auto rows = WalkInPieces(text, '"', 1 << 16, partial);
    // Every LF but the last lies inside the quotes, so the final LF closes the only row, and that
    // row ends at the text size.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].next, static_cast<int64_t>(text.size()));
    EXPECT_FALSE(partial);
}

}  // namespace
