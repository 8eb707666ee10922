// The File Properties pane's texts for a document and the write-back of edited bookmark labels.
#include "engine/document/document_properties.h"

#include <charconv>
#include <mutex>

#include "engine/common/string_utils.h"
#include "engine/document/vantrel_doc.h"
#include "engine/document/vantrel_doc_structure.h"
#include "engine/open_scan/file_open.h"

namespace {

// "%.*f" without the process locale: Qt sets LC_NUMERIC from the environment, and a ',' there would
// move the decimal point the size's trimming looks for.
std::string FixedText(double value, int decimals)
{
    // std::to_chars with chars_format::fixed writes '.' whatever the locale and adds no
    // terminating null, so the text is cut at result.ptr.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

bool EndsWith(const std::string& text, std::string_view tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string FormatFileSize(uint64_t size)
{
    // The value is divided by 1024 while it reaches 1024 and a larger unit is left, so past the GB
    // step it stays in GB, as "3072 GB". For example, 1126 gives 1.0996, "1.10" KB, and 1048576
    // passes 1024.00 KB on its way to "1.00" MB.
    double value = static_cast<double>(size);
    std::string text = FixedText(value, 0);
    const char* unit = " bytes";
    for (const char* larger : {" KB", " MB", " GB"}) {
        if (value < 1024.0) {
            break;
        }
        value /= 1024.0;
        text = FixedText(value, 2);
        unit = larger;
    }
    // Decimals are cut so that three significant digits stay before the unit: "12.00" (point at 2)
    // keeps one decimal, "12.0", and "120.00" (point at 3 or more) keeps none, "120". A point at 1
    // keeps both.
    const size_t point = text.find('.');
    if (point == 2) {
        text.resize(text.size() - 1);
    } else if (point != std::string::npos && point >= 3) {
        text.resize(text.size() - 3);
    }
    // These drop the zeros the cut left: "12.0" becomes "12". A ".00" can only remain after a
    // point at 1, so "1.00" MB becomes "1". "1.10" ends in neither and stays.
    if (EndsWith(text, ".0")) {
        text.resize(text.size() - 2);
    }
    if (EndsWith(text, ".00")) {
        text.resize(text.size() - 3);
    }
    return text + unit;
}

std::string FormatCountText(int64_t count, bool complete, bool limitReached)
{
    // While the scan runs, "..." takes the place of "+", so a reached limit shows only on a
    // complete count.
    std::string text = FormatWithThousands(count);
    if (!complete) {
        text += "...";
    } else if (limitReached) {
        text += "+";
    }
    return text;
}

std::string FormatColumnCountText(int64_t count, bool limitReached)
{
    std::string text = FormatWithThousands(count);
    if (limitReached) {
        text += "+";
    }
    return text;
}

std::string FormatBookmarkCoords(int32_t row, int32_t column)
{
    return FormatWithThousands(row) + " : " + FormatWithThousands(column);
}

std::string GetUniformPropertyText(const CVantrelDoc* doc)
{
    if (doc == nullptr) {
        return {};
    }
    // The column count comes from a snapshot held only inside the braces. A file with one column
    // or none yet gets no value, as does kUnknown.
    int32_t columns = 0;
    {
        const DocumentIndex::SnapshotPtr index = doc->fileIndex.Snap();
        columns = index->columnCount;
    }
    if (columns <= 1) {
        return {};
    }
    switch (doc->fileIndex.ColumnConsistency()) {
    case ColumnConsistency::kNo:
        return "No";
    case ColumnConsistency::kYes:
        return "Yes";
    case ColumnConsistency::kAssumed:
        return "Yes (assumed)";
    case ColumnConsistency::kUnknown:
        break;
    }
    return {};
}

std::string GetLineEndingPropertyText(const CVantrelDoc* doc)
{
    return doc != nullptr ? GetLineEndingText(*doc) : std::string();
}

GeneralProperties TakeGeneralProperties(CVantrelDoc& doc)
{
    GeneralProperties p;
    p.fileName = doc.GetPathName();
    // The join's output returns here with rows, columns, uniform and line ending left empty.
    if (doc.operationCode.load() == OP_JOIN_PENDING) {
        // A join's output before the join starts: nothing of it exists yet.
        p.fileSize = FormatFileSize(0);
        p.scanStatus = "Running";
        return p;
    }
    // A file not held open, or a length not above zero, shows as "0 bytes".
    const int64_t length = doc.mainFile.IsOpen() ? doc.mainFile.Length() : 0;
    p.fileSize = FormatFileSize(length > 0 ? static_cast<uint64_t>(length) : 0);
    int32_t rows = 0;
    int32_t columns = 0;
    bool complete = false;
    {
        // Rows, columns and completion come from one snapshot, so a count and its "..." agree. The
        // two limit flags are read from the index outside it.
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        rows = index->rowCount;
        columns = index->columnCount;
        complete = index->scanComplete;
    }
    p.scanStatus = complete ? "Done" : "Partial";
    p.rows = FormatCountText(rows, complete, doc.fileIndex.RowLimitReached());
    p.columns = FormatColumnCountText(columns, doc.fileIndex.ColumnLimitReached());
    p.uniform = GetUniformPropertyText(&doc);
    p.lineEnding = GetLineEndingPropertyText(&doc);
    return p;
}

RuleProperties TakeRuleProperties(const CVantrelDoc& doc)
{
    RuleProperties p;
    const CParsingRule& rule = doc.rule;
    // A not-delimited rule returns with only rows 0 and 1 set and the separator row still named
    // "Delimiter".
    p.values[0] = doc.ruleAssigned ? "User" : "Vantrel";
    if (rule.type == kRuleNotDelimited) {
        p.values[1] = kTypeNameNotDelimited;
        return p;
    }
    p.values[1] = rule.GetTypeName();
    // The separator row's name is chosen by the type name's text; any other type keeps
    // "Delimiter".
    if (p.values[1] == kTypeNameTextDelimited) {
        p.separatorName = "Delimiting text";
    } else if (p.values[1] == kTypeNameFixedWidths) {
        p.separatorName = "Widths";
    }
    if (rule.type == kRuleFixedWidths && doc.overlay.MapActive()) {
        // Inserted and deleted columns changed the widths: show those of the columns as they stand.
        int32_t columns = 0;
        {
            const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
            columns = index->columnCount;
        }
        p.values[2] = GetFixedWidthsText(doc, 1, columns);
    } else {
        p.values[2] = rule.delimiter;
    }
    p.values[3] = rule.consecutive != 0 ? "Yes" : "";
    // The qualifier "{none}" shows as an empty row. The file mask also shows empty for a rule the
    // user assigned or a mask of "*".
    p.values[4] = rule.qualifier == "{none}" ? "" : rule.qualifier;
    p.values[5] = rule.GetRowsToSkipText();
    p.values[6] = doc.ruleAssigned || rule.fileMask == "*" ? "" : rule.fileMask;
    return p;
}

std::vector<BookmarkProperty> TakeBookmarkProperties(const CVantrelDoc& doc)
{
    // One Reader covers the whole loop. The reserve also counts rowless bookmarks, which are
    // skipped.
    std::vector<BookmarkProperty> out;
    const EditOverlay::Reader edits = doc.overlay.Read();
    const CBookmarks& bookmarks = edits.Bookmarks();
    out.reserve(static_cast<size_t>(bookmarks.Count()));
    for (int i = 0; i < bookmarks.Count(); ++i) {
        const CBookmark& b = bookmarks.At(i);
        if (b.row == -1) {
            continue;
        }
        out.push_back({b.row, b.column, b.label, b.savedLabel});
    }
    return out;
}

bool CommitBookmarkLabel(CVantrelDoc& doc, int32_t row, int32_t column, const std::string& text)
{
    // The labels are copied while the Reader is held, and its scope ends before SetBookmarkLabel
    // writes the overlay. IndexOf and SetBookmarkLabel both take the column first.
    std::string label;
    std::string savedLabel;
    {
        const EditOverlay::Reader edits = doc.overlay.Read();
        const CBookmarks& bookmarks = edits.Bookmarks();
        const int index = bookmarks.IndexOf(column, row);
        if (index < 0) {
            return false;
        }
        label = bookmarks.At(index).label;
        savedLabel = bookmarks.At(index).savedLabel;
    }
    // Returns false, marking nothing, when the text is the label already shown or SetBookmarkLabel
    // refuses it.
    if (text == label || !doc.overlay.SetBookmarkLabel(column, row, text)) {
        return false;
    }
    // The label is written either way; the side-car is marked only when the label now differs from
    // the stored one. For example, with "A" stored, "B" shown and text "A", the label becomes "A"
    // and false comes back with nothing marked.
    if (text == savedLabel) {
        return false;
    }
    doc.context.SetChanged();
    return true;
}
