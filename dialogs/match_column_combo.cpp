/*
 * Moves the column list built by FillColumnCombo into a Qt combo and its warning label, and
 * preselects an item by column number.
 */
#include "dialogs/match_column_combo.h"

#include <QComboBox>
#include <QLabel>

#include "dialogs/using_file_checks.h"

void FillMatchColumnCombo(QComboBox* combo, QLabel* warning, const std::vector<std::string>& headerCells, bool header,
                          int32_t columnCount, ColumnNameMap& names)
{
    const ColumnComboFill fill = FillColumnCombo(headerCells, header, columnCount, names);
    warning->setVisible(fill.duplicateNames);
    combo->clear();
    for (const ColumnComboItem& item : fill.items) {
        combo->addItem(QString::fromStdString(item.text), item.column);
    }
    // Index -1 plus empty edit text leave no column chosen until the user picks one.
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
}

void PreselectMatchColumn(QComboBox* combo, int32_t column)
{
    if (column >= 1 && combo->count() >= column) {
        combo->setCurrentIndex(column - 1);
    }
}
