// A row with more cells than the document's column count (a file taken as uniform has its columns
// counted in its first block only): every writer that rebuilds whole rows from their cells writes all of
// them, the grid's columns first and the cells past the count after them, and the result reads back as
// the same cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/document/vantrel_doc_structure.h"
#include "engine/in_grid/cut_copy.h"
#include "engine/open_scan/rule_detection.h"
#include "engine/writing/document_save.h"
#include "operations/copy_to_file/copy_to_file.h"
#include "operations/extract/extract_convert.h"
#include "operations/extract/extract_launch.h"
#include "operations/shared/row_operation_requests.h"
#include "operations/sort_split/sort_split_body.h"
#include "operations/split_equally/split_equally.h"
#include "tests/core/open_test_support.h"
#include "tests/core/standalone_context.h"

namespace {

using testutil::ReadFileBytes;
// Rows of cells (the fixture's Rows counts a document's rows).
using Table = testutil::Rows;

// Data rows of the files below; the wide one lies far past the first block a tiny read takes.
constexpr int32_t kDataRows = 1000;
constexpr int32_t kWideDataRow = 800;
// The reads of the open: a first block of 4 KB, the first few hundred rows.
constexpr ReadSizes kTinyReads{256, 4096};

// Every row of `bytes` under `rule` with all of its cells, each as the grid shows a cell (every doubled
// qualifier single).
Table CellsOf(const std::string& bytes, const CParsingRule& rule)
{
    Table rows = testutil::ReferenceRows(bytes, rule);
    const char quote = QuoteCharOf(rule);
    if (quote == 0) {
        return rows;
    }
    for (auto& row : rows) {
        for (std::string& cell : row) {
            std::string single;
            for (size_t i = 0; i < cell.size(); ++i) {
                single.push_back(cell[i]);
                if (cell[i] == quote && i + 1 < cell.size() && cell[i + 1] == quote) {
                    ++i;
                }
            }
            cell = single;
        }
    }
    return rows;
}

struct WideFile {
    const char* name;
    std::string header;
    std::string wideRow;
    char qualifier;  // the qualifier the open detects
};

// A header, then rows of five cells, one of them `wideRow`.
std::string FileBytes(const WideFile& file)
{
    std::string bytes = file.header + "\n";
    for (int32_t r = 1; r <= kDataRows; ++r) {
        bytes += r == kWideDataRow ? file.wideRow : std::to_string(r) + ",a" + std::to_string(r) + ",b,c,d";
        bytes += "\n";
    }
    return bytes;
}

const WideFile kWideFiles[] = {
    // Two cells past the count, one of them quoted with the separator and doubled quotes in it.
    {"cells past the count, one quoted", "\"id\",b,c,d,e", "800,x,y,z,q,EXTRA,\"ex,\"\"tra\"\"\"", '"'},
    // A file whose first rows hold a lone quote has no qualifier: a quoted cell holding the separator is
    // two cells, the second past the count. Written without it, the first would leave a lone quote.
    {"a quoted cell split by the count", "id,b,c,d,e say \"hi", "800,x,y,z,\"hello, world\"", 0},
};

class CellsPastColumnCountTest : public testutil::OpenFixture {
protected:
    // `file` opened with the default setting that takes a file as uniform, scanned to its end.
    std::unique_ptr<CVantrelDoc> OpenWide(const WideFile& file, const std::string& name = "wide.csv")
    {
        EXPECT_EQ(shell.settings.AssumeFilesAreUniform, 1);
        auto doc = Open(Make(FileBytes(file), name), kTinyReads);
        EXPECT_NE(doc, nullptr) << boxes.LastText();
        if (doc == nullptr) {
            return nullptr;
        }
        ScanToEnd(*doc);
        EXPECT_EQ(Columns(*doc), 5) << "the count is the first block's";
        EXPECT_EQ(Rows(*doc), kDataRows + 1);
        EXPECT_EQ(QuoteCharOf(doc->rule), file.qualifier);
        return doc;
    }

    // Saves `doc` to `target` under `newRule` (null: its own) as the save command does; the rule written.
    CParsingRule Save(CVantrelDoc& doc, const std::string& target, const CParsingRule* newRule = nullptr)
    {
        SaveRequest request = MakeSaveRequest(doc, target, newRule);
        request.segmentBytes = 512;  // many segments in the written index
        RowSource rows(doc.ReadView());
        testutil::StandaloneContext run(doc, shell.settings);
        const Outcome outcome = SaveRun(request, rows, run.context);
        EXPECT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
        auto* report = dynamic_cast<SaveReport*>(outcome.report.get());
        if (outcome.kind != OutcomeKind::Completed || report == nullptr) {
            return doc.rule;
        }
        EXPECT_TRUE(testutil::Answered(FinishSave(doc, *report))) << boxes.LastText();
        return doc.rule;
    }
};

// The cells of the source with `change` applied to each row's first five (the columns the grid counts)
// and the cells past them kept after, in order.
Table Expected(const Table& source, const std::function<void(std::vector<std::string>&)>& change)
{
    Table rows = source;
    for (auto& row : rows) {
        const auto countedEnd = row.begin() + std::min<std::ptrdiff_t>(std::ssize(row), 5);
        std::vector<std::string> counted(row.begin(), countedEnd);
        counted.resize(5);
        change(counted);
        counted.insert(counted.end(), countedEnd, row.end());
        row = std::move(counted);
    }
    return rows;
}

// Save after a structural edit or a cell edit, and Save As to another separator: the rows the save rebuilds
// keep their cells past the count, after the grid's columns as they now stand; the written file reads back
// as those cells, and the document that took it in shows them.
TEST_F(CellsPastColumnCountTest, SaveKeepsTheCellsPastTheCountOfEveryRebuiltRow)
{
    const int32_t wideGridRow = kWideDataRow + 1;
    struct Change {
        const char* name;
        std::function<void(CVantrelDoc&)> edit;
        std::function<void(std::vector<std::string>&)> applied;  // the same on a row's counted cells
        const char* separator;                                   // Save As to it; null: Save
    };
    const std::vector<Change> changes = {
        {"column 1 moved after column 2",
         [](CVantrelDoc& doc) {
             doc.viewState.columnSelectorOrder = {2, 1, 3, 4, 5};
             ASSERT_TRUE(OnReorderColumns(doc));
         },
         [](std::vector<std::string>& row) { std::swap(row[0], row[1]); }, nullptr},
        {"an empty column inserted at 2", [](CVantrelDoc& doc) { ASSERT_EQ(InsertEmptyColumns(doc, 2, 1), 1); },
         [](std::vector<std::string>& row) { row.insert(row.begin() + 1, std::string()); }, nullptr},
        {"the last counted column deleted",
         [](CVantrelDoc& doc) { ASSERT_TRUE(DeleteColumns(doc, CGridSelection(5, 1, 5, Rows(doc)))); },
         [](std::vector<std::string>& row) { row.pop_back(); }, nullptr},
        {"column 2 deleted",
         [](CVantrelDoc& doc) { ASSERT_TRUE(DeleteColumns(doc, CGridSelection(2, 1, 2, Rows(doc)))); },
         [](std::vector<std::string>& row) { row.erase(row.begin() + 1); }, nullptr},
        {"a cell of the wide row edited",
         [&](CVantrelDoc& doc) {
             std::string text = "edited";
             ASSERT_TRUE(doc.UpdateCellText(3, wideGridRow, text));
         },
         [](std::vector<std::string>& row) {
             if (row[0] == std::to_string(kWideDataRow)) {
                 row[2] = "edited";
             }
         },
         nullptr},
        {"Save As to semicolons", [](CVantrelDoc&) {}, [](std::vector<std::string>&) {}, ";"},
        {"Save As to tabs", [](CVantrelDoc&) {}, [](std::vector<std::string>&) {}, "<tab>"},
    };
    for (const WideFile& file : kWideFiles) {
        for (const Change& change : changes) {
            SCOPED_TRACE(testing::Message() << file.name << ", " << change.name);
            auto doc = OpenWide(file);
            ASSERT_NE(doc, nullptr);
            const Table source = CellsOf(FileBytes(file), doc->rule);
            ASSERT_GT(source[wideGridRow - 1].size(), 5u);
            ASSERT_NO_FATAL_FAILURE(change.edit(*doc));
            const Table expected = Expected(source, change.applied);
            CParsingRule other = doc->rule;
            if (change.separator != nullptr) {
                other.delimiter = change.separator;
            }
            const std::string target = change.separator != nullptr ? dir.File("other.txt") : doc->GetPathName();
            const CParsingRule written = Save(*doc, target, change.separator != nullptr ? &other : nullptr);
            EXPECT_EQ(CellsOf(ReadFileBytes(target), written), expected);
            // The document now reads the written file: its wide row shows the cells it had.
            const Table shown = testutil::ShownRows(*doc);
            ASSERT_EQ(shown.size(), expected.size());
            const std::vector<std::string>& wide = expected[wideGridRow - 1];
            EXPECT_TRUE(std::equal(shown[wideGridRow - 1].begin(), shown[wideGridRow - 1].end(), wide.begin()));
        }
    }
}

// Convert rebuilds every row under its rule: the cells past the count go with the others. The parts of a
// split by columns hold every cell between them. Copy to File and Copy of whole rows keep them in rows they
// rebuild; a choice of some columns writes those alone.
TEST_F(CellsPastColumnCountTest, ConvertSplitAndCopiesOfWholeRowsKeepTheCellsPastTheCount)
{
    const int32_t wideGridRow = kWideDataRow + 1;
    for (const WideFile& file : kWideFiles) {
        SCOPED_TRACE(file.name);
        auto doc = OpenWide(file);
        ASSERT_NE(doc, nullptr);
        const Table source = CellsOf(FileBytes(file), doc->rule);

        // Convert to tabs with `"` as qualifier, then to semicolons without one (it is added).
        for (const char* qualifier : {"\"", "{none}"}) {
            SCOPED_TRACE(qualifier);
            std::unique_ptr<CFileExtractInfo> convert = PrepareConvertRequest(*doc);
            convert->rule.delimiter = *qualifier == '"' ? "<tab>" : ";";
            convert->rule.qualifier = qualifier;
            convert->resultPath = dir.File("converted.txt");
            for (const int32_t threads : {1, 3}) {
                RowSource rows(doc->ReadView());
                testutil::StandaloneContext run(*doc, shell.settings);
                run.context.SetThreads(threads);
                const Outcome outcome = ExtractConvertRun(testutil::Launched(*convert, *doc), {}, rows, run.context);
                ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
                EXPECT_EQ(CellsOf(ReadFileBytes(convert->resultPath), convert->rule), source);
            }
        }

        // A split into parts of two columns: the last part, of column 5, takes the cells past it too.
        FileSplitInfo split;
        split.sourcePath = doc->mainFile.Path();
        split.direction = kSplitByColumns;
        split.range = {1, 5};
        split.partSize = 2;
        split.partPathTemplate = dir.File("part%PN.csv");
        {
            RowSource rows(doc->ReadView());
            testutil::StandaloneContext run(*doc, shell.settings);
            const Outcome outcome = SplitEquallyRun(testutil::Launched(split, *doc), rows, run.context);
            ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
        }
        Table joined(source.size());
        for (const char* part : {"part1.csv", "part2.csv", "part3.csv"}) {
            const Table cells = CellsOf(ReadFileBytes(dir.File(part)), doc->rule);
            ASSERT_EQ(cells.size(), joined.size()) << part;
            for (size_t r = 0; r < cells.size(); ++r) {
                joined[r].insert(joined[r].end(), cells[r].begin(), cells[r].end());
            }
        }
        EXPECT_EQ(joined, source);

        // A cell edited in every row (so that rows are rebuilt) and copied: the whole rows, then three columns.
        for (int32_t row = 1; row <= Rows(*doc); ++row) {
            std::string text = "e" + std::to_string(row);
            ASSERT_TRUE(doc->UpdateCellText(2, row, text));
        }
        const Table edited = Expected(source, [](std::vector<std::string>& row) { row[1] = "e"; });
        const auto sameButEdits = [&](const Table& got, int32_t firstColumn, int32_t lastColumn) {
            ASSERT_EQ(got.size(), edited.size());
            for (size_t r = 0; r < got.size(); ++r) {
                std::vector<std::string> want(edited[r].begin() + firstColumn - 1,
                                              lastColumn == 0 ? edited[r].end() : edited[r].begin() + lastColumn);
                if (firstColumn <= 2 && (lastColumn == 0 || lastColumn >= 2)) {
                    want[static_cast<size_t>(2 - firstColumn)] = "e" + std::to_string(r + 1);
                }
                EXPECT_EQ(got[r], want) << "row " << r + 1;
            }
        };
        for (const bool whole : {true, false}) {
            SCOPED_TRACE(whole ? "whole rows" : "columns 1 to 3");
            const CGridSelection area(1, 1, whole ? 5 : 3, Rows(*doc));
            doc->viewState.selection = area;
            std::unique_ptr<CopyToFileRequest> copy = MakeCopyToFileRequest(*doc, false, dir.File("copied.csv"));
            ASSERT_NE(copy, nullptr);
            {
                RowSource rows(doc->ReadView());
                testutil::StandaloneContext run(*doc, shell.settings);
                const Outcome outcome = CopyToFileRun(*copy, rows, run.context);
                ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
            }
            sameButEdits(CellsOf(ReadFileBytes(copy->targetPath), copy->rule), 1, whole ? 0 : 3);

            std::unique_ptr<CCopyInfo> clipboard = MakeClipboardRequest(*doc, false);
            RowSource rows(doc->ReadView());
            testutil::StandaloneContext run(*doc, shell.settings);
            const Outcome copied = CopyToClipboardRun(*clipboard, FactsOf(*doc), rows, run.context);
            ASSERT_EQ(copied.kind, OutcomeKind::Completed) << copied.text;
            const auto* report = dynamic_cast<const ClipboardReport*>(copied.report.get());
            ASSERT_NE(report, nullptr);
            // The clipboard's text encloses in `"` every cell that needs it, whatever the file's qualifier.
            CParsingRule quoted = clipboard->rule;
            quoted.qualifier = "\"";
            sameButEdits(CellsOf(report->text, quoted), 1, whole ? 0 : 3);
        }
        EXPECT_GT(edited[wideGridRow - 1].size(), 5u);
    }
}

// A fixed-width row longer than its widths keeps the text past the last width when a save rebuilds it.
TEST_F(CellsPastColumnCountTest, AFixedWidthRowKeepsItsTextPastTheLastWidth)
{
    const std::string path = Make("abcde12345xyz\nfghij67890uvwEXTRA\n", "fixed.txt");
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    ScanToEnd(*doc);
    doc->rule = CParsingRule(true, kTypeNameFixedWidths, "5,5,3", "*", 0, kNoQualifier, 0, 0);
    doc->InvalidateRowSources();
    {
        DocumentIndex::Writer index = doc->fileIndex.Write();
        index->columnCount = 3;
    }
    std::string text = "zz";
    ASSERT_TRUE(doc->UpdateCellText(1, 2, text));
    doc->viewState.columnSelectorOrder = {2, 1, 3};
    ASSERT_TRUE(OnReorderColumns(*doc));
    Save(*doc, path);
    EXPECT_EQ(ReadFileBytes(path), "12345abcdexyz\n67890zz   uvwEXTRA\n");
}

// The text of a fixed-width row past its last width goes through every writer of whole rows, as the cells
// past the count of a separated row do: as it stands after the last width under the file's own widths
// (Extract of every column, Every Nth Row, the parts of a split, Copy to File, Sort), and as one more cell
// under a separated rule (Convert).
TEST_F(CellsPastColumnCountTest, EveryWriterOfWholeFixedWidthRowsKeepsTheTextPastTheLastWidth)
{
    const std::string bytes = "abcde12345xyz\nfghij67890uvwEXTRA\nklm\nnopqr54321stu\n";
    auto doc = Open(Make(bytes, "fixed.txt"));
    ASSERT_NE(doc, nullptr);
    ScanToEnd(*doc);
    const CParsingRule fixed(true, kTypeNameFixedWidths, "5,5,3", "*", 0, kNoQualifier, 0, 0);
    ASSERT_EQ(testutil::Answered(AssignParsingRule(*doc, fixed)), 3) << boxes.LastText();
    WaitForScanThread(*doc);
    ScanToEnd(*doc);
    ASSERT_EQ(Columns(*doc), 3);
    const auto run = [&](const std::function<Outcome(RowSource&, OperationContext&)>& body) {
        RowSource rows(doc->ReadView());
        testutil::StandaloneContext context(*doc, shell.settings);
        const Outcome outcome = body(rows, context.context);
        EXPECT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
    };
    const auto extract = [&](CFileExtractInfo& request) {
        run([&](RowSource& rows, OperationContext& context) {
            return ExtractConvertRun(testutil::Launched(request, *doc), {}, rows, context);
        });
    };
    const auto split = [&](int32_t direction, IntRange range, int32_t size) {
        FileSplitInfo info;
        info.sourcePath = doc->mainFile.Path();
        info.direction = direction;
        info.range = range;
        info.partSize = size;
        info.partPathTemplate = dir.File("part%PN.txt");
        run([&](RowSource& rows, OperationContext& context) {
            return SplitEquallyRun(testutil::Launched(info, *doc), rows, context);
        });
    };
    struct Case {
        const char* name;
        std::function<void()> write;
        std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    };
    const std::vector<Case> cases = {
        {"Extract of every column",
         [&] {
             CFileExtractInfo request;
             FillRequestFromDocument(request, *doc);
             request.resultPath = dir.File("extracted.txt");
             extract(request);
         },
         {{"extracted.txt", "abcde12345xyz\nfghij67890uvwEXTRA\nklm          \nnopqr54321stu\n"}}},
        {"Every Nth Row",
         [&] {
             std::unique_ptr<CFileExtractInfo> request = MakeEveryNthRequest(*doc, 2, false, dir.File("nth.txt"));
             extract(*request);
         },
         {{"nth.txt", "fghij67890uvwEXTRA\nnopqr54321stu\n"}}},
        {"Convert to commas",
         [&] {
             std::unique_ptr<CFileExtractInfo> request = PrepareConvertRequest(*doc);
             request->rule = CParsingRule(std::string_view("1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,"));
             request->resultPath = dir.File("converted.csv");
             extract(*request);
         },
         {{"converted.csv", "abcde,12345,xyz\nfghij,67890,uvw,EXTRA\nklm,,\nnopqr,54321,stu\n"}}},
        {"Split by columns",
         [&] {
             split(kSplitByColumns, {1, 3}, 2);
         },
         {{"part1.txt", "abcde12345\nfghij67890\nklm       \nnopqr54321\n"}, {"part2.txt", "xyz\nuvwEXTRA\n\nstu\n"}}},
        {"Split by rows",
         [&] {
             split(kSplitByRows, {1, 4}, 3);
         },
         {{"part1.txt", "abcde12345xyz\nfghij67890uvwEXTRA\nklm\n"}, {"part2.txt", "nopqr54321stu\n"}}},
        {"Copy to File of whole rows",
         [&] {
             doc->viewState.selection = CGridSelection(1, 1, 3, Rows(*doc));
             std::unique_ptr<CopyToFileRequest> request = MakeCopyToFileRequest(*doc, false, dir.File("copied.txt"));
             run([&](RowSource& rows, OperationContext& context) { return CopyToFileRun(*request, rows, context); });
         },
         {{"copied.txt", "abcde12345xyz\nfghij67890uvwEXTRA\nklm          \nnopqr54321stu\n"}}},
        {"Sort on the second column",
         [&] {
             std::unique_ptr<CFileSortInfo> request = MakeSortRequest(*doc, false);
             request->keys[0] = {2, 1, 1};
             request->keyCombination = request->ComputeKeyCombination();
             request->resultPath = dir.File("sorted.txt");
             OperationBody body = MakeSortBody(std::move(request), *doc, {});
             testutil::StandaloneContext context(*doc, shell.settings);
             const Outcome outcome = body(context.context);
             EXPECT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
         },
         {{"sorted.txt", "klm\nabcde12345xyz\nnopqr54321stu\nfghij67890uvwEXTRA\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.write();
        for (const auto& [name, written] : c.files) {
            EXPECT_EQ(ReadFileBytes(dir.File(name)), written) << name;
        }
    }
}

}  // namespace
