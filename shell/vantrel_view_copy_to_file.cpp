/*
 * Asks for a target file, refuses paths that may not be replaced, then hands a copy request for
 * the selection to LaunchCopyToFile along with the main window. Chooser() holds one process-wide
 * CopyTargetChooser, which ScopedCopyTargetChooser swaps in and restores. When that chooser is
 * empty, ChooseTarget falls back to the application's BrowseForFile. InstallCopyToFileCommands
 * binds the plain and with-headers variants as command hooks, so the view still decides their
 * enabling.
 */
#include "shell/vantrel_view_copy_to_file.h"

#include <vector>

#include "engine/document/shell_services.h"
#include "engine/document/vantrel_doc.h"
#include "operations/copy_to_file/copy_to_file.h"
#include "platform/ids.h"
#include "platform/message_box.h"
#include "platform/path.h"
#include "shell/document_manager.h"
#include "shell/vantrel_app.h"
#include "shell/vantrel_view.h"

namespace {

// A function-local static, so the slot exists on first use whether a scope or a command reaches it
// first.
CopyTargetChooser& Chooser()
{
    static CopyTargetChooser chooser;
    return chooser;
}

bool ChooseTarget(std::string& path, const std::string& filter)
{
    if (Chooser()) {
        return Chooser()(path, filter);
    }
    CVantrelApp* app = TheApp();
    return app != nullptr && app->BrowseForFile(path, filter, false);
}

// The files the result may not replace: the document's own and every open document modified or busy
// in any way (VantrelDocumentManager::UnreplaceablePaths).
ProtectedPaths PathsToProtect(CVantrelDoc& doc)
{
    ProtectedPaths paths;
    // The document's own path always heads the list, even when no document manager can be found.
    paths.paths.push_back(doc.GetPathName());
    CVantrelApp* app = TheApp();
    auto* manager = app != nullptr ? dynamic_cast<VantrelDocumentManager*>(app->Documents()) : nullptr;
    if (manager == nullptr) {
        return paths;
    }
    for (std::string& path : manager->UnreplaceablePaths()) {
        paths.paths.push_back(std::move(path));
    }
    return paths;
}

}  // namespace

// The current chooser is moved out before the new one goes in, so nested scopes restore in reverse
// order; an empty saved chooser brings back the BrowseForFile fallback.
ScopedCopyTargetChooser::ScopedCopyTargetChooser(CopyTargetChooser chooser) : previous_(std::move(Chooser()))
{
    Chooser() = std::move(chooser);
}

ScopedCopyTargetChooser::~ScopedCopyTargetChooser()
{
    Chooser() = std::move(previous_);
}

bool CopySelectionToFile(CVantrelDoc& doc, bool withHeaders)
{
    ShellServices* shell = doc.Shell();
    if (shell == nullptr || shell->MainWindow() == 0 || doc.viewState.selection.IsEmpty()) {
        return false;
    }
    // The dialog starts in the document's folder, with a slash appended when missing, e.g. "/data"
    // becomes "/data/".
    std::string target = platform::FolderPart(doc.GetPathName());
    if (!target.empty() && target.back() != '/') {
        target += '/';
    }
    // A confirmed but empty name counts as a cancel.
    if (!ChooseTarget(target, doc.rule.GetFileDialogFilter(1)) || target.empty()) {
        return false;
    }
    ProtectedPaths protectedPaths = PathsToProtect(doc);
    // A non-empty text from CheckResultTarget is the refusal reason; it is shown and no copy
    // starts.
    if (const std::string refused = CheckResultTarget(target, protectedPaths); !refused.empty()) {
        platform::MessageBox(refused, platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    std::unique_ptr<CopyToFileRequest> request = MakeCopyToFileRequest(doc, withHeaders, target);
    return LaunchCopyToFile(doc, std::move(request), std::move(protectedPaths), shell->MainWindow());
}

void InstallCopyToFileCommands(CVantrelView& view)
{
    // The hook looks up the document each time it runs, so it does nothing while the view has no
    // engine document.
    CVantrelView* v = &view;
    for (const bool withHeaders : {false, true}) {
        view.SetCommandHook(withHeaders ? ids::ID_EDIT_COPY_TO_FILE_WHEADER : ids::ID_EDIT_COPY_TO_FILE,
                            [v, withHeaders] {
                                if (CVantrelDoc* doc = v->EngineDocument()) {
                                    CopySelectionToFile(*doc, withHeaders);
                                }
                            });
    }
}
