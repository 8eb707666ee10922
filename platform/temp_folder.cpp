// Creation and ownership checks of the private temporary folder.
#include "platform/temp_folder.h"

#include "platform/file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Only an absolute XDG_RUNTIME_DIR that stats as a folder is used, with its trailing slashes
// removed. For example, "/run/user/1000/" becomes "/run/user/1000/vantrel". Otherwise the uid in
// the /tmp name keeps each user's path distinct.
std::string PrivateTempFolderPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        struct stat st {};
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
            std::string base(runtime);
            while (!base.empty() && base.back() == '/') {
                base.pop_back();
            }
            return base + "/vantrel";
        }
    }
    return "/tmp/vantrel-" + std::to_string(static_cast<unsigned long>(::getuid()));
}

namespace {

// Fills *error when one is given and always returns false.
bool Refuse(std::string* error, const std::string& folder, const std::string& why)
{
    if (error != nullptr) {
        *error = "The temporary folder " + folder + " cannot be used: " + why + ".";
    }
    return false;
}

}  // namespace

std::string PrivateTempFolder(std::string* error)
{
    std::string folder = PrivateTempFolderPath();
    bool created = false;
    // EEXIST leaves an existing path, which may be a link or a file, to the checks below. Any
    // other mkdir failure refuses at once.
    if (::mkdir(folder.c_str(), 0700) == 0) {
        created = true;
    } else if (errno != EEXIST) {
        Refuse(error, folder, ErrnoText(errno));
        return {};
    }
    // Examine the folder through a descriptor opened without following links, so that what is
    // checked is what was opened.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // O_NOFOLLOW makes a symbolic link fail with ELOOP, and O_DIRECTORY makes a non-folder fail
    // with ENOTDIR; both are reported as not a folder.
    if (fd < 0) {
        const int err = errno;
        Refuse(error, folder, err == ELOOP || err == ENOTDIR ? "it is not a folder" : ErrnoText(err));
        return {};
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        Refuse(error, folder, ErrnoText(err));
        return {};
    }
    // Only a folder made by this call has its mode corrected. An existing folder with another mode
    // is refused below, not changed. st is updated only when fchmod succeeds, so a failed fchmod
    // leads to refusal.
    if (created && (st.st_mode & 07777) != 0700) {
        // A restrictive umask may have taken bits we need; ours, so set it exactly.
        if (::fchmod(fd, 0700) == 0) {
            st.st_mode = (st.st_mode & ~07777u) | 0700;
        }
    }
    ::close(fd);
    if (st.st_uid != ::getuid()) {
        Refuse(error, folder, "it belongs to another user");
        return {};
    }
    // The 07777 mask also counts setuid, setgid and sticky bits, so 01700 is refused too.
    if ((st.st_mode & 07777) != 0700) {
        Refuse(error, folder, "other users can reach it (its mode is not 0700)");
        return {};
    }
    return folder;
}

std::string PreviewTempPath(std::string* error)
{
    const std::string folder = PrivateTempFolder(error);
    // An empty folder means refusal; *error has already been set by PrivateTempFolder.
    return folder.empty() ? std::string() : folder + "/preview.tmp";
}

}  // namespace platform
