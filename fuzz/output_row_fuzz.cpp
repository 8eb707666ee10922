// Fuzzes composing an output row: one file row under a separated rule, some of its cells typed over,
// composed for a column window under the document's rule or an output rule of another separator and
// qualifier. Read back under the rule it was written under, the composed row must give the cells the grid
// shows (each file cell undoubled, each typed cell as typed); an untouched whole row is its own bytes.
//
// Input: the rules and edits are taken from the input's end, the row's bytes and typed texts from its
// front (each byte one of a few characters that matter to cells).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/document/vantrel_doc.h"
#include "engine/open_scan/parsing_rule.h"
#include "engine/overlay/edit_overlay.h"
#include "engine/reading/row_walker.h"
#include "engine/reading/tokenizer.h"
#include "engine/writing/output_row.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"

namespace {

using fuzz::Check;
using Cells = std::vector<std::string>;

constexpr char kAlphabet[] = {'a', 'B', ' ', ',', ';', '\t', '"', '\'', '|', '~', '\r', '\n', '\0', 'x'};

std::string TextFrom(const std::string& bytes)
{
    std::string out;
    for (const char c : bytes) {
        out.push_back(kAlphabet[static_cast<uint8_t>(c) % sizeof kAlphabet]);
    }
    return out;
}

CParsingRule RuleFrom(fuzz::Input& in)
{
    static const char* const kSeparators[] = {",", ";", "<tab>", "|~"};
    static const char* const kQualifiers[] = {"{none}", "\"", "'"};
    const char* separator = kSeparators[in.ConsumeIntegralInRange<size_t>(0, 3)];
    const char* qualifier = kQualifiers[in.ConsumeIntegralInRange<size_t>(0, 2)];
    const char* kind = std::string(separator).size() > 1 && separator[0] != '<' ? kTypeNameTextDelimited
                                                                                : kTypeNameCharDelimited;
    return CParsingRule(true, kind, separator, "*", 0, qualifier, 0, 0);
}

// The cells of one row under `rule`, each undoubled with the rule's qualifier.
Cells ReadRow(std::string_view row, const CParsingRule& rule, int32_t columns)
{
    const TokenizerRule tokenizerRule = MakeTokenizerRule(rule);
    CellRangeMap map;
    TokenizeRow(1, row.data(), 1, columns, row.data() + row.size(), tokenizerRule, &map, TokenizeMode::kCells);
    Cells cells;
    for (const auto& [key, range] : map) {
        cells.resize(static_cast<size_t>(key.column));
        cells.back() = fuzz::Undoubled(std::string_view(range.start, static_cast<size_t>(range.Length())),
                                       QuoteCharOf(rule));
    }
    return cells;
}

// A text ends at its first NUL wherever a cell is shown or checked: cut both sides there.
Cells Comparable(Cells cells)
{
    for (std::string& cell : cells) {
        cell = cell.substr(0, cell.find('\0'));
    }
    while (!cells.empty() && cells.back().empty()) {
        cells.pop_back();
    }
    return cells;
}

void CheckSameCells(const Cells& got, const Cells& expected, const std::string& composed)
{
    if (Comparable(got) == Comparable(expected)) {
        return;
    }
    if (std::getenv("FUZZ_DEBUG") != nullptr) {
        std::string a;
        std::string b;
        for (const auto& c : got) {
            a += "[" + c + "]";
        }
        for (const auto& c : expected) {
            b += "[" + c + "]";
        }
        std::fprintf(stderr, "composed [%s]\nread back %s\nshown     %s\n", composed.c_str(), a.c_str(), b.c_str());
    }
    Check(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const CParsingRule source = RuleFrom(in);
    const bool convert = in.ConsumeBool();
    const CParsingRule output = RuleFrom(in);
    const int32_t extraColumns = in.ConsumeIntegralInRange<int32_t>(0, 2);
    const int edits = in.ConsumeIntegralInRange<int>(0, 3);
    const bool crlf = in.ConsumeBool();

    // One row as a reader of the file cuts it: up to its first row end under the rule's quote.
    const std::string bytes = TextFrom(in.ConsumeRandomLengthString(80));
    const char quote = QuoteCharOf(source);
    const char* rowEnd = FindRowEnd(bytes.data(), bytes.data() + bytes.size(), quote);
    const std::string row(bytes.data(), rowEnd);
    if (row.find('\0') != std::string::npos) {
        return 0;  // a reader's buffers never hold a NUL byte
    }

    CVantrelDoc doc;
    doc.rule = source;
    Cells shown = ReadRow(row, source, kMaxColumns);
    const auto fileCells = static_cast<int32_t>(std::max<size_t>(shown.size(), 1));
    doc.fileIndex.Write()->columnCount = fileCells + extraColumns;
    for (int i = 0; i < edits; ++i) {
        const int32_t column = in.ConsumeIntegralInRange<int32_t>(1, doc.fileIndex.ColumnCount());
        const std::string typed = TextFrom(in.ConsumeRandomLengthString(6));
        if (typed.find('\0') != std::string::npos) {
            continue;  // the cell editor never hands over a NUL
        }
        std::string text = typed;
        Check(doc.overlay.WriteCell(column, 1, text, CellQuoting::ForRule(source)) == CellWriteResult::kStored);
        shown.resize(std::max(shown.size(), static_cast<size_t>(column)));
        // The stored form keeps a line break as LF alone under a qualifier.
        std::string value = typed;
        for (size_t at = 0; quote != 0 && (at = value.find("\r\n", at)) != std::string::npos;) {
            value.erase(at, 1);
        }
        shown[static_cast<size_t>(column - 1)] = value;
    }
    shown.resize(static_cast<size_t>(doc.fileIndex.ColumnCount()));

    const int32_t first = in.ConsumeIntegralInRange<int32_t>(1, doc.fileIndex.ColumnCount());
    const int32_t last = in.ConsumeIntegralInRange<int32_t>(first, doc.fileIndex.ColumnCount());
    const Cells window(shown.begin() + (first - 1), shown.begin() + last);
    const std::string lineEnd = crlf ? "\r\n" : "\n";

    OutputRowScratch scratch;
    std::string out;
    const CParsingRule* outputRule = convert ? &output : nullptr;
    const IntRangeList fileColumns{{first, last}};
    OutputRowRequest request{.doc = GridOf(doc),
                             .firstColumn = first,
                             .lastColumn = last,
                             .fileColumns = fileColumns,
                             .sourceQuote = quote,
                             .lineEnding = lineEnd,
                             .outputRule = outputRule};
    request.SetRow(1, 1, row.data(), row.data() + row.size());
    const ComposedRow composed = ComposeOutputRow(request, scratch, out);
    Check(out.size() >= lineEnd.size() && out.compare(out.size() - lineEnd.size(), lineEnd.size(), lineEnd) == 0);
    const std::string written = out.substr(0, out.size() - lineEnd.size());
    if (composed.copied) {
        // Byte for byte, unless the row ends inside a quote: it is then closed or rebuilt for its line end.
        Check(!convert && first == 1 && last == doc.fileIndex.ColumnCount());
        Check(written == row || EndsInsideQuotes(row.data(), row.data() + row.size(), RowQuoteChar(quote)));
    }

    // The rule the row reads back under: the one it was written under, with `"` as qualifier when the
    // composer had to add one (a writer then makes it the file's qualifier).
    CParsingRule readRule = convert ? output : source;
    if (composed.quoteAdded) {
        Check(QuoteCharOf(readRule) == 0);
        if (!convert) {
            Check(EditsNeedAddedQualifier(doc));
            return 0;  // Save then writes every row under an output rule instead
        }
        readRule.qualifier = std::string(1, '"');
    }
    // The written row is one row to a reader: no line end outside quotes.
    const char readQuote = QuoteCharOf(readRule);
    Check(FindRowEnd(written.data(), written.data() + written.size(), readQuote) == written.data() + written.size());
    CheckSameCells(ReadRow(written, readRule, last - first + 1), window, written);
    return 0;
}
