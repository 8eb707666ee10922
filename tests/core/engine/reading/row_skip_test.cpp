// Long row skips (counted a block at a time) land where the row-by-row walk lands.
#include "engine/reading/row_walker.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// The walk SkipRows must agree with: one row at a time.
const char* SkipRowByRow(const char* pos, const char* end, char quote, int64_t count, int64_t& skipped)
{
    skipped = 0;
    while (skipped < count && pos < end) {
        pos = SkipRow(pos, end, quote);
        ++skipped;
    }
    return pos;
}

// Rows of letters and separators with quoted fields (some holding line breaks, some running over many
// kilobytes), empty rows and all three line ends, plus line ends placed on and around the 16 KB marks.
std::string MakeRows(uint32_t seed, size_t size)
{
    std::mt19937 random(seed);
    std::string text;
    auto lineEnd = [&] {
        switch (random() % 3) {
        case 0:
            text += "\r\n";
            break;
        case 1:
            text += '\n';
            break;
        default:
            text += '\r';
            break;
        }
    };
    while (text.size() < size) {
        const uint32_t kind = random() % 20;
        if (kind == 0) {
            lineEnd();  // an empty row
            continue;
        }
        if (kind == 1) {
            // A quoted field long enough to cross a block, with line breaks inside.
            text += '"';
            const size_t length = 1000 + random() % 40000;
            for (size_t i = 0; i < length; ++i) {
                text += (i % 97 == 0) ? '\n' : (i % 89 == 0 ? '\r' : 'q');
            }
            text += "\",x";
        } else if (kind == 2) {
            text += "a\"b\"\"c\nd\",e";  // a quote mid-field and a quoted line break
        } else if (kind == 3) {
            // Pad so that the line end falls exactly on a 16 KB mark (a CR LF split across two blocks).
            const size_t mark = (text.size() / 16384 + 1) * 16384 - 1;
            text.append(mark - text.size(), 'p');
        } else {
            const size_t fields = 1 + random() % 8;
            for (size_t f = 0; f < fields; ++f) {
                text.append(1 + random() % 30, static_cast<char>('a' + random() % 26));
                text += ',';
            }
        }
        lineEnd();
    }
    if (random() % 2 == 0) {
        text += "last row without a line end";
    }
    return text;
}

TEST(RowSkip, LongSkipsLandWhereTheRowByRowWalkLands)
{
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        const std::string text = MakeRows(seed, 300000);
        for (const char quote : {'"', '\0'}) {
            const char* const begin = text.data();
            const char* const end = begin + text.size();
            int64_t rows = 0;
            SkipRowByRow(begin, end, quote, INT64_MAX, rows);
            ASSERT_GT(rows, 100) << seed;
            for (const int64_t count : {int64_t{0}, int64_t{1}, int64_t{32}, int64_t{33}, int64_t{200}, int64_t{1000},
                                        rows / 3, rows / 2, rows - 1, rows, rows + 7, INT64_MAX}) {
                int64_t expectedSkipped = 0;
                const char* expected = SkipRowByRow(begin, end, quote, count, expectedSkipped);
                int64_t skipped = -1;
                const char* got = SkipRows(begin, end, quote, count, &skipped);
                EXPECT_EQ(got - begin, expected - begin)
                    << "seed " << seed << " quote " << int(quote) << " count " << count;
                EXPECT_EQ(skipped, expectedSkipped) << "seed " << seed << " count " << count;
            }
            // From a row start inside the text, as the views skip from a segment's first row.
            const char* middle = SkipRowByRow(begin, end, quote, rows / 4, rows);
            for (const int64_t count : {int64_t{40}, int64_t{5000}}) {
                int64_t expectedSkipped = 0;
                const char* expected = SkipRowByRow(middle, end, quote, count, expectedSkipped);
                EXPECT_EQ(SkipRows(middle, end, quote, count) - begin, expected - begin) << seed;
            }
        }
    }
}

TEST(RowSkip, CrEndingABlockIsOneLineEndWithTheLfAfterIt)
{
    // Rows of 16 KB whose CR LF straddles each block boundary, then CR-alone rows on the boundary.
    std::string text;
    for (int i = 0; i < 8; ++i) {
        text.append(16383 - (text.size() % 16384), 'x');
        text += i % 2 == 0 ? "\r\n" : "\r";
        for (int k = 0; k < 50; ++k) {
            text += "r\n";
        }
    }
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (int64_t count = 30; count < 420; count += 17) {
        int64_t expectedSkipped = 0;
        const char* expected = SkipRowByRow(begin, end, '"', count, expectedSkipped);
        int64_t skipped = 0;
        EXPECT_EQ(SkipRows(begin, end, '"', count, &skipped) - begin, expected - begin) << count;
        EXPECT_EQ(skipped, expectedSkipped) << count;
    }
}

}  // namespace
