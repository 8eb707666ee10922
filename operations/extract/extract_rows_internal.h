// What the parts of the row extraction engine share: a row's cells, the filter's plan, and the row
// taker that filters a row and composes its output columns (one per thread of a run).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reading/cell_range_map.h"
#include "engine/reading/tokenizer.h"
#include "filter/filter_evaluator.h"
#include "operations/extract/extract_rows.h"
#include "operations/shared/file_op_records.h"

namespace extract_detail {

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
    // The last column the last split holds a cell of: past Count() for a fixed-width row longer than its
    // widths, whose text past the last width is one more cell.
    int32_t Held() const { return static_cast<int32_t>(cells_.size()); }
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

// Plans the filter of `request` into `plan`; `framed` are the source's framed reference tokens.
void PlanFilter(const CFileExtractInfo& request, const std::set<std::string, std::less<>>& framed, FilterPlan& plan);

// EvaluateRowFilter: whether row `rowNumber` passes; counts the evaluation's code. Splits the row into
// `cells` when the filter refers to columns (`split` then set).
bool RowPasses(const CFileExtractInfo& request, FilterPlan& plan, RowCells& cells, std::string_view row,
               int32_t rowNumber, bool& split, FilterErrorCounts& errors);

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
    bool NeedsQuoting(std::string_view value) const;
    // Writes the output columns of the row; `found` tells whether the row has any of them.
    void Write(std::string& out, const RowCells& cells, bool& wroteAny, bool& found);
    void WriteCell(std::string& out, const RowCells& cells, std::string_view row, int32_t column, int64_t k,
                   bool& wroteAny);
};

// Filters rows and composes the output columns of those that pass: the filter's and the cells' buffers
// and the row composed last. One per thread; what it reads of the request is the same for all.
class RowTaker {
public:
    // The evaluation codes are counted in `errors` (see CountErrorsIn).
    RowTaker(const CFileExtractInfo& request, const ExtractSource& source, FilterErrorCounts& errors);

    void CountErrorsIn(FilterErrorCounts& errors) { errors_ = &errors; }

    // Filters row `rowNumber` (the header row always passes) and composes the output columns of a row
    // that passes (`passed`). True when the row is to be written: Composed() with its line end, counted
    // as Columns() columns.
    bool Take(std::string_view row, int32_t rowNumber, bool& passed);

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
    void PlanOutput(const ExtractSource& source);
    // The output columns of `row` into out_; `wroteAny` tells whether anything but nothing was written.
    void ComposeRow(std::string_view row, bool split, bool& wroteAny);
    // Each output range of columns copied in one piece, with the qualifiers that enclose its ends.
    void CopySpans(std::string_view row, bool& wroteAny, bool& found);
    // The row's cells past the source's columns, after them (keepsCellsPast_).
    void WriteCellsPast(std::string_view row, bool& wroteAny);
    // The text of a fixed-width row past the source's last width, as it stands (keepsTextPastWidths_).
    void WriteTextPastWidths(bool& wroteAny);
    // A composed separated row has a cell for every output column; a fixed-width row one per width;
    // copied rows keep the source's count and are counted by the writer (0).
    int32_t ComposedColumns(bool wroteAny) const;

    const CFileExtractInfo& request_;
    CellWriter cellWriter_;
    RowCells cells_;
    FilterPlan plan_;
    FilterErrorCounts* errors_;
    bool filtered_ = false;
    bool spanCopy_ = false;
    bool wholeRows_ = false;
    bool keepsCellsPast_ = false;  // every column is written cell by cell: a wider row's extra cells too
    bool spanToRowEnd_ = false;    // the last span copied runs to the row's end (a split's last part)
    // Fixed widths written as the source's: the text of a row past the source's last width follows the
    // last column written, as it stands.
    bool keepsTextPastWidths_ = false;
    int32_t sourceWidths_ = 0;  // the columns of a fixed-width source's widths
    int32_t lastOutputColumn_ = 0;
    int32_t splitColumn_ = 0;  // the last column a row is split for
    int32_t cellsPast_ = 0;    // cells past the source's columns written in the row composed last
    int32_t outputColumnCount_ = 0;
    int32_t columns_ = 0;
    std::string out_;
    TokenizerRule outputRule_;  // the result's rule, as the tokenizer takes it
};

}  // namespace extract_detail
