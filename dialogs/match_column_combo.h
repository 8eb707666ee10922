// The match-column combo of the two-file dialogs (rows based on another file, join matching rows):
// filled from a file's header cells or column numbers, with its column preselected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/file_base_checks.h"

class QComboBox;
class QLabel;

// Lists the file's columns in `combo` (names from `headerCells` when `header` is set and they are
// unique, numbers otherwise; see FillColumnCombo) with each item's column as its data, fills `names`,
// shows `warning` only when duplicate names forced numbers, and leaves no column chosen.
void FillMatchColumnCombo(QComboBox* combo, QLabel* warning, const std::vector<std::string>& headerCells, bool header,
                          int32_t columnCount, ColumnNameMap& names);

// Chooses the item of `column` (1-based) when the combo lists that many items; 0 chooses nothing.
void PreselectMatchColumn(QComboBox* combo, int32_t column);
