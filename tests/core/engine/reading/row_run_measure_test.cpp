// The 64-byte row walk and the run measure against the plain row walk (FindRowEnd, LineEndAt) and
// CountMaxColumns, line ends by kind included, over random bytes rich in quotes, separators and line
// breaks of every kind, under each rule kind and at every goal.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/common/run_pool.h"
#include "engine/reading/row_run_measure.h"
#include "engine/reading/row_walker.h"
#include "engine/reading/tokenizer.h"

namespace {

// The plain walk's view of a run. widest and uniform come from CountMaxColumns over the run's
// bytes.
struct Reference {
    size_t length = 0;
    int64_t rows = 0;
    int32_t widest = 1;
    bool uniform = true;
    RowRunEnd end = RowRunEnd::kLineEnd;
    LineEndTally lineEnds;
};

// `where` names the rule, the goal and the bytes, so any failure can be reproduced.
void ExpectSameLineEnds(const LineEndTally& got, const LineEndTally& want, const std::string& where)
{
    EXPECT_EQ(got.crlf, want.crlf) << where;
    EXPECT_EQ(got.lf, want.lf) << where;
    EXPECT_EQ(got.cr, want.cr) << where;
}

// The run as the row-by-row walk and CountMaxColumns give it.
Reference ReferenceRun(const std::string& bytes, size_t goal, char quote, const TokenizerRule& rule)
{
    Reference r;
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    const char* p = begin;
    int lineEnd = 0;
    while (p < end) {
        // FindRowEnd stops where the row ends, honouring the quote. LineEndAt then sets lineEnd to
        // 2 for CR LF, 1 for a lone CR or LF, and 0 where the data simply ends.
        const char* rowEnd = FindRowEnd(p, end, quote);
        LineEndAt(rowEnd, end, lineEnd);
        p = rowEnd + lineEnd;
        ++r.rows;
        if (lineEnd == 2) {
            ++r.lineEnds.crlf;
        } else if (lineEnd == 1) {
            ++(*rowEnd == '\r' ? r.lineEnds.cr : r.lineEnds.lf);
        }
        // The run stops after the first row whose end reaches the goal, but only while data
        // remains. Goal 0 stops after one row, and goal length+5 walks everything.
        if (p < end && static_cast<size_t>(p - begin) >= goal) {
            break;
        }
    }
    r.length = static_cast<size_t>(p - begin);
    // Data left over means the goal cut the run at a row end. Otherwise a last row with no line
    // end gives kNoLineEnd, while empty data or data ending on a line end gives kLineEnd.
    r.end = p < end ? RowRunEnd::kRowEnd : (r.rows > 0 && lineEnd == 0 ? RowRunEnd::kNoLineEnd : RowRunEnd::kLineEnd);
    // Columns are counted over the run's bytes and rows only, and CountMaxColumns fills uniform as
    // it goes.
    r.widest = CountMaxColumns(begin, r.length, r.rows, rule, r.uniform);
    return r;
}

// Each byte is drawn uniformly from the alphabet, so repeats weight it. In "ab,,,..." three commas
// make a comma three times as likely as an a.
std::string RandomBytes(std::mt19937& rng, size_t length, const std::string& alphabet)
{
    std::string s(length, ' ');
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    for (char& c : s) {
        c = alphabet[pick(rng)];
    }
    return s;
}

TEST(RowRunMeasureTest, MatchesThePlainWalkUnderEveryRule)
{
    struct RuleCase {
        const char* name;
        TokenizerRule rule;
        const char* alphabet;
    };
    // Each alphabet leans on its rule's separator, quote and line breaks. Even fixed widths and
    // not split get quotes and breaks, because rows are still cut by the row quote character.
    const std::vector<RuleCase> rules = {
        {"comma, quote", TokenizerRule::Separated(kRuleCharDelimited, ",", '"', false), "ab,,,\"\"\r\n\n  x"},
        {"comma, no quote", TokenizerRule::Separated(kRuleCharDelimited, ",", 0, false), "ab,,,\"\r\n\n"},
        {"tab, consecutive", TokenizerRule::Separated(kRuleCharDelimited, "\t", '"', true), "a\t\t\"\r\n\nb"},
        {"text separator", TokenizerRule::Separated(kRuleTextDelimited, "::", '\'', false), "a::::''\r\n\nb"},
        {"fixed widths", TokenizerRule::FixedWidths({2, 3}), "ab \"\r\n\n"},
        {"not split", TokenizerRule::NotSplit(), "ab,\"\r\n"},
    };
    std::mt19937 rng(19);
    for (const RuleCase& rc : rules) {
        // RowQuoteChar turns the rule's quote into the character that both the reference and the
        // measure cut rows with.
        const char quote = RowQuoteChar(rc.rule.quote);
        for (int trial = 0; trial < 400; ++trial) {
            // Lengths around the 64-byte blocks, so that CR LF pairs and quotes straddle block edges.
            const size_t length = trial < 200 ? static_cast<size_t>(trial) : 60 + rng() % 400;
            const std::string bytes = RandomBytes(rng, length, rc.alphabet);
            // The goals are the start, the first byte, either side of 64, the middle, and past the
            // end. A goal past the end measures all the data.
            for (const size_t goal : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, length / 2, length + 5}) {
                const Reference want = ReferenceRun(bytes, goal, quote, rc.rule);
                const RowRun got = MeasureRowRun(bytes.data(), bytes.size(), goal, quote, rc.rule);
                const std::string where = std::string(rc.name) + " goal " + std::to_string(goal) + " bytes [" + bytes +
                                          "]";
                ASSERT_EQ(got.length, want.length) << where;
                ASSERT_EQ(got.rows, want.rows) << where;
                ASSERT_EQ(got.widestRow, want.widest) << where;
                ASSERT_EQ(got.uniform, want.uniform) << where;
                ASSERT_EQ(got.end, want.end) << where;
                ExpectSameLineEnds(got.lineEnds, want.lineEnds, where);
                // As the front of a longer stream: the same rows but an unfinished last one, which is
                // left for the bytes that follow.
                const RowRun front = MeasureRowRun(bytes.data(), bytes.size(), goal, quote, rc.rule, true);
                // Measuring the bytes that front left behind, from goal 0, shows whether that tail
                // is one unfinished row.
                const RowRun rest = MeasureRowRun(bytes.data() + front.length, bytes.size() - front.length, 0, quote,
                                                  rc.rule);
                const bool unfinished = rest.end == RowRunEnd::kNoLineEnd || rest.crAtEnd;
                // kMore means front held back an unfinished last row. That row must run to the end
                // of the bytes, and front's counts must match the reference over only the bytes it
                // kept.
                if (front.end == RowRunEnd::kMore) {
                    ASSERT_TRUE(unfinished && rest.length == bytes.size() - front.length) << where;
                    const Reference head = ReferenceRun(bytes.substr(0, front.length), goal, quote, rc.rule);
                    ASSERT_EQ(front.rows, head.rows) << where;
                    ASSERT_EQ(front.widestRow, head.widest) << where;
                    ASSERT_EQ(front.uniform, head.uniform) << where;
                    ExpectSameLineEnds(front.lineEnds, head.lineEnds, where);
                } else if (front.end == RowRunEnd::kRowEnd) {
                    ASSERT_EQ(front.length, got.length) << where;
                    ASSERT_EQ(front.rows, got.rows) << where;
                    ExpectSameLineEnds(front.lineEnds, got.lineEnds, where);
                } else {
                    ASSERT_EQ(front.length, bytes.size()) << where;
                    ASSERT_EQ(front.end, RowRunEnd::kLineEnd) << where;
                    ASSERT_FALSE(front.crAtEnd) << where;
                }
            }
        }
    }
}

TEST(RowRunMeasureTest, ReportsHowTheDataEnds)
{
    const TokenizerRule comma = TokenizerRule::Separated(kRuleCharDelimited, ",", '"', false);
    struct EndCase {
        const char* name;
        std::string bytes;
        RowRunEnd end;
        bool crAtEnd;
        bool openQuote;
        size_t lastRowStart;
    };
    // "a\nc\r" still ends on a line end, but crAtEnd flags the trailing CR. In "a\n\"b\n" the open
    // quote swallows the final LF, so the last row, starting at 2, has no line end.
    const std::vector<EndCase> cases = {
        {"line end", "a,b\nc\n", RowRunEnd::kLineEnd, false, false, 4},
        {"CR LF", "a\r\nc\r\n", RowRunEnd::kLineEnd, false, false, 3},
        {"lone CR last", "a\nc\r", RowRunEnd::kLineEnd, true, false, 2},
        {"no line end", "a\nbc", RowRunEnd::kNoLineEnd, false, false, 2},
        {"open quote swallows the line end", "a\n\"b\n", RowRunEnd::kNoLineEnd, false, true, 2},
        {"empty", "", RowRunEnd::kLineEnd, false, false, 0},
    };
    for (const EndCase& c : cases) {
        // The goal is the data length, so each case is measured as a single run.
        const RowRun run = MeasureRowRun(c.bytes.data(), c.bytes.size(), c.bytes.size(), '"', comma);
        EXPECT_EQ(run.end, c.end) << c.name;
        EXPECT_EQ(run.crAtEnd, c.crAtEnd) << c.name;
        EXPECT_EQ(run.openQuote, c.openQuote) << c.name;
        EXPECT_EQ(run.lastRowStart, c.lastRowStart) << c.name;
        EXPECT_EQ(run.length, c.bytes.size()) << c.name;
    }
}

// A run measured in pieces side by side is the run measured in one walk, whatever the piece count: rows
// that straddle the cuts, quoted cells with line breaks longer than a piece, CR LF pairs cut in two, rows of
// other widths before, after and among even ones, and every way the data can end.
TEST(RowRunMeasureTest, MeasuredInPiecesIsMeasuredInOneWalk)
{
    std::mt19937 rng(23);
    // Repeats one row `rows` times.
    const auto even = [](size_t rows, const std::string& row) {
        std::string s;
        for (size_t i = 0; i < rows; ++i) {
            s += row;
        }
        return s;
    };
    // This gives 60,000 rows of 9 bytes each (540,000 bytes), all three columns wide.
    const std::string rows = even(60000, "aa,bb,c\r\n");
    // The quoted cell holds 50,000 CR LF breaks, 450,000 bytes between its quotes, which is far
    // longer than a piece.
    const std::string longCell = "x,\"" + even(50000, "in\r\nside,") + "\"\n";
    struct DataCase {
        const char* name;
        std::string bytes;
    };
    const std::vector<DataCase> data = {
        {"random bytes", RandomBytes(rng, 1300000, "ab,,,\"\"\r\n\n  x")},
        {"even rows", rows},
        {"one-column rows, then even ones", even(30000, "a\n") + rows},
        {"a narrower row among even ones",
         rows.substr(0, size_t{9} * 31000) + "a,b\n" + rows.substr(size_t{9} * 31000)},
        {"a wider row at the end", rows + "a,b,c,d\n"},
        // Cut in two, each piece is even on its own.
        {"narrower rows from the middle on", rows + even(134996, "a,b\n")},
        {"one-column rows between even ones", rows + even(100000, "a\n") + rows},
        {"quoted line breaks longer than a piece", rows + longCell + rows + longCell},
        {"one row longer than several pieces", std::string(900000, 'x') + "\n" + rows},
        {"only one row, without line end", std::string(900000, 'x')},
        {"LF rows, a lone CR last", even(200000, "1,2\n") + "3,4\r"},
        {"no line end last", rows + "a,b"},
        {"an open quote last", rows + "a,\"b\nc"},
    };
    const TokenizerRule comma = TokenizerRule::Separated(kRuleCharDelimited, ",", '"', false);
    const TokenizerRule commaNoQuote = TokenizerRule::Separated(kRuleCharDelimited, ",", 0, false);
    // Four workers measure the pieces side by side.
    RunPool pool(4);
    for (const DataCase& d : data) {
        for (const TokenizerRule* rule : {&comma, &commaNoQuote}) {
            const char quote = RowQuoteChar(rule->quote);
            for (const bool more : {false, true}) {
                // The single walk with the goal at the data length is the expected result,
                // computed for both values of more.
                const RowRun want = MeasureRowRun(d.bytes.data(), d.bytes.size(), d.bytes.size(), quote, *rule, more);
                for (const size_t pieces : {size_t{2}, size_t{3}, size_t{5}}) {
                    // stopped starts true, so the assertion below shows that MeasureRowRunInPieces
                    // cleared it.
                    bool stopped = true;
                    const RowRun got = MeasureRowRunInPieces(d.bytes.data(), d.bytes.size(), quote, *rule, more, pool,
                                                             pieces, stopped);
                    const std::string where = std::string(d.name) + (quote != 0 ? ", quoted" : ", no quote") +
                                              (more ? ", more follows, " : ", ") + std::to_string(pieces) + " pieces";
                    ASSERT_FALSE(stopped) << where;
                    EXPECT_EQ(got.length, want.length) << where;
                    EXPECT_EQ(got.rows, want.rows) << where;
                    EXPECT_EQ(got.widestRow, want.widestRow) << where;
                    EXPECT_EQ(got.narrowestRow, want.narrowestRow) << where;
                    EXPECT_EQ(got.uniform, want.uniform) << where;
                    EXPECT_EQ(got.columnLimitReached, want.columnLimitReached) << where;
                    EXPECT_EQ(got.end, want.end) << where;
                    EXPECT_EQ(got.crAtEnd, want.crAtEnd) << where;
                    EXPECT_EQ(got.openQuote, want.openQuote) << where;
                    EXPECT_EQ(got.lastRowStart, want.lastRowStart) << where;
                    ExpectSameLineEnds(got.lineEnds, want.lineEnds, where);
                }
            }
        }
    }
}

// The separator count of a row is a bit count of the block's separator mask: every bit position counts,
// the highest included, whether or not the build targets the popcount instruction.
TEST(RowRunMeasureTest, CountsTheSetBitsOfAnyMask)
{
    // The fixed masks cover zero, all ones, each end bit alone, alternating bits and byte
    // patterns. ANDing two random words adds sparser masks, with about 16 bits set on average.
    std::mt19937_64 rng(11);
    std::vector<uint64_t> masks = {0,
                                   ~uint64_t{0},
                                   uint64_t{1},
                                   uint64_t{1} << 63,
                                   0x5555555555555555ULL,
                                   0xAAAAAAAAAAAAAAAAULL,
                                   0x8000000000000001ULL,
                                   0x00FF00FF00FF00FFULL};
    for (int i = 0; i < 200; ++i) {
        masks.push_back(rng() & rng());
    }
    for (const uint64_t mask : masks) {
        uint32_t bits = 0;
        // The reference count checks one bit at a time, bit 63 included.
        for (int b = 0; b < 64; ++b) {
            bits += static_cast<uint32_t>((mask >> b) & 1);
        }
        EXPECT_EQ(row_blocks::PopCount64(mask), bits) << std::hex << mask;
    }
}

}  // namespace
