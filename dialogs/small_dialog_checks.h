// The data exchange of the Go To and value dialogs, free of widgets: texts in, numbers out, the framework's
// range messages through the message-box service. UI thread.
#pragma once

#include <string>

namespace platform {
class MessageBoxService;
}

// The value dialog's range.
inline constexpr int kGetValueMin = 1;
inline constexpr int kGetValueMax = 10000;

// Control ids of the Go To dialog's edits.
inline constexpr int kGotoRowEdit = 1080;
inline constexpr int kGotoColumnEdit = 1081;

// Reads the Go To dialog's two edits: the column first (1..columnMax), then the row (1..rowMax), so when both
// are out of range the column is the one reported. Shows "Enter an integer." or "Enter an integer between
// %d and %d.", sets *failedControl to the edit at fault and gives false; on success row and column hold the
// values and nothing is shown. A maximum below 1 refuses every value of that field.
bool ExchangeGotoCell(const std::string& rowText, const std::string& columnText, int rowMax, int columnMax, int& row,
                      int& column, int* failedControl, platform::MessageBoxService& messages);

// Reads the value dialog's edit (kGetValueMin..kGetValueMax) with the same messages.
bool ExchangeGetValue(const std::string& text, int& value, platform::MessageBoxService& messages);
