// The clipboard as a text service: the GUI uses the system clipboard, tests a memory one.
#pragma once

#include <mutex>
#include <string>

namespace platform {

// Plain text on the clipboard, bytes as given. The GUI implementation must be used on the UI thread.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void SetText(const std::string& text) = 0;
    virtual std::string GetText() = 0;
    // A document's bytes under its codec (UTF-8, else Windows-1252): the clipboard gets them as text
    // other programs read, and gives text back as bytes of that codec. Without a codec of their own,
    // implementations keep the bytes as they are.
    virtual void SetDocumentText(const std::string& bytes, bool utf8)
    {
        (void)utf8;
        SetText(bytes);
    }
    virtual std::string GetDocumentText(bool utf8)
    {
        (void)utf8;
        return GetText();
    }
    // Whether the clipboard holds text at all.
    virtual bool HasText() { return !GetText().empty(); }
};

// Holds the text in memory. Thread-safe.
class MemoryClipboard : public Clipboard {
public:
    void SetText(const std::string& text) override;
    std::string GetText() override;

private:
    std::mutex mutex_;
    std::string text_;
};

// The process-wide clipboard (nullptr restores the built-in memory clipboard); never null. The
// caller keeps ownership and must keep it alive while installed.
void SetClipboard(Clipboard* clipboard);
Clipboard& CurrentClipboard();

}  // namespace platform
