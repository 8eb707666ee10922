// Cell text under the edit overlay: the edits, the case transformations and the record-ID column.
#include "engine/reading/cell_text.h"

#include <charconv>
#include <optional>

int64_t RecordIdBase(int32_t rows)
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
bool TransformCase(char* begin, const char* end, CCustom810::CaseKind kind)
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

bool OverlayCell(const EditOverlay::Reader& edits, int32_t rowCount, int32_t fileColumn, int32_t fileRow, int32_t row,
                 const CellView& fileCell, bool withEdits, CellText& out, std::string& scratch, bool& inScratch)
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
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, RecordIdBase(rowCount) + row - 1);
        appendToScratch(digits, static_cast<size_t>(result.ptr - digits));
        return true;
    }
    inScratch = true;
    return true;
}
