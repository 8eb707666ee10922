// Every file the program writes opens with its own side-car: Save, Save As and each operation (each extra
// file too, such as the duplicates file) over a ragged file, whose rows past the first block hold more cells
// than the count of its first rows and whose last rows are blank, write a side-car that the open path takes
// without a question and without a scan, keeping the bookmarks of a saved document; a file whose side-car
// says its rows were counted alike holds rows of that count only.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/document/vantrel_doc_structure.h"
#include "engine/reading/tokenizer.h"
#include "engine/writing/document_save.h"
#include "operations/copy_to_file/copy_to_file.h"
#include "operations/deduplicate/deduplicate_rows.h"
#include "operations/extract/extract_convert.h"
#include "operations/extract/extract_launch.h"
#include "operations/join_files/join_files.h"
#include "operations/join_files/join_files_launch.h"
#include "operations/join_rows/join_rows.h"
#include "operations/shared/row_operation_requests.h"
#include "operations/shuffle/shuffle_rows.h"
#include "operations/sort_split/sort_split_body.h"
#include "platform/path.h"
#include "tests/core/open_test_support.h"
#include "tests/core/operations/shared/body_run.h"
#include "tests/core/standalone_context.h"

namespace {

constexpr int32_t kDataRows = 1000;
constexpr int32_t kWideDataRow = 800;
// The reads of the open: a first block of 4 KB, a few hundred rows, so that the wide row lies past it.
constexpr ReadSizes kTinyReads{256, 4096};
// Where a saved document's bookmark lies: a column no case moves.
constexpr int32_t kBookmarkRow = 5;
constexpr int32_t kBookmarkColumn = 3;

// A header and rows of three cells, one of them with two more past the first block, then two blank rows.
std::string RaggedBytes()
{
    std::string bytes = "id,name,city\n";
    for (int32_t r = 1; r <= kDataRows; ++r) {
        const std::string n = std::to_string(r);
        bytes.append(n).append(",n").append(n);
        bytes += r == kWideDataRow ? ",c3,EXTRA,more" : ",c" + std::to_string(r % 7);
        bytes += "\n";
    }
    return bytes + "\n\n";
}

// A file one writer wrote, to be opened again; `bookmark` when the writer keeps the document's bookmarks.
struct Written {
    std::string path;
    bool bookmark = false;
};

class WrittenFileColumnsTest : public testutil::OpenFixture {
protected:
    // The ragged file as `name`, opened with the setting that takes a file as uniform, scanned to its end,
    // with a bookmark.
    std::unique_ptr<CVantrelDoc> OpenRagged(const std::string& name)
    {
        EXPECT_EQ(shell.settings.AssumeFilesAreUniform, 1);
        auto doc = Open(Make(RaggedBytes(), name), kTinyReads);
        EXPECT_NE(doc, nullptr) << boxes.LastText();
        if (doc == nullptr) {
            return nullptr;
        }
        ScanToEnd(*doc);
        EXPECT_EQ(Columns(*doc), 3) << "the count is the first block's";
        EXPECT_EQ(Rows(*doc), kDataRows + 3);
        doc->overlay.AddBookmark(kBookmarkRow, kBookmarkColumn);
        return doc;
    }

    // Saves `doc` to `target` under `newRule` (null: its own) as the save command does.
    void Save(CVantrelDoc& doc, const std::string& target, const CParsingRule* newRule = nullptr)
    {
        SaveRequest request = MakeSaveRequest(doc, target, newRule);
        request.segmentBytes = 512;  // many segments in the written index
        RowSource rows(doc.ReadView());
        testutil::StandaloneContext run(doc, shell.settings);
        const Outcome outcome = SaveRun(request, rows, run.context);
        ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
        auto* report = dynamic_cast<SaveReport*>(outcome.report.get());
        ASSERT_NE(report, nullptr);
        ASSERT_TRUE(testutil::Answered(FinishSave(doc, *report))) << boxes.LastText();
    }

    // Runs `body(rows, context)` on `doc` as its worker would, and expects it to complete.
    template <typename Body>
    void RunBody(CVantrelDoc& doc, Body&& body)
    {
        const Outcome outcome = testutil::RunBodyOn(doc, shell.settings, std::forward<Body>(body));
        EXPECT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
    }

    // A small second input, scanned: the key of the wide row and of row 1, under a header.
    std::unique_ptr<CVantrelDoc> OpenKeys(const std::string& name)
    {
        auto doc = Open(Make("id,code\n1,a\n" + std::to_string(kWideDataRow) + ",b\n", name));
        EXPECT_NE(doc, nullptr) << boxes.LastText();
        if (doc != nullptr) {
            ScanToEnd(*doc);
        }
        return doc;
    }

    // Opens `file` as the program does: its side-car is taken whole, with no question and no scan.
    void ExpectOpensFromItsSideCar(const Written& file)
    {
        SCOPED_TRACE(file.path);
        boxes.Clear();
        auto doc = Open(file.path);
        ASSERT_NE(doc, nullptr) << boxes.LastText();
        EXPECT_EQ(boxes.CallCount(), 0u) << boxes.LastText();
        EXPECT_TRUE(doc->context.matched);
        EXPECT_TRUE(doc->context.indexLoaded);
        EXPECT_TRUE(Complete(*doc)) << "no scan";
        EXPECT_FALSE(doc->workerFile.IsOpen()) << "nothing was scanned";
        if (file.bookmark) {
            EXPECT_TRUE(doc->HasBookmarkAt(kBookmarkColumn, kBookmarkRow));
        }
        // Rows said to be counted alike are: a file whose rows were only assumed to be says so.
        const std::string bytes = testutil::ReadFileBytes(file.path);
        const ColumnTally tally = TallyColumns(bytes.data(), bytes.size(), INT64_MAX, MakeTokenizerRule(doc->rule));
        if (doc->fileIndex.ColumnConsistency() == ColumnConsistency::kYes && tally.Measured()) {
            EXPECT_TRUE(tally.uniform) << "Uniform: Yes over rows of " << tally.narrowest << " to " << tally.widest
                                       << " cells";
            EXPECT_EQ(Columns(*doc), tally.widest);
        }
    }
};

struct WriterCase {
    const char* name;
    // Writes from `source` (its file in `folder`) and gives the files written.
    std::function<std::vector<Written>(CVantrelDoc& source, const std::string& folder)> write;
};

TEST_F(WrittenFileColumnsTest, EveryFileWrittenFromARaggedFileOpensWithItsSideCar)
{
    const int32_t wideGridRow = kWideDataRow + 1;
    const std::vector<WriterCase> cases = {
        {"the file as opened, its side-car stored",
         [](CVantrelDoc& doc, const std::string&) {
             EXPECT_TRUE(doc.SaveContextFile());
             return std::vector<Written>{{doc.GetPathName(), true}};
         }},
        {"Save after an edit of the wide row",
         [&](CVantrelDoc& doc, const std::string&) {
             std::string text = "edited";
             EXPECT_TRUE(doc.UpdateCellText(2, wideGridRow, text));
             Save(doc, doc.GetPathName());
             return std::vector<Written>{{doc.GetPathName(), true}};
         }},
        {"Save after a column move",
         [this](CVantrelDoc& doc, const std::string&) {
             doc.viewState.columnSelectorOrder = {2, 1, 3};
             EXPECT_TRUE(OnReorderColumns(doc));
             Save(doc, doc.GetPathName());
             return std::vector<Written>{{doc.GetPathName(), true}};
         }},
        {"Save As to semicolons",
         [this](CVantrelDoc& doc, const std::string& folder) {
             CParsingRule other = doc.rule;
             other.delimiter = ";";
             Save(doc, folder + "/saved-as.txt", &other);
             return std::vector<Written>{{folder + "/saved-as.txt", true}};
         }},
        {"every Nth row",
         [this](CVantrelDoc& doc, const std::string& folder) {
             std::unique_ptr<CFileExtractInfo> request = MakeEveryNthRequest(doc, 1, true, folder + "/nth.csv");
             RunBody(doc, [&](RowSource& rows, OperationContext& context) {
                 return ExtractConvertRun(testutil::Launched(*request, doc), {}, rows, context);
             });
             return std::vector<Written>{{request->resultPath}};
         }},
        {"Convert to tabs",
         [this](CVantrelDoc& doc, const std::string& folder) {
             std::unique_ptr<CFileExtractInfo> request = PrepareConvertRequest(doc);
             request->rule.delimiter = "<tab>";
             request->resultPath = folder + "/converted.txt";
             RunBody(doc, [&](RowSource& rows, OperationContext& context) {
                 return ExtractConvertRun(testutil::Launched(*request, doc), {}, rows, context);
             });
             return std::vector<Written>{{request->resultPath}};
         }},
        {"de-duplication and its duplicates file",
         [this](CVantrelDoc& doc, const std::string& folder) {
             std::unique_ptr<CFileExtractInfo> request = MakeDedupRequest(doc);
             request->resultPath = folder + "/unique.csv";
             request->duplicatesPath = folder + "/duplicates.csv";
             request->filterColumns = {{1, 3}};
             request->compareColumnRanges = request->filterColumns;
             CompleteDedupRequest(*request, doc);
             RunBody(doc, [&](RowSource& rows, OperationContext& context) {
                 return DeduplicateRun(testutil::Launched(*request, doc), rows, context);
             });
             // Blank rows are never kept: the duplicates file holds both.
             EXPECT_EQ(testutil::ReadFileBytes(request->duplicatesPath), "\n\n");
             return std::vector<Written>{{request->resultPath}, {request->duplicatesPath}};
         }},
        {"shuffle",
         [this](CVantrelDoc& doc, const std::string& folder) {
             std::unique_ptr<RandomRowsInfo> info = MakeRandomRowsInfo(doc, true, true, 0, folder + "/shuffled.csv");
             info->seedClock = [] { return 7u; };
             RunBody(doc, [&](RowSource& rows, OperationContext& context) {
                 return ShuffleRun(testutil::Launched(*info, doc), rows, context);
             });
             return std::vector<Written>{{info->resultPath}};
         }},
        {"N random rows",
         [this](CVantrelDoc& doc, const std::string& folder) {
             // Every data row drawn, the wide and the blank ones among them.
             std::unique_ptr<RandomRowsInfo> info = MakeRandomRowsInfo(doc, false, true, Rows(doc) - 1,
                                                                       folder + "/drawn.csv");
             info->seedClock = [] { return 7u; };
             RunBody(doc, [&](RowSource& rows, OperationContext& context) {
                 return ShuffleRun(testutil::Launched(*info, doc), rows, context, RandomRowsMethod::kDrawnOnly);
             });
             return std::vector<Written>{{info->resultPath}};
         }},
        {"sort",
         [this](CVantrelDoc& doc, const std::string& folder) {
             std::unique_ptr<CFileSortInfo> request = MakeSortRequest(doc, false);
             request->keys[0] = {2, 1, 1};
             request->keyCombination = request->ComputeKeyCombination();
             request->header = true;
             request->resultPath = folder + "/sorted.csv";
             const std::string result = request->resultPath;
             OperationBody body = MakeSortBody(std::move(request), doc, {});
             testutil::StandaloneContext run(doc, shell.settings);
             const Outcome outcome = body(run.context);
             EXPECT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
             return std::vector<Written>{{result}};
         }},
        {"Copy to File of whole rows",
         [this](CVantrelDoc& doc, const std::string& folder) {
             doc.viewState.selection = CGridSelection(1, 1, Columns(doc), Rows(doc));
             std::unique_ptr<CopyToFileRequest> request = MakeCopyToFileRequest(doc, false, folder + "/copied.csv");
             RunBody(doc, [&](RowSource& rows, OperationContext& context) {
                 return CopyToFileRun(*request, rows, context);
             });
             return std::vector<Written>{{request->targetPath}};
         }},
        {"Join Matching Rows",
         [this](CVantrelDoc& doc, const std::string& folder) {
             auto keys = OpenKeys("keys-" + platform::FileNamePart(folder) + ".csv");
             FileInnerJoinInfo request;
             request.file1MatchColumns = {1};
             request.file2MatchColumns = {1};
             request.file1Header = true;
             request.file2Header = true;
             request.resultPath = folder + "/joined.csv";
             request.lineEnding = "\n";
             JoinRowsRequest run(request, doc);
             std::string reason;
             EXPECT_TRUE(TakeJoinInput(doc, run.file1, &reason)) << reason;
             EXPECT_TRUE(TakeJoinInput(*keys, run.file2, &reason)) << reason;
             testutil::StandaloneContext context(doc, shell.settings);
             const Outcome outcome = JoinRowsRun(run, *run.file1.source, context.context);
             EXPECT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
             return std::vector<Written>{{request.resultPath}};
         }},
        {"Join Files, its output taken in and its side-car stored",
         [this](CVantrelDoc& doc, const std::string& folder) {
             auto keys = OpenKeys("keys-" + platform::FileNamePart(folder) + ".csv");
             JoinFilesInfo request;
             for (const CVantrelDoc* input : {&doc, keys.get()}) {
                 auto file = std::make_unique<CFileToJoinInfo>();
                 file->path = input->GetPathName();
                 file->size = static_cast<int64_t>(testutil::ReadFileBytes(file->path).size());
                 request.files.push_back(std::move(file));
             }
             request.targetPath = folder + "/appended.csv";
             request.mode = kJoinVertically;
             request.rule = doc.rule;
             testutil::StandaloneContext run(doc, shell.settings);
             std::unique_ptr<PlainFileReader> rows = MakeJoinFilesSource(request);
             const Outcome outcome = JoinFilesRun(request, *rows, run.context);
             EXPECT_EQ(outcome.kind, OutcomeKind::Completed) << request.message;
             auto output = Open(request.targetPath);
             EXPECT_NE(output, nullptr);
             if (output != nullptr) {
                 std::string message;
                 EXPECT_TRUE(FinishJoinFiles(*output, request, true, &message)) << message;
                 EXPECT_TRUE(output->SaveContextFile());
             }
             return std::vector<Written>{{request.targetPath}};
         }},
    };
    int n = 0;
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.File("case" + std::to_string(++n));
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        auto source = OpenRagged("case" + std::to_string(n) + "/ragged.csv");
        ASSERT_NE(source, nullptr);
        const std::vector<Written> written = c.write(*source, folder);
        ASSERT_FALSE(written.empty());
        for (const Written& file : written) {
            ExpectOpensFromItsSideCar(file);
        }
    }
}

}  // namespace
