// The Go To and value dialogs' exchange: which field is checked first, which message, which edit is at fault.
#include <gtest/gtest.h>

#include "dialogs/small_dialog_checks.h"
#include "platform/message_box.h"

namespace {

struct GotoCase {
    const char* row;
    const char* column;
    int failedControl;    // 0 when accepted
    const char* message;  // "" when accepted
};

// The limits are 500 rows by 20 columns. The column is checked first, so when both are wrong the
// column's message and edit are reported. Empty text, or text too large for an int, gets "Enter an
// integer." instead of the range.
TEST(GotoCellExchange, ColumnCheckedFirstAgainstFiveHundredByTwenty)
{
    const GotoCase cases[] = {
        {"500", "20", 0, ""},
        {"1", "1", 0, ""},
        {"501", "1", kGotoRowEdit, "Enter an integer between 1 and 500."},
        {"1", "0", kGotoColumnEdit, "Enter an integer between 1 and 20."},
        {"0", "21", kGotoColumnEdit, "Enter an integer between 1 and 20."},  // both wrong: the column is reported
        {"", "3", kGotoRowEdit, "Enter an integer."},
        {"7", "", kGotoColumnEdit, "Enter an integer."},
        {"99999999999", "2", kGotoRowEdit, "Enter an integer."},
    };
    for (const GotoCase& c : cases) {
        platform::ScriptedMessageBox boxes;
        // 42 and 43 are sentinels that show a refusal writes neither value.
        int row = 42;
        int column = 43;
        int failed = 0;
        // failed receives the edit at fault and stays 0 on acceptance.
        const bool accepted = ExchangeGotoCell(c.row, c.column, 500, 20, row, column, &failed, boxes);
        SCOPED_TRACE(std::string(c.row) + " / " + c.column);
        EXPECT_EQ(accepted, c.failedControl == 0);
        EXPECT_EQ(failed, c.failedControl);
        EXPECT_EQ(boxes.LastText(), c.message);
        // At most one message per case, even when both fields are wrong.
        EXPECT_LE(boxes.CallCount(), 1u);
        if (accepted) {
            EXPECT_EQ(row, std::stoi(c.row));
            EXPECT_EQ(column, std::stoi(c.column));
        } else {
            // A refusal leaves the caller's values as they were.
            EXPECT_EQ(row, 42);
            EXPECT_EQ(column, 43);
        }
    }
}

TEST(GetValueExchange, RangeIsOneToTenThousand)
{
    const std::pair<const char*, const char*> cases[] = {{"1", ""},
                                                         {"10000", ""},
                                                         {"10001", "Enter an integer between 1 and 10000."},
                                                         {"0", "Enter an integer between 1 and 10000."},
                                                         {"", "Enter an integer."}};
    for (const auto& [text, message] : cases) {
        platform::ScriptedMessageBox boxes;
        int value = 5;
        // *message == '\0' marks the cases expected to pass; on refusal value keeps its 5.
        EXPECT_EQ(ExchangeGetValue(text, value, boxes), *message == '\0') << text;
        EXPECT_EQ(boxes.LastText(), message) << text;
        EXPECT_EQ(value, *message == '\0' ? std::stoi(text) : 5) << text;
    }
}

}  // namespace
