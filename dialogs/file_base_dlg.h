// Base of the dialogs that name columns and rows of an open document as text (extract, de-duplicate,
// split equally, find): the dialog base plus the range-list parser and header names.
#pragma once

#include "dialogs/base_dlg.h"
#include "dialogs/file_base_checks.h"

class CFileBaseDlg : public CBaseDlg, public FileBaseChecks {
    Q_OBJECT

public:
    // `headerNames` belongs to the launcher and must outlive the dialog.
    CFileBaseDlg(const ColumnNameMap* headerNames, int32_t columns, int32_t rows, platform::MessageBoxService& messages,
                 HelpService* help, QWidget* parent = nullptr);

    // Parses the text of `edit` with `settings`; on failure the focus goes to the edit. On success the
    // text holds the normalised list.
    bool ParseRangeListField(QWidget* edit, std::string& text, const RangeListSettings& settings, IntRangeList& pairs);
};
