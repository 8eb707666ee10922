// Column names, sample rows and column value sets, all read through row sources of their own.
#include "engine/document/column_values.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "engine/document/vantrel_doc.h"
#include "engine/reading/row_source.h"

namespace {

// Grid row `row` with every column the document has, without the overlay's edits, reading only the
// segment's bytes up to that row (never a whole first segment for a header). The map still applies
// (the header is grid row 1 as shown).
bool ReadRowTexts(RowSource& source, int32_t row, std::vector<std::string>& texts, std::vector<bool>& present)
{
    // PeekRow fills the view with this one row only; when it fails, `texts` and `present` are left
    // as they were, which is how GetColumnNames leaves `names` unchanged for an unreadable header.
    RowView view;
    if (!source.PeekRow(row, view)) {
        return false;
    }
    // Both vectors are refilled from scratch, so index i always names column FirstColumn() + i of
    // this row and the two stay the same length.
    texts.clear();
    present.clear();
    for (int32_t c = view.FirstColumn(); c <= view.LastColumn(); ++c) {
        const CellView& cell = view.Cell(c);
        present.push_back(cell.exists);
        // An absent cell gets an empty text but a false flag, so callers can tell an empty field
        // from a column the row lacks.
        texts.emplace_back(cell.exists ? cell.View() : std::string_view());
    }
    return true;
}

// The column count comes from a snapshot that is released as soon as this returns.
int32_t ColumnsOf(CVantrelDoc& doc)
{
    const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
    return index->columnCount;
}

}  // namespace

void GetColumnNames(CVantrelDoc& doc, std::map<std::string, int32_t>& names, std::vector<std::string>& ordered)
{
    RowSource source(doc.ReadView());
    // Starting the source at column 1 makes index i of the read texts column i + 1, which the
    // mapping below relies on.
    source.SetColumns(1, ColumnsOf(doc));
    source.SetWithEdits(false);
    std::vector<std::string> texts;
    std::vector<bool> present;
    if (!ReadRowTexts(source, 1, texts, present)) {
        return;
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        if (present[i]) {
            // A repeated name overwrites its entry: for a header "id,x,id", `names` maps id to 3
            // while `ordered` holds all three names.
            names[texts[i]] = static_cast<int32_t>(i) + 1;
            ordered.push_back(texts[i]);
        }
    }
}

void GetColumnNameMap(CVantrelDoc& doc, std::map<std::string, int32_t>& names)
{
    std::vector<std::string> ordered;
    // The ordered list is only a by-product here and is dropped.
    GetColumnNames(doc, names, ordered);
}

bool GetSampleRows(CVantrelDoc& doc, std::vector<std::vector<std::string>>& out)
{
    {
        // The snapshot is scoped so it is released before any row is read. Rows 1 and 2 must both
        // lie in a non-empty first segment.
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        if (index->segments.empty()) {
            return false;
        }
        const CSegmentOffset& first = index->segments.front();
        if (first.firstRow != 1 || first.byteLength <= 0 || first.lastRow < 2) {
            return false;
        }
    }
    RowSource source(doc.ReadView());
    source.SetColumns(1, ColumnsOf(doc));
    source.SetWithEdits(false);
    std::vector<std::string> texts[2];
    std::vector<bool> present[2];
    if (!ReadRowTexts(source, 1, texts[0], present[0]) || !ReadRowTexts(source, 2, texts[1], present[1])) {
        return false;
    }
    // Writing stops at the caller's sizes: with out[0] of 3 cells and a 5-column row, only columns
    // 1 to 3 are written, and absent cells keep the caller's values.
    for (size_t r = 0; r < 2 && r < out.size(); ++r) {
        for (size_t c = 0; c < texts[r].size() && c < out[r].size(); ++c) {
            if (present[r][c]) {
                out[r][c] = texts[r][c];
            }
        }
    }
    return true;
}

bool ParseColumnList(const std::string& text, std::vector<int32_t>& columns)
{
    columns.clear();
    size_t start = 0;
    // Using <= gives one more pass after a trailing comma, so "2," ends in an empty part and is
    // refused. An empty text is refused the same way on its single pass.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        const char* first = text.data() + start;
        const char* last = text.data() + comma;
        // Only spaces are trimmed, so " 3 , 1" gives {3, 1} but a tab beside a number makes the
        // parse fail.
        while (first < last && *first == ' ') {
            ++first;
        }
        while (last > first && last[-1] == ' ') {
            --last;
        }
        int32_t column = 0;
        // from_chars takes no leading '+', stops before trailing text such as "2x" (caught by the
        // ptr check) and reports a number too large for int32 as an error.
        const auto result = std::from_chars(first, last, column);
        // Column numbers count from 1: 0, a negative number or anything not a whole number is refused.
        if (first == last || result.ec != std::errc() || result.ptr != last || column < 1) {
            columns.clear();
            return false;
        }
        columns.push_back(column);
        start = comma + 1;
    }
    return !columns.empty();
}

bool CollectColumnValues(CVantrelDoc& doc, const std::string& columnList, ValueCollection& collection)
{
    std::vector<int32_t> columns;
    if (!ParseColumnList(columnList, columns) || collection.values == nullptr) {
        return false;
    }
    // A single source spans the lowest to the highest listed column, so "5,2" reads columns 2 to 5
    // and takes the values in list order.
    int32_t low = columns.front();
    int32_t high = columns.front();
    for (int32_t c : columns) {
        low = std::min(low, c);
        high = std::max(high, c);
    }
    int32_t rows = 0;
    {
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        // The row count is fixed once; rows indexed after this are not walked.
        rows = index->rowCount;
    }
    RowSource source(doc.ReadView());
    source.SetColumns(low, high);
    source.SetWithEdits(false);
    RowView view;
    std::string value;
    // FileReads serves as a counter: when it changes after Next, a new segment was read from the
    // file, and that is when onSegment is asked.
    uint64_t segmentReads = source.Cache().FileReads();
    source.Seek(1);
    for (int32_t r = 1; r <= rows; ++r) {
        if (collection.cancel != nullptr && collection.cancel->load()) {
            return false;
        }
        if (!source.Next(view)) {
            return false;
        }
        if (source.Cache().FileReads() != segmentReads) {
            segmentReads = source.Cache().FileReads();
            if (collection.onSegment && !collection.onSegment()) {
                return false;
            }
        }
        // The fields are joined without a separator, so the cells "ab","c" and "a","bc" both give
        // the value "abc".
        bool anyField = false;
        value.clear();
        for (int32_t c : columns) {
            const CellView& cell = view.Cell(c);
            if (cell.exists) {
                anyField = true;
                value.append(cell.data, static_cast<size_t>(cell.length));
            }
        }
        if (anyField) {
            // Only ASCII A-Z are folded; bytes above 127 stay as they are.
            if (collection.ignoreCase) {
                for (char& ch : value) {
                    if (ch >= 'A' && ch <= 'Z') {
                        ch = static_cast<char>(ch - 'A' + 'a');
                    }
                }
            }
            (*collection.values)[value] = 1;
        }
        // onRow runs for every row, including rows that added no value, with the 1-based count of
        // rows read so far.
        if (collection.onRow) {
            collection.onRow(r);
        }
    }
    return true;
}
