// Message boxes as a service: the GUI shows real ones, tests script the answers and record the texts.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Buttons, icons and default button, with the numeric values the program's flags have always had.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_TYPEMASK = 0xF;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_ICONMASK = 0xF0;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFMASK = 0xF00;

// Results: the button pressed.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a message and returns the button pressed (IDOK, IDCANCEL, IDYES, IDNO). Only the UI thread
// asks; workers never show anything.
class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    virtual int MessageBox(const std::string& text, unsigned flags, const std::string& caption = "Vantrel") = 0;
};

// Installs the process-wide service (nullptr restores the built-in fallback). The caller keeps
// ownership and must keep it alive while installed.
void SetMessageBoxService(MessageBoxService* service);

// The installed service, never null: without one, a fallback writes the text to standard error and
// answers the cautious button (IDOK for MB_OK, IDCANCEL when there is a Cancel button, IDNO for MB_YESNO),
// so that nothing is overwritten or deleted on an unattended answer.
MessageBoxService& CurrentMessageBoxService();

// Shorthand for CurrentMessageBoxService().MessageBox(...).
int MessageBox(const std::string& text, unsigned flags, const std::string& caption = "Vantrel");

// A message box's text and flags held as a value: what core code hands back for the UI thread to show.
struct BoxMessage {
    std::string text;
    unsigned flags = MB_OK;
};

// Shows `message` through the installed service (UI thread); the button pressed.
int ShowMessageBox(const BoxMessage& message);

// A scripted service for tests: answers from a queue, records every call. Thread-safe.
class ScriptedMessageBox : public MessageBoxService {
public:
    struct Call {
        std::string text;
        unsigned flags;
        std::string caption;
    };

    int MessageBox(const std::string& text, unsigned flags, const std::string& caption = "Vantrel") override;

    // Queues the answer for the next call.
    void PushAnswer(int answer);
    // Answer used when the queue is empty; 0 (the default) means IDYES for MB_YESNO and
    // MB_YESNOCANCEL, IDOK otherwise.
    void SetDefaultAnswer(int answer);

    std::vector<Call> Calls() const;
    std::vector<std::string> Texts() const;
    size_t CallCount() const;
    // The text of the last call, empty when there was none.
    std::string LastText() const;
    void Clear();  // forgets the calls and the queued answers

private:
    mutable std::mutex mutex_;
    std::deque<int> answers_;
    std::vector<Call> calls_;
    int defaultAnswer_ = 0;
};

// Installs a service for the lifetime of a scope and restores the previous one (tests).
class ScopedMessageBoxService {
public:
    explicit ScopedMessageBoxService(MessageBoxService* service);
    ~ScopedMessageBoxService();
    ScopedMessageBoxService(const ScopedMessageBoxService&) = delete;
    ScopedMessageBoxService& operator=(const ScopedMessageBoxService&) = delete;

private:
    MessageBoxService* previous_;
};

}  // namespace platform
