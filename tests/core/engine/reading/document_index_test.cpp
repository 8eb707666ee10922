// The document index's contract: snapshots that stay as they were taken while writers publish, chunks
// shared between snapshots, and readers beside a writer on another thread.
#include "engine/reading/document_index.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Appends `count` closed one-row segments of ten bytes after the last one, and counts them.
void AppendRows(DocumentIndex& index, int32_t count)
{
    DocumentIndex::Writer w = index.Write();
    for (int32_t k = 0; k < count; ++k) {
        const int32_t row = w->rowCount + 1;
        CSegmentOffset s(row, static_cast<int64_t>(row - 1) * 10);
        s.lastRow = row;
        s.byteLength = 10;
        w.Append(s);
        w->rowCount = row;
    }
}

TEST(DocumentIndex, ASnapshotStaysAsTakenWhileWritersPublish)
{
    DocumentIndex index;
    AppendRows(index, 3);
    const DocumentIndex::SnapshotPtr before = index.Snap();
    const RowIndex entries = before->segments.ToVector();

    {
        DocumentIndex::Writer w = index.Write();
        w.Segment(1).widestRow = 7;
        w.Truncate(2);
        w->rowCount = 2;
        w->scanComplete = false;
        w->eolCounts.lf = 4;
    }
    AppendRows(index, 5);

    EXPECT_EQ(before->segments.ToVector(), entries);
    EXPECT_EQ(before->rowCount, 3);
    EXPECT_TRUE(before->scanComplete);
    EXPECT_EQ(before->eolCounts.lf, 0);

    const DocumentIndex::SnapshotPtr after = index.Snap();
    ASSERT_EQ(after->segments.size(), 7u);
    EXPECT_EQ(after->segments[1].widestRow, 7);
    EXPECT_EQ(after->rowCount, 7);
    EXPECT_FALSE(after->scanComplete);
    EXPECT_EQ(after->eolCounts.lf, 4);
    EXPECT_GT(after->version, before->version);
}

TEST(DocumentIndex, APublishSharesEveryChunkItsChangeLeavesAlone)
{
    constexpr auto kChunk = static_cast<int32_t>(SegmentList::kChunk);
    DocumentIndex index;
    AppendRows(index, 3 * kChunk + 5);
    const DocumentIndex::SnapshotPtr grown = index.Snap();

    AppendRows(index, 1);  // the scan's step: the open end grows
    const DocumentIndex::SnapshotPtr appended = index.Snap();
    EXPECT_EQ(appended->segments.SharedChunks(grown->segments), 4u) << "the new entry fills a slot in place";
    EXPECT_EQ(grown->segments.size(), static_cast<size_t>(3 * kChunk + 5));
    EXPECT_EQ(appended->segments.back().lastRow, 3 * kChunk + 6);

    index.Write().Segment(static_cast<size_t>(kChunk) + 1).widestRow = 3;  // an entry of the second chunk
    EXPECT_EQ(index.Snap()->segments.SharedChunks(appended->segments), 1u) << "the chunks from the change on are new";
    EXPECT_EQ(appended->segments[static_cast<size_t>(kChunk) + 1].widestRow, 1);
    EXPECT_EQ(index.Snap()->segments[static_cast<size_t>(kChunk) + 1].widestRow, 3);

    const DocumentIndex::SnapshotPtr changed = index.Snap();
    index.Write()->columnCount = 4;  // counts only: every chunk stays
    EXPECT_EQ(index.Snap()->segments.SharedChunks(changed->segments), 4u);
    EXPECT_EQ(index.Snap()->columnCount, 4);

    // A writer that changes nothing publishes nothing.
    const DocumentIndex::SnapshotPtr countsOnly = index.Snap();
    index.Write()->rowCount += 0;
    EXPECT_EQ(index.Snap(), countsOnly);
    EXPECT_EQ(FindSegmentOfRow(index.Snap()->segments, 2 * kChunk + 1), 2 * kChunk);
}

// Appends, changes, truncations and counts in a fixed pseudo-random order: every snapshot holds what the
// index held when it was published, however later writers reused, filled or replaced its chunks.
TEST(DocumentIndex, EverySnapshotKeepsItsEntriesThroughAppendsChangesAndTruncations)
{
    DocumentIndex index;
    RowIndex model;
    std::vector<std::pair<DocumentIndex::SnapshotPtr, RowIndex>> held;
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    for (int step = 0; step < 600; ++step) {
        {
            DocumentIndex::Writer w = index.Write();
            const uint32_t op = next(10);
            if (op < 6 || model.empty()) {
                for (uint32_t n = 1 + next(static_cast<uint32_t>(SegmentList::kChunk) / 3); n > 0; --n) {
                    CSegmentOffset s(static_cast<int32_t>(model.size()) + 1, static_cast<int64_t>(step) * 1000 + n);
                    w.Append(s);
                    model.push_back(s);
                }
            } else if (op < 8) {
                const size_t i = next(static_cast<uint32_t>(model.size()));
                w.Segment(i).widestRow = step + 2;
                model[i].widestRow = step + 2;
            } else if (op < 9) {
                const size_t keep = next(static_cast<uint32_t>(model.size()));
                w.Truncate(keep);
                model.resize(keep);
            } else {
                w->rowCount = step;
            }
        }
        held.emplace_back(index.Snap(), model);
    }
    for (const auto& [snapshot, entries] : held) {
        ASSERT_EQ(snapshot->segments.ToVector(), entries);
        for (size_t i = 0; i < entries.size(); i += 97) {
            ASSERT_EQ(snapshot->segments[i], entries[i]);
        }
    }
}

// A reader on another thread sees every snapshot whole: the counts always agree with the segments of
// the same snapshot, and a snapshot held across the writer's steps never changes.
TEST(DocumentIndex, ReadersBesideAWriterSeeWholeSnapshots)
{
    DocumentIndex index;
    constexpr int32_t kSteps = 4000;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread writer([&] {
        for (int32_t step = 0; step < kSteps; ++step) {
            AppendRows(index, 1);
            index.SetScanPercent(step * 100 / kSteps);
        }
        done = true;
    });
    std::vector<std::thread> readers;
    readers.reserve(2);
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&] {
            DocumentIndex::SnapshotPtr held = index.Snap();
            const size_t heldSize = held->segments.size();
            while (!done.load()) {
                const DocumentIndex::SnapshotPtr s = index.Snap();
                if (s->segments.size() != static_cast<size_t>(s->rowCount) ||
                    (!s->segments.empty() && s->segments.back().lastRow != s->rowCount)) {
                    ++torn;
                }
                if (held->segments.size() != heldSize) {
                    ++torn;
                }
                (void)index.ScanPercent();
            }
        });
    }
    writer.join();
    for (std::thread& t : readers) {
        t.join();
    }
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(index.RowCount(), kSteps);
}

// A segment of rows 101..200 in 5,000 bytes at offset 20,000, with marks at rows 110, 140 and 170.
CSegmentOffset MarkedEntry()
{
    CSegmentOffset s(101, 20000);
    s.lastRow = 200;
    s.byteLength = 5000;
    return s;
}

const std::vector<RowMark> kMarks = {{9, 400}, {39, 1900}, {69, 3300}};

TEST(DocumentIndex, ARowMarkPieceRunsFromTheMarkBeforeTheRowToSpanMarksOnOrTheSegmentEnd)
{
    struct Case {
        int32_t row;
        size_t span;
        int32_t firstRow, lastRow;
        int64_t offset;
        int32_t byteLength;
    } const cases[] = {
        {101, 1, 101, 109, 20000, 400},   // before the first mark: from the segment start
        {109, 2, 101, 139, 20000, 1900},  // the row just before a mark
        {110, 1, 110, 139, 20400, 1500},  // the marked row itself starts the piece
        {150, 2, 140, 200, 21900, 3100},  // fewer marks left than the span: to the segment end
        {200, 1, 170, 200, 23300, 1700},  // the last row
        {120, 0, 110, 200, 20400, 4600},  // no span: to the segment end
    };
    DocumentIndex index;
    AppendRows(index, 1);
    index.SetRowMarks(1, MarkedEntry(), '"', kMarks);
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row) + ", span " + std::to_string(c.span));
        CSegmentOffset piece;
        ASSERT_TRUE(index.RowMarkPiece(1, MarkedEntry(), '"', c.row, c.span, piece));
        EXPECT_EQ(piece.firstRow, c.firstRow);
        EXPECT_EQ(piece.lastRow, c.lastRow);
        EXPECT_EQ(piece.offset, c.offset);
        EXPECT_EQ(piece.byteLength, c.byteLength);
    }
}

TEST(DocumentIndex, RowMarksServeOnlyTheEntryAndQuoteTheyWereCountedForUntilTheEntryChanges)
{
    DocumentIndex index;
    AppendRows(index, 2);
    {
        DocumentIndex::Writer w = index.Write();
        w.Append(MarkedEntry());
    }
    index.SetRowMarks(2, MarkedEntry(), '"', kMarks);
    CSegmentOffset piece;
    EXPECT_TRUE(index.RowMarkPiece(2, MarkedEntry(), '"', 150, 1, piece));
    EXPECT_FALSE(index.RowMarkPiece(2, MarkedEntry(), '\'', 150, 1, piece)) << "counted with another quote";
    EXPECT_FALSE(index.RowMarkPiece(1, MarkedEntry(), '"', 150, 1, piece)) << "another segment";
    CSegmentOffset longer = MarkedEntry();
    longer.byteLength += 1;
    EXPECT_FALSE(index.RowMarkPiece(2, longer, '"', 150, 1, piece)) << "an entry of other bytes";
    EXPECT_FALSE(index.RowMarkPiece(2, MarkedEntry(), '"', 250, 1, piece)) << "a row outside the segment";

    // A change to an entry before it drops the marks, even when the entry ends up as it was.
    index.Write().Segment(1).widestRow = 3;
    EXPECT_FALSE(index.RowMarkPiece(2, MarkedEntry(), '"', 150, 1, piece));
    index.SetRowMarks(2, MarkedEntry(), '"', kMarks);
    AppendRows(index, 1);  // a change after it keeps them
    EXPECT_TRUE(index.RowMarkPiece(2, MarkedEntry(), '"', 150, 1, piece));
    index.ResetCounts();
    EXPECT_FALSE(index.RowMarkPiece(2, MarkedEntry(), '"', 150, 1, piece));
}

}  // namespace
