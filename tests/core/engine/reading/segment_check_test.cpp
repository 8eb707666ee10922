// What a segment's check covers: its bytes as they lie in the file, 0x00, 0x1E and 0x1F included, for the
// scan, the open's first block and every reader, whatever byte the settings replace them by.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reading/data_file.h"
#include "engine/reading/plain_file_reader.h"
#include "engine/reading/stored_rows.h"
#include "engine/side_cars/file_context.h"
#include "tests/core/open_test_support.h"

namespace {

using testutil::OpenFixture;

// Rows "r<i>,some text <i>" of which a few hold a 0x00, 0x1E or 0x1F byte in their second cell.
std::string RowsHoldingUnsupportedBytes(int rows)
{
    std::string bytes;
    for (int i = 1; i <= rows; ++i) {
        std::string cell = "some text " + std::to_string(i);
        if (i % 40 == 3) {
            cell[5] = i % 3 == 0 ? '\0' : i % 3 == 1 ? '\x1e' : '\x1f';
        }
        bytes += "r" + std::to_string(i) + "," + cell + "\n";
    }
    return bytes;
}

// Writes `bytes` at `offset` of the file at `path` in place: the same file, its size kept.
void RewriteInPlace(const std::string& path, int64_t offset, const std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

bool AnyUnsupportedIn(std::string_view bytes)
{
    return HoldsUnsupportedBytes(bytes.data(), bytes.size());
}

class SegmentCheckTest : public OpenFixture {
protected:
    SegmentCheckTest() { shell.settings.ReplaceNullsWith = '#'; }

    const ReadSizes sizes{256, 1u << 16};
};

// The scan gives every segment its check, those holding the bytes every read replaces too, and each reads
// back through the readers; the open's first block the same way.
TEST_F(SegmentCheckTest, EverySegmentHoldingBytesEveryReadReplacesHasItsCheck)
{
    const std::string bytes = RowsHoldingUnsupportedBytes(600);
    boxes.PushAnswer(platform::IDYES);
    auto doc = OpenScanned(bytes, sizes);
    ASSERT_NE(doc, nullptr);
    const RowIndex index = IndexOf(*doc);
    ASSERT_GT(index.size(), 8u);
    int holding = 0;
    for (const CSegmentOffset& s : index) {
        const std::string_view stored(bytes.data() + s.offset, static_cast<size_t>(s.byteLength));
        EXPECT_EQ(s.Holds(CSegmentOffset::kHoldsUnsupportedBytes), AnyUnsupportedIn(stored)) << s.firstRow;
        holding += AnyUnsupportedIn(stored) ? 1 : 0;
    }
    ASSERT_GT(holding, 3) << "the first segment among them";
    ASSERT_TRUE(index.front().Holds(CSegmentOffset::kHoldsUnsupportedBytes));
    testutil::ExpectIndexSound(*doc, static_cast<int64_t>(bytes.size()));
    const testutil::Rows rows = testutil::DocumentRows(*doc, 1, 600);
    ASSERT_EQ(rows.size(), 600u);
    EXPECT_EQ(rows[2], (std::vector<std::string>{"r3", "some #ext 3"}));
    EXPECT_FALSE(doc->indexMismatchFound.load());
}

// Every reader of a segment: what it reads of the file as indexed, and whether it found the bytes to be
// other than the ones indexed.
struct SegmentReader {
    const char* name;
    // Reads segment `s`, entry `k` of `doc`'s index; false when the reader refused its bytes.
    std::function<bool(CVantrelDoc& doc, const CSegmentOffset& s, size_t k)> read;
};

// Serves every row of `s` through `rows`, from its first; false when one is refused.
template <typename Rows>
bool ServesEveryRow(Rows& rows, const CSegmentOffset& s)
{
    rows.Seek(s.firstRow);
    RowView view;
    for (int32_t r = s.firstRow; r <= s.lastRow; ++r) {
        if (!rows.Next(view)) {
            return false;
        }
    }
    return true;
}

std::vector<SegmentReader> SegmentReaders()
{
    return {
        {"a row source, whole segments",
         [](CVantrelDoc& doc, const CSegmentOffset& s, size_t) {
             RowSource source(doc.ReadView(), RowSource::Reads::kWholeSegments);
             return ServesEveryRow(source, s);
         }},
        {"the view's reader, pieces between row marks",
         [](CVantrelDoc& doc, const CSegmentOffset& s, size_t) {
             RowSource source(doc.ReadView(), RowSource::Reads::kPieces);
             RowView view;
             return source.Read(s.lastRow, view) && source.Read(s.firstRow + 1, view);
         }},
        {"stored rows read from the file",
         [](CVantrelDoc& doc, const CSegmentOffset& s, size_t) {
             StoredRows stored(doc.ReadView());
             return ServesEveryRow(stored, s);
         }},
        {"stored rows from the file's mapping",
         [](CVantrelDoc& doc, const CSegmentOffset& s, size_t) {
             StoredRows stored(doc.ReadView());
             if (!stored.Map(false)) {
                 return false;
             }
             stored.Seek(s.firstRow);
             RowView view;
             return stored.Next(view);
         }},
        {"a search passing over the segment unread",
         [](CVantrelDoc& doc, const CSegmentOffset& s, size_t) {
             const CandidateFinder never = [](const char*, const char* end) { return end; };
             StoredRows stored(doc.ReadView());
             // Row 1's segment, which holds no candidate, is loaded; the next ones are passed over unread.
             stored.Seek(1);
             int64_t moved = 0;
             while (moved < s.lastRow) {
                 const int64_t step = stored.SkipToCandidate(s.lastRow, never, 1);
                 if (step <= 0) {
                     return false;
                 }
                 moved += step;
             }
             return stored.Last() == RowSource::Status::kOk;
         }},
        {"a segment's bytes from the mapping, for rows fetched by where they lie",
         [](CVantrelDoc& doc, const CSegmentOffset& s, size_t) {
             StoredRows stored(doc.ReadView());
             std::string scratch;
             std::string_view out;
             return stored.Map(false) && stored.CheckedSegmentBytes(s, scratch, out) && !AnyUnsupportedIn(out);
         }},
        {"the plain reader's segments, as Join Matching Rows reads its first file",
         [](CVantrelDoc& doc, const CSegmentOffset& s, size_t) {
             PlainFileReader reader(doc.GetPathName(), doc.rule);
             reader.SetReplacement(doc.mainFile.Replacement());
             std::string scratch;
             std::string_view out;
             return reader.Open() && reader.ReadSegmentsAt(&s, 1, scratch, out) && !AnyUnsupportedIn(out);
         }},
        {"the segment loader",
         [](CVantrelDoc& doc, const CSegmentOffset& s, size_t k) {
             CFileEx file;
             CFileReadBuffer buffer;
             file.SetReplacement('#');
             return file.OpenSame(doc.mainFile) &&
                    LoadSegmentInto(file, s, static_cast<int32_t>(k), buffer, '"', doc.readSizes) &&
                    !AnyUnsupportedIn(buffer.View());
         }},
    };
}

// The same segments after another program rewrote one letter of a row holding such a byte in place:
// every reader refuses it, as it refuses any other segment rewritten so.
TEST_F(SegmentCheckTest, EveryReaderChecksTheBytesAsStoredAndFindsARewriteOfSuchASegment)
{
    const std::string bytes = RowsHoldingUnsupportedBytes(600);
    for (const SegmentReader& reader : SegmentReaders()) {
        SCOPED_TRACE(reader.name);
        boxes.Clear();
        boxes.PushAnswer(platform::IDYES);
        const std::string path = Make(bytes, "holding.csv");
        auto doc = Open(path, sizes);
        ASSERT_NE(doc, nullptr);
        ScanToEnd(*doc);
        const RowIndex index = IndexOf(*doc);
        // A segment holding a replaced byte, past the first (the search starts at row 1's).
        size_t k = 1;
        while (k < index.size() && !index[k].Holds(CSegmentOffset::kHoldsUnsupportedBytes)) {
            ++k;
        }
        ASSERT_LT(k + 1, index.size());
        const CSegmentOffset& s = index[k];
        EXPECT_TRUE(reader.read(*doc, s, k)) << "the bytes as indexed";
        EXPECT_FALSE(doc->indexMismatchFound.load());
        // One letter of its last row, after the replaced byte: the row count and the size stay.
        RewriteInPlace(path, s.EndOffset() - 2, "X");
        doc->InvalidateRowSources();
        EXPECT_FALSE(reader.read(*doc, s, k)) << "a segment rewritten in place";
    }
}

// The check does not depend on the byte the settings replace them by: an index kept in a side-car fits the
// file under another replacement.
TEST_F(SegmentCheckTest, AnIndexKeptInASideCarFitsUnderAnotherReplacement)
{
    const std::string bytes = RowsHoldingUnsupportedBytes(600);
    const std::string path = Make(bytes);
    boxes.PushAnswer(platform::IDYES);
    {
        auto doc = Open(path, sizes);
        ASSERT_NE(doc, nullptr);
        ScanToEnd(*doc);
        doc->context.SetChanged();
        ASSERT_TRUE(doc->SaveContextFile());
    }
    shell.settings.ReplaceNullsWith = '_';
    auto doc = Open(path, sizes);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->context.indexLoaded);
    for (const CSegmentOffset& s : IndexOf(*doc)) {
        EXPECT_TRUE(s.checked) << s.firstRow;
    }
    const testutil::Rows rows = testutil::DocumentRows(*doc, 1, 600);
    ASSERT_EQ(rows.size(), 600u);
    EXPECT_EQ(rows[2], (std::vector<std::string>{"r3", "some _ext 3"}));
    EXPECT_FALSE(doc->indexMismatchFound.load());
    testutil::ExpectIndexSound(*doc, static_cast<int64_t>(bytes.size()));
}

// No rule of the settings' list applies to the file (every mask excludes its name, or every rule is off):
// the first block the open peeked is indexed as a read serves it, so the first segment reads like any
// other, and the question about replaced characters is asked.
TEST_F(SegmentCheckTest, AFirstBlockIndexedWithoutAnyRuleTriedReadsLikeEveryOther)
{
    const std::string bytes = RowsHoldingUnsupportedBytes(600);
    struct Case {
        const char* name;
        std::function<void(AppSettings&)> rules;
    } const cases[] = {
        {"every mask excludes the name",
         [](AppSettings& s) {
             for (std::string& rule : s.VantrelRules) {
                 CParsingRule r(rule);
                 r.fileMask = "*.none";
                 rule = r.ToRuleString();
             }
         }},
        {"every rule is off",
         [](AppSettings& s) {
             for (std::string& rule : s.VantrelRules) {
                 CParsingRule r(rule);
                 r.enabled = false;
                 rule = r.ToRuleString();
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.settings.SetDefaultParsingRules();
        c.rules(shell.settings);
        boxes.Clear();
        boxes.PushAnswer(platform::IDYES);
        auto doc = Open(Make(bytes, "peeked.csv"), sizes);
        ASSERT_NE(doc, nullptr);
        EXPECT_TRUE(doc->mainFile.replacedChars) << "the first block went through the replacement";
        ScanToEnd(*doc);
        testutil::ExpectIndexSound(*doc, static_cast<int64_t>(bytes.size()));
        const testutil::Rows rows = testutil::DocumentRows(*doc, 1, 600);
        ASSERT_EQ(rows.size(), 600u);
        EXPECT_EQ(rows[2], (std::vector<std::string>{"r3,some #ext 3"}));
        RowView view;
        ASSERT_TRUE(doc->ViewRows().Read(3, view));
        EXPECT_EQ(view.Cell(1).View(), "r3,some #ext 3") << "the view's first segment, adopted from the open";
        EXPECT_FALSE(doc->indexMismatchFound.load());
    }
}

}  // namespace
