// The document commands that reshape the grid: insert, delete and reorder rows and columns, clear the
// selected cells, split and join columns.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "engine/open_scan/parsing_rule.h"

class CommandMap;
class CVantrelDoc;

// The questions these commands ask. The program's answers come from its dialogs; tests put their own.
struct StructureQuestions {
    // The width of a new column of a fixed-width file (1 to 10,000); `moreThanOne` when several columns
    // were selected, of which only one is inserted. Nothing when cancelled.
    std::function<std::optional<int32_t>(bool moreThanOne)> fixedColumnWidth;
    // The rule of a split (`split` true) or join, from the parsing-rule dialog in mode 3 or 4. Nothing
    // when cancelled.
    std::function<std::optional<CParsingRule>(bool split)> columnOpRule;
};
// The questions every document's commands ask (the program's dialogs unless replaced). UI thread only.
StructureQuestions& CurrentStructureQuestions();

// Registers the commands and their enabling on a document's command map. `closing` tells whether the
// document is on its way out (everything is disabled then).
void RegisterStructureCommands(CommandMap& commands, CVantrelDoc& doc, const std::function<bool()>& closing);
