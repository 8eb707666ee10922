// The report list of the Settings dialog's parsing rules (dialogs/file_scan_settings_dlg.h).
#pragma once

#include <QTreeWidget>

#include <string>
#include <vector>

// CMyListCtrl is a multi-column report list (rows of texts with item data), a thin layer over QTreeWidget.
class CMyListCtrl : public QTreeWidget {
    Q_OBJECT

public:
    explicit CMyListCtrl(QWidget* parent = nullptr);

    // Deletes every row and rebuilds the columns from the string-table text `id`; false when the text
    // is unknown (columns left as they were).
    bool SetupColumns(int id);
    // Inserts a row at `position` (-1: after the last) with `texts` in columns 0, 1, ... and `itemData`
    // (not owned, may be null). Returns the new row's index, or -1 for an empty `texts`.
    int InsertRow(int position, const std::vector<std::string>& texts, void* itemData);
    // Returns the row, or -1 when the row or column does not exist.
    int SetCellText(int row, int column, const std::string& text);
    // Selects, focuses and shows the row; false (nothing changed) when it does not exist.
    bool SelectRow(int row);
    // The first selected row, or -1.
    int GetFirstSelectedRow() const;
    // The item-data pointer of a row; null for a row that does not exist.
    void* GetItemData(int row) const;
};
