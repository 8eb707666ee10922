// The range-list dialog base: runs the list procedure on a field and keeps the dialog open on failure.
#include "dialogs/file_base_dlg.h"

CFileBaseDlg::CFileBaseDlg(const ColumnNameMap* headerNames, int32_t columns, int32_t rows,
                           platform::MessageBoxService& messages, HelpService* help, QWidget* parent)
    : CBaseDlg(messages, help, parent), FileBaseChecks(headerNames, columns, rows, messages)
{
}

bool CFileBaseDlg::ParseRangeListField(QWidget* edit, std::string& text, const RangeListSettings& settings,
                                       IntRangeList& pairs)
{
    if (!ParseRangeList(text, settings, pairs)) {
        if (edit) {
            edit->setFocus(Qt::OtherFocusReason);
        }
        return false;
    }
    return true;
}
