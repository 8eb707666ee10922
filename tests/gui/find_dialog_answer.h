// The Find dialog in GUI tests: an opener that answers at once, as a user who typed and pressed the button.
#pragma once

#include <string>

#include "shell/vantrel_view_find.h"

// A dialog that answers at once with `text` searched in every column and row, found (`replaceAll` false)
// or replaced everywhere by `replacement`.
inline ViewFind::DialogOpener AnswerFind(const std::string& text, bool replaceAll, const std::string& replacement = {})
{
    return [=](FindDialogCall& call, FindRequest& request) {
        call.state.findText = text;
        call.state.replaceText = replacement;
        call.replaceAll = replaceAll;
        call.parsed.kind = 1;
        call.parsed.columnsText = "*";
        call.parsed.rowsText = "*";
        request.columnRanges = {{1, call.columns}};
        request.rowRanges = {{1, call.rows}};
        return true;
    };
}
