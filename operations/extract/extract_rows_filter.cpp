// An extract's filter: the value each reference token takes from a row, and whether the row passes.
#include "operations/extract/extract_rows_internal.h"

#include <algorithm>
#include <charconv>

void AppendFramedPart(std::string& out, std::string_view part)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, part.size());
    out.append(digits, result.ptr);
    out.push_back(':');
    out.append(part);
}

namespace {

// The column numbers of a reference token such as "$3$" or "$1,2$"; empty for any other token.
std::vector<int32_t> ColumnsOfToken(std::string_view token)
{
    std::vector<int32_t> columns;
    if (token.size() < 3 || token.front() != '$' || token.back() != '$') {
        return columns;
    }
    std::string_view body = token.substr(1, token.size() - 2);
    while (!body.empty()) {
        const size_t comma = body.find(',');
        const std::string_view item = body.substr(0, comma);
        int32_t value = 0;
        const auto result = std::from_chars(item.data(), item.data() + item.size(), value);
        if (result.ec != std::errc() || result.ptr != item.data() + item.size() || value < 0) {
            return {};
        }
        columns.push_back(value);
        if (comma == std::string_view::npos) {
            break;
        }
        body.remove_prefix(comma + 1);
    }
    return columns;
}

}  // namespace

namespace extract_detail {

void PlanFilter(const CFileExtractInfo& request, const std::set<std::string, std::less<>>& framed, FilterPlan& plan)
{
    plan.prepared = PreparedFilter(request.filter);
    const std::vector<std::string>& tokens = plan.prepared.ReferenceTokens();
    plan.references.resize(tokens.size());
    plan.values.resize(tokens.size());
    plan.storage.resize(tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        FilterPlan::Reference& ref = plan.references[i];
        const std::string& token = tokens[i];
        if (token == "$$_ROW$") {
            ref.source = FilterPlan::Source::kRowNumber;
            plan.usesRowNumber = true;
            continue;
        }
        std::vector<int32_t> columns;
        const bool framedToken = framed.contains(token);
        if (framedToken) {
            columns = ColumnsOfToken("$" + token.substr(2));
        } else if (const auto it = request.multiColumnOperands.find(token); it != request.multiColumnOperands.end()) {
            columns = it->second;
        } else {
            columns = ColumnsOfToken(token);
        }
        if (columns.size() == 1 && columns[0] == 0) {
            ref.source = FilterPlan::Source::kWholeRow;
            plan.usesWholeRow = true;
            continue;
        }
        if (columns.empty() || std::find(columns.begin(), columns.end(), 0) != columns.end()) {
            ref.source = FilterPlan::Source::kLiteral;
            ref.literal = token;  // evaluated as its own text, as an unreplaced token is
            continue;
        }
        ref.source = FilterPlan::Source::kColumns;
        ref.columns = std::move(columns);
        ref.framed = framedToken;
        for (int32_t c : ref.columns) {
            plan.lastColumn = std::max(plan.lastColumn, c);
            plan.firstColumn = plan.firstColumn == 0 ? c : std::min(plan.firstColumn, c);
        }
    }
    if (request.filterUsesWholeRow) {
        plan.usesWholeRow = true;
    }
    // A text that one cell (or the whole row) must hold lies in the row's bytes, since cells are views
    // into them; a value joined from several cells or a row number may not. Empty rows that pass without
    // evaluation would be passed over too, so that case keeps the row-by-row walk.
    const PreparedFilter::RequiredText required = plan.prepared.FindRequiredText();
    if (required.reference >= 0 && !request.emptyRowsPass) {
        const FilterPlan::Reference& ref = plan.references[static_cast<size_t>(required.reference)];
        const bool oneCell = ref.source == FilterPlan::Source::kColumns && ref.columns.size() == 1 && !ref.framed;
        if (oneCell || ref.source == FilterPlan::Source::kWholeRow) {
            plan.requiredBytes = required.text;
        }
    }
}

bool RowPasses(const CFileExtractInfo& request, FilterPlan& plan, RowCells& cells, std::string_view row,
               int32_t rowNumber, bool& split, FilterErrorCounts& errors)
{
    if (request.emptyRowsPass && row.empty()) {
        return true;
    }
    if (plan.lastColumn > 0) {
        cells.Split(row, plan.lastColumn);
        split = true;
    } else {
        cells.Reset();
    }
    // A row without any of the columns the filter refers to (short of the first of them) does not pass.
    if (cells.Count() < std::max(plan.firstColumn, 1) && !plan.usesWholeRow && !plan.usesRowNumber) {
        return false;
    }
    for (size_t i = 0; i < plan.references.size(); ++i) {
        FilterPlan::Reference& ref = plan.references[i];
        std::string& text = plan.storage[i];
        switch (ref.source) {
        case FilterPlan::Source::kRowNumber: {
            char digits[16];
            const auto result = std::to_chars(digits, digits + sizeof digits, rowNumber);
            text.assign(digits, result.ptr);
            plan.values[i] = text;
            break;
        }
        case FilterPlan::Source::kWholeRow:
            plan.values[i] = row;
            break;
        case FilterPlan::Source::kLiteral:
            plan.values[i] = ref.literal;
            break;
        case FilterPlan::Source::kColumns:
            if (ref.columns.size() == 1 && !ref.framed) {
                const CellRange* cell = cells.Cell(ref.columns[0]);
                plan.values[i] = cell != nullptr ? cell->View() : std::string_view();
                break;
            }
            text.clear();
            for (int32_t c : ref.columns) {
                const CellRange* cell = cells.Cell(c);
                const std::string_view part = cell != nullptr ? cell->View() : std::string_view();
                if (ref.framed) {
                    AppendFramedPart(text, part);
                } else {
                    text.append(part);
                }
            }
            plan.values[i] = text;
            break;
        }
    }
    double result = 0;
    const int code = plan.prepared.EvaluateSafely(plan.values, result, &request.valueLists, &request.setLists);
    CountFilterResult(errors, code);
    return code == kFilterEvaluated && result != 0;
}
}  // namespace extract_detail
