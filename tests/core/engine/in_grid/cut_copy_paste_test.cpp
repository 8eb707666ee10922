// Cut, copy, the clipboard text, paste and the insert of cut or copied rows and columns.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "engine/document/document_commands.h"
#include "engine/document/document_pin.h"
#include "engine/document/vantrel_doc_structure.h"
#include "engine/in_grid/cut_copy.h"
#include "engine/in_grid/paste.h"
#include "platform/ids.h"
#include "tests/core/deliver_until.h"
#include "tests/core/open_test_support.h"

namespace {

using Grid = testutil::Rows;

// Rows of `rows` cells "r<row>c<column>", CR LF or LF ended.
std::string GridFile(int rows, int columns, const char* lineEnd = "\r\n")
{
    // Tests cut, copy and paste of grid areas and the insert of cut or copied rows and columns.
    // Each document is opened from generated "r<row>c<column>" text, fully scanned and registered
    // with the shell, whose cutCopy record holds the source area, text, cut flag and rule.
    // Clipboard copies, pastes, fills and inserts run as operations whose completions WaitDone
    // takes from the main window. A paste leaves the record in use until the main frame's handler
    // clears it, as Release does. Refusals are checked by the single message box they show, and
    // overlap results against ReferencePaste's independent copy.
    std::string s;
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            s += "r" + std::to_string(r) + "c" + std::to_string(c);
            // A comma follows every cell but the row's last, which takes the line end; GridFile(2,
            // 2) is "r1c1,r1c2\r\nr2c1,r2c2\r\n".
            s += c < columns ? "," : lineEnd;
        }
    }
    return s;
}

class CutCopyPasteTest : public testutil::OpenFixture {
protected:
    // An opened, fully indexed document that the shell knows by its id.
    std::unique_ptr<CVantrelDoc> OpenKnown(const std::string& bytes, const std::string& name)
    {
        auto doc = Open(Make(bytes, name));
        if (doc != nullptr) {
            // Scanned to the end, because a paste refuses a source that is not fully indexed.
            ScanToEnd(*doc);
            // Registered by id among the shell's open documents; a test that destroys a document
            // inside a loop erases it from there first.
            shell.openDocuments[doc->DocumentId()] = doc.get();
        }
        return doc;
    }

    // Waits (bounded) for the completion `message` on the main window, delivering posted messages, and
    // takes it out of the window's list.
    std::unique_ptr<OperationCompletion> WaitDone(uint32_t message)
    {
        auto& messages = shell.mainWindow.messages;
        const auto match = [message](const testutil::RecordingWindow::Message& m) { return m.id == message; };
        // Fails the test and returns null when no such completion arrives within DeliverUntil's
        // bound.
        if (!testutil::DeliverUntil([&] { return std::any_of(messages.begin(), messages.end(), match); })) {
            ADD_FAILURE() << "no completion " << message;
            return nullptr;
        }
        const auto it = std::find_if(messages.begin(), messages.end(), match);
        // The payload is taken out of the message and the message erased. The caller then owns the
        // completion and decides when it is destroyed, and a later wait for the same id finds the
        // next one.
        auto* completion = dynamic_cast<OperationCompletion*>(it->payload.release());
        messages.erase(it);
        return std::unique_ptr<OperationCompletion>(completion);
    }

    // Copy to the clipboard of `area` and its text ("<failed>" when it did not complete).
    std::string ClipboardText(CVantrelDoc& doc, const CGridSelection& area, bool withHeaders)
    {
        // StartCopyToClipboard copies the document's current selection, so the area is set there
        // first.
        doc.viewState.selection = area;
        EXPECT_TRUE(StartCopyToClipboard(doc, withHeaders));
        const auto done = WaitDone(ids::WM_CLIPBOARD_DONE);
        // Any non-success reads as "<failed>": no completion, a run that did not succeed, or a
        // report of another type.
        if (done == nullptr || !done->Succeeded() || done->Report<ClipboardReport>() == nullptr) {
            return "<failed>";
        }
        EXPECT_EQ(done->Report<ClipboardReport>()->document, doc.DocumentId());
        return done->Report<ClipboardReport>()->text;
    }

    void CutOrCopy(CVantrelDoc& doc, const CGridSelection& area, bool cut, const std::string& text = {})
    {
        // Resetting first clears any earlier record, including its in-use flag, so the new source
        // is accepted.
        shell.cutCopy.Reset();
        SetCutCopySource(doc, area, text, cut ? kCutKind : kCopyKind);
    }

    // Paste into `target` at `area`; the completion (paste or fill), or null when nothing started.
    std::unique_ptr<OperationCompletion> PasteAt(CVantrelDoc& target, const CGridSelection& area,
                                                 uint32_t message = ids::WM_PASTE_DONE)
    {
        target.viewState.selection = area;
        // An empty text pastes from the cut/copy record; ClipboardTextIntoOneCell passes text
        // instead.
        PasteSelection(target, std::string());
        // The record is marked in use only once a paste or fill has started, so an unset flag
        // means the paste was refused or had nothing to do.
        if (!shell.cutCopy.inUse) {
            return nullptr;  // refused, or nothing to do
        }
        return WaitDone(message);
    }

    // What the main frame's handler does with the record after a paste.
    void Release() { shell.cutCopy.inUse = false; }
};

// ---- the cut/copy record ----

TEST_F(CutCopyPasteTest, CutOrCopyRecordsTheAreaAndRefusesWhileInUse)
{
    auto doc = OpenKnown(GridFile(3, 3), "record.csv");
    ASSERT_TRUE(doc);
    // Areas are left, top, right, bottom; this one is given bottom-right first, and the record
    // stores it normalised.
    doc->viewState.selection = {3, 3, 1, 1};  // dragged backwards
    ASSERT_TRUE(CutOrCopySelection(*doc, kCopyKind));
    EXPECT_EQ(shell.cutCopy.sourceArea, CGridSelection(1, 1, 3, 3));
    EXPECT_FALSE(shell.cutCopy.cut);
    EXPECT_TRUE(shell.cutCopy.text.empty());
    // The record keeps its own copy of the rule, which a later paste compares with the source's
    // current rule.
    EXPECT_TRUE(shell.cutCopy.rule == doc->rule);
    EXPECT_TRUE(shell.mainWindow.messages.empty()) << "an area stays internal";

    // One cell: its text is recorded and goes to the clipboard too.
    doc->StoreEditedCell(2, 2, "edited");
    doc->viewState.selection = {2, 2, 2, 2};
    ASSERT_TRUE(CutOrCopySelection(*doc, kCutKind));
    EXPECT_TRUE(shell.cutCopy.cut);
    EXPECT_EQ(shell.cutCopy.text, "edited");
    const auto copied = WaitDone(ids::WM_CLIPBOARD_DONE);
    ASSERT_NE(copied, nullptr);
    ASSERT_NE(copied->Report<ClipboardReport>(), nullptr);
    EXPECT_EQ(copied->Report<ClipboardReport>()->text, "edited");

    // With the record in use, a new cut or copy is refused with one message box, and the record is
    // left as it was.
    shell.cutCopy.inUse = true;
    doc->viewState.selection = {1, 1, 1, 1};
    EXPECT_FALSE(CutOrCopySelection(*doc, kCopyKind));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kCutCopyInUse});
    EXPECT_EQ(shell.cutCopy.sourceArea, CGridSelection(2, 2, 2, 2)) << "the record in use is kept";
}

// ---- the clipboard text ----

TEST_F(CutCopyPasteTest, ClipboardCompositions)
{
    // LF line ends in the file: the clipboard still gets CR LF after every row of a multi-row copy.
    auto doc = OpenKnown("a,b,c\n1,2,3\n4,5,6\n", "lf.csv");
    ASSERT_TRUE(doc);
    // Row 1 is "a,b,c". Part of one row gets no line end, while a whole row and every row of
    // several get CR LF. With headers, the header row's cells of the same columns come first.
    struct Case {
        const char* name;
        CGridSelection area;
        bool withHeaders;
        std::string text;
    } cases[] = {
        {"one cell, no line end", {2, 2, 2, 2}, false, "2"},
        {"two cells of one row, no line end", {3, 2, 2, 2}, false, "2,3"},
        {"one whole row ends with CR LF", {1, 3, 3, 3}, false, "4,5,6\r\n"},
        {"several rows, dragged backwards", {2, 3, 1, 2}, false, "1,2\r\n4,5\r\n"},
        {"with headers the header row comes first", {2, 3, 3, 3}, true, "b,c\r\n5,6\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClipboardText(*doc, c.area, c.withHeaders), c.text) << c.name;
    }
}

TEST_F(CutCopyPasteTest, ClipboardShowsEditsInsertedRowsAndReorderedColumns)
{
    auto doc = OpenKnown("a,b,c\r\n1,2,3\r\n4,5,6\r\n", "map.csv");
    ASSERT_TRUE(doc);
    // Inserting one empty row at 2 pushes "1,2,3" to row 3 and "4,5,6" to row 4.
    ASSERT_EQ(InsertEmptyRows(*doc, 2, 1), 1);
    // The displayed columns become c, a, b, so row 3 shows 3,1,2.
    ASSERT_TRUE(doc->overlay.ReorderColumns({3, 1, 2}));
    // The edit lands on displayed column 2 of row 3, replacing the 1, as the expected "3,x,2"
    // shows.
    doc->StoreEditedCell(2, 3, "x");
    EXPECT_EQ(ClipboardText(*doc, {1, 1, 3, 4}, false), "c,a,b\r\n,,\r\n3,x,2\r\n6,4,5\r\n");
}

// The copy composes under its own copy of the rule: a cell that needs a qualifier the rule lacks is
// enclosed in `"` without the document's rule taking that qualifier, so a later paste still finds the
// rule it recorded.
TEST_F(CutCopyPasteTest, ClipboardCopyLeavesTheDocumentsRuleAlone)
{
    auto doc = OpenKnown("a,b\r\n1,2\r\n", "bare.csv");
    ASSERT_TRUE(doc);
    // A rule with no qualifier; the row sources are invalidated so reads follow the changed rule.
    doc->rule.qualifier = "{none}";
    doc->InvalidateRowSources();
    const CParsingRule before = doc->rule;
    // Recorded before the edit, so the record holds the rule as it was when copied.
    CutOrCopy(*doc, {1, 2, 2, 2}, false);
    doc->StoreEditedCell(1, 2, "x,y");
    // "x,y" contains the separator, so the clipboard text encloses it in quotes.
    EXPECT_EQ(ClipboardText(*doc, {1, 2, 2, 2}, false), "\"x,y\",2\r\n");
    EXPECT_TRUE(doc->rule == before);
    // The paste completes without a message box; a rule changed since the copy would have refused
    // it.
    auto done = PasteAt(*doc, {1, 1, 1, 1});
    ASSERT_NE(done, nullptr) << boxes.LastText();
    EXPECT_TRUE(done->Succeeded());
    EXPECT_TRUE(boxes.Texts().empty()) << boxes.LastText();
}

TEST_F(CutCopyPasteTest, CancelledClipboardCopyReportsAFailure)
{
    // 20,000 rows make the copy long enough that the stop may land while it runs, but either
    // ending is accepted.
    auto doc = OpenKnown(GridFile(20000, 3), "big.csv");
    ASSERT_TRUE(doc);
    doc->viewState.selection = {1, 1, 3, 20000};
    ASSERT_TRUE(StartCopyToClipboard(*doc, false));
    doc->StopOperation();
    const auto done = WaitDone(ids::WM_CLIPBOARD_DONE);
    ASSERT_NE(done, nullptr);
    // A failure report, when there is one, must not name memory, since the run was only stopped.
    if (const auto* failure = done->Report<ClipboardFailureReport>()) {
        EXPECT_FALSE(failure->outOfMemory);
    }
    // Success and a ClipboardReport go together either way.
    EXPECT_EQ(done->Succeeded(), done->Report<ClipboardReport>() != nullptr);
    EXPECT_EQ(doc->operationCode.load(), OP_NONE);
}

// ---- pastes inside one file ----

// The expected grid after pasting S onto T (a cut empties what of S is not covered by T).
Grid ReferencePaste(const Grid& before, const CGridSelection& s, const CGridSelection& t, bool cut)
{
    // The cut empties the whole source first. Copying then reads from before, so overlapping
    // source cells still yield their original values.
    Grid after = before;
    if (cut) {
        for (int32_t r = s.top; r <= s.bottom; ++r) {
            for (int32_t c = s.left; c <= s.right; ++c) {
                after[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)].clear();
            }
        }
    }
    for (int32_t r = s.top; r <= s.bottom; ++r) {
        for (int32_t c = s.left; c <= s.right; ++c) {
            // Each cell moves by the offset between the two top-left corners, minus one for
            // zero-based indexes; with s at (2, 2) and t at (3, 3), cell (2, 2) lands in
            // after[2][2].
            after[static_cast<size_t>(t.top + r - s.top - 1)][static_cast<size_t>(t.left + c - s.left - 1)] =
                before[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
        }
    }
    return after;
}

struct OverlapCase {
    const char* name;
    CGridSelection s;
    CGridSelection t;
    int32_t order;
};

// A target below or right of an overlapping source is pasted in reverse and one above or left
// forward, so no source cell is overwritten before it is read.
const OverlapCase kOverlaps[] = {
    {"down and right", {2, 2, 4, 4}, {3, 3, 5, 5}, PASTE_REVERSE},
    {"up and left", {3, 3, 5, 5}, {2, 2, 4, 4}, PASTE_FORWARD},
    {"same rows, right", {1, 2, 3, 5}, {2, 2, 4, 5}, PASTE_REVERSE},
    {"same columns, up", {2, 3, 4, 6}, {2, 1, 4, 4}, PASTE_FORWARD},
};

TEST_F(CutCopyPasteTest, OverlappingPastesMatchAReferenceCopy)
{
    for (const OverlapCase& c : kOverlaps) {
        EXPECT_EQ(PasteOrderFor(c.s, c.t), c.order) << c.name;
        for (const bool cut : {false, true}) {
            // A distinct file name for the copy and the cut run of each case.
            auto doc = OpenKnown(GridFile(6, 6), std::string("overlap") + (cut ? "cut" : "copy") + ".csv");
            ASSERT_TRUE(doc);
            const Grid before = testutil::DocumentRows(*doc, 1, 6);
            CutOrCopy(*doc, c.s, cut);
            auto done = PasteAt(*doc, c.t);
            ASSERT_NE(done, nullptr) << c.name;
            EXPECT_TRUE(done->Succeeded()) << c.name << ": " << done->outcome.text;
            EXPECT_EQ(testutil::DocumentRows(*doc, 1, 6), ReferencePaste(before, c.s, c.t, cut))
                << c.name << (cut ? " (cut)" : " (copy)");
            // The completion leaves the record in use until the handler releases it, which Release
            // does here.
            EXPECT_TRUE(shell.cutCopy.inUse) << "released by the main frame's handler";
            Release();
            // Unregistered before the document is destroyed at the end of the iteration.
            shell.openDocuments.erase(doc->DocumentId());
        }
    }
}

// The reverse copy reads a few rows ahead and writes them bottom up: any chunk size gives the same.
TEST_F(CutCopyPasteTest, ReverseCopyIsTheSameAtEveryChunkSize)
{
    // Chunk sizes from one row up to 4,096, which is more than the nine rows moved.
    for (const int32_t chunk : {1, 2, 3, 7, 4096}) {
        auto doc = OpenKnown(GridFile(12, 4), "chunks.csv");
        ASSERT_TRUE(doc);
        const Grid before = testutil::DocumentRows(*doc, 1, 12);
        const CGridSelection s(1, 1, 3, 9);
        const CGridSelection t(2, 3, 4, 11);
        CutOrCopy(*doc, s, true);
        // Built from the record, then given the target and order by hand, so PasteRun can be
        // called directly with a chosen chunk.
        CPasteInfo request(shell.cutCopy);
        request.targetArea = t;
        request.copyOrder = PasteOrderFor(s, t);
        ASSERT_EQ(request.copyOrder, PASTE_REVERSE);
        RowSource rows(doc->ReadView());
        // A stop token that is never stopped and callbacks that do nothing; the run happens on
        // this thread.
        OperationContext context(
            std::stop_token(), shell.settings, doc->memoryMonitor, [] {}, [](int32_t) {});
        const Outcome outcome = PasteRun(request, *doc, *doc, rows, context, chunk);
        EXPECT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
        EXPECT_EQ(testutil::DocumentRows(*doc, 1, 12), ReferencePaste(before, s, t, true)) << "chunk " << chunk;
    }
}

TEST_F(CutCopyPasteTest, OneCellFillsTheAreaAndASingleTargetCellGrows)
{
    auto doc = OpenKnown(GridFile(5, 4), "fill.csv");
    ASSERT_TRUE(doc);
    // One cell onto a 3 by 3 area pastes as a fill, completing with WM_FILL_DONE and a FillReport
    // named "Paste".
    CutOrCopy(*doc, {1, 1, 1, 1}, false, "r1c1");
    auto filled = PasteAt(*doc, {2, 2, 4, 4}, ids::WM_FILL_DONE);
    ASSERT_NE(filled, nullptr);
    ASSERT_NE(filled->Report<FillReport>(), nullptr);
    EXPECT_EQ(filled->Report<FillReport>()->name, "Paste");
    EXPECT_FALSE(filled->Report<FillReport>()->completesCut) << "a copied cell stays pending";
    const Grid rows = testutil::DocumentRows(*doc, 1, 5);
    for (int r = 2; r <= 4; ++r) {
        for (int c = 2; c <= 4; ++c) {
            EXPECT_EQ(rows[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)], "r1c1") << r << "," << c;
        }
    }
    Release();

    CutOrCopy(*doc, {1, 1, 2, 2}, false);
    // A 2 by 2 copy onto one cell grows the target to 2 by 2 from that cell, and the selection
    // follows it.
    auto grown = PasteAt(*doc, {3, 4, 3, 4});
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(doc->viewState.selection, CGridSelection(3, 4, 4, 5));
    // The copied area holds one filled cell (B2) and C4 stands on the filled B4's right.
    EXPECT_EQ(testutil::DocumentRows(*doc, 4, 5),
              (Grid{{"r4c1", "r1c1", "r1c1", "r1c2"}, {"r5c1", "r5c2", "r2c1", "r1c1"}}));
    Release();

    // Onto the copied area itself: nothing starts.
    EXPECT_EQ(PasteAt(*doc, {1, 1, 2, 2}), nullptr);
    EXPECT_FALSE(shell.cutCopy.inUse);

    // A cut cell: the main frame's handler empties it only for a fill marked as completing the cut.
    CutOrCopy(*doc, {1, 5, 1, 5}, true, "r5c1");
    filled = PasteAt(*doc, {3, 1, 4, 2}, ids::WM_FILL_DONE);
    ASSERT_NE(filled, nullptr);
    ASSERT_NE(filled->Report<FillReport>(), nullptr);
    EXPECT_TRUE(filled->Report<FillReport>()->completesCut);
    EXPECT_EQ(doc->overlay.EditAt(4, 2), std::optional<std::string>("r5c1"));
}

// The fill that pastes one cut cell leaves the emptying of that cell to its completion: until the completion
// is done with, the cell's file takes no change and no run, so that the cut cannot end as a copy (the cell
// kept) or empty a cell a run has since read or written. A copied cell holds nothing.
TEST_F(CutCopyPasteTest, ACutCellPastedOverAnAreaKeepsItsFileBusyUntilTheCompletionIsDone)
{
    auto source = OpenKnown(GridFile(4, 3), "held-source.csv");
    auto target = OpenKnown(GridFile(4, 3), "held-target.csv");
    ASSERT_TRUE(source && target);
    struct Case {
        const char* name;
        CVantrelDoc* from;
        bool cut;
    };
    for (const Case& c :
         {Case{"a cut from another file", source.get(), true}, Case{"a cut from the same file", target.get(), true},
          Case{"a copy from another file", source.get(), false}}) {
        SCOPED_TRACE(c.name);
        // Each case cuts or copies cell (1, 1) with its text and fills columns 2-3 of rows 2-3 in
        // the target.
        CutOrCopy(*c.from, {1, 1, 1, 1}, c.cut, "r1c1");
        auto filled = PasteAt(*target, {2, 2, 3, 3}, ids::WM_FILL_DONE);
        ASSERT_NE(filled, nullptr);
        ASSERT_NE(filled->Report<FillReport>(), nullptr);
        EXPECT_EQ(filled->Report<FillReport>()->completesCut, c.cut);
        // The target's worker has already ended, so whatever keeps the source busy below is the
        // completion, not a run.
        ASSERT_FALSE(target->worker.IsRunning());
        if (c.cut) {
            EXPECT_STREQ(c.from->BusyReason(), kBusyWithOperationText);
            EXPECT_FALSE(c.from->StoreEditedCell(1, 2, "late")) << "an edit between the fill and its completion";
            EXPECT_FALSE(TakeCommandFacts(*c.from).Idle());
        } else {
            EXPECT_EQ(c.from->BusyReason(), nullptr);
        }
        // Destroying the completion lifts the hold on the cut cell's file.
        filled.reset();  // the completion handled (or dropped)
        EXPECT_EQ(c.from->BusyReason(), nullptr);
        // The emptying that the handler would do now succeeds.
        EXPECT_TRUE(c.from->StoreEditedCell(1, 1, std::string())) << "the completion's emptying of the cut cell";
        Release();
    }
}

// ---- refusals ----

TEST_F(CutCopyPasteTest, PasteRefusals)
{
    auto source = OpenKnown(GridFile(6, 4), "source.csv");
    auto target = OpenKnown(GridFile(6, 4), "target.csv");
    ASSERT_TRUE(source && target);
    // Saved so both rules can be restored after each case.
    const CParsingRule csv = source->rule;
    struct Case {
        const char* name;
        CGridSelection cut;
        CVantrelDoc* into;
        CGridSelection at;
        std::function<void()> arrange;
        const char* message;
    } cases[] = {
        {"P1 the source's rule changed",
         {1, 1, 2, 2},
         target.get(),
         {1, 1, 2, 2},
         [&] { source->rule.qualifier = "'"; },
         kPasteRuleChanged},
        {"P2 grown area leaves the file", {1, 1, 2, 2}, source.get(), {1, 6, 1, 6}, {}, kPasteDoesNotFit},
        {"P3 same file, other size", {1, 1, 3, 2}, source.get(), {1, 3, 2, 5}, {}, kPasteSizesNotSame},
        {"P4 two files, other size", {1, 1, 3, 2}, target.get(), {1, 3, 2, 5}, {}, kPasteSizesDiffer},
        {"P5 other qualifier",
         {1, 1, 2, 2},
         target.get(),
         {1, 1, 2, 2},
         [&] { target->rule.qualifier = "'"; },
         kPasteQualifiersDiffer},
        {"P6 separated into fixed widths",
         {1, 1, 2, 2},
         target.get(),
         {1, 1, 2, 2},
         [&] {
             target->rule.type = kRuleFixedWidths;
             target->rule.widths = {4, 4, 4, 4};
         },
         kPasteDelimitedDifferently},
        {"P7 narrower fixed width",
         {1, 1, 2, 2},
         target.get(),
         {1, 1, 2, 2},
         [&] {
             source->rule.type = target->rule.type = kRuleFixedWidths;
             source->rule.widths = {4, 6, 4, 4};
             target->rule.widths = {4, 5, 4, 4};
         },
         kPasteWidthTooLarge},
        {"P7 one cell over an area",
         {2, 1, 2, 1},
         target.get(),
         {1, 1, 3, 3},
         [&] {
             source->rule.type = target->rule.type = kRuleFixedWidths;
             source->rule.widths = {4, 6, 4, 4};
             target->rule.widths = {6, 6, 5, 4};
         },
         kPasteWidthTooLarge},
        {"busy source: an operation runs",
         {1, 1, 2, 2},
         target.get(),
         {1, 1, 2, 2},
         [&] { source->operationCode = OP_SORT; },
         kPasteSourceBusy},
        {"busy source: not fully indexed",
         {1, 1, 2, 2},
         target.get(),
         {1, 1, 2, 2},
         [&] { source->fileIndex.Write()->scanComplete = false; },
         kPasteSourceBusy},
    };
    // P2 grows a 2 by 2 copy from row 6 of a 6-row file. P3 and P4 paste a 2 by 3 area onto 3 by
    // 2, with different messages for one file and for two. In the P7 cases a copied column of
    // width 6 meets a target column of width 5.
    for (const Case& c : cases) {
        // The rule changes after the copy only where that is the point (P1).
        const bool afterCopy = c.message == kPasteRuleChanged;
        if (c.arrange && !afterCopy) {
            c.arrange();
        }
        CutOrCopy(*source, c.cut, false);
        if (c.arrange && afterCopy) {
            c.arrange();
        }
        boxes.Clear();
        // Each refusal starts nothing, shows exactly its one message, leaves the record free and
        // writes no edit.
        EXPECT_EQ(PasteAt(*c.into, c.at), nullptr) << c.name;
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.message}) << c.name;
        EXPECT_FALSE(shell.cutCopy.inUse) << c.name;
        EXPECT_FALSE(target->overlay.HasEdits() || source->overlay.HasEdits()) << c.name;
        // Rules, slot code and scan state are restored so the next case starts from a plain CSV
        // pair.
        source->rule = target->rule = csv;
        source->operationCode = OP_NONE;
        source->fileIndex.Write()->scanComplete = true;
    }
}

TEST_F(CutCopyPasteTest, InsertRefusals)
{
    auto source = OpenKnown(GridFile(4, 3), "isource.csv");
    auto target = OpenKnown(GridFile(4, 3), "itarget.csv");
    auto wider = OpenKnown(GridFile(4, 4), "iwider.csv");
    auto longer = OpenKnown(GridFile(5, 3), "ilonger.csv");
    ASSERT_TRUE(source && target && wider && longer);
    const CParsingRule csv = source->rule;
    // Turns a document's rule into fixed widths with the given column widths.
    const auto fixed = [](CVantrelDoc& doc, std::vector<int32_t> widths) {
        doc.rule.type = kRuleFixedWidths;
        doc.rule.widths.assign(widths.begin(), widths.end());
    };
    struct Case {
        const char* name;
        CVantrelDoc* into;
        PasteMode mode;
        std::function<void()> arrange;
        const char* message;
    } cases[] = {
        {"I1 other fixed widths", target.get(), PasteMode::kRows,
         [&] {
             fixed(*source, {4, 4, 4});
             fixed(*target, {4, 5, 4});
         },
         kInsertWidthsDiffer},
        {"I2 columns, other row count", longer.get(), PasteMode::kColumns, {}, kInsertRowCountsDiffer},
        {"I2 fixed widths, columns, other row count", longer.get(), PasteMode::kColumns,
         [&] {
             fixed(*source, {4, 4, 4});
             fixed(*longer, {4, 4, 4});
         },
         kInsertRowCountsDiffer},
        {"I3 rows, other column count", wider.get(), PasteMode::kRows, {}, kInsertColumnCountsDiffer},
        {"I4 separated into fixed widths", target.get(), PasteMode::kRows,
         [&] {
             fixed(*target, {4, 4, 4});
         },
         kInsertDelimitedDifferently},
        {"I5 other qualifier", target.get(), PasteMode::kRows, [&] { target->rule.qualifier = "'"; },
         kInsertQualifiersDiffer},
        {"columns into a file that is not split", target.get(), PasteMode::kColumns,
         [&] { source->rule.type = target->rule.type = kRuleNotDelimited; }, kInsertColumnsNotSplit},
        {"busy source", target.get(), PasteMode::kRows, [&] { source->operationCode = OP_FILL; }, kInsertSourceBusy},
    };
    // Every case copies columns 1-3 of rows 1-4 from the 4 by 3 source. longer has 5 rows, so
    // columns do not fit it, and wider has 4 columns, so rows do not.
    for (const Case& c : cases) {
        CutOrCopy(*source, {1, 1, 3, 4}, false);
        if (c.arrange) {
            c.arrange();
        }
        boxes.Clear();
        c.into->viewState.selection = {1, 1, 1, 1};
        // The insert at (1, 1) is refused with exactly the case's message, and the record is left
        // free.
        EXPECT_FALSE(InsertCutOrCopied(*c.into, c.mode)) << c.name;
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.message}) << c.name;
        EXPECT_FALSE(shell.cutCopy.inUse) << c.name;
        // All four rules are restored, since the cases change the source, target or longer.
        for (CVantrelDoc* doc : {source.get(), target.get(), wider.get(), longer.get()}) {
            doc->rule = csv;
        }
        source->operationCode = OP_NONE;
    }
}

// ---- inserts ----

TEST_F(CutCopyPasteTest, InsertEnablingInOneFile)
{
    auto doc = OpenKnown(GridFile(8, 3), "enable.csv");
    ASSERT_TRUE(doc);
    // The areas cover 3 columns of 8 rows. Copied rows go anywhere but strictly inside themselves.
    // Cut rows are refused where they already sit: below row 4 and above row 5 both leave rows 2-4
    // in place, while above row 6 moves them. Only whole rows qualify, and a column position takes
    // no rows.
    struct Case {
        const char* name;
        bool cut;
        CGridSelection copied;
        int32_t row;  // the one whole row selected
        int32_t position;
        bool enabled;
    } cases[] = {
        {"copy of rows 2-4, above row 3", false, {1, 2, 3, 4}, 3, INSERT_ABOVE, false},
        {"copy of rows 2-4, above row 2", false, {1, 2, 3, 4}, 2, INSERT_ABOVE, true},
        {"copy of rows 2-4, below row 4", false, {1, 2, 3, 4}, 4, INSERT_BELOW, true},
        {"copy of rows 2-4, below row 3", false, {1, 2, 3, 4}, 3, INSERT_BELOW, false},
        {"cut of rows 2-4, below row 4", true, {1, 2, 3, 4}, 4, INSERT_BELOW, false},
        {"cut of rows 2-4, above row 6", true, {1, 2, 3, 4}, 6, INSERT_ABOVE, true},
        {"cut of rows 2-4, above row 5", true, {1, 2, 3, 4}, 5, INSERT_ABOVE, false},
        {"copy of one row, above itself", false, {1, 5, 3, 5}, 5, INSERT_ABOVE, true},
        {"cut rows selected themselves", true, {1, 5, 3, 5}, 5, INSERT_ABOVE, false},
        {"not whole rows", false, {1, 2, 2, 4}, 6, INSERT_ABOVE, false},
        {"a column position", false, {1, 2, 3, 4}, 6, INSERT_LEFT, false},
    };
    for (const Case& c : cases) {
        CutOrCopy(*doc, c.copied, c.cut);
        doc->viewState.selection = {1, c.row, 3, c.row};
        EXPECT_EQ(CanInsertCutCopiedRows(*doc, c.position), c.enabled) << c.name;
    }
    // Column 2 of all 8 rows is copied and column 3 selected, to the right of which the column may
    // go.
    CutOrCopy(*doc, {2, 1, 2, 8}, false);
    doc->viewState.selection = {3, 1, 3, 8};
    EXPECT_TRUE(CanInsertCutCopiedColumns(*doc, INSERT_RIGHT));
    EXPECT_EQ(InsertCutCopiedCaption(shell.cutCopy, false), "Insert &Copied Column");
    doc->rule.type = kRuleNotDelimited;
    EXPECT_FALSE(CanInsertCutCopiedColumns(*doc, INSERT_RIGHT)) << "a file that is not split takes no columns";
}

TEST_F(CutCopyPasteTest, CutRowsInsertedFurtherDownMoveThere)
{
    auto doc = OpenKnown(GridFile(8, 2), "move.csv");
    ASSERT_TRUE(doc);
    CutOrCopy(*doc, {1, 2, 2, 3}, true);
    // Cut rows 2-3 go above row 6. Once they leave, rows 4-5 move up to 2-3 and the cut rows land
    // at 4-5, so the row count stays 8.
    doc->viewState.selection = {1, 6, 2, 6};
    ASSERT_TRUE(CanInsertCutCopiedRows(*doc, INSERT_ABOVE));
    InsertCutCopiedRowsAt(*doc, INSERT_ABOVE);
    auto done = WaitDone(ids::WM_PASTE_DONE);
    ASSERT_NE(done, nullptr);
    ASSERT_TRUE(done->Succeeded()) << done->outcome.text;
    const auto* report = done->Report<PasteReport>();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->targetRect, CGridSelection(1, 4, 2, 5));
    EXPECT_EQ(Rows(*doc), 8);
    const Grid rows = testutil::DocumentRows(*doc, 1, 8);
    const Grid expected = {{"r1c1", "r1c2"}, {"r4c1", "r4c2"}, {"r5c1", "r5c2"}, {"r2c1", "r2c2"},
                           {"r3c1", "r3c2"}, {"r6c1", "r6c2"}, {"r7c1", "r7c2"}, {"r8c1", "r8c2"}};
    EXPECT_EQ(rows, expected);
}

TEST_F(CutCopyPasteTest, InsertedRowsAndColumnsTakeTheirBookmarksAndWidthsAlong)
{
    // A bookmark below cut rows moves up with its row when the cut rows leave.
    auto doc = OpenKnown(GridFile(8, 2), "marks.csv");
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->overlay.AddBookmark(4, 2));
    CutOrCopy(*doc, {1, 2, 2, 3}, true);
    // Cut rows 2-3 inserted above row 5 land at 3-4, and r4 moves up from row 4 to row 2 with its
    // bookmark.
    doc->viewState.selection = {1, 5, 2, 5};
    InsertCutCopiedRowsAt(*doc, INSERT_ABOVE);
    auto done = WaitDone(ids::WM_PASTE_DONE);
    ASSERT_NE(done, nullptr);
    ASSERT_TRUE(done->Succeeded()) << done->outcome.text;
    EXPECT_EQ(testutil::DocumentRows(*doc, 2, 2), (Grid{{"r4c1", "r4c2"}}));
    EXPECT_TRUE(doc->overlay.HasBookmarkAt(2, 2)) << "the bookmark stays on r4";
    EXPECT_EQ(doc->overlay.BookmarkCount(), 1);
    Release();

    // Columns copied from a fixed-width file go in with the widths they had there.
    auto source = OpenKnown(GridFile(3, 2), "fsource.csv");
    auto target = OpenKnown(GridFile(3, 2), "ftarget.csv");
    ASSERT_TRUE(source && target);
    for (CVantrelDoc* fixed : {source.get(), target.get()}) {
        fixed->rule.type = kRuleFixedWidths;
        // Both files use fixed widths 4 and 6.
        fixed->rule.widths = {4, 6};
    }
    // Column 2 (width 6) of rows 1-3 is inserted left of column 1, so the old column 1 moves to
    // position 2 and keeps width 4.
    CutOrCopy(*source, {2, 1, 2, 3}, false);
    target->viewState.selection = {1, 1, 1, 3};
    InsertCutCopiedColumnsAt(*target, INSERT_LEFT);
    done = WaitDone(ids::WM_PASTE_DONE);
    ASSERT_NE(done, nullptr);
    ASSERT_TRUE(done->Succeeded()) << done->outcome.text;
    EXPECT_EQ(target->GetFixedColumnWidth(1), 6) << "the inserted column has the copied one's width";
    EXPECT_EQ(target->GetFixedColumnWidth(2), 4);
}

TEST_F(CutCopyPasteTest, CopiedRowsInsertedBelowThemselvesAndColumnsFromAnotherFile)
{
    auto doc = OpenKnown(GridFile(4, 2), "below.csv");
    auto other = OpenKnown(GridFile(4, 2), "other.csv");
    ASSERT_TRUE(doc && other);
    // Copied rows 2-3 inserted below a selection of those same rows land at 4-5, and the source
    // rows stay.
    CutOrCopy(*doc, {1, 2, 2, 3}, false);
    doc->viewState.selection = {1, 2, 2, 3};
    InsertCutCopiedRowsAt(*doc, INSERT_BELOW);
    auto done = WaitDone(ids::WM_PASTE_DONE);
    ASSERT_NE(done, nullptr);
    ASSERT_TRUE(done->Succeeded());
    EXPECT_EQ(done->Report<PasteReport>()->sourceRect, CGridSelection(1, 2, 2, 3)) << "the copy stays where it was";
    EXPECT_EQ(testutil::DocumentRows(*doc, 1, 6), (Grid{{"r1c1", "r1c2"},
                                                        {"r2c1", "r2c2"},
                                                        {"r3c1", "r3c2"},
                                                        {"r2c1", "r2c2"},
                                                        {"r3c1", "r3c2"},
                                                        {"r4c1", "r4c2"}}));
    Release();

    // A cut column of another file goes in left of column 1 and leaves its file.
    CutOrCopy(*other, {2, 1, 2, 4}, true);
    auto wide = OpenKnown(GridFile(4, 2), "wide.csv");
    ASSERT_TRUE(wide);
    wide->viewState.selection = {1, 1, 1, 4};
    ASSERT_TRUE(CanInsertCutCopiedColumns(*wide, INSERT_LEFT));
    InsertCutCopiedColumnsAt(*wide, INSERT_LEFT);
    done = WaitDone(ids::WM_PASTE_DONE);
    ASSERT_NE(done, nullptr);
    ASSERT_TRUE(done->Succeeded()) << done->outcome.text;
    // wide's own two columns shift right of the inserted r<row>c2 cells.
    EXPECT_EQ(testutil::DocumentRows(*wide, 1, 2), (Grid{{"r1c2", "r1c1", "r1c2"}, {"r2c2", "r2c1", "r2c2"}}));
    EXPECT_EQ(testutil::DocumentRows(*other, 1, 1), (Grid{{"r1c1"}}));
    EXPECT_EQ(other->operationCode.load(), OP_NONE) << "the source's own slot is never borrowed";
    // The move read other through a source use, not through its operation slot, and that use has
    // since been released.
    EXPECT_EQ(other->sourceUses.load(), 0);
}

// ---- the source in use, and the clipboard's text ----

TEST_F(CutCopyPasteTest, ASourceInUseCountsAsBusyApartFromItsSlot)
{
    auto doc = OpenKnown(GridFile(3, 3), "inuse.csv");
    ASSERT_TRUE(doc);
    EXPECT_TRUE(TakeCommandFacts(*doc).Idle());
    {
        // While the scoped use lives, the document is not idle even though its slot shows OP_NONE.
        SourceUse use(*doc);
        EXPECT_FALSE(TakeCommandFacts(*doc).Idle());
        EXPECT_EQ(doc->operationCode.load(), OP_NONE);
    }
    EXPECT_TRUE(TakeCommandFacts(*doc).Idle());
}

// An operation's reference pin and a paste's source use are one count of runs reading the document:
// either keeps it busy (no command, no rescan), and it is free only when the last reader is gone.
TEST_F(CutCopyPasteTest, EveryReaderOfAnotherRunKeepsTheDocumentBusy)
{
    auto doc = OpenKnown(GridFile(3, 3), "readers.csv");
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->GetRescanState().enabled);
    {
        // A pin and a use add to the same sourceUses count, which is 2 while both live.
        auto pin = std::make_unique<DocumentPin>(*doc);
        auto use = std::make_unique<SourceUse>(*doc);
        EXPECT_EQ(doc->sourceUses.load(), 2);
        // With either one gone, the other still keeps the document busy and rescans disabled.
        pin.reset();
        EXPECT_FALSE(TakeCommandFacts(*doc).Idle()) << "the paste still reads it";
        EXPECT_FALSE(doc->GetRescanState().enabled);
        pin = std::make_unique<DocumentPin>(*doc);
        use.reset();
        EXPECT_FALSE(TakeCommandFacts(*doc).Idle()) << "the operation still reads it";
        EXPECT_FALSE(doc->GetRescanState().enabled);
    }
    EXPECT_EQ(doc->sourceUses.load(), 0);
    EXPECT_TRUE(TakeCommandFacts(*doc).Idle());
    EXPECT_TRUE(doc->GetRescanState().enabled);
}

TEST_F(CutCopyPasteTest, ClipboardTextIntoOneCell)
{
    auto doc = OpenKnown(GridFile(2, 2), "clip.csv");
    ASSERT_TRUE(doc);
    struct Case {
        const char* name;
        std::string text;
        int answer;  // to the line-break question, 0 when none is asked
        std::string stored;
        std::vector<std::string> messages;
    } cases[] = {
        {"plain text", "abc", 0, "abc", {}},
        {"LF alone asks; No keeps the cell", "a\nb", platform::IDNO, "r1c1", {kPasteIntoSingleCellQuestion}},
        {"CR alone asks", "a\rb", platform::IDNO, "r1c1", {kPasteIntoSingleCellQuestion}},
        {"CR LF asks; Yes stores", "a\r\nb", platform::IDYES, "a\r\nb", {kPasteIntoSingleCellQuestion}},
        {"the text ends at its first NUL", std::string("ab\0cd", 5), 0, "ab", {}},
        {"70,000 bytes keep 64 KB and warn",
         std::string(70000, 'x'),
         0,
         std::string(65536, 'x'),
         {kPasteTruncatedWarning}},
    };
    // A line break of any kind asks whether to put the text in the one cell: No leaves r1c1 and
    // Yes stores the text as it is. The text stops at its first NUL, and 70,000 bytes are cut to
    // 65,536 with a warning.
    for (const Case& c : cases) {
        doc->overlay.ClearEdits();
        doc->viewState.selection = {1, 1, 1, 1};
        boxes.Clear();
        if (c.answer != 0) {
            // The queued answer is taken by the question box.
            boxes.PushAnswer(c.answer);
        }
        // A reset record makes the paste use the given text.
        shell.cutCopy.Reset();
        PasteSelection(*doc, c.text);
        EXPECT_EQ(testutil::DocumentRows(*doc, 1, 1)[0][0], c.stored) << c.name;
        EXPECT_EQ(boxes.Texts(), c.messages) << c.name;
    }
}

// Run under the thread sanitizer: a paste between files writes both overlays and the source's map on
// the target's worker while this thread keeps reading both documents through their view readers.
TEST_F(CutCopyPasteTest, PasteBetweenFilesWhileBothAreRead)
{
    // 3,000 rows per file make the move last long enough for the reading loop to overlap it.
    auto source = OpenKnown(GridFile(3000, 3), "tsource.csv");
    auto target = OpenKnown(GridFile(3000, 3), "ttarget.csv");
    ASSERT_TRUE(source && target);
    // All 3,000 rows of the source are cut, to be inserted above target row 1.
    CutOrCopy(*source, {1, 1, 3, 3000}, true);
    target->viewState.selection = {1, 1, 3, 1};
    InsertCutCopiedRowsAt(*target, INSERT_ABOVE);
    RowView view;
    int reads = 0;
    // reads == 0 forces at least one pass even if the worker has already ended.
    while (target->worker.IsRunning() || reads == 0) {
        for (CVantrelDoc* doc : {source.get(), target.get()}) {
            int32_t rows = 0;
            {
                // The snapshot is held only for the row count and released before the row read.
                const DocumentIndex::SnapshotPtr index = doc->fileIndex.Snap();
                rows = index->rowCount;
            }
            // The source's count drops to zero once its rows have moved, leaving nothing to read;
            // otherwise 1 + reads % rows walks the rows in turn.
            if (rows > 0) {
                doc->ViewRows().Read(1 + reads % rows, view);
            }
        }
        ++reads;
    }
    auto done = WaitDone(ids::WM_PASTE_DONE);
    ASSERT_NE(done, nullptr);
    ASSERT_TRUE(done->Succeeded()) << done->outcome.text;
    EXPECT_EQ(Rows(*target), 6000);
    EXPECT_EQ(Rows(*source), 0);
    // Rows 3000-3001 span the seam: the last inserted row, then the target's own first row.
    EXPECT_EQ(testutil::DocumentRows(*target, 3000, 3001),
              (Grid{{"r3000c1", "r3000c2", "r3000c3"}, {"r1c1", "r1c2", "r1c3"}}));
}

}  // namespace
