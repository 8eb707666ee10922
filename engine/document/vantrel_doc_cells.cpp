// CVantrelDoc reading: blocks and segments of the data file, the tokenizer on the document's rule, cell
// text with the edit overlay and the transformations, the cells the views show and the header row.
#include <algorithm>
#include <charconv>

#include "engine/common/string_utils.h"
#include "engine/document/vantrel_doc.h"
#include "engine/settings/app_settings.h"

// ---- blocks and segments ----

BlockReadResult CVantrelDoc::ReadRowBlocks(CFileEx& file, int64_t offset, CFileReadBuffer& buffer, int32_t rowsWanted,
                                           char quote, std::vector<RowMark>* marks)
{
    // The free ReadRowBlocks does the read with the document's readSizes. A read that stopped at
    // the buffer limit sets a flag on the index, and the result, error included, still goes back
    // to the caller unchanged.
    BlockReadResult result = ::ReadRowBlocks(file, offset, buffer, rowsWanted, quote, readSizes, marks);
    if (result.error == BlockReadError::kBufferLimit) {
        fileIndex.SetBufferLimitReached(true);
    }
    return result;
}

bool CVantrelDoc::GetSegment(int32_t index, CSegmentOffset& out) const
{
    // The bounds test and the copy both use this one snapshot, so they see the same segment list.
    // A negative index returns false.
    const DocumentIndex::SnapshotPtr snapshot = fileIndex.Snap();
    if (index < 0 || static_cast<size_t>(index) >= snapshot->segments.size()) {
        return false;
    }
    out = snapshot->segments[static_cast<size_t>(index)];
    return true;
}

int32_t CVantrelDoc::FindSegmentOfRow(int32_t row) const
{
    return ::FindSegmentOfRow(fileIndex.Snap()->segments, row);
}

bool CVantrelDoc::LoadSegment(int32_t index, CFileEx& file, CFileReadBuffer& buffer, bool force)
{
    // The reread is skipped when the buffer already holds data for this segment. For example,
    // loadedSegment 3 with index 3 returns true without touching the file, unless `force` is set.
    if (!force && buffer.data != nullptr && buffer.length != 0 && buffer.loadedSegment == index) {
        return true;
    }
    CSegmentOffset segment;
    if (!GetSegment(index, segment)) {
        // An index the snapshot does not hold leaves the buffer empty, not holding an older
        // segment's rows.
        buffer.Clear(false);
        return false;
    }
    bool mismatch = false;
    const bool loaded = LoadSegmentInto(file, segment, index, buffer, QuoteChar(), readSizes, &mismatch);
    // A segment that does not fit its index still returns the load result. The flag it raises is
    // decided later by the disk check (CheckFileOnDisk, ReindexAfterIndexMismatch).
    if (mismatch) {
        indexMismatchFound = true;
    }
    return loaded;
}

bool CVantrelDoc::EnsureWorkerFileOpen(const AppSettings& settings, std::string* error)
{
    // The replacement for null bytes is applied only at opening; an already open handle keeps
    // whatever it had.
    if (workerFile.IsOpen()) {
        return true;
    }
    // The file the document holds, not its name: the scan indexes what the readers read.
    if (!workerFile.OpenSame(mainFile, error)) {
        return false;
    }
    workerFile.SetReplacement(settings.ReplaceNullsWith);
    return true;
}

void CVantrelDoc::DetectLineEnding(const char* data, const char* end, char quote)
{
    lineEnding = ::DetectLineEnding(data, end, quote);
}

// ---- tokenizer ----

ColumnTally CVantrelDoc::TallyColumns(const char* data, size_t length, int64_t rows, const TokenizerRule& tokenizerRule)
{
    const ColumnTally tally = ::TallyColumns(data, length, rows, tokenizerRule);
    // A column limit met while tallying is recorded on the index as well as returned in the tally.
    if (tally.columnLimitReached) {
        fileIndex.SetColumnLimitReached(true);
    }
    return tally;
}

int32_t CVantrelDoc::CountMaxColumns(const char* data, size_t length, int64_t rows, const TokenizerRule& tokenizerRule,
                                     bool& uniform)
{
    // `uniform` is only ever cleared, never set, so the caller starts it at true. Over several
    // calls it then stays false once any block was not uniform.
    const ColumnTally tally = TallyColumns(data, length, rows, tokenizerRule);
    if (!tally.uniform) {
        uniform = false;
    }
    return tally.widest;
}
