// The replacing file: a temporary file beside the target, renamed over it once complete and synced.
#include "platform/replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

namespace platform {

namespace {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // The rename is done; a folder that cannot be synced (some file systems refuse) does not undo it.
    (void)::fsync(fd);
    ::close(fd);
}

// The process's file-creation mask, read without changing it (umask() would race with other threads).
mode_t CurrentUmask()
{
    FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) {
        return 022;
    }
    char line[256];
    mode_t mask = 022;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value & 0777);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows the symbolic links of `path` (the last name, link after link) to the file a write through it
// reaches. False with `dangling` set when a link leads to nothing, with errno ELOOP when the links go in
// a circle.
bool FollowLinks(const std::string& path, std::string& resolved, bool& dangling)
{
    dangling = false;
    resolved = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(resolved.c_str(), &st) != 0) {
            dangling = hops > 0 && (errno == ENOENT || errno == ENOTDIR);
            return !dangling;
        }
        if (!S_ISLNK(st.st_mode)) {
            return true;
        }
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(resolved.c_str(), link.data(), link.size());
        if (n < 0) {
            return true;  // the rename then meets the cause itself
        }
        link.resize(static_cast<size_t>(n));
        if (link.empty() || link[0] != '/') {
            std::string relative = FolderOf(resolved);
            relative += '/';
            relative += link;
            link = std::move(relative);
        }
        resolved = std::move(link);
    }
    errno = ELOOP;
    return false;
}

// The file name of a temporary file beside a target named `name`: "." + name + suffix, the name cut so
// that the whole stays within the 255-byte name limit (the name only makes the file recognisable).
std::string TempNamePrefix(const std::string& target)
{
    constexpr size_t kMaxNameBytes = 255 - 1 - 48;
    std::string name = NameOf(target);
    if (name.size() > kMaxNameBytes) {
        name.resize(kMaxNameBytes);
    }
    return "." + name;
}

// The process id of what follows a target's temporary-name prefix: "PID.HEX.N.tmp", or 0 when the
// rest has another form.
pid_t TempFileProcess(std::string_view rest)
{
    std::string name(rest);
    constexpr std::string_view kSuffix = ".tmp";
    if (name.size() < 1 + kSuffix.size() || name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
        return 0;
    }
    name.resize(name.size() - kSuffix.size());
    const auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    for (int field = 0; field < 2; ++field) {  // the counter and the clock, in hexadecimal
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos || dot + 1 == name.size()) {
            return 0;
        }
        for (size_t i = dot + 1; i < name.size(); ++i) {
            if (!isHex(name[i])) {
                return 0;
            }
        }
        name.resize(dot);
    }
    if (name.empty() || name.size() > 10) {
        return 0;
    }
    long pid = 0;
    for (const char c : name) {
        if (c < '0' || c > '9') {
            return 0;
        }
        pid = pid * 10 + (c - '0');
    }
    return pid > 0 && pid <= 0x7fffffffL ? static_cast<pid_t>(pid) : 0;
}

// How long a temporary file must have lain unchanged before a sweep takes it as a crashed run's: a run
// of another instance whose process number is not visible here (another PID namespace, another machine
// on a shared folder) writes to its file far more often than this.
constexpr auto kStaleTempAge = std::chrono::minutes(15);

// How long a listing of a folder's temporary files serves the commits into that folder: a run writing
// thousands of files into one folder lists it once in this time, not once for every file.
constexpr auto kListingLifetime = std::chrono::seconds(30);

// The names in `folder` (a resolved path) that have the form of this program's temporary files, of
// any target, made by a process other than this one. False when the folder cannot be listed.
bool ListTempNames(const std::string& folder, std::vector<std::string>& names)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return false;
    }
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() < 2 || name[0] != '.') {
            continue;
        }
        // The process number stands before the last three fields, whatever the target's name.
        size_t dot = name.size();
        for (int field = 0; field < 4 && dot != std::string_view::npos && dot > 0; ++field) {
            dot = name.rfind('.', dot - 1);
        }
        if (dot == std::string_view::npos || dot == 0) {
            continue;
        }
        const pid_t pid = TempFileProcess(name.substr(dot + 1));
        if (pid != 0 && pid != self) {
            names.emplace_back(name);
        }
    }
    ::closedir(dir);
    return true;
}

// Takes from the listing of `folder` (a resolved path) the names of temporary files of the target whose
// temporary names start with `prefix`, listing the folder first when its listing is missing or old.
std::vector<std::string> TakeTempNames(const std::string& folder, const std::string& prefix)
{
    struct Listing {
        std::chrono::steady_clock::time_point listedAt;
        std::vector<std::string> names;
    };
    static std::mutex mutex;
    static std::map<std::string, Listing> listings;
    const auto now = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex);
    auto found = listings.find(folder);
    if (found == listings.end() || now - found->second.listedAt >= kListingLifetime) {
        lock.unlock();  // other folders' commits do not wait for this listing
        Listing listing{now, {}};
        if (!ListTempNames(folder, listing.names)) {
            return {};
        }
        lock.lock();
        if (listings.size() >= 4096) {
            listings.clear();
        }
        found = listings.insert_or_assign(folder, std::move(listing)).first;
    }
    // Each name is checked once per listing, by the first commit of its target.
    const std::string own = prefix + ".";
    std::vector<std::string>& names = found->second.names;
    std::vector<std::string> taken;
    const auto targets = std::partition(names.begin(), names.end(), [&own](const std::string& name) {
        return name.size() <= own.size() || name.compare(0, own.size(), own) != 0 ||
               TempFileProcess(std::string_view(name).substr(own.size())) == 0;
    });
    std::move(targets, names.end(), std::back_inserter(taken));
    names.erase(targets, names.end());
    return taken;
}

// Removes from `folder` the temporary files this program made for replacements of the target whose
// temporary names start with `prefix` (TempNamePrefix) and whose process no longer runs (a crash or a
// kill left them): only this user's regular files, untouched for kStaleTempAge, never what a link
// leads to. Other files, however they are named, are not this sweep's. Every target gets its own
// sweep; a folder reached through links is the one folder it resolves to.
void RemoveStaleTempFiles(const std::string& folder, const std::string& prefix)
{
    char resolved[PATH_MAX];
    if (::realpath(folder.c_str(), resolved) == nullptr) {
        return;
    }
    const std::vector<std::string> names = TakeTempNames(resolved, prefix);
    if (names.empty()) {
        return;
    }
    const int dirFd = ::open(resolved, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return;
    }
    const uid_t user = ::geteuid();
    const auto staleBefore = std::chrono::system_clock::now() - kStaleTempAge;
    for (const std::string& name : names) {
        const pid_t pid = TempFileProcess(std::string_view(name).substr(prefix.size() + 1));
        if (::kill(pid, 0) == 0 || errno != ESRCH) {
            continue;
        }
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != user) {
            continue;
        }
        const auto changed = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
        if (changed < staleBefore) {
            (void)::unlinkat(dirFd, name.c_str(), 0);
        }
    }
    ::close(dirFd);
}

// Gives the new file the replaced file's extended attributes, its access lists among them (which are
// extended attributes too). What cannot be copied (a file system without them, a name only a
// privileged process may set) is left out: the contents are what must not be lost.
void CopyExtendedAttributes(const std::string& from, int toFd)
{
    ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size <= 0) {
        return;
    }
    std::vector<char> names(static_cast<size_t>(size));
    size = ::listxattr(from.c_str(), names.data(), names.size());
    if (size <= 0) {
        return;
    }
    std::vector<char> value;
    for (const char* name = names.data(); name < names.data() + size; name += std::strlen(name) + 1) {
        const ssize_t length = ::getxattr(from.c_str(), name, nullptr, 0);
        if (length < 0) {
            continue;
        }
        value.resize(static_cast<size_t>(length));
        const ssize_t got = ::getxattr(from.c_str(), name, value.data(), value.size());
        if (got >= 0) {
            (void)::fsetxattr(toFd, name, value.data(), static_cast<size_t>(got), 0);
        }
    }
}

// "" when the file at `resolved` (links followed) may be replaced: it does not exist yet, or it is a
// regular file this process may write (`anyFile`: anything but a folder).
std::string RefusalOfResolved(const std::string& resolved, bool anyFile = false)
{
    struct stat st {};
    // Anything but a folder is replaced as the entry it is: a link there is not followed.
    if ((anyFile ? ::lstat(resolved.c_str(), &st) : ::stat(resolved.c_str(), &st)) != 0) {
        return {};  // a new file
    }
    if (S_ISDIR(st.st_mode)) {
        return ErrnoText(EISDIR);
    }
    if (anyFile) {
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        return kNotRegularFileText;
    }
    // A file without write permission for this process (one its owner made read-only) is not
    // replaced, also not by a process that may write anything.
    if ((st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, resolved.c_str(), W_OK, AT_EACCESS) != 0) {
        return ReplacingFile::kReadOnlyText;
    }
    return {};
}

// Sets `resolved` to the file a write to `target` replaces; "" or why no write may go through it.
std::string ResolveTarget(const std::string& target, std::string& resolved)
{
    bool dangling = false;
    if (FollowLinks(target, resolved, dangling)) {
        return {};
    }
    if (dangling) {
        return ReplacingFile::kDanglingLinkText;
    }
    return ErrnoText(errno);
}

// Creates a new file (O_EXCL, mode 0600) with a unique hidden name in the target's folder. Returns its
// descriptor and sets `path`, or -1 with errno set.
int CreateUniqueFileBeside(const std::string& target, std::string& path)
{
    static std::atomic<uint64_t> counter{0};
    const std::string folder = FolderOf(target);
    const std::string name = TempNamePrefix(target);
    const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const uint64_t n = counter.fetch_add(1) + 1;
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".%d.%llx.%llx.tmp", static_cast<int>(::getpid()),
                      static_cast<unsigned long long>(now & 0xffffffffULL), static_cast<unsigned long long>(n));
        // Hidden, so that folder listings do not show it while it is written.
        path = folder == "/" ? std::string() : folder;
        path += '/';
        path += name;
        path += suffix;
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            return fd;
        }
        if (errno != EEXIST) {
            path.clear();
            return -1;
        }
    }
    path.clear();
    errno = EEXIST;
    return -1;
}

}  // namespace

ssize_t ReplacingFileCalls::Write(int fd, const void* data, size_t size)
{
    return ::write(fd, data, size);
}

int ReplacingFileCalls::Sync(int fd)
{
    return ::fsync(fd);
}

int ReplacingFileCalls::Rename(const char* from, const char* to)
{
    return ::rename(from, to);
}

ssize_t ReplacingFileCalls::CopyRange(int inFd, off_t* inOffset, int outFd, size_t size)
{
    return ::copy_file_range(inFd, inOffset, outFd, nullptr, size, 0);
}

ReplacingFileCalls& ReplacingFileCalls::SystemCalls()
{
    static ReplacingFileCalls calls;
    return calls;
}

namespace {

std::atomic<ReplacingFileCalls*> gDefaultCalls{nullptr};

ReplacingFileCalls& DefaultCalls()
{
    ReplacingFileCalls* calls = gDefaultCalls.load(std::memory_order_acquire);
    return calls != nullptr ? *calls : ReplacingFileCalls::SystemCalls();
}

}  // namespace

ScopedDefaultReplacingFileCalls::ScopedDefaultReplacingFileCalls(ReplacingFileCalls* calls)
    : previous_(gDefaultCalls.exchange(calls, std::memory_order_acq_rel))
{
}

ScopedDefaultReplacingFileCalls::~ScopedDefaultReplacingFileCalls()
{
    gDefaultCalls.store(previous_, std::memory_order_release);
}

ReplacingFile::ReplacingFile(size_t bufferSize, ReplacingFileCalls* calls)
    : calls_(calls != nullptr ? calls : &DefaultCalls()), bufferSize_(bufferSize > 0 ? bufferSize : 1)
{
}

ReplacingFile::~ReplacingFile()
{
    if (!committed_) {
        RemoveTemp();
    }
}

void ReplacingFile::RemoveTemp()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
    buffer_.clear();
}

bool ReplacingFile::Fail(Step step, int error)
{
    if (failedStep_ == Step::kNone) {
        failedStep_ = step;
        errorCode_ = error;
    }
    RemoveTemp();
    return false;
}

bool ReplacingFile::Refuse(std::string text)
{
    if (failedStep_ == Step::kNone) {
        refusal_ = std::move(text);
    }
    return Fail(Step::kTarget, 0);
}

bool ReplacingFile::CheckReplacedPath()
{
    std::string now = target_;
    std::string refusal = anyTarget_ ? std::string() : ResolveTarget(target_, now);
    if (refusal.empty()) {
        refusal = RefusalOfResolved(now, anyTarget_);
    }
    if (refusal.empty() && now != replaced_) {
        refusal = "The file was replaced by a link to another while it was written.";
    }
    return refusal.empty() || Refuse(std::move(refusal));
}

bool ReplacingFile::Open(const std::string& target)
{
    RemoveTemp();
    target_ = target;
    appended_ = 0;
    writtenBack_ = 0;
    committed_ = false;
    failedStep_ = Step::kNone;
    errorCode_ = 0;
    refusal_.clear();
    changedSource_.clear();
    replaced_ = target;
    if (std::string refusal = anyTarget_ ? std::string() : ResolveTarget(target, replaced_); !refusal.empty()) {
        return Refuse(std::move(refusal));
    }
    if (!CheckReplacedPath()) {
        return false;
    }
    fd_ = CreateUniqueFileBeside(replaced_, tempPath_);
    if (fd_ < 0) {
        return Fail(Step::kCreate, errno != 0 ? errno : EACCES);
    }
    buffer_.reserve(bufferSize_);
    return true;
}

bool ReplacingFile::AppendRange(File& source, int64_t offset, int64_t length)
{
    if (fd_ < 0 || committed_) {
        return false;
    }
    if (length <= 0) {
        return true;
    }
    if (length < static_cast<int64_t>(bufferSize_) - static_cast<int64_t>(buffer_.size())) {
        // A short range costs less through the buffer than a flush and a system call of its own.
        return AppendRangeByBlocks(source, offset, length);
    }
    if (!FlushBuffer()) {
        return false;
    }
    off_t in = static_cast<off_t>(offset);
    int64_t left = length;
    while (left > 0) {
        // Copied a piece at a time, the disk writes of each started before the next is copied.
        const ssize_t n = calls_->CopyRange(source.Fd(), &in, fd_,
                                            static_cast<size_t>(std::min(left, kWriteBackBytes)));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF ||
                errno == ETXTBSY || errno == EPERM) {
                // The kernel will not copy between these two files: copy through user space instead.
                return AppendRangeByBlocks(source, static_cast<int64_t>(in), left);
            }
            if (errno == EIO) {
                return Fail(Step::kRead, errno);
            }
            return Fail(Step::kWrite, errno);
        }
        if (n == 0) {
            return Fail(Step::kSourceChanged, 0);  // the source ends before the range does
        }
        left -= n;
        appended_ += n;
        StartWriteBack();
    }
    return true;
}

bool ReplacingFile::AppendRangeByBlocks(File& source, int64_t offset, int64_t length)
{
    std::vector<char> block(std::min<int64_t>(length, static_cast<int64_t>(std::max<size_t>(bufferSize_, 1u << 16))));
    while (length > 0) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(length, static_cast<int64_t>(block.size())));
        const int64_t got = source.ReadAt(block.data(), want, offset);
        if (got < 0) {
            return Fail(Step::kRead, errno != 0 ? errno : EIO);
        }
        if (got == 0) {
            return Fail(Step::kSourceChanged, 0);
        }
        if (!Append(block.data(), static_cast<size_t>(got))) {
            return false;
        }
        offset += got;
        length -= got;
    }
    return true;
}

bool ReplacingFile::FlushBuffer()
{
    if (!WriteAll(buffer_.data(), buffer_.size())) {
        return false;
    }
    buffer_.clear();
    return true;
}

bool ReplacingFile::WriteAll(const char* p, size_t left)
{
    while (left > 0) {
        const ssize_t n = calls_->Write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail(Step::kWrite, errno);
        }
        if (n == 0) {
            return Fail(Step::kWrite, ENOSPC);  // a write that takes nothing would loop forever
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

bool ReplacingFile::Append(const void* data, size_t size)
{
    if (fd_ < 0 || committed_) {
        return false;
    }
    const char* p = static_cast<const char*>(data);
    if (size >= bufferSize_) {
        // A block at least as large as the buffer goes to the file as it stands, without a copy.
        if (!FlushBuffer() || !WriteAll(p, size)) {
            return false;
        }
        appended_ += static_cast<int64_t>(size);
        StartWriteBack();
        return true;
    }
    while (size > 0) {
        const size_t room = bufferSize_ - buffer_.size();
        const size_t take = size < room ? size : room;
        buffer_.insert(buffer_.end(), p, p + take);
        p += take;
        size -= take;
        appended_ += static_cast<int64_t>(take);
        if (buffer_.size() == bufferSize_ && !FlushBuffer()) {
            return false;
        }
    }
    StartWriteBack();
    return true;
}

void ReplacingFile::StartWriteBack(int64_t atLeast)
{
    // What is written goes on to the disk while the rest is made, so that the sync of the commit waits
    // for the last bytes only, not for the whole file.
    const int64_t written = appended_ - static_cast<int64_t>(buffer_.size());
    if (written - writtenBack_ >= atLeast) {
        (void)::sync_file_range(fd_, writtenBack_, written - writtenBack_, SYNC_FILE_RANGE_WRITE);
        writtenBack_ = written;
    }
}

bool ReplacingFile::FinishWrites()
{
    if (fd_ < 0 || committed_ || !FlushBuffer()) {
        return false;
    }
    std::vector<char>().swap(buffer_);
    StartWriteBack(1);
    return true;
}

void ReplacingFile::RequireUnchanged(const std::string& sourcePath, const FileIdentity& identity,
                                     std::shared_ptr<const File> held)
{
    sources_.push_back({sourcePath, identity, std::move(held), {}, true});
}

void ReplacingFile::RequireUnchanged(SourceFile source)
{
    sources_.push_back(std::move(source));
}

bool ReplacingFile::Commit(const std::stop_token& stop)
{
    if (fd_ < 0 || committed_) {
        return committed_;
    }
    if (!FlushBuffer()) {
        return false;
    }
    // The target may have become something else while the bytes were written.
    if (!CheckReplacedPath()) {
        return false;
    }
    struct stat targetStat {};
    // What replaces a link, a device or a pipe in its place (ReplaceWhateverIsThere) takes nothing from it.
    if (anyTarget_ ? ::lstat(replaced_.c_str(), &targetStat) == 0 && S_ISREG(targetStat.st_mode)
                   : ::stat(replaced_.c_str(), &targetStat) == 0) {
        // The new file keeps the old one's owner and group where the process may give them (a process
        // of another user, root, would otherwise take the file from its owner), then its extended
        // attributes and access lists, then its permission bits (which a change of owner may clear).
        if (targetStat.st_uid != ::geteuid() || targetStat.st_gid != ::getegid()) {
            if (::fchown(fd_, targetStat.st_uid, targetStat.st_gid) != 0) {
                (void)::fchown(fd_, static_cast<uid_t>(-1), targetStat.st_gid);
            }
        }
        CopyExtendedAttributes(replaced_, fd_);
        if (::fchmod(fd_, targetStat.st_mode & 07777) != 0) {
            return Fail(Step::kFlush, errno);
        }
    } else if (::fchmod(fd_, 0666 & ~CurrentUmask()) != 0) {
        // A new file gets what a plain creation would give it, not the temporary file's private mode.
        return Fail(Step::kFlush, errno);
    }
    if (calls_->Sync(fd_) != 0) {
        return Fail(Step::kFlush, errno);
    }
    if (::close(fd_) != 0) {
        fd_ = -1;
        return Fail(Step::kFlush, errno);
    }
    fd_ = -1;
    for (const SourceFile& source : sources_) {
        if (!source.Unchanged(stop)) {
            // A check the stop cut short found nothing either way.
            if (stop.stop_requested()) {
                return Fail(Step::kStopped, 0);
            }
            changedSource_ = source.path;
            return Fail(Step::kSourceChanged, 0);
        }
    }
    if (calls_->Rename(tempPath_.c_str(), replaced_.c_str()) != 0) {
        return Fail(Step::kRename, errno);
    }
    tempPath_.clear();
    committed_ = true;
    buffer_.clear();
    buffer_.shrink_to_fit();
    const std::string folder = FolderOf(replaced_);
    SyncFolder(folder);
    RemoveStaleTempFiles(folder, TempNamePrefix(replaced_));
    return true;
}

void ReplacingFile::Discard()
{
    if (!committed_) {
        RemoveTemp();
    }
}

std::string ReplacingFile::SourceChangedText(const std::string& path)
{
    return "The file \"" + path + "\" was changed by another program since it was read.";
}

std::string ReplacingFile::ErrorText() const
{
    switch (failedStep_) {
    case Step::kNone:
        return {};
    case Step::kSourceChanged:
        if (changedSource_.empty() || changedSource_ == target_ || changedSource_ == replaced_) {
            return kSourceChangedText;
        }
        return SourceChangedText(changedSource_);
    case Step::kStopped:
        return kStoppedText;
    case Step::kTarget:
        if (!refusal_.empty()) {
            return refusal_;
        }
        return ErrnoText(errorCode_ != 0 ? errorCode_ : EIO);
    default:
        return ErrnoText(errorCode_ != 0 ? errorCode_ : EIO);
    }
}

std::string ReplaceRefusal(const std::string& target)
{
    std::string resolved;
    std::string refusal = ResolveTarget(target, resolved);
    return refusal.empty() ? RefusalOfResolved(resolved) : refusal;
}

bool ReplaceFileContent(const std::string& target, std::string_view bytes, std::string* error)
{
    ReplacingFile file(!bytes.empty() && bytes.size() < ReplacingFile::kDefaultBufferSize
                           ? bytes.size()
                           : ReplacingFile::kDefaultBufferSize);
    if (file.Open(target) && file.Append(bytes) && file.Commit()) {
        return true;
    }
    if (error != nullptr) {
        *error = file.ErrorText();
    }
    return false;
}

}  // namespace platform
