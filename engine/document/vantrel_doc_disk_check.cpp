// CVantrelDoc's judgement of its data file changed, replaced or gone on disk while it is open, and what
// it does about it: the focus check, a read that found the index not to fit, Save and the launch of every
// run all come here, and all go through the document's relation to its file (FileRelation).
#include <functional>
#include <string>
#include <utility>

#include "engine/document/vantrel_doc.h"
#include "engine/open_scan/rule_detection.h"
#include "engine/reading/data_file.h"
#include "platform/file.h"
#include "platform/message_box.h"

namespace {

std::string FileNameOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// Seconds from `then` to `now`, both in days, rounded to the nearest.
double SecondsBetween(double then, double now)
{
    return (now - then) * 86400.0 + 0.5;
}

}  // namespace

FileLook CVantrelDoc::LookAtFile()
{
    // A scan that read the file to a longer end than it was captured at has its end taken in first, so that
    // a look between the scan's last step and its report does not see the rows it read as added.
    TakeScannedEnd();
    FileLook look;
    look.identityKnown = context.identityKnown;
    look.change = context.ChangeOnDisk();
    look.named = PathSighting::Of(mainFile.Path());
    look.holdsFile = mainFile.IsOpen();
    platform::FileStat held;
    if (look.holdsFile && mainFile.Stat(held)) {
        look.held = platform::FileIdentity::Of(held);
    }
    look.bytesVerified = context.bytesVerified;
    look.capture = context.captures;
    return look;
}

FileSeen CVantrelDoc::TakeLook(const FileLook& look)
{
    const FileSeen seen = relation_.Observe(look);
    // Not while a run reads the document: its readers check what they read next themselves.
    if (seen.readersReadAgain && BusyReason() == nullptr && GetScanState() != SCAN_RUNNING) {
        InvalidateRowSources();
    }
    if (seen.takeStatusUnread) {
        context.TakeUncheckedStatus();
        context.SetChanged();
    }
    return seen;
}

DiskChange CVantrelDoc::LookAtFileOnDisk()
{
    return TakeLook(LookAtFile()).change;
}

UserPrompts CVantrelDoc::TimingAnswers(UserPrompts prompts, const std::function<double()>& nowDays)
{
    if (!prompts.question.has_value() && prompts.messages.empty()) {
        return prompts;
    }
    // The 2 seconds count from the answer to the last box, so that closing it brings no other one.
    return AfterShown(std::move(prompts), [this, nowDays] {
        lastDiskCheck = nowDays();
        lastDiskAnswer = lastDiskCheck;
    });
}

UserPrompts CVantrelDoc::CheckFileOnDisk(const std::function<double()>& nowDays)
{
    const double now = nowDays();
    if (SecondsBetween(lastDiskCheck, now) < 2.0) {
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
    // A read that met a segment not fitting while a box was up, or within 2 seconds of an answer, is
    // decided now: the focus and the read reach one decision.
    const bool mismatch = indexMismatchFound.exchange(false);
    return TimingAnswers(DecideFileOnDisk(mismatch ? FileEvent::kMismatch : FileEvent::kLook), nowDays);
}

UserPrompts CVantrelDoc::ReindexAfterIndexMismatch(const std::function<double()>& nowDays)
{
    if (!indexMismatchFound.load() || BusyReason() != nullptr) {
        return UserPrompts::NotDone();
    }
    if (!mainFile.IsOpen()) {
        indexMismatchFound = false;
        return UserPrompts::NotDone();
    }
    // Just after an answer the flag waits for a later read or the focus, so that closing a box never
    // brings the next one at once.
    if (SecondsBetween(lastDiskAnswer, nowDays()) < 2.0) {
        return UserPrompts::NotDone();
    }
    // Raised again by the next read that meets a segment that does not fit, while nothing was decided.
    indexMismatchFound = false;
    return TimingAnswers(DecideFileOnDisk(FileEvent::kMismatch), nowDays);
}

UserPrompts CVantrelDoc::DecideFileOnDisk(FileEvent event)
{
    const FileLook look = LookAtFile();
    const FileSeen seen = TakeLook(look);
    const bool workHeld = overlay.HasEdits() || overlay.MapActive() || overlay.HasTransformations();
    const FileStep step = relation_.Decide(event, look, seen, workHeld);
    const auto reread = [this, indexWrong = step.indexWrong](bool dropEdits) {
        relation_.ReadingAgain(indexWrong);
        return RereadChangedFile(dropEdits);
    };
    switch (step.action) {
    case FileAction::kNothing:
        return UserPrompts::NotDone();
    case FileAction::kTellGone:
        return TellGoneFile();
    case FileAction::kReadAgain:
        return reread(false);
    case FileAction::kAsk:
        break;
    }
    std::string question = FileNameOf(pathName_) +
                           (step.indexWrong ? " does not hold the rows its index says."
                                            : " has been changed by another program.") +
                           "\n\nRead it again? The edits made here since it was last saved will be lost.";
    if (relation_.BytesChanged()) {
        question += "\n\nNo keeps this window with its edits, but it cannot be saved: rows that no longer fit the "
                    "file are shown empty, but for the cells edited here, which can still be copied.";
    }
    return UserPrompts::Ask({std::move(question),
                             platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2},
                            [this, reread](int answer) {
                                const bool yes = answer == platform::IDYES;
                                // No leaves the file alone until it changes again.
                                relation_.ReadAgainAnswered(yes);
                                return yes ? reread(true) : UserPrompts::NotDone();
                            });
}

UserPrompts CVantrelDoc::TellGoneFile()
{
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
        relation_.LeaveAlone(LookAtFile());
        return TellGoneFile();
    }
    std::string error;
    if (!OpenReplacingFile(seen, error)) {
        relation_.LeaveAlone(LookAtFile());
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
    // starts a new one when the file is not indexed in one step. Applying the rule captures the file's
    // identity anew, which starts the relation afresh.
    return Then(ReapplyParsingRule(*this), [this](int result) {
        if (result == 0) {
            relation_.LeaveAlone(LookAtFile());
            return UserPrompts::NotDone();
        }
        // The index is new: a side-car written from now on stores this one.
        context.SetChanged();
        return UserPrompts::Done();
    });
}

CVantrelDoc::OwnFileSave CVantrelDoc::CheckSaveOverOwnFile()
{
    const FileLook look = LookAtFile();
    return relation_.SaveOverOwnFile(look, TakeLook(look));
}
