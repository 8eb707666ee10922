// Whether the clipboard offers text, cached: asked once and again only when the clipboard changes, so the
// enabling of Paste at every idle round never asks the clipboard's owner.
#pragma once

#include <QObject>

// UI thread only. Follows QClipboard::dataChanged of the application's clipboard once the application
// exists; without an application it answers false.
class ClipboardTextCache : public QObject {
    Q_OBJECT
public:
    static ClipboardTextCache& Instance();

    bool HasText();
    // How often the clipboard was asked (tests check that idle rounds do not ask).
    int Queries() const { return queries_; }

private:
    ClipboardTextCache() = default;
    void Refresh();

    bool connected_ = false;
    bool valid_ = false;
    bool hasText_ = false;
    int queries_ = 0;
};
