// The one transition function of a document's relation to the data file it holds.
#include "engine/document/file_relation.h"

PathSighting PathSighting::Of(const std::string& path)
{
    platform::FileStat status;
    if (!platform::StatPath(path, status)) {
        return {};
    }
    return {true, platform::FileIdentity::Of(status)};
}

void FileRelation::Follow(const FileLook& look)
{
    if (look.capture == capture_) {
        return;
    }
    // Indexed again from its bytes (read again, saved, a rule applied): nothing found or answered before
    // is about the file as it is now. Whether the index was rebuilt for not fitting stays: that rebuild is
    // itself a capture.
    capture_ = look.capture;
    bytesChanged_ = false;
    leftAlone_.reset();
}

FileSeen FileRelation::Observe(const FileLook& look)
{
    Follow(look);
    // An answer holds exactly as long as what it was about: once the name or the file held shows another
    // status, the file has changed again and is judged afresh.
    if (leftAlone_.has_value() && *leftAlone_ != SightingOf(look)) {
        leftAlone_.reset();
    }
    FileSeen seen;
    if (!look.identityKnown) {
        // Nothing captured: only a name that holds nothing can be told.
        seen.change = look.change == DiskChange::kGone ? DiskChange::kGone : DiskChange::kUnchanged;
        return seen;
    }
    seen.change = look.change;
    // What was read before may no longer be what the file holds: every reader reads again, and each
    // segment read is checked then.
    if (look.held.has_value() && seenStatus_ != look.held) {
        seenStatus_ = look.held;
        seen.readersReadAgain = look.change != DiskChange::kUnchanged;
    }
    if (seen.change == DiskChange::kStatusOnly) {
        // Same file, same size, other times (a chmod, a touch, a link, or a rewrite in place): nothing is
        // read here. The new status is the file's from now on, and its bytes are judged where they are read.
        seen.takeStatusUnread = true;
        seen.change = DiskChange::kUnchanged;
    }
    return seen;
}

FileStep FileRelation::Decide(FileEvent event, const FileLook& look, const FileSeen& seen, bool workHeld)
{
    const bool mismatch = event == FileEvent::kMismatch;
    if (!mismatch && seen.change == DiskChange::kUnchanged) {
        return {};
    }
    if (!mismatch && seen.change == DiskChange::kGrown) {
        // Rows added at the end (a log another program writes): the rows read are still there, and each is
        // checked where it is read. With nothing made on them, the new rows are read in; otherwise the
        // document stays as read, and Save over the file, which would drop what was added, sends the user
        // to Save As.
        if (workHeld) {
            return {};
        }
        return {FileAction::kReadAgain, false};
    }
    // A read found other bytes than the ones indexed after the file's status moved, or the file is shorter:
    // the rows read are no longer the file's, and it cannot be saved over.
    const bool verified = look.bytesVerified && !seen.takeStatusUnread;
    const bool fileChanged = seen.change != DiskChange::kUnchanged || !verified;
    if (seen.change == DiskChange::kRewritten || (mismatch && fileChanged && seen.change != DiskChange::kReplaced)) {
        bytesChanged_ = true;
    }
    if (leftAlone_.has_value()) {
        return {};
    }
    if (seen.change == DiskChange::kGone) {
        leftAlone_ = SightingOf(look);
        return {FileAction::kTellGone, false};
    }
    // The file is as it was indexed, yet a segment does not hold the rows its entry says: the index itself
    // does not fit. Rebuilt once; an index this document built itself that still does not fit is not
    // rebuilt again and again.
    const bool indexWrong = !fileChanged;
    if (indexWrong && indexRebuilt_) {
        return {};
    }
    if (!workHeld) {
        return {FileAction::kReadAgain, indexWrong};
    }
    // Re-indexing moves rows under whatever was made on them: never without asking. The file is left alone
    // while the question is up (the views go on painting behind the box, and a read that meets the file
    // again must not ask a second time), and after a No until it changes again.
    leftAlone_ = SightingOf(look);
    return {FileAction::kAsk, indexWrong};
}

void FileRelation::ReadAgainAnswered(bool yes)
{
    if (yes) {
        leftAlone_.reset();
    }
}

void FileRelation::LeaveAlone(const FileLook& look)
{
    Follow(look);
    leftAlone_ = SightingOf(look);
}

OwnFileSave FileRelation::SaveOverOwnFile(const FileLook& look, const FileSeen& seen) const
{
    if (!look.holdsFile || !look.identityKnown) {
        return OwnFileSave::kMay;
    }
    if (bytesChanged_) {
        return OwnFileSave::kChanged;
    }
    switch (seen.change) {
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
