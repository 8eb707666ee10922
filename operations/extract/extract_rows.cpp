// The row extraction engine: row walking, filter values through the prepared filter, cell output under
// the output rule, and the result's row index.
#include "operations/extract/extract_rows.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <optional>

#include "engine/common/run_pool.h"
#include "engine/common/spare_shelf.h"
#include "engine/document/vantrel_doc.h"
#include "engine/overlay/edit_overlay.h"
#include "engine/reading/row_walker.h"
#include "engine/writing/output_row.h"

// ---- sources ----

const char* SkipRowsWithout(const char* p, const char* end, char quote, std::string_view needle, int64_t maxRows,
                            int64_t& skipped)
{
    skipped = 0;
    if (maxRows <= 0 || needle.empty() || p >= end) {
        return p;
    }
    const void* found = memmem(p, static_cast<size_t>(end - p), needle.data(), needle.size());
    const char* const hit = found != nullptr ? static_cast<const char*>(found) : end;
    RowWalker walker(quote);
    LineEndTally tally;
    walker.CountRowEnds(p, static_cast<size_t>(hit - p), tally);
    const char* q = p;
    int64_t n = 0;
    if (walker.RowEnds() > maxRows) {
        q = SkipRows(p, hit, quote, maxRows, &n);  // every one of them ends before the hit
    } else if (walker.RowEnds() > 0) {
        q = p + walker.LastRowEndOffset();
        n = walker.RowEnds();
    }
    // What the count leaves: a CR held back at the hit, or (without a hit) the rows up to the end.
    while (n < maxRows && q < end) {
        const char* const next = SkipRow(q, end, quote);
        if (next > hit) {
            break;
        }
        q = next;
        ++n;
    }
    skipped = n;
    return q;
}

std::string RowSourceError(RowSource::Status status)
{
    switch (status) {
    case RowSource::Status::kReadFailed:
        return "The source file could not be read.";
    case RowSource::Status::kIndexMismatch:
        return "The file no longer holds the rows its index describes.";
    case RowSource::Status::kOk:
    case RowSource::Status::kEnd:
        break;
    }
    return "The row index does not hold the rows asked for.";
}

DocumentSourceRows::DocumentSourceRows(StoredRows& source, int replaceNullsWith) : source_(source)
{
    source_.SetReplacement(replaceNullsWith);
    open_ = source_.Open(&error_);
}

bool DocumentSourceRows::Seek(int32_t row)
{
    if (!open_ || row < 1) {
        return false;
    }
    if (!source_.SeekLoaded(row)) {
        error_ = RowSourceError(source_.Last());
        return false;
    }
    return true;
}

bool DocumentSourceRows::Next(std::string_view& bytes)
{
    if (!open_) {
        return false;
    }
    if (!source_.Next(view_)) {
        error_ = RowSourceError(source_.Last());
        return false;
    }
    bytes = view_.Bytes();
    return true;
}

int64_t DocumentSourceRows::SkipRowsWithout(std::string_view needle, int64_t maxRows)
{
    if (!open_ || maxRows <= 0 || needle.empty()) {
        return 0;
    }
    const int64_t lastRow = std::min<int64_t>(std::numeric_limits<int32_t>::max(), source_.Position() + maxRows - 1);
    const auto finder = [needle](const char* begin, const char* end) {
        const void* found = memmem(begin, static_cast<size_t>(end - begin), needle.data(), needle.size());
        return found != nullptr ? static_cast<const char*>(found) : end;
    };
    return source_.SkipToCandidate(static_cast<int32_t>(lastRow), finder, needle.size());
}

// ---- engine ----

int64_t CountRangeRows(const IntRangeList& ranges)
{
    int64_t total = 0;
    for (const IntRange& r : ranges) {
        total += RangeCount(r);
    }
    return total;
}

void AppendFramedPart(std::string& out, std::string_view part)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, part.size());
    out.append(digits, result.ptr);
    out.push_back(':');
    out.append(part);
}

namespace {

bool IsSeparated(int32_t kind)
{
    return kind == kRuleCharDelimited || kind == kRuleTextDelimited;
}

// The cells of one row, by column, split once per row up to the widest column asked for.
class RowCells {
public:
    explicit RowCells(const CParsingRule& rule) : rule_(MakeTokenizerRule(rule)) {}

    void Split(std::string_view row, int32_t lastColumn)
    {
        cells_.clear();
        row_ = row;
        count_ = 0;
        if (row.empty() || lastColumn < 1) {
            return;
        }
        count_ = ::TokenizeRowSpans(row.data(), row.data() + row.size(), 1, lastColumn, rule_, spans_);
        cells_.resize(spans_.size());
        for (size_t i = 0; i < spans_.size(); ++i) {
            const char* start = row.data() + spans_[i].offset;
            cells_[i] = CellRange{start, start + spans_[i].length};
        }
    }
    // Cells found in the last split.
    int32_t Count() const { return count_; }
    const CellRange* Cell(int32_t column) const
    {
        if (column < 1 || static_cast<size_t>(column) > cells_.size() ||
            cells_[static_cast<size_t>(column - 1)].start == nullptr) {
            return nullptr;
        }
        return &cells_[static_cast<size_t>(column - 1)];
    }
    std::string_view Row() const { return row_; }
    void Reset()
    {
        count_ = 0;
        cells_.clear();
        row_ = {};
    }

private:
    TokenizerRule rule_;
    std::vector<CellSpan> spans_;
    std::vector<CellRange> cells_;
    std::string_view row_;
    int32_t count_ = 0;
};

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

// The filter of a run: its reference tokens and how each gets its value from a row.
struct FilterPlan {
    enum class Source { kRowNumber, kWholeRow, kColumns, kLiteral };
    struct Reference {
        Source source = Source::kLiteral;
        std::vector<int32_t> columns;
        bool framed = false;  // several columns compared to several columns of another file
        std::string literal;
    };
    PreparedFilter prepared;
    std::vector<Reference> references;
    std::vector<std::string_view> values;
    std::vector<std::string> storage;
    int32_t firstColumn = 0;  // the smallest column referenced (0 when none is)
    int32_t lastColumn = 0;
    bool usesRowNumber = false;
    bool usesWholeRow = false;
    // Bytes every passing row holds (a text that a cell or the whole row must equal, hold, begin or end
    // with): rows without them are passed over unsplit. Empty when the filter has none.
    std::string requiredBytes;
};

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

// EvaluateRowFilter: whether row `rowNumber` passes; counts the evaluation's code.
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

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Writes the output columns of one row; false when nothing at all was written.
struct CellWriter {
    explicit CellWriter(const CFileExtractInfo& r) : request(r) {}

    const CFileExtractInfo& request;
    char sourceQuote = 0;
    char outputQuote = 0;  // the output rule's qualifier, or `"` for a convert whose rule has none
    std::string separator;
    std::string quoteText;
    std::string stopChars;  // the bytes that may make a cell need quoting
    bool outputSeparated = false;
    bool outputFixed = false;
    bool convert = false;
    std::string unescaped;
    bool quoteAdded = false;
    // A convert met a cell holding a line break that its output rule cannot enclose in a qualifier (fixed
    // widths, no separation): written, the break would end the row.
    bool unwritableLineBreak = false;

    // CellNeedsQuoting under the output rule with `outputQuote`, without building the separator per cell:
    // the text up to its first NUL holds the separator, a line break or the quote.
    bool NeedsQuoting(std::string_view value) const
    {
        const size_t nul = value.find('\0');
        if (nul != std::string_view::npos) {
            value = value.substr(0, nul);
        }
        if (value.find_first_of(stopChars) == std::string_view::npos) {
            return false;
        }
        return value.find_first_of("\r\n") != std::string_view::npos ||
               value.find(outputQuote) != std::string_view::npos ||
               (!separator.empty() && value.find(separator) != std::string_view::npos);
    }

    // Writes the output columns of the row; `found` tells whether the row has any of them.
    void Write(std::string& out, const RowCells& cells, bool& wroteAny, bool& found)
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

    void WriteCell(std::string& out, const RowCells& cells, std::string_view row, int32_t column, int64_t k,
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
};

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

// Every column of the source, forwards, under its own rule: the row's bytes are the output.
bool CopiesWholeRows(const CFileExtractInfo& request, const ExtractSource& source, bool spanCopy)
{
    return spanCopy && request.columnRanges.size() == 1 && request.columnRanges[0].first == 1 &&
           request.columnRanges[0].last >= source.columnCount;
}

// Rows between two memory checks of a run that shows progress.
constexpr int64_t kMemoryCheckRows = 10000;

// The text a run reports when `rows` could not serve a row it asked for.
std::string RowsErrorOf(const SourceRows& rows)
{
    std::string error = rows.Error();
    return error.empty() ? "The source does not hold the rows asked for." : error;
}

// Filters rows and composes the output columns of those that pass: the filter's and the cells' buffers
// and the row composed last. One per thread; what it reads of the request is the same for all.
class RowTaker {
public:
    // The evaluation codes are counted in `errors` (see CountErrorsIn).
    RowTaker(const CFileExtractInfo& request, const ExtractSource& source, FilterErrorCounts& errors)
        : request_(request), cellWriter_(request), cells_(source.rule), errors_(&errors)
    {
        if (!request_.filter.empty()) {
            filtered_ = true;
            PlanFilter(request_, source.framedOperands, plan_);
        }
        PlanOutput(source);
    }

    void CountErrorsIn(FilterErrorCounts& errors) { errors_ = &errors; }

    // Filters row `rowNumber` (the header row always passes) and composes the output columns of a row
    // that passes (`passed`). True when the row is to be written: Composed() with its line end, counted
    // as Columns() columns.
    bool Take(std::string_view row, int32_t rowNumber, bool& passed)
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

    const std::string& Composed() const { return out_; }
    // Rows are written as read (every column, forwards, under the source's rule): Composed() is the row.
    bool WritesRowsAsRead() const { return wholeRows_; }
    // The output rule, as the tokenizer and the result's writer take it.
    const TokenizerRule& OutputRule() const { return outputRule_; }
    int32_t Columns() const { return columns_; }
    // Bytes every passing row holds; empty when the filter names none.
    const std::string& RequiredBytes() const { return plan_.requiredBytes; }
    int32_t OutputColumnCount() const { return outputColumnCount_; }
    // A convert enclosed a cell in `"`, which its output rule did not name.
    bool QuoteAdded() const { return cellWriter_.quoteAdded; }
    // A convert met a cell its output rule cannot write (ConvertLineBreakRefusal).
    bool UnwritableLineBreak() const { return cellWriter_.unwritableLineBreak; }
    // Forgets both, for the next rows taken.
    void ClearFlags()
    {
        cellWriter_.quoteAdded = false;
        cellWriter_.unwritableLineBreak = false;
    }

private:
    // How the output columns are written: whole rows, spans of columns or cell by cell.
    void PlanOutput(const ExtractSource& source)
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
        outputColumnCount_ = static_cast<int32_t>(
            std::min<int64_t>(outputColumns, std::numeric_limits<int32_t>::max()));
    }

    // The output columns of `row` into out_; `wroteAny` tells whether anything but nothing was written.
    void ComposeRow(std::string_view row, bool split, bool& wroteAny)
    {
        if (wholeRows_) {
            out_.append(row);
            wroteAny = !row.empty();
            return;
        }
        if (!split || plan_.lastColumn < lastOutputColumn_) {
            cells_.Split(row, lastOutputColumn_);
        }
        // Whether the row has any of the output columns: a row without writes nothing but, when empty
        // rows are kept, its line end (no separators, no fixed-width blanks).
        bool found = false;
        if (spanCopy_) {
            CopySpans(row, wroteAny, found);
        } else {
            cellWriter_.Write(out_, cells_, wroteAny, found);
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

    // Each output range of columns copied in one piece, with the qualifiers that enclose its ends.
    void CopySpans(std::string_view row, bool& wroteAny, bool& found)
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
            out_.append(from, static_cast<size_t>(to - from));
            wroteAny = wroteAny || to > from;
        }
        wroteAny = wroteAny || request_.columnRanges.size() > 1;
    }

    // A composed separated row has a cell for every output column; a fixed-width row one per width;
    // copied rows keep the source's count and are counted by the writer (0).
    int32_t ComposedColumns(bool wroteAny) const
    {
        if (wholeRows_ || spanCopy_ || !wroteAny) {
            return 0;
        }
        if (cellWriter_.outputSeparated) {
            return outputColumnCount_;
        }
        return cellWriter_.outputFixed ? 0 : 1;
    }

    const CFileExtractInfo& request_;
    CellWriter cellWriter_;
    RowCells cells_;
    FilterPlan plan_;
    FilterErrorCounts* errors_;
    bool filtered_ = false;
    bool spanCopy_ = false;
    bool wholeRows_ = false;
    int32_t lastOutputColumn_ = 0;
    int32_t outputColumnCount_ = 0;
    int32_t columns_ = 0;
    std::string out_;
    TokenizerRule outputRule_;  // the result's rule, as the tokenizer takes it
};

// The rows of a run cut in pieces in file order: from a row of a range on, the rest of its segment of
// the index, never past the range's end (so that a piece's rows lie in the one segment its reader holds);
// rows past the index in pieces of kPieceRows.
class PieceCursor {
public:
    PieceCursor(const IntRangeList& ranges, const SegmentList& segments) : ranges_(ranges), segments_(segments)
    {
        SkipEmptyRanges();
    }
    bool More() const { return range_ < ranges_.size(); }
    IntRange Next()
    {
        const int32_t rangeLast = ranges_[range_].last;
        IntRange piece{next_, next_};
        const int32_t found = FindSegmentOfRowIn(segments_, next_);
        if (found < 0 || segments_[static_cast<size_t>(found)].lastRow < next_) {
            piece.last = static_cast<int32_t>(std::min<int64_t>(int64_t{next_} + kPieceRows - 1, rangeLast));
        } else {
            piece.last = std::min(segments_[static_cast<size_t>(found)].lastRow, rangeLast);
        }
        if (piece.last == rangeLast) {
            ++range_;
            SkipEmptyRanges();
        } else {
            next_ = piece.last + 1;
        }
        return piece;
    }

private:
    static constexpr int64_t kPieceRows = 65536;

    // Ranges running backwards hold no row to read (as the rows are read one by one).
    void SkipEmptyRanges()
    {
        while (More() && ranges_[range_].last < ranges_[range_].first) {
            ++range_;
        }
        if (More()) {
            next_ = ranges_[range_].first;
        }
    }

    const IntRangeList& ranges_;
    const SegmentList& segments_;
    size_t range_ = 0;
    int32_t next_ = 0;
};

// What a thread of the pool reads pieces with: a reader of the source's stored rows and a row taker.
struct ExtractLane {
    ExtractLane(const CFileExtractInfo& request, const ExtractSource& source, const StoredRowReaders& readers)
        : reader(readers.newRows()), rows(*reader, readers.replaceNullsWith), taker(request, source, unused)
    {
    }

    std::unique_ptr<StoredRows> reader;
    DocumentSourceRows rows;
    FilterErrorCounts unused{};
    RowTaker taker;
};

// The rows of one piece, read, filtered and composed on a thread of the pool, for the worker to write.
// The piece keeps its lane until its rows are written: rows written whole are the bytes its reader
// holds, not copies.
struct ExtractPiece {
    IntRange rows{};
    std::optional<ReaderShelf<ExtractLane>::Held> lane;
    // Rows written whole, in the lane's segment, each with whether it ends inside quotes (the writer then
    // closes them).
    struct AsRead {
        std::string_view bytes;
        bool endsInsideQuotes = false;
    };
    std::vector<AsRead> asRead;
    std::string out;               // rows composed, back to back, each with its line end as the writer ends it
    std::vector<size_t> ends;      // where each of them ends in `out`
    std::vector<int32_t> columns;  // each one's columns as the writer takes them
    FilterErrorCounts errors{};
    bool quoteAdded = false;
    int32_t lineBreakRow = 0;  // the row a convert cannot write; 0 for none
    bool stopped = false;
    std::string error;  // why a row could not be read

    void Reset(IntRange piece)
    {
        rows = piece;
        asRead.clear();
        out.clear();
        ends.clear();
        columns.clear();
        errors = {};
        quoteAdded = false;
        lineBreakRow = 0;
        stopped = false;
        error.clear();
    }
};

// One run of the engine: what it decided before the first row (the rows to read, the filter, how the
// output columns are written) and the row loop over them, one by one on the worker or in pieces on the
// run's pool.
class ExtractRun {
public:
    ExtractRun(CFileExtractInfo& request, const ExtractSource& source, SourceRows& rows, ResultWriter& writer,
               OperationContext& context, const StoredRowReaders* readers)
        : request_(request), source_(source), rows_(rows), writer_(writer), context_(context), readers_(readers),
          taker_(request, source, request.filterErrors), reportsProgress_(request.kind != kExtractSplitPart)
    {
        ResetCounts();
        PlanRows();
    }

    Outcome Run()
    {
        if (UsesPool()) {
            RunPieces();
        } else {
            for (const IntRange& range : rowRanges_) {
                if (range.last >= range.first && !ReadRange(range)) {
                    break;
                }
            }
        }
        if (end_) {
            return std::move(*end_);
        }
        return Finish();
    }

private:
    // ---- before the first row ----

    void ResetCounts()
    {
        request_.writtenRows = 0;
        request_.doneRows = 0;
        request_.previewRecordLimitReached = false;
        request_.previewFractionReached = false;
        request_.filterErrors = {};
        if (request_.lineEnding.empty()) {
            request_.lineEnding = "\r\n";
        }
    }

    // The row ranges (the header row first when asked for), their total and a preview's share of it.
    void PlanRows()
    {
        rowRanges_ = request_.rowRanges;
        if (request_.header && (rowRanges_.empty() || rowRanges_.front().first != 1)) {
            rowRanges_.insert(rowRanges_.begin(), IntRange{1, 1});
        }
        total_ = CountRangeRows(rowRanges_);
        request_.totalRows = static_cast<int32_t>(std::min<int64_t>(total_, std::numeric_limits<int32_t>::max()));
        previewLimit_ = request_.preview ? static_cast<int64_t>(static_cast<double>(total_) * request_.previewFraction)
                                         : 0;
        request_.previewRowLimit = static_cast<int32_t>(
            std::min<int64_t>(previewLimit_, std::numeric_limits<int32_t>::max()));
    }

    // Pieces on the pool when the run has threads to spread them over and the source's stored rows can
    // be read by several readers at once along a complete index; a preview (which stops at its share)
    // and a split part read one by one.
    bool UsesPool() const
    {
        return context_.Threads() > 1 && reportsProgress_ && !request_.preview && readers_ != nullptr &&
               readers_->newRows && readers_->index && readers_->index->scanComplete;
    }

    // ---- the row loop ----

    // Reads the rows of `range`; false when the run ends in it (end_ then holds a failure or a cancel;
    // without one a preview has seen its share).
    bool ReadRange(const IntRange& range)
    {
        if (!rows_.Seek(range.first)) {
            return Fail(RowsErrorOf(rows_));
        }
        for (int64_t r = range.first; r <= range.last; ++r) {
            if (context_.StopRequested()) {
                end_ = Outcome::Cancelled();
                return false;
            }
            if (!taker_.RequiredBytes().empty() && !(request_.header && r == 1)) {
                const int64_t skipped = PassOver(range.last - r + 1);
                if (skipped > 0) {
                    r += skipped;
                    if (PreviewShareSeen()) {
                        return false;
                    }
                    if (r > range.last) {
                        break;
                    }
                }
            }
            std::string_view row;
            if (!rows_.Next(row)) {
                return Fail(RowsErrorOf(rows_));
            }
            const int32_t rowNumber = static_cast<int32_t>(r);
            bool passed = true;
            if (taker_.Take(row, rowNumber, passed) && !WriteRow(taker_.Composed(), taker_.Columns())) {
                return false;
            }
            if (taker_.UnwritableLineBreak()) {
                // The run fails here, so the result with the broken row is never put in place.
                return Fail(ConvertLineBreakRefusal(rowNumber));
            }
            RowsDone(1);
            if (request_.preview && (PreviewRecordsWritten(passed) || PreviewShareSeen())) {
                return false;
            }
        }
        return true;
    }

    // Rows without the bytes the filter needs would not pass and cannot fail: they are counted as
    // examined without being split (a preview still stops at its share). At most `most` rows; returns
    // the rows passed over.
    int64_t PassOver(int64_t most)
    {
        if (request_.preview) {
            most = std::min(most, previewLimit_ - examined_);
        }
        const int64_t skipped = rows_.SkipRowsWithout(taker_.RequiredBytes(), most);
        if (skipped > 0) {
            RowsDone(skipped);
        }
        return skipped;
    }

    // Writes a composed row with `lineEnd` (the run's when not given; empty for a row that holds its own)
    // as the writer ends rows; `mayEndInsideQuotes` false for a row known not to. False when the write
    // failed.
    bool WriteRow(std::string_view row, int32_t columns, std::optional<std::string_view> lineEnd = std::nullopt,
                  bool mayEndInsideQuotes = true)
    {
        if (!writer_.AppendRow(row, lineEnd.value_or(request_.lineEnding), columns, mayEndInsideQuotes)) {
            return Fail(writer_.ErrorText());
        }
        ++request_.writtenRows;
        return true;
    }

    // ---- the rows in pieces on the pool ----

    // The pieces are read, filtered and composed on the pool's helpers, each with a reader of its own;
    // the worker takes them back in file order, writes their rows and counts them, so that the result,
    // the counts and the row a convert fails at are those of the rows read one by one.
    void RunPieces()
    {
        RunPool pool(context_.Threads(), context_.StopToken());
        // Everything the units use is declared before the units, so that it outlives those still running.
        const std::stop_token stop = pool.StopToken();
        ReaderShelf<ExtractLane> lanes(
            [this](bool) { return std::make_unique<ExtractLane>(request_, source_, *readers_); });
        SpareShelf<std::shared_ptr<ExtractPiece>> spare;
        OrderedUnits<std::shared_ptr<ExtractPiece>> units(pool);
        // Declared after the units, so ended before them: units not started are dropped at once.
        const StopPoolOnExit stopPool{pool};
        // A piece for every thread and one more, so that the helpers read on while the worker writes.
        const auto inFlight = static_cast<size_t>(context_.Threads()) + 1;
        PieceCursor cursor(rowRanges_, readers_->index->segments);
        while (cursor.More() || units.Pending() > 0) {
            while (cursor.More() && units.Pending() < inFlight && !context_.StopRequested()) {
                const IntRange rows = cursor.Next();
                units.Submit([this, &lanes, &spare, stop, rows] {
                    std::shared_ptr<ExtractPiece> piece = spare.Take().value_or(nullptr);
                    if (!piece) {
                        piece = std::make_shared<ExtractPiece>();
                    }
                    piece->lane.emplace(lanes.Take());
                    ReadPiece(**piece->lane, rows, stop, *piece);
                    return piece;
                });
            }
            std::optional<std::shared_ptr<ExtractPiece>> taken = units.Take();
            if (!taken || context_.StopRequested()) {
                end_ = Outcome::Cancelled();
                return;
            }
            const bool written = WritePiece(**taken);
            (*taken)->lane.reset();
            if (!written) {
                return;
            }
            spare.Put(std::move(*taken));
        }
    }

    // A helper's unit: the rows of `rows` into `piece`, as ReadRange takes them (without a preview).
    void ReadPiece(ExtractLane& lane, IntRange rows, const std::stop_token& stop, ExtractPiece& piece) const
    {
        piece.Reset(rows);
        RowTaker& taker = lane.taker;
        taker.CountErrorsIn(piece.errors);
        taker.ClearFlags();
        if (!lane.rows.Seek(rows.first)) {
            piece.error = RowsErrorOf(lane.rows);
            return;
        }
        const std::string& required = taker.RequiredBytes();
        const char quote = RowQuoteChar(taker.OutputRule().quote);
        for (int64_t r = rows.first; r <= rows.last; ++r) {
            if (stop.stop_requested()) {
                piece.stopped = true;
                return;
            }
            if (!required.empty() && !(request_.header && r == 1)) {
                r += lane.rows.SkipRowsWithout(required, rows.last - r + 1);
                if (r > rows.last) {
                    break;
                }
            }
            std::string_view row;
            if (!lane.rows.Next(row)) {
                piece.error = RowsErrorOf(lane.rows);
                return;
            }
            bool passed = true;
            const bool write = taker.Take(row, static_cast<int32_t>(r), passed);
            if (write && taker.WritesRowsAsRead()) {
                piece.asRead.push_back({row, EndsInsideQuotes(row.data(), row.data() + row.size(), quote)});
            } else if (write) {
                const size_t rowStart = piece.out.size();
                piece.out.append(taker.Composed());
                AppendRowEnd(piece.out, rowStart, taker.OutputRule(), request_.lineEnding, true);
                piece.ends.push_back(piece.out.size());
                piece.columns.push_back(taker.Columns());
            }
            if (taker.UnwritableLineBreak()) {
                piece.lineBreakRow = static_cast<int32_t>(r);
                return;
            }
        }
        piece.quoteAdded = taker.QuoteAdded();
    }

    // The worker's part of a piece taken back in order: its rows written, its counts added. False when
    // the run ends at it.
    bool WritePiece(const ExtractPiece& piece)
    {
        if (piece.stopped) {
            end_ = Outcome::Cancelled();
            return false;
        }
        for (const ExtractPiece::AsRead& row : piece.asRead) {
            if (!WriteRow(row.bytes, 0, request_.lineEnding, row.endsInsideQuotes)) {
                return false;
            }
        }
        const std::string_view out = piece.out;
        size_t from = 0;
        for (size_t i = 0; i < piece.ends.size(); ++i) {
            // Each row holds its line end already.
            if (!WriteRow(out.substr(from, piece.ends[i] - from), piece.columns[i], std::string_view())) {
                return false;
            }
            from = piece.ends[i];
        }
        for (size_t code = 0; code < piece.errors.size(); ++code) {
            request_.filterErrors[code] += piece.errors[code];
        }
        if (!piece.error.empty()) {
            return Fail(piece.error);
        }
        if (piece.lineBreakRow != 0) {
            return Fail(ConvertLineBreakRefusal(piece.lineBreakRow));
        }
        quoteAdded_ = quoteAdded_ || piece.quoteAdded;
        RowsDone(RangeCount(piece.rows));
        return true;
    }

    // ---- counts ----

    // Counts `rows` examined rows; posts progress and watches memory.
    void RowsDone(int64_t rows)
    {
        request_.doneRows += static_cast<int32_t>(rows);
        examined_ += rows;
        if (!reportsProgress_) {
            return;
        }
        const int64_t done = request_.listRows + request_.doneRows;
        const int64_t all = request_.listRows + total_;
        const int64_t percent = done * 100 / std::max<int64_t>(all, 1);
        if (percent != lastPercent_) {
            lastPercent_ = percent;
            context_.ReportProgress(done, all);
        }
        if (examined_ >= nextMemoryCheck_) {
            nextMemoryCheck_ = examined_ + kMemoryCheckRows;
            context_.CheckMemoryLimit();
        }
    }

    // A preview ends once it wrote its records (counted after a passing row) ...
    bool PreviewRecordsWritten(bool passed)
    {
        if (passed && request_.writtenRows >= request_.previewRecordLimit) {
            request_.previewRecordLimitReached = true;
            return true;
        }
        return false;
    }

    // ... or examined its share of the rows.
    bool PreviewShareSeen()
    {
        if (request_.preview && examined_ >= previewLimit_) {
            request_.previewFractionReached = true;
            return true;
        }
        return false;
    }

    // ---- the end ----

    Outcome Finish()
    {
        if (!writer_.Finish()) {
            return Outcome::Failed(writer_.ErrorText());
        }
        request_.resultColumns = taker_.OutputColumnCount();
        if (taker_.QuoteAdded() || quoteAdded_) {
            request_.rule.SetTextQualifier(std::string(1, '"'));
        }
        return Outcome::Completed();
    }

    bool Fail(std::string text)
    {
        end_ = Outcome::Failed(std::move(text));
        return false;
    }

    CFileExtractInfo& request_;
    const ExtractSource& source_;
    SourceRows& rows_;
    ResultWriter& writer_;
    OperationContext& context_;
    const StoredRowReaders* readers_;
    RowTaker taker_;  // the worker's, for the rows read one by one
    bool reportsProgress_ = true;
    bool quoteAdded_ = false;  // by a piece
    IntRangeList rowRanges_;
    int64_t total_ = 0;
    int64_t previewLimit_ = 0;
    int64_t examined_ = 0;
    int64_t lastPercent_ = -1;
    int64_t nextMemoryCheck_ = kMemoryCheckRows;
    std::optional<Outcome> end_;
};

}  // namespace

Outcome ExtractRows(CFileExtractInfo& request, const ExtractSource& source, SourceRows& rows, ResultWriter& writer,
                    OperationContext& context, const StoredRowReaders* readers)
{
    return ExtractRun(request, source, rows, writer, context, readers).Run();
}

std::string ConvertLineBreakRefusal(int64_t row)
{
    return "Row " + FormatWithThousands(row) +
           " holds a cell with a line break, which the chosen delimitation rule cannot write: it has no text "
           "qualifier, so the cell would be read back as several rows.\n\nNothing was written.";
}
