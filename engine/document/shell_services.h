// What the document engine asks of the application shell, in one interface the shell implements.
#pragma once

#include <memory>
#include <string>

#include "platform/messaging.h"

class AppSettings;
class CCopyInfo;
class CParsingRule;
class CVantrelDoc;
struct JoinFilesInfo;

// Implemented by the shell on the UI thread (and by fakes in tests). Every call is made on the UI
// thread; workers get what they need as a snapshot at their launch.
class ShellServices {
public:
    virtual ~ShellServices() = default;

    // The application's settings record.
    virtual const AppSettings& Settings() const = 0;
    // The main frame's window (progress reports and most completions go there); 0 when there is none.
    virtual platform::WindowHandle MainWindow() const = 0;
    // The File Properties pane: refresh it for `doc` (it ignores documents it does not show).
    virtual void RefreshPropertiesPane(CVantrelDoc& doc) = 0;
    // The File Properties pane: the document's bookmarks were all removed (it empties its Bookmarks
    // group when it shows this document).
    virtual void BookmarksCleared(CVantrelDoc& doc) = 0;
    // The document's modified flag changed (the shell keeps the " *" title mark of its windows in step).
    virtual void ModifiedFlagChanged(CVantrelDoc& doc) { (void)doc; }
    // Remembers the folder of a file for the next file dialog.
    virtual void RememberFileFolder(const std::string& path) = 0;
    // Puts a saved file at the top of the Recent Documents list.
    virtual void AddToRecentFileList(const std::string& path) { (void)path; }
    // The File Properties pane: the bookmark labels typed for `doc` reach its bookmarks (before the
    // side-car is written, so that it keeps them).
    virtual void CommitBookmarkLabels(CVantrelDoc& doc) { (void)doc; }
    // The status bar's text while a long step runs; the empty text puts back its idle text.
    virtual void ShowStatusText(const std::string& text) { (void)text; }
    // The main frame's cut/copy record.
    virtual CCopyInfo& CutCopyRecord() = 0;
    // The open document of exactly this path, or null.
    virtual CVantrelDoc* FindOpenDocument(const std::string& path) = 0;
    // The open document with this id, or null (a cut or copy names its source by id).
    virtual CVantrelDoc* FindDocumentById(uint64_t id)
    {
        (void)id;
        return nullptr;
    }
    // Whether Ctrl was held when the current open began (false for opens started by workers).
    virtual bool ControlKeyDownAtOpen() const = 0;
    // The pending Join Files request whose output is exactly `path`: true with its parsing rule in
    // `rule`, false when no join waits for this file.
    virtual bool PendingJoinRule(const std::string& path, CParsingRule& rule)
    {
        (void)path;
        (void)rule;
        return false;
    }
    // Join Files: hands over the pending request whose output is `path` (the shell no longer holds it);
    // null when no join waits for this file.
    virtual std::shared_ptr<JoinFilesInfo> TakePendingJoin(const std::string& path)
    {
        (void)path;
        return nullptr;
    }
};
