// The guard of a busy document: every change a user can make is refused while a run works on the
// document or reads it, and so is every use another document's change would make of it (a paste or an
// insert of its cut cells, rows or cell, a join reading it); each goes through again once the run has let
// go of it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "engine/document/document_pin.h"
#include "engine/document/vantrel_doc_structure.h"
#include "engine/in_grid/cut_copy.h"
#include "engine/in_grid/fill_worker.h"
#include "engine/in_grid/find_replace.h"
#include "engine/in_grid/paste.h"
#include "engine/in_grid/split_join_columns.h"
#include "engine/open_scan/set_parsing_rule.h"
#include "operations/join_rows/join_rows.h"
#include "operations/shared/file_op_records.h"
#include "platform/ids.h"
#include "tests/core/deliver_until.h"
#include "tests/core/open_test_support.h"

namespace {

constexpr const char* kFile = "a,b,c\nr2a,r2b,r2c\nr3a,r3b,r3c\nr4a,r4b,r4c\n";

// What a change can alter, taken as one comparable record.
struct DocumentState {
    testutil::Rows cells;
    int32_t rows = 0;
    int32_t columns = 0;
    CParsingRule rule;
    bool modified = false;
    bool edits = false;
    bool mapActive = false;
    bool transformations = false;
    uint64_t cutCopySource = 0;
    CGridSelection cutCopyArea;
    size_t questions = 0;  // message boxes and dialogs shown

    bool operator==(const DocumentState&) const = default;
};

class BusyDocumentTest : public testutil::OpenFixture {
protected:
    DocumentState StateOf(CVantrelDoc& doc)
    {
        DocumentState s;
        s.cells = testutil::DocumentRows(doc, 1, INT32_MAX);
        s.rows = Rows(doc);
        s.columns = Columns(doc);
        s.rule = doc.rule;
        s.modified = doc.IsModified();
        s.edits = doc.overlay.HasEdits();
        s.mapActive = doc.overlay.MapActive();
        s.transformations = doc.overlay.HasTransformations();
        s.cutCopySource = shell.cutCopy.sourceDocument;
        s.cutCopyArea = shell.cutCopy.sourceArea;
        s.questions = boxes.CallCount() + static_cast<size_t>(dialogs);
        return s;
    }

    // Waits (bounded) until no worker of the document (nor of the other one) runs, delivering what the
    // runs posted.
    bool WaitForNoWorker(CVantrelDoc& doc)
    {
        return testutil::DeliverUntil(
            [&doc, this] { return !doc.worker.IsRunning() && (other == nullptr || !other->worker.IsRunning()); });
    }

    // A second document, idle, on a file of its own: the one another change is made in.
    void OpenOther()
    {
        other = OpenScanned(kFile, {}, "other" + std::to_string(++others) + ".csv");
        ASSERT_NE(other, nullptr);
        shell.openDocuments[other->DocumentId()] = other.get();
    }

    static CGridSelection WholeRows(CVantrelDoc& doc, int32_t top, int32_t bottom)
    {
        return {1, top, Columns(doc), bottom};
    }
    static CGridSelection WholeColumns(CVantrelDoc& doc, int32_t left, int32_t right)
    {
        return {left, 1, right, Rows(doc)};
    }

    int dialogs = 0;
    std::unique_ptr<CVantrelDoc> other;
    int others = 0;
    std::string refused;  // what a launcher refused with, when it shows nothing itself
};

// Every change a user can reach, tried while the document is busy in each of the three ways: refused with
// the reason in the status bar, asking nothing, starting no run, and changing nothing; once the document
// is idle again the same change goes through (so that each row of the table does change something).
TEST_F(BusyDocumentTest, EveryChangeIsRefusedWhileARunWorksOnTheDocumentOrReadsIt)
{
    struct Busy {
        const char* name;
        std::function<std::shared_ptr<const void>(CVantrelDoc&)> take;  // busy until the result goes
        const char* reason;
    };
    const Busy ways[] = {
        {"its own operation runs",
         [](CVantrelDoc& d) {
             d.operationCode = OP_SORT;
             return std::shared_ptr<const void>(nullptr, [&d](const void*) { d.operationCode = OP_NONE; });
         },
         kBusyWithOperationText},
        {"its save's completion is yet to take the written file in",
         [](CVantrelDoc& d) { return d.HoldBusyUntilTaken(); }, kBusyWithOperationText},
        {"a run of another document reads it", [](CVantrelDoc& d) { return std::make_shared<const DocumentPin>(d); },
         kInUseAsSourceText},
    };

    struct Change {
        const char* name;
        std::function<void(CVantrelDoc&)> arrange;  // on the idle document
        std::function<void(CVantrelDoc&)> act;
        // A change made in the other document that uses the busy one: refused with this message (a box,
        // or the launcher's reason) instead of the status bar's.
        const char* refusal = nullptr;
        // What shows that it went through once the document is idle, when not a change of the document.
        std::function<bool(CVantrelDoc&)> wentThrough = {};
    };
    const auto select = [](const CGridSelection& area) {
        return [area](CVantrelDoc& d) { d.viewState.selection = area; };
    };
    const auto edited = [](CVantrelDoc& d) {
        d.StoreEditedCell(2, 2, "x");
        d.SetModifiedFlag(true);
        d.viewState.selection = {2, 2, 2, 2};
    };
    const auto copied = [](const CGridSelection& from, const CGridSelection& to) {
        return [from, to](CVantrelDoc& d) {
            d.viewState.selection = from;
            ASSERT_TRUE(CutOrCopySelection(d, kCopyKind));
            d.viewState.selection = to;
        };
    };
    const CParsingRule dash = MakeColumnOpRule(kTypeNameCharDelimited, "-");
    const Change changes[] = {
        {"a cell edit",
         {},
         [](CVantrelDoc& d) {
             std::string text = "x";
             d.UpdateCellText(2, 2, text);
         }},
        {"a stored cell text", {}, [](CVantrelDoc& d) { d.StoreEditedCell(2, 2, "x"); }},
        {"Clear Contents", select({1, 2, 2, 3}), [](CVantrelDoc& d) { OnClearContents(d); }},
        {"a paste of the clipboard into a cell", select({2, 2, 2, 2}), [](CVantrelDoc& d) { PasteSelection(d, "x"); }},
        {"a paste of copied cells", copied({1, 2, 2, 2}, {1, 4, 1, 4}), [](CVantrelDoc& d) { PasteSelection(d, ""); }},
        {"an insert of copied rows", copied({1, 2, 3, 2}, {1, 4, 3, 4}),
         [](CVantrelDoc& d) { InsertCutOrCopied(d, PasteMode::kRows); }},
        {"Cut", select({1, 2, 2, 3}), [](CVantrelDoc& d) { CutOrCopySelection(d, kCutKind); }},
        {"Insert Empty Rows", select({1, 2, 3, 2}), [](CVantrelDoc& d) { OnInsertEmptyRows(d, false); }},
        {"Delete Rows", select({1, 2, 3, 3}), [](CVantrelDoc& d) { OnDeleteRows(d); }},
        {"Insert Empty Columns", select({2, 1, 2, 4}), [](CVantrelDoc& d) { OnInsertEmptyColumns(d, true, {}); }},
        {"Delete Columns", select({2, 1, 2, 4}), [](CVantrelDoc& d) { OnDeleteColumns(d); }},
        {"Reorder Columns",
         [](CVantrelDoc& d) {
             d.viewState.columnSelectorOrder = {3, 2, 1};
         },
         [](CVantrelDoc& d) { OnReorderColumns(d); }},
        {"Split Column", select({2, 1, 2, 4}), [dash](CVantrelDoc& d) { SplitColumn(d, dash); }},
        {"Join Columns", select({1, 1, 2, 4}), [dash](CVantrelDoc& d) { JoinColumns(d, dash); }},
        {"Replace All",
         {},
         [this](CVantrelDoc& d) {
             FindRequest request;
             request.mode = FIND_MODE_REPLACE_ALL;
             request.searchKind = FIND_KIND_TEXT;
             request.findText = "r";
             request.replaceText = "R";
             request.columnRanges = {{1, 3}};
             request.rowRanges = {{1, 4}};
             request.rowsToSearch = 4;
             StartFindReplace(d, shell.mainWindow.Handle(), request);
         }},
        {"Undo Edit", edited, [](CVantrelDoc& d) { d.OnUndoEdit(); }},
        {"Undo All Editing",
         [this, edited](CVantrelDoc& d) {
             edited(d);
             boxes.PushAnswer(platform::IDYES);
         },
         [](CVantrelDoc& d) { d.OnUndoAllEditing(); }},
        {"Add Record ID Column", {}, [](CVantrelDoc& d) { d.OnCustomAddRecordId(); }},
        {"UPPER case", select({1, 1, 1, 4}),
         [](CVantrelDoc& d) { d.OnCustomCaseTransform(CCustom810::CaseKind::kUpper); }},
        {"Set Delimiter",
         {},
         [this](CVantrelDoc& d) {
             testutil::Answered(SetParsingRule(d, [this](const CParsingRule&) {
                 ++dialogs;
                 return std::optional<SetRuleChoice>(
                     SetRuleChoice{false, MakeColumnOpRule(kTypeNameCharDelimited, "\t")});
             }));
         }},
        {"Rescan", [this](CVantrelDoc&) { boxes.PushAnswer(platform::IDYES); },
         [](CVantrelDoc& d) { testutil::Answered(d.OnRescan()); }},
        // Its cut cells, rows or one cell pasted into another file: the paste would empty them in it.
        {"a paste of cells cut from it into another file",
         [this](CVantrelDoc& d) {
             OpenOther();
             d.viewState.selection = {1, 2, 2, 3};
             ASSERT_TRUE(CutOrCopySelection(d, kCutKind));
             other->viewState.selection = {1, 2, 2, 3};
         },
         [this](CVantrelDoc&) { PasteSelection(*other, ""); }, kPasteSourceBusy},
        {"an insert of rows cut from it into another file",
         [this](CVantrelDoc& d) {
             OpenOther();
             d.viewState.selection = WholeRows(d, 2, 2);
             ASSERT_TRUE(CutOrCopySelection(d, kCutKind));
             other->viewState.selection = WholeRows(*other, 3, 3);
         },
         [this](CVantrelDoc&) { InsertCutOrCopied(*other, PasteMode::kRows); }, kInsertSourceBusy},
        // The one cut cell fills the other file's cells; its own cell is emptied by the completion.
        {"a paste of one cell cut from it over cells of another file",
         [this](CVantrelDoc& d) {
             OpenOther();
             d.viewState.selection = {2, 2, 2, 2};
             ASSERT_TRUE(CutOrCopySelection(d, kCutKind));
             ASSERT_TRUE(WaitForNoWorker(d));  // the cell's copy to the clipboard
             other->viewState.selection = {1, 2, 2, 3};
         },
         [this](CVantrelDoc&) { PasteSelection(*other, ""); }, kPasteSourceBusy,
         [this](CVantrelDoc&) { return other->overlay.HasEdits(); }},
        {"a join of matching rows of another file with it", [this](CVantrelDoc&) { OpenOther(); },
         [this](CVantrelDoc& d) {
             auto request = std::make_unique<FileInnerJoinInfo>();
             request->file1MatchColumns = {1};
             request->file2MatchColumns = {1};
             request->resultPath = dir.File("joined" + std::to_string(others) + ".csv");
             if (!LaunchJoinMatchingRows(*other, d, std::move(request), shell.mainWindow.Handle(), &refused)) {
                 refused += ' ';  // never empty once refused
             }
         },
         " is busy with another operation.",
         [this](CVantrelDoc&) {
             const auto done = shell.mainWindow.Find(ids::WM_JOIN_ROWS_DONE);
             return refused.empty() && done.size() == 1 && done.front()->wParam == 1;
         }},
    };

    int opened = 0;
    for (const Busy& busy : ways) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(change.name) + " while " + busy.name);
            shell.cutCopy = CCopyInfo();
            // A file of its own each time: a side-car written after a rule change must not reach the next.
            auto doc = OpenScanned(kFile, {}, "busy" + std::to_string(++opened) + ".csv");
            ASSERT_NE(doc, nullptr);
            shell.openDocuments[doc->DocumentId()] = doc.get();
            if (change.arrange) {
                change.arrange(*doc);
            }
            const DocumentState before = StateOf(*doc);
            const testutil::Rows otherBefore = other ? testutil::DocumentRows(*other, 1, INT32_MAX) : testutil::Rows();
            std::shared_ptr<const void> hold = busy.take(*doc);
            platform::DeliverPostedMessages();  // what the open and the scan posted
            shell.mainWindow.messages.clear();
            shell.statusTexts.clear();
            refused.clear();
            change.act(*doc);
            ASSERT_TRUE(WaitForNoWorker(*doc));
            EXPECT_TRUE(shell.mainWindow.messages.empty()) << "no run was started";
            DocumentState after = StateOf(*doc);
            if (change.refusal != nullptr) {
                const std::string said = refused.empty() ? boxes.LastText() : refused;
                EXPECT_NE(said.find(change.refusal), std::string::npos) << said;
                EXPECT_EQ(testutil::DocumentRows(*other, 1, INT32_MAX), otherBefore) << "the other document changed";
                after.questions = before.questions;  // the refusal's box
            } else {
                ASSERT_FALSE(shell.statusTexts.empty());
                EXPECT_EQ(shell.statusTexts.back(), busy.reason);
            }
            EXPECT_TRUE(after == before) << "the busy document changed";

            hold.reset();
            refused.clear();
            change.act(*doc);
            ASSERT_TRUE(WaitForNoWorker(*doc));
            if (change.wentThrough) {
                EXPECT_TRUE(change.wentThrough(*doc)) << "the change went through once the document was idle";
            } else {
                EXPECT_FALSE(StateOf(*doc) == before) << "the idle document took the change";
            }
            shell.openDocuments.erase(doc->DocumentId());
            if (other) {
                shell.openDocuments.erase(other->DocumentId());
                shell.mainWindow.messages.clear();  // a completion may hold the documents' holds
                other.reset();
            }
        }
    }
}

}  // namespace
