// Help addresses and the default web browser: which program opens an address, found without a shell,
// and started with the address as one argument so that a "#topic" anchor survives.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the browser lookup reads of the system; the program fills it, tests inject it.
struct BrowserEnvironment {
    std::string browserVariable;                  // $BROWSER: commands separated by ":"
    std::string defaultBrowserEntry;              // `xdg-settings get default-web-browser`, e.g. "firefox.desktop"
    std::vector<std::string> applicationFolders;  // folders of desktop entries, searched in order
    // Gives the default browser's entry when defaultBrowserEntry is empty; asked only when no $BROWSER
    // command started, since the answer may take a process run.
    std::function<std::string()> askDefaultBrowserEntry;

    // $BROWSER, the applications folders of $XDG_DATA_HOME and $XDG_DATA_DIRS, and the question for
    // the answer of xdg-settings (run without a shell once per program run, empty when it fails).
    static BrowserEnvironment FromSystem();
};

// An answer found once and then kept: the first Get asks, later ones return what it gave.
class CachedAnswer {
public:
    explicit CachedAnswer(std::function<std::string()> ask) : ask_(std::move(ask)) {}
    const std::string& Get();

private:
    std::function<std::string()> ask_;
    std::optional<std::string> answer_;
};

// One program and its arguments, started directly (no shell, no quoting).
struct BrowserCommand {
    std::string program;
    std::vector<std::string> arguments;
    friend bool operator==(const BrowserCommand&, const BrowserCommand&) = default;
};

// The commands that may open `address`, to be tried in order: each $BROWSER entry (its "%s" replaced by
// the address, else the address appended), then the Exec line of the default browser's desktop entry
// (its %u, %U, %f or %F replaced by the address, other field codes dropped, else the address appended).
std::vector<BrowserCommand> BrowserCommands(const BrowserEnvironment& environment, const std::string& address);
// The two halves of that list: the $BROWSER entries, and the command of the desktop entry `entryName`.
std::vector<BrowserCommand> BrowserVariableCommands(const BrowserEnvironment& environment, const std::string& address);
std::vector<BrowserCommand> DesktopEntryCommands(const BrowserEnvironment& environment, const std::string& entryName,
                                                 const std::string& address);

// The Exec value of a desktop entry's [Desktop Entry] group; empty when it has none.
std::string DesktopEntryExec(const std::string& fileText);

// Splits an Exec value into arguments: blanks separate, double quotes group, and inside quotes a
// backslash escapes the next character.
std::vector<std::string> SplitExecLine(const std::string& exec);

// The address of a help file at a topic: "file://" and the path percent-encoded (every byte but the
// unreserved characters and "/"), then "#topic" when the topic is not empty.
std::string HelpAddress(const std::string& helpFilePath, const std::string& topic);

// The message shown when no browser starts.
std::string ManualLinkMessage(const std::string& address);

// Starts a browser command; the program uses a detached process, tests record the commands.
class BrowserLauncher {
public:
    virtual ~BrowserLauncher() = default;
    // True when the program started.
    virtual bool Start(const BrowserCommand& command) = 0;
};

class ProcessBrowserLauncher : public BrowserLauncher {
public:
    bool Start(const BrowserCommand& command) override;
};
