// Every operation that writes rows of a document writes them as the cells the grid shows, also where a
// qualifier lies inside a cell: the row walk then counts an odd quote that the tokenizer takes as plain
// text. A last row `4,Monitor 27" wide,5` without line end must not be closed after its last cell (which
// would then read `5"`), nor continued by the rows written after it; a row whose line break lies in a
// cell that no quote encloses keeps it inside the cell when other columns are written.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/reading/row_source.h"
#include "filter/filter_compiler.h"
#include "operations/copy_to_file/copy_to_file.h"
#include "operations/deduplicate/deduplicate_rows.h"
#include "operations/extract/extract_convert.h"
#include "operations/join_files/join_files.h"
#include "operations/shuffle/shuffle_rows.h"
#include "operations/split_equally/split_equally.h"
#include "tests/core/open_test_support.h"
#include "tests/core/operations/shared/body_run.h"
#include "tests/core/standalone_context.h"

namespace {

using testutil::ReadFileBytes;
using Cells = testutil::Rows;

// Row 3 holds a line break in its third cell, which no quote encloses: the quote of its second cell
// and the one after the break pair up for the row walk. Row 5, the last, has no line end and one quote.
const std::string kSource = "id,size,note,z\n1,\"a\",x,y\n2,5\" screen,note\nmore\",z\n3,b,c,d\n4,Monitor 27\" wide,5";

// The cells of `bytes` as a grid under `rule` shows them (every doubled qualifier single).
Cells Shown(const std::string& bytes, const CParsingRule& rule)
{
    // The reference reader gives each cell's text with any doubled qualifier still doubled; the
    // loop below collapses each pair, so for example `a""b` becomes `a"b`, and the result can be
    // compared with the grid's cells.
    Cells rows = testutil::ReferenceRows(bytes, rule);
    const char quote = QuoteCharOf(rule);
    for (auto& row : rows) {
        for (std::string& cell : row) {
            std::string out;
            for (size_t i = 0; i < cell.size(); ++i) {
                out.push_back(cell[i]);
                // After pushing a qualifier, the loop skips the next character when it is a second
                // qualifier. Four qualifiers in a row therefore leave two, and a lone qualifier
                // stays as it is.
                if (cell[i] == quote && i + 1 < cell.size() && cell[i + 1] == quote) {
                    ++i;
                }
            }
            cell = out;
        }
    }
    return rows;
}

// Takes the rows by value and sorts them lexicographically, so two row sets can be compared
// without regard to order. The shuffle cases use this.
Cells Sorted(Cells rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

class QuoteInsideCellTest : public testutil::OpenFixture {
public:
    // Opens `kSource` as a.csv and a plain keyed file as b.csv, then records a's grid cells in
    // `shown`. The asserts pin the reading every case depends on.
    void SetUp() override
    {
        a = OpenScanned(kSource, {}, "a.csv");
        b = OpenScanned("k,w\n1,uno\n2,dos\n3,tres\n4,cuatro\n", {}, "b.csv");
        ASSERT_TRUE(a && b);
        // Five rows are the header and the four data rows. Row 2's line break stays inside a cell
        // and does not start a row.
        ASSERT_EQ(Rows(*a), 5);
        shown = testutil::ShownRows(*a);
        // Row 2's third cell holds the line break and the trailing quote as text, and the row
        // still has four cells.
        ASSERT_EQ(shown[2], (std::vector<std::string>{"2", "5\" screen", "note\nmore\"", "z"}));
        // The last row has only three cells, and the last one is a bare `5` with no quote after
        // it.
        ASSERT_EQ(shown[4], (std::vector<std::string>{"4", "Monitor 27\" wide", "5"}));
    }

    // Uses EXPECT rather than ASSERT so the file's bytes are still returned after a failed run.
    // The row comparison then fails and prints what was written.
    static std::string Completed(const Outcome& outcome, const std::string& path)
    {
        EXPECT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
        return ReadFileBytes(path);
    }

    // Runs one extract kind over every row of a into out.csv. The compared columns are the written
    // ones. `output` replaces a's rule only where a case passes one, which is the convert case.
    std::string Extract(int32_t kind, IntRangeList columns, const char* filter = nullptr,
                        const CParsingRule* output = nullptr)
    {
        CFileExtractInfo request;
        request.kind = kind;
        request.sourcePath = a->mainFile.Path();
        request.resultPath = dir.File("out.csv");
        request.rule = output != nullptr ? *output : a->rule;
        request.columnRanges = std::move(columns);
        request.compareColumnRanges = request.columnRanges;
        // The range starts at row 1, so the header is written too; that is why the expected cells
        // include `shown[0]`.
        request.rowRanges = {{1, Rows(*a)}};
        request.lineEnding = "\n";
        if (filter != nullptr) {
            int position = -1;
            EXPECT_EQ(CompileFilterExpression(filter, request.filter, position), kCompileOk);
        }
        RowSource rows(a->ReadView());
        testutil::StandaloneContext run(*a, shell.settings, false, nullptr);
        return Completed(ExtractConvertRun(testutil::Launched(request, *a), {}, rows, run.context), request.resultPath);
    }

    // Compares on column 1 only. Every row's first cell differs, so no row is dropped and the
    // result should equal `shown`.
    std::string Deduplicate()
    {
        CFileExtractInfo request;
        request.kind = kExtractDeduplicate;
        request.sourcePath = a->GetPathName();
        request.resultPath = dir.File("out.csv");
        request.rule = a->rule;
        request.rowRanges = {{1, Rows(*a)}};
        request.filterColumns = {{1, 1}};
        request.compareColumnRanges = request.filterColumns;
        request.lineEnding = "\n";
        return Completed(testutil::RunBodyOn(*a, shell.settings,
                                             [&](RowSource& rows, OperationContext& context) {
                                                 return DeduplicateRun(testutil::Launched(request, *a), rows, context);
                                             }),
                         request.resultPath);
    }

    // `seed` fixes the draw's order. A `count` equal to the row count writes every row, and a
    // smaller count writes that many drawn rows.
    std::string Draw(int32_t count, uint32_t (*seed)())
    {
        RandomRowsInfo info;
        info.resultPath = dir.File("out.csv");
        info.sourcePath = a->GetPathName();
        info.rule = a->rule;
        info.sourceRows = Rows(*a);
        info.columns = Columns(*a);
        info.rowsToWrite = count;
        info.lineEnd = "\n";
        info.seedClock = seed;
        return Completed(testutil::RunBodyOn(*a, shell.settings,
                                             [&](RowSource& source, OperationContext& context) {
                                                 return ShuffleRun(testutil::Launched(info, *a), source, context);
                                             }),
                         info.resultPath);
    }

    // The selection is built from the column and row counts, so the copy covers the whole grid.
    std::string CopyToFile()
    {
        a->viewState.selection = CGridSelection(1, 1, Columns(*a), Rows(*a));
        const std::string target = dir.File("out.csv");
        std::unique_ptr<CopyToFileRequest> request = MakeCopyToFileRequest(*a, false, target);
        RowSource rows(a->ReadView());
        testutil::StandaloneContext run(*a, shell.settings, false, nullptr);
        return Completed(CopyToFileRun(*request, rows, run.context), target);
    }

    // Joins a.csv and b.csv in that order under a's rule. Each input's size is its file length in
    // bytes. The context gets a fresh stop and callbacks that do nothing.
    std::string JoinFiles(int32_t mode)
    {
        JoinFilesInfo request;
        for (const CVantrelDoc* doc : {a.get(), b.get()}) {
            auto input = std::make_unique<CFileToJoinInfo>();
            input->path = doc->GetPathName();
            input->size = static_cast<int64_t>(ReadFileBytes(input->path).size());
            request.files.push_back(std::move(input));
        }
        request.targetPath = dir.File("out.csv");
        request.mode = mode;
        request.rule = a->rule;
        std::stop_source stop;
        OperationContext context(
            stop.get_token(), shell.settings, a->memoryMonitor, [] {}, [](int32_t) {});
        std::unique_ptr<PlainFileReader> rows = MakeJoinFilesSource(request);
        return Completed(JoinFilesRun(request, *rows, context), request.targetPath);
    }

    // A part size equal to the row count gives a single part. `%PN` in the template makes that
    // part part1.csv, which is the file read back.
    std::string SplitEqually()
    {
        FileSplitInfo info;
        info.sourcePath = a->mainFile.Path();
        info.direction = kSplitByRows;
        info.range = {1, Rows(*a)};
        info.partSize = Rows(*a);
        info.partPathTemplate = dir.File("part%PN.csv");
        RowSource rows(a->ReadView());
        testutil::StandaloneContext run(*a, shell.settings, false, nullptr);
        return Completed(SplitEquallyRun(testutil::Launched(info, *a), rows, run.context), dir.File("part1.csv"));
    }

    // The shown rows with only `columns` (1-based) kept; a column a row lacks is an empty cell when
    // `padded`, else left out (a copy of a span of columns ends where the row does).
    Cells Columns(const std::vector<size_t>& columns, bool padded = true) const
    {
        // For example, `Columns({4, 3})` maps the last row `4|Monitor 27" wide|5` to `{"", "5"}`
        // when padded. `Columns({3, 4}, false)` maps it to `{"5"}`.
        Cells out;
        for (const auto& row : shown) {
            std::vector<std::string> cells;
            for (const size_t c : columns) {
                if (c <= row.size() || padded) {
                    cells.push_back(c <= row.size() ? row[c - 1] : std::string());
                }
            }
            out.push_back(cells);
        }
        return out;
    }
    using testutil::OpenFixture::Columns;

    // `a` is the document under test. `b` only serves the file joins, and its five rows line up
    // with a's five for the horizontal join.
    std::unique_ptr<CVantrelDoc> a;
    std::unique_ptr<CVantrelDoc> b;
    Cells shown;
};

TEST_F(QuoteInsideCellTest, EveryWriterWritesTheCellsTheGridShows)
{
    // The convert writes with this rule, so that case reads its result back under it rather than
    // under a's rule.
    const CParsingRule semicolons(true, kTypeNameCharDelimited, ";", "*", 0, "\"", 0, 0);
    const Cells bRows = testutil::ShownRows(*b);
    // A vertical join is a's rows followed by all of b's rows, b's header included.
    Cells vertical = shown;
    vertical.insert(vertical.end(), bRows.begin(), bRows.end());
    Cells horizontal = shown;
    // Row r of a gains row r of b's cells. a's three-cell last row therefore becomes `4, Monitor
    // 27" wide, 5, 4, cuatro`.
    for (size_t r = 0; r < horizontal.size(); ++r) {
        horizontal[r].insert(horizontal[r].end(), bRows[r].begin(), bRows[r].end());
    }
    struct Case {
        const char* name;
        std::function<std::string(QuoteInsideCellTest&)> run;
        CParsingRule rule;  // the result's
        Cells expected;
        bool anyOrder = false;
    };
    const std::vector<Case> cases = {
        {"extract",
         [](auto& t) {
             return t.Extract(kExtractFilter, {{1, 4}});
         },
         a->rule, shown},
        {"every Nth",
         [](auto& t) {
             // The remainder of any row number by 1 is zero, so every row passes and the result
             // should equal the plain extract.
             return t.Extract(kExtractEveryNth, {{1, 4}}, "$$_ROW % 1 = 0");
         },
         a->rule, shown},
        {"extract of columns 3 and 4",
         [](auto& t) {
             // Column 4 is missing in the last row, so the expected copy ends at `5` and is not
             // padded.
             return t.Extract(kExtractFilter, {{3, 4}});
         },
         a->rule, Columns({3, 4}, false)},
        {"extract of columns 4 and 3",
         [](auto& t) {
             // When the range is written backwards, a missing column is expected as an empty cell,
             // hence the padded expectation.
             return t.Extract(kExtractFilter, {{4, 3}});
         },
         a->rule, Columns({4, 3})},
        {"extract of column 3 alone",
         [](auto& t) {
             return t.Extract(kExtractFilter, {{3, 3}});
         },
         a->rule, Columns({3})},
        {"convert",
         [&](auto& t) {
             // The last row is expected with an empty fourth cell after `5`.
             return t.Extract(kExtractConvert, {{1, 4}}, nullptr, &semicolons);
         },
         semicolons, Columns({1, 2, 3, 4})},
        {"de-duplication", [](auto& t) { return t.Deduplicate(); }, a->rule, shown},
        {"shuffle", [](auto& t) { return t.Draw(5, [] { return 7u; }); }, a->rule, shown, true},
        {"shuffle, another order", [](auto& t) { return t.Draw(5, [] { return 12345u; }); }, a->rule, shown, true},
        {"copy to file", [](auto& t) { return t.CopyToFile(); }, a->rule, shown},
        {"join files vertically", [](auto& t) { return t.JoinFiles(kJoinVertically); }, a->rule, vertical},
        {"join files horizontally", [](auto& t) { return t.JoinFiles(kJoinHorizontally); }, a->rule, horizontal},
        {"split into equal parts", [](auto& t) { return t.SplitEqually(); }, a->rule, shown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string written = c.run(*this);
        // Each result is read back under the rule it was written with and compared as grid cells.
        const Cells got = Shown(written, c.rule);
        if (c.anyOrder) {
            EXPECT_EQ(Sorted(got), Sorted(c.expected)) << written;
        } else {
            EXPECT_EQ(got, c.expected) << written;
        }
        // `5"` at a line end would mean the writer closed a quote after the last cell of the last
        // row.
        EXPECT_EQ(written.find("5\"\n"), std::string::npos) << "no quote added after the last cell: " << written;
    }
}

TEST_F(QuoteInsideCellTest, RandomRowsAreRowsOfTheSourceAsShown)
{
    using Clock = uint32_t (*)();
    // Five fixed seeds give five draws. Each seed function returns a constant, so calling it in
    // the trace shows which draw failed.
    for (const Clock seed : {Clock([] { return 1u; }), Clock([] { return 2u; }), Clock([] { return 3u; }),
                             Clock([] { return 7u; }), Clock([] { return 99u; })}) {
        SCOPED_TRACE(seed());
        // Draws two rows without asserting on the order or on which rows are picked.
        const std::string written = Draw(2, seed);
        const Cells got = Shown(written, a->rule);
        ASSERT_EQ(got.size(), 2u) << written;
        for (const auto& row : got) {
            // Each drawn row must equal a whole row of the grid, the header included. This catches
            // a row split at the quote or joined to the next row.
            EXPECT_NE(std::find(shown.begin(), shown.end(), row), shown.end()) << written;
        }
    }
}

}  // namespace
