// One output row of a document: copied as it stands, or rebuilt from the texts the grid shows.
#include "engine/writing/output_row.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/common/byte_words.h"
#include "engine/open_scan/parsing_rule.h"
#include "engine/overlay/edit_overlay.h"
#include "engine/reading/cell_text.h"
#include "engine/writing/result_writer.h"

namespace {

bool IsSeparatedOrNotSplit(int32_t kind)
{
    return kind == kRuleNotDelimited || kind == kRuleCharDelimited || kind == kRuleTextDelimited;
}

void Prepare(const ComposeSource& doc, const CParsingRule* outputRule, OutputRowScratch& scratch)
{
    scratch.preparedFor = &doc.rule;
    scratch.preparedOutput = outputRule;
    scratch.tokenizerRule = MakeTokenizerRule(doc.rule);
    scratch.writtenRule = outputRule != nullptr ? MakeTokenizerRule(*outputRule) : scratch.tokenizerRule;
    scratch.separator = outputRule != nullptr ? outputRule->GetSeparator() : doc.rule.GetSeparator();
    const char outputQuote = outputRule != nullptr ? QuoteCharOf(*outputRule) : QuoteCharOf(doc.rule);
    scratch.outputQuoteText.assign(1, outputQuote != 0 ? outputQuote : '"');
    const CParsingRule& written = outputRule != nullptr ? *outputRule : doc.rule;
    scratch.plainCells = outputRule != nullptr && scratch.separator.size() == 1 &&
                         (written.type == kRuleCharDelimited || written.type == kRuleTextDelimited);
    scratch.plainSourceQuote = QuoteCharOf(doc.rule);
    // A source without a quote repeats NUL, which is a stop anyway.
    scratch.stopBytes = {scratch.separator.empty() ? '\0' : scratch.separator[0],
                         scratch.outputQuoteText[0],
                         '\n',
                         '\r',
                         '\0',
                         scratch.plainSourceQuote};
    scratch.stops.fill(false);
    for (const char c : scratch.stopBytes) {
        scratch.stops[static_cast<unsigned char>(c)] = true;
    }
}

// Whether `text` holds one of the scratch's stop bytes.
bool HoldsStop(std::string_view text, const OutputRowScratch& scratch)
{
    const char* p = text.data();
    const char* const end = p + text.size();
#if defined(__SSE2__)
    if (end - p >= 16) {
        const auto& b = scratch.stopBytes;
        const __m128i s0 = _mm_set1_epi8(b[0]);
        const __m128i s1 = _mm_set1_epi8(b[1]);
        const __m128i s2 = _mm_set1_epi8(b[2]);
        const __m128i s3 = _mm_set1_epi8(b[3]);
        const __m128i s4 = _mm_set1_epi8(b[4]);
        const __m128i s5 = _mm_set1_epi8(b[5]);
        for (; end - p >= 16; p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, s0), _mm_cmpeq_epi8(v, s1)),
                                                           _mm_or_si128(_mm_cmpeq_epi8(v, s2), _mm_cmpeq_epi8(v, s3))),
                                              _mm_or_si128(_mm_cmpeq_epi8(v, s4), _mm_cmpeq_epi8(v, s5)));
            if (_mm_movemask_epi8(hits) != 0) {
                return true;
            }
        }
    }
#endif
    // Eight bytes at a time.
    for (; end - p >= 8; p += 8) {
        const uint64_t word = LoadWord(p);
        uint64_t marks = 0;
        for (const char c : scratch.stopBytes) {
            marks |= MatchBytes(word, static_cast<uint8_t>(c));
        }
        if (marks != 0) {
            return true;
        }
    }
    for (; p < end; ++p) {
        if (scratch.stops[static_cast<unsigned char>(*p)]) {
            return true;
        }
    }
    return false;
}

// Whether the file cell [start, start + length) of the row [rowStart, rowEnd) was enclosed in `quote`.
bool EnclosedIn(const char* start, int32_t length, const char* rowStart, const char* rowEnd, char quote)
{
    if (quote == 0 || start == nullptr || rowStart == nullptr || start <= rowStart) {
        return false;
    }
    return start[-1] == quote && start + length <= rowEnd;
}

void AppendFixedWidth(std::string& out, std::string_view text, int32_t width)
{
    if (width <= 0) {
        return;
    }
    const size_t w = static_cast<size_t>(width);
    if (text.size() >= w) {
        out.append(text.data(), w);
    } else {
        out.append(text);
        out.append(w - text.size(), ' ');
    }
}

// CellNeedsQuoting for a writer's prepared separator and quote: one pass over the text with no
// allocation for the usual single-character separator and quote, the general check otherwise.
// `mayHoldQuote` is set when a text that needs no quoting may still hold the quote (the pass stopped
// before the text's end, or the general check decided).
bool NeedsQuoting(std::string_view text, const CParsingRule& rule, const OutputRowScratch& scratch, bool& mayHoldQuote)
{
    if (rule.type != kRuleCharDelimited && rule.type != kRuleTextDelimited) {
        mayHoldQuote = true;
        return false;
    }
    if (scratch.separator.size() != 1 || scratch.outputQuoteText.size() != 1) {
        mayHoldQuote = true;
        return CellNeedsQuoting(text.data(), text.size(), rule, scratch.outputQuoteText);
    }
    const char separator = scratch.separator[0];
    const char quote = scratch.outputQuoteText[0];
    for (const char c : text) {
        if (c == '\0') {
            mayHoldQuote = true;
            return false;  // the text ends at its first NUL
        }
        if (c == separator || c == quote || c == '\n' || c == '\r') {
            return true;
        }
    }
    return false;
}

// `text` as the grid shows it under the qualifier `sourceQuote`: every doubled qualifier single (in
// scratch.unescaped when it held one).
std::string_view ValueOf(std::string_view text, char sourceQuote, OutputRowScratch& scratch)
{
    if (sourceQuote == 0 || text.find(sourceQuote) == std::string_view::npos) {
        return text;
    }
    UnescapeQuotes(text, sourceQuote, scratch.unescaped);
    return scratch.unescaped;
}

// Appends `value` enclosed in `quote`, the quotes it holds doubled.
void AppendQuoted(std::string& out, std::string_view value, char quote)
{
    out.push_back(quote);
    AppendEscapedQuotes(out, value, quote);
    out.push_back(quote);
}

// A cell of the file written under the document's rule: as it stands in the row [.., rowEnd), with the
// qualifiers that enclose it (`quotedInFile`).
void AppendFileCell(std::string& out, std::string_view text, bool quotedInFile, const char* rowEnd, char sourceQuote,
                    bool lastColumn, OutputRowScratch& scratch)
{
    const char* const cellEnd = text.data() + text.size();
    const bool closedInFile = quotedInFile && cellEnd < rowEnd && *cellEnd == sourceQuote;
    if (quotedInFile && !closedInFile && !lastColumn) {
        // A quoted cell the file never closes runs to the end of its row: followed by more cells it
        // would take them in, so it is written closed, its value escaped.
        UnescapeQuotes(text, sourceQuote, scratch.unescaped);
        AppendQuoted(out, scratch.unescaped, sourceQuote);
        return;
    }
    if (quotedInFile) {
        out.push_back(sourceQuote);
    }
    out.append(text);
    if (closedInFile) {
        out.push_back(sourceQuote);
    }
}

// An edited cell written under the document's rule, whose qualifier is `sourceQuote`. A typed text is
// stored with its qualifiers doubled, but a case transformation of a file cell that held a lone qualifier
// (`27" wide`) is not: the value the grid shows (every doubled qualifier single) is escaped again, which
// leaves a stored text as it was.
void AppendEditedCell(std::string& out, std::string_view text, const CParsingRule& rule, char sourceQuote,
                      OutputRowScratch& scratch, bool& mayEndInsideQuotes)
{
    if (NeedsQuoting(text, rule, scratch, mayEndInsideQuotes)) {
        UnescapeQuotes(text, sourceQuote, scratch.unescaped);
        AppendQuoted(out, scratch.unescaped, sourceQuote);
    } else {
        out.append(text);
    }
}

// A cell written under `writtenRule` from the value the grid shows. True when it was enclosed in the
// output's qualifier.
bool AppendRebuiltCell(std::string& out, std::string_view text, const CParsingRule& writtenRule, char sourceQuote,
                       OutputRowScratch& scratch, bool& mayEndInsideQuotes)
{
    if (scratch.plainCells && sourceQuote == scratch.plainSourceQuote && !HoldsStop(text, scratch)) {
        // Nothing to unescape and nothing that needs a quote: the text as it stands.
        out.append(text);
        return false;
    }
    // Under a qualifier the grid shows every doubled qualifier single, in a cell the file held quoted or
    // not, so every cell is unescaped. Unescaping only quoted cells wrote an unquoted `x""y` (shown
    // `x"y`) as `"x""""y"`, which reads back as `x""y`.
    const std::string_view value = ValueOf(text, sourceQuote, scratch);
    if (NeedsQuoting(value, writtenRule, scratch, mayEndInsideQuotes)) {
        AppendQuoted(out, value, scratch.outputQuoteText[0]);
        return true;
    }
    out.append(value);
    return false;
}

// The texts of the request's columns of its grid row as the grid shows them (the edit overlay held as
// `edits`, the case transformations, the record-ID column) into scratch.cellTexts: the row (its bytes from
// `rowStart`, null for none) is split once over the file columns wanted.
void GatherCells(const OutputRowRequest& request, const EditOverlay::Reader& edits, const char* rowStart,
                 OutputRowScratch& scratch)
{
    const ComposeSource& doc = request.doc;
    const int32_t displayRow = request.displayRow;
    const int32_t fileRow = request.fileRow;
    const int32_t firstColumn = request.firstColumn;
    const int32_t lastColumn = request.lastColumn;
    const char* const rowEnd = request.rowEnd;
    int32_t low = INT32_MAX;
    int32_t high = 0;
    for (const IntRange& range : request.fileColumns) {
        const int32_t last = std::max(range.first, range.last);
        if (last >= 1) {
            low = std::min(low, std::max(std::min(range.first, range.last), 1));
            high = std::max(high, last);
        }
    }
    const int32_t rowIdentity = edits.RowIdentity(displayRow);
    // The file's own columns: those the map was made over, else the grid's. A whole row is split to its
    // end, which costs nothing more for a row of that many cells (the walk ends at its last cell anyway).
    const bool keepPast = request.wholeRows && rowStart != nullptr && rowIdentity == fileRow &&
                          scratch.tokenizerRule.kind != kRuleNotDelimited;
    const int32_t fileColumns = edits.Map().active ? edits.Map().savedColumnCount : lastColumn;
    if (keepPast) {
        low = std::min(low, std::max(fileColumns, 0) + 1);
        high = INT32_MAX;
    }
    scratch.spans.clear();
    scratch.pastCount = 0;
    if (rowStart != nullptr && low <= high) {
        bool limit = false;
        TokenizeRowSpans(rowStart, rowEnd, low, high, scratch.tokenizerRule, scratch.spans, TokenizeMode::kCells,
                         nullptr, &limit);
        if (limit) {
            doc.fileIndex.SetColumnLimitReached(true);
        }
        const int64_t pastFrom = int64_t{std::max(fileColumns, 0)} + 1 - low;
        if (keepPast && static_cast<int64_t>(scratch.spans.size()) > pastFrom) {
            scratch.pastFrom = static_cast<size_t>(pastFrom);
            scratch.pastCount = scratch.spans.size() - scratch.pastFrom;
        }
    }
    const size_t count = static_cast<size_t>(std::max(0, lastColumn - firstColumn + 1));
    scratch.cellTexts.resize(count);
    scratch.text.clear();
    const int32_t rowCount = RecordIdRowCount(edits, doc.rowCount);
    for (size_t i = 0; i < count; ++i) {
        const int32_t fileColumn = edits.ColumnIdentity(firstColumn + static_cast<int32_t>(i));
        // The file's cell: only of the file row the bytes are of.
        CellView fileCell;
        const int64_t k = int64_t{fileColumn} - low;
        if (rowIdentity == fileRow && fileColumn > 0 && k >= 0 && k < static_cast<int64_t>(scratch.spans.size())) {
            const CellSpan& span = scratch.spans[static_cast<size_t>(k)];
            fileCell = {rowStart + span.offset, static_cast<int32_t>(span.length), true, false};
        }
        const size_t from = scratch.text.size();
        CellText text;
        bool inScratch = false;
        OutputRowScratch::Cell& cell = scratch.cellTexts[i];
        cell.exists = OverlayCell(edits, rowCount, fileColumn, rowIdentity, displayRow, fileCell, true, text,
                                  scratch.text, inScratch);
        cell.text = text.text;
        cell.length = text.length;
        cell.flag = text.flag;
        cell.scratchOffset = inScratch ? static_cast<int32_t>(from) : -1;
    }
    // The texts in scratch are placed only now: appending may have moved them.
    for (OutputRowScratch::Cell& cell : scratch.cellTexts) {
        if (cell.scratchOffset >= 0) {
            cell.text = scratch.text.data() + cell.scratchOffset;
        }
    }
}

// The file's cells of the row past its columns (scratch.pastCount of them, OutputRowRequest::wholeRows),
// after the grid's: each as a cell of the file, under the rule the row is written under; under fixed widths
// the text past the last width as it stands, under the document's own widths only.
void AppendCellsPast(const OutputRowRequest& request, bool fixedOut, bool ruleHasOutputQuote, OutputRowScratch& scratch,
                     bool& mayEndInsideQuotes, ComposedRow& result, std::string& out)
{
    const char* const rowStart = request.rowStart;
    const char* const rowEnd = request.rowEnd;
    const char sourceQuote = request.sourceQuote;
    const CParsingRule* const outputRule = request.outputRule;
    const CParsingRule& writtenRule = outputRule != nullptr ? *outputRule : request.doc.rule;
    for (size_t i = 0; i < scratch.pastCount; ++i) {
        const CellSpan& span = scratch.spans[scratch.pastFrom + i];
        const std::string_view text(rowStart + span.offset, span.length);
        if (fixedOut) {
            if (outputRule == nullptr) {
                out.append(text);
                ++result.cellsPastCount;
            }
            continue;
        }
        out.append(scratch.separator);
        ++result.cellsPastCount;
        if (text.empty()) {
            continue;
        }
        if (outputRule == nullptr) {
            const bool quotedInFile = request.doc.rule.type != kRuleFixedWidths &&
                                      EnclosedIn(text.data(), static_cast<int32_t>(span.length), rowStart, rowEnd,
                                                 sourceQuote);
            AppendFileCell(out, text, quotedInFile, rowEnd, sourceQuote, i + 1 == scratch.pastCount, scratch);
        } else if (AppendRebuiltCell(out, text, writtenRule, sourceQuote, scratch, mayEndInsideQuotes) &&
                   !ruleHasOutputQuote) {
            result.quoteAdded = true;
        }
    }
}

}  // namespace

ComposedRow ComposeOutputRow(const OutputRowRequest& request, OutputRowScratch& scratch, std::string& out)
{
    const ComposeSource& doc = request.doc;
    const int32_t fileRow = request.fileRow;
    const int32_t firstColumn = request.firstColumn;
    const int32_t lastColumn = request.lastColumn;
    const char* const rowStart = request.rowStart;
    const char* const rowEnd = request.rowEnd;
    const char sourceQuote = request.sourceQuote;
    const CParsingRule* const outputRule = request.outputRule;
    ComposedRow result;
    const size_t composedStart = out.size();
    // The overlay as the caller holds it, else held for this row.
    std::optional<EditOverlay::Reader> own;
    const EditOverlay::Reader& edits = request.held != nullptr ? *request.held : own.emplace(doc.overlay);
    const bool hasBytes = fileRow > 0 && rowStart != nullptr && rowEnd != nullptr && rowEnd >= rowStart;
    const int32_t kind = doc.rule.type;

    if (scratch.preparedFor != &doc.rule || scratch.preparedOutput != outputRule) {
        Prepare(doc, outputRule, scratch);
    }
    if (hasBytes && !request.rebuild && outputRule == nullptr && IsSeparatedOrNotSplit(kind) &&
        doc.rule.consecutive == 0 && firstColumn == 1) {
        const int32_t columns = doc.columnCount;
        const bool rowEdited = lastColumn == columns && edits.Cells().RowHasCells(fileRow);
        if (lastColumn == columns && !rowEdited) {
            out.append(rowStart, static_cast<size_t>(rowEnd - rowStart));
            AppendRowEnd(out, composedStart, scratch.tokenizerRule, request.lineEnding, !request.sourceRowEnded);
            result.copied = true;
            return result;
        }
    }

    GatherCells(request, edits, hasBytes ? rowStart : nullptr, scratch);
    own.reset();  // a fixed width below takes a hold of its own

    // Fixed widths are written padded or cut: the document's own widths, or an output rule's by the
    // position of the column among those written.
    const bool fixedOut = outputRule == nullptr ? kind == kRuleFixedWidths : outputRule->type == kRuleFixedWidths;
    const char outputQuote = scratch.outputQuoteText[0];
    const bool ruleHasOutputQuote = (outputRule != nullptr ? QuoteCharOf(*outputRule) : QuoteCharOf(doc.rule)) ==
                                    outputQuote;
    const CParsingRule& writtenRule = outputRule != nullptr ? *outputRule : doc.rule;
    // Whether the row may end inside a quote: cells enclosed and escaped here never leave one open, so
    // a row rebuilt under an output rule is looked at only when a cell was written otherwise. Under the
    // document's rule cells go out as the file or the overlay holds them, and a row is always looked at.
    bool mayEndInsideQuotes = outputRule == nullptr || fixedOut ||
                              scratch.separator.find(outputQuote) != std::string::npos;

    for (int32_t column = firstColumn; column <= lastColumn; ++column) {
        const OutputRowScratch::Cell& cell = scratch.cellTexts[static_cast<size_t>(column - firstColumn)];
        const std::string_view text = cell.exists && cell.text != nullptr
                                          ? std::string_view(cell.text, static_cast<size_t>(cell.length))
                                          : std::string_view();

        if (fixedOut) {
            int32_t width = 0;
            if (outputRule == nullptr) {
                width = doc.GetFixedColumnWidth(column);
            } else if (static_cast<size_t>(column - firstColumn) < outputRule->widths.size()) {
                width = static_cast<int32_t>(outputRule->widths[static_cast<size_t>(column - firstColumn)]);
            }
            AppendFixedWidth(out, ValueOf(text, sourceQuote, scratch), width);
            continue;
        }

        if (!text.empty()) {
            const bool fromFile = !cell.flag;
            if (outputRule == nullptr && fromFile) {
                const bool quotedInFile = kind != kRuleFixedWidths &&
                                          EnclosedIn(cell.text, cell.length, rowStart, rowEnd, sourceQuote);
                AppendFileCell(out, text, quotedInFile, rowEnd, sourceQuote,
                               column == lastColumn && scratch.pastCount == 0, scratch);
            } else if (outputRule == nullptr && sourceQuote != 0) {
                AppendEditedCell(out, text, doc.rule, sourceQuote, scratch, mayEndInsideQuotes);
            } else if (AppendRebuiltCell(out, text, writtenRule, sourceQuote, scratch, mayEndInsideQuotes) &&
                       !ruleHasOutputQuote) {
                result.quoteAdded = true;
            }
        }
        if (column != lastColumn) {
            out.append(scratch.separator);
        }
    }
    if (scratch.pastCount > 0) {
        AppendCellsPast(request, fixedOut, ruleHasOutputQuote, scratch, mayEndInsideQuotes, result, out);
    }
    if (outputRule == nullptr && !fixedOut) {
        // Cells written as they stand may hold an odd quote or an unquoted line break that only the
        // cells left out balanced.
        KeepOneRow(out, composedStart, scratch.writtenRule);
        mayEndInsideQuotes = false;
    }
    AppendRowEnd(out, composedStart, scratch.writtenRule, request.lineEnding, mayEndInsideQuotes);
    return result;
}

bool EditsNeedAddedQualifier(const CParsingRule& rule, const EditOverlay& overlay)
{
    if ((rule.type != kRuleCharDelimited && rule.type != kRuleTextDelimited) || QuoteCharOf(rule) != 0) {
        return false;
    }
    const EditOverlay::Reader edits = overlay.Read();
    return edits.Cells().AnyText(
        [&](std::string_view text) { return CellNeedsQuoting(text.data(), text.size(), rule, "\""); });
}
