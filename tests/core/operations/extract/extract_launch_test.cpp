// Extract-type runs on the operation launcher: the completion carries the preview setting for the UI
// thread, a referenced document is pinned only while the run reads it, a refused result fails with its
// text, and the requests the commands prepare (convert over everything, fixed widths of chosen columns).
#include <thread>

#include "engine/document/document_commands.h"
#include "engine/open_scan/rule_detection.h"
#include "filter/filter_compiler.h"
#include "operations/extract/extract_launch.h"
#include "platform/ids.h"
#include "tests/core/deliver_until.h"
#include "tests/core/open_test_support.h"

namespace {

using testutil::ReadFileBytes;

// Adds three helpers to the open fixture: opening a document already scanned to its end, building
// a request over the whole document, and waiting a bounded time for the completion message the
// launch posts to the recording window.
class ExtractLaunchTest : public testutil::OpenFixture {
protected:
    std::unique_ptr<CVantrelDoc> OpenScanned(const std::string& bytes, const std::string& name = "data.csv")
    {
        // Open returns null when the file fails to open, and then the scan is skipped so the
        // caller's ASSERT_TRUE reports the failure.
        auto doc = Open(Make(bytes, name));
        if (doc) {
            // The scan must reach the end before Request runs, because Columns and Rows report
            // what the index has counted so far and Request turns those counts into its ranges.
            ScanToEnd(*doc);
        }
        return doc;
    }

    static std::unique_ptr<CFileExtractInfo> Request(CVantrelDoc& doc, const std::string& result)
    {
        // The commands' own preparation fills the kind, rule and other defaults, and only the
        // ranges are widened here. For "a\nb\nc\n" this gives columns {{1, 1}} and rows {{1, 3}}.
        auto request = PrepareExtractRequest(doc);
        request->resultPath = result;
        request->columnRanges = {{1, Columns(doc)}};
        // The compared columns mirror the output columns, so a filter may read any column the
        // result writes.
        request->compareColumnRanges = request->columnRanges;
        request->rowRanges = {{1, Rows(doc)}};
        return request;
    }

    // Waits (bounded) for the completion, delivering posted messages meanwhile.
    const OperationCompletion* Completion(uint32_t message = ids::WM_EXTRACT_DONE)
    {
        // DeliverUntil keeps delivering posted messages while it waits, which is what carries the
        // worker's completion to the window. If the message has not arrived after 20 seconds it
        // returns null, so a stuck run fails ASSERT_NE instead of hanging the suite.
        if (!testutil::DeliverUntil([&] { return !window.Find(message).empty(); }, std::chrono::seconds(20))) {
            return nullptr;
        }
        // The first recorded message with this id is used, which is why each case clears the
        // window first. The dynamic_cast yields null when the payload is not an
        // OperationCompletion.
        return dynamic_cast<const OperationCompletion*>(window.Find(message).front()->payload.get());
    }

    // Records every message posted to its handle. Its handle is the one each launch is given, so
    // Find sees what the run sent.
    testutil::RecordingWindow window;
};

TEST_F(ExtractLaunchTest, ThePreviewSettingTravelsInTheCompletion)
{
    auto doc = OpenScanned("a\nb\nc\n");
    ASSERT_TRUE(doc);
    struct Case {
        bool preview;
        std::string expected;
        std::string bytes;  // a preview of two rows stops at its tenth of them, after the first
    };
    // With preview on, the report names the document's own path as the last preview path and the
    // result holds only "b\n". With preview off, the path is empty and both selected rows are
    // written.
    for (const Case& c : {Case{true, doc->GetPathName(), "b\n"}, Case{false, "", "b\nc\n"}}) {
        // Without this, Completion could return the previous case's message before this run
        // finishes.
        window.messages.clear();
        auto request = Request(*doc, dir.File(c.preview ? "preview.tmp" : "out.csv"));
        request->preview = c.preview;
        // Rows 2 to 3 of "a\nb\nc\n" are "b" and "c".
        request->rowRanges = {{2, 3}};
        ExtractLaunch launch;
        launch.request = std::move(request);
        // Only the document's own path is protected, so both result paths, which lie in the
        // temporary directory, are accepted.
        launch.protectedPaths = {doc->GetPathName()};
        ASSERT_TRUE(LaunchExtractConvert(*doc, std::move(launch), window.Handle()));
        const OperationCompletion* done = Completion();
        ASSERT_NE(done, nullptr);
        ASSERT_TRUE(done->Succeeded()) << done->outcome.text;
        const auto* report = done->Report<FileOperationReport>();
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(report->operationName, "Extract");
        // In both cases the report asks the UI thread to set the value. Only the value itself
        // differs, as the next check shows.
        EXPECT_TRUE(report->setsLastPreviewPath);
        EXPECT_EQ(report->lastPreviewPath, c.expected);
        // The worker never wrote the setting itself.
        EXPECT_TRUE(shell.settings.LastPreviewPath.empty());
        EXPECT_EQ(ReadFileBytes(report->resultPath), c.bytes);
    }
}

TEST_F(ExtractLaunchTest, AReferencedDocumentIsPinnedForTheRunOnly)
{
    auto a = OpenScanned("k1\nk2\nk3\n", "a.csv");
    auto b = OpenScanned("k2\nk3\n", "b.csv");
    ASSERT_TRUE(a && b);
    {
        // While pinned the document is not idle: no command starts an operation or an edit on it.
        DocumentPin pin(*b);
        // A pin counts as a use for the length of its scope: Idle is false while it lives and true
        // again once it is destroyed.
        EXPECT_FALSE(TakeCommandFacts(*b).Idle());
    }
    EXPECT_TRUE(TakeCommandFacts(*b).Idle());

    struct Case {
        std::string result;
        bool succeeds;
    };
    // The second result is B itself, which the run reads: refused before anything is written.
    for (const Case& c : {Case{dir.File("found.csv"), true}, Case{b->GetPathName(), false}}) {
        SCOPED_TRACE(c.result);
        // Clearing the recorded messages keeps the second case from reading the first case's
        // completion.
        window.messages.clear();
        auto request = Request(*a, c.result);
        int position = 0;
        // The filter keeps the rows of A whose first cell occurs in column 1 of B, which is named
        // by its path. The position argument only matters when compilation fails.
        ASSERT_EQ(CompileFilterExpression("$1 in [" + b->GetPathName() + "].$1", request->filter, position),
                  kCompileOk);
        // Column 1 of A is both the operand and the only filter column, so each row of A is tested
        // by its first cell alone.
        request->multiColumnOperands["$1$"] = {1};
        request->filterColumns = {{1, 1}};
        ExtractLaunch launch;
        std::string error;
        // FindFileReferences lists every other file the compiled filter names. Here it must find
        // exactly B, which the test then binds to the open document.
        ASSERT_TRUE(FindFileReferences(request->filter, launch.references, error)) << error;
        ASSERT_EQ(launch.references.size(), 1u);
        launch.references[0].document = b.get();
        // The pin travels inside the launch. The check after the run shows that B's use count is
        // back to 0 whether the run succeeded or was refused, so the pin lasts only for the run.
        launch.pins.emplace_back(*b);
        launch.protectedPaths = {a->GetPathName(), b->GetPathName()};
        launch.request = std::move(request);
        ASSERT_TRUE(LaunchExtractConvert(*a, std::move(launch), window.Handle()));
        const OperationCompletion* done = Completion();
        ASSERT_NE(done, nullptr);
        EXPECT_EQ(done->Succeeded(), c.succeeds) << done->outcome.text;
        EXPECT_EQ(b->sourceUses.load(), 0);
        if (c.succeeds) {
            // A holds k1, k2 and k3, and only k2 and k3 occur in B, so these two rows are the
            // result.
            EXPECT_EQ(ReadFileBytes(c.result), "k2\nk3\n");
        } else {
            EXPECT_NE(done->outcome.text.find("cannot be"), std::string::npos) << done->outcome.text;
            // The refusal leaves B's bytes exactly as they were opened.
            EXPECT_EQ(ReadFileBytes(b->GetPathName()), "k2\nk3\n");
        }
    }
}

TEST_F(ExtractLaunchTest, PreparedRequestsAndFixedWidthsOfChosenColumns)
{
    auto doc = OpenScanned("aabbbcccc\n112223333\n");
    ASSERT_TRUE(doc);
    // Fixed widths 2, 3 and 4 cut each 9-byte row into three cells, for example "aa", "bbb" and
    // "cccc".
    const CParsingRule widths(true, CParsingRule::GetTypeName(kRuleFixedWidths), "2,3,4", "*", 0, kNoQualifier, 0, 0);
    ASSERT_EQ(testutil::Answered(AssignParsingRule(*doc, widths)), 3) << boxes.LastText();
    // Assigning the rule starts a new scan, and it has to finish before the counts are read.
    WaitForScanThread(*doc);
    ScanToEnd(*doc);
    ASSERT_EQ(Columns(*doc), 3);

    // A convert request covers every column and every row and carries the document's current rule.
    // Here that is 3 columns, 2 rows and the 2,3,4 widths.
    const std::unique_ptr<CFileExtractInfo> convert = PrepareConvertRequest(*doc);
    EXPECT_EQ(convert->kind, kExtractConvert);
    EXPECT_EQ(convert->columnRanges, (IntRangeList{{1, 3}}));
    EXPECT_EQ(convert->rowRanges, (IntRangeList{{1, 2}}));
    EXPECT_EQ(convert->rule, doc->rule);

    struct Case {
        IntRangeList columns;
        std::vector<uint32_t> widths;
    };
    // The widths follow the chosen columns in the order they are listed. {1,3} gives 2,3,4.
    // {3,3},{1,1} gives column 3's 4 and then column 1's 2. The descending {3,2} gives 4 and then
    // 3.
    for (const Case& c : {Case{{{1, 3}}, {2, 3, 4}}, Case{{{3, 3}, {1, 1}}, {4, 2}}, Case{{{3, 2}}, {4, 3}}}) {
        auto request = PrepareExtractRequest(*doc);
        request->columnRanges = c.columns;
        ASSERT_TRUE(ApplyChosenColumnWidths(*request, *doc));
        EXPECT_EQ(request->rule.widths, c.widths);
    }
}

}  // namespace
