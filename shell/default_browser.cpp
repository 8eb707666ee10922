// The default browser: $BROWSER, else the desktop entry xdg-settings names, started without a shell.
#include "shell/default_browser.h"

#include <QProcess>
#include <QStringList>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/common/string_utils.h"
#include "platform/path.h"

namespace {

std::string Environment(const char* name)
{
    // An unset variable and one set to an empty value both give "".
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// Empty parts are dropped: "a::b:" gives {"a","b"} and "" gives none. The `<=` test lets a last
// part with no separator after it be taken. Once the text ends on a separator, start passes size()
// and the loop stops.
std::vector<std::string> SplitOn(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            parts.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

std::string Trimmed(const std::string& text)
{
    // Text made only of blanks gives "" instead of a broken substr.
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A $BROWSER entry: "%s" stands for the address ("%%" for a percent sign).
BrowserCommand CommandFromBrowserEntry(const std::string& entry, const std::string& address)
{
    BrowserCommand command;
    bool placed = false;
    // Words are split with the Exec rules. Each "%s" is replaced inside its word: "firefox
    // --new-tab %s" with address A gives program "firefox" and arguments {"--new-tab", A}. Any
    // other "%x" pair is kept as written.
    for (const std::string& word : SplitExecLine(entry)) {
        std::string argument;
        for (size_t i = 0; i < word.size(); ++i) {
            if (word[i] == '%' && i + 1 < word.size() && word[i + 1] == 's') {
                argument += address;
                placed = true;
                ++i;
            } else if (word[i] == '%' && i + 1 < word.size() && word[i + 1] == '%') {
                argument += '%';
                ++i;
            } else {
                argument += word[i];
            }
        }
        if (command.program.empty()) {
            command.program = argument;
        } else {
            command.arguments.push_back(argument);
        }
    }
    // An entry without "%s" gets the address as its last argument. An empty entry yields no
    // program, and the caller drops it.
    if (!placed && !command.program.empty()) {
        command.arguments.push_back(address);
    }
    return command;
}

BrowserCommand CommandFromExec(const std::string& exec, const std::string& address)
{
    BrowserCommand command;
    bool placed = false;
    // Only a whole-word %u, %U, %f or %F takes the address, and only the first of them. Later ones
    // are dropped, so the address is passed once: "firefox %u" gives {"firefox", A}.
    for (const std::string& word : SplitExecLine(exec)) {
        if (word == "%u" || word == "%U" || word == "%f" || word == "%F") {
            if (!placed) {
                command.arguments.push_back(address);
                placed = true;
            }
            continue;
        }
        if (word.size() == 2 && word[0] == '%') {
            continue;  // %i, %c, %k and the deprecated codes stand for nothing here
        }
        std::string argument;
        // Inside a word, "%%" becomes "%" and any other pair is removed, both characters. So
        // "--url=%u" becomes "--url=", and the address is then appended at the end. A lone
        // trailing "%" is kept.
        for (size_t i = 0; i < word.size(); ++i) {
            if (word[i] == '%' && i + 1 < word.size()) {
                if (word[i + 1] == '%') {
                    argument += '%';
                }
                ++i;
            } else {
                argument += word[i];
            }
        }
        if (command.program.empty()) {
            command.program = argument;
        } else {
            command.arguments.push_back(argument);
        }
    }
    if (!placed && !command.program.empty()) {
        command.arguments.push_back(address);
    }
    return command;
}

bool ReadFile(const std::string& path, std::string& text)
{
    // A file that cannot be opened gives false, and `text` is then left untouched.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

}  // namespace

BrowserEnvironment BrowserEnvironment::FromSystem()
{
    // defaultBrowserEntry stays empty here. The entry is obtained later, on demand, through
    // askDefaultBrowserEntry.
    BrowserEnvironment environment;
    environment.browserVariable = Environment("BROWSER");
    environment.askDefaultBrowserEntry = [] {
        // The desktop's default browser does not change under a running program often enough to ask
        // the settings tool, which may take seconds, more than once.
        static CachedAnswer entry([] {
            QProcess xdgSettings;
            xdgSettings.start(QStringLiteral("xdg-settings"),
                              {QStringLiteral("get"), QStringLiteral("default-web-browser")});
            // Waits at most 3000 ms. A start failure, a timeout, a crash or a non-zero exit code
            // all give "".
            if (xdgSettings.waitForFinished(3000) && xdgSettings.exitStatus() == QProcess::NormalExit &&
                xdgSettings.exitCode() == 0) {
                // Trimming removes the output's line end, e.g. "firefox.desktop\n" becomes
                // "firefox.desktop".
                return Trimmed(xdgSettings.readAllStandardOutput().toStdString());
            }
            return std::string();
        });
        return entry.Get();
    };
    // This follows the XDG base-directory defaults. The user's own folder is listed first, so a
    // user's desktop entry wins: DesktopEntryCommands stops at the first file it can read.
    std::string dataHome = Environment("XDG_DATA_HOME");
    if (dataHome.empty() && !Environment("HOME").empty()) {
        dataHome = platform::Combine(Environment("HOME"), ".local/share");
    }
    if (!dataHome.empty()) {
        environment.applicationFolders.push_back(platform::Combine(dataHome, "applications"));
    }
    std::string dataDirs = Environment("XDG_DATA_DIRS");
    if (dataDirs.empty()) {
        dataDirs = "/usr/local/share:/usr/share";
    }
    for (const std::string& folder : SplitOn(dataDirs, ':')) {
        environment.applicationFolders.push_back(platform::Combine(folder, "applications"));
    }
    return environment;
}

const std::string& CachedAnswer::Get()
{
    // The optional is set after the first call even when the answer is "", so a failed question is
    // never asked again. Without an ask function, the answer is "".
    if (!answer_) {
        answer_ = ask_ ? ask_() : std::string();
    }
    return *answer_;
}

std::vector<BrowserCommand> BrowserCommands(const BrowserEnvironment& environment, const std::string& address)
{
    // The $BROWSER commands come first. This function reads only defaultBrowserEntry and never
    // calls askDefaultBrowserEntry, so with an empty entry it returns only the $BROWSER commands.
    std::vector<BrowserCommand> commands = BrowserVariableCommands(environment, address);
    for (BrowserCommand& command : DesktopEntryCommands(environment, environment.defaultBrowserEntry, address)) {
        commands.push_back(std::move(command));
    }
    return commands;
}

std::vector<BrowserCommand> BrowserVariableCommands(const BrowserEnvironment& environment, const std::string& address)
{
    std::vector<BrowserCommand> commands;
    // "firefox:chromium %s" gives two commands. Blank entries give no program and are skipped.
    for (const std::string& entry : SplitOn(environment.browserVariable, ':')) {
        BrowserCommand command = CommandFromBrowserEntry(Trimmed(entry), address);
        if (!command.program.empty()) {
            commands.push_back(std::move(command));
        }
    }
    return commands;
}

std::vector<BrowserCommand> DesktopEntryCommands(const BrowserEnvironment& environment, const std::string& entry,
                                                 const std::string& address)
{
    std::vector<BrowserCommand> commands;
    const std::string entryName = Trimmed(entry);
    // A desktop-file id is a plain name: one with a "/" could reach outside the applications folders.
    if (!entryName.empty() && entryName.find('/') == std::string::npos) {
        // Folders that lack the file or cannot read it are skipped. The first readable file
        // decides, even when its Exec yields no program, and later folders are not tried.
        for (const std::string& folder : environment.applicationFolders) {
            std::string text;
            if (!ReadFile(platform::Combine(folder, entryName), text)) {
                continue;
            }
            BrowserCommand command = CommandFromExec(DesktopEntryExec(text), address);
            if (!command.program.empty()) {
                commands.push_back(std::move(command));
            }
            break;
        }
    }
    return commands;
}

std::string DesktopEntryExec(const std::string& fileText)
{
    bool inEntry = false;
    std::istringstream lines(fileText);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::string trimmed = Trimmed(line);
        // A group header switches the state, so Exec keys in other groups, such as desktop
        // actions, are ignored.
        if (!trimmed.empty() && trimmed.front() == '[') {
            inEntry = trimmed == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) {
            continue;
        }
        const size_t equals = trimmed.find('=');
        // The key must be exactly "Exec", so "TryExec" and "#Exec" are skipped. The first match
        // wins.
        if (equals != std::string::npos && Trimmed(trimmed.substr(0, equals)) == "Exec") {
            return Trimmed(trimmed.substr(equals + 1));
        }
    }
    return {};
}

std::vector<std::string> SplitExecLine(const std::string& exec)
{
    std::vector<std::string> words;
    std::string current;
    bool inWord = false;
    bool quoted = false;
    // "/opt/my app/bin" in quotes followed by `--new %u` gives {"/opt/my app/bin", "--new", "%u"}.
    // Quotes may sit inside a word: a"b c"d gives "ab cd". An unclosed quote runs to the end.
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            // A backslash escapes only inside quotes, so a quoted a\"b gives a"b; outside quotes
            // it is an ordinary character.
            if (c == '\\' && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == '"') {
            // Setting inWord here lets an empty pair of quotes produce an empty argument.
            quoted = true;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) {
                words.push_back(current);
                current.clear();
                inWord = false;
            }
        } else {
            current += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(current);
    }
    return words;
}

std::string HelpAddress(const std::string& helpFilePath, const std::string& topic)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string address = "file://";
    for (const char ch : helpFilePath) {
        const auto byte = static_cast<unsigned char>(ch);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~' ||
                           byte == '/';
        if (plain) {
            address += ch;
        } else {
            address += '%';
            // High nibble first, then low nibble, in upper case: a space (0x20) gives "%20".
            address += kHex[byte >> 4];
            address += kHex[byte & 0xF];
        }
    }
    if (!topic.empty()) {
        address += '#';
        address += topic;
    }
    return address;
}

std::string ManualLinkMessage(const std::string& address)
{
    return FormatStd("Unable to determine default web browser.\r\n\r\nTry opening the following link manually:\r\n%s",
                     address.c_str());
}

bool ProcessBrowserLauncher::Start(const BrowserCommand& command)
{
    QStringList arguments;
    for (const std::string& argument : command.arguments) {
        arguments << QString::fromStdString(argument);
    }
    // Each argument reaches the program as one argv entry, with no shell, so spaces and "#"
    // survive. The strings are read as UTF-8. The result says only whether the process started,
    // not how it exited.
    return QProcess::startDetached(QString::fromStdString(command.program), arguments);
}
