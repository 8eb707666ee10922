// The scan step, the scan thread's body, the question about replaced characters and the scan commands.
#include "engine/open_scan/scan.h"

#include <algorithm>
#include <cstring>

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

// The column measure of one closed segment, taken before the lock is held.
struct SegmentMeasure {
    int32_t widest = 1;
    bool uniform = true;
    bool counted = false;  // columns were counted (a split rule with counting on)
};

SegmentMeasure MeasureSegment(CVantrelDoc& doc, const TokenizerRule& tokenizerRule, const char* data, size_t length,
                              int64_t rows, int32_t assumedColumns)
{
    SegmentMeasure m;
    if (doc.rule.type == kRuleNotDelimited) {
        return m;
    }
    if (!doc.countColumnsWhileScanning) {
        // Columns are not counted in a file taken as uniform: its segments have the first block's width.
        m.widest = std::max(1, assumedColumns);
        return m;
    }
    m.counted = true;
    m.widest = rows > 0 ? doc.CountMaxColumns(data, length, rows, tokenizerRule, m.uniform) : 1;
    return m;
}

// Under the lock.
void ApplyMeasure(CVantrelDoc& doc, CSegmentOffset& segment, const SegmentMeasure& m)
{
    segment.widestRow = m.widest;
    segment.uniform = m.uniform;
    if (!m.counted) {
        return;
    }
    if (!m.uniform || (doc.columnCount > 1 && m.widest != doc.columnCount)) {
        doc.columnConsistency = ColumnConsistency::kNo;
    }
    doc.columnCount = std::max(doc.columnCount, m.widest);
}

void PostScanPercent(CVantrelDoc& doc, platform::WindowHandle mainWindow, int64_t percent)
{
    const auto value = static_cast<int32_t>(std::clamp<int64_t>(percent, 0, 100));
    doc.scanPercent = value;
    doc.storedPercent = value;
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

}  // namespace

bool IndexBlockRows(CVantrelDoc& doc, const char* data, size_t length, int32_t& lastRow, const BlockRows* counted)
{
    if (doc.rowIndex.empty() || data == nullptr || length == 0) {
        return false;
    }
    CSegmentOffset& s = doc.rowIndex.back();
    const char quote = doc.QuoteChar();
    BlockRows local;
    if (counted == nullptr) {
        local = CountBlockRows(data, length, quote, false);
        counted = &local;
    }
    if (counted->rows <= 0 || counted->rowsEnd <= 0) {
        return false;
    }
    doc.eolCounts.AddCounts(counted->eol);
    int64_t last = static_cast<int64_t>(s.firstRow) + counted->rows - 1;
    int64_t end = counted->rowsEnd;
    bool limit = false;
    if (last > kMaxRows) {
        limit = true;
        doc.rowLimitReached = true;
        const int64_t keep = static_cast<int64_t>(kMaxRows) - s.firstRow + 1;
        int64_t skipped = 0;
        const char* p = SkipRows(data, data + length, quote, keep, &skipped);
        end = skipped == keep ? p - data : 0;
        last = skipped == keep ? kMaxRows : s.firstRow;
    }
    s.lastRow = static_cast<int32_t>(last);
    s.byteLength = static_cast<int32_t>(end);
    const int64_t nextOffset = s.offset + end;
    if (!limit) {
        doc.rowIndex.emplace_back(static_cast<int32_t>(last + 1), nextOffset);
    }
    lastRow = static_cast<int32_t>(last);
    return true;
}

bool ScanNextBlock(CVantrelDoc& doc, bool reuseFirstBlock, const AppSettings& settings,
                   platform::WindowHandle mainWindow, std::string& message)
{
    message.clear();
    std::string error;
    if (!doc.EnsureWorkerFileOpen(settings, &error)) {
        message = error.empty() ? std::string(kReadFailed) : error;
        return false;
    }
    const int64_t fileLength = doc.workerFile.Length();
    if (fileLength < 0) {
        message = kReadFailed;
        return false;
    }
    CSegmentOffset s;
    size_t sIndex = 0;
    int32_t rowsBefore = 0;
    int32_t columnsBefore = 1;
    {
        std::lock_guard<std::mutex> guard(doc.lock);
        if (doc.rowIndex.empty()) {
            return false;
        }
        sIndex = doc.rowIndex.size() - 1;
        s = doc.rowIndex.back();
        rowsBefore = doc.rowCount;
        columnsBefore = doc.columnCount;
    }
    if (!s.IsOpen()) {
        return false;  // the index is complete
    }
    const char quote = doc.QuoteChar();
    CFileReadBuffer& buffer = doc.workerReadBuffer;

    // ---- read the block ----
    BlockRows block;
    int64_t blockBytes = 0;
    bool atEnd = false;
    bool haveBlock = false;
    const CFileReadBuffer& first = doc.mainReadBuffer;
    if (reuseFirstBlock && first.data != nullptr && s.offset >= 0 && s.offset < static_cast<int64_t>(first.length)) {
        const auto bytes = static_cast<uint32_t>(first.length - s.offset);
        if (buffer.data == nullptr || buffer.capacity != first.capacity) {
            buffer.FreeBuffer();
            if (!buffer.Allocate(first.capacity, false)) {
                message = "Not enough memory to allocate file buffer.";
                return false;
            }
        }
        std::memcpy(buffer.data, first.data + s.offset, bytes);
        buffer.length = bytes;
        buffer.Terminate();
        buffer.loadedSegment = -1;
        buffer.quoteChar = quote;
        // The first block starts at offset 0, so it holds the whole file when its length is the file's.
        atEnd = static_cast<int64_t>(first.length) >= fileLength;
        block = CountBlockRows(buffer.data, bytes, quote, atEnd);
        if (block.rows > 0) {
            haveBlock = true;
            blockBytes = bytes;
        }
    }
    if (!haveBlock) {
        const BlockReadResult r = doc.ReadRowBlocks(doc.workerFile, s.offset, buffer, 16, quote);
        if (r.rows <= 0) {
            message = BlockFailureMessage(r, quote);
            return false;
        }
        block.rows = r.rows;
        block.rowsEnd = r.rowsEnd;
        block.unterminatedLastRow = r.unterminatedLastRow;
        block.openQuote = r.openQuote;
        block.eol = r.eol;
        blockBytes = r.bytes;
        atEnd = r.atFileEnd;
    }
    const char* const data = buffer.data;
    const TokenizerRule tokenizerRule = MakeTokenizerRule(doc.rule);

    // ---- the row limit ----
    const int64_t total = static_cast<int64_t>(rowsBefore) + block.rows;
    doc.rowLimitReached = total > kMaxRows;
    if (total > kMaxRows) {
        const int64_t keep = static_cast<int64_t>(kMaxRows) - s.firstRow + 1;
        int64_t skipped = 0;
        const char* p = SkipRows(data, data + blockBytes, quote, std::max<int64_t>(keep, 0), &skipped);
        if (skipped < keep) {
            return false;
        }
        const SegmentMeasure m = MeasureSegment(doc, tokenizerRule, data, static_cast<size_t>(p - data), keep,
                                                columnsBefore);
        {
            std::lock_guard<std::mutex> guard(doc.lock);
            doc.rowCount = kMaxRows;
            if (keep <= 0) {
                doc.rowIndex.pop_back();  // the limit fell on the previous block's last row
            } else {
                CSegmentOffset& seg = doc.rowIndex[sIndex];
                seg.lastRow = kMaxRows;
                seg.byteLength = static_cast<int32_t>(p - data);
                ApplyMeasure(doc, seg, m);
            }
            doc.scanComplete = true;
        }
        PostScanPercent(doc, mainWindow, 100);
        return true;
    }

    // ---- a middle block ----
    const int64_t end = s.offset + blockBytes;
    if (end < fileLength && !atEnd) {
        const SegmentMeasure m = MeasureSegment(doc, tokenizerRule, data, static_cast<size_t>(block.rowsEnd),
                                                block.rows, columnsBefore);
        bool limitInside = false;
        {
            std::lock_guard<std::mutex> guard(doc.lock);
            doc.scanComplete = false;
            int32_t lastRow = 0;
            if (!IndexBlockRows(doc, data, static_cast<size_t>(blockBytes), lastRow, &block)) {
                if (quote != 0) {
                    message = kQuoteErrorMessage;
                }
            } else {
                doc.rowCount = lastRow;
                ApplyMeasure(doc, doc.rowIndex[sIndex], m);
                limitInside = doc.rowLimitReached;
                if (limitInside) {
                    doc.scanComplete = true;
                }
            }
        }
        if (!message.empty()) {
            PostScanPercent(doc, mainWindow, 100);
            return false;
        }
        if (limitInside) {
            PostScanPercent(doc, mainWindow, 100);
        } else {
            const int64_t percent = fileLength > 0 ? (s.offset + block.rowsEnd) * 100 / fileLength : 100;
            if (percent != doc.scanPercent) {
                PostScanPercent(doc, mainWindow, percent);
            }
        }
        return true;
    }

    // ---- the last block ----
    const int64_t b = doc.rule.skipBottom;
    int64_t newCount = total;
    int64_t trailing = 0;
    int32_t segmentLength = static_cast<int32_t>(blockBytes);
    SegmentMeasure m;
    enum class Shape { kWhole, kShortened, kRemoved, kEarlier, kNoRows } shape = Shape::kWhole;
    CSegmentOffset earlier;
    int32_t earlierIndex = -1;
    if (b == 0) {
        m = MeasureSegment(doc, tokenizerRule, data, static_cast<size_t>(blockBytes), block.rows, columnsBefore);
    } else if (b < block.rows) {
        shape = Shape::kShortened;
        const int64_t keep = block.rows - b;
        const char* p = SkipRows(data, data + blockBytes, quote, keep);
        segmentLength = static_cast<int32_t>(p - data);
        trailing = blockBytes - segmentLength;
        newCount = total - b;
        m = MeasureSegment(doc, tokenizerRule, data, static_cast<size_t>(segmentLength), keep, columnsBefore);
    } else if (b == block.rows) {
        shape = sIndex > 0 ? Shape::kRemoved : Shape::kNoRows;
        trailing = blockBytes;
        newCount = rowsBefore;
    } else {
        trailing = blockBytes;
        newCount = total - b;
        if (newCount <= 0) {
            shape = Shape::kNoRows;
            newCount = 0;
        } else {
            // The new last row lies in an earlier segment: only this thread changes the index, so the
            // earlier segments can be read without the lock while the file is read.
            shape = Shape::kEarlier;
            {
                std::lock_guard<std::mutex> guard(doc.lock);
                earlierIndex = FindSegmentOfRow(doc.rowIndex, static_cast<int32_t>(newCount));
                if (earlierIndex >= 0) {
                    earlier = doc.rowIndex[static_cast<size_t>(earlierIndex)];
                }
            }
            bool mismatch = false;
            if (earlierIndex < 0 ||
                !LoadSegmentInto(doc.workerFile, earlier, earlierIndex, buffer, quote, doc.readSizes, &mismatch)) {
                if (mismatch) {
                    // The stored index does not fit the file: the UI thread re-indexes it, so this is
                    // no read failure to report.
                    doc.indexMismatchFound = true;
                    return false;
                }
                message = kReadFailed;
                return false;
            }
            const int64_t keep = newCount - earlier.firstRow + 1;
            const char* p = SkipRows(buffer.data, buffer.data + buffer.length, quote, keep);
            segmentLength = static_cast<int32_t>(p - buffer.data);
            trailing += earlier.byteLength - segmentLength;
            m = MeasureSegment(doc, tokenizerRule, buffer.data, static_cast<size_t>(segmentLength), keep,
                               columnsBefore);
        }
    }
    {
        std::lock_guard<std::mutex> guard(doc.lock);
        doc.eolCounts.AddCounts(block.eol);
        switch (shape) {
        case Shape::kWhole:
        case Shape::kShortened: {
            CSegmentOffset& seg = doc.rowIndex[sIndex];
            seg.lastRow = static_cast<int32_t>(newCount);
            seg.byteLength = segmentLength;
            ApplyMeasure(doc, seg, m);
            break;
        }
        case Shape::kRemoved:
            doc.rowIndex.pop_back();
            break;
        case Shape::kEarlier: {
            for (size_t k = static_cast<size_t>(earlierIndex) + 1; k < sIndex; ++k) {
                trailing += doc.rowIndex[k].byteLength;
            }
            doc.rowIndex.resize(static_cast<size_t>(earlierIndex) + 1);
            CSegmentOffset& seg = doc.rowIndex.back();
            seg.lastRow = static_cast<int32_t>(newCount);
            seg.byteLength = segmentLength;
            seg.widestRow = m.widest;
            seg.uniform = m.uniform;
            if (m.counted) {
                // The rows removed may have held the widest row.
                int32_t widest = 1;
                for (const CSegmentOffset& x : doc.rowIndex) {
                    widest = std::max(widest, x.widestRow);
                }
                doc.columnCount = widest;
            }
            break;
        }
        case Shape::kNoRows: {
            // Every row is skipped: one empty closed segment at the first offset, all bytes trailing.
            const int64_t firstOffset = doc.rowIndex.front().offset;
            trailing = fileLength - firstOffset;
            doc.rowIndex.resize(1);
            doc.rowIndex.front() = CSegmentOffset(1, firstOffset);
            break;
        }
        }
        doc.rowCount = static_cast<int32_t>(newCount);
        doc.trailingBytes = trailing;
        doc.scanComplete = true;
    }
    PostScanPercent(doc, mainWindow, 100);
    return true;
}

void ScanWorker(CVantrelDoc& doc)
{
    const AppSettings& settings = doc.ScanSettings();
    const platform::WindowHandle mainWindow = doc.ScanMainWindow();
    for (;;) {
        bool complete = false;
        {
            std::lock_guard<std::mutex> guard(doc.lock);
            complete = doc.scanComplete;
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

UserPrompts CVantrelDoc::ScanReportPrompts()
{
    UserPrompts reports;
    for (std::string& message : TakeScanReports()) {
        reports.Tell(std::move(message));
    }
    return Then(std::move(reports), [this](int) { return AskUnsupportedCharacters(*this); });
}

CommandState CVantrelDoc::GetRescanState() const
{
    CommandState state;
    std::lock_guard<std::mutex> guard(lock);
    // A rescan rebuilds the index and the rule: the edits of a modified document would be read against
    // rows they were not made on.
    state.enabled = (scanComplete || scanState == SCAN_PAUSED) && !scanThreadActive_ && operationCode == OP_NONE &&
                    sourceUses.load() == 0 && mainFile.IsOpen() && !IsModified();
    return state;
}

UserPrompts CVantrelDoc::OnRescan()
{
    if (!GetRescanState().enabled) {
        return UserPrompts();
    }
    return UserPrompts::Ask({"Rescan file?", platform::MB_YESNO | platform::MB_ICONQUESTION}, [this](int answer) {
        return answer == platform::IDYES ? ReapplyParsingRule(*this) : UserPrompts();
    });
}

UserPrompts CVantrelDoc::ReindexAfterIndexMismatch()
{
    if (!indexMismatchFound.load() || operationCode.load() != OP_NONE || sourceUses.load() > 0) {
        return UserPrompts(0);
    }
    if (reindexedAfterMismatch) {
        // The index this document built itself does not fit either: rebuilding it again would loop.
        indexMismatchFound = false;
        return UserPrompts(0);
    }
    if (!mainFile.IsOpen()) {
        return UserPrompts(0);
    }
    // A running scan extends the index that does not fit: the rebuild stops it after its current block
    // and starts a new one when the file is not indexed in one step.
    indexMismatchFound = false;
    reindexedAfterMismatch = true;
    return Then(ReapplyParsingRule(*this), [this](int) {
        context.SetChanged();
        return UserPrompts(1);
    });
}

CommandState CVantrelDoc::GetPauseScanState() const
{
    CommandState state;
    std::lock_guard<std::mutex> guard(lock);
    state.enabled = !scanComplete && operationCode == OP_NONE;
    state.checked = !scanComplete && !scanThreadActive_;
    return state;
}

void CVantrelDoc::OnPauseScan()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (scanComplete) {
            return;
        }
        if (scanThreadActive_) {
            // Running: stop after the current block. Paused but not yet out of its loop: go on.
            scanState = scanState == SCAN_RUNNING ? SCAN_PAUSED : SCAN_RUNNING;
            return;
        }
    }
    StartScan();
}
