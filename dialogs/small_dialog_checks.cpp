// The Go To and value dialogs' data exchange: integer fields checked in the order the dialogs exchange them.
#include "dialogs/small_dialog_checks.h"

#include "dialogs/row_draw_checks.h"

bool ExchangeGotoCell(const std::string& rowText, const std::string& columnText, int rowMax, int columnMax, int& row,
                      int& column, int* failedControl, platform::MessageBoxService& messages)
{
    int32_t newColumn = 0;
    int32_t newRow = 0;
    // The column is read before the row, so when both edits are bad the message and the focus go
    // to the column edit.
    if (!ReadBoundedInteger(columnText, 1, columnMax, newColumn, messages)) {
        if (failedControl) {
            *failedControl = kGotoColumnEdit;
        }
        return false;
    }
    if (!ReadBoundedInteger(rowText, 1, rowMax, newRow, messages)) {
        if (failedControl) {
            *failedControl = kGotoRowEdit;
        }
        return false;
    }
    // The outputs are written only after both reads pass, so a refusal leaves row and column as
    // they were.
    column = newColumn;
    row = newRow;
    return true;
}

bool ExchangeGetValue(const std::string& text, int& value, platform::MessageBoxService& messages)
{
    int32_t read = 0;
    if (!ReadBoundedInteger(text, kGetValueMin, kGetValueMax, read, messages)) {
        return false;
    }
    // On a refusal, value keeps its earlier contents.
    value = read;
    return true;
}
