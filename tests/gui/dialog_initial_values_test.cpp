// The column and row fields of the operation dialogs as their commands open them: every dialog takes
// the columns picked with the column selectors and the grid selection alike, under the setting that
// says where the fields take their first values from.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <string>
#include <vector>

#include "dialogs/base_dlg.h"
#include "dialogs/file_dedup_dlg.h"
#include "dialogs/file_extract_dlg.h"
#include "dialogs/file_split_dlg.h"
#include "dialogs/find_dlg_checks.h"
#include "platform/ids.h"
#include "shell/command_actions.h"
#include "shell/document_grid_source.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "tests/gui/document_app_fixture.h"

namespace {

// The column and row texts a dialog showed when it came up.
struct Shown {
    QString columns;
    QString rows;
    bool opened = false;
};

class DialogInitialValues : public DocumentAppTest {
protected:
    DialogInitialValues() : DocumentAppTest(EngineDocumentOpener()) {}

    // Runs `command` from the main frame, reads the dialog's two fields once it is up and cancels it.
    Shown Open(int command)
    {
        Shown shown;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<CBaseDlg*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible()) {
                return;
            }
            poll.stop();
            shown.opened = true;
            if (auto* extract = qobject_cast<CFileExtractDlg*>(dialog)) {
                shown.columns = extract->columnsEdit->text();
                shown.rows = extract->rowsEdit->text();
            } else if (auto* dedup = qobject_cast<CFileDeDupDlg*>(dialog)) {
                shown.columns = dedup->columnsEdit->text();
            } else if (auto* split = qobject_cast<CFileSplitDlg*>(dialog)) {
                shown.columns = split->rangeEdit->text();
            } else {
                if (auto* columns = qobject_cast<QLineEdit*>(dialog->ControlById(IDC_FIND_COLUMNS))) {
                    shown.columns = columns->text();
                }
                if (auto* rows = qobject_cast<QLineEdit*>(dialog->ControlById(IDC_FIND_ROWS))) {
                    shown.rows = rows->text();
                }
            }
            dialog->reject();
        });
        poll.start();
        Frame().UpdateCommandUI();
        Frame().Actions()->Execute(command);
        poll.stop();
        return shown;
    }
};

constexpr const char* kSixColumns = "a,b,c,d,e,f\n1,2,3,4,5,6\n7,8,9,10,11,12\n13,14,15,16,17,18\n";

TEST_F(DialogInitialValues, PickedColumnsReachEveryDialogUnderTheSetting)
{
    ASSERT_TRUE(Start());
    OpenDocument* document = OpenAndScan("six.csv", kSixColumns);
    ASSERT_NE(document, nullptr);
    // The column selectors shown and clicked on columns 2 and 5, a selection of column 3 over every row
    // as well.
    Frame().UpdateCommandUI();
    Frame().Actions()->Execute(ids::ID_EXTRACTCOLS_SHOW);
    document->Source()->ToggleColumnSelector(2, false);
    document->Source()->ToggleColumnSelector(5, false);
    document->Source()->SetSelection({3, 1, 3, 4});
    struct Case {
        int setting;
        int command;
        const char* columns;
        const char* rows;  // nullptr: the dialog has no rows field read here
    };
    for (const Case& c : {
             // Both, the column selectors first.
             Case{3, ids::ID_FILE_EXTRACT, "2, 5", "1..4"},
             Case{3, ids::ID_FILE_DEDUP, "2, 5", nullptr},
             Case{3, ids::ID_EDIT_FIND, "2, 5", "1..4"},
             // The cell selection only.
             Case{1, ids::ID_FILE_EXTRACT, "3", "*"},
             Case{1, ids::ID_EDIT_FIND, "3", "1..4"},
             // Do not initialize: nothing narrows a field.
             Case{0, ids::ID_FILE_EXTRACT, "*", "*"},
             Case{0, ids::ID_FILE_DEDUP, "", nullptr},
             Case{0, ids::ID_EDIT_FIND, "*", "*"},
         }) {
        SCOPED_TRACE(std::to_string(c.setting) + " " + std::to_string(c.command));
        app->settings.ColRowInitialization = c.setting;
        const Shown shown = Open(c.command);
        ASSERT_TRUE(shown.opened);
        ASSERT_EQ(document->Doc().viewState.columnSelectorOrder, (std::vector<int32_t>{2, 5}));
        EXPECT_EQ(shown.columns.toStdString(), c.columns);
        if (c.rows != nullptr) {
            EXPECT_EQ(shown.rows.toStdString(), c.rows);
        }
    }
}

}  // namespace
