// The one table of the program's commands: id, name, caption, status text and shortcuts of each.
#pragma once

#include <string_view>
#include <vector>

enum class CommandKind {
    Button,    // an ordinary command
    Check,     // a command that shows a check mark
    Radio,     // one of a group of exclusive choices (the visual looks)
    DropDown,  // only opens a drop-down of other commands; never runs anything itself
};

struct CommandInfo {
    int id = 0;
    std::string_view name;        // the id's symbolic name, for messages and tests
    std::string_view caption;     // the short name shown on buttons and menu items
    std::string_view statusText;  // the longer text shown in tool tips and the status bar
    std::string_view shortcuts;   // key sequences in portable text form, ";"-separated, may be empty
    CommandKind kind = CommandKind::Button;
};

// Every command of the program in id order; ribbon, menus, context menus and shortcuts are built from it.
const std::vector<CommandInfo>& CommandTable();

// The entry of `id`, or nullptr when the table has none.
const CommandInfo* FindCommand(int id);
