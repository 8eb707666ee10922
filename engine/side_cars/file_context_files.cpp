// Where side-cars live and how one is written: the slot named for a data file, the context folder, and
// the document's own side-car.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "engine/document/vantrel_doc.h"
#include "engine/settings/app_settings.h"
#include "engine/side_cars/file_context.h"
#include "platform/archive.h"
#include "platform/message_box.h"
#include "platform/path.h"
#include "platform/replacing_file.h"

namespace {

// Most bytes a file name may have on the file systems the program writes to.
constexpr size_t kMaxFileNameBytes = 255;
// The side-car is written through a buffer of this size.
constexpr size_t kContextArchiveBufferSize = 4096;

}  // namespace

std::string ContextFileCandidate(const std::string& contextFolder, const std::string& extension,
                                 const std::string& dataPath, int n)
{
    std::string title = platform::FileNamePart(dataPath);
    std::string suffix(1, '_');
    suffix += std::to_string(n);
    suffix += extension;
    // Room for the longest suffix any slot gets, so every slot of a title shortens it the same way.
    const size_t longestSuffix = 4 + extension.size();  // "_256" and the extension
    const size_t room = longestSuffix < kMaxFileNameBytes ? kMaxFileNameBytes - longestSuffix : 1;
    if (title.size() > room) {
        size_t cut = room;
        // Never end inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        title.resize(cut);
    }
    title += suffix;
    return platform::Combine(contextFolder, title);
}

std::string FindContextFileName(const std::string& contextFolder, const std::string& extension,
                                const std::string& dataPath)
{
    constexpr int kSlots = 256;
    for (int n = 1; n <= kSlots; ++n) {
        std::string candidate = ContextFileCandidate(contextFolder, extension, dataPath, n);
        // The slot is the folder's own entry: a link (whatever it leads to), a device, a pipe or a socket
        // there is someone else's and is neither read nor written through.
        struct stat entry {};
        if (::lstat(candidate.c_str(), &entry) != 0) {
            return candidate;  // a free slot (or one whose write will say why it cannot be had)
        }
        if (!S_ISREG(entry.st_mode)) {
            continue;
        }
        platform::File file;
        if (!file.Open(candidate, platform::FileMode::Read)) {
            return candidate;  // a regular file this process cannot read: reused
        }
        // The version word and the path's length prefix (at most 15 bytes) come first. A stored path
        // of another length is another file's, however long it is: only a slot whose head cannot be
        // read at all is taken as unreadable and reused.
        char head[4 + 15];
        const int64_t got = file.ReadAt(head, sizeof head, 0);
        if (got < 0) {
            return candidate;
        }
        platform::ArchiveReader r(head, static_cast<size_t>(got));
        int32_t storedVersion = 0;
        uint64_t storedLength = 0;
        if (!r.ReadI32(storedVersion) || !r.ReadStringLength(storedLength)) {
            return candidate;  // unreadable: this slot is reused
        }
        if (storedLength != dataPath.size()) {
            continue;
        }
        // The whole stored path; a file that ends inside it holds no complete path, so not this one.
        std::string storedPath(dataPath.size(), '\0');
        if (file.ReadExactAt(storedPath.data(), storedPath.size(), static_cast<int64_t>(r.Position())) &&
            storedPath == dataPath) {
            return candidate;
        }
    }
    return ContextFileCandidate(contextFolder, extension, dataPath, kSlots);
}

namespace {

// Makes the folder and any missing folders above it. 0 when the folder exists afterwards, else the
// errno of the step that failed (the folder's own cause, e.g. a parent that is a plain file or
// cannot be written).
int MakeFolders(const std::string& folder)
{
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = folder.find('/', pos + 1);
        partial = folder.substr(0, pos);
        if (partial.empty()) {
            continue;
        }
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return errno;
        }
    }
    return platform::IsFolder(folder) ? 0 : ENOTDIR;
}

}  // namespace

// ---- the document's writer ----

namespace {

std::string ContextSaveFailure(const std::string& name, const std::string& cause)
{
    return "Unable to save file context information in :\n" + name + "\n\n" + cause;
}

}  // namespace

bool SaveContextArchive(const AppSettings& s, const std::string& dataPath,
                        const std::function<bool(platform::ArchiveWriter&)>& store, std::string* failureMessage)
{
    if (failureMessage != nullptr) {
        failureMessage->clear();
    }
    // The shell sets the folder at start-up; without one nothing is written.
    const std::string& folder = s.ContextFolder;
    if (folder.empty()) {
        return false;
    }
    const int folderError = MakeFolders(folder);
    const std::string name = FindContextFileName(folder, s.ContextFileExtension, dataPath);
    auto fail = [&](const std::string& cause) {
        if (failureMessage != nullptr) {
            *failureMessage = ContextSaveFailure(name, cause);
        }
        return false;
    };
    if (folderError != 0) {
        return fail(platform::ErrnoText(folderError));
    }
    platform::ArchiveWriter archive;
    if (!store(archive)) {
        return fail(platform::ErrnoText(ENOENT));
    }
    // The replacing file never leaves a short side-car: the old one stays whole until the new one is.
    platform::ReplacingFile file(kContextArchiveBufferSize);
    file.ReplaceWhateverIsThere();  // the context folder's slot is ours, whatever lies there (a link itself)
    if (!file.Open(name) || !file.Append(archive.Data()) || !file.Commit()) {
        return fail(file.ErrorText());
    }
    return true;
}

bool AnyContextSaved(const AppSettings& s)
{
    return s.ContextSaveRowIndex != 0 || s.ContextSaveColumnWidths != 0 || s.ContextSaveRowHeights != 0 ||
           s.ContextSaveBookmarks != 0;
}

bool CVantrelDoc::SaveContextFile(std::string* failureMessage)
{
    if (failureMessage != nullptr) {
        failureMessage->clear();
    }
    const AppSettings& s = Settings();
    if (!AnyContextSaved(s) || !context.changed || pathName_.empty()) {
        return false;
    }
    overlay.EraseRowHeight(0);
    const bool written = SaveContextArchive(
        s, pathName_,
        [&](platform::ArchiveWriter& archive) {
            context.Attach(&s, this);
            if (!context.Store(archive)) {
                return false;
            }
            // The changed flag stays set until the side-car is in place, so a later close tries again.
            context.SetChanged(true);
            return true;
        },
        failureMessage);
    if (written) {
        context.SetChanged(false);
    }
    return written;
}

UserPrompts CVantrelDoc::SaveContextFileOrWarn()
{
    std::string message;
    const bool written = SaveContextFile(&message);
    UserPrompts said(written ? 1 : 0);
    if (!written) {
        said.Tell(std::move(message), platform::MB_OK | platform::MB_ICONWARNING);
    }
    return said;
}
