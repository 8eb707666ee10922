// The memory clipboard and the process-wide current clipboard.
#include "platform/clipboard.h"

#include <atomic>

namespace platform {

namespace {

// Returned whenever nothing is installed, so CurrentClipboard never returns null.
MemoryClipboard g_fallbackClipboard;
// Release on store and acquire on load let a clipboard fully built before SetClipboard be seen
// complete by any thread that then loads it.
std::atomic<Clipboard*> g_clipboard{nullptr};

}  // namespace

void MemoryClipboard::SetText(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    text_ = text;
}

std::string MemoryClipboard::GetText()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
}

void SetClipboard(Clipboard* clipboard)
{
    g_clipboard.store(clipboard, std::memory_order_release);
}

Clipboard& CurrentClipboard()
{
    Clipboard* clipboard = g_clipboard.load(std::memory_order_acquire);
    return clipboard != nullptr ? *clipboard : g_fallbackClipboard;
}

}  // namespace platform
