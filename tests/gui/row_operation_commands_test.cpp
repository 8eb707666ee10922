// The sort, split, de-duplicate, shuffle, random and every-Nth commands end to end: the command runs
// from the main frame on the active document, its real dialog is filled and accepted, the operation
// runs on the document's worker and the result document opens with the rows it should hold.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <sstream>

#include "dialogs/file_dedup_dlg.h"
#include "dialogs/file_extract_dlg.h"
#include "dialogs/file_sort_dlg.h"
#include "engine/document/document_pin.h"
#include "operations/shared/file_op_records.h"
#include "platform/ids.h"
#include "platform/messaging.h"
#include "shell/command_actions.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/qt_services.h"
#include "shell/row_operation_commands.h"
#include "tests/gui/document_app_fixture.h"
#include "tests/gui/extract_dialog_driver.h"
#include "tests/gui/held_replacement.h"

namespace {

// Builds each command's real dialog, lets the test fill it and presses OK, without a modal loop.
class DrivenDialogs : public RowOperationDialogs {
public:
    // Builds the real sort dialog, lets the test's sort hook fill it, then presses OK instead of
    // running a modal loop. The dialog is never executed, so its result reads Accepted only if the
    // OK handler accepts. A handler that refuses, such as one finding an empty result name, leaves
    // the result unaccepted and this returns false. An exception thrown by the hook leaves before
    // OK is pressed.
    bool EditSort(CFileSortInfo& request, const SampleRows& sampleRows, bool header,
                  const std::vector<int32_t>& preselected, const std::vector<std::string>& protectedPaths) override
    {
        CFileSortDlg dlg(request, sampleRows, header, preselected, protectedPaths, platform::CurrentMessageBoxService(),
                         nullptr);
        sort(dlg);
        dlg.okButton->click();
        return dlg.result() == QDialog::Accepted;
    }
    bool EditSplitOnValues(CFileSortInfo& request, const SampleRows& sampleRows, bool header,
                           int32_t preselected) override
    {
        // The split dialog dereferences store, which SetUp points at the fixture's settings store
        // before the frame starts.
        CFileSplitOnValueDlg dlg(request, sampleRows, header, preselected, *store, platform::CurrentMessageBoxService(),
                                 nullptr);
        split(dlg);
        dlg.okButton->click();
        // The request hook runs after OK, even when OK refuses. This lets a test change request
        // fields the dialog does not show, as the test that sets partsWithoutQuestion to 2 does.
        splitRequest(request);
        return dlg.result() == QDialog::Accepted;
    }
    bool EditDeduplicate(CFileExtractInfo& request, const ColumnNameMap& headerNames, int32_t columns, int32_t rows,
                         const std::string& columnsText, const std::vector<std::string>& protectedPaths) override
    {
        CFileDeDupDlg dlg(&headerNames, columns, rows, request, columnsText, protectedPaths,
                          platform::CurrentMessageBoxService(), nullptr);
        dedup(dlg);
        dlg.okButton->click();
        return dlg.result() == QDialog::Accepted;
    }
    // One dialog serves every-Nth (mode 0), N random rows (mode 1) and shuffle (mode 2). Because
    // no modal loop runs, the request's values are copied into the dialog's fields first, then
    // OnInitDialog is called by hand so its controls show them.
    bool EditRowDraw(RowDrawDialogRequest& request) override
    {
        CGeneric1Dlg dlg(platform::CurrentMessageBoxService(), nullptr);
        dlg.mode = request.mode;
        dlg.rowCount = request.rowCount;
        dlg.header = request.header ? 1 : 0;
        dlg.sourcePath = request.sourcePath;
        dlg.protectedPaths = request.protectedPaths;
        dlg.OnInitDialog();
        draw(dlg);
        dlg.okButton->click();
        if (dlg.result() != QDialog::Accepted) {
            return false;
        }
        request.header = dlg.header != 0;
        // Mode 0 reports the Nth-row number; every other mode, shuffle included, reports
        // randomRows.
        request.n = request.mode == 0 ? dlg.nthRow : dlg.randomRows;
        request.resultPath = dlg.resultPath;
        return true;
    }

    // Each hook defaults to doing nothing, so a test sets only the ones its commands reach.
    platform::SettingsStore* store = nullptr;
    std::function<void(CFileSortDlg&)> sort = [](CFileSortDlg&) {};
    std::function<void(CFileSplitOnValueDlg&)> split = [](CFileSplitOnValueDlg&) {};
    std::function<void(CFileSortInfo&)> splitRequest = [](CFileSortInfo&) {};
    std::function<void(CFileDeDupDlg&)> dedup = [](CFileDeDupDlg&) {};
    std::function<void(CGeneric1Dlg&)> draw = [](CGeneric1Dlg&) {};
};

// A header and five data rows. The third row's quoted name holds a comma and a CRLF, so it spans
// two physical lines but must count as one row. The fourth row has an empty city.
constexpr const char* kSales = "id,name,city\r\n"
                               "3,c,Oslo\r\n"
                               "10,a,Bergen\r\n"
                               "1,\"b, with\r\nbreak\",Oslo\r\n"
                               "2,d,\r\n"
                               "7,e,Bergen\r\n";

class RowOperationCommandsTest : public DocumentAppTest {
protected:
    RowOperationCommandsTest() : DocumentAppTest(EngineDocumentOpener()) {}

    void SetUp() override
    {
        DocumentAppTest::SetUp();
        // Message boxes go through this Qt dispatcher for the test. TearDown clears it only after
        // the base teardown, which may still dispatch.
        platform::SetMessageDispatcher(&dispatcher);
        dialogs.store = &store;
        ASSERT_TRUE(Start());
        Frame().resize(900, 600);
        Frame().show();
        source = Path("sales.csv");
        // Binary mode keeps the CRLF line ends byte for byte, which every Bytes comparison below
        // relies on.
        std::ofstream(source, std::ios::binary) << kSales;
        document = OpenAndScan(source);
        // On failure, the last message box's text, if any, explains why the open failed.
        ASSERT_NE(document, nullptr) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    }

    void TearDown() override
    {
        DocumentAppTest::TearDown();
        platform::SetMessageDispatcher(nullptr);
    }

    OpenDocument* OpenAndScan(const std::string& path)
    {
        auto* opened = dynamic_cast<OpenDocument*>(app->OpenDocumentFile(path));
        if (opened == nullptr) {
            return nullptr;
        }
        // A document counts as opened only once its scan has completed. A WaitFor timeout yields
        // nullptr, the same as a failed open.
        return WaitFor([&] { return opened->Source()->Snapshot().scanComplete; }) ? opened : nullptr;
    }

    // Runs a command on the active document and waits for its worker to end and the result to open.
    OpenDocument* RunAndOpen(int command, const std::string& result)
    {
        // Command state is refreshed first, so Execute acts on the present active document and its
        // flags.
        Frame().UpdateCommandUI();
        Frame().Actions()->Execute(command);
        OpenDocument* opened = nullptr;
        // All three must hold together: the result is open, its scan is done, and the source
        // document's operation code is back to OP_NONE, meaning its worker has ended.
        const bool done = WaitFor([&] {
            opened = manager.FindDocumentByPath(result);
            return opened != nullptr && opened->Source()->Snapshot().scanComplete &&
                   document->Doc().operationCode.load() == OP_NONE;
        });
        return done ? opened : nullptr;
    }

    // Writes `bytes` to `name` and opens it; the sales document stays the active one.
    OpenDocument* OpenBeside(const std::string& name, const std::string& bytes)
    {
        std::ofstream(Path(name), std::ios::binary) << bytes;
        OpenDocument* opened = OpenAndScan(Path(name));
        // Opening a file makes it the active document, so the sales document is reactivated for
        // the commands that follow.
        Frame().ActivateDocumentFrame(document);
        QApplication::processEvents();
        return opened;
    }

    // The sort dialog's answers: the file's first column, named `column` in its header, into `result`.
    void SortByFirstColumnInto(const QString& column, const std::string& result)
    {
        // Captured by value because the hook runs later, during Execute, after this call has
        // returned.
        dialogs.sort = [column, result](CFileSortDlg& dlg) {
            dlg.headerCheck->setChecked(true);
            // The column choices are refilled after the header box is checked, so a header name
            // such as "id" can be entered as the first sort column.
            dlg.FillColumnCombos();
            dlg.columnCombos[0]->setEditText(column);
            dlg.resultEdit->setText(QString::fromStdString(result));
        };
    }

    bool Extract(const QString& filter, const QString& result) { return ExtractThroughDialog(Frame(), filter, result); }

    // The split dialog's answers: the city column of the file with its header, into parts/sales-%VAL.csv.
    void SplitOnCityIntoParts()
    {
        // The split writes into this folder, so it must exist before the command runs.
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("parts"))));
        dialogs.split = [this](CFileSplitOnValueDlg& dlg) {
            dlg.headerCheck->setChecked(true);
            dlg.FillColumnCombo();
            dlg.columnCombo->setEditText(QStringLiteral("city"));
            dlg.folderCombo->setEditText(QString::fromStdString(Path("parts")));
            // %VAL takes each city value, giving sales-Oslo.csv, sales-Bergen.csv, and sales-.csv
            // for the empty city.
            dlg.nameEdit->setText(QStringLiteral("sales-%VAL.csv"));
        };
    }

    static std::string Bytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The data rows of kSales, each with its line end.
    static std::vector<std::string> DataRows(const std::string& bytes)
    {
        // Rows are returned in kSales order, not in the order they appear in the file, and each at
        // most once. Comparisons on the result are therefore order-free, and a duplicated row
        // shows up only through a byte-length check.
        std::vector<std::string> rows;
        for (const char* row :
             {"3,c,Oslo\r\n", "10,a,Bergen\r\n", "1,\"b, with\r\nbreak\",Oslo\r\n", "2,d,\r\n", "7,e,Bergen\r\n"}) {
            if (bytes.find(row) != std::string::npos) {
                rows.emplace_back(row);
            }
        }
        return rows;
    }

    QtMessageDispatcher dispatcher;
    DrivenDialogs dialogs;
    // Declared after dialogs, so it is constructed after dialogs and destroyed before it, keeping
    // the installed dialogs valid for as long as they are installed.
    ScopedRowOperationDialogs scopedDialogs{&dialogs};
    std::string source;
    OpenDocument* document = nullptr;
};

TEST_F(RowOperationCommandsTest, SortOpensTheSortedResult)
{
    const std::string result = Path("sorted.csv");
    dialogs.sort = [&](CFileSortDlg& dlg) {
        // The header box starts out matching whether the document's first row is frozen.
        EXPECT_TRUE(dlg.headerCheck->isChecked() == document->Doc().viewState.freezeFirstRow);
        dlg.headerCheck->setChecked(true);
        dlg.FillColumnCombos();
        dlg.columnCombos[0]->setEditText(QStringLiteral("id"));
        dlg.typeCombos[0]->setCurrentIndex(1);   // Number
        dlg.orderCombos[0]->setCurrentIndex(1);  // Descending
        // A bare name ends up at Path("sorted.csv"), beside the source, which is where RunAndOpen
        // waits for it.
        dlg.resultEdit->setText(QStringLiteral("sorted.csv"));
    };
    OpenDocument* opened = RunAndOpen(ids::ID_FILE_SORT, result);
    ASSERT_NE(opened, nullptr) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    // Numeric descending order gives 10, 7, 3, 2, 1. Compared as text, 10 would sort below 2.
    EXPECT_EQ(Bytes(result), "id,name,city\r\n10,a,Bergen\r\n7,e,Bergen\r\n3,c,Oslo\r\n2,d,\r\n"
                             "1,\"b, with\r\nbreak\",Oslo\r\n");
    // Header plus five data rows. The quoted line break does not start a row.
    EXPECT_EQ(opened->Source()->Snapshot().rowCount, 6);
    EXPECT_EQ(Bytes(source), kSales) << "the source is untouched";
}

TEST_F(RowOperationCommandsTest, SplitOnValuesWritesOneFilePerValueAndOffersToOpenThem)
{
    SplitOnCityIntoParts();
    // Answers are queued before the command runs, because the question comes from the command
    // while it runs.
    boxes.PushAnswer(platform::IDNO);  // "Do you wish to open one or more of the result files?"
    Frame().UpdateCommandUI();
    Frame().Actions()->Execute(ids::ID_FILE_SPLIT_ON_VALUE);
    // The wait needs both the box and the worker's end, since either can come first.
    ASSERT_TRUE(WaitFor([&] { return boxes.CallCount() > 0 && document->Doc().operationCode.load() == OP_NONE; }));
    EXPECT_EQ(boxes.LastText(),
              "Done splitting-up file: sales.csv\nDo you wish to open one or more of the result files?");
    EXPECT_EQ(Bytes(Path("parts/sales-Oslo.csv")), "id,name,city\r\n3,c,Oslo\r\n1,\"b, with\r\nbreak\",Oslo\r\n");
    EXPECT_EQ(Bytes(Path("parts/sales-Bergen.csv")), "id,name,city\r\n10,a,Bergen\r\n7,e,Bergen\r\n");
    EXPECT_EQ(Bytes(Path("parts/sales-.csv")), "id,name,city\r\n2,d,\r\n") << "the empty value's file";
}

// partsWithoutQuestion is 2 while the city column holds three values (Oslo, Bergen, empty). The
// split therefore asks before writing.
TEST_F(RowOperationCommandsTest, SplitOnValuesIntoMorePartsThanWrittenWithoutAQuestionAsksFirst)
{
    SplitOnCityIntoParts();
    dialogs.splitRequest = [](CFileSortInfo& request) { request.partsWithoutQuestion = 2; };
    const std::string question = "Splitting-up file: sales.csv\nwill write 3 files, one for each value of the "
                                 "column.\n\nDo you wish to continue?";
    const auto parts = [&] { return QDir(QString::fromStdString(Path("parts"))).entryList(QDir::Files).size(); };

    // No: nothing is written and nothing more is asked.
    boxes.PushAnswer(platform::IDNO);
    Frame().UpdateCommandUI();
    Frame().Actions()->Execute(ids::ID_FILE_SPLIT_ON_VALUE);
    ASSERT_TRUE(WaitFor([&] { return boxes.CallCount() > 0 && document->Doc().operationCode.load() == OP_NONE; }));
    EXPECT_EQ(boxes.LastText(), question);
    EXPECT_EQ(parts(), 0);
    // Only the question was shown: refusing it gives no completion message.
    EXPECT_EQ(boxes.CallCount(), 1u);

    // Yes: the split runs again and writes every part.
    boxes.Clear();
    boxes.PushAnswer(platform::IDYES);
    boxes.PushAnswer(platform::IDNO);  // "Do you wish to open one or more of the result files?"
    Frame().UpdateCommandUI();
    Frame().Actions()->Execute(ids::ID_FILE_SPLIT_ON_VALUE);
    // Two boxes are expected this time: the question, then the completion question.
    ASSERT_TRUE(WaitFor([&] { return boxes.CallCount() > 1 && document->Doc().operationCode.load() == OP_NONE; }));
    EXPECT_EQ(boxes.Texts().front(), question);
    EXPECT_EQ(boxes.LastText(),
              "Done splitting-up file: sales.csv\nDo you wish to open one or more of the result files?");
    EXPECT_EQ(parts(), 3);
    EXPECT_EQ(Bytes(Path("parts/sales-Bergen.csv")), "id,name,city\r\n10,a,Bergen\r\n7,e,Bergen\r\n");
}

// With city as the key, the first rows of Oslo, Bergen and the empty value stay (ids 3, 10, 2).
// The later Oslo row (id 1) and Bergen row (id 7) are removed, giving the count of 2.
TEST_F(RowOperationCommandsTest, DeduplicateKeepsTheFirstRowOfEachKey)
{
    const std::string result = Path("unique.csv");
    dialogs.dedup = [&](CFileDeDupDlg& dlg) {
        dlg.columnsEdit->setText(QStringLiteral("\"city\""));
        dlg.resultEdit->setText(QStringLiteral("unique.csv"));
        dlg.duplicatesEdit->setText(QStringLiteral("removed.csv"));
    };
    // This answer is used by the question that comes after the result opens.
    boxes.PushAnswer(platform::IDNO);  // do not open the removed rows
    OpenDocument* opened = RunAndOpen(ids::ID_FILE_DEDUP, result);
    ASSERT_NE(opened, nullptr) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
    // The question may arrive after the result document has opened, so it is waited for
    // separately.
    ASSERT_TRUE(WaitFor([&] { return boxes.CallCount() > 0; }));
    EXPECT_EQ(boxes.LastText(), "Duplicate rows removed: 2.\nDo you wish to see which rows were removed?");
    EXPECT_EQ(boxes.Calls().back().flags, platform::MB_YESNO | platform::MB_ICONINFORMATION);
    EXPECT_EQ(Bytes(result), "id,name,city\r\n3,c,Oslo\r\n10,a,Bergen\r\n2,d,\r\n");
    // The removed rows are written without the header line.
    EXPECT_EQ(Bytes(Path("removed.csv")), "1,\"b, with\r\nbreak\",Oslo\r\n7,e,Bergen\r\n");
}

// What the status bar says while the pointer is on the commands.
TEST_F(RowOperationCommandsTest, PromptsSayWhatTheCommandsDo)
{
    const std::pair<int, const char*> prompts[] = {
        {ids::ID_FILE_SPLIT, "Split-up the file vertically or horizontally into equal size file parts"},
        {ids::ID_FILE_DEDUP, "Remove rows containing duplicate column data"},
        {ids::ID_FILE_EXTRACT_N_RANDOM, "Extract N random rows from the file"},
        {ids::ID_FILE_RANDOMIZE_ROWS, "Randomize or shuffle the order of all rows"},
    };
    // Each command's action must exist and carry its prompt as its status tip.
    for (const auto& [id, prompt] : prompts) {
        QAction* action = Frame().Actions()->Action(id);
        ASSERT_NE(action, nullptr) << id;
        EXPECT_EQ(action->statusTip().toStdString(), prompt) << id;
    }
}

TEST_F(RowOperationCommandsTest, ShuffleRandomAndEveryNthKeepTheHeaderFirst)
{
    struct Case {
        int command;
        int mode;
        const char* number;
        const char* name;
        size_t dataRows;
        std::vector<std::string> exactly;  // when the rows are known
    };
    // Every 2nd data row of 3, 10, 1, 2, 7 is 10 and 2. Shuffle keeps all five in an unknown
    // order. Two random rows are counted but not named. Shuffle takes no number.
    const std::vector<Case> cases = {
        {ids::ID_FILE_RANDOMIZE_ROWS, 2, "", "shuffled.csv", 5, {}},
        {ids::ID_FILE_EXTRACT_N_RANDOM, 1, "2", "two.csv", 2, {}},
        {ids::ID_FILE_EXTRACT_EVERY_NTH, 0, "2", "every2.csv", 2, {"10,a,Bergen\r\n", "2,d,\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each opened result becomes the active window, so the first sub-window, the sales
        // document opened in SetUp, is made active again.
        Frame().MdiArea()->setActiveSubWindow(Frame().MdiArea()->subWindowList().front());
        // The hook captures c by reference. It is replaced on every pass and used only during that
        // pass's RunAndOpen.
        dialogs.draw = [&](CGeneric1Dlg& dlg) {
            EXPECT_EQ(dlg.mode, c.mode);
            dlg.headerCheck->setChecked(true);
            (c.mode == 0 ? dlg.nthEdit : dlg.randomEdit)->setText(QString::fromUtf8(c.number));
            dlg.resultEdit->setText(QString::fromUtf8(c.name));
        };
        const std::string result = Path(c.name);
        OpenDocument* opened = RunAndOpen(c.command, result);
        ASSERT_NE(opened, nullptr) << (boxes.CallCount() > 0 ? boxes.LastText() : "");
        const std::string bytes = Bytes(result);
        // rfind at position 0 tests that the file starts with the header.
        EXPECT_EQ(bytes.rfind("id,name,city\r\n", 0), 0u) << bytes;
        const std::vector<std::string> rows = DataRows(bytes);
        EXPECT_EQ(rows.size(), c.dataRows) << bytes;
        size_t length = std::string("id,name,city\r\n").size();
        for (const std::string& row : rows) {
            length += row.size();
        }
        // Header plus the found rows must make up the whole file. A repeated row, or a row not in
        // kSales, would make the file longer than this sum.
        EXPECT_EQ(bytes.size(), length) << "each row once, nothing else: " << bytes;
        if (!c.exactly.empty()) {
            EXPECT_EQ(rows, c.exactly);
        }
    }
}

// A sort or split request that cannot be prepared for lack of memory ends with the memory message and
// starts nothing.
TEST_F(RowOperationCommandsTest, ARequestWithoutMemoryIsRefusedWithTheMemoryMessage)
{
    // The hooks throw inside the dialog call, before OK, so the commands must turn the failure
    // into the memory message.
    dialogs.sort = [](CFileSortDlg&) { throw std::bad_alloc(); };
    dialogs.split = [](CFileSplitOnValueDlg&) { throw std::bad_alloc(); };
    Frame().UpdateCommandUI();
    for (int command : {ids::ID_FILE_SORT, ids::ID_FILE_SPLIT_ON_VALUE}) {
        boxes.Clear();
        Frame().Actions()->Execute(command);
        // Exactly one box, the memory message, shows for each command, and nothing else is asked.
        ASSERT_EQ(boxes.CallCount(), 1u) << command;
        EXPECT_EQ(boxes.LastText(), "Operation canceled, not enough memory available.");
        EXPECT_EQ(boxes.Calls().back().flags, platform::MB_OK);
        EXPECT_EQ(document->Doc().operationCode.load(), OP_NONE);
        // No result document was opened; only the sales document remains.
        EXPECT_EQ(manager.Documents().size(), 1u);
    }
}

TEST_F(RowOperationCommandsTest, CancelledDialogsStartNothingAndModifiedFilesAreRefused)
{
    // Emptying the result name makes OK refuse. The dialog stays unaccepted, so no operation
    // starts and no document opens.
    dialogs.sort = [](CFileSortDlg& dlg) { dlg.resultEdit->clear(); };  // OK refuses: no name
    Frame().UpdateCommandUI();
    Frame().Actions()->Execute(ids::ID_FILE_SORT);
    EXPECT_EQ(document->Doc().operationCode.load(), OP_NONE);
    EXPECT_EQ(manager.Documents().size(), 1u);

    // With the document modified, each command below must end before showing its dialog. The hooks
    // are replaced so that any dialog shown sets the flag.
    document->SetModifiedFlag(true);
    Frame().UpdateCommandUI();
    for (int command : {ids::ID_FILE_SORT, ids::ID_FILE_SPLIT_ON_VALUE, ids::ID_FILE_DEDUP,
                        ids::ID_FILE_EXTRACT_N_RANDOM, ids::ID_FILE_RANDOMIZE_ROWS, ids::ID_FILE_EXTRACT_EVERY_NTH}) {
        bool shown = false;
        dialogs.sort = [&](CFileSortDlg&) { shown = true; };
        dialogs.split = [&](CFileSplitOnValueDlg&) { shown = true; };
        dialogs.dedup = [&](CFileDeDupDlg&) { shown = true; };
        dialogs.draw = [&](CGeneric1Dlg&) { shown = true; };
        Frame().Actions()->Execute(command);
        EXPECT_FALSE(shown) << command << ": a modified file is not offered";
    }
    // Cleared so the fixture ends with an unmodified document.
    document->SetModifiedFlag(false);
}

// The fault a user met: a Sort whose result named the file a running Extract of another document read
// (the list its filter names) replaced it, and the Extract then failed, blaming another program. The
// result is now refused at OK, before the sort writes a byte, and the extract completes.
TEST_F(RowOperationCommandsTest, ASortResultCannotReplaceTheFileARunningExtractReads)
{
    // keys.csv lists only Oslo, so the extract below keeps the two Oslo rows of sales.csv.
    const std::string keysBytes = "city\r\nOslo\r\n";
    OpenDocument* keys = OpenBeside("keys.csv", keysBytes);
    OpenDocument* other = OpenBeside("other.csv", "name\r\nb\r\na\r\n");
    ASSERT_TRUE(keys != nullptr && other != nullptr);
    ASSERT_EQ(Frame().ActiveDocument(), document);

    // The extract reads keys.csv for its list, and is held just before its result takes its place.
    HeldReplacement held("extracted.csv");
    const platform::ScopedDefaultReplacingFileCalls calls(&held);
    ASSERT_TRUE(Extract(QStringLiteral("$3 in [keys.csv].$1"), QStringLiteral("extracted.csv"))) << boxes.LastText();
    ASSERT_TRUE(WaitFor([&] { return held.Reached(); }));
    // While held, the extract still counts as a use of keys.csv, though keys.csv runs no operation
    // of its own.
    ASSERT_EQ(keys->Doc().sourceUses.load(), 1);
    ASSERT_EQ(keys->Doc().operationCode.load(), OP_NONE) << "keys.csv runs nothing of its own";

    Frame().ActivateDocumentFrame(other);
    QApplication::processEvents();
    boxes.Clear();
    // The sort on other.csv names keys.csv, the file the held extract still reads, as its result.
    SortByFirstColumnInto(QStringLiteral("name"), keys->PathName());
    Frame().UpdateCommandUI();
    Frame().Actions()->Execute(ids::ID_FILE_SORT);
    ASSERT_EQ(boxes.CallCount(), 1u);
    EXPECT_EQ(boxes.LastText(),
              "Invalid result file name.\nResult file cannot be the same as one of the source files.");
    EXPECT_EQ(other->Doc().operationCode.load(), OP_NONE) << "no sort started";
    // Refused at OK, so keys.csv keeps its bytes.
    EXPECT_EQ(Bytes(keys->PathName()), keysBytes);

    held.Release();
    const std::string extracted = Path("extracted.csv");
    ASSERT_TRUE(WaitFor([&] {
        OpenDocument* opened = manager.FindDocumentByPath(extracted);
        return opened != nullptr && opened->Source()->Snapshot().scanComplete &&
               document->Doc().operationCode.load() == OP_NONE;
    })) << boxes.LastText();
    // The only box is still the sort's refusal: the extract shows no error.
    EXPECT_EQ(boxes.CallCount(), 1u) << "the extract completed without a word: " << boxes.LastText();
    EXPECT_EQ(DataRows(Bytes(extracted)),
              (std::vector<std::string>{"3,c,Oslo\r\n", "1,\"b, with\r\nbreak\",Oslo\r\n"}));
    // The use of keys.csv is given back once the extract ends.
    EXPECT_EQ(keys->Doc().sourceUses.load(), 0);
    EXPECT_EQ(Bytes(keys->PathName()), keysBytes);
}

// Every way an open file can be busy, and its unsaved changes, keep a sort's result off it: refused at
// OK, nothing written. Once the file is saved and idle the same sort replaces it and it is read again.
TEST_F(RowOperationCommandsTest, ASortResultIsKeptOffAnOpenFileThatIsBusyOrModified)
{
    const std::string otherBytes = "x\r\ny\r\n";
    OpenDocument* other = OpenBeside("busy.csv", otherBytes);
    ASSERT_NE(other, nullptr);
    CVantrelDoc& doc = other->Doc();
    struct Busy {
        const char* name;
        // A shared_ptr made from a null pointer and a deleter still runs the deleter when its last
        // copy goes. Each way's hold therefore undoes its busy state at the end of its pass.
        std::function<std::shared_ptr<const void>()> take;  // busy until the result goes
    };
    const Busy ways[] = {
        {"it is modified",
         [other] {
             other->SetModifiedFlag(true);
             return std::shared_ptr<const void>(nullptr, [other](const void*) { other->SetModifiedFlag(false); });
         }},
        {"its own operation runs",
         [&doc] {
             doc.operationCode = OP_SORT;
             return std::shared_ptr<const void>(nullptr, [&doc](const void*) { doc.operationCode = OP_NONE; });
         }},
        {"its save's completion is yet to take the written file in", [&doc] { return doc.HoldBusyUntilTaken(); }},
        {"a run of another document reads it", [&doc] { return std::make_shared<const DocumentPin>(doc); }},
    };
    // The sort runs on the sales document and writes into busy.csv.
    SortByFirstColumnInto(QStringLiteral("id"), other->PathName());
    for (const Busy& busy : ways) {
        SCOPED_TRACE(busy.name);
        // Kept alive for the whole pass, so the file stays busy through Execute.
        const std::shared_ptr<const void> hold = busy.take();
        boxes.Clear();
        Frame().UpdateCommandUI();
        Frame().Actions()->Execute(ids::ID_FILE_SORT);
        ASSERT_EQ(boxes.CallCount(), 1u);
        EXPECT_EQ(boxes.LastText(),
                  "Invalid result file name.\nResult file cannot be the same as one of the source files.");
        EXPECT_EQ(document->Doc().operationCode.load(), OP_NONE) << "no sort started";
        EXPECT_EQ(Bytes(other->PathName()), otherBytes);
    }

    boxes.Clear();
    // With every hold released and the file saved, the same sort is allowed. It asks only whether
    // to replace the existing file.
    boxes.PushAnswer(platform::IDYES);  // "busy.csv already exists. Do you want to replace it?"
    Frame().UpdateCommandUI();
    Frame().Actions()->Execute(ids::ID_FILE_SORT);
    ASSERT_TRUE(WaitFor([&] {
        // Done once the worker has ended, busy.csv has new bytes, and the reopened content has
        // been scanned again.
        return document->Doc().operationCode.load() == OP_NONE && Bytes(other->PathName()) != otherBytes &&
               other->Source()->Snapshot().scanComplete;
    })) << boxes.LastText();
    // busy.csv now holds the five data rows of sales.csv.
    EXPECT_EQ(DataRows(Bytes(other->PathName())).size(), 5u) << "the sorted rows of sales.csv";
}

}  // namespace
