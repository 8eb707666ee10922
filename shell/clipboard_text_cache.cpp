// The cached answer to "does the clipboard offer text".
#include "shell/clipboard_text_cache.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

ClipboardTextCache& ClipboardTextCache::Instance()
{
    // Built on the first call and kept for the program's life.
    static ClipboardTextCache cache;
    return cache;
}

bool ClipboardTextCache::HasText()
{
    // Before the application exists nothing is connected, so a later call still connects.
    QClipboard* clipboard = QGuiApplication::instance() != nullptr ? QGuiApplication::clipboard() : nullptr;
    if (clipboard == nullptr) {
        return false;
    }
    if (!connected_) {
        connected_ = true;
        // Any clipboard change marks the answer stale; the next HasText asks again.
        connect(clipboard, &QClipboard::dataChanged, this, [this] { valid_ = false; });
    }
    if (!valid_) {
        Refresh();
    }
    return hasText_;
}

void ClipboardTextCache::Refresh()
{
    ++queries_;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Clipboard without mime data counts as no text.
    hasText_ = data != nullptr && data->hasText();
    valid_ = true;
}
