// Join Files in its output's document: the plan of Join Files Currently Open, the output checks made
// before the placeholder is written, and a join run on the output document while the UI thread keeps
// reading it, then adopted on that thread.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/document/document_properties.h"
#include "engine/document/operation_launcher.h"
#include "engine/reading/row_source.h"
#include "engine/writing/document_save.h"
#include "operations/join_files/join_files_launch.h"
#include "platform/ids.h"
#include "tests/core/open_test_support.h"

namespace {

using testutil::ReadFileBytes;

// The comma and tab rules are built from their stored text. The "rules differ" case depends on the
// two being unequal.
const CParsingRule kComma(std::string_view("1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,"));
const CParsingRule kTab(std::string_view("1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:<tab>"));

CParsingRule Fixed(const char* widths)
{
    // The widths string is the rule's delimiter, which is what the fixed-width checks below
    // compare.
    return CParsingRule(true, kTypeNameFixedWidths, widths, "*", 0, kNoQualifier, 0, 0);
}

JoinOpenedDocument Doc(const char* name, int32_t columns, int32_t rows, const CParsingRule& rule = kComma,
                       bool modified = false)
{
    // The path is built from the name under /data/. The rule, column count and row count describe
    // the open document.
    return {std::string("/data/") + name, modified, {rule, columns, rows}};
}

TEST(JoinOpenedPlan, DirectionsAndRefusals)
{
    const std::string prefix = "Unable to join opened files.\n";
    struct Case {
        const char* name;
        std::vector<JoinOpenedDocument> documents;
        bool ok;
        int32_t mode;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"equal rows and columns: either direction", {Doc("a", 3, 10), Doc("b", 3, 10)}, true, kJoinBothDirections, ""},
        {"equal columns only: one above the other", {Doc("a", 3, 10), Doc("b", 3, 12)}, true, kJoinVertically, ""},
        {"equal rows only: side by side", {Doc("a", 3, 10), Doc("b", 2, 10)}, true, kJoinHorizontally, ""},
        {"fixed widths that differ go side by side only",
         {Doc("a", 2, 10, Fixed("3,4")), Doc("b", 2, 10, Fixed("2,5"))},
         true,
         kJoinHorizontally,
         ""},
        {"a third file of other columns and rows",
         {Doc("a", 3, 10), Doc("b", 3, 10), Doc("c", 4, 12)},
         false,
         0,
         prefix + "Not all files have the same number of columns or rows."},
        {"rules differ",
         {Doc("a", 3, 10), Doc("b", 3, 10, kTab)},
         false,
         0,
         prefix + "Not all files have the same delimitation rule."},
        {"a modified file wins over every other reason",
         {Doc("a", 3, 10), Doc("b", 4, 12, kTab, true)},
         false,
         0,
         prefix + "At least one file has been modified but not saved."},
        {"one file", {Doc("a", 3, 10)}, false, 0, "Open at least two files to join."},
    };
    for (const Case& c : cases) {
        // When a case is refused only its message is checked. The mode and paths are compared only
        // for accepted cases.
        const JoinOpenedPlan plan = PlanJoinOpenedFiles(c.documents);
        EXPECT_EQ(plan.ok, c.ok) << c.name;
        EXPECT_EQ(plan.message, c.message) << c.name;
        if (c.ok) {
            EXPECT_EQ(plan.mode, c.mode) << c.name;
            EXPECT_EQ(plan.paths.size(), c.documents.size()) << c.name;
        }
    }
    // The widths of every file are put one after another only once the user chose to go side by side.
    const JoinOpenedPlan fixed = PlanJoinOpenedFiles({Doc("a", 2, 10, Fixed("3,4")), Doc("b", 2, 10, Fixed("3,4"))});
    ASSERT_TRUE(fixed.ok);
    EXPECT_EQ(fixed.mode, kJoinBothDirections);
    EXPECT_EQ(fixed.rule.delimiter, "3,4");
    EXPECT_EQ(JoinedRule(fixed.inputs, kJoinVertically).delimiter, "3,4");
    EXPECT_EQ(JoinedRule(fixed.inputs, kJoinHorizontally).delimiter, "3,4,3,4");
}

TEST(JoinOutputCheck, AnInputUnderAnySpellingOrAnOpenFileIsRefused)
{
    testutil::ScopedTempDir dir;
    testutil::WriteBytes(dir.File("a.csv"), "1\n");
    testutil::WriteBytes(dir.File("b.csv"), "2\n");
    testutil::WriteBytes(dir.File("open.csv"), "3\n");
    // The link gives b.csv a second spelling, and the second case relies on it being recognised as
    // an input.
    ASSERT_EQ(::symlink(dir.File("b.csv").c_str(), dir.File("link.csv").c_str()), 0);
    JoinFilesInfo request;
    for (const char* name : {"a.csv", "b.csv"}) {
        auto file = std::make_unique<CFileToJoinInfo>();
        file->path = dir.File(name);
        request.files.push_back(std::move(file));
    }
    const std::vector<std::string> open = {dir.File("open.csv")};
    const std::string sameAsInput =
        "Result file name cannot be the same as one of the files in the list of files to join.";
    struct Case {
        std::string target;
        std::string message;
    };
    // The cases are a "./" spelling of a.csv, the link to b.csv, and a ".." path back into the
    // same directory that reaches the open file. The open-file message quotes the target as it was
    // spelled. A new file gives an empty message, which means accepted.
    const std::vector<Case> cases = {
        {dir.Path() + "/./a.csv", sameAsInput},
        {dir.File("link.csv"), sameAsInput},
        {dir.Path() + "/../" + dir.Path().substr(dir.Path().rfind('/') + 1) + "/open.csv",
         "Unable to create join file: \n" + dir.Path() + "/../" + dir.Path().substr(dir.Path().rfind('/') + 1) +
             "/open.csv\n\nIf the file is open, please close it and try again."},
        {dir.File("new.csv"), ""},
    };
    for (const Case& c : cases) {
        request.targetPath = c.target;
        EXPECT_EQ(CheckJoinOutput(request, open), c.message) << c.target;
    }
    // The refused files were never written.
    EXPECT_EQ(ReadFileBytes(dir.File("a.csv")), "1\n");
    EXPECT_EQ(ReadFileBytes(dir.File("open.csv")), "3\n");
}

// A shell whose pending Join Files request is the test's.
class JoinShell : public testutil::FakeShell {
public:
    bool PendingJoinRule(const std::string& path, CParsingRule& rule) override
    {
        // The rule is given out only for the parked request's own target path, and other paths
        // report nothing.
        if (!pending || pending->targetPath != path) {
            return false;
        }
        rule = pending->rule;
        return true;
    }
    std::shared_ptr<JoinFilesInfo> TakePendingJoin(const std::string& path) override
    {
        if (!pending || pending->targetPath != path) {
            return nullptr;
        }
        // std::exchange hands the request over and clears it, so a second take for the same path
        // returns null.
        return std::exchange(pending, nullptr);
    }
    std::shared_ptr<JoinFilesInfo> pending;
};

class JoinOutputDocumentTest : public ::testing::Test {
protected:
    // The fixture installs the scripted message boxes for the test's lifetime, gives the shell
    // default parsing rules and creates the context folder under the temporary directory.
    JoinOutputDocumentTest() : scopedBoxes(&boxes)
    {
        shell.settings.SetDefaultParsingRules();
        shell.settings.ContextFolder = dir.File("context");
        ::mkdir(shell.settings.ContextFolder.c_str(), 0700);
    }
    // Posted messages are delivered before the members, the shell and the message boxes among
    // them, are destroyed.
    ~JoinOutputDocumentTest() override { platform::DeliverPostedMessages(); }

    // Parks a horizontal join of `rowsA` and `rowsB` rows, each input starting with `lead`, writes the
    // placeholder and opens it.
    std::unique_ptr<CVantrelDoc> OpenPlaceholder(int rowsA, int rowsB, const std::string& lead = {})
    {
        auto request = std::make_shared<JoinFilesInfo>();
        const std::pair<const char*, int> inputs[] = {{"a.csv", rowsA}, {"b.csv", rowsB}};
        for (const auto& [name, rows] : inputs) {
            std::string bytes = lead;
            for (int i = 1; i <= rows; ++i) {
                // The first character of the name starts each row, so a.csv holds "a1,10", "a2,20"
                // and so on, each ending in CR LF and preceded by lead.
                bytes += std::string(name, 1) + std::to_string(i) + "," + std::to_string(i * 10) + "\r\n";
            }
            testutil::WriteBytes(dir.File(name), bytes);
            auto file = std::make_unique<CFileToJoinInfo>();
            file->path = dir.File(name);
            // Each input records its size in bytes, lead included.
            file->size = static_cast<int64_t>(bytes.size());
            request->files.push_back(std::move(file));
        }
        request->targetPath = dir.File("joined.csv");
        request->mode = kJoinHorizontally;
        request->rule = kComma;
        std::string message;
        EXPECT_TRUE(WriteJoinPlaceholder(request->targetPath, &message)) << message;
        // The request is parked before the open, so that opening the placeholder path can find its
        // pending rule and request.
        shell.pending = request;
        auto doc = std::make_unique<CVantrelDoc>(&shell);
        EXPECT_TRUE(testutil::Answered(doc->OnOpenDocument(request->targetPath, false))) << boxes.LastText();
        return doc;
    }

    testutil::ScopedTempDir dir;
    JoinShell shell;
    platform::ScriptedMessageBox boxes;
    platform::ScopedMessageBoxService scopedBoxes;
};

TEST_F(JoinOutputDocumentTest, ViewsReadThePlaceholderWhileTheJoinRunsThenTheJoinedRows)
{
    std::unique_ptr<CVantrelDoc> doc = OpenPlaceholder(10, 12);
    ASSERT_NE(doc, nullptr);
    // Opening the placeholder marks the document as waiting for its join.
    EXPECT_EQ(doc->operationCode.load(), OP_JOIN_PENDING);
    EXPECT_EQ(testutil::DocumentRows(*doc, 1, 1), (testutil::Rows{{kJoinInProgressText}}));

    std::shared_ptr<JoinFilesInfo> request = shell.TakePendingJoin(doc->GetPathName());
    ASSERT_NE(request, nullptr);
    // The request can be taken only once, which keeps a second start from running the same join.
    EXPECT_EQ(shell.TakePendingJoin(doc->GetPathName()), nullptr) << "a second start finds nothing to take";
    testutil::RecordingWindow view;
    ASSERT_TRUE(LaunchJoinFiles(*doc, request, view.Handle()));
    // The UI thread keeps painting (counts from index snapshots, rows through its own reader) until the
    // completion arrives; the worker never touches the document's handles, index or counts.
    int paints = 0;
    // The wait is bounded at 60 seconds so that a lost completion fails the test instead of
    // hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    RowView row;
    while (view.Find(ids::WM_JOIN_FILES_DONE).empty() && std::chrono::steady_clock::now() < deadline) {
        {
            const DocumentIndex::SnapshotPtr index = doc->fileIndex.Snap();
            // Throughout the run the index still describes the one-row placeholder, not the file
            // being written.
            EXPECT_EQ(index->rowCount, 1);
        }
        ASSERT_TRUE(doc->ViewRows().Read(1, row));
        EXPECT_EQ(row.Cell(1).View(), kJoinInProgressText);
        ++paints;
        platform::DeliverPostedMessages();
    }
    const auto done = view.Find(ids::WM_JOIN_FILES_DONE);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done.front()->wParam, 1);
    EXPECT_GT(paints, 0);
    auto* completion = dynamic_cast<OperationCompletion*>(done.front()->payload.get());
    ASSERT_NE(completion, nullptr);
    auto* report = completion->Report<JoinFilesReport>();
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(report->request, request);

    std::string message;
    // Only after FinishJoinFiles on this thread does the document take over the joined file and
    // leave its pending state.
    ASSERT_TRUE(FinishJoinFiles(*doc, *request, true, &message)) << message;
    EXPECT_EQ(doc->operationCode.load(), OP_NONE);
    {
        const DocumentIndex::SnapshotPtr index = doc->fileIndex.Snap();
        // The shorter input, with 10 rows, bounds the result, and each input adds two columns.
        EXPECT_EQ(index->rowCount, 10);
        EXPECT_EQ(index->columnCount, 4);
    }
    ASSERT_TRUE(doc->ViewRows().Read(10, row));
    EXPECT_EQ(row.Cell(3).View(), "b10") << "the views read the joined file after the swap";
    const testutil::Rows rows = testutil::DocumentRows(*doc, 1, 10);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"a1", "10", "b1", "10"}));
    EXPECT_EQ(rows[9], (std::vector<std::string>{"a10", "100", "b10", "100"}));
    // The File Properties pane reads what a scan of the joined file would have found.
    EXPECT_EQ(GetUniformPropertyText(doc.get()), "Yes");
    // The inputs' CR LF line ends carry into the joined file.
    EXPECT_EQ(GetLineEndingPropertyText(doc.get()), "Windows (CRLF)");
    testutil::ExpectIndexSound(*doc, static_cast<int64_t>(ReadFileBytes(request->targetPath).size()));
    // 12 rows of b.csv against 10 of a.csv: the user is warned that not all rows were joined.
    EXPECT_TRUE(JoinLeftRowsOut(*request));
}

// Inputs that start with a UTF-8 byte-order mark: the joined file starts with the first one's, and the
// document that takes the file over shows neither mark in a cell.
TEST_F(JoinOutputDocumentTest, TheJoinedDocumentShowsNoByteOrderMark)
{
    const std::string mark = "\xEF\xBB\xBF";
    std::unique_ptr<CVantrelDoc> doc = OpenPlaceholder(2, 2, mark);
    ASSERT_NE(doc, nullptr);
    std::shared_ptr<JoinFilesInfo> request = shell.TakePendingJoin(doc->GetPathName());
    ASSERT_NE(request, nullptr);
    {
        // The join runs here on the test thread with a stop token that is never triggered, so the
        // outcome depends only on the inputs.
        std::unique_ptr<PlainFileReader> rows = MakeJoinFilesSource(*request);
        std::stop_source stop;
        OperationContext context(
            stop.get_token(), shell.settings, doc->memoryMonitor, [] {}, [](int32_t) {});
        ASSERT_EQ(JoinFilesRun(*request, *rows, context).kind, OutcomeKind::Completed) << request->message;
    }
    std::string message;
    ASSERT_TRUE(FinishJoinFiles(*doc, *request, true, &message)) << message;
    const std::string bytes = ReadFileBytes(request->targetPath);
    // Only the first input's mark starts the file, and the second input's mark appears nowhere in
    // the rows.
    EXPECT_EQ(bytes, mark + "a1,10,b1,10\r\na2,20,b2,20\r\n");
    EXPECT_EQ(testutil::DocumentRows(*doc, 1, 2), (testutil::Rows{{"a1", "10", "b1", "10"}, {"a2", "20", "b2", "20"}}));
    testutil::ExpectIndexSound(*doc, static_cast<int64_t>(bytes.size()));
}

TEST_F(JoinOutputDocumentTest, AFailedJoinShowsItsFailureText)
{
    std::unique_ptr<CVantrelDoc> doc = OpenPlaceholder(3, 3);
    ASSERT_NE(doc, nullptr);
    std::shared_ptr<JoinFilesInfo> request = shell.TakePendingJoin(doc->GetPathName());
    ASSERT_NE(request, nullptr);
    std::stop_source stop;
    // Stopping before the run starts makes it end as Cancelled with its message set.
    stop.request_stop();
    std::unique_ptr<PlainFileReader> rows = MakeJoinFilesSource(*request);
    OperationContext context(
        stop.get_token(), shell.settings, doc->memoryMonitor, [] {}, [](int32_t) {});
    EXPECT_EQ(JoinFilesRun(*request, *rows, context).kind, OutcomeKind::Cancelled);
    EXPECT_EQ(request->message, "Join canceled by user.");

    std::string message;
    // Passing false takes the failure path. The document leaves its pending state and shows only
    // kJoinFailedText, so asking for rows 1 to 5 returns a single row.
    ASSERT_TRUE(FinishJoinFiles(*doc, *request, false, &message)) << message;
    EXPECT_EQ(doc->operationCode.load(), OP_NONE);
    EXPECT_EQ(testutil::DocumentRows(*doc, 1, 5), (testutil::Rows{{kJoinFailedText}}));
}

// A cancel that lands before the worker begins the join brings back no report: the placeholder must
// not stay in the output, which ends as a cancel during the join leaves it (the test above).
TEST_F(JoinOutputDocumentTest, ACancelBeforeTheJoinBeganLeavesJoinFailedToo)
{
    std::unique_ptr<CVantrelDoc> doc = OpenPlaceholder(3, 3);
    ASSERT_NE(doc, nullptr);
    std::shared_ptr<JoinFilesInfo> request = shell.TakePendingJoin(doc->GetPathName());
    ASSERT_NE(request, nullptr);
    // Before settling, the target still holds the placeholder's text.
    ASSERT_EQ(ReadFileBytes(request->targetPath), kJoinInProgressText);
    // With no report to deliver, settling the join as Cancelled sets the cancel message and
    // overwrites the placeholder with the failure text.
    SettleUnreportedJoin(*request, OutcomeKind::Cancelled);
    EXPECT_EQ(request->message, "Join canceled by user.");
    EXPECT_EQ(ReadFileBytes(request->targetPath), kJoinFailedText);

    std::string message;
    ASSERT_TRUE(FinishJoinFiles(*doc, *request, false, &message)) << message;
    EXPECT_EQ(doc->operationCode.load(), OP_NONE);
    EXPECT_EQ(testutil::DocumentRows(*doc, 1, 5), (testutil::Rows{{kJoinFailedText}}));
}

// What a document knows of the file it reads once it took over a file written for it.
struct AdoptedState {
    // Several fields start at values a document that has just taken over a file should not report,
    // such as mismatch, modified and edits true and trailingBytes -1.
    int32_t ruleType = 0;
    std::string separator;
    int32_t rows = 0;
    int32_t columns = 0;
    bool scanComplete = false;
    ScanState scanState = SCAN_IDLE;
    int64_t trailingBytes = -1;
    int64_t indexedBytes = 0;
    int64_t crlf = 0;
    ColumnConsistency consistency = ColumnConsistency::kUnknown;
    bool mismatch = true;
    bool sideCarChanged = false;
    bool identityIsTheFiles = false;
    bool readsItsPath = false;
    bool modified = true;
    bool edits = true;
};

AdoptedState StateOf(const CVantrelDoc& doc)
{
    AdoptedState state;
    state.ruleType = doc.rule.type;
    state.separator = doc.rule.GetSeparator();
    const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
    state.rows = index->rowCount;
    state.columns = index->columnCount;
    state.scanComplete = index->scanComplete;
    state.scanState = index->scanState;
    state.trailingBytes = index->trailingBytes;
    // Summing the segments' lengths gives the bytes the index covers, which is compared with the
    // file size.
    for (const CSegmentOffset& segment : index->segments) {
        state.indexedBytes += segment.byteLength;
    }
    state.crlf = index->eolCounts.crlf;
    state.consistency = doc.fileIndex.ColumnConsistency();
    state.mismatch = doc.indexMismatchFound.load();
    state.sideCarChanged = doc.context.changed;
    // This reads whether the side-car's recorded identity matches the file on disk.
    state.identityIsTheFiles = doc.context.FileUnchangedOnDisk();
    state.readsItsPath = doc.mainFile.Path() == doc.GetPathName();
    state.modified = doc.IsModified();
    state.edits = doc.overlay.HasEdits();
    return state;
}

// Save and Join Files both end with the document taking over a file just written: whichever wrote it,
// the document is left knowing the same of it (its rule, its index, the side-car's identity, the flags),
// and a mismatch a reader found in the replaced file's index is forgotten with that index.
TEST_F(JoinOutputDocumentTest, SaveAndJoinLeaveTheDocumentAlike)
{
    std::unique_ptr<CVantrelDoc> joined = OpenPlaceholder(4, 4);
    ASSERT_NE(joined, nullptr);
    std::shared_ptr<JoinFilesInfo> request = shell.TakePendingJoin(joined->GetPathName());
    ASSERT_NE(request, nullptr);
    {
        std::unique_ptr<PlainFileReader> rows = MakeJoinFilesSource(*request);
        std::stop_source stop;
        OperationContext context(
            stop.get_token(), shell.settings, joined->memoryMonitor, [] {}, [](int32_t) {});
        ASSERT_EQ(JoinFilesRun(*request, *rows, context).kind, OutcomeKind::Completed) << request->message;
    }
    // The mismatch flag is set before the takeover so the test can show that adopting the joined
    // file clears it.
    joined->indexMismatchFound = true;
    std::string message;
    ASSERT_TRUE(FinishJoinFiles(*joined, *request, true, &message)) << message;
    const std::string bytes = ReadFileBytes(request->targetPath);

    // The same bytes opened with one cell edited back to what it was, then saved under another name.
    testutil::WriteBytes(dir.File("source.csv"), bytes);
    auto saved = std::make_unique<CVantrelDoc>(&shell);
    ASSERT_TRUE(testutil::Answered(saved->OnOpenDocument(dir.File("source.csv"), false))) << boxes.LastText();
    // If opening did not finish the scan, a scan thread is run and polled every millisecond until
    // it stops, so both documents are compared with complete indexes.
    if (!saved->fileIndex.Snap()->scanComplete) {
        ASSERT_TRUE(saved->StartScanThread());
        while (saved->ScanThreadActive()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        saved->StopScanThread();
    }
    // Writing "a1" back into cell (1,1), which already holds it, makes an edit that leaves the
    // bytes the same. Setting the modified flag as well makes Save run a real write.
    std::string edited = "a1";
    ASSERT_TRUE(saved->UpdateCellText(1, 1, edited));
    saved->SetModifiedFlag(true);
    // Save should also forget this mismatch: the join's flag is false after the takeover, and the
    // two states must match.
    saved->indexMismatchFound = true;
    const SaveRequest save = MakeSaveRequest(*saved, dir.File("saved.csv"), nullptr);
    Outcome outcome;
    {
        RowSource rows(saved->ReadView());
        std::stop_source stop;
        OperationContext context(
            stop.get_token(), shell.settings, saved->memoryMonitor, [] {}, [](int32_t) {});
        outcome = SaveRun(save, rows, context);
    }
    ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
    ASSERT_TRUE(testutil::Answered(FinishSave(*saved, *static_cast<SaveReport*>(outcome.report.get()))))
        << boxes.LastText();
    // The saved file's bytes equal the joined file's, so any difference in state comes from the
    // takeover and not from the contents.
    ASSERT_EQ(ReadFileBytes(dir.File("saved.csv")), bytes);
    // Save writes the side-car at once; the join's is written when its document closes.
    ASSERT_TRUE(joined->SaveContextFile());

    const AdoptedState fromJoin = StateOf(*joined);
    const AdoptedState fromSave = StateOf(*saved);
    // Fixed values are checked first: 4 rows of each input joined side by side give 4 rows and 4
    // columns, and the index covers the whole file.
    EXPECT_EQ(fromJoin.rows, 4);
    EXPECT_EQ(fromJoin.columns, 4);
    EXPECT_EQ(fromJoin.indexedBytes, static_cast<int64_t>(bytes.size()));
    EXPECT_FALSE(fromJoin.mismatch);
    EXPECT_TRUE(fromJoin.identityIsTheFiles);
    EXPECT_EQ(fromJoin.ruleType, fromSave.ruleType);
    EXPECT_EQ(fromJoin.separator, fromSave.separator);
    EXPECT_EQ(fromJoin.rows, fromSave.rows);
    EXPECT_EQ(fromJoin.columns, fromSave.columns);
    EXPECT_EQ(fromJoin.scanComplete, fromSave.scanComplete);
    EXPECT_EQ(fromJoin.scanState, fromSave.scanState);
    EXPECT_EQ(fromJoin.trailingBytes, fromSave.trailingBytes);
    EXPECT_EQ(fromJoin.indexedBytes, fromSave.indexedBytes);
    EXPECT_EQ(fromJoin.crlf, fromSave.crlf);
    EXPECT_EQ(fromJoin.consistency, fromSave.consistency);
    EXPECT_EQ(fromJoin.mismatch, fromSave.mismatch) << "a mismatch of the replaced index stays after Save";
    EXPECT_EQ(fromJoin.sideCarChanged, fromSave.sideCarChanged);
    EXPECT_EQ(fromJoin.identityIsTheFiles, fromSave.identityIsTheFiles);
    EXPECT_EQ(fromJoin.readsItsPath, fromSave.readsItsPath);
    EXPECT_EQ(fromJoin.modified, fromSave.modified);
    EXPECT_EQ(fromJoin.edits, fromSave.edits);
}

}  // namespace
