// What an engine command has to tell the user or ask. The engine shows nothing itself: a command returns
// its messages in the order they are to be shown and, when it cannot go on before a box was answered,
// that box and the rest of the command, which takes the button pressed. The caller shows them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/message_box.h"

class UserPrompts {
public:
    // The rest of a command, given the button pressed on the box it waited on (platform::IDYES ...).
    using Resume = std::function<UserPrompts(int answer)>;

    UserPrompts() = default;
    // A command that ended with `result` (its meaning is the command's), nothing said yet.
    explicit UserPrompts(int ended) : result(ended) {}
    // A command that did what it was asked (result 1), or that did not (result 0: refused, failed or
    // declined), nothing said yet.
    static UserPrompts Done() { return UserPrompts(1); }
    static UserPrompts NotDone() { return UserPrompts(0); }

    // Adds a message, shown after those added before; an empty text adds nothing.
    UserPrompts& Tell(std::string text, unsigned flags = platform::MB_OK);

    // A command that shows `box` and goes on in `resume` with the button pressed.
    static UserPrompts Ask(platform::BoxMessage box, Resume resume);
    // Shows `text` (OK button, or `flags`) and then runs `rest`, so that what `rest` does happens after
    // the user has read it; with an empty text `rest` runs at once.
    static UserPrompts TellThen(std::string text, std::function<UserPrompts()> rest, unsigned flags = platform::MB_OK);

    // The messages to show first, in order.
    std::vector<platform::BoxMessage> messages;
    // The box the command waits on after them, and the rest of the command; none once it ended.
    std::optional<platform::BoxMessage> question;
    Resume resume;
    // The command's result once it ended.
    int result = 0;
};

// Runs `next` with the result of `first` once `first` has ended (after the boxes it waits on were
// answered); first's messages come before next's. When `first` ended already, `next` runs now.
UserPrompts Then(UserPrompts first, const std::function<UserPrompts(int result)>& next);

// Runs `shown` once every message and box of `prompts` was shown and answered (at once when there is none
// to show); the command and its result are unchanged.
UserPrompts AfterShown(UserPrompts prompts, std::function<void()> shown);

// Shows every message and box of a command through `show`, continuing the command with each answer,
// until it ends; returns its result. UI thread: the shell passes platform::ShowMessageBox.
int RunPrompts(UserPrompts prompts, const std::function<int(const platform::BoxMessage&)>& show);
