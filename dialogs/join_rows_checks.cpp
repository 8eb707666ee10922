/*
 * Checks the Join Matching Rows dialog without Qt and turns its fields into a FileInnerJoinInfo
 * request. CheckJoinRowsDialog runs its checks in a fixed order and stops at the first failure:
 * both files chosen and distinct, then each file's match columns through JoinMatchColumns, then
 * equal column counts, then compatible split rules through CheckJoinRowsRules, then the result
 * name. Each failure passes through Fail, which shows the message when there is one and records
 * the control to focus. When a helper has already shown its own message, an empty one is passed so
 * nothing is shown twice. The request is filled only after every check has passed.
 */
#include "dialogs/join_rows_checks.h"

#include "dialogs/result_file_names.h"
#include "dialogs/using_file_checks.h"
#include "engine/common/string_utils.h"
#include "operations/shared/file_op_records.h"
#include "platform/message_box.h"

namespace {

constexpr const char* kNoFileA = "Please select from which file to join rows.";
constexpr const char* kNoFileB = "Please select file to Join with.";
constexpr const char* kCountMismatch =
    "Please ensure total number of columns listed under:\n'Match rows on column', is the same for both files.";
constexpr const char* kDifferentRules =
    "Unable to join rows.\nThe selected files are not delimited in the same way:\n\nDelimitation rule of file "
    "1:\n%s\n\nDelimitation rule of file 2:\n%s";
constexpr const char* kDifferentWidths =
    "Unable to join rows.\nThe selected columns on which to match rows have different fixed column widths.";
constexpr const char* kNotCompatible =
    "Unable to join rows.\nThe selected files are not delimited in a join compatible way.";

// Character and text separators are treated alike, so CheckJoinRowsRules compares either kind by
// description.
bool Separated(const CParsingRule& rule)
{
    return rule.type == kRuleCharDelimited || rule.type == kRuleTextDelimited;
}

// Column numbers are 1-based, and a column outside the width list reads as 0: column 3 with two
// widths gives 0.
int32_t WidthOf(const JoinRowsDocument& d, int32_t column)
{
    return column >= 1 && static_cast<size_t>(column) <= d.fixedWidths.size()
               ? d.fixedWidths[static_cast<size_t>(column) - 1]
               : 0;
}

// Always returns false, so callers can write `return Fail(...)`.
bool Fail(platform::MessageBoxService& messages, const std::string& message, int control, int* focus)
{
    if (!message.empty()) {
        messages.MessageBox(message, platform::MB_OK);
    }
    if (focus != nullptr) {
        *focus = control;
    }
    return false;
}

}  // namespace

bool JoinMatchColumns(const std::string& text, int32_t picked, const ColumnNameMap& names, int32_t columnCount,
                      std::vector<int32_t>& columns, platform::MessageBoxService& messages)
{
    // A picked list item wins over the typed text, so a column name holding commas or quotes is
    // never split; an out-of-range pick falls back to parsing the text.
    if (picked >= 1 && picked <= columnCount) {
        columns.push_back(picked);
        return true;
    }
    return CheckMatchColumnList(text, names, columnCount, columns, messages);
}

std::string CheckJoinRowsRules(const JoinRowsDocument& a, const JoinRowsDocument& b,
                               const std::vector<int32_t>& columnsA, const std::vector<int32_t>& columnsB)
{
    if (Separated(a.rule) && Separated(b.rule)) {
        const std::string descriptionA = a.rule.GetDescription();
        const std::string descriptionB = b.rule.GetDescription();
        // Mismatched rules, such as a comma rule against a semicolon rule, give a message quoting
        // both descriptions.
        return descriptionA == descriptionB ? std::string()
                                            : FormatStd(kDifferentRules, descriptionA.c_str(), descriptionB.c_str());
    }
    if (a.rule.type == kRuleFixedWidths && b.rule.type == kRuleFixedWidths) {
        // Stops at the shorter list; CheckJoinRowsDialog has already made both lengths equal
        // before calling here.
        for (size_t i = 0; i < columnsA.size() && i < columnsB.size(); ++i) {
            if (WidthOf(a, columnsA[i]) != WidthOf(b, columnsB[i])) {
                return kDifferentWidths;
            }
        }
        return {};
    }
    // Any other pairing is refused, such as one separated file with one fixed-width file, or a
    // file that is not delimited.
    return kNotCompatible;
}

bool CheckJoinRowsDialog(JoinRowsFields& fields, const std::vector<JoinRowsDocument>& documents,
                         const ColumnNameMap& namesA, const ColumnNameMap& namesB, FileInnerJoinInfo& request,
                         platform::MessageBoxService& messages, int* focus)
{
    // Cleared first, so a success leaves 0, meaning no focus change.
    if (focus != nullptr) {
        *focus = 0;
    }
    // Reset before any check, so a refusal never leaves values from an earlier request.
    request = FileInnerJoinInfo();
    const auto valid = [&](int index) { return index >= 0 && static_cast<size_t>(index) < documents.size(); };
    if (!valid(fields.fileA)) {
        return Fail(messages, kNoFileA, kJoinRowsAList, focus);
    }
    if (!valid(fields.fileB)) {
        return Fail(messages, kNoFileB, kJoinRowsBList, focus);
    }
    const JoinRowsDocument& a = documents[static_cast<size_t>(fields.fileA)];
    const JoinRowsDocument& b = documents[static_cast<size_t>(fields.fileB)];
    // Either the same index or the same path refuses, since two entries can name one file.
    if (fields.fileA == fields.fileB || a.path == b.path) {
        return Fail(messages, kUsingFileSameFiles, kJoinRowsBList, focus);
    }
    std::vector<int32_t> columnsA;
    if (!JoinMatchColumns(fields.columnsA, fields.pickedA, namesA, a.columns, columnsA, messages)) {
        // JoinMatchColumns has already shown its message, so the empty message here only sets the
        // focus.
        return Fail(messages, {}, kJoinRowsAColumns, focus);
    }
    std::vector<int32_t> columnsB;
    if (!JoinMatchColumns(fields.columnsB, fields.pickedB, namesB, b.columns, columnsB, messages)) {
        return Fail(messages, {}, kJoinRowsBColumns, focus);
    }
    if (columnsA.size() != columnsB.size()) {
        // For example, two match columns for file A and one for file B refuse, with the focus on
        // B's list.
        return Fail(messages, kCountMismatch, kJoinRowsBColumns, focus);
    }
    if (const std::string problem = CheckJoinRowsRules(a, b, columnsA, columnsB); !problem.empty()) {
        // Focus 0, because a rule mismatch belongs to no single control.
        return Fail(messages, problem, 0, focus);
    }
    // request.resultPath is read after this check, so it takes whatever name the check leaves in
    // fields.resultName.
    if (!CheckResultFileNames(fields.resultName, {a.path, b.path}, messages)) {
        return Fail(messages, {}, kJoinRowsResultEdit, focus);
    }
    request.file1Path = a.path;
    request.file1Header = fields.headerA;
    request.file1MatchColumns = std::move(columnsA);
    request.file1Rows = a.rows;
    request.file1Columns = a.columns;
    request.keepUnmatched1 = fields.unmatchedA;
    request.file2Path = b.path;
    request.file2Header = fields.headerB;
    request.file2MatchColumns = std::move(columnsB);
    request.file2Rows = b.rows;
    request.file2Columns = b.columns;
    request.keepUnmatched2 = fields.unmatchedB;
    // The request stores the inverse of the dialog's Match case box.
    request.ignoreCase = !fields.matchCase;
    request.resultPath = fields.resultName;
    return true;
}
