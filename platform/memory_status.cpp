// The machine's physical memory and this process's private memory, read from /proc.
#include "platform/memory_status.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace {

// Reads a whole /proc file (whose stat size is 0, so it is read until end of file).
bool ReadProcFile(const char* path, std::string& text)
{
    // Read-only and close-on-exec, so the descriptor is not inherited by a program this process
    // starts.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    text.clear();
    char buffer[4096];
    bool ok = true;
    for (;;) {
        // Reads until end of file in 4096-byte pieces; a read interrupted by a signal is retried,
        // any other error fails the whole read.
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace

bool ParseProcKilobytes(std::string_view text, std::string_view key, uint64_t& bytes)
{
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) {
            lineEnd = text.size();
        }
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        // The key must start the line and be followed at once by ":", so "MemTotal" matches
        // "MemTotal:" but not "MemTotalX:".
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':') {
            continue;
        }
        size_t p = key.size() + 1;
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) {
            ++p;
        }
        uint64_t kilobytes = 0;
        const auto [end, ec] = std::from_chars(line.data() + p, line.data() + line.size(), kilobytes);
        // The first line naming the key decides: a missing number or one beyond uint64_t fails
        // rather than looking further.
        if (ec != std::errc() || end == line.data() + p) {
            return false;
        }
        std::string_view unit(end, static_cast<size_t>(line.data() + line.size() - end));
        while (!unit.empty() && (unit.front() == ' ' || unit.front() == '\t')) {
            unit.remove_prefix(1);
        }
        while (!unit.empty() && (unit.back() == ' ' || unit.back() == '\r')) {
            unit.remove_suffix(1);
        }
        // The unit must be exactly "kB" after blanks and a trailing CR are dropped; the bound
        // keeps the product within 64 bits, e.g. "MemTotal:  16384 kB" gives 16,777,216 bytes.
        if (unit != "kB" || kilobytes > UINT64_MAX / 1024) {
            return false;
        }
        bytes = kilobytes * 1024;
        return true;
    }
    return false;
}

uint64_t ParseMemTotal(std::string_view meminfo)
{
    uint64_t bytes = 0;
    return ParseProcKilobytes(meminfo, "MemTotal", bytes) ? bytes : 0;
}

// Resident anonymous memory plus swapped memory: RssAnon 1000 kB and VmSwap 24 kB give 1,048,576
// bytes.
bool ParsePrivateBytes(std::string_view status, uint64_t& out)
{
    uint64_t anon = 0;
    if (!ParseProcKilobytes(status, "RssAnon", anon)) {
        return false;
    }
    uint64_t swap = 0;
    // VmSwap may be absent, but once a line starting with it follows a line break, a malformed
    // value fails the whole result.
    if (status.find("\nVmSwap:") != std::string_view::npos && !ParseProcKilobytes(status, "VmSwap", swap)) {
        return false;
    }
    out = anon + swap;
    return true;
}

uint64_t TotalPhysicalMemory()
{
    std::string text;
    return ReadProcFile("/proc/meminfo", text) ? ParseMemTotal(text) : 0;
}

bool ProcessPrivateBytes(uint64_t& out)
{
    std::string text;
    return ReadProcFile("/proc/self/status", text) && ParsePrivateBytes(text, out);
}

void AdviseLargePages(void* data, size_t bytes)
{
    constexpr uintptr_t kLargePage = kLargePageBytes;
    const uintptr_t address = reinterpret_cast<uintptr_t>(data);
    // Rounds the start up and the end down to large-page boundaries, so only whole large pages
    // inside the buffer are advised; the masks need kLargePageBytes to be a power of two.
    const uintptr_t begin = (address + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (address + bytes) & ~(kLargePage - 1);
    if (end > begin) {
        // The first whole large page, reached from `data` itself rather than made from a number.
        ::madvise(static_cast<char*>(data) + (begin - address), end - begin, MADV_HUGEPAGE);
    }
}

// Does nothing unless the system headers define MADV_POPULATE_WRITE.
void PopulatePages(void* data, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    constexpr uintptr_t kPage = 4096;
    const uintptr_t address = reinterpret_cast<uintptr_t>(data);
    // Same rounding with 4096-byte pages: data at 0x1010 with 0x3000 bytes gives begin 0x2000 and
    // end 0x4000, so 0x2000 bytes are populated for writing.
    const uintptr_t begin = (address + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (address + bytes) & ~(kPage - 1);
    if (end > begin) {
        ::madvise(static_cast<char*>(data) + (begin - address), end - begin, MADV_POPULATE_WRITE);
    }
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace platform
