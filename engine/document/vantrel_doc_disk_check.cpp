// CVantrelDoc's judgement of its data file changed, replaced or gone on disk while it is open, and what
// it does about it: the focus check, a read that found the index not to fit, Save and the launch of every
// run all come here.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "engine/document/vantrel_doc.h"
#include "engine/open_scan/rule_detection.h"
#include "engine/reading/data_file.h"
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

DiskChange CVantrelDoc::LookAtFileOnDisk()
{
    const DiskChange change = context.ChangeOnDisk();
    if (!context.identityKnown) {
        // Nothing captured: only a name that holds nothing can be told.
        return change == DiskChange::kGone ? DiskChange::kGone : DiskChange::kUnchanged;
    }
    // A file the document holds whose status moved: what was read before may no longer be what the
    // file holds, so every reader reads again, and each segment read is checked then. Not while a run
    // reads the document: its readers check what they read next themselves.
    platform::FileStat held;
    if (mainFile.IsOpen() && mainFile.Stat(held)) {
        const platform::FileIdentity now = platform::FileIdentity::Of(held);
        if (seenStatus_ != now) {
            seenStatus_ = now;
            if (change != DiskChange::kUnchanged && BusyReason() == nullptr && GetScanState() != SCAN_RUNNING) {
                InvalidateRowSources();
            }
        }
    }
    if (change != DiskChange::kStatusOnly) {
        return change;
    }
    // Same file, same size, other times (a chmod, a touch, a link, or a rewrite in place): nothing is read
    // here. The new status is the file's from now on, and its bytes are judged where they are read.
    context.TakeUncheckedStatus();
    context.SetChanged();
    return DiskChange::kUnchanged;
}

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
    // The 2 seconds count from the answer to the last box, so that closing it brings no other one.
    return AfterShown(DecideFileOnDisk(false), [this, nowDays] { lastDiskCheck = nowDays(); });
}

UserPrompts CVantrelDoc::ReindexAfterIndexMismatch()
{
    if (!indexMismatchFound.load() || BusyReason() != nullptr) {
        return UserPrompts::NotDone();
    }
    if (!mainFile.IsOpen()) {
        indexMismatchFound = false;
        return UserPrompts::NotDone();
    }
    // Raised again by the next read that meets a segment that does not fit, while nothing was decided.
    indexMismatchFound = false;
    return DecideFileOnDisk(true);
}

UserPrompts CVantrelDoc::DecideFileOnDisk(bool indexMismatch)
{
    const DiskChange change = LookAtFileOnDisk();
    if (change == DiskChange::kUnchanged && !indexMismatch) {
        // Back as it was (moved away and back again): a later change or loss is told again.
        leftAlone_.reset();
        return UserPrompts::NotDone();
    }
    const bool workHeld = overlay.HasEdits() || overlay.MapActive() || overlay.HasTransformations();
    if (change == DiskChange::kGrown && !indexMismatch) {
        // Rows added at the end (a log another program writes): the rows read are still there. With
        // nothing made on them, the new rows are read in; otherwise the document stays as read, and Save
        // over the file, which would drop what was added, sends the user to Save As (CheckSaveOverOwnFile).
        if (workHeld) {
            return UserPrompts::NotDone();
        }
        reindexedAfterMismatch = false;
        return RereadChangedFile(false);
    }
    // A read found other bytes than the ones indexed after the file's status moved, or the file is shorter:
    // the rows read are no longer the file's, and it cannot be saved over.
    const bool fileChanged = change != DiskChange::kUnchanged || !context.bytesVerified;
    if (change == DiskChange::kRewritten || (indexMismatch && fileChanged && change != DiskChange::kReplaced)) {
        context.bytesChanged = true;
    }
    const PathSighting seen = PathSighting::Of(mainFile.Path());
    if (leftAlone_ == seen) {
        return UserPrompts::NotDone();
    }
    if (change == DiskChange::kGone) {
        return LeaveGoneFile(seen);
    }
    // The file is as it was indexed, yet a segment does not hold the rows its entry says: the index itself
    // does not fit (a side-car's of other bytes). Rebuilt once; an index this document built itself that
    // still does not fit is not rebuilt again and again.
    const bool ownIndexWrong = !fileChanged;
    if (ownIndexWrong && reindexedAfterMismatch) {
        return UserPrompts::NotDone();
    }
    const auto reread = [this, ownIndexWrong](bool dropEdits) {
        // A file that changed is a new chance for an index that did not fit.
        reindexedAfterMismatch = ownIndexWrong;
        return RereadChangedFile(dropEdits);
    };
    // Re-indexing moves rows under whatever was made on them: never without asking while there are edits,
    // a row or column map or transformations. No leaves the document as it is: Save over the file is
    // refused (CheckSaveOverOwnFile), Save As to another name writes what the file held still holds.
    if (!workHeld) {
        return reread(false);
    }
    // Left alone while the question is up: the views go on painting behind the box, and a read that meets
    // the file again must not ask a second time. Yes takes it back.
    leftAlone_ = seen;
    std::string question = FileNameOf(pathName_) +
                           (ownIndexWrong ? " does not hold the rows its index says."
                                          : " has been changed by another program.") +
                           "\n\nRead it again? The edits made here since it was last saved will be lost.";
    if (context.bytesChanged) {
        question += "\n\nNo keeps this window as it was read, to look at and copy from; rows that are no longer "
                    "in the file are not shown, and it cannot be saved over the changed file.";
    }
    return UserPrompts::Ask({std::move(question),
                             platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2},
                            [this, reread](int answer) {
                                if (answer != platform::IDYES) {
                                    // Asked again only once the file changes again.
                                    return UserPrompts::NotDone();
                                }
                                leftAlone_.reset();
                                return reread(true);
                            });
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
    // must all read that one. The scan's handle goes with the scan; the readers open the new handle's file.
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
    // A running scan extends the index being replaced: the re-read stops it after its current block and
    // starts a new one when the file is not indexed in one step.
    return Then(ReapplyParsingRule(*this), [this, seen](int result) {
        if (result == 0) {
            leftAlone_ = seen;
            return UserPrompts::NotDone();
        }
        leftAlone_.reset();
        // The index is new: a side-car written from now on stores this one.
        context.SetChanged();
        return UserPrompts::Done();
    });
}

CVantrelDoc::OwnFileSave CVantrelDoc::CheckSaveOverOwnFile()
{
    if (!mainFile.IsOpen() || !context.identityKnown) {
        return OwnFileSave::kMay;
    }
    const DiskChange change = LookAtFileOnDisk();
    if (context.bytesChanged) {
        return OwnFileSave::kChanged;
    }
    switch (change) {
    case DiskChange::kUnchanged:
    case DiskChange::kStatusOnly:
        // Every segment the save reads is checked as it is read; the save fails, writing nothing, on one
        // that does not fit.
        return OwnFileSave::kMay;
    case DiskChange::kGone:
    case DiskChange::kReplaced:
        return OwnFileSave::kElsewhere;
    case DiskChange::kGrown:
        return OwnFileSave::kGrown;
    case DiskChange::kRewritten:
        break;
    }
    return OwnFileSave::kChanged;
}
