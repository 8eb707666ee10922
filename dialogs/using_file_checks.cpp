// The checks of the dialog of rows based on another file.
#include "dialogs/using_file_checks.h"

#include <algorithm>
#include <charconv>

#include "dialogs/result_file_names.h"
#include "engine/common/string_utils.h"
#include "filter/filter_compiler.h"
#include "operations/shared/file_op_records.h"
#include "platform/message_box.h"

namespace {

// The longest column list FillColumnCombo builds; further columns are reached through the "list
// too long" item by typing.
constexpr int32_t kMaxListedColumns = 2000;

// Shows the message unless it is null (the failing check has shown its own), stores the control to
// focus when focus is given, and returns false so callers can return its result.
bool Fail(platform::MessageBoxService& messages, const char* message, unsigned flags, int control, int* focus)
{
    if (message != nullptr) {
        messages.MessageBox(message, flags);
    }
    if (focus != nullptr) {
        *focus = control;
    }
    return false;
}

// "3,1" of the accepted columns.
std::string ColumnText(const std::vector<int32_t>& columns)
{
    std::string text;
    for (const int32_t column : columns) {
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(column);
    }
    return text;
}

}  // namespace

// Any mode other than kUsingFileDeduplicate gets the extract texts; both sets are function
// statics, so the returned reference stays valid for the program's run.
const UsingFileModeTexts& UsingFileTextsOf(int mode)
{
    static const UsingFileModeTexts kExtract{"Extract Rows Based on Another File",
                                             "Extract rows from file:",
                                             "Compare rows on column(s):",
                                             "Extract rows based on file:",
                                             "Extract",
                                             "Please select from which file to extract rows.",
                                             "Please select based on which file to extract rows.",
                                             "Please ensure total number of columns listed under:\n'Compare rows on "
                                             "column(s)', is the same for both files.",
                                             "Unexpected error in expression while preparing extract.",
                                             "ExtractUsingFileDlg_From_file_cols",
                                             "ExtractUsingFileDlg_Using_file_cols"};
    static const UsingFileModeTexts kDeduplicate{"Deduplicate Based on Another File",
                                                 "Deduplicate file:",
                                                 "Base duplicates on column(s):",
                                                 "Deduplicate based on file:",
                                                 "Deduplicate",
                                                 "Please select which file to deduplicate.",
                                                 "Please select based on which file to deduplicate.",
                                                 "Please ensure total number of columns listed under:\n'Base "
                                                 "duplicates on column(s)', is the same for both files.",
                                                 "Unexpected error in expression while preparing to deduplicate.",
                                                 "DedupUsingFileDlg_From_file_cols",
                                                 "DedupUsingFileDlg_Using_file_cols"};
    return mode == kUsingFileDeduplicate ? kDeduplicate : kExtract;
}

ColumnComboFill FillColumnCombo(const std::vector<std::string>& headerCells, bool header, int32_t columnCount,
                                ColumnNameMap& names)
{
    ColumnComboFill fill;
    names.clear();
    std::vector<std::string> nameOf;  // by column - 1; empty for a column without a header cell
    // Names are used only when the header is asked for and its cells up to the column count all
    // differ; the first repeat clears the map and falls back to numbers. With cells "id", "name",
    // "id" the third repeats, so the list reads 1, 2, 3 and duplicateNames is set.
    if (header) {
        const int32_t cells = std::min<int32_t>(columnCount, static_cast<int32_t>(headerCells.size()));
        nameOf.assign(static_cast<size_t>(std::max(cells, 0)), std::string());
        for (int32_t i = 1; i <= cells; ++i) {
            const std::string& name = headerCells[static_cast<size_t>(i - 1)];
            if (!names.emplace(name, i).second) {
                fill.duplicateNames = true;
                names.clear();
                break;
            }
            nameOf[static_cast<size_t>(i - 1)] = name;
        }
    }
    // Header columns past the last header cell get no name and no item; a header row without cells
    // also leads to numbers.
    const bool byName = !names.empty();
    if (!byName) {
        for (int32_t i = 1; i <= columnCount; ++i) {
            names.emplace(std::to_string(i), i);
        }
    }
    // With 2500 columns the list holds items for columns 1 to 2000 and then the "list too long"
    // item with data 0, while a map of numbers still holds all 2500.
    fill.listed = std::min(columnCount, kMaxListedColumns);
    for (int32_t i = 1; i <= fill.listed; ++i) {
        if (!byName) {
            fill.items.push_back({std::to_string(i), i});
        } else if (static_cast<size_t>(i) <= nameOf.size()) {
            fill.items.push_back({nameOf[static_cast<size_t>(i - 1)], i});
        }
    }
    if (fill.listed < columnCount) {
        fill.items.push_back({FormatStd("... list too long, enter column %s instead", byName ? "name" : "number"), 0});
    }
    return fill;
}

bool CheckMatchColumnList(const std::string& text, const ColumnNameMap& names, int32_t columnCount,
                          std::vector<int32_t>& columns, platform::MessageBoxService& messages)
{
    if (text.empty()) {
        messages.MessageBox(kMatchColumnEmpty, platform::MB_OK);
        return false;
    }
    // Numbers or names are chosen for the whole text: only digits, commas and blanks read every
    // item as a number; anything else, a quote included, looks each trimmed item up in the map,
    // where in a map of numbers a quoted 2 still finds column 2.
    const bool numbers = text.find_first_not_of("1234567890, ") == std::string::npos;
    std::vector<std::string> items;
    // Items keep their order, which pairs file A's columns with file B's: "3, 1" gives 3 and then
    // 1.
    SplitString(text, ",", items, kSplitKeepAll);
    for (const std::string& raw : items) {
        const std::string item = TrimString(raw, " \"");
        // An item of only blanks and quotes trims to nothing and counts as missing.
        if (item.empty()) {
            messages.MessageBox(kMatchColumnMissing, platform::MB_OK);
            return false;
        }
        int64_t column = 0;
        if (numbers) {
            const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), column);
            if (error != std::errc() || end != item.data() + item.size()) {
                column = -1;  // too large for any column count, or digits split by a blank ("1 2")
            }
        } else if (const auto found = names.find(item); found != names.end()) {
            column = found->second;
        }
        // A name not in the map leaves 0, so it fails this range check with the same message as a
        // number out of range.
        if (column < 1 || column > columnCount) {
            messages.MessageBox(kMatchColumnInvalid, platform::MB_OK);
            return false;
        }
        // columns is appended to, so the caller passes it empty; on failure it keeps the items
        // accepted before.
        if (std::find(columns.begin(), columns.end(), static_cast<int32_t>(column)) != columns.end()) {
            messages.MessageBox(kMatchColumnDuplicate, platform::MB_OK);
            return false;
        }
        columns.push_back(static_cast<int32_t>(column));
    }
    return true;
}

std::string BuildUsingFileFilter(const std::string& columnsA, bool matchCase, const std::string& pathB,
                                 const std::string& columnsB, bool equal)
{
    // With columns "3,1", no case match, file B "/d/b.csv" and columns "2,4", equal gives "$3,1
    // ini [/d/b.csv].$2,4" and not equal wraps it as "(1 !&& ($3,1 ini [/d/b.csv].$2,4))".
    const char* op = matchCase ? "in" : "ini";
    const std::string test = "$" + columnsA + " " + op + " [" + pathB + "].$" + columnsB;
    return equal ? test : "(1 !&& (" + test + "))";
}

bool CheckUsingFileDialog(UsingFileFields& fields, const std::vector<UsingFileDocument>& documents,
                          const ColumnNameMap& namesA, const ColumnNameMap& namesB, CFileExtractInfo& request,
                          platform::MessageBoxService& messages, int* focus)
{
    // The focus is reset and the request's filter parts cleared first, so a failure reports no
    // stale control and leaves no filter from an earlier OK.
    if (focus != nullptr) {
        *focus = 0;
    }
    const UsingFileModeTexts& texts = UsingFileTextsOf(fields.mode);
    request.filter.clear();
    request.multiColumnOperands.clear();
    request.filterColumns.clear();
    const auto valid = [&](int index) { return index >= 0 && static_cast<size_t>(index) < documents.size(); };
    if (!valid(fields.fileA)) {
        return Fail(messages, texts.noFileA, platform::MB_OK, kUsingFileAList, focus);
    }
    if (!valid(fields.fileB)) {
        return Fail(messages, texts.noFileB, platform::MB_OK, kUsingFileBList, focus);
    }
    const UsingFileDocument& a = documents[static_cast<size_t>(fields.fileA)];
    const UsingFileDocument& b = documents[static_cast<size_t>(fields.fileB)];
    // The same offer chosen twice, or two offers sharing one path, is refused with the focus on
    // file B's list.
    if (fields.fileA == fields.fileB || a.path == b.path) {
        return Fail(messages, kUsingFileSameFiles, platform::MB_OK, kUsingFileBList, focus);
    }
    std::vector<int32_t> columnsA;
    if (!CheckMatchColumnList(fields.columnsA, namesA, a.columnCount, columnsA, messages)) {
        // CheckMatchColumnList has already shown its message, so Fail only sets the focus.
        return Fail(messages, nullptr, 0, kUsingFileAColumns, focus);
    }
    std::vector<int32_t> columnsB;
    if (!CheckMatchColumnList(fields.columnsB, namesB, b.columnCount, columnsB, messages)) {
        return Fail(messages, nullptr, 0, kUsingFileBColumns, focus);
    }
    if (columnsA.size() != columnsB.size()) {
        return Fail(messages, texts.countMismatch, platform::MB_OK, kUsingFileBColumns, focus);
    }
    // Deduplicate always uses not equal: the comparison is overwritten in the caller's fields
    // before the check below, which it therefore always passes.
    if (fields.mode == kUsingFileDeduplicate) {
        fields.comparison = kUsingFileNotEqual;
    }
    if (fields.comparison != kUsingFileEqual && fields.comparison != kUsingFileNotEqual) {
        const std::string message = FormatStd("Please select type of comparison; %s or %s.", kUsingFileEqual,
                                              kUsingFileNotEqual);
        return Fail(messages, message.c_str(), platform::MB_OK, kUsingFileComparison, focus);
    }
    // The result name is checked against both source paths.
    if (!CheckResultFileNames(fields.resultName, {a.path, b.path}, messages)) {
        return Fail(messages, nullptr, 0, kUsingFileResultEdit, focus);
    }
    const std::string textA = ColumnText(columnsA);
    const std::string filter = BuildUsingFileFilter(textA, fields.matchCase, b.path, ColumnText(columnsB),
                                                    fields.comparison == kUsingFileEqual);
    std::string compiled;
    int position = 0;
    if (CompileFilterExpression(filter, compiled, position) != kCompileOk) {
        // A compile failure names no field, so the focus stays 0.
        return Fail(messages, texts.compileError, platform::MB_OK | platform::MB_ICONERROR, 0, focus);
    }
    request.filter = compiled;
    // The operand key is file A's column text between dollar signs, "$3,1$" for columns 3 and 1,
    // mapped to those columns in order.
    request.multiColumnOperands["$" + textA + "$"] = columnsA;
    // Each filter column enters as a one-column range, and MergeRanges then combines them.
    for (const int32_t column : columnsA) {
        request.filterColumns.push_back({column, column});
    }
    MergeRanges(request.filterColumns);
    // The header flag and result path are written only after every check passes.
    request.header = fields.headerA;
    request.resultPath = fields.resultName;
    return true;
}
