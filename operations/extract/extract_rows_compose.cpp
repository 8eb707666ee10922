// Composing an extract's output row: a row taker filters a row and writes its output columns (whole,
// in spans of columns or cell by cell) under the output rule.
#include "operations/extract/extract_rows_internal.h"

#include <algorithm>
#include <limits>

#include "engine/writing/output_row.h"

namespace {

bool IsSeparated(int32_t kind)
{
    return kind == kRuleCharDelimited || kind == kRuleTextDelimited;
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Span copy: the output rule is the source's and the columns are written forwards as they stand, so a
// run of columns is copied in one piece.
bool CanCopySpans(const CFileExtractInfo& request, const ExtractSource& source)
{
    if (request.forceCompose != 0 || request.kind == kExtractConvert || !IsSeparated(request.rule.type) ||
        !(request.rule == source.rule)) {
        return false;
    }
    const IntRangeList& out = request.columnRanges;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i].first < 1 || out[i].last < out[i].first) {
            return false;
        }
        if (i > 0 && RangesIntersect(out[i - 1], out[i])) {
            return false;
        }
    }
    return !out.empty();
}

// Whether a row of a fixed-width source written under `request`'s fixed widths keeps the text past the
// source's last width, as the source row holds it after the last column written: the columns written run
// forwards to the source's last width, each in the source's own width, and they are either every column
// (an extract, every Nth row, the parts by rows of a split) or the last part of a split by columns, which
// holds the end of every row. A convert to fixed widths writes only the columns its widths cover.
bool KeepsTextPastWidths(const CFileExtractInfo& request, const TokenizerRule& source)
{
    const IntRangeList& out = request.columnRanges;
    if (source.kind != kRuleFixedWidths || request.rule.type != kRuleFixedWidths || request.kind == kExtractConvert ||
        source.widths.empty() || out.empty()) {
        return false;
    }
    const auto last = static_cast<int32_t>(source.widths.size());
    const bool everyColumn = out.size() == 1 && out[0].first == 1 && out[0].last == last;
    const bool lastPart = request.kind == kExtractSplitPart && out.back().first <= out.back().last &&
                          out.back().last == last;
    if (!everyColumn && !lastPart) {
        return false;
    }
    const TokenizerRule written = MakeTokenizerRule(request.rule);
    size_t k = 0;
    for (const IntRange& range : out) {
        const int32_t step = range.first <= range.last ? 1 : -1;
        for (int32_t c = range.first;; c += step) {
            if (c < 1 || c > last || k >= written.widths.size() ||
                written.widths[k] != source.widths[static_cast<size_t>(c - 1)]) {
                return false;
            }
            ++k;
            if (c == range.last) {
                break;
            }
        }
    }
    return true;
}

// Every column of the source, forwards, under its own rule: the row's bytes are the output.
bool CopiesWholeRows(const CFileExtractInfo& request, const ExtractSource& source, bool spanCopy)
{
    return spanCopy && request.columnRanges.size() == 1 && request.columnRanges[0].first == 1 &&
           request.columnRanges[0].last >= source.columnCount;
}

}  // namespace

namespace extract_detail {

bool CellWriter::NeedsQuoting(std::string_view value) const
{
    const size_t nul = value.find('\0');
    if (nul != std::string_view::npos) {
        value = value.substr(0, nul);
    }
    if (value.find_first_of(stopChars) == std::string_view::npos) {
        return false;
    }
    return value.find_first_of("\r\n") != std::string_view::npos || value.find(outputQuote) != std::string_view::npos ||
           (!separator.empty() && value.find(separator) != std::string_view::npos);
}

void CellWriter::Write(std::string& out, const RowCells& cells, bool& wroteAny, bool& found)
{
    const std::string_view row = cells.Row();
    int64_t k = 0;
    for (const IntRange& range : request.columnRanges) {
        const int32_t step = range.last >= range.first ? 1 : -1;
        for (int64_t c = range.first;; c += step) {
            found = found || cells.Cell(static_cast<int32_t>(c)) != nullptr;
            WriteCell(out, cells, row, static_cast<int32_t>(c), k, wroteAny);
            ++k;
            if (c == range.last) {
                break;
            }
        }
    }
}

void CellWriter::WriteCell(std::string& out, const RowCells& cells, std::string_view row, int32_t column, int64_t k,
                           bool& wroteAny)
{
    const CellRange* cell = cells.Cell(column);
    if (outputFixed) {
        const std::vector<uint32_t>& widths = request.rule.widths;
        if (k >= static_cast<int64_t>(widths.size())) {
            return;
        }
        const size_t w = widths[static_cast<size_t>(k)];
        const std::string_view text = cell != nullptr ? cell->View() : std::string_view();
        const size_t taken = std::min(w, text.size());
        unwritableLineBreak = unwritableLineBreak || (convert && HasLineBreak(text.substr(0, taken)));
        out.append(text.substr(0, taken));
        out.append(w - taken, ' ');
        wroteAny = wroteAny || w > 0;
        return;
    }
    if (outputSeparated && k > 0) {
        out.append(separator);
        wroteAny = true;
    }
    if (cell == nullptr) {
        return;
    }
    const std::string_view text = cell->View();
    const char* rowStart = row.data();
    const char* rowEnd = row.data() + row.size();
    const bool quotedBefore = sourceQuote != 0 && cell->start > rowStart && cell->start[-1] == sourceQuote;
    if (!outputSeparated) {
        unwritableLineBreak = unwritableLineBreak || (convert && HasLineBreak(text));
        out.append(text);
    } else if (convert) {
        // The value as the grid shows it: every doubled qualifier single, in a quoted cell or not.
        std::string_view value = text;
        if (sourceQuote != 0 && text.find(sourceQuote) != std::string_view::npos) {
            UnescapeQuotes(text, sourceQuote, unescaped);
            value = unescaped;
        }
        if (NeedsQuoting(value)) {
            out.push_back(outputQuote);
            AppendEscapedQuotes(out, value, outputQuote);
            out.push_back(outputQuote);
            quoteAdded = quoteAdded || QuoteCharOf(request.rule) != outputQuote;
        } else {
            out.append(value);
        }
    } else {
        // The cell as it stands in the source, with the qualifiers that enclose it.
        if (quotedBefore) {
            out.push_back(sourceQuote);
        }
        out.append(text);
        if (sourceQuote != 0 && cell->end < rowEnd && *cell->end == sourceQuote) {
            out.push_back(sourceQuote);
        }
    }
    wroteAny = wroteAny || !text.empty();
}

RowTaker::RowTaker(const CFileExtractInfo& request, const ExtractSource& source, FilterErrorCounts& errors)
    : request_(request), cellWriter_(request), cells_(source.rule), errors_(&errors)
{
    if (!request_.filter.empty()) {
        filtered_ = true;
        PlanFilter(request_, source.framedOperands, plan_);
    }
    PlanOutput(source);
}

bool RowTaker::Take(std::string_view row, int32_t rowNumber, bool& passed)
{
    const bool headerRow = request_.header && rowNumber == 1;
    bool split = false;
    passed = true;
    if (filtered_ && !headerRow) {
        passed = RowPasses(request_, plan_, cells_, row, rowNumber, split, *errors_);
    }
    if (!passed) {
        return false;
    }
    out_.clear();
    bool wroteAny = false;
    ComposeRow(row, split, wroteAny);
    columns_ = ComposedColumns(wroteAny);
    // A row without any of the output columns is written as an empty line only when empty rows are
    // kept.
    return wroteAny || request_.emptyRowsPass;
}

void RowTaker::PlanOutput(const ExtractSource& source)
{
    cellWriter_.sourceQuote = QuoteCharOf(source.rule);
    cellWriter_.outputSeparated = IsSeparated(request_.rule.type);
    cellWriter_.outputFixed = request_.rule.type == kRuleFixedWidths;
    cellWriter_.convert = request_.kind == kExtractConvert;
    cellWriter_.separator = request_.rule.GetSeparator();
    const char ruleQuote = QuoteCharOf(request_.rule);
    cellWriter_.outputQuote = ruleQuote != 0 ? ruleQuote : '"';
    cellWriter_.quoteText.assign(1, cellWriter_.outputQuote);
    cellWriter_.stopChars = std::string("\r\n") + cellWriter_.outputQuote;
    if (!cellWriter_.separator.empty()) {
        cellWriter_.stopChars.push_back(cellWriter_.separator[0]);
    }
    outputRule_ = MakeTokenizerRule(request_.rule);
    spanCopy_ = CanCopySpans(request_, source);
    wholeRows_ = CopiesWholeRows(request_, source, spanCopy_);
    int64_t outputColumns = 0;
    for (const IntRange& r : request_.columnRanges) {
        lastOutputColumn_ = std::max({lastOutputColumn_, r.first, r.last});
        outputColumns += RangeCount(r);
    }
    outputColumnCount_ = static_cast<int32_t>(std::min<int64_t>(outputColumns, std::numeric_limits<int32_t>::max()));
    // Every column of the source, forwards, composed under a separated rule (a convert's): a row with more
    // cells than the source's columns (a file taken as uniform has them counted in its first rows only)
    // keeps the cells past them, after the others. A choice of some columns writes those alone.
    const IntRangeList& out = request_.columnRanges;
    keepsCellsPast_ = !wholeRows_ && cellWriter_.outputSeparated && out.size() == 1 && out[0].first == 1 &&
                      out[0].last >= source.columnCount && MakeTokenizerRule(source.rule).kind != kRuleNotDelimited;
    splitColumn_ = keepsCellsPast_ ? std::numeric_limits<int32_t>::max() : lastOutputColumn_;
    // A fixed-width row keeps its text past the last width as the cells past the count are kept: as it
    // stands under the source's widths, as one more cell under a separated rule (keepsCellsPast_).
    const TokenizerRule sourceRule = MakeTokenizerRule(source.rule);
    keepsTextPastWidths_ = KeepsTextPastWidths(request_, sourceRule);
    sourceWidths_ = static_cast<int32_t>(sourceRule.widths.size());
    // The parts of a split by columns hold every cell of a row between them: the part that ends at the
    // source's last column takes the cells past it as well, as they stand.
    spanToRowEnd_ = spanCopy_ && !wholeRows_ && request_.kind == kExtractSplitPart && !out.empty() &&
                    out.back().last >= source.columnCount;
}

void RowTaker::ComposeRow(std::string_view row, bool split, bool& wroteAny)
{
    if (wholeRows_) {
        out_.append(row);
        wroteAny = !row.empty();
        return;
    }
    if (!split || plan_.lastColumn < splitColumn_) {
        // (A split of a whole row walks to its last cell, as the split of its last column does.)
        cells_.Split(row, splitColumn_);
    }
    // Whether the row has any of the output columns: a row without writes nothing but, when empty
    // rows are kept, its line end (no separators, no fixed-width blanks).
    bool found = false;
    cellsPast_ = 0;
    if (spanCopy_) {
        CopySpans(row, wroteAny, found);
    } else {
        cellWriter_.Write(out_, cells_, wroteAny, found);
        if (keepsCellsPast_) {
            WriteCellsPast(row, wroteAny);
        } else if (keepsTextPastWidths_) {
            WriteTextPastWidths(wroteAny);
        }
    }
    if (!found) {
        out_.clear();
        wroteAny = false;
    } else if (!cellWriter_.convert && cellWriter_.outputSeparated) {
        // Cells copied as they stand may hold an odd quote or an unquoted line break that only the
        // columns left out balanced.
        KeepOneRow(out_, 0, outputRule_);
    }
}

void RowTaker::CopySpans(std::string_view row, bool& wroteAny, bool& found)
{
    const char q = cellWriter_.sourceQuote;
    const char* rowEnd = row.data() + row.size();
    bool first = true;
    for (const IntRange& span : request_.columnRanges) {
        const CellRange* a = cells_.Cell(span.first);
        if (!first) {
            out_.append(cellWriter_.separator);
        }
        first = false;
        if (a == nullptr) {
            continue;
        }
        found = true;
        const CellRange* b = nullptr;
        for (int32_t c = span.last; c >= span.first && b == nullptr; --c) {
            b = cells_.Cell(c);
        }
        const char* from = a->start;
        if (q != 0 && from > row.data() && from[-1] == q) {
            --from;
        }
        const char* to = b->end;
        if (q != 0 && to < rowEnd && *to == q) {
            ++to;
        }
        if (spanToRowEnd_ && &span == &request_.columnRanges.back()) {
            to = rowEnd;
        }
        out_.append(from, static_cast<size_t>(to - from));
        wroteAny = wroteAny || to > from;
    }
    wroteAny = wroteAny || request_.columnRanges.size() > 1;
}

void RowTaker::WriteCellsPast(std::string_view row, bool& wroteAny)
{
    const int32_t last = request_.columnRanges[0].last;
    for (int32_t column = last + 1; column <= cells_.Held(); ++column) {
        cellWriter_.WriteCell(out_, cells_, row, column, int64_t{column} - 1, wroteAny);
        ++cellsPast_;
    }
}

void RowTaker::WriteTextPastWidths(bool& wroteAny)
{
    // The row was split up to the last width, whose split puts the text past it in the column after.
    const CellRange* past = cells_.Cell(sourceWidths_ + 1);
    if (past != nullptr && past->end > past->start) {
        out_.append(past->View());
        wroteAny = true;
    }
}

int32_t RowTaker::ComposedColumns(bool wroteAny) const
{
    if (wholeRows_ || spanCopy_ || !wroteAny) {
        return 0;
    }
    if (cellWriter_.outputSeparated) {
        return outputColumnCount_ + cellsPast_;
    }
    return cellWriter_.outputFixed ? 0 : 1;
}

}  // namespace extract_detail
