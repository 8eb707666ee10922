#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file.h"

namespace platform {

MappedFile::~MappedFile()
{
    Close();
}

void MappedFile::Close()
{
    if (data_ != nullptr && size_ > 0) {
        ::munmap(const_cast<char*>(data_), static_cast<size_t>(size_));
    }
    data_ = nullptr;
    size_ = 0;
}

bool MappedFile::Open(const std::string& path, bool touchAll, std::string* error)
{
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error != nullptr) {
            *error = ErrnoText(errno);
        }
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int err = errno;
        ::close(fd);
        if (error != nullptr) {
            *error = S_ISREG(status.st_mode) ? ErrnoText(err) : std::string(kNotRegularFileText);
        }
        return false;
    }
    size_ = status.st_size;
    if (size_ == 0) {
        ::close(fd);
        return true;
    }
    void* mapped = ::mmap(nullptr, static_cast<size_t>(size_), PROT_READ, MAP_PRIVATE | (touchAll ? MAP_POPULATE : 0),
                          fd, 0);
    const int err = errno;
    ::close(fd);
    if (mapped == MAP_FAILED) {
        size_ = 0;
        if (error != nullptr) {
            *error = ErrnoText(err);
        }
        return false;
    }
    data_ = static_cast<const char*>(mapped);
    return true;
}

bool MappedFile::Range(int64_t offset, int64_t length, std::string_view& out) const
{
    if (offset < 0 || length < 0 || offset > size_ || length > size_ - offset) {
        return false;
    }
    out = std::string_view(data_ + offset, static_cast<size_t>(length));
    return true;
}

}  // namespace platform
