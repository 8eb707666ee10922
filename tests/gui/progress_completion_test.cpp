// Progress on the status bar and the completion handlers, driven by posted payloads.
#include <fstream>

#include "engine/common/string_utils.h"
#include "engine/document/operation_launcher.h"
#include "platform/ids.h"
#include "platform/messaging.h"
#include "shell/properties_pane.h"
#include "tests/gui/shell_fixture.h"

namespace {

using platform::IDNO;
using platform::IDYES;
using platform::MB_ICONERROR;
using platform::MB_ICONINFORMATION;
using platform::MB_ICONWARNING;
using platform::MB_YESNO;

// Fixture for the completion handlers: each test starts the shell and then drives the main frame
// only through posted messages, so every handler runs the same way it does for a worker thread.
class Completion : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // A fatal failure here stops the test before its body runs, so no test posts to a frame
        // that never started.
        ASSERT_TRUE(Start());
    }

    // Posts to the main frame as a worker does and delivers on this (the UI) thread.
    void Post(uint32_t message, int64_t wParam, std::unique_ptr<platform::MessagePayload> payload)
    {
        // The payload's ownership moves into the queue. Because this ASSERT sits in a void helper,
        // a failed post only returns from the helper, and delivery is then skipped.
        ASSERT_TRUE(platform::PostMessage(Frame().Handle(), message, wParam, std::move(payload)));
        // Delivering straight after posting runs the handler before the caller's next EXPECT, so
        // each check sees the state that handler left.
        platform::DeliverPostedMessages();
    }

    // The percent travels in wParam and the document id in the payload. The handler matches that
    // id against the active document.
    void PostProgress(int64_t percent, DocumentId document)
    {
        Post(ids::WM_SCAN_PROGRESS, percent, std::make_unique<DocumentIdPayload>(document));
    }

    // Posts the completion of `operation` as the launcher does.
    void PostDone(OperationCode operation, OutcomeKind kind, std::unique_ptr<OperationReport> report,
                  std::string text = {})
    {
        // The completion record bundles the operation code with its outcome; the report and the
        // text are moved in, so the caller's pointer is empty afterwards.
        auto completion = std::make_unique<OperationCompletion>();
        completion->operation = operation;
        completion->outcome = Outcome{kind, std::move(text), std::move(report)};
        // Each operation has its own completion message, looked up through MessagesOf. wParam is 1
        // only for Completed; Cancelled and Failed both send 0.
        Post(MessagesOf(operation).completion, kind == OutcomeKind::Completed ? 1 : 0, std::move(completion));
    }

    // Builds a report with only the operation name and result path filled in; the caller sets any
    // other field it needs on the returned report.
    static std::unique_ptr<FileOperationReport> FileResult(std::string name, std::string path)
    {
        auto report = std::make_unique<FileOperationReport>();
        report->operationName = std::move(name);
        report->resultPath = std::move(path);
        return report;
    }

    // The bar exists only while progress is on show; the first test expects it to be removed again
    // at 100.
    bool ProgressShown() const { return app->MainWindow()->ProgressBar() != nullptr; }

    // Cut has taken `area` of `source` and nothing was pasted yet.
    void Cut(const FakeDocument& source, const CellRect& area)
    {
        // Reset comes first so nothing from an earlier cut or copy leaks into this record. inUse
        // marks the record as held by a running operation, and the completion tests expect it to
        // be cleared.
        Frame().cutCopy.Reset();
        Frame().cutCopy.sourceDocument = source.Id();
        Frame().cutCopy.sourceArea = area;
        Frame().cutCopy.cut = true;
        Frame().cutCopy.inUse = true;
    }

    // The report of the fill that the paste of one cut cell over A1:D4 of `target` started.
    static std::unique_ptr<FillReport> CutCellFilledOver(const FakeDocument& target)
    {
        auto fill = std::make_unique<FillReport>();
        fill->document = target.Id();
        // CellRect is read as {left column, top row, right column, bottom row}: a cut of {2, 3, 2,
        // 3} later shows up as an edit at column 2, row 3. So {1, 1, 4, 4} is A1:D4, and its four
        // rows match rowsProcessed.
        fill->rect = {1, 1, 4, 4};
        fill->rowsProcessed = 4;
        fill->completesCut = true;  // started by the paste of the cut cell
        return fill;
    }
};

// The bar and the label differ near the end: at 99 the bar holds 99 while the label already reads
// "100 %". At 100, the bar and the label are both removed instead of being set to full.
TEST_F(Completion, ProgressBarGoesThroughZeroFiftyNinetyNineAndHundred)
{
    FakeDocument& document = documents.Add(Path("a.csv"));
    PostProgress(0, document.Id());
    ASSERT_TRUE(ProgressShown());
    EXPECT_EQ(Frame().ProgressBar()->value(), 0);
    EXPECT_EQ(Frame().ProgressLabel()->text(), "0 %");
    PostProgress(50, document.Id());
    EXPECT_EQ(Frame().ProgressBar()->value(), 50);
    EXPECT_EQ(Frame().ProgressLabel()->text(), "50 %");
    PostProgress(99, document.Id());
    EXPECT_EQ(Frame().ProgressBar()->value(), 99);
    EXPECT_EQ(Frame().ProgressLabel()->text(), "100 %");
    PostProgress(100, document.Id());
    EXPECT_FALSE(ProgressShown());
    EXPECT_EQ(Frame().ProgressLabel(), nullptr);
}

TEST_F(Completion, ProgressOfOtherDocumentsAndClosedDocumentsIsDropped)
{
    // Progress is shown only for the active document, so the background document's 30 % below must
    // not create a bar.
    FakeDocument& background = documents.Add(Path("b.csv"));
    const DocumentId backgroundId = background.Id();
    FakeDocument& active = documents.Add(Path("a.csv"));  // opened last: active
    PostProgress(30, backgroundId);
    EXPECT_FALSE(ProgressShown());
    // A late message of a closed document never matches a document opened after it.
    const DocumentId closedId = active.Id();
    active.OnCloseDocument();
    FakeDocument& reopened = documents.Add(Path("a.csv"));
    // Ids are not reused, which is why a late message carrying closedId cannot reach the reopened
    // document of the same path.
    EXPECT_NE(reopened.Id(), closedId);
    PostProgress(30, closedId);
    EXPECT_FALSE(ProgressShown());
    // -1 stands for the document's stored percent (a view taking the focus asks for it).
    reopened.storedPercent = 64;
    // WM_REFRESH_PROGRESS with wParam -1 takes the percent from the document itself. Here that is
    // 64, so the label reads "64 %".
    Post(ids::WM_REFRESH_PROGRESS, -1, std::make_unique<DocumentIdPayload>(reopened.Id()));
    ASSERT_TRUE(ProgressShown());
    EXPECT_EQ(Frame().ProgressLabel()->text(), "64 %");
}

// Records the sizes the frame puts in the File Properties pane.
class SizeRecordingPane : public PropertiesPaneRef {
public:
    // The pane reports whichever id the test sets in `shown`; the frame compares it with the
    // join's output to decide whether to set a size.
    DocumentId ShownDocument() const override { return shown; }
    // The three refresh hooks do nothing, so only SetFileSize leaves a trace.
    void RefreshRowColumnProperties(DocumentRef& /*document*/) override {}
    void RefreshRuleProperties(DocumentRef& /*document*/) override {}
    void RebuildBookmarkProperties(DocumentRef& /*document*/) override {}
    // Records each call in order as (document id, bytes), so a test can see both whether the size
    // was set and for which document.
    void SetFileSize(DocumentRef& document, std::uint64_t bytes) override { sizes.emplace_back(document.Id(), bytes); }
    DocumentId shown = 0;
    std::vector<std::pair<DocumentId, std::uint64_t>> sizes;
};

TEST_F(Completion, JoinProgressShowsTheSizeTheJoinReports)
{
    SizeRecordingPane pane;
    Frame().SetPropertiesPane(&pane);
    FakeDocument& output = documents.Add(Path("joined.csv"));
    output.operationCode = OP_JOIN_FILES;
    // 123456 is the size the join itself reports; the pane must receive exactly this value, not
    // the size of any file on disk.
    output.joinOutputBytes = 123456;
    // A file named like the old temporary output says nothing about this join.
    std::ofstream(Path("joined.csv") + ".temp") << "stale";
    struct Case {
        const char* what;
        int operation;
        bool shown;
        bool sizeSet;
    };
    const Case cases[] = {
        {"the join's output shown in the pane", OP_JOIN_FILES, true, true},
        {"the pane shows another document", OP_JOIN_FILES, false, false},
        {"another operation", OP_SORT, true, false},
    };
    for (const Case& c : cases) {
        pane.sizes.clear();
        // Adding 1000 gives an id that is not the output's, so the pane counts as showing some
        // other document.
        pane.shown = c.shown ? output.Id() : output.Id() + 1000;
        output.operationCode = c.operation;
        // A join progress message at 40 %. The size is expected only when the pane shows the
        // output and the document's operation is still OP_JOIN_FILES.
        Post(ids::WM_JOIN_PROGRESS, 40, std::make_unique<DocumentIdPayload>(output.Id()));
        if (c.sizeSet) {
            EXPECT_EQ(pane.sizes, (std::vector<std::pair<DocumentId, std::uint64_t>>{{output.Id(), 123456u}}))
                << c.what;
        } else {
            EXPECT_TRUE(pane.sizes.empty()) << c.what;
        }
    }
    // Hands the frame back its own properties window, so it keeps no pointer to the stack-local
    // pane once this test returns.
    Frame().SetPropertiesPane(Frame().PropertiesWnd());
}

TEST_F(Completion, ProgressWithoutGridViewsChangesNothing)
{
    FakeDocument& document = documents.Add(Path("a.csv"));
    // With no grid view open, a progress message must leave the status bar without a bar.
    Frame().OpenGridViewCount = 0;
    PostProgress(10, document.Id());
    EXPECT_FALSE(ProgressShown());
}

// Each case posts one file-operation completion and then checks the exact message boxes (text and
// flags, in order) and whether the result file was opened.
TEST_F(Completion, FileOperationOutcomesShowTheirExactMessages)
{
    const std::string result = WriteFile("result.csv", "a,b\n");
    const std::string empty = WriteFile("empty.csv", "");
    const std::string missing = Path("missing.csv");
    constexpr auto kCompleted = OutcomeKind::Completed;
    constexpr auto kCancelled = OutcomeKind::Cancelled;
    constexpr auto kFailed = OutcomeKind::Failed;
    struct Case {
        OutcomeKind kind;
        OperationCode operation;
        std::string name;  // empty: the body gave no report (it threw)
        std::string path;
        std::string text;     // the outcome's text
        std::string message;  // the report's success message (warning icon) and note
        std::string note;
        std::vector<int> answers;
        std::vector<std::string> texts;
        std::vector<unsigned> flags;
        bool opensResult;
    };
    // The expected texts below have one blank line before the reason both when the outcome's text
    // starts with "\n" (this value) and when it does not (the deduplicate case).
    const std::string memory = std::string("\n") + kMemoryLimitMessage;
    const Case cases[] = {
        {kCompleted, OP_SORT, "Sort", result, "", "", "", {}, {}, {}, true},
        {kCompleted,
         OP_SORT,
         "Sort",
         empty,
         "",
         "",
         "",
         {},
         {"Sort done. Result file is empty."},
         {MB_ICONWARNING},
         false},
        {kCompleted,
         OP_EXTRACT,
         "Convert",
         missing,
         "",
         "",
         "",
         {},
         {"Convert done. Result file is empty."},
         {MB_ICONWARNING},
         false},
        {kFailed,
         OP_EXTRACT,
         "Extract",
         missing,
         "",
         "",
         "",
         {},
         {"Extract failed to complete or operation canceled."},
         {MB_ICONWARNING},
         false},
        {kCancelled,
         OP_SHUFFLE,
         "Randomize rows",
         empty,
         memory,
         "",
         "",
         {},
         {"Randomize rows failed to complete or operation canceled.\n\n" + std::string(kMemoryLimitMessage)},
         {MB_ICONWARNING},
         false},
        {kCancelled,
         OP_SORT,
         "Sort",
         result,
         memory,
         "",
         "",
         {IDNO},
         {"Sort failed to complete or operation canceled.\n\n" + std::string(kMemoryLimitMessage) +
          "\n\nA partial result file has been created.\nOpen partial result file?"},
         {MB_ICONWARNING | MB_YESNO},
         false},
        {kFailed,
         OP_EXTRACT,
         "Extract",
         result,
         "",
         "",
         "",
         {IDYES},
         {"Extract failed to complete or operation canceled.\n\nA partial result file has been created.\nOpen "
          "partial result file?"},
         {MB_ICONWARNING | MB_YESNO},
         true},
        {kCompleted,
         OP_EXTRACT,
         "Extract",
         result,
         "",
         "Some rows were too long.",
         "Note: filter used.",
         {},
         {"Some rows were too long.", "Note: filter used."},
         {MB_ICONWARNING, MB_ICONINFORMATION},
         true},
        // A body that threw leaves no report: the operation is still named and the reason shown.
        {kFailed,
         OP_DEDUPLICATE,
         "",
         "",
         "Not enough memory to complete the operation.",
         "",
         "",
         {},
         {"Deduplicate failed to complete or operation canceled.\n\nNot enough memory to complete the operation."},
         {MB_ICONWARNING},
         false},
    };
    // Boxes and the list of opened documents are cleared for each case, so every check sees only
    // the calls made by that case's completion.
    for (const Case& c : cases) {
        boxes.Clear();
        documents.opened.clear();
        // Answers are queued in the order the boxes will ask. A case that expects a yes/no box
        // supplies exactly one answer.
        for (int answer : c.answers) {
            boxes.PushAnswer(answer);
        }
        std::unique_ptr<FileOperationReport> report;
        // An empty name stands for a body that threw, so the completion is posted with a null
        // report and must fall back to the operation's own name.
        if (!c.name.empty()) {
            report = FileResult(c.name, c.path);
            report->message = c.message;
            report->note = c.note;
        }
        PostDone(c.operation, c.kind, std::move(report), c.text);
        const auto calls = boxes.Calls();
        // ASSERT stops the case here when the box count differs, so the index loop below never
        // reads past the expected texts or flags.
        ASSERT_EQ(calls.size(), c.texts.size()) << c.name;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].text, c.texts[i]);
            EXPECT_EQ(calls[i].flags, c.flags[i]) << calls[i].text;
        }
        EXPECT_EQ(!documents.opened.empty(), c.opensResult) << c.name;
        // The opened result is closed again so the next case starts with it closed, not open; an
        // open result would be reloaded in place instead of opened.
        if (DocumentRef* open = documents.FindOpenDocument(c.path)) {
            open->OnCloseDocument();
        }
    }
}

TEST_F(Completion, AResultAlreadyOpenIsReloadedInPlace)
{
    const std::string result = WriteFile("result.csv", "a,b\n");
    // A second document is added after this one, so the result is no longer the active document
    // before the completion arrives.
    FakeDocument& open = documents.Add(result);
    documents.Add(Path("other.csv"));
    documents.opened.clear();
    PostDone(OP_SORT, OutcomeKind::Completed, FileResult("Sort", result));
    // The open result is reloaded in place: no new document is opened, the hint tells the views to
    // refresh, and the reloaded document becomes active again.
    EXPECT_EQ(open.reloads, 1);
    EXPECT_TRUE(documents.opened.empty());
    EXPECT_EQ(open.hints, std::vector<int>{ids::HINT_RESULT_RELOADED});
    EXPECT_EQ(Frame().ActiveDocument(), &open);
    // A reload that fails shows its message and closes the document.
    open.reloadOk = false;
    open.reloadMessage = "Unable to open file.";
    PostDone(OP_SORT, OutcomeKind::Completed, FileResult("Sort", result));
    EXPECT_EQ(boxes.LastText(), "Unable to open file.");
    EXPECT_EQ(documents.FindOpenDocument(result), nullptr);
}

TEST_F(Completion, DeduplicateOffersTheDuplicatesAndNeverDropsUnsavedEdits)
{
    const std::string result = WriteFile("dedup.csv", "a\n");
    const std::string duplicates = WriteFile("dups.csv", "a\n");
    FakeDocument& dupDoc = documents.Add(duplicates);
    // Builds a fresh report each time it is called, because every PostDone takes ownership of the
    // report it is given.
    auto dedupResult = [&] {
        auto report = FileResult("Deduplicate", result);
        report->message = "2 duplicate rows removed.";
        report->messageIcon = ResultMessageIcon::Information;
        report->secondResultPath = duplicates;
        return report;
    };
    // The duplicates file is already open with unsaved edits, so the handler has to ask about them
    // before it closes that document.
    dupDoc.modified = true;
    dupDoc.saveModifiedAnswer = false;  // the user keeps the edited document
    boxes.PushAnswer(IDNO);
    PostDone(OP_DEDUPLICATE, OutcomeKind::Completed, dedupResult());
    EXPECT_EQ(boxes.LastText(), "2 duplicate rows removed.");
    // The report's message is shown with its information icon as a yes/no question; the queued
    // IDNO declines opening the duplicates file.
    EXPECT_EQ(boxes.Calls().back().flags, MB_YESNO | MB_ICONINFORMATION);
    // Exactly one save-modified question was asked. Because saveModifiedAnswer is false, the
    // document stays open and keeps its edits.
    EXPECT_EQ(dupDoc.saveModifiedQuestions, 1);
    EXPECT_NE(documents.FindOpenDocument(duplicates), nullptr);
    EXPECT_TRUE(dupDoc.modified);
    // Unmodified, it is closed; Yes instead opens (here reloads) it.
    dupDoc.modified = false;
    boxes.PushAnswer(IDNO);
    PostDone(OP_DEDUPLICATE, OutcomeKind::Completed, dedupResult());
    EXPECT_EQ(documents.FindOpenDocument(duplicates), nullptr);
    boxes.PushAnswer(IDYES);
    documents.opened.clear();
    PostDone(OP_DEDUPLICATE, OutcomeKind::Completed, dedupResult());
    EXPECT_NE(documents.FindOpenDocument(duplicates), nullptr);
}

TEST_F(Completion, SplitAsksAboutEditedPartsAndOffersFileOpenInTheResultFolder)
{
    const std::string part1 = Path("parts/part_1.csv");
    const std::string part2 = Path("parts/part_2.csv");
    // The first part is open with edits the user keeps; the second is open and unmodified, so only
    // the second may be closed by the split's completion.
    FakeDocument& kept = documents.Add(part1);
    kept.modified = true;
    kept.saveModifiedAnswer = false;
    const DocumentId keptId = kept.Id();
    FakeDocument& clean = documents.Add(part2);
    const DocumentId cleanId = clean.Id();
    int fileOpens = 0;
    // Counts runs of the File Open command, which the Yes answer to the split's question is
    // expected to trigger once.
    app->Commands().On(ids::ID_FILE_OPEN, [&fileOpens] { ++fileOpens; });
    boxes.PushAnswer(IDYES);
    auto split = std::make_unique<SplitReport>();
    split->sourceName = "big.csv";
    split->resultFolderPath = Path("parts/x");
    split->partPaths = {part1, part2};
    PostDone(OP_SPLIT_EQUALLY, OutcomeKind::Completed, std::move(split));
    EXPECT_NE(documents.FindById(keptId), nullptr);
    EXPECT_EQ(documents.FindById(cleanId), nullptr);
    EXPECT_EQ(boxes.LastText(),
              "Done splitting-up file: big.csv\nDo you wish to open one or more of the result files?");
    // The current directory becomes the parent of resultFolderPath: "parts/x" gives "parts/", with
    // a trailing separator.
    EXPECT_EQ(app->settings.CurrentDir, Path("parts") + "/");
    EXPECT_EQ(fileOpens, 1);

    boxes.Clear();
    auto failed = std::make_unique<SplitReport>();
    failed->sourceName = "big.csv";
    // A cancelled split with only sourceName set shows the failure text with a warning icon.
    PostDone(OP_SPLIT_EQUALLY, OutcomeKind::Cancelled, std::move(failed));
    EXPECT_EQ(boxes.LastText(), "Failed to split-up file: big.csv\nor operation canceled.");
    EXPECT_EQ(boxes.Calls().back().flags, MB_ICONWARNING);
}

TEST_F(Completion, ClipboardCopyPutsTheTextThereOrReportsTheFailure)
{
    documents.Add(Path("a.csv"));
    // A text of 1234567 characters; the check below compares only its length, and the status bar
    // shows that count with thousands separators.
    std::string text(1234567, 'x');
    auto copied = std::make_unique<ClipboardReport>();
    copied->text = text;
    PostDone(OP_COPY_SOURCE, OutcomeKind::Completed, std::move(copied));
    EXPECT_EQ(clipboard.GetText().size(), text.size());
    EXPECT_EQ(Frame().StatusText().toStdString(), "Bytes copied to Windows Clipboard: " + FormatWithThousands(1234567));

    struct Case {
        bool cut;
        bool outOfMemory;
        int64_t stopRow;
        std::string text;
    };
    // The stop row appears only for a cut that did not run out of memory. An out-of-memory copy
    // shows the memory message and ignores its stop row of 5, and a copy with neither flag shows
    // the generic text.
    const Case cases[] = {
        {false, true, 5, "Copy failed to complete.\n\n" + std::string(kMemoryLimitMessage)},
        {true, false, 1500, "Cut failed on row: " + FormatWithThousands(1500) + "."},
        {false, false, 0, "Copy canceled or operation failed."},
    };
    for (const Case& c : cases) {
        auto failure = std::make_unique<ClipboardFailureReport>();
        failure->cut = c.cut;
        failure->outOfMemory = c.outOfMemory;
        failure->stopRow = c.stopRow;
        PostDone(OP_COPY_SOURCE, OutcomeKind::Cancelled, std::move(failure));
        EXPECT_EQ(boxes.LastText(), c.text);
        EXPECT_EQ(boxes.Calls().back().flags, MB_ICONWARNING);
    }
}

TEST_F(Completion, InGridEditFailuresShowTheirExactMessages)
{
    FakeDocument& document = documents.Add(Path("a.csv"));
    const std::string partial =
        "\n\nWarning! Partial results of the failed operation exist.\nYou should 'Undo All Editing' before continuing.";
    {
        auto fill = std::make_unique<FillReport>();
        fill->name = "Fill";
        fill->document = document.Id();
        // Even with stopRow set, the fill's text has no row in it.
        fill->stopRow = 10;  // a fill never names its stop row
        PostDone(OP_FILL, OutcomeKind::Cancelled, std::move(fill));
        EXPECT_EQ(boxes.LastText(), "Fill canceled or operation failed.");
        EXPECT_EQ(boxes.Calls().back().flags, MB_ICONWARNING);
    }
    {
        auto paste = std::make_unique<PasteReport>();
        paste->name = "Paste";
        paste->target = paste->source = document.Id();
        paste->stopRow = 2500;
        PostDone(OP_PASTE, OutcomeKind::Failed, std::move(paste));
        // A failed paste names the row it stopped on, formatted with thousands separators.
        EXPECT_EQ(boxes.LastText(), "Paste failed on row: " + FormatWithThousands(2500) + ".");
    }
    {
        auto column = std::make_unique<ColumnOpReport>();
        column->kind = ColumnOpKind::kJoin;
        column->document = document.Id();
        column->outOfMemory = true;
        // Rows already processed mean the document was partly changed. The text therefore gains
        // the partial-results warning with an error icon, and the document is marked modified with
        // a columns-inserted hint.
        column->rowsProcessed = 3;
        PostDone(OP_SPLIT_JOIN_COLUMN, OutcomeKind::Cancelled, std::move(column));
        EXPECT_EQ(boxes.LastText(),
                  "Join Columns failed to complete.\n\n" + std::string(kMemoryLimitMessage) + partial);
        EXPECT_EQ(boxes.Calls().back().flags, MB_ICONERROR);
        EXPECT_TRUE(document.modified);
        EXPECT_EQ(document.hints.back(), ids::HINT_COLUMNS_INSERTED);
    }
    {
        auto column = std::make_unique<ColumnOpReport>();
        column->kind = ColumnOpKind::kSplit;
        column->document = document.Id();
        column->outOfMemory = true;
        PostDone(OP_SPLIT_JOIN_COLUMN, OutcomeKind::Cancelled, std::move(column));
        // This split sets no rowsProcessed, and its expected text ends at the memory message with
        // no partial-results warning.
        EXPECT_EQ(boxes.LastText(), "Split Column failed to complete.\n\n" + std::string(kMemoryLimitMessage));
    }
}

TEST_F(Completion, ASingleCutCellFilledIntoARangeCompletesTheCut)
{
    FakeDocument& source = documents.Add(Path("source.csv"));
    FakeDocument& target = documents.Add(Path("target.csv"));
    // The cut takes the single cell at column 2, row 3 of the source.
    Cut(source, {2, 3, 2, 3});
    PostDone(OP_FILL, OutcomeKind::Completed, CutCellFilledOver(target));
    ASSERT_EQ(source.edits.size(), 1u);
    EXPECT_EQ(source.edits[0].column, 2);
    EXPECT_EQ(source.edits[0].row, 3);
    // Completing the cut empties the taken cell with one edit, marks both files modified, and
    // clears the record so the cut cannot be pasted a second time.
    EXPECT_EQ(source.edits[0].text, "");
    EXPECT_TRUE(source.modified);
    EXPECT_TRUE(target.modified);
    EXPECT_FALSE(Frame().cutCopy.HasSource());
    EXPECT_FALSE(Frame().cutCopy.inUse);
}

// The completion lets go of the cut cell's file before emptying the cell; a file that refuses the edit all
// the same keeps its cell unmodified, and the cut stays pending instead of ending as a copy.
TEST_F(Completion, ACutCellWhoseFileRefusesTheEditStaysCut)
{
    FakeDocument& source = documents.Add(Path("source.csv"));
    FakeDocument& target = documents.Add(Path("target.csv"));
    // Runs the same cut-fill once with the edit taken and once refused, and expects different
    // outcomes for the source and the cut record.
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the edit refused" : "the edit taken");
        source.refuseEdits = refused;
        source.modified = false;
        source.edits.clear();
        Cut(source, {2, 3, 2, 3});
        std::unique_ptr<FillReport> fill = CutCellFilledOver(target);
        // After the move below, the fill report owns the only strong reference, so an expired weak
        // pointer shows the completion released that hold.
        auto hold = std::make_shared<int>(0);
        const std::weak_ptr<int> held = hold;
        fill->cutSourceHold = std::move(hold);
        PostDone(OP_FILL, OutcomeKind::Completed, std::move(fill));
        EXPECT_TRUE(held.expired()) << "the source's hold was let go";
        // A refused edit leaves the source untouched and the record still holding its source; in
        // both runs inUse is cleared and the target is modified.
        EXPECT_EQ(source.edits.size(), refused ? 0u : 1u);
        EXPECT_EQ(source.modified, !refused);
        EXPECT_EQ(Frame().cutCopy.HasSource(), refused) << "a refused cut stays pending";
        EXPECT_FALSE(Frame().cutCopy.inUse);
        EXPECT_TRUE(target.modified);
    }
}

TEST_F(Completion, AClearKeepsAPendingCutCell)
{
    // Cut A1, then Delete on B1:B5 of the same document: A1 keeps its text and stays cut.
    FakeDocument& document = documents.Add(Path("a.csv"));
    Cut(document, {1, 1, 1, 1});
    auto clear = std::make_unique<FillReport>();
    clear->name = "Delete";
    clear->document = document.Id();
    // Column 2, rows 1 to 5 (B1:B5), which does not include the cut cell A1.
    clear->rect = {2, 1, 2, 5};
    clear->rowsProcessed = 5;
    PostDone(OP_FILL, OutcomeKind::Completed, std::move(clear));
    EXPECT_TRUE(document.edits.empty()) << "the cut cell was emptied by a clear";
    EXPECT_TRUE(Frame().cutCopy.HasSource());
    EXPECT_TRUE(Frame().cutCopy.cut);
    EXPECT_FALSE(Frame().cutCopy.inUse);
    EXPECT_TRUE(document.modified);

    // A clear over the cut cell itself ends the pending cut (the taken text is gone).
    auto over = std::make_unique<FillReport>();
    over->name = "Delete";
    over->document = document.Id();
    // Column 1, rows 1 to 3, which covers A1, so the pending cut is ended; no edit to the source
    // is expected even here.
    over->rect = {1, 1, 1, 3};
    over->rowsProcessed = 3;
    PostDone(OP_FILL, OutcomeKind::Completed, std::move(over));
    EXPECT_TRUE(document.edits.empty());
    EXPECT_FALSE(Frame().cutCopy.HasSource());
}

TEST_F(Completion, PastedCopyFollowsItsRowsOrIsDroppedWhenOverlapped)
{
    FakeDocument& document = documents.Add(Path("a.csv"));
    // Each call sets the record back to a copy of rows 1 to 2 in row mode, then posts a two-row
    // insert of sourceRect at targetRect in the same document.
    auto insertRows = [&](const CellRect& sourceRect, const CellRect& targetRect) {
        Frame().cutCopy.sourceDocument = document.Id();
        Frame().cutCopy.sourceArea = {1, 1, 5, 2};
        Frame().cutCopy.inUse = true;
        Frame().cutCopy.pasteMode = PasteMode::kRows;
        auto paste = std::make_unique<PasteReport>();
        paste->source = paste->target = document.Id();
        paste->pasteMode = PasteMode::kRows;
        paste->sourceRect = sourceRect;
        paste->targetRect = targetRect;
        paste->rowsProcessed = 2;
        PostDone(OP_PASTE, OutcomeKind::Completed, std::move(paste));
    };
    // Rows pasted at 10 to 11, below the copy, leave the record at rows 1 to 2. The pasted rows
    // become the selection, with a rows-inserted hint.
    insertRows({1, 1, 5, 2}, {1, 10, 5, 11});
    EXPECT_TRUE(Frame().cutCopy.HasSource());
    EXPECT_EQ(Frame().cutCopy.sourceArea, (CellRect{1, 1, 5, 2}));
    EXPECT_EQ(document.selection, (CellRect{1, 10, 5, 11}));
    EXPECT_EQ(document.hints.back(), ids::HINT_ROWS_INSERTED);
    EXPECT_FALSE(Frame().cutCopy.inUse);
    insertRows({1, 3, 5, 4}, {1, 1, 5, 2});  // inserted above: the copied rows moved down
    // After the insert, the record takes the source rectangle the paste reported, here rows 3 to
    // 4.
    EXPECT_EQ(Frame().cutCopy.sourceArea, (CellRect{1, 3, 5, 4}));
    // Rows 2 to 3 overlap the copied rows 1 to 2, so the record is dropped.
    insertRows({1, 1, 5, 2}, {1, 2, 5, 3});
    EXPECT_FALSE(Frame().cutCopy.HasSource());
}

TEST_F(Completion, ACutBetweenTwoFilesMarksBothAndDropsTheRecord)
{
    FakeDocument& source = documents.Add(Path("s.csv"));
    FakeDocument& target = documents.Add(Path("t.csv"));
    Frame().cutCopy.sourceDocument = source.Id();
    Frame().cutCopy.sourceArea = {1, 1, 3, 3};
    Frame().cutCopy.cut = true;
    Frame().cutCopy.pasteMode = PasteMode::kColumns;
    Frame().cutCopy.inUse = true;
    auto paste = std::make_unique<PasteReport>();
    paste->source = source.Id();
    paste->target = target.Id();
    paste->cut = true;
    paste->pasteMode = PasteMode::kColumns;
    paste->targetRect = {2, 1, 4, 9};
    paste->rowsProcessed = 9;
    // A cut pasted into another file in column mode: the source gets a columns-deleted hint and
    // the target a columns-inserted hint, both are marked modified, and the record is cleared.
    PostDone(OP_PASTE, OutcomeKind::Completed, std::move(paste));
    EXPECT_TRUE(source.modified);
    EXPECT_TRUE(target.modified);
    EXPECT_EQ(source.hints.back(), ids::HINT_COLUMNS_DELETED);
    EXPECT_EQ(target.hints.back(), ids::HINT_COLUMNS_INSERTED);
    EXPECT_FALSE(Frame().cutCopy.HasSource());
}

TEST_F(Completion, DocumentsClosedWhileAMessageBoxIsOpenAreNotTouched)
{
    FakeDocument& document = documents.Add(Path("a.csv"));
    const DocumentId id = document.Id();
    // The document is closed while the failure box is on screen, so the handler has to find its
    // documents again after the box instead of holding on to this reference.
    boxes.whileOpen = [&] { document.OnCloseDocument(); };
    auto paste = std::make_unique<PasteReport>();
    paste->name = "Paste";
    paste->source = paste->target = id;
    paste->rowsProcessed = 5;
    paste->pasteMode = PasteMode::kRows;
    PostDone(OP_PASTE, OutcomeKind::Cancelled, std::move(paste));
    EXPECT_EQ(documents.FindById(id), nullptr);
    EXPECT_EQ(boxes.LastText(), "Paste canceled or operation failed.");
}

TEST_F(Completion, AnInGridEditWhoseBodyThrewStillReleasesTheCutCopyRecord)
{
    FakeDocument& document = documents.Add(Path("a.csv"));
    Frame().cutCopy.sourceDocument = document.Id();
    Frame().cutCopy.sourceArea = {1, 1, 2, 2};
    Frame().cutCopy.inUse = true;
    Frame().cutCopy.pasteMode = PasteMode::kRows;
    // A null report with a reason mirrors a paste body that threw; the message still names the
    // operation, taking its name from the operation code.
    PostDone(OP_PASTE, OutcomeKind::Failed, nullptr, "Not enough memory to complete the operation.");
    EXPECT_EQ(boxes.LastText(), "Paste canceled or operation failed.\n\nNot enough memory to complete the operation.");
    EXPECT_FALSE(Frame().cutCopy.inUse) << "closing the source must not stay refused";
    // The record is released and its paste mode is set back to kCells, but a failed paste of a
    // copy keeps the copy's source.
    EXPECT_EQ(Frame().cutCopy.pasteMode, PasteMode::kCells);
    EXPECT_TRUE(Frame().cutCopy.HasSource()) << "a failed paste of a copy keeps the copy";
    PostDone(OP_FILL, OutcomeKind::Failed, nullptr, "Bad row.");
    EXPECT_EQ(boxes.LastText(), "Fill canceled or operation failed.\n\nBad row.");
}

TEST_F(Completion, NullPayloadsAreIgnored)
{
    // The six completion messages listed here are each posted with a null payload, and no box may
    // appear for any of them.
    for (uint32_t message : {ids::WM_EXTRACT_DONE, ids::WM_SPLIT_DONE, ids::WM_CLIPBOARD_DONE, ids::WM_FILL_DONE,
                             ids::WM_PASTE_DONE, ids::WM_COLUMN_OP_DONE}) {
        Post(message, 0, nullptr);
    }
    EXPECT_EQ(boxes.CallCount(), 0u);
}

TEST_F(Completion, SelectionTextFollowsTheGivenFormat)
{
    FakeDocument& document = documents.Add(Path("a.csv"));
    // The arguments appear to run column, row, column, row: (3, 5, 3, 5) reads as row 5, column 3.
    Frame().ShowSelectionStatus(3, 5, 3, 5);
    EXPECT_EQ(Frame().StatusText(), "Selected row: 5 , column: 3   (Esc to drop selection)");
    // The ends are put in order and counted: rows 1..1000 give 1000 rows, and columns 2..4 give 3.
    Frame().ShowSelectionStatus(4, 1000, 2, 1);
    EXPECT_EQ(Frame().StatusText().toStdString(), "Selected rows: 1.." + FormatWithThousands(1000) + " = " +
                                                      FormatWithThousands(1000) +
                                                      " , columns: 2..4 = 3   (Esc to drop selection)");
    // With RowColCoordinates 0 the column comes first. It is set back to 1 so the checks below see
    // the usual order.
    app->settings.RowColCoordinates = 0;
    Frame().ShowSelectionStatus(3, 5, 3, 6);
    EXPECT_EQ(Frame().StatusText(), "Selected column: 3 , rows: 5..6 = 2   (Esc to drop selection)");
    app->settings.RowColCoordinates = 1;
    // No selection: the pending copy of the active document is shown, else "Ready".
    Frame().cutCopy.sourceDocument = document.Id();
    Frame().cutCopy.sourceArea = {1, 1, 2, 2};
    // With no selection, the pending copy of the active document is described, and the hint
    // changes to dropping the cut/copy selection.
    Frame().ShowSelectionStatus(0, 0, 0, 0);
    EXPECT_EQ(Frame().StatusText(), "Selected rows: 1..2 = 2 , columns: 1..2 = 2   (Esc to drop cut/copy selection)");
    FakeDocument& other = documents.Add(Path("b.csv"));
    (void)other;
    Frame().ShowSelectionStatus(0, 0, 0, 0);
    EXPECT_EQ(Frame().StatusText(), "Ready");
    // While activations are skipped nothing changes.
    Frame().ActivationSkipCount = 1;
    Frame().ShowSelectionStatus(1, 1, 1, 1);
    EXPECT_EQ(Frame().StatusText(), "Ready");
}

}  // namespace

namespace {

// The preview setting is written by the UI thread from the completion: a completed preview sets its
// source, any other completed extract empties it, and a run that did not complete leaves it alone.
TEST_F(Completion, ExtractCompletionsSetTheLastPreviewPath)
{
    const std::string result = WriteFile("preview.tmp", "a\n");
    struct Case {
        OutcomeKind kind;
        bool sets;
        std::string path;
        std::string expected;
    };
    // Each case builds on the value left by the previous one. A completed set writes the path; a
    // failure and a report that does not set it both keep it; a completed set with an empty path
    // empties it.
    const Case cases[] = {
        {OutcomeKind::Completed, true, "/data/source.csv", "/data/source.csv"},
        {OutcomeKind::Failed, true, "", "/data/source.csv"},
        {OutcomeKind::Completed, false, "", "/data/source.csv"},  // another operation's report
        {OutcomeKind::Completed, true, "", ""},
    };
    for (const Case& c : cases) {
        // No is the answer to any yes/no box, so the failed case's offer to open a partial result
        // is declined.
        boxes.SetDefaultAnswer(IDNO);
        auto report = FileResult("Extract", result);
        report->setsLastPreviewPath = c.sets;
        report->lastPreviewPath = c.path;
        PostDone(OP_EXTRACT, c.kind, std::move(report));
        EXPECT_EQ(app->settings.LastPreviewPath, c.expected);
        // A completed extract opens preview.tmp; it is closed so that the next case posts against
        // a closed result.
        if (DocumentRef* open = documents.FindOpenDocument(result)) {
            open->OnCloseDocument();
        }
    }
}

}  // namespace
