// The bulk row-end counter against the row-by-row walk: the same counts, positions and state for random
// bytes fed in random pieces.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/reading/data_file.h"
#include "engine/reading/row_count_loop.h"
#include "engine/reading/row_walker.h"

namespace {

// What one walk leaves behind: the tallied line ends, the row-end count, the offset after the last
// row end, the quote and pending-CR state as the last byte left them, and what Finish returned.
struct WalkResult {
    LineEndTally tally;
    int64_t rows = 0;
    int64_t lastRowEnd = 0;
    bool inQuotes = false;
    bool pendingCr = false;
    bool unterminated = false;
};

// Feeds the bytes to a fresh walker in pieces of 1 to maxPiece bytes drawn from rng. Two calls
// given equally seeded generators cut the bytes at the same places, so only `feed`, the row-by-row
// Feed or the bulk CountRowEnds, differs between them.
template <typename FeedPiece>
WalkResult Walk(const std::string& bytes, char quote, std::mt19937& rng, size_t maxPiece, FeedPiece feed)
{
    RowWalker walker;
    walker.Reset(0, quote);
    WalkResult r;
    size_t at = 0;
    while (at < bytes.size()) {
        // The min keeps the last piece inside the string. For example, with maxPiece 200 and 30
        // bytes left, the piece is at most 30 bytes.
        const size_t piece = std::min(bytes.size() - at, 1 + rng() % maxPiece);
        feed(walker, bytes.data() + at, piece, r.tally);
        at += piece;
    }
    // Both flags are read before Finish is called, so they describe the bytes as fed.
    r.pendingCr = walker.HasPendingCr();
    r.inQuotes = walker.InQuotes();
    // A row end that Finish reports is tallied as a CR in both walks alike, so the tallies stay
    // comparable.
    r.unterminated = walker.Finish([&](const RowEndInfo&) {
        ++r.tally.cr;
        return true;
    });
    r.rows = walker.RowEnds();
    r.lastRowEnd = walker.LastRowEndOffset();
    return r;
}

TEST(RowCount, BulkCountMatchesTheRowByRowWalk)
{
    // The fixed seed makes every round's bytes, quote and piece cuts repeat from run to run.
    std::mt19937 rng(7);
    const char alphabet[] = {'a', 'b', ',', '"', '\r', '\n', '\'', ' '};
    for (int round = 0; round < 400; ++round) {
        std::string bytes(1 + rng() % 700, 'x');
        // The modulus runs from 4 to 7. A modulus of 4 draws only a, b, comma and double quote,
        // and larger ones add CR, LF and apostrophe.
        const int weightQuote = static_cast<int>(rng() % 4);
        for (char& c : bytes) {
            c = alphabet[rng() % (4 + weightQuote)];
            // About one byte in five is forced to CR or LF, so rows stay short and CR LF pairs are
            // common.
            if (rng() % 5 == 0) {
                c = rng() % 2 != 0 ? '\r' : '\n';
            }
        }
        // Rounds cycle through no quote, double quote and apostrophe.
        const char quote = round % 3 == 0 ? '\0' : (round % 3 == 1 ? '"' : '\'');
        const size_t maxPiece = 1 + rng() % 200;
        // Both generators take one seed, so the two walks split CR LF pairs and quotes across the
        // same piece edges.
        const uint32_t seed = rng();
        std::mt19937 a(seed);
        std::mt19937 b(seed);
        const WalkResult fed = Walk(bytes, quote, a, maxPiece,
                                    [](RowWalker& w, const char* p, size_t n, LineEndTally& t) {
                                        // Any kind other than CR LF or LF is counted as a CR.
                                        w.Feed(p, n, [&](const RowEndInfo& e) {
                                            if (e.kind == LineEndKind::kCrLf) {
                                                ++t.crlf;
                                            } else if (e.kind == LineEndKind::kLf) {
                                                ++t.lf;
                                            } else {
                                                ++t.cr;
                                            }
                                            return true;
                                        });
                                    });
        const WalkResult counted = Walk(bytes, quote, b, maxPiece,
                                        [](RowWalker& w, const char* p, size_t n, LineEndTally& t) {
                                            w.CountRowEnds(p, n, t);
                                        });
        SCOPED_TRACE(testing::Message() << "round " << round << ", quote " << int(quote) << ", pieces " << maxPiece);
        EXPECT_EQ(counted.tally.crlf, fed.tally.crlf);
        EXPECT_EQ(counted.tally.lf, fed.tally.lf);
        EXPECT_EQ(counted.tally.cr, fed.tally.cr);
        EXPECT_EQ(counted.rows, fed.rows);
        EXPECT_EQ(counted.lastRowEnd, fed.lastRowEnd);
        EXPECT_EQ(counted.inQuotes, fed.inQuotes);
        EXPECT_EQ(counted.pendingCr, fed.pendingCr);
        EXPECT_EQ(counted.unterminated, fed.unterminated);

        // Both builds of the counter, on the whole range at once, agree with each other.
        RowCountState plain{quote, false, false, 0, 0, 0, 0};
        // Both counters start from the same state, with no rows, no quote open and no CR pending.
        RowCountState wide = plain;
        LineEndTally plainTally;
        LineEndTally wideTally;
        CountRowEndsLoop(plain, bytes.data(), bytes.size(), plainTally,
                         [](const char* p, size_t n, char q) { return row_count::MasksOf(p, n, q); });
        // The wide counter's results are compared only when it returns true.
        if (CountRowEndsWide(wide, bytes.data(), bytes.size(), wideTally)) {
            EXPECT_EQ(wide.rows, plain.rows);
            EXPECT_EQ(wide.lastRowEnd, plain.lastRowEnd);
            EXPECT_EQ(wide.inQuotes, plain.inQuotes);
            EXPECT_EQ(wide.pendingCr, plain.pendingCr);
            EXPECT_EQ(wideTally.crlf, plainTally.crlf);
            EXPECT_EQ(wideTally.lf, plainTally.lf);
            EXPECT_EQ(wideTally.cr, plainTally.cr);
        }
        // The whole-range counter leaves a trailing CR pending instead of counting it, while the
        // walk's Finish counts that row. For example, "a\r" gives plain.rows 0 with a CR pending,
        // but fed.rows 1.
        EXPECT_EQ(plain.rows + (plain.pendingCr ? 1 : 0), fed.rows);
    }
}

// A quote character that is a CR or an LF (a side-car's rule may name one) can only end rows: the bulk
// counter, the row-by-row walk and the buffer walk all cut the same rows, as if there were no quote.
TEST(RowCount, ALineBreakAsQuoteCharacterCutsRowsLikeNoQuote)
{
    const std::string bytes = "a,b,\"c\r\nd\"\r\ne,f\rg\n";  // found by the row fuzzer
    for (char quote : {'\r', '\n'}) {
        SCOPED_TRACE(testing::Message() << "quote " << int(quote));
        std::vector<int64_t> ends;
        RowWalker fed(quote);
        fed.Feed(bytes.data(), bytes.size(), [&](const RowEndInfo& e) {
            ends.push_back(e.nextRowOffset);
            return true;
        });
        // Finish returns false because the bytes end on a line end.
        EXPECT_FALSE(fed.Finish([](const RowEndInfo&) { return true; }));
        // Every line end cuts a row: CR LF after c ends at 8, CR LF after d and the quote at 12,
        // the lone CR after f at 16, and the LF after g at 18.
        EXPECT_EQ(ends, (std::vector<int64_t>{8, 12, 16, 18}));

        RowWalker counted(quote);
        LineEndTally tally;
        counted.CountRowEnds(bytes.data(), bytes.size(), tally);
        EXPECT_EQ(counted.RowEnds(), 4);
        EXPECT_EQ(tally.crlf, 2);
        EXPECT_EQ(tally.cr, 1);
        EXPECT_EQ(tally.lf, 1);
        EXPECT_EQ(counted.LastRowEndOffset(), 18);

        std::vector<int64_t> skipped;
        // SkipRow returns the start of the next row, so stepping it to the end must yield the same
        // offsets as nextRowOffset.
        for (const char* p = bytes.data(); p < bytes.data() + bytes.size();) {
            p = SkipRow(p, bytes.data() + bytes.size(), quote);
            skipped.push_back(p - bytes.data());
        }
        EXPECT_EQ(skipped, ends);
    }
}

}  // namespace

namespace {

TEST(RowCount, UnsupportedBytesAreFoundWhereverTheyLie)
{
    // The bad byte is tried at every position of lengths just below, at and above 64, and of a
    // longer one.
    for (size_t length : {1u, 63u, 64u, 65u, 200u}) {
        for (size_t at = 0; at < length; ++at) {
            for (char bad : {'\0', '\x1E', '\x1F'}) {
                std::string bytes(length, 'a');
                bytes[at] = bad;
                ASSERT_TRUE(ReplaceUnsupportedBytes(bytes.data(), bytes.size(), ' ')) << length << " " << at;
                std::string expected(length, 'a');
                expected[at] = ' ';
                ASSERT_EQ(bytes, expected);
            }
        }
        // 0x1D is not replaced, so a string made only of it reports no replacement.
        std::string clean(length, '\x1D');
        EXPECT_FALSE(ReplaceUnsupportedBytes(clean.data(), clean.size(), ' '));
    }
}

}  // namespace
