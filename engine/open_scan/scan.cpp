// The scan step, the scan thread's body, the question about replaced characters and the scan commands.
#include "engine/open_scan/scan.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/common/string_utils.h"
#include "engine/document/vantrel_doc.h"
#include "engine/open_scan/rule_detection.h"
#include "engine/reading/code_page.h"
#include "engine/reading/tokenizer.h"
#include "engine/settings/app_settings.h"
#include "platform/ids.h"
#include "platform/message_box.h"

namespace {

constexpr const char* kReadFailed = "Failed while reading file.";

// The column measure of one closed segment, taken before the index's writer is held.
struct SegmentMeasure {
    int32_t widest = 1;
    bool uniform = true;
    bool counted = false;   // columns were counted (a split rule with counting on)
    bool measured = false;  // counted, and at least one row was not empty
};

// One scan step: the open segment it starts from and the block read at its offset.
struct ScanStep {
    ScanStep(CVantrelDoc& d, std::string& m) : doc(d), message(m) {}

    CVantrelDoc& doc;
    std::string& message;
    platform::WindowHandle mainWindow = 0;
    int64_t fileLength = 0;
    platform::FileIdentity status;  // the file's status when the step began (fileLength its size)
    bool watched = false;           // the bytes before the open offset were found read under `status`
    // The index as the step found it (only the scan thread, or the UI thread while none runs, changes it).
    CSegmentOffset open;
    size_t openIndex = 0;
    int32_t rowsBefore = 0;
    int32_t columnsBefore = 1;
    bool countColumns = true;
    char quote = 0;
    // The block.
    BlockRows block;
    bool replacedBytes = false;  // the read of the block replaced a byte 0x00, 0x1E or 0x1F
    char cleanedWith = ' ';      // the byte the block's 0x00, 0x1E and 0x1F were replaced by
    // The bytes of a block that replaced some, read again as they lie in the file, for the checks.
    std::string stored;
    int64_t blockBytes = 0;
    bool atEnd = false;
    const char* data = nullptr;
    TokenizerRule tokenizerRule;
    // Where rows start in the block, every so many bytes.
    std::vector<RowMark> marks;

    SegmentMeasure Measure(const char* bytes, size_t length, int64_t rows) const
    {
        SegmentMeasure m;
        if (doc.rule.type == kRuleNotDelimited) {
            return m;
        }
        if (!countColumns) {
            // Columns are not counted in a file taken as uniform: its segments have the first block's width.
            m.widest = std::max(1, columnsBefore);
            return m;
        }
        m.counted = true;
        if (rows > 0) {
            const ColumnTally tally = doc.TallyColumns(bytes, length, rows, tokenizerRule);
            m.widest = tally.widest;
            m.uniform = tally.uniform;
            m.measured = tally.Measured();
        }
        return m;
    }
};

// Gives a segment just closed the check of its bytes as they lie in the file (`stored`, from
// StoredBytesOfBlock), and its marks the checks of their spans. Returns the check of the bytes before the
// first of `marks`.
uint32_t CheckClosedSegment(CSegmentOffset& segment, const char* stored, std::vector<RowMark>* marks)
{
    if (segment.byteLength <= 0 || stored == nullptr) {
        segment.ClearCheck();
        return 0;
    }
    return CheckSegmentBytes(segment, stored, marks);
}

// The first `length` bytes at `offset` as they lie in the file, for the checks of a segment closing on
// `cleaned`, the same bytes as the step read them: `cleaned` itself when the read replaced nothing, else
// the bytes read again, which must clean to `cleaned`. Null, with the document's mismatch raised (or the
// read's failure in the message), when the file no longer holds them: it changed since the step read it.
const char* StoredBytesOfBlock(ScanStep& step, int64_t offset, const char* cleaned, size_t length, bool replaced)
{
    if (!replaced) {
        return cleaned;
    }
    CVantrelDoc& doc = step.doc;
    step.stored.resize(length + 1);
    const int64_t got = doc.workerFile.ReadRawAt(step.stored.data(), length, offset);
    if (got < 0) {
        step.message = kReadFailed;
        return nullptr;
    }
    if (got != static_cast<int64_t>(length) || !CleansTo(step.stored.data(), cleaned, length, step.cleanedWith)) {
        doc.indexMismatchFound = true;
        return nullptr;
    }
    return step.stored.data();
}

// Gives segment `segment` its measure and widens the counts with it.
void ApplyMeasure(CVantrelDoc& doc, DocumentIndex::Writer& index, size_t segment, const SegmentMeasure& m)
{
    CSegmentOffset& seg = index.Segment(segment);
    seg.widestRow = m.widest;
    seg.uniform = m.uniform;
    if (!m.counted) {
        return;
    }
    // While the file is uniform so far, the column count is the one width every row measured before has
    // (the first block's, as the rule was measured or detected on it): a segment of another width, a
    // narrower one included, makes it not uniform. A segment of empty rows measures nothing.
    if (!m.uniform || (m.measured && m.widest != index->columnCount)) {
        doc.fileIndex.SetColumnConsistency(ColumnConsistency::kNo);
    }
    index->columnCount = std::max(index->columnCount, m.widest);
}

void PostScanPercent(CVantrelDoc& doc, platform::WindowHandle mainWindow, int64_t percent)
{
    const auto value = static_cast<int32_t>(std::clamp<int64_t>(percent, 0, 100));
    doc.fileIndex.SetScanPercent(value);
    doc.fileIndex.SetStoredPercent(value);
    platform::PostMessage(mainWindow, ids::WM_SCAN_PROGRESS, value,
                          std::make_unique<DocumentIdPayload>(doc.DocumentId()));
}

// The message of a block read that gave no rows.
std::string BlockFailureMessage(const BlockReadResult& r, char quote)
{
    // A quote left open swallows every row end after it: the reader gives up at its block limit.
    if (quote != 0 && r.openQuote && (r.error == BlockReadError::kBufferLimit || r.error == BlockReadError::kNoRows)) {
        return kQuoteErrorMessage;
    }
    if (!r.message.empty()) {
        return r.message;
    }
    return kReadFailed;
}

// The worker file open and the open segment the step continues; false when there is none (the index is
// complete or empty) or the file cannot be read, `message` then saying why.
bool BeginStep(ScanStep& step, const AppSettings& settings)
{
    CVantrelDoc& doc = step.doc;
    std::string error;
    if (!doc.EnsureWorkerFileOpen(settings, &error)) {
        step.message = error.empty() ? std::string(kReadFailed) : error;
        return false;
    }
    platform::FileStat status;
    if (!doc.workerFile.Stat(status) || status.size < 0) {
        step.message = kReadFailed;
        return false;
    }
    step.status = platform::FileIdentity::Of(status);
    step.fileLength = status.size;
    const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
    if (index->segments.empty()) {
        return false;
    }
    step.openIndex = index->segments.size() - 1;
    step.open = index->segments.back();
    step.rowsBefore = index->rowCount;
    step.columnsBefore = index->columnCount;
    step.countColumns = index->countColumnsWhileScanning;
    step.quote = doc.QuoteChar();
    return step.open.IsOpen();
}

// Before a scan thread's step goes on at the open offset: when the file's status moved since the rows
// before it were read (or they were never read under it: a status the document took unread), the last
// closed segment must still be the bytes indexed. It ends where the open segment starts, so the rows read
// on from there start where a row starts in bytes that go on from the rows indexed; a rewrite that moved
// row ends before the offset changes those bytes (or their row count), and reading on would cut rows from
// the middle of others. Earlier segments are checked where they are read. False, the document's mismatch
// raised (its usual decision follows) or the read's failure in the message, when the step must not go on.
bool CheckBytesBeforeOpen(ScanStep& step)
{
    CVantrelDoc& doc = step.doc;
    if (!doc.scanWatch.NeedsCheck(step.status)) {
        step.watched = true;
        return true;
    }
    CSegmentOffset last;
    if (step.openIndex > 0) {
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        last = index->segments[step.openIndex - 1];
    }
    if (step.openIndex > 0 && last.byteLength > 0) {
        bool mismatch = false;
        const auto at = static_cast<int32_t>(step.openIndex - 1);
        if (!LoadSegmentInto(doc.workerFile, last, at, doc.workerReadBuffer, step.quote, doc.readSizes, &mismatch)) {
            if (mismatch) {
                doc.indexMismatchFound = true;
            } else {
                step.message = kReadFailed;
            }
            return false;
        }
    }
    // With one segment closed, that segment is every byte indexed.
    doc.scanWatch.Checked(step.status, step.openIndex <= 1);
    step.watched = true;
    return true;
}

// The first block of an open or a rule change, indexed where it lies in mainReadBuffer instead of being
// read or copied again (the UI thread runs this step and leaves the buffer alone meanwhile). False when it
// cannot serve; the block is then read from the file.
bool TakeFirstBlock(ScanStep& step)
{
    CVantrelDoc& doc = step.doc;
    const CFileReadBuffer& first = doc.mainReadBuffer;
    const int64_t offset = step.open.offset;
    // Bytes the encoding check peeked are as stored: indexed, they would be served unreplaced.
    if (first.data == nullptr || first.uncleanedFileStart > 0 || offset < 0 ||
        offset >= static_cast<int64_t>(first.length)) {
        return false;
    }
    const auto bytes = static_cast<uint32_t>(first.length - offset);
    // The first block starts at offset 0, so it holds the whole file when its length is the file's.
    step.atEnd = static_cast<int64_t>(first.length) >= step.fileLength;
    // Marked as a block read from the file is, so that a jump into the first segment reads a piece of it.
    step.marks.clear();
    step.block = CountBlockRows(first.data + offset, bytes, step.quote, step.atEnd, doc.readSizes.markBytes,
                                &step.marks);
    if (step.block.rows <= 0) {
        return false;
    }
    step.data = first.data + offset;
    step.blockBytes = bytes;
    step.replacedBytes = first.replacedBytes;
    step.cleanedWith = doc.mainFile.Replacement();
    return true;
}

// The block at the open segment's offset into workerReadBuffer; false with the message when it holds no row.
bool ReadStepBlock(ScanStep& step, bool reuseFirstBlock)
{
    CVantrelDoc& doc = step.doc;
    if (!(reuseFirstBlock && TakeFirstBlock(step))) {
        step.marks.clear();
        const BlockReadResult r = doc.ReadRowBlocks(doc.workerFile, step.open.offset, doc.workerReadBuffer, 16,
                                                    step.quote, &step.marks);
        if (r.rows <= 0) {
            step.message = BlockFailureMessage(r, step.quote);
            return false;
        }
        step.block.rows = r.rows;
        step.block.rowsEnd = r.rowsEnd;
        step.block.unterminatedLastRow = r.unterminatedLastRow;
        step.block.openQuote = r.openQuote;
        step.block.eol = r.eol;
        step.blockBytes = r.bytes;
        step.replacedBytes = r.replacedBytes;
        step.cleanedWith = doc.workerFile.Replacement();
        step.atEnd = r.atFileEnd;
        step.data = doc.workerReadBuffer.data;
    }
    step.tokenizerRule = MakeTokenizerRule(doc.rule);
    return true;
}

// The block reaches past the most rows the index holds: the open segment closes at the limit (or goes
// when the limit fell on the previous block's last row) and the index is complete.
bool CloseAtRowLimit(ScanStep& step)
{
    CVantrelDoc& doc = step.doc;
    const int64_t keep = static_cast<int64_t>(kMaxRows) - step.open.firstRow + 1;
    int64_t skipped = 0;
    const char* p = SkipRows(step.data, step.data + step.blockBytes, step.quote, std::max<int64_t>(keep, 0), &skipped);
    if (skipped < keep) {
        return false;
    }
    const SegmentMeasure m = step.Measure(step.data, static_cast<size_t>(p - step.data), keep);
    const char* const stored = keep > 0 ? StoredBytesOfBlock(step, step.open.offset, step.data,
                                                             static_cast<size_t>(p - step.data), step.replacedBytes)
                                        : step.data;
    if (stored == nullptr) {
        return false;
    }
    {
        DocumentIndex::Writer index = doc.fileIndex.Write();
        index->rowCount = kMaxRows;
        if (keep <= 0) {
            index.Truncate(step.openIndex);
        } else {
            CSegmentOffset& seg = index.Segment(step.openIndex);
            seg.lastRow = kMaxRows;
            seg.byteLength = static_cast<int32_t>(p - step.data);
            seg.SetHolds(CSegmentOffset::kHoldsUnsupportedBytes, step.replacedBytes);
            CheckClosedSegment(seg, stored, nullptr);
            ApplyMeasure(doc, index, step.openIndex, m);
        }
        index->scanComplete = true;
    }
    PostScanPercent(doc, step.mainWindow, 100);
    return true;
}

// A block with more of the file after it: the open segment closes on its rows and the next one opens.
bool IndexMiddleBlock(ScanStep& step)
{
    CVantrelDoc& doc = step.doc;
    const SegmentMeasure m = step.Measure(step.data, static_cast<size_t>(step.block.rowsEnd), step.block.rows);
    const char* const stored = StoredBytesOfBlock(step, step.open.offset, step.data,
                                                  static_cast<size_t>(step.block.rowsEnd), step.replacedBytes);
    if (stored == nullptr) {
        return false;
    }
    bool limitInside = false;
    CSegmentOffset closed;
    uint32_t headCheck = 0;
    {
        DocumentIndex::Writer index = doc.fileIndex.Write();
        index->scanComplete = false;
        int32_t lastRow = 0;
        if (!IndexBlockRows(doc, index, step.data, static_cast<size_t>(step.blockBytes), lastRow, &step.block)) {
            if (step.quote != 0) {
                step.message = kQuoteErrorMessage;
            }
        } else {
            index->rowCount = lastRow;
            CSegmentOffset& seg = index.Segment(step.openIndex);
            seg.SetHolds(CSegmentOffset::kHoldsUnsupportedBytes, step.replacedBytes);
            headCheck = CheckClosedSegment(seg, stored, &step.marks);
            ApplyMeasure(doc, index, step.openIndex, m);
            closed = index.Segments()[step.openIndex];
            limitInside = doc.fileIndex.RowLimitReached();
            if (limitInside) {
                index->scanComplete = true;
            }
        }
    }
    if (!step.message.empty()) {
        PostScanPercent(doc, step.mainWindow, 100);
        return false;
    }
    if (!step.marks.empty() && !closed.IsOpen()) {
        doc.fileIndex.SetRowMarks(step.openIndex, closed, RowQuoteChar(step.quote), std::move(step.marks), headCheck);
    }
    if (limitInside) {
        PostScanPercent(doc, step.mainWindow, 100);
    } else {
        const int64_t done = step.open.offset + step.block.rowsEnd;
        const int64_t percent = step.fileLength > 0 ? done * 100 / step.fileLength : 100;
        if (percent != doc.fileIndex.ScanPercent()) {
            PostScanPercent(doc, step.mainWindow, percent);
        }
    }
    return true;
}

// How the last block closes the index once the rows skipped at the bottom are taken off.
struct LastBlock {
    enum class Shape {
        kWhole,      // every row of the block stays
        kShortened,  // the block's last rows are skipped
        kRemoved,    // every row of the block is skipped: the open segment goes
        kEarlier,    // the new last row lies in an earlier segment
        kNoRows,     // every row of the file is skipped
    } shape = Shape::kWhole;
    int64_t newCount = 0;
    int64_t trailing = 0;
    int32_t segmentLength = 0;
    SegmentMeasure measure;
    int32_t earlierIndex = -1;
    int64_t earlierOffset = 0;     // kEarlier: where that segment starts
    bool earlierReplaced = false;  // kEarlier: its read replaced a byte 0x00, 0x1E or 0x1F
};

// kEarlier: the segment that now holds the last row, read again and measured up to that row. False when
// it cannot be read (a mismatch of the stored index is left to the UI thread's re-index, no message).
bool MeasureEarlierSegment(ScanStep& step, LastBlock& last)
{
    CVantrelDoc& doc = step.doc;
    CFileReadBuffer& buffer = doc.workerReadBuffer;
    // Only this thread changes the index, so the earlier segments can be read from a snapshot while the
    // file is read.
    CSegmentOffset earlier;
    {
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        last.earlierIndex = FindSegmentOfRow(index->segments, static_cast<int32_t>(last.newCount));
        if (last.earlierIndex >= 0) {
            earlier = index->segments[static_cast<size_t>(last.earlierIndex)];
        }
    }
    bool mismatch = false;
    const uint64_t replacingBefore = doc.workerFile.ReplacingReads();
    if (last.earlierIndex < 0 ||
        !LoadSegmentInto(doc.workerFile, earlier, last.earlierIndex, buffer, step.quote, doc.readSizes, &mismatch)) {
        if (mismatch) {
            // The stored index does not fit the file: the UI thread re-indexes it, so this is no read
            // failure to report.
            doc.indexMismatchFound = true;
            return false;
        }
        step.message = kReadFailed;
        return false;
    }
    last.earlierOffset = earlier.offset;
    last.earlierReplaced = doc.workerFile.ReplacingReads() != replacingBefore;
    const int64_t keep = last.newCount - earlier.firstRow + 1;
    const char* p = SkipRows(buffer.data, buffer.data + buffer.length, step.quote, keep);
    last.segmentLength = static_cast<int32_t>(p - buffer.data);
    last.trailing += earlier.byteLength - last.segmentLength;
    last.measure = step.Measure(buffer.data, static_cast<size_t>(last.segmentLength), keep);
    return true;
}

// The shape of the last block under the rule's rows skipped at the bottom, with its measure.
bool PlanLastBlock(ScanStep& step, LastBlock& last)
{
    using Shape = LastBlock::Shape;
    const int64_t b = step.doc.rule.skipBottom;
    const int64_t rows = step.block.rows;
    const int64_t total = static_cast<int64_t>(step.rowsBefore) + rows;
    last.newCount = total;
    last.segmentLength = static_cast<int32_t>(step.blockBytes);
    if (b == 0) {
        last.measure = step.Measure(step.data, static_cast<size_t>(step.blockBytes), rows);
        return true;
    }
    if (b < rows) {
        last.shape = Shape::kShortened;
        const int64_t keep = rows - b;
        const char* p = SkipRows(step.data, step.data + step.blockBytes, step.quote, keep);
        last.segmentLength = static_cast<int32_t>(p - step.data);
        last.trailing = step.blockBytes - last.segmentLength;
        last.newCount = total - b;
        last.measure = step.Measure(step.data, static_cast<size_t>(last.segmentLength), keep);
        return true;
    }
    last.trailing = step.blockBytes;
    if (b == rows) {
        last.shape = step.openIndex > 0 ? Shape::kRemoved : Shape::kNoRows;
        last.newCount = step.rowsBefore;
        return true;
    }
    last.newCount = total - b;
    if (last.newCount <= 0) {
        last.shape = Shape::kNoRows;
        last.newCount = 0;
        return true;
    }
    last.shape = Shape::kEarlier;
    return MeasureEarlierSegment(step, last);
}

// kEarlier under the writer: the index ends at the earlier segment, the bytes of the segments after it
// go to the trailing bytes, and the column count is what the segments left hold.
void CloseAtEarlierSegment(DocumentIndex::Writer& index, size_t openIndex, LastBlock& last)
{
    const auto earlierIndex = static_cast<size_t>(last.earlierIndex);
    for (size_t k = earlierIndex + 1; k < openIndex; ++k) {
        last.trailing += index.Segments()[k].byteLength;
    }
    index.Truncate(earlierIndex + 1);
    CSegmentOffset& seg = index.Back();
    seg.lastRow = static_cast<int32_t>(last.newCount);
    seg.byteLength = last.segmentLength;
    seg.widestRow = last.measure.widest;
    seg.uniform = last.measure.uniform;
    if (last.measure.counted) {
        // The rows removed may have held the widest row.
        int32_t widest = 1;
        for (const CSegmentOffset& x : index.Segments()) {
            widest = std::max(widest, x.widestRow);
        }
        index->columnCount = widest;
    }
}

// The block that reaches the end of the file: the index closes, without the rows skipped at the bottom.
bool CloseLastBlock(ScanStep& step)
{
    using Shape = LastBlock::Shape;
    CVantrelDoc& doc = step.doc;
    LastBlock last;
    if (!PlanLastBlock(step, last)) {
        return false;
    }
    // The bytes the check of the segment it closes covers, as they lie in the file.
    const bool closesOpen = last.shape == Shape::kWhole || last.shape == Shape::kShortened;
    const char* stored = nullptr;
    if (closesOpen || last.shape == Shape::kEarlier) {
        const auto length = static_cast<size_t>(last.segmentLength);
        stored = closesOpen ? StoredBytesOfBlock(step, step.open.offset, step.data, length, step.replacedBytes)
                            : StoredBytesOfBlock(step, last.earlierOffset, doc.workerReadBuffer.data, length,
                                                 last.earlierReplaced);
        if (stored == nullptr) {
            return false;
        }
    }
    {
        DocumentIndex::Writer index = doc.fileIndex.Write();
        index->eolCounts += step.block.eol;
        switch (last.shape) {
        case Shape::kWhole:
        case Shape::kShortened: {
            CSegmentOffset& seg = index.Segment(step.openIndex);
            seg.lastRow = static_cast<int32_t>(last.newCount);
            seg.byteLength = last.segmentLength;
            seg.SetHolds(CSegmentOffset::kHoldsUnsupportedBytes, step.replacedBytes);
            CheckClosedSegment(seg, stored, nullptr);
            ApplyMeasure(doc, index, step.openIndex, last.measure);
            break;
        }
        case Shape::kRemoved:
            index.Truncate(index.Segments().size() - 1);
            break;
        case Shape::kEarlier:
            CloseAtEarlierSegment(index, step.openIndex, last);
            CheckClosedSegment(index.Back(), stored, nullptr);
            break;
        case Shape::kNoRows: {
            // Every row is skipped: one empty closed segment at the first offset, all bytes trailing.
            const int64_t firstOffset = index.Segments().front().offset;
            last.trailing = step.fileLength - firstOffset;
            index.StartAt(firstOffset);
            break;
        }
        }
        index->rowCount = static_cast<int32_t>(last.newCount);
        index->trailingBytes = last.trailing;
        index->scanComplete = true;
    }
    // The file's end was read under the status the step began with, when the file still has it: what the
    // scan indexed is the file as it stands.
    platform::FileStat after;
    if (step.watched && doc.workerFile.Stat(after) && platform::FileIdentity::Of(after) == step.status &&
        step.open.offset + step.blockBytes == step.fileLength) {
        doc.scanWatch.ReachedEnd(step.status);
    }
    PostScanPercent(doc, step.mainWindow, 100);
    return true;
}

}  // namespace

bool IndexBlockRows(CVantrelDoc& doc, DocumentIndex::Writer& index, const char* data, size_t length, int32_t& lastRow,
                    const BlockRows* counted)
{
    if (index.Segments().empty() || data == nullptr || length == 0) {
        return false;
    }
    const CSegmentOffset open = index.Segments().back();
    const char quote = doc.QuoteChar();
    BlockRows local;
    if (counted == nullptr) {
        local = CountBlockRows(data, length, quote, false);
        counted = &local;
    }
    if (counted->rows <= 0 || counted->rowsEnd <= 0) {
        return false;
    }
    index->eolCounts += counted->eol;
    int64_t last = static_cast<int64_t>(open.firstRow) + counted->rows - 1;
    int64_t end = counted->rowsEnd;
    bool limit = false;
    if (last > kMaxRows) {
        limit = true;
        doc.fileIndex.SetRowLimitReached(true);
        const int64_t keep = static_cast<int64_t>(kMaxRows) - open.firstRow + 1;
        int64_t skipped = 0;
        const char* p = SkipRows(data, data + length, quote, keep, &skipped);
        end = skipped == keep ? p - data : 0;
        last = skipped == keep ? kMaxRows : open.firstRow;
    }
    CSegmentOffset& s = index.Back();
    s.lastRow = static_cast<int32_t>(last);
    s.byteLength = static_cast<int32_t>(end);
    const int64_t nextOffset = s.offset + end;
    if (!limit) {
        index.Append(CSegmentOffset(static_cast<int32_t>(last + 1), nextOffset));
    }
    lastRow = static_cast<int32_t>(last);
    return true;
}

bool ScanNextBlock(CVantrelDoc& doc, bool reuseFirstBlock, const AppSettings& settings,
                   platform::WindowHandle mainWindow, std::string& message)
{
    message.clear();
    ScanStep step(doc, message);
    step.mainWindow = mainWindow;
    if (!BeginStep(step, settings) || (!reuseFirstBlock && !CheckBytesBeforeOpen(step)) ||
        !ReadStepBlock(step, reuseFirstBlock)) {
        return false;
    }
    const int64_t total = static_cast<int64_t>(step.rowsBefore) + step.block.rows;
    doc.fileIndex.SetRowLimitReached(total > kMaxRows);
    if (total > kMaxRows) {
        return CloseAtRowLimit(step);
    }
    if (step.open.offset + step.blockBytes < step.fileLength && !step.atEnd) {
        return IndexMiddleBlock(step);
    }
    return CloseLastBlock(step);
}

void ScanWorker(CVantrelDoc& doc)
{
    const AppSettings& settings = doc.ScanSettings();
    const platform::WindowHandle mainWindow = doc.ScanMainWindow();
    for (;;) {
        bool complete = false;
        {
            const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
            complete = index->scanComplete;
        }
        std::string message;
        const bool made = !complete && ScanNextBlock(doc, false, settings, mainWindow, message);
        if (!message.empty()) {
            doc.AddScanReport(std::move(message));
        }
        if (made) {
            for (platform::WindowHandle view : doc.ViewHandles()) {
                platform::PostMessage(view, ids::WM_SCAN_PROGRESS, 0);
            }
        }
        if (!doc.ContinueOrEndScan(made)) {
            break;
        }
    }
    for (platform::WindowHandle view : doc.ViewHandles()) {
        platform::PostMessage(view, ids::WM_SCAN_DONE, 0);
    }
    doc.workerReadBuffer.FreeBuffer();
    // The last touch of the document.
    doc.workerFile.Close();
}

UserPrompts IndexFirstBlock(CVantrelDoc& doc, const AppSettings& settings, platform::WindowHandle mainWindow,
                            bool uniform, bool endOnFailedStep,
                            std::function<UserPrompts(bool stepMade, bool complete)> finish)
{
    std::string message;
    const bool stepMade = ScanNextBlock(doc, true, settings, mainWindow, message);
    if (!stepMade && endOnFailedStep) {
        return UserPrompts::NotDone().Tell(message.empty() ? "Loading of file failed." : message);
    }
    // The rest waits for the step's message and the question about replaced characters to be answered.
    return UserPrompts::TellThen(std::move(message), [&doc, stepMade, uniform, finish = std::move(finish)] {
        const bool complete = doc.fileIndex.ScanComplete();
        UserPrompts asked;
        if (complete) {
            doc.workerReadBuffer.FreeBuffer();
            doc.workerFile.Close();
            asked = AskUnsupportedCharacters(doc);
        }
        return Then(std::move(asked), [&doc, stepMade, uniform, complete, finish](int) {
            // A non-uniform file is inconsistent whichever way it was found (the detection's sample or
            // the measure of the first block), complete or not.
            const bool uneven = !uniform || doc.fileIndex.ColumnConsistency() == ColumnConsistency::kNo;
            if (uneven && (complete || doc.fileIndex.Snap()->countColumnsWhileScanning)) {
                doc.fileIndex.SetColumnConsistency(ColumnConsistency::kNo);
            } else if (complete) {
                doc.fileIndex.SetColumnConsistency(ColumnConsistency::kYes);
            } else {
                doc.fileIndex.SetColumnConsistency(doc.fileIndex.Snap()->countColumnsWhileScanning
                                                       ? ColumnConsistency::kYes
                                                       : ColumnConsistency::kAssumed);
            }
            return finish(stepMade, complete);
        });
    });
}

UserPrompts AskUnsupportedCharacters(CVantrelDoc& doc)
{
    if (!doc.mainFile.replacedChars && !doc.workerFile.replacedChars) {
        return UserPrompts();
    }
    if (doc.unsupportedCharsAnswer != 0) {
        // Asked before (in this session or in the side-car): the answer stands.
        doc.editingDisabled = doc.unsupportedCharsAnswer == 2;
        return UserPrompts();
    }
    const int replacement = doc.Settings().ReplaceNullsWith;
    std::string name;
    if (replacement == 27) {
        name = "ESC characters";
    } else if (replacement == 32) {
        name = "space characters";
    } else {
        // The setting is a Windows-1252 byte (stored signed or not); the message is UTF-8 text.
        name = CodePointToUtf8(Windows1252CodePoint(static_cast<unsigned char>(replacement & 0xFF))) + " characters";
    }
    const std::string& path = doc.GetPathName();
    std::string place = path.empty() ? std::string(".") : " in file: \n" + path;
    platform::BoxMessage question{
        FormatStd("Unsupported characters found%s\n\nVantrel has found certain unsupported non-displayable characters "
                  "(like NULL characters) in the file. The characters will be replaced by %s, as configured under "
                  "File Settings.\n\nThe original file will not be changed, however if you save over the original "
                  "file or perform a Vantrel operation, the characters will be automatically replaced in the "
                  "resulting file.\n\nDo you wish to allow Vantrel to replace the unsupported characters?",
                  place.c_str(), name.c_str()),
        platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2};
    return UserPrompts::Ask(std::move(question), [&doc, place = std::move(place)](int answer) {
        doc.context.SetChanged();
        if (answer == platform::IDYES) {
            doc.unsupportedCharsAnswer = 1;
            doc.editingDisabled = false;
            return UserPrompts();
        }
        doc.unsupportedCharsAnswer = 2;
        doc.editingDisabled = true;
        return UserPrompts().Tell(
            FormatStd("Unsupported characters found%s\n\nAll editing and Vantrel operations disabled.", place.c_str()),
            platform::MB_OK | platform::MB_ICONINFORMATION);
    });
}

// ---- the scan's reports and commands (UI thread) ----

bool CVantrelDoc::TakeScannedEnd()
{
    // The end is taken only once the thread has left: a running scan may be about to record it.
    if (ScanThreadActive()) {
        return false;
    }
    const std::optional<ScanWatch::End> end = scanWatch.TakeEnd();
    // Only a file that grew (the same file, longer): any other move of its status is judged as usual
    // (CheckFileOnDisk), and a file whose bytes were found changed stays so until it is read again.
    if (!end || !context.identityKnown || relation_.BytesChanged()) {
        return false;
    }
    const platform::FileIdentity held = context.Identity();
    if (end->status.size <= held.size || end->status.device != held.device || end->status.inode != held.inode) {
        return false;
    }
    if (!context.TakeScannedStatus(end->status, end->everyByteChecked)) {
        return false;
    }
    context.SetChanged();
    return true;
}

UserPrompts CVantrelDoc::ScanReportPrompts()
{
    TakeScannedEnd();
    UserPrompts reports;
    for (std::string& message : TakeScanReports()) {
        reports.Tell(std::move(message));
    }
    return Then(std::move(reports), [this](int) { return AskUnsupportedCharacters(*this); });
}

CommandState CVantrelDoc::GetRescanState() const
{
    CommandState state;
    const DocumentIndex::SnapshotPtr index = fileIndex.Snap();
    // A rescan rebuilds the index and the rule: the edits of a modified document would be read against
    // rows they were not made on.
    state.enabled = (index->scanComplete || index->scanState == SCAN_PAUSED) && !index->scanThreadActive &&
                    BusyReason() == nullptr && mainFile.IsOpen() && !IsModified();
    return state;
}

UserPrompts CVantrelDoc::OnRescan()
{
    if (RefuseWhileBusy() || !GetRescanState().enabled) {
        return UserPrompts();
    }
    return UserPrompts::Ask({"Rescan file?", platform::MB_YESNO | platform::MB_ICONQUESTION}, [this](int answer) {
        return answer == platform::IDYES ? ReapplyParsingRule(*this) : UserPrompts();
    });
}

CommandState CVantrelDoc::GetPauseScanState() const
{
    CommandState state;
    const DocumentIndex::SnapshotPtr index = fileIndex.Snap();
    state.enabled = !index->scanComplete && operationCode == OP_NONE;
    state.checked = !index->scanComplete && !index->scanThreadActive;
    return state;
}

void CVantrelDoc::OnPauseScan()
{
    {
        DocumentIndex::Writer index = fileIndex.Write();
        if (index->scanComplete) {
            return;
        }
        if (index->scanThreadActive) {
            // Running: stop after the current block. Paused but not yet out of its loop: go on.
            index->scanState = index->scanState == SCAN_RUNNING ? SCAN_PAUSED : SCAN_RUNNING;
            return;
        }
    }
    StartScan();
}
