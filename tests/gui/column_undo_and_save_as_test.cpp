// Pressed as a user presses them: Undo Edit on a whole transformed column, Undo All Editing with a cut
// pending, the record-ID column next to bookmarks, widths and column selectors, and the names Save As
// proposes and accepts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/ids.h"
#include "shell/command_actions.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/main_frame_grid_host.h"
#include "shell/ribbon_bar.h"
#include "shell/save_as_dialog.h"
#include "shell/vantrel_view.h"
#include "tests/gui/document_app_fixture.h"

namespace {

// Header row and five people; "eve" stands in row 6, column 2.
constexpr const char* kPeople = "Id,Name\n1,ann\n2,bob\n3,cid\n4,dan\n5,eve\n";

class ColumnUndoTest : public EngineAppTest {
protected:
    OpenDocument* StartWith(const std::string& name, const std::string& bytes)
    {
        if (!Start()) {
            return nullptr;
        }
        Frame().resize(1366, 768);
        Frame().show();
        OpenDocument* document = OpenAndScan(name, bytes);
        if (CVantrelView* view = View()) {
            view->setFocus();
            view->repaint();
        }
        return document;
    }

    CVantrelView* View() { return manager.GridHost()->ActiveGridView(); }

    static QPoint Centre(const GridRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    // Clicks a cell; row 0 is the column's header (the whole column), column 0 the row's (the whole row).
    // Header clicks land near the header's far end, clear of a column selector's box.
    void ClickCell(int32_t column, int32_t row)
    {
        CVantrelView* view = View();
        view->repaint();
        const GridRect cell = view->GetCellRect(std::max(column, 1), std::max(row, 1));
        QPoint at = Centre(cell);
        if (column == 0) {
            at.setX(cell.left - 3);
        }
        if (row == 0) {
            at = {cell.right - 4, cell.top - 3};
        }
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    }

    RibbonButton* Button(int id)
    {
        Frame().UpdateCommandUI();
        return Frame().Ribbon()->FindButton(id);
    }

    // The item of `id` in `menu` or its sub-menus (opened on the way, as the pointer opens them).
    static QAction* Item(QMenu* menu, int id)
    {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                continue;
            }
            if (action->data().toInt() == id) {
                return action;
            }
            if (action->menu() != nullptr) {
                emit action->menu()->aboutToShow();
                if (QAction* found = Item(action->menu(), id)) {
                    return found;
                }
            }
        }
        return nullptr;
    }

    // Presses the item of `id` in the ribbon drop-down of `dropDown`, opened as a click opens it; false
    // when the item is missing or greyed.
    bool Press(int dropDown, int id)
    {
        RibbonButton* button = Button(dropDown);
        if (button == nullptr || button->menu() == nullptr || !button->isEnabled()) {
            return false;
        }
        QMenu* menu = button->menu();
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        QApplication::processEvents();
        QAction* item = Item(menu, id);
        const bool pressable = item != nullptr && item->isEnabled();
        if (pressable) {
            item->trigger();
        }
        menu->hide();
        QApplication::processEvents();
        return pressable;
    }

    static std::string Cell(OpenDocument& document, int32_t column, int32_t row)
    {
        return CellText(*document.Source(), column, row);
    }

    static std::string FileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// Undo Edit with one whole transformed column selected takes that transformation away; once none is
// left the document can be edited again and, holding no edit, is not modified. The record-ID column
// goes with its column, so everything right of it moves back.
TEST_F(ColumnUndoTest, UndoEditOnAWholeTransformedColumnTakesItsTransformationAway)
{
    OpenDocument* document = StartWith("people.csv", kPeople);
    ASSERT_NE(document, nullptr);
    CVantrelDoc& doc = document->Doc();
    struct Case {
        const char* name;
        int command;
        int32_t column;               // the column the transformation is on, selected by its header
        int32_t cellColumn, cellRow;  // a cell while it is on, and what it shows
        const char* shown;
    };
    const Case cases[] = {
        {"UPPER", ids::ID_CUSTOM_UPPER_CASE, 2, 2, 6, "EVE"},
        {"Proper", ids::ID_CUSTOM_PROPER_CASE, 2, 2, 6, "Eve"},
        {"lower", ids::ID_CUSTOM_LOWER_CASE, 1, 1, 1, "id"},
        {"record ID", ids::ID_CUSTOM_ADD_RECORD_ID, 1, 3, 6, "eve"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClickCell(c.column, 0);
        ASSERT_TRUE(Press(ids::ID_CUSTOM_TRANSFORMATIONS, c.command));
        EXPECT_EQ(Cell(*document, c.cellColumn, c.cellRow), c.shown);
        ASSERT_TRUE(document->IsModified());
        ASSERT_TRUE(doc.transformationShown);

        ClickCell(c.column, 0);
        ASSERT_TRUE(Press(ids::ID_EDIT_CELL_CANCEL_ENABLE, ids::ID_EDIT_CELL_CANCEL));
        EXPECT_EQ(Cell(*document, 1, 1), "Id");
        EXPECT_EQ(Cell(*document, 2, 1), "Name");
        EXPECT_EQ(Cell(*document, 2, 6), "eve");
        EXPECT_EQ(document->Source()->Snapshot().columnCount, 2);
        EXPECT_FALSE(doc.overlay.HasTransformations());
        EXPECT_FALSE(doc.overlay.MapActive());
        EXPECT_FALSE(doc.transformationShown);
        EXPECT_FALSE(document->IsModified());
        EXPECT_FALSE(Frame().windowTitle().contains('*')) << Frame().windowTitle().toStdString();
    }
    // Editing is allowed again: Edit Cell Content is offered on a single cell.
    ClickCell(2, 3);
    EXPECT_TRUE(Button(ids::ID_EDIT_CELL_CONTENT)->isEnabled());
}

// A file the detector leaves not split keeps each row in one cell, so a record ID would be glued onto the
// row by the next save: Add Record ID Column is greyed for it, the command changes nothing when it is
// reached anyway, and the document stays unmodified with its file as it was.
TEST_F(ColumnUndoTest, AddRecordIdIsGreyedForAFileWhoseRowsAreNotSplit)
{
    ASSERT_NE(StartWith("people.csv", kPeople), nullptr);
    struct Case {
        const char* name;
        const char* bytes;
    } cases[] = {
        {"log.txt", "first line of log\nsecond line here\n"},
        {"one.csv", "only,row\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenDocument* document = OpenAndScan(c.name, c.bytes);
        ASSERT_NE(document, nullptr);
        ASSERT_EQ(document->Doc().rule.type, kRuleNotDelimited);
        ClickCell(1, 1);
        EXPECT_FALSE(Press(ids::ID_CUSTOM_TRANSFORMATIONS, ids::ID_CUSTOM_ADD_RECORD_ID));
        Frame().Actions()->Execute(ids::ID_CUSTOM_ADD_RECORD_ID);
        EXPECT_EQ(document->Source()->Snapshot().columnCount, 1);
        EXPECT_EQ(Cell(*document, 1, 1), std::string(c.bytes).substr(0, std::string(c.bytes).find('\n')));
        EXPECT_FALSE(document->IsModified());
        Frame().UpdateCommandUI();
        EXPECT_FALSE(Frame().Actions()->Action(ids::ID_FILE_SAVE)->isEnabled());
        EXPECT_EQ(FileBytes(Path(c.name)), c.bytes);
    }
}

// Undo All Editing puts rows back where they were, so a pending cut of the document would name rows
// that now hold other content: it is dropped, and Paste goes grey.
TEST_F(ColumnUndoTest, UndoAllEditingDropsThePendingCutOfTheDocument)
{
    OpenDocument* document = StartWith("people.csv", kPeople);
    ASSERT_NE(document, nullptr);
    ClickCell(0, 2);
    ASSERT_TRUE(Press(ids::ID_EDIT_INSDEL_ROW, ids::ID_EDIT_ADDROW_ABOVE));
    ASSERT_EQ(Cell(*document, 2, 7), "eve");
    ClickCell(0, 7);
    RibbonButton* cut = Button(ids::ID_EDIT_CUT);
    ASSERT_TRUE(cut->isEnabled());
    cut->click();
    ASSERT_TRUE(manager.CutCopyRecord().HasSource());
    ClickCell(2, 3);
    ASSERT_TRUE(Button(ids::ID_EDIT_PASTE)->isEnabled());

    boxes.Clear();
    boxes.PushAnswer(platform::IDYES);
    ASSERT_TRUE(Press(ids::ID_EDIT_CELL_CANCEL_ENABLE, ids::ID_EDIT_CELL_CANCEL_ALL));
    EXPECT_EQ(boxes.LastText(), "Undo all editing?");
    EXPECT_EQ(document->Source()->Snapshot().rowCount, 6) << "the inserted row is gone";
    EXPECT_EQ(Cell(*document, 2, 6), "eve");
    EXPECT_FALSE(manager.CutCopyRecord().HasSource());
    ClickCell(2, 3);
    EXPECT_FALSE(Button(ids::ID_EDIT_PASTE)->isEnabled());
}

// The record-ID column is inserted as any empty column: a bookmark and a widened column move right with
// their columns (and are saved there), the column selectors are emptied; taking the column away again
// moves them back.
TEST_F(ColumnUndoTest, RecordIdColumnMovesBookmarksWidthsAndSelectorsWithTheirColumns)
{
    OpenDocument* document = StartWith("people.csv", kPeople);
    ASSERT_NE(document, nullptr);
    CVantrelDoc& doc = document->Doc();
    CVantrelView* view = View();
    ClickCell(2, 6);
    Button(ids::ID_BOOKMARK_ADD)->click();
    ASSERT_TRUE(doc.HasBookmarkAt(2, 6));

    const int32_t width = doc.GetColumnWidth(2);
    const int edge = *view->ComputeLayout().columnBorders.EdgeOf(2);
    QTest::mouseMove(view, {edge, 5});
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, {edge, 5});
    QTest::mouseMove(view, {edge + 40, 5});
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, {edge + 40, 5});
    ASSERT_EQ(doc.GetColumnWidth(2), width + 40);

    Button(ids::ID_EXTRACTCOLS_SHOW)->click();
    view->repaint();
    const GridRect box = view->SelectorBoxRect();
    ASSERT_FALSE(box.IsEmpty());
    const GridRect header = view->GetCellRect(1, 0);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                      {header.left + 3 + (box.left + box.right) / 2, header.top + 1 + (box.top + box.bottom) / 2});
    ASSERT_EQ(doc.viewState.columnSelectorOrder, std::vector<int32_t>{1});

    ASSERT_TRUE(Press(ids::ID_CUSTOM_TRANSFORMATIONS, ids::ID_CUSTOM_ADD_RECORD_ID));
    EXPECT_EQ(Cell(*document, 3, 6), "eve");
    EXPECT_TRUE(doc.HasBookmarkAt(3, 6));
    EXPECT_FALSE(doc.HasBookmarkAt(2, 6));
    EXPECT_EQ(doc.GetColumnWidth(3), width + 40);
    EXPECT_EQ(doc.GetColumnWidth(2), width);
    EXPECT_TRUE(doc.viewState.columnSelectorOrder.empty());

    ClickCell(1, 0);
    ASSERT_TRUE(Press(ids::ID_EDIT_CELL_CANCEL_ENABLE, ids::ID_EDIT_CELL_CANCEL));
    EXPECT_TRUE(doc.HasBookmarkAt(2, 6));
    EXPECT_EQ(doc.GetColumnWidth(2), width + 40);
    EXPECT_EQ(Cell(*document, 1, 1), "Id");
}

class SaveAsNameTest : public ColumnUndoTest {
protected:
    // Presses the quick-access Save As and runs `inDialog` on the file dialog once it shows.
    void SaveAsWith(const std::function<void(QFileDialog&, QLineEdit&)>& inDialog)
    {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            // Typed text takes over from the file selected in the list only while the box has the focus.
            dialog->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
            name->setFocus();
            QApplication::processEvents();
            ASSERT_TRUE(name->hasFocus());
            ran = true;
            inDialog(*dialog, *name);
            if (dialog->isVisible()) {
                dialog->reject();
            }
        });
        RibbonButton* saveAs = Button(ids::ID_FILE_SAVE_AS);
        ASSERT_NE(saveAs, nullptr);
        saveAs->click();
        EXPECT_TRUE(ran);
    }
};

// The dialog proposes the document's own name under the type that keeps its separator; saving that
// unchanged says so and writes nothing.
TEST_F(SaveAsNameTest, TheDocumentsOwnNameAndTypeAreProposedAndAnUnchangedSaveIsCanceled)
{
    ASSERT_TRUE(Start());
    Frame().resize(1366, 768);
    Frame().show();
    struct Case {
        const char* name;
        const char* bytes;
        const char* type;
    };
    const Case cases[] = {
        {"orders.tsv", "id\tname\n1\tann\n2\tbob\n", "Tab delimited (*.txt *.tsv *.tab)"},
        {"comma.txt", "id,name\n1,ann\n2,bob\n", "CSV Comma delimited (*.csv)"},
        {"notes.log", "alpha\nbeta\n", "Not delimited (*.*)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenDocument* document = OpenAndScan(c.name, c.bytes);
        ASSERT_NE(document, nullptr);
        QString proposedType;
        QString proposedName;
        boxes.Clear();
        SaveAsWith([&](QFileDialog& dialog, QLineEdit& name) {
            proposedType = dialog.selectedNameFilter();
            proposedName = name.text();
            QTest::keyClick(&name, Qt::Key_Return);
        });
        EXPECT_EQ(proposedType.toStdString(), c.type);
        EXPECT_EQ(proposedName.toStdString(), c.name);
        ASSERT_TRUE(WaitFor([&] { return document->Doc().operationCode.load() == OP_NONE; }));
        EXPECT_EQ(boxes.LastText(), "Netheir the file name nor the 'Save as type' have changed.\nCanceling Save As.");
        EXPECT_EQ(FileBytes(Path(c.name)), c.bytes);
        EXPECT_EQ(document->PathName(), Path(c.name));
    }
    for (const char* other : {"orders.txt", "comma.csv", "notes.*"}) {
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path(other)))) << other;
    }
}

// Another type chosen in the dialog never turns the name into a pattern, a typed pattern is not taken,
// and a name typed without an extension gets the document's.
TEST_F(SaveAsNameTest, NoPatternIsProposedOrTakenAndABareNameGetsTheExtension)
{
    OpenDocument* document = StartWith("orders.tsv", "id\tname\n1\tann\n");
    ASSERT_NE(document, nullptr);
    QString afterOther;
    bool stayedOpen = false;
    SaveAsWith([&](QFileDialog& dialog, QLineEdit& name) {
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        QTest::keyClick(types, Qt::Key_End);  // "Other... (*.*)"
        ASSERT_TRUE(types->currentText().startsWith(QStringLiteral("Other")));
        afterOther = name.text();
        name.selectAll();
        QTest::keyClicks(&name, QStringLiteral("all.*"));
        QTest::keyClick(&name, Qt::Key_Return);
        stayedOpen = dialog.isVisible();
    });
    EXPECT_EQ(afterOther.toStdString(), "orders.tsv");
    EXPECT_TRUE(stayedOpen) << "a pattern is no file name";
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("all.*"))));

    SaveAsWith([&](QFileDialog& dialog, QLineEdit& name) {
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        EXPECT_TRUE(types->currentText().startsWith(QStringLiteral("Tab")));
        name.selectAll();
        QTest::keyClicks(&name, QStringLiteral("plain"));
        QTest::keyClick(&name, Qt::Key_Return);
    });
    ASSERT_TRUE(WaitFor([&] { return document->PathName() == Path("plain.tsv"); }));
    ASSERT_TRUE(WaitFor([&] { return document->Doc().operationCode.load() == OP_NONE; }));
    EXPECT_EQ(FileBytes(Path("plain.tsv")), "id\tname\n1\tann\n");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("plain"))));
}

// The pieces the dialog decides with.
TEST(SaveAsDialogChoices, TypesExtensionsAndSuffixes)
{
    EXPECT_EQ(SaveAsTypeExtensions(QStringLiteral("Tab delimited (*.txt *.tsv *.tab)")),
              (QStringList{"txt", "tsv", "tab"}));
    EXPECT_EQ(SaveAsTypeExtensions(QStringLiteral("Not delimited (*.*)")), QStringList{"*"});
    EXPECT_TRUE(HasWildcardName(QStringLiteral("/tmp/notes.*")));
    EXPECT_FALSE(HasWildcardName(QStringLiteral("/tmp/a*b/notes.log")));

    const QStringList comma{"CSV Comma delimited (*.csv)", "Tab delimited (*.txt *.tsv *.tab)",
                            "Space delimited (*.txt)", "Other... (*.*)"};
    const auto keepsComma = [](const QString& type) { return type.startsWith(QStringLiteral("CSV")); };
    EXPECT_EQ(ProposedSaveAsType(comma, QStringLiteral("txt"), keepsComma), 0) << "the type, not the extension";
    const QStringList semicolon{"Character delimited (;) (*.txt)", "Character delimited (;) (*.*)",
                                "CSV Comma delimited (*.csv)"};
    const auto keepsSemicolon = [](const QString& type) { return type.startsWith(QStringLiteral("Character")); };
    EXPECT_EQ(ProposedSaveAsType(semicolon, QStringLiteral("dat"), keepsSemicolon), 0);
    EXPECT_EQ(ProposedSaveAsType(semicolon, QStringLiteral("txt"), keepsSemicolon), 0);

    struct Suffix {
        const char* type;
        const char* documentExtension;
        const char* suffix;
    };
    const Suffix suffixes[] = {
        {"Tab delimited (*.txt *.tsv *.tab)", "tsv", "tsv"},
        {"Tab delimited (*.txt *.tsv *.tab)", "csv", "txt"},
        {"Not delimited (*.*)", "log", "log"},
        {"Not delimited (*.*)", "", ""},
        {"CSV Comma delimited (*.csv)", "txt", "csv"},
    };
    for (const Suffix& s : suffixes) {
        EXPECT_EQ(DefaultSaveAsSuffix(QString::fromLatin1(s.type), QString::fromLatin1(s.documentExtension)),
                  QString::fromLatin1(s.suffix))
            << s.type << " / " << s.documentExtension;
    }
}

}  // namespace
