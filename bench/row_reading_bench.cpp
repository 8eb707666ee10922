// Measures the block reader and the tokenizer on a generated file: bytes per second for reading whole
// blocks, walking their rows and splitting every row into cells.
//
// Usage: row_reading_bench [megabytes] [folder]   (defaults: 256 MB in $TMPDIR or /tmp)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/reading/data_file.h"
#include "engine/reading/tokenizer.h"

namespace {

// Writes about 1 MiB chunks until at least `bytes` have been written, so the file can run past the
// request by up to one chunk; returns an empty string on success or an error message. The fixed
// seed makes every run produce the same rows.
std::string Generate(const std::string& path, int64_t bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return "cannot create " + path;
    }
    std::mt19937 rng(42);
    std::string chunk;
    int64_t written = 0;
    int64_t row = 0;
    while (written < bytes) {
        chunk.clear();
        while (chunk.size() < (1u << 20)) {
            chunk += std::to_string(++row);
            chunk += ",\"Name ";
            chunk += std::to_string(rng() % 100000);
            chunk += ", with comma\",";
            chunk += std::to_string(rng() % 1000000);
            chunk += ".25,plain text field,";
            // About one row in 50 gets a quoted cell with a CR LF inside, so row finding must
            // follow quotes rather than stop at every line break.
            if (rng() % 50 == 0) {
                chunk += "\"two\r\nlines\"";
            } else {
                chunk += "x";
            }
            chunk += "\r\n";
        }
        // A short write counts as failure; there is no retry of the remainder.
        if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) {
            ::close(fd);
            return "write failed";
        }
        written += static_cast<int64_t>(chunk.size());
    }
    ::close(fd);
    return {};
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char* argv[])
{
    // A non-numeric argument gives 0 from atoll, which makes Generate write an empty file.
    const int64_t megabytes = argc > 1 ? std::atoll(argv[1]) : 256;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = argc > 2 ? argv[2] : (tmp != nullptr ? tmp : "/tmp");
    const std::string path = folder + "/vantrel-row-reading-bench.csv";
    // Shifting by 20 turns MiB into bytes, e.g. 256 << 20 = 268435456.
    if (const std::string error = Generate(path, megabytes << 20); !error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    CFileEx file;
    if (!file.Open(path)) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        return 1;
    }
    // The file's actual length, not the requested size, is the numerator of every MB/s figure.
    const double size = static_cast<double>(file.Length());
    const TokenizerRule rule = TokenizerRule::Separated(1, ",", '"', false);

    // Passes 1-2 count fields, pass 3 splits into reusable spans (what readers use), pass 4 into the map
    // form for comparison.
    const char* const kWhat[] = {"count fields", "count fields", "split into spans", "split into map"};
    for (int pass = 0; pass < 4; ++pass) {
        CFileReadBuffer buffer;
        int64_t offset = 0;
        int64_t rows = 0;
        int64_t fields = 0;
        double readSeconds = 0;
        double splitSeconds = 0;
        CellRangeMap cells;
        std::vector<CellSpan> spans;
        // Each read starts at `offset`, the walk stops at `r.rowsEnd`, and `offset` then advances
        // by that amount, so the next read begins where the walked rows ended.
        for (;;) {
            auto t0 = std::chrono::steady_clock::now();
            const BlockReadResult r = ReadRowBlocks(file, offset, buffer, 16, rule.quote);
            readSeconds += Seconds(t0);
            // A read with no rows ends the pass even when `atFileEnd` is false.
            if (r.rows == 0) {
                break;
            }
            rows += r.rows;
            t0 = std::chrono::steady_clock::now();
            const char* p = buffer.Begin();
            const char* end = buffer.Begin() + r.rowsEnd;
            while (p < end) {
                const char* rowEnd = FindRowEnd(p, end, rule.quote);
                if (pass == 2) {
                    // Only columns 1 to 6 are kept, and `spans` is reused across rows instead of
                    // being rebuilt.
                    fields += TokenizeRowSpans(p, rowEnd, 1, 6, rule, spans, TokenizeMode::kCells);
                } else if (pass == 3) {
                    cells.clear();
                    fields += TokenizeRow(1, p, 1, 6, rowEnd, rule, &cells, TokenizeMode::kCells);
                } else {
                    // INT32_MAX as the last column with no output map counts every field without
                    // storing any.
                    fields += TokenizeRow(1, p, 1, INT32_MAX, rowEnd, rule, nullptr, TokenizeMode::kCount);
                }
                // SkipRow moves `p` past the row terminator that follows `rowEnd`.
                p = SkipRow(rowEnd, end, rule.quote);
            }
            splitSeconds += Seconds(t0);
            offset += r.rowsEnd;
            if (r.atFileEnd) {
                break;
            }
        }
        // Each rate is MiB over seconds, e.g. 256 MiB read in 0.5 s prints 512 MB/s.
        std::printf("pass %d: %lld rows, %lld fields; read+walk %.0f MB/s, %s %.0f MB/s\n", pass + 1,
                    static_cast<long long>(rows), static_cast<long long>(fields), size / 1048576.0 / readSeconds,
                    kWhat[pass], size / 1048576.0 / splitSeconds);
    }
    ::unlink(path.c_str());
    return 0;
}
