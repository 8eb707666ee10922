// CVantrelDoc reading: blocks and segments of the data file, the tokenizer on the document's rule, cell
// text with the edit overlay and the transformations, the cells the views show and the header row.
#include <algorithm>
#include <charconv>

#include "engine/app_settings.h"
#include "engine/string_utils.h"
#include "engine/vantrel_doc.h"
#include "platform/message_box.h"

// ---- blocks and segments ----

BlockReadResult CVantrelDoc::ReadRowBlocks(CFileEx& file, int64_t offset, CFileReadBuffer& buffer,
                                           int32_t rowsWanted, char quote)
{
    // The free function does the reading; this wrapper adds only the sticky bufferLimitReached
    // flag, which stays set once a read hits the buffer limit and is never cleared here.
    BlockReadResult result = ::ReadRowBlocks(file, offset, buffer, rowsWanted, quote, readSizes);
    if (result.error == BlockReadError::kBufferLimit) {
        bufferLimitReached = true;
    }
    return result;
}

void CVantrelDoc::ShowBlockReadError(const BlockReadResult& result)
{
    // A result with no message shows nothing, so callers can pass every result without checking
    // its error first.
    if (!result.message.empty()) {
        platform::MessageBox(result.message, platform::MB_OK);
    }
}

bool CVantrelDoc::GetSegment(int32_t index, CSegmentOffset& out) const
{
    // rowIndex is read under the document lock, which other threads also take around it, and one
    // segment is copied out so the caller holds no reference into the vector.
    std::lock_guard<std::mutex> guard(lock);
    // On an out-of-range index, `out` is left untouched and false is returned.
    if (index < 0 || static_cast<size_t>(index) >= rowIndex.size()) {
        return false;
    }
    out = rowIndex[static_cast<size_t>(index)];
    return true;
}

int32_t CVantrelDoc::FindSegmentOfRow(int32_t row) const
{
    std::lock_guard<std::mutex> guard(lock);
    // Callers treat a negative result as no segment holding the row.
    return ::FindSegmentOfRow(rowIndex, row);
}

bool CVantrelDoc::LoadSegment(int32_t index, CFileEx& file, CFileReadBuffer& buffer, bool force)
{
    // The reread is skipped only when the buffer already holds bytes of this same segment; `force`
    // rereads it anyway.
    if (!force && buffer.data != nullptr && buffer.length != 0 && buffer.loadedSegment == index) {
        return true;
    }
    CSegmentOffset segment;
    if (!GetSegment(index, segment)) {
        // Clearing the buffer on a bad index keeps the bytes of an earlier segment from being
        // taken for this one.
        buffer.Clear(false);
        return false;
    }
    bool mismatch = false;
    const bool loaded = LoadSegmentInto(file, segment, index, buffer, QuoteChar(), readSizes, &mismatch);
    // A size mismatch between the index and the file is recorded in the sticky indexMismatchFound
    // flag whether or not the load succeeded.
    if (mismatch) {
        indexMismatchFound = true;
    }
    return loaded;
}

bool CVantrelDoc::EnsureWorkerFileOpen(const AppSettings& settings, std::string* error)
{
    // An open worker file is reused as it is; the replacement setting is applied only when the
    // file is first opened.
    if (workerFile.IsOpen()) {
        return true;
    }
    // The worker gets its own handle on the main file's path, so its reads do not go through
    // mainFile.
    if (!workerFile.Open(mainFile.Path(), error)) {
        return false;
    }
    workerFile.SetReplacement(settings.ReplaceNullsWith);
    return true;
}

void CVantrelDoc::DetectLineEnding(const char* data, const char* end, char quote)
{
    // The detected ending is stored in lineEnding for later use by the document.
    lineEnding = ::DetectLineEnding(data, end, quote);
}

// ---- tokenizer ----

int32_t CVantrelDoc::TokenizeRow(int32_t row, const char* rowStart, int32_t first, int32_t last, const char* rowEnd,
                                 const TokenizerRule& tokenizerRule, CellRangeMap& cells, int mode,
                                 TokenizeResume* resume)
{
    bool limit = false;
    const int32_t count =
        ::TokenizeRow(row, rowStart, first, last, rowEnd, tokenizerRule, &cells, mode, resume, &limit);
    // As with the buffer limit, hitting the column limit sets a flag that is never cleared here.
    if (limit) {
        columnLimitReached = true;
    }
    return count;
}

int32_t CVantrelDoc::CountMaxColumns(const char* data, size_t length, int64_t rows, const TokenizerRule& tokenizerRule,
                                     bool& uniform)
{
    bool limit = false;
    const int32_t widest = ::CountMaxColumns(data, length, rows, tokenizerRule, uniform, &limit);
    // Same sticky column-limit flag as in TokenizeRow.
    if (limit) {
        columnLimitReached = true;
    }
    return widest;
}

// ---- cell text ----

int64_t CVantrelDoc::RecordIdBase(int32_t rows)
{
    // Gives the smallest power of ten above rows - 1, so every record ID has the same digit count;
    // for example, rows = 250 gives v = 249, 24, 2 and base 1000, so the IDs run from 1000 to
    // 1249, and rows = 10 gives base 10 and IDs 10 to 19.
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
    // Only ASCII letters are handled; other bytes, including multibyte UTF-8, pass through
    // unchanged.
    return c >= 'a' && c <= 'z';
}

bool IsUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

// Changes the case of ASCII letters in place; true when any byte changed.
bool TransformCase(std::string& text, CCustom810::CaseKind kind)
{
    bool changed = false;
    char previous = ' ';  // the first byte counts as following a blank
    for (char& c : text) {
        const char original = c;
        // kUpper raises every letter and kProper raises a letter after a space; any other kind,
        // and kProper elsewhere, lowers it, so "mcDONALD x" in proper case becomes "Mcdonald X".
        if (kind == CCustom810::kUpper || (kind == CCustom810::kProper && previous == ' ')) {
            if (IsLower(c)) {
                c = static_cast<char>(c - 'a' + 'A');
            }
        } else if (IsUpper(c)) {
            c = static_cast<char>(c - 'A' + 'a');
        }
        changed = changed || c != original;
        // The test for a preceding space uses the byte before any change.
        previous = original;
    }
    return changed;
}

}  // namespace

bool CVantrelDoc::GetCellText(int32_t column, int32_t row, const CellRangeMap& cells, CellText& out,
                              CellScratch& scratch, bool withEdits, bool header)
{
    // Starting from a default CellText means the flag is false and there is no text unless a
    // branch below sets them.
    out = CellText{};
    const CellRangeMap* map = &cells;
    if (header) {
        // For the header, grid row 1 is used and looked up among the header cells, before the
        // grid-to-file mapping is applied.
        row = 1;
        map = &mainReadBuffer.headerCells;
    }
    // The reader is held for the whole call, so the identities, the edits and the case columns all
    // come from one state of the overlay.
    const EditOverlay::Reader edits = overlay.Read();
    // A negative identity marks an inserted row or column, which the check further down relies on.
    const int32_t fileRow = edits.RowIdentity(row);
    const int32_t fileColumn = edits.ColumnIdentity(column);
    const CCustom810& caseColumns = edits.CaseColumns();

    if (withEdits && !edits.Edits().empty()) {
        if (const std::string* edited = edits.FindEdit(fileRow, fileColumn)) {
            // Copied while the reader holds the overlay: a worker may replace the stored text right after.
            scratch.bytes = *edited;
            out.text = scratch.bytes.data();
            out.length = static_cast<int32_t>(scratch.bytes.size());
            // The flag is set whenever the text does not point straight into the file's bytes:
            // edited, case-changed, inserted or computed text.
            out.flag = true;
            return true;
        }
    }

    // Keys are {column, row} in file identities, not grid positions.
    auto it = map->find({fileColumn, fileRow});
    if (it != map->end()) {
        out.text = it->second.start;
        out.length = it->second.Length();
        if (caseColumns.Empty()) {
            return true;
        }
        const CCustom810::CaseKind kind = caseColumns.CaseOf(fileColumn);
        // Cells longer than kMaxTransformedCell are shown without their case change.
        if (kind != CCustom810::kNoCase && out.length <= kMaxTransformedCell) {
            scratch.bytes.assign(out.text, static_cast<size_t>(out.length));
            // When the case change alters nothing, the text keeps pointing into the file and the
            // flag stays false.
            if (TransformCase(scratch.bytes, kind)) {
                out.text = scratch.bytes.data();
                out.flag = true;
            }
        }
        return true;
    }
    if (fileRow >= 0 && fileColumn >= 0) {
        // Returning false here also covers a row that was empty and so got no cells from the
        // tokenizer.
        return false;  // a real row with fewer columns
    }
    // An inserted row or column: empty, or the computed record ID.
    out.flag = true;
    const int32_t recordIdColumn = edits.RecordIdColumn().columnId;
    // A column ID of 0 means no record ID column is set.
    if (recordIdColumn != 0 && fileColumn == recordIdColumn) {
        int32_t rows = 0;
        {
            std::lock_guard<std::mutex> countGuard(lock);
            rows = rowCount;
        }
        char digits[24];
        // The ID comes from the grid row: with rows = 250, grid row 7 gives 1000 + 7 - 1 = 1006,
        // and 24 bytes hold any int64 value.
        const auto result = std::to_chars(digits, digits + sizeof digits, RecordIdBase(rows) + row - 1);
        scratch.bytes.assign(digits, result.ptr);
        out.text = scratch.bytes.data();
        out.length = static_cast<int32_t>(scratch.bytes.size());
        return true;
    }
    // An inserted cell that is not the record ID yields empty text with length 0 and the flag set.
    scratch.bytes.clear();
    out.text = scratch.bytes.data();
    return true;
}

// ---- cells of the views ----

bool CVantrelDoc::GetRowCellsForView(const CGridSelection& viewRect, int32_t firstRow, int32_t& lastRow,
                                     CellRangeMap& cells)
{
    const bool mapped = overlay.MapActive();
    // Normalizing the selection gives top <= bottom and left <= right for the loops below.
    const CGridSelection rect = viewRect.Normalized();
    if (mapped) {
        return GetRowCellsForViewMapped(rect, firstRow, lastRow, cells);
    }
    // The cells point into mainReadBuffer, so they are valid only until another segment is loaded
    // into it.
    cells.clear();
    const int32_t index = FindSegmentOfRow(firstRow);
    CSegmentOffset segment;
    // A first row past the end of its segment, or a row the index does not cover yet, yields no
    // cells.
    if (index < 0 || !GetSegment(index, segment) || firstRow > segment.lastRow) {
        return false;
    }
    bool mismatch = false;
    if (!viewSegments.Load(index, segment, mainFile, mainReadBuffer, QuoteChar(), readSizes, &mismatch)) {
        if (mismatch) {
            indexMismatchFound = true;
        }
        return false;
    }
    if (rect.top == 1 && firstRow == 1) {
        CacheHeaderLine();
    }
    const char quote = QuoteChar();
    const char* p = mainReadBuffer.Begin();
    const char* const end = mainReadBuffer.End();
    // The read position moves from the segment's first row to firstRow.
    p = SkipRows(p, end, quote, firstRow - segment.firstRow);
    int32_t columns = 1;
    {
        std::lock_guard<std::mutex> guard(lock);
        columns = columnCount;
    }
    // The rows are cut off at the segment's end; lastRow tells the caller where to ask again.
    const int32_t bottom = std::min(rect.bottom, segment.lastRow);
    // Header cells are built only on the call that starts at the view's top row, and only when the
    // first row is frozen.
    const bool headerHere = freezeFirstRow && firstRow == rect.top && mainReadBuffer.HasHeaderLine();
    const char* headerStart = mainReadBuffer.HeaderLine();
    const char* headerEnd = headerStart + mainReadBuffer.HeaderLength();

    // With one column and a rule other than fixed widths, a row needs no splitting, so the cell
    // {1, r} spans the whole row.
    if (columns == 1 && rule.type != kRuleFixedWidths) {
        // One column: each row is stored whole, without tokenizing.
        if (headerHere) {
            mainReadBuffer.headerCells[{1, 1}] = {headerStart, headerEnd};
        }
        for (int32_t r = firstRow; r <= bottom && p < end; ++r) {
            const char* rowEnd = FindRowEnd(p, end, quote);
            cells[{1, r}] = {p, rowEnd};
            lastRow = r;
            p = SkipRow(p, end, quote);
        }
        return true;
    }
    const TokenizerRule tokenizerRule = MakeTokenizerRule(rule);
    if (headerHere) {
        auto& headerCells = mainReadBuffer.headerCells;
        // The header is tokenized again only when the left or right column of the view is not
        // cached; the columns in between are not checked.
        if (headerCells.find({rect.left, 1}) == headerCells.end() ||
            headerCells.find({rect.right, 1}) == headerCells.end()) {
            TokenizeRow(1, headerStart, rect.left, rect.right, headerEnd, tokenizerRule, headerCells, TOKENIZE_CELLS);
        }
    }
    for (int32_t r = firstRow; r <= bottom && p < end; ++r) {
        const char* rowEnd = FindRowEnd(p, end, quote);
        // An empty row is not tokenized and so has no cells, but it still counts toward lastRow.
        if (rowEnd != p) {
            TokenizeRow(r, p, rect.left, rect.right, rowEnd, tokenizerRule, cells, TOKENIZE_CELLS);
        }
        lastRow = r;
        p = SkipRow(p, end, quote);
    }
    return true;
}

bool CVantrelDoc::GetRowCellsForViewMapped(const CGridSelection& rect, int32_t firstRow, int32_t& lastRow,
                                           CellRangeMap& cells)
{
    cells.clear();
    std::vector<int32_t> fileColumns;
    std::vector<int32_t> gridRowIds;  // identity of every grid row from firstRow to the bottom
    int32_t headerId = 0;
    {
        const EditOverlay::Reader edits = overlay.Read();
        for (int32_t c = rect.left; c <= rect.right; ++c) {
            const int32_t id = edits.ColumnIdentity(c);
            // Only file columns are kept; inserted columns need no bytes.
            if (id > 0) {
                fileColumns.push_back(id);
            }
        }
        for (int32_t r = firstRow; r <= rect.bottom; ++r) {
            gridRowIds.push_back(edits.RowIdentity(r));
        }
        headerId = edits.Map().headerRowId;
    }
    // The sorted, unique column IDs are joined into runs, so 5, 3, 4, 9 become the ranges 3-5 and
    // 9, with one TokenizeRow call per range.
    std::sort(fileColumns.begin(), fileColumns.end());
    fileColumns.erase(std::unique(fileColumns.begin(), fileColumns.end()), fileColumns.end());
    IntRangeList ranges;
    for (int32_t c : fileColumns) {
        if (!ranges.empty() && ranges.back().last + 1 == c) {
            ranges.back().last = c;
        } else {
            ranges.push_back({c, c});
        }
    }
    const char quote = QuoteChar();
    const TokenizerRule tokenizerRule = MakeTokenizerRule(rule);

    // Loads the segment of a file row into mainReadBuffer; the start of the row's bytes in `p`.
    CSegmentOffset segment;
    int32_t segmentIndex = -1;
    auto loadSegmentOf = [&](int32_t fileRow) {
        const int32_t index = FindSegmentOfRow(fileRow);
        if (index < 0 || !GetSegment(index, segment) || fileRow > segment.lastRow) {
            return false;
        }
        bool mismatch = false;
        if (!viewSegments.Load(index, segment, mainFile, mainReadBuffer, quote, readSizes, &mismatch)) {
            if (mismatch) {
                indexMismatchFound = true;
            }
            return false;
        }
        segmentIndex = index;
        return true;
    };

    if (freezeFirstRow && headerId > 0 && firstRow == rect.top) {
        // The header row is copied out of its segment, so it may come from another segment than the rows.
        if (!loadSegmentOf(headerId)) {
            return false;
        }
        const char* p = mainReadBuffer.Begin();
        const char* const end = mainReadBuffer.End();
        // The header is found by skipping from the first row of the segment that holds headerId.
        p = SkipRows(p, end, quote, headerId - segment.firstRow);
        mainReadBuffer.SetHeaderLine(p, static_cast<size_t>(FindRowEnd(p, end, quote) - p));
        const char* h = mainReadBuffer.HeaderLine();
        const char* hEnd = h + mainReadBuffer.HeaderLength();
        // The ranges ascend, and one resume object goes to every call made for the same row.
        TokenizeResume headerResume;
        for (const IntRange& range : ranges) {
            TokenizeRow(headerId, h, range.first, range.last, hEnd, tokenizerRule, mainReadBuffer.headerCells,
                        TOKENIZE_CELLS, &headerResume);
        }
    }

    // The cells point into the one segment mainReadBuffer holds: this call prepares the run of grid rows
    // whose file rows lie in the segment of the first file row met (inserted rows need no bytes), and the
    // painter asks again from the row after it.
    std::vector<int32_t> fileRows;
    int32_t runSegment = -1;
    // A lastRow below firstRow means that no grid row was prepared.
    lastRow = firstRow - 1;
    for (size_t i = 0; i < gridRowIds.size(); ++i) {
        const int32_t id = gridRowIds[i];
        // For example, grid rows mapped to file rows 10 and 11 (segment 0), an inserted row, then
        // file row 5000 (segment 2) stop the run before the fourth row, so lastRow is firstRow +
        // 2.
        if (id > 0) {
            const int32_t index = FindSegmentOfRow(id);
            // A file row the index does not reach ends the run.
            if (index < 0) {
                break;
            }
            if (runSegment < 0) {
                runSegment = index;
            } else if (index != runSegment) {
                break;
            }
            fileRows.push_back(id);
        }
        lastRow = firstRow + static_cast<int32_t>(i);
    }
    // The first grid row's file row has no segment.
    if (lastRow < firstRow) {
        return false;
    }
    if (fileRows.empty()) {
        // A run made only of inserted rows needs no segment to be loaded.
        return true;
    }
    // Sorting lets a single forward pass through the segment reach every row, and a file row shown
    // twice is tokenized once.
    std::sort(fileRows.begin(), fileRows.end());
    fileRows.erase(std::unique(fileRows.begin(), fileRows.end()), fileRows.end());
    // The segment is found again by its smallest row and must still be the one the run was built
    // on.
    if (!loadSegmentOf(fileRows.front()) || segmentIndex != runSegment) {
        return false;
    }
    const char* p = mainReadBuffer.Begin();
    const char* const end = mainReadBuffer.End();
    int32_t current = segment.firstRow;  // the row p stands at
    for (int32_t fileRow : fileRows) {
        if (current < fileRow) {
            int64_t skipped = 0;
            // `skipped` can be less than asked for when the buffer ends first, so `current`
            // follows the actual position.
            p = SkipRows(p, end, quote, fileRow - current, &skipped);
            current += static_cast<int32_t>(skipped);
        }
        const char* rowEnd = FindRowEnd(p, end, quote);
        TokenizeResume resume;
        for (const IntRange& range : ranges) {
            TokenizeRow(fileRow, p, range.first, range.last, rowEnd, tokenizerRule, cells, TOKENIZE_CELLS, &resume);
        }
    }
    return true;
}

void CVantrelDoc::CacheHeaderLine()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        // The header is taken only when the first segment starts at row 1 and has bytes.
        if (rowIndex.empty()) {
            return;
        }
        const CSegmentOffset& first = rowIndex.front();
        if (first.firstRow != 1 || first.byteLength <= 0 || first.lastRow < 1) {
            return;
        }
    }
    // The header is read from the buffer's start, which holds row 1 only when segment 0 is the one
    // loaded.
    if (mainReadBuffer.loadedSegment != 0 || mainReadBuffer.data == nullptr) {
        return;  // the first segment must be the one loaded
    }
    const char* begin = mainReadBuffer.Begin();
    const char* rowEnd = FindRowEnd(begin, mainReadBuffer.End(), QuoteChar());
    mainReadBuffer.SetHeaderLine(begin, static_cast<size_t>(rowEnd - begin));
}

void CVantrelDoc::ParseHeaderRow()
{
    int32_t columns = 1;
    {
        std::lock_guard<std::mutex> guard(lock);
        columns = columnCount;
    }
    auto& headerCells = mainReadBuffer.headerCells;
    // Parsing is skipped when there are already as many header cells as columns, or when no header
    // line is cached.
    if (static_cast<int64_t>(headerCells.size()) == columns || !mainReadBuffer.HasHeaderLine()) {
        return;
    }
    const char* h = mainReadBuffer.HeaderLine();
    // Every column, from 1 to columnCount, of header row 1 is tokenized in one call.
    TokenizeRow(1, h, 1, columns, h + mainReadBuffer.HeaderLength(), MakeTokenizerRule(rule), headerCells,
                TOKENIZE_CELLS);
}
