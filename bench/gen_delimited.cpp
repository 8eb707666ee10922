// Writes a delimited test file of a given size: comma-separated rows with plain fields, numbers, quoted
// fields holding separators, doubled quotes and line breaks, so that every path of the row walk is taken.
//
// Usage: gen_delimited --out FILE --size BYTES[K|M|G] [--seed N] [--line-ending crlf|lf] [--columns N]
// Whole rows are written until the size is reached (the file ends with a complete row, so it may exceed
// the size by less than one row). Prints "bytes: N" and "rows: N" (rows as the program counts them with the
// double quote as qualifier).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

namespace {

bool ParseSize(std::string_view text, int64_t& bytes)
{
    int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || value < 0) {
        return false;
    }
    const std::string_view unit(ptr, static_cast<size_t>(text.data() + text.size() - ptr));
    int shift = 0;
    if (unit == "K" || unit == "k") {
        shift = 10;
    } else if (unit == "M" || unit == "m") {
        shift = 20;
    } else if (unit == "G" || unit == "g") {
        shift = 30;
    } else if (!unit.empty()) {
        return false;
    }
    bytes = value << shift;
    return true;
}

bool ParseInt(const char* text, int64_t& value)
{
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end;
}

void AppendNumber(std::string& out, uint64_t value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

int Usage()
{
    std::fprintf(stderr, "usage: gen_delimited --out FILE --size BYTES[K|M|G] [--seed N] [--line-ending crlf|lf] "
                         "[--columns N]\n");
    return 2;
}

struct Options {
    std::string out;
    int64_t size = -1;
    int64_t seed = 42;
    int64_t columns = 8;
    std::string lineEnd = "\r\n";
};

// One option and its value; false when either is not understood.
bool ReadOption(std::string_view arg, const char* value, Options& options)
{
    if (arg == "--out") {
        options.out = value;
        return true;
    }
    if (arg == "--size") {
        return ParseSize(value, options.size);
    }
    if (arg == "--seed") {
        return ParseInt(value, options.seed);
    }
    if (arg == "--columns") {
        return ParseInt(value, options.columns) && options.columns >= 4 && options.columns <= 1000;
    }
    if (arg == "--line-ending") {
        if (std::string_view(value) == "lf") {
            options.lineEnd = "\n";
            return true;
        }
        return std::string_view(value) == "crlf";
    }
    return false;
}

bool ReadOptions(int argc, char* argv[], Options& options)
{
    for (int i = 1; i < argc; i += 2) {
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (value == nullptr || !ReadOption(argv[i], value, options)) {
            return false;
        }
    }
    return !options.out.empty() && options.size >= 0;
}

constexpr const char* kWords[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};

// One field after the first, chosen by a random number.
void AppendField(std::string& row, uint64_t r, const std::string& lineEnd)
{
    switch (r % 8) {
    case 0:  // a quoted field holding the separator
        row += '"';
        row += kWords[(r >> 8) % 8];
        row += ", ";
        row += kWords[(r >> 12) % 8];
        row += '"';
        break;
    case 1:  // doubled quotes inside a quoted field
        row += "\"say \"\"";
        row += kWords[(r >> 8) % 8];
        row += "\"\" twice\"";
        break;
    case 2:  // a line break inside a quoted field (rarely)
        if ((r >> 16) % 16 == 0) {
            row += "\"first line";
            row += lineEnd;
            row += "second line\"";
            break;
        }
        [[fallthrough]];
    case 3:
    case 4:
        AppendNumber(row, (r >> 20) % 1000000);
        row += '.';
        AppendNumber(row, (r >> 8) % 100);
        break;
    default:
        row += kWords[(r >> 8) % 8];
        row += ' ';
        row += kWords[(r >> 24) % 8];
        break;
    }
}

// Writes all of `block`; false (with the reason printed) when a write fails.
bool WriteAll(int fd, const std::string& block)
{
    const char* p = block.data();
    size_t remaining = block.size();
    while (remaining > 0) {
        const ssize_t n = ::write(fd, p, remaining);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::fprintf(stderr, "write failed: %s\n", std::strerror(errno));
            return false;
        }
        p += n;
        remaining -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    Options options;
    if (!ReadOptions(argc, argv, options)) {
        return Usage();
    }
    const int fd = ::open(options.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "cannot create %s: %s\n", options.out.c_str(), std::strerror(errno));
        return 1;
    }
    std::mt19937_64 rng(static_cast<uint64_t>(options.seed));
    std::string block;
    int64_t written = 0;
    int64_t rows = 0;
    std::string row;
    while (written < options.size) {
        block.clear();
        while (block.size() < (1u << 20) && written + static_cast<int64_t>(block.size()) < options.size) {
            row.clear();
            AppendNumber(row, static_cast<uint64_t>(rows + 1));
            for (int64_t c = 1; c < options.columns; ++c) {
                row += ',';
                AppendField(row, rng(), options.lineEnd);
            }
            row += options.lineEnd;
            block += row;
            ++rows;
        }
        if (!WriteAll(fd, block)) {
            ::close(fd);
            return 1;
        }
        written += static_cast<int64_t>(block.size());
    }
    if (::close(fd) != 0) {
        std::fprintf(stderr, "close failed: %s\n", std::strerror(errno));
        return 1;
    }
    std::printf("bytes: %lld\n", static_cast<long long>(written));
    std::printf("rows: %lld\n", static_cast<long long>(rows));
    return 0;
}
