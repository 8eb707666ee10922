// The current message-box service, its unattended fallback and the scripted test service.
#include "platform/message_box.h"

#include <atomic>
#include <cstdio>

namespace platform {

namespace {

// Used when no service is installed: writes "caption: text" to standard error and answers from the
// button-type bits alone, ignoring icon and default-button bits; a type value the switch does not
// list answers IDOK.
class FallbackMessageBox : public MessageBoxService {
public:
    int MessageBox(const std::string& text, unsigned flags, const std::string& caption) override
    {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        // For MB_YESNO | MB_ICONQUESTION (0x24), 0x24 & 0xF is 0x4, so the answer is IDNO.
        switch (flags & MB_TYPEMASK) {
        case MB_OKCANCEL:
        case MB_YESNOCANCEL:
            return IDCANCEL;
        case MB_YESNO:
            return IDNO;
        default:
            return IDOK;
        }
    }
};

FallbackMessageBox g_fallback;
// Not owned. The release store in SetMessageBoxService pairs with the acquire load in Installed,
// so a thread that sees the pointer also sees the service as it was built.
std::atomic<MessageBoxService*> g_service{nullptr};

MessageBoxService* Installed()
{
    return g_service.load(std::memory_order_acquire);
}

}  // namespace

void SetMessageBoxService(MessageBoxService* service)
{
    g_service.store(service, std::memory_order_release);
}

MessageBoxService& CurrentMessageBoxService()
{
    MessageBoxService* service = Installed();
    return service != nullptr ? *service : g_fallback;
}

int MessageBox(const std::string& text, unsigned flags, const std::string& caption)
{
    return CurrentMessageBoxService().MessageBox(text, flags, caption);
}

int ShowMessageBox(const BoxMessage& message)
{
    // No caption is passed, so the default caption applies.
    return MessageBox(message.text, message.flags);
}

int ScriptedMessageBox::MessageBox(const std::string& text, unsigned flags, const std::string& caption)
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(Call{text, flags, caption});
    // Answers come from the queue first, oldest first, then from a non-zero default, then by type:
    // MB_YESNOCANCEL (0x3) gives IDYES, MB_OKCANCEL gives IDOK.
    if (!answers_.empty()) {
        const int answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    if (defaultAnswer_ != 0) {
        return defaultAnswer_;
    }
    const unsigned type = flags & MB_TYPEMASK;
    return (type == MB_YESNO || type == MB_YESNOCANCEL) ? IDYES : IDOK;
}

void ScriptedMessageBox::PushAnswer(int answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(answer);
}

void ScriptedMessageBox::SetDefaultAnswer(int answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    defaultAnswer_ = answer;
}

std::vector<ScriptedMessageBox::Call> ScriptedMessageBox::Calls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<std::string> ScriptedMessageBox::Texts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> texts;
    texts.reserve(calls_.size());
    for (const Call& call : calls_) {
        texts.push_back(call.text);
    }
    return texts;
}

size_t ScriptedMessageBox::CallCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_.size();
}

std::string ScriptedMessageBox::LastText() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_.empty() ? std::string() : calls_.back().text;
}

// The default answer set by SetDefaultAnswer survives.
void ScriptedMessageBox::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
    answers_.clear();
}

// The previous service is read before the new one is installed and is put back by the destructor,
// so nested scopes restore correctly only when destroyed in reverse order of creation.
ScopedMessageBoxService::ScopedMessageBoxService(MessageBoxService* service) : previous_(Installed())
{
    SetMessageBoxService(service);
}

ScopedMessageBoxService::~ScopedMessageBoxService()
{
    SetMessageBoxService(previous_);
}

}  // namespace platform
