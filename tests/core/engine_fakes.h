// Recording stand-ins for the shell, the views and a message window, for engine tests.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/document/document_view.h"
#include "engine/document/shell_services.h"
#include "engine/document/user_prompts.h"
#include "engine/in_grid/op_records.h"
#include "engine/settings/app_settings.h"
#include "platform/message_box.h"
#include "platform/messaging.h"

namespace testutil {

// Shows an engine command's messages and questions through the installed message-box service (the
// test's scripted one), as the shell does; the command's result.
inline int Answered(UserPrompts prompts)
{
    return RunPrompts(std::move(prompts), platform::ShowMessageBox);
}

// A clock for the document's looks at its file (days since 1899-12-30) on which every reading is a
// minute after the one before, so that no look waits for the 2 seconds after an answer.
inline double MinuteLater()
{
    static double now = 46000.0;
    now += 60.0 / 86400.0;
    return now;
}

// A window that records what it is sent; `onMessage` runs inside the delivery, before recording.
class RecordingWindow : public platform::MessageTarget {
public:
    struct Message {
        uint32_t id;
        int64_t wParam;
        std::unique_ptr<platform::MessagePayload> payload;
    };

    RecordingWindow() : registration_(this) {}
    void HandleMessage(uint32_t message, int64_t wParam, std::unique_ptr<platform::MessagePayload> payload) override
    {
        if (onMessage) {
            onMessage(message, wParam, payload.get());
        }
        messages.push_back({message, wParam, std::move(payload)});
    }
    platform::WindowHandle Handle() const { return registration_.Handle(); }
    // Messages with this id, in the order received.
    std::vector<const Message*> Find(uint32_t id) const
    {
        std::vector<const Message*> out;
        for (const auto& m : messages) {
            if (m.id == id) {
                out.push_back(&m);
            }
        }
        return out;
    }

    std::vector<Message> messages;
    std::function<void(uint32_t, int64_t, platform::MessagePayload*)> onMessage;

private:
    platform::WindowRegistration registration_;
};

class FakeShell : public ShellServices {
public:
    const AppSettings& Settings() const override { return settings; }
    platform::WindowHandle MainWindow() const override { return mainWindow.Handle(); }
    void RefreshPropertiesPane(CVantrelDoc& /*doc*/) override
    {
        ++paneRefreshes;
        calls.push_back("refresh pane");
    }
    void BookmarksCleared(CVantrelDoc& /*doc*/) override { ++bookmarksCleared; }
    void ModifiedFlagChanged(CVantrelDoc& /*doc*/) override { ++modifiedChanges; }
    void RememberFileFolder(const std::string& path) override { rememberedFolders.push_back(path); }
    void AddToRecentFileList(const std::string& path) override { recentFiles.push_back(path); }
    void CommitBookmarkLabels(CVantrelDoc& doc) override
    {
        calls.push_back("commit labels");
        if (onCommitLabels) {
            onCommitLabels(doc);
        }
    }
    void ShowStatusText(const std::string& text) override { statusTexts.push_back(text); }
    CCopyInfo& CutCopyRecord() override { return cutCopy; }
    CVantrelDoc* FindOpenDocument(const std::string& /*path*/) override { return nullptr; }
    CVantrelDoc* FindDocumentById(uint64_t id) override
    {
        const auto found = openDocuments.find(id);
        return found != openDocuments.end() ? found->second : nullptr;
    }
    bool ControlKeyDownAtOpen() const override { return false; }

    AppSettings settings;
    RecordingWindow mainWindow;
    CCopyInfo cutCopy;
    std::map<uint64_t, CVantrelDoc*> openDocuments;  // what FindDocumentById finds
    int paneRefreshes = 0;
    int bookmarksCleared = 0;
    int modifiedChanges = 0;
    std::vector<std::string> rememberedFolders;
    std::vector<std::string> recentFiles;
    std::vector<std::string> statusTexts;
    std::vector<std::string> calls;                    // pane calls in order
    std::function<void(CVantrelDoc&)> onCommitLabels;  // the labels a pane would hold
};

class FakeView : public DocumentView {
public:
    void OnUpdate(DocumentView* sender, int hint, const void* /*hintObject*/) override
    {
        hints.push_back(hint);
        senders.push_back(sender);
    }
    platform::WindowHandle GetWindowHandle() const override { return window.Handle(); }

    RecordingWindow window;
    std::vector<int> hints;
    std::vector<DocumentView*> senders;
};

}  // namespace testutil
