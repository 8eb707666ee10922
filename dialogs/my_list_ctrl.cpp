// The report list: columns from a column layout text, rows with item-data pointers, single selection.
#include "dialogs/my_list_ctrl.h"

#include "dialogs/list_columns.h"

#include <QHeaderView>

CMyListCtrl::CMyListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    // Hiding the tree's expand decorations makes it show as a flat multi-column list.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
}

bool CMyListCtrl::SetupColumns(int id)
{
    // Rows are cleared before the lookup, so they are gone even when the id is unknown.
    clear();
    const char* text = LoadDialogString(id);
    if (text == nullptr) {
        return false;
    }
    // Shared "@-1" widths are computed from the widget's width at the time of the call.
    const std::vector<ListColumnLayout> columns = ParseListColumns(text, rect().width());
    QStringList headings;
    for (const ListColumnLayout& column : columns) {
        headings << QString::fromStdString(column.heading);
    }
    setColumnCount(static_cast<int>(columns.size()));
    setHeaderLabels(headings);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        headerItem()->setTextAlignment(i, Qt::AlignLeft | Qt::AlignVCenter);
        setColumnWidth(i, columns[static_cast<size_t>(i)].width);
    }
    return true;
}

int CMyListCtrl::InsertRow(int position, const std::vector<std::string>& texts, void* itemData)
{
    if (texts.empty()) {
        return -1;
    }
    // Any out-of-range position, including -1, appends after the last row.
    if (position < 0 || position > topLevelItemCount()) {
        position = topLevelItemCount();
    }
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromStdString(texts[0]));
    // The pointer is stored in column 0's UserRole; GetItemData reads it back from there, and the
    // list never deletes it.
    item->setData(0, Qt::UserRole, QVariant::fromValue(itemData));
    for (size_t i = 1; i < texts.size(); ++i) {
        item->setText(static_cast<int>(i), QString::fromStdString(texts[i]));
    }
    insertTopLevelItem(position, item);
    return position;
}

int CMyListCtrl::SetCellText(int row, int column, const std::string& text)
{
    QTreeWidgetItem* item = topLevelItem(row);
    // topLevelItem gives null for a row that does not exist, which covers negative and too-large
    // rows.
    if (item == nullptr || column < 0 || column >= columnCount()) {
        return -1;
    }
    item->setText(column, QString::fromStdString(text));
    return row;
}

bool CMyListCtrl::SelectRow(int row)
{
    if (row < 0 || row >= topLevelItemCount()) {
        return false;
    }
    QTreeWidgetItem* item = topLevelItem(row);
    scrollToItem(item);
    setCurrentItem(item);
    // The item is made current and also explicitly selected, so GetFirstSelectedRow finds it.
    item->setSelected(true);
    return true;
}

int CMyListCtrl::GetFirstSelectedRow() const
{
    // A linear scan in row order; with single selection this finds the only selected row.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->isSelected()) {
            return i;
        }
    }
    return -1;
}

void* CMyListCtrl::GetItemData(int row) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item != nullptr ? item->data(0, Qt::UserRole).value<void*>() : nullptr;
}
