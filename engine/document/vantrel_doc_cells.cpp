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
    BlockReadResult result = ::ReadRowBlocks(file, offset, buffer, rowsWanted, quote, readSizes, marks);
    if (result.error == BlockReadError::kBufferLimit) {
        fileIndex.SetBufferLimitReached(true);
    }
    return result;
}

bool CVantrelDoc::GetSegment(int32_t index, CSegmentOffset& out) const
{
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
    if (!force && buffer.data != nullptr && buffer.length != 0 && buffer.loadedSegment == index) {
        return true;
    }
    CSegmentOffset segment;
    if (!GetSegment(index, segment)) {
        buffer.Clear(false);
        return false;
    }
    bool mismatch = false;
    const bool loaded = LoadSegmentInto(file, segment, index, buffer, QuoteChar(), readSizes, &mismatch);
    if (mismatch) {
        indexMismatchFound = true;
    }
    return loaded;
}

bool CVantrelDoc::EnsureWorkerFileOpen(const AppSettings& settings, std::string* error)
{
    if (workerFile.IsOpen()) {
        return true;
    }
    if (!workerFile.Open(mainFile.Path(), error)) {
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

int32_t CVantrelDoc::CountMaxColumns(const char* data, size_t length, int64_t rows, const TokenizerRule& tokenizerRule,
                                     bool& uniform)
{
    bool limit = false;
    const int32_t widest = ::CountMaxColumns(data, length, rows, tokenizerRule, uniform, &limit);
    if (limit) {
        fileIndex.SetColumnLimitReached(true);
    }
    return widest;
}

// ---- cell text ----

int64_t CVantrelDoc::RecordIdBase(int32_t rows)
{
    if (rows <= 1) {
        return 0;
    }
    int64_t base = 1;
    for (int64_t v = rows - 1; v > 0; v /= 10) {
        base *= 10;
    }
    return base;
}

namespace {

bool IsLower(char c)
{
    return c >= 'a' && c <= 'z';
}

bool IsUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

// Changes the case of ASCII letters in place; true when any byte changed.
bool TransformCase(char* begin, char* const end, CCustom810::CaseKind kind)
{
    bool changed = false;
    char previous = ' ';  // the first byte counts as following a blank
    for (char* p = begin; p != end; ++p) {
        char& c = *p;
        const char original = c;
        if (kind == CCustom810::CaseKind::kUpper || (kind == CCustom810::CaseKind::kProper && previous == ' ')) {
            if (IsLower(c)) {
                c = static_cast<char>(c - 'a' + 'A');
            }
        } else if (IsUpper(c)) {
            c = static_cast<char>(c - 'A' + 'a');
        }
        changed = changed || c != original;
        previous = original;
    }
    return changed;
}

}  // namespace

bool CVantrelDoc::OverlayCellLocked(const EditOverlay::Reader& edits, int32_t fileColumn, int32_t fileRow, int32_t row,
                                    const CellView& fileCell, bool withEdits, CellText& out, std::string& scratch,
                                    bool& inScratch) const
{
    out = CellText{};
    inScratch = false;
    auto appendToScratch = [&](const char* text, size_t length) {
        out.length = static_cast<int32_t>(length);
        scratch.append(text, length);
        inScratch = true;
    };
    const CCustom810& caseColumns = edits.CaseColumns();
    if (withEdits && !edits.Cells().Empty()) {
        if (const std::optional<std::string_view> edited = edits.FindEdit(fileRow, fileColumn)) {
            // Copied while the reader holds the overlay: a worker may replace the stored text right after.
            appendToScratch(edited->data(), edited->size());
            out.flag = true;
            return true;
        }
    }
    if (fileCell.exists) {
        out.text = fileCell.data;
        out.length = fileCell.length;
        if (caseColumns.Empty()) {
            return true;
        }
        const CCustom810::CaseKind kind = caseColumns.CaseOf(fileColumn);
        if (kind != CCustom810::CaseKind::kNoCase && out.length <= kMaxTransformedCell) {
            const size_t from = scratch.size();
            scratch.append(out.text, static_cast<size_t>(out.length));
            if (TransformCase(scratch.data() + from, scratch.data() + scratch.size(), kind)) {
                out.text = nullptr;
                out.flag = true;
                inScratch = true;
            } else {
                scratch.resize(from);
            }
        }
        return true;
    }
    if (fileRow >= 0 && fileColumn >= 0) {
        return false;  // a real row with fewer columns
    }
    // An inserted row or column: empty, or the computed record ID.
    out.flag = true;
    const int32_t recordIdColumn = edits.RecordIdColumn().columnId;
    if (recordIdColumn != 0 && fileColumn == recordIdColumn) {
        const int32_t rows = fileIndex.RowCount();
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, RecordIdBase(rows) + row - 1);
        appendToScratch(digits, static_cast<size_t>(result.ptr - digits));
        return true;
    }
    inScratch = true;
    return true;
}
