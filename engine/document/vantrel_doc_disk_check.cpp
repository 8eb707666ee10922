// CVantrelDoc's check for its data file changed, replaced or gone on disk while it is open.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/document/vantrel_doc.h"
#include "engine/open_scan/rule_detection.h"
#include "platform/file.h"
#include "platform/message_box.h"

PathSighting PathSighting::Of(const std::string& path)
{
    platform::FileStat status;
    if (!platform::StatPath(path, status)) {
        return {};
    }
    return {true, platform::FileIdentity::Of(status)};
}

namespace {

std::string FileNameOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

UserPrompts CVantrelDoc::CheckFileOnDisk(const std::function<double()>& nowDays)
{
    const double now = nowDays();
    if ((now - lastDiskCheck) * 86400.0 + 0.5 < 2.0) {
        return UserPrompts::NotDone();
    }
    lastDiskCheck = now;
    // A run on this document, or of another document reading this one (a paste, an operation), would see
    // its rows move.
    if (GetScanState() == SCAN_RUNNING || BusyReason() != nullptr) {
        return UserPrompts::NotDone();
    }
    // Only a file whose identity was captured can be told to have changed; nothing known is no change.
    if (!mainFile.IsOpen() || !context.identityKnown) {
        return UserPrompts::NotDone();
    }
    if (context.FileUnchangedOnDisk()) {
        // Back as it was (moved away and back again): a later change or loss is told again.
        leftAlone_.reset();
        return UserPrompts::NotDone();
    }
    const PathSighting seen = PathSighting::Of(mainFile.Path());
    if (leftAlone_ == seen) {
        return UserPrompts::NotDone();
    }
    // The 2 seconds count from the answer to the last box, so that closing it brings no other one.
    const auto answered = [this, nowDays](UserPrompts prompts) {
        return AfterShown(std::move(prompts), [this, nowDays] { lastDiskCheck = nowDays(); });
    };
    if (!seen.present) {
        return answered(LeaveGoneFile(seen));
    }
    if (!overlay.HasEdits() && !overlay.MapActive() && !overlay.HasTransformations()) {
        return answered(RereadChangedFile(false));
    }
    std::string question = FileNameOf(pathName_) +
                           " has been changed by another program.\n\nRead it again? The edits made here since it "
                           "was last saved will be lost.";
    return answered(
        UserPrompts::Ask({std::move(question), platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2},
                         [this, seen](int answer) {
                             if (answer != platform::IDYES) {
                                 // Asked again only once the file changes again.
                                 leftAlone_ = seen;
                                 return UserPrompts::NotDone();
                             }
                             return RereadChangedFile(true);
                         }));
}

UserPrompts CVantrelDoc::LeaveGoneFile(const PathSighting& seen)
{
    leftAlone_ = seen;
    return UserPrompts::NotDone().Tell(FileNameOf(pathName_) +
                                           " has been deleted or moved by another program.\n\nThe file stays open "
                                           "as it was read.",
                                       platform::MB_OK | platform::MB_ICONWARNING);
}

bool CVantrelDoc::OpenReplacingFile(const PathSighting& seen, std::string& error)
{
    platform::FileStat held;
    if (mainFile.Stat(held) && held.device == seen.identity.device && held.inode == seen.identity.inode) {
        return true;  // the same file, changed in place
    }
    // Another file lies under the name (renamed over the open one): the first block, the scan and the grid
    // must all read that one. The scan's handle goes with the scan; the readers open the path again.
    StopScanThread();
    if (!mainFile.Reopen(&error)) {
        return false;
    }
    workerFile.Close();
    InvalidateRowSources();
    return true;
}

UserPrompts CVantrelDoc::RereadChangedFile(bool dropEdits)
{
    // Looked at again: the file may have changed, or gone, while the question was up.
    const PathSighting seen = PathSighting::Of(mainFile.Path());
    if (!seen.present) {
        return LeaveGoneFile(seen);
    }
    std::string error;
    if (!OpenReplacingFile(seen, error)) {
        leftAlone_ = seen;
        std::string message = "Unable to open: " + mainFile.Path();
        if (!error.empty()) {
            message += "\n" + error;
        }
        return UserPrompts::NotDone().Tell(std::move(message), platform::MB_OK | platform::MB_ICONERROR);
    }
    if (dropEdits) {
        // The re-read drops the edits on purpose, before the rows they were made on move.
        DropAllEdits();
        SetModifiedFlag(false);
    }
    return Then(ReapplyParsingRule(*this), [this, seen](int result) {
        if (result == 0) {
            leftAlone_ = seen;
            return UserPrompts::NotDone();
        }
        leftAlone_.reset();
        return UserPrompts::Done();
    });
}
