// Composing one row of a document as a writer puts it into a file: Save, the copy workers and the
// whole-file operations that rewrite rows (convert, extract with columns) all go through here.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/string_utils.h"
#include "engine/document/vantrel_doc.h"
#include "engine/overlay/fixed_column_width.h"
#include "engine/reading/tokenizer.h"
#include "engine/writing/document_facts.h"
#include "engine/writing/result_writer.h"  // UnescapeQuotes, AppendEscapedQuotes

class CParsingRule;

// What a writer keeps from row to row so that composing allocates nothing once it has grown. One per
// writing thread; Prepare is called again by ComposeOutputRow whenever the document or the rules change.
struct OutputRowScratch {
    const CParsingRule* preparedFor = nullptr;  // the document rule the scratch was prepared for
    const CParsingRule* preparedOutput = nullptr;
    TokenizerRule tokenizerRule;  // the document's rule
    TokenizerRule writtenRule;    // the rule the row is written under (the output rule, else the document's)
    std::string separator;        // written between cells
    std::string outputQuoteText;  // the quote a cell is enclosed in, as CellNeedsQuoting takes it
    std::vector<CellSpan> spans;  // the row's file cells
    // The row's cells past the file's own columns (OutputRowRequest::wholeRows): spans[pastFrom] on,
    // `pastCount` of them.
    size_t pastFrom = 0;
    size_t pastCount = 0;
    // The texts of the row's cells as the grid shows them, taken under one hold on the overlay: a text
    // that is not the file's lies in `text` from its `scratchOffset`.
    struct Cell {
        const char* text = nullptr;
        int32_t length = 0;
        int32_t scratchOffset = -1;
        bool exists = false;
        bool flag = false;  // not the file's bytes
    };
    std::vector<Cell> cellTexts;
    std::string text;
    std::string unescaped;
    // Under an output rule of one-character separator: the bytes that make a cell more than its text
    // written as it stands (the separator, the output's and the source's quote, line breaks, NUL), as a
    // table and as the list of them; a cell without any is appended whole.
    bool plainCells = false;
    char plainSourceQuote = 0;  // the source quote the stops were made for
    std::array<char, 6> stopBytes{};
    std::array<bool, 256> stops{};
};

// How a row was composed.
struct ComposedRow {
    bool copied = false;  // the row's bytes were copied as they stand
    // A cell was enclosed in a quote that the rule the row is written under (the output rule, else the
    // document's) does not name as its qualifier: the caller makes that quote the written file's
    // qualifier (ComposeOutputRow never changes a rule).
    bool quoteAdded = false;
    // Cells of the file row past the file's own columns that were written after the grid's columns
    // (OutputRowRequest::wholeRows).
    int32_t cellsPastCount = 0;
};

// What composing a document's grid rows reads of it: its rule, its row index (whose column-limit flag a
// row too wide raises), its row and column counts, and its edit overlay (the edits, the row and column map,
// the inserted columns' widths), read under the overlay's lock. Taken on the UI thread (GridOf, or a copy
// of the rule the caller keeps); the index and the overlay must outlive every use.
struct ComposeSource {
    const CParsingRule& rule;
    DocumentIndex& fileIndex;
    const EditOverlay& overlay;
    // The counts as the caller took them (a run: those of its launch, which hold while it runs). A row is
    // composed without asking the index: its latest snapshot takes a lock, which every thread composing
    // rows would take for every row.
    int32_t rowCount = 0;
    int32_t columnCount = 0;

    // A fixed-widths rule's width of grid column `column`; 0 under any other rule.
    int32_t GetFixedColumnWidth(int32_t column) const { return FixedColumnWidth(rule, overlay, column); }
};
// What ComposeOutputRow reads of `doc`: its own rule, index, counts as they stand now, and overlay.
inline ComposeSource GridOf(CVantrelDoc& doc)
{
    const DocumentIndex::RowsColumns counts = doc.fileIndex.RowsAndColumns();
    return {doc.rule, doc.fileIndex, doc.overlay, counts.rows, counts.columns};
}
// The same of a document as a run's launch took it: its rule and counts as taken, its index and overlay
// (which `facts` must name).
inline ComposeSource GridOf(const DocumentFacts& facts)
{
    return {facts.rule, *facts.fileIndex, *facts.overlay, facts.Rows(), facts.Columns()};
}

// What ComposeOutputRow composes. A caller sets the fields of a run once (the document, the columns, the
// rules, the line ending) and, for each row, the row's fields (displayRow to sourceRowEnded) before the
// call; the request holds no text of its own, only views and pointers the caller keeps alive.
struct OutputRowRequest {
    // ---- the run's ----
    ComposeSource doc;
    int32_t firstColumn = 1;  // the grid columns written, firstColumn..lastColumn
    int32_t lastColumn = 0;
    // The file-column ranges a row is split for (the file identities of columns first..last, merged): a
    // view of the caller's list.
    std::span<const IntRange> fileColumns{};
    bool rebuild = false;  // every row is rebuilt cell by cell, none copied as it stands
    // The columns written are the grid's whole row (firstColumn 1, lastColumn the grid's column count): a
    // file row with more cells than the file's columns (the columns of a file taken as uniform are
    // counted in its first rows only) keeps the cells past them, written after the grid's columns in
    // their order. Without it only the grid's columns are written.
    bool wholeRows = false;
    char sourceQuote = 0;  // the document rule's qualifier character, 0 for none
    std::string_view lineEnding{};
    const CParsingRule* outputRule = nullptr;  // the rule of the written file, null for the document's
    // The overlay as the caller holds it over many rows (null: held for each row alone); never for a
    // fixed-width document written under its own rule, whose widths take a hold of their own.
    const EditOverlay::Reader* held = nullptr;

    // ---- the row's ----
    int32_t displayRow = 0;  // the grid row
    // The file row shown there (0 or negative for a row the user inserted, which has no bytes: rowStart
    // and rowEnd are then null).
    int32_t fileRow = 0;
    const char* rowStart = nullptr;  // [rowStart, rowEnd): the row's bytes without the line end
    const char* rowEnd = nullptr;
    // The file row was read with a line end of its own, so its bytes never end inside a quote (only a
    // file's last row can); false when the caller does not know.
    bool sourceRowEnded = false;

    // Sets the row's fields.
    void SetRow(int32_t display, int32_t file, const char* start, const char* end, bool ended = false)
    {
        displayRow = display;
        fileRow = file;
        rowStart = start;
        rowEnd = end;
        sourceRowEnded = ended;
    }
};

// Appends to `out` the row of `request` followed by its `lineEnding` (as AppendRowEnd writes it: a row
// that ends inside a quote the file never closes is closed first, or rebuilt where the quote lies inside a
// cell). `scratch` is the calling thread's.
//
// An untouched row (a file row, every column 1..columnCount wanted, no edited cell in it, no `rebuild`,
// a separated or not-split rule without the consecutive flag, no output rule) is copied byte for byte.
// Any other row is rebuilt cell by cell from the texts the grid shows, then (`wholeRows`) the file's
// cells past its columns as the file holds them:
// - under an output rule, every cell is unescaped with the source's qualifier (the grid shows a doubled
//   qualifier single in every cell, quoted in the file or not) and escaped with the output's (its
//   qualifier, else `"`):
//   enclosed and its quotes doubled when CellNeedsQuoting says so under the output rule;
// - without one, a cell from the file is written as it stands with its enclosing qualifiers; another
//   cell is enclosed in the source qualifier (its stored text already holds doubled qualifiers) or, for
//   a rule without a qualifier, in `"` with every `"` doubled (never collapsed first);
// - fixed widths without an output rule pad or cut each cell to its column's width, the text past the
//   last width (`wholeRows`) following as it stands; under an output rule of fixed widths the cells
//   past the file's columns have no width and are not written.
// A row rebuilt under the document's rule in which a reader would find a row end (a file cell that holds
// a line break without being quoted, written without the cells whose quotes enclosed the break) is
// rebuilt as KeepOneRow does.
ComposedRow ComposeOutputRow(const OutputRowRequest& request, OutputRowScratch& scratch, std::string& out);

// True when a writer under the document's own rule would have to enclose an edited cell in a quote the
// rule does not have: the rule separates cells, has no qualifier, and an edited text holds the separator,
// a line break or `"`. Save then writes every row under an output rule with `"` as qualifier.
bool EditsNeedAddedQualifier(const CParsingRule& rule, const EditOverlay& overlay);
inline bool EditsNeedAddedQualifier(const CVantrelDoc& doc)
{
    return EditsNeedAddedQualifier(doc.rule, doc.overlay);
}
