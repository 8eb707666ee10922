// A stored row index that does not fit its file: the readers notice it and the document re-indexes.
#include <gtest/gtest.h>

#include <string>

#include "engine/reading/data_file.h"
#include "engine/reading/segment_cache.h"
#include "engine/side_cars/file_context.h"
#include "tests/core/open_test_support.h"

namespace {

using testutil::OpenFixture;
using testutil::QuotedCsv;

constexpr int kRows = 500;
constexpr int kInventedRows = 5;

class IndexMismatchTest : public OpenFixture {
protected:
    // Writes the file, scans it and stores a side-car whose segment `lying` (-1: the last) claims
    // kInventedRows more rows than its bytes hold (the byte offsets and lengths stay true, so the
    // side-car itself loads).
    void StoreLie(int lying)
    {
        bytes = QuotedCsv(kRows);
        path = Make(bytes);
        auto doc = Open(path, sizes);
        ASSERT_NE(doc, nullptr);
        ScanToEnd(*doc);
        trueIndex = IndexOf(*doc);
        ASSERT_GE(trueIndex.size(), 3u) << "small blocks: the lie is in one segment of several";
        const size_t from = lying < 0 ? trueIndex.size() - 1 : static_cast<size_t>(lying);
        {
            DocumentIndex::Writer index = doc->fileIndex.Write();
            for (size_t i = from; i < index.Segments().size(); ++i) {
                index.Segment(i).firstRow += i == from ? 0 : kInventedRows;
                index.Segment(i).lastRow += kInventedRows;
            }
            index->rowCount = kRows + kInventedRows;
        }
        doc->context.SetChanged();
        ASSERT_TRUE(doc->SaveContextFile());
    }

    // Stores the lie in the last segment and opens the file again with it.
    std::unique_ptr<CVantrelDoc> OpenLie()
    {
        StoreLie(-1);
        if (HasFatalFailure()) {
            return nullptr;
        }
        auto doc = Open(path, sizes);
        EXPECT_NE(doc, nullptr);
        if (doc) {
            EXPECT_TRUE(doc->context.indexLoaded);
            EXPECT_TRUE(Complete(*doc));
            EXPECT_EQ(Rows(*doc), kRows + kInventedRows);
            EXPECT_FALSE(doc->indexMismatchFound.load());
        }
        return doc;
    }

    const ReadSizes sizes{100, 4096};
    std::string bytes;
    std::string path;
    RowIndex trueIndex;
};

TEST(LoadSegmentInto, TellsAnIndexMismatchFromOtherFailures)
{
    testutil::ScopedTempDir dir;
    const std::string bytes = "a,b\nc,d\ne,f\n";
    const std::string path = dir.File("three.csv");
    testutil::WriteBytes(path, bytes);
    CFileEx file;
    ASSERT_TRUE(file.Open(path));
    CFileReadBuffer buffer;
    struct Case {
        int32_t lastRow;
        int32_t byteLength;
        bool served;
        bool mismatch;
    };
    const Case cases[] = {
        {3, 12, true, false}, {4, 12, false, true},  // a row more than the bytes hold
        {2, 12, false, true},                        // a row fewer
        {3, 40, false, true},                        // the file is shorter than the segment
        {3, 0, false, false},                        // no bytes
    };
    for (const Case& c : cases) {
        CSegmentOffset segment(1, 0);
        segment.lastRow = c.lastRow;
        segment.byteLength = c.byteLength;
        bool mismatch = false;
        EXPECT_EQ(LoadSegmentInto(file, segment, 0, buffer, '"', {}, &mismatch), c.served) << c.lastRow;
        EXPECT_EQ(mismatch, c.mismatch) << c.lastRow << " " << c.byteLength;
        SegmentCache cache(4, 1u << 20);
        CFileReadBuffer shown;
        mismatch = false;
        EXPECT_EQ(cache.Load(0, segment, file, shown, '"', {}, &mismatch), c.served);
        EXPECT_EQ(mismatch, c.mismatch) << "through the views' cache";
    }
}

TEST_F(IndexMismatchTest, TheFirstReadOfTheLyingSegmentSetsTheFlagAndTheReindexGivesTheTrueRows)
{
    auto doc = OpenLie();
    ASSERT_NE(doc, nullptr);

    // The segments that tell the truth read as ever and find nothing.
    const testutil::Rows head = testutil::DocumentRows(*doc, 1, 20);
    const testutil::Rows all = testutil::ReferenceRows(bytes, doc->rule);
    ASSERT_GE(all.size(), 20u);
    EXPECT_EQ(head, testutil::Rows(all.begin(), all.begin() + 20));
    EXPECT_FALSE(doc->indexMismatchFound.load());

    // The view's read of the last segment shows nothing and sets the flag.
    const int32_t lastRow = kRows + kInventedRows;
    RowView view;
    EXPECT_FALSE(doc->ViewRows().Read(lastRow, view));
    EXPECT_EQ(doc->ViewRows().Last(), RowSource::Status::kIndexMismatch);
    EXPECT_TRUE(view.raw.empty());
    EXPECT_TRUE(doc->indexMismatchFound.load());

    // Not while an operation runs: the flag stays for later.
    doc->operationCode = OP_SORT;
    EXPECT_FALSE(testutil::Answered(doc->ReindexAfterIndexMismatch(testutil::MinuteLater)));
    EXPECT_TRUE(doc->indexMismatchFound.load());
    doc->operationCode = OP_NONE;

    doc->context.changed = false;
    EXPECT_TRUE(testutil::Answered(doc->ReindexAfterIndexMismatch(testutil::MinuteLater)));
    EXPECT_FALSE(doc->indexMismatchFound.load());
    WaitForScanThread(*doc);
    ASSERT_TRUE(Complete(*doc));
    EXPECT_EQ(Rows(*doc), kRows);
    EXPECT_EQ(IndexOf(*doc), trueIndex);
    EXPECT_EQ(testutil::DocumentRows(*doc, 1, kRows), testutil::ReferenceRows(bytes, doc->rule));
    EXPECT_FALSE(doc->indexMismatchFound.load());
    EXPECT_TRUE(doc->context.changed) << "the bad side-car is replaced on close";
    EXPECT_FALSE(testutil::Answered(doc->ReindexAfterIndexMismatch(testutil::MinuteLater))) << "nothing more to do";
    EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();

    // The side-car written now holds the true index.
    ASSERT_TRUE(doc->SaveContextFile());
    doc.reset();
    auto again = Open(path, sizes);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->context.indexLoaded);
    EXPECT_EQ(IndexOf(*again), trueIndex);
    EXPECT_EQ(testutil::DocumentRows(*again, 1, kRows), testutil::ReferenceRows(bytes, again->rule));
    EXPECT_FALSE(again->indexMismatchFound.load());
}

TEST_F(IndexMismatchTest, AFirstSegmentThatDoesNotFitStillOpensAndIsReindexed)
{
    StoreLie(0);
    auto doc = Open(path, sizes);
    ASSERT_NE(doc, nullptr) << boxes.LastText();
    EXPECT_TRUE(doc->context.indexLoaded);
    EXPECT_TRUE(doc->indexMismatchFound.load()) << "the open's own read of the first segment met it";
    EXPECT_EQ(doc->mainReadBuffer.length, 0u);
    EXPECT_TRUE(testutil::Answered(doc->ReindexAfterIndexMismatch(testutil::MinuteLater)));
    WaitForScanThread(*doc);
    EXPECT_EQ(Rows(*doc), kRows);
    EXPECT_EQ(IndexOf(*doc), trueIndex);
    EXPECT_EQ(testutil::DocumentRows(*doc, 1, kRows), testutil::ReferenceRows(bytes, doc->rule));
    EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
}

TEST_F(IndexMismatchTest, AWorkersSegmentReadSetsTheFlagToo)
{
    auto doc = OpenLie();
    ASSERT_NE(doc, nullptr);
    CFileEx file;
    ASSERT_TRUE(file.Open(path));
    CFileReadBuffer buffer;
    EXPECT_TRUE(doc->LoadSegment(0, file, buffer, true));
    EXPECT_FALSE(doc->indexMismatchFound.load());
    const auto last = static_cast<int32_t>(trueIndex.size()) - 1;
    EXPECT_FALSE(doc->LoadSegment(last, file, buffer, true));
    EXPECT_EQ(buffer.length, 0u);
    EXPECT_TRUE(doc->indexMismatchFound.load());
}

// A mismatch met before the user rebuilds the index (a rescan, a new rule) belongs to the index the
// rebuild throws away: it neither re-indexes the file a second time nor uses up the one re-index kept for
// an index that does not fit.
TEST_F(IndexMismatchTest, ARescanForgetsAMismatchOfTheIndexItReplaces)
{
    auto doc = OpenLie();
    ASSERT_NE(doc, nullptr);
    RowView view;
    doc->operationCode = OP_SORT;
    EXPECT_FALSE(doc->ViewRows().Read(kRows + kInventedRows, view));
    ASSERT_TRUE(doc->indexMismatchFound.load());
    EXPECT_FALSE(testutil::Answered(doc->ReindexAfterIndexMismatch(testutil::MinuteLater)))
        << "kept for after the operation";
    doc->operationCode = OP_NONE;

    boxes.PushAnswer(platform::IDYES);
    testutil::Answered(doc->OnRescan());
    WaitForScanThread(*doc);
    ASSERT_TRUE(Complete(*doc));
    EXPECT_EQ(IndexOf(*doc), trueIndex);
    EXPECT_FALSE(doc->indexMismatchFound.load());
    EXPECT_FALSE(testutil::Answered(doc->ReindexAfterIndexMismatch(testutil::MinuteLater)))
        << "the rescan's index fits: nothing to rebuild";

    // A later mismatch (the file rewritten in place) is still mended once.
    doc->indexMismatchFound = true;
    EXPECT_TRUE(testutil::Answered(doc->ReindexAfterIndexMismatch(testutil::MinuteLater)));
    WaitForScanThread(*doc);
    EXPECT_EQ(IndexOf(*doc), trueIndex);
}

TEST_F(IndexMismatchTest, AnIndexThatStillDoesNotFitIsNotRebuiltAgainAndAgain)
{
    auto doc = OpenLie();
    ASSERT_NE(doc, nullptr);
    doc->indexMismatchFound = true;
    ASSERT_TRUE(testutil::Answered(doc->ReindexAfterIndexMismatch(testutil::MinuteLater)));
    WaitForScanThread(*doc);
    doc->indexMismatchFound = true;  // as if the rebuilt index did not fit either
    EXPECT_FALSE(testutil::Answered(doc->ReindexAfterIndexMismatch(testutil::MinuteLater)));
    EXPECT_FALSE(doc->indexMismatchFound.load());
    EXPECT_EQ(Rows(*doc), kRows);
}

}  // namespace
