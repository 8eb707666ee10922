// The views' segment cache: repaints at a segment boundary and jumps back read nothing again, the bounds
// hold, changed index entries and a reset are never served from memory, and the header stays put.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/document/vantrel_doc.h"
#include "engine/reading/row_source.h"
#include "engine/reading/segment_cache.h"
#include "tests/core/platform_temp_dir.h"

namespace {

constexpr int kSegments = 4;
constexpr int kRowsPerSegment = 10;

class SegmentCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.Valid());
        std::string bytes;
        for (int s = 0; s < kSegments; ++s) {
            CSegmentOffset segment(s * kRowsPerSegment + 1, static_cast<int64_t>(bytes.size()));
            for (int r = 0; r < kRowsPerSegment; ++r) {
                bytes += "s" + std::to_string(s) + "r" + std::to_string(r) + ",x\n";
            }
            segment.lastRow = (s + 1) * kRowsPerSegment;
            segment.byteLength = static_cast<int32_t>(bytes.size() - static_cast<size_t>(segment.offset));
            segments.push_back(segment);
        }
        path = dir.File("data.csv");
        std::ofstream(path, std::ios::binary) << bytes;
        ASSERT_TRUE(file.Open(path));
        sizes.chunkSize = 16;
    }

    bool Load(SegmentCache& cache, int index)
    {
        return cache.Load(index, segments[static_cast<size_t>(index)], file, buffer, '"', sizes);
    }

    std::string Held() const { return std::string(buffer.View().substr(0, 4)); }

    testutil::ScopedTempDir dir;
    std::string path;
    std::vector<CSegmentOffset> segments;
    CFileEx file;
    CFileReadBuffer buffer;
    ReadSizes sizes;
};

}  // namespace

TEST_F(SegmentCacheTest, BoundaryRepaintsAndJumpsBackReadNothingAgain)
{
    SegmentCache cache;
    buffer.SetHeaderLine("name,value", 10);
    for (int paint = 0; paint < 5; ++paint) {
        ASSERT_TRUE(Load(cache, 1));
        EXPECT_EQ(Held(), "s1r0");
        ASSERT_TRUE(Load(cache, 2));
        EXPECT_EQ(Held(), "s2r0");
        EXPECT_EQ(buffer.loadedSegment, 2);
    }
    EXPECT_EQ(cache.FileReads(), 2u);
    ASSERT_TRUE(Load(cache, 3));
    ASSERT_TRUE(Load(cache, 1));
    EXPECT_EQ(Held(), "s1r0");
    EXPECT_EQ(cache.FileReads(), 3u);
    // The header row belongs to the reader, not to a segment.
    ASSERT_TRUE(buffer.HasHeaderLine());
    EXPECT_EQ(std::string(buffer.HeaderLine()), "name,value");
    // Every held segment ends with the NUL the tokenizer relies on.
    EXPECT_EQ(buffer.data[buffer.length], '\0');
}

TEST_F(SegmentCacheTest, CountAndByteBounds)
{
    SegmentCache two(2, 1 << 20);
    for (int index : {0, 1, 2, 3}) {
        ASSERT_TRUE(Load(two, index));
    }
    EXPECT_EQ(two.CachedCount(), 2u);  // 2 and 1 wait; 0 went
    ASSERT_TRUE(Load(two, 1));
    ASSERT_TRUE(Load(two, 2));
    EXPECT_EQ(two.FileReads(), 4u);
    ASSERT_TRUE(Load(two, 0));
    EXPECT_EQ(two.FileReads(), 5u);
    EXPECT_EQ(Held(), "s0r0");

    buffer.FreeBuffer();
    SegmentCache tiny(3, 8);  // no segment fits: only the held one stays
    ASSERT_TRUE(Load(tiny, 0));
    ASSERT_TRUE(Load(tiny, 1));
    ASSERT_TRUE(Load(tiny, 0));
    EXPECT_EQ(tiny.CachedCount(), 0u);
    EXPECT_EQ(tiny.FileReads(), 3u);
    EXPECT_LE(tiny.CachedBytes(), 8u);
}

TEST_F(SegmentCacheTest, ChangedEntriesForeignReadsAndClearAreReadAgain)
{
    SegmentCache cache;
    ASSERT_TRUE(Load(cache, 0));
    ASSERT_TRUE(Load(cache, 1));
    EXPECT_EQ(cache.FileReads(), 2u);

    // The scan rewrote entry 0 (now one row shorter): its cached bytes are not used.
    CSegmentOffset shorter = segments[0];
    shorter.lastRow -= 1;
    shorter.byteLength -= 8;
    ASSERT_TRUE(cache.Load(0, shorter, file, buffer, '"', sizes));
    EXPECT_EQ(buffer.length, static_cast<uint32_t>(shorter.byteLength));
    EXPECT_EQ(cache.FileReads(), 3u);
    // Another quote character means another reading of the same bytes.
    ASSERT_TRUE(cache.Load(1, segments[1], file, buffer, '\'', sizes));
    EXPECT_EQ(cache.FileReads(), 4u);

    // Someone else loaded the buffer: what it holds is not taken for the cache's segment.
    ASSERT_TRUE(LoadSegmentInto(file, segments[3], 3, buffer, '"', sizes));
    ASSERT_TRUE(Load(cache, 1));
    EXPECT_EQ(Held(), "s1r0");

    cache.Clear();
    EXPECT_EQ(cache.CachedCount(), 0u);
    const uint64_t before = cache.FileReads();
    ASSERT_TRUE(Load(cache, 1));
    EXPECT_EQ(cache.FileReads(), before + 1);

    // A failed read leaves an empty buffer that holds no segment.
    CSegmentOffset beyond = segments[3];
    beyond.offset += 1000;
    EXPECT_FALSE(cache.Load(3, beyond, file, buffer, '"', sizes));
    EXPECT_EQ(buffer.length, 0u);
    EXPECT_EQ(buffer.loadedSegment, -1);
}

TEST_F(SegmentCacheTest, DocumentViewsReadEachSegmentOnceAcrossRepaints)
{
    CVantrelDoc doc;
    ASSERT_TRUE(doc.mainFile.Open(path));
    doc.rule = CParsingRule(std::string_view("1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,"));
    {
        DocumentIndex::Writer index = doc.fileIndex.Write();
        index.Assign(segments);
        index->rowCount = kSegments * kRowsPerSegment;
        index->columnCount = 2;
        index->scanComplete = true;
    }
    RowSource& source = doc.ViewRows();
    RowView view;
    for (int paint = 0; paint < 4; ++paint) {
        // Rows 15..25 span segments 1 and 2.
        ASSERT_TRUE(source.Read(15, view));
        EXPECT_EQ(view.Cell(1).View(), "s1r4");
        ASSERT_TRUE(source.Read(25, view));
        EXPECT_EQ(view.Cell(1).View(), "s2r4");
    }
    EXPECT_EQ(source.Cache().FileReads(), 2u);
    doc.ResetFileState();
    ASSERT_TRUE(doc.mainFile.Open(path));
    ASSERT_TRUE(source.Read(15, view)) << "the index stays; the source forgot its segments";
    EXPECT_EQ(source.Cache().FileReads(), 3u) << "read from the file again";
    EXPECT_EQ(source.Cache().CachedCount(), 0u);
}

// After structural edits the grid shows file rows in any order. Every prepared cell must point into the
// segment the buffer holds when the painter reads it, so one call prepares rows of one segment only.
TEST_F(SegmentCacheTest, ReorderedRowsFromSeveralSegmentsReadTheirOwnBytes)
{
    CVantrelDoc doc;
    ASSERT_TRUE(doc.mainFile.Open(path));
    doc.rule = CParsingRule(std::string_view("1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,"));
    {
        DocumentIndex::Writer index = doc.fileIndex.Write();
        index.Assign(segments);
        index->rowCount = kSegments * kRowsPerSegment;
        index->columnCount = 2;
        index->scanComplete = true;
    }
    // Grid rows 1..8 show file rows 1, 25, 2, 35, an inserted row, 3, 31 and 12.
    const std::vector<int32_t> shown = {1, 25, 2, 35, -1, 3, 31, 12};
    CRowColMap map;
    map.active = true;
    std::vector<int32_t> rows{0};
    rows.insert(rows.end(), shown.begin(), shown.end());
    map.rowMap = RowRunMap::FromIdentities(rows);
    map.columnMap = {0, 1, 2};
    doc.overlay.ReplaceMap(std::move(map));
    doc.viewState.freezeFirstRow = true;  // the header (file row 1) comes from segment 0 whatever the rows need

    // The grid keeps the views of one run while it paints them: a run ends where the next row needs
    // another segment.
    RowSource source(doc.ReadView());
    source.SetColumns(1, 2);
    RowView header;
    ASSERT_TRUE(source.ReadHeader(header));
    std::vector<RowView> run(8);
    int runs = 0;
    source.Seek(2);
    for (int32_t r = 2; r <= 8;) {
        int32_t count = 0;
        while (r + count <= 8 && (count == 0 || source.NextInHeldSegment())) {
            ASSERT_TRUE(source.Next(run[static_cast<size_t>(count)])) << "row " << r + count;
            ++count;
        }
        ++runs;
        for (int32_t k = 0; k < count; ++k) {
            const int32_t row = r + k;
            const int32_t id = shown[static_cast<size_t>(row - 1)];
            const std::string expected = id < 0 ? ""
                                                : "s" + std::to_string((id - 1) / kRowsPerSegment) + "r" +
                                                      std::to_string((id - 1) % kRowsPerSegment);
            EXPECT_EQ(run[static_cast<size_t>(k)].Cell(1).View(), expected) << "grid row " << row;
        }
        r += count;
    }
    EXPECT_EQ(runs, 6);  // 25 | 2 | 35,-1 | 3 | 31 | 12
    EXPECT_EQ(header.Cell(1).View(), "s0r0");
}
