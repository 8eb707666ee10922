// The data file a side-car names, as the document captured it, and what became of it on disk since.
#include "engine/side_cars/file_context.h"

#include <string>

#include "engine/document/vantrel_doc.h"
#include "platform/file.h"

// Division truncates toward zero, so a negative remainder steps down one: -1 ns gives 0 - 1 = -1
// s, and 1,500,000,000 ns gives 1 s.
int64_t WholeSecondsOf(int64_t nanoseconds)
{
    int64_t seconds = nanoseconds / 1000000000;
    if (nanoseconds % 1000000000 < 0) {
        --seconds;  // floor, for times before the epoch
    }
    return seconds;
}

bool CFileContext::CurrentStatus(platform::FileStat& status, std::string& path) const
{
    if (document == nullptr) {
        return false;
    }
    // The open handle is preferred over the name, and its Length() replaces the status size.
    if (document->mainFile.IsOpen()) {
        if (!document->mainFile.Stat(status)) {
            return false;
        }
        const int64_t length = document->mainFile.Length();
        if (length < 0) {
            return false;
        }
        status.size = length;
        path = document->mainFile.Path();
        return true;
    }
    // With no open handle an empty path or a directory counts as no status.
    path = document->GetPathName();
    return !path.empty() && platform::StatPath(path, status) && !status.isDirectory;
}

bool CFileContext::ContextMatchesFileName() const
{
    platform::FileStat status;
    std::string path;
    return CurrentStatus(status, path) && path == dataPath;
}

bool CFileContext::ContextMatchesFileStatus() const
{
    platform::FileStat status;
    std::string path;
    // The fields hold only whole seconds, so the times are compared after the same rounding down.
    return CurrentStatus(status, path) && status.size == dataLength &&
           WholeSecondsOf(status.birthOrChangeNs) == creationTime && WholeSecondsOf(status.mtimeNs) == modificationTime;
}

// bytesVerified is left to the callers, which each set it their own way.
void CFileContext::TakeStatus(const std::string& path, const platform::FileStat& status)
{
    dataPath = path;
    dataLength = status.size;
    creationTime = WholeSecondsOf(status.birthOrChangeNs);
    modificationTime = WholeSecondsOf(status.mtimeNs);
    modificationTimeNs = status.mtimeNs;
    changeTimeNs = status.changeTimeNs;
    device = status.device;
    inode = status.inode;
    identityKnown = true;
}

// Every field is cleared first, so when the status cannot be read the path is empty and
// identityKnown stays false; captures still counts the attempt.
void CFileContext::CaptureFileStatus()
{
    dataPath.clear();
    dataLength = 0;
    creationTime = 0;
    modificationTime = 0;
    modificationTimeNs = 0;
    changeTimeNs = 0;
    device = 0;
    inode = 0;
    identityKnown = false;
    bytesVerified = true;
    ++captures;
    platform::FileStat status;
    std::string path;
    if (CurrentStatus(status, path)) {
        TakeStatus(path, status);
    }
}

void CFileContext::TakeUncheckedStatus()
{
    platform::FileStat status;
    std::string path;
    if (CurrentStatus(status, path)) {
        TakeStatus(path, status);
        bytesVerified = false;
    }
}

// The identity is taken only when the file's status now equals `read`. bytesVerified can only stay
// or go false here, and becomes true again only through CaptureFileStatus.
bool CFileContext::TakeScannedStatus(const platform::FileIdentity& read, bool everyByteChecked)
{
    platform::FileStat status;
    std::string path;
    if (!CurrentStatus(status, path) || platform::FileIdentity::Of(status) != read) {
        return false;
    }
    TakeStatus(path, status);
    bytesVerified = bytesVerified && everyByteChecked;
    return true;
}

DiskChange ClassifyDiskChange(const platform::FileIdentity& indexed, const platform::FileStat& held,
                              const platform::FileStat& named)
{
    // The checks run in order: gone, then replaced, then size, then times. With an indexed size of
    // 120 and 100 bytes now, the result is kRewritten; with equal sizes and a moved mtime it is
    // kStatusOnly.
    if (!named.exists) {
        return DiskChange::kGone;
    }
    // The file judged: the one held open, else the one under the name.
    const platform::FileStat& file = held.exists ? held : named;
    if (named.device != file.device || named.inode != file.inode || file.device != indexed.device ||
        file.inode != indexed.inode) {
        return DiskChange::kReplaced;
    }
    if (file.size < indexed.size) {
        return DiskChange::kRewritten;
    }
    if (file.size > indexed.size) {
        return DiskChange::kGrown;
    }
    return file.mtimeNs != indexed.mtimeNs || file.changeTimeNs != indexed.ctimeNs ? DiskChange::kStatusOnly
                                                                                   : DiskChange::kUnchanged;
}

DiskChange CFileContext::ChangeOnDisk() const
{
    platform::FileStat named;
    std::string path = dataPath;
    // When nothing was captured, the open handle's path still lets a missing name report kGone.
    if (path.empty() && document != nullptr && document->mainFile.IsOpen()) {
        path = document->mainFile.Path();
    }
    if (path.empty() || !platform::StatPath(path, named)) {
        return DiskChange::kGone;
    }
    if (!identityKnown) {
        return DiskChange::kUnchanged;
    }
    platform::FileStat held;
    // When the open handle cannot be stat'ed, held is reset so that its exists is false and the
    // named file is judged instead.
    if (document != nullptr && document->mainFile.IsOpen() && !document->mainFile.Stat(held)) {
        held = platform::FileStat{};
    }
    return ClassifyDiskChange(Identity(), held, named);
}

bool CFileContext::SameFileOnDisk() const
{
    // kGrown counts as the same file here alongside kUnchanged and kStatusOnly, and nothing
    // captured counts as not the same.
    if (!identityKnown) {
        return false;
    }
    const DiskChange change = ChangeOnDisk();
    return change == DiskChange::kUnchanged || change == DiskChange::kStatusOnly || change == DiskChange::kGrown;
}
