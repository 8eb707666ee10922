// Writes the table the whole-file operation benchmarks run on: a header and rows of id, name, city,
// amount, date, note; 300 cities; a tenth of the notes quoted, holding commas and doubled quotes.
//
// Usage: gen_ops_table FILE ROWS [SEED]   (11000000 rows make about 1 GB)
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: gen_ops_table FILE ROWS [SEED]\n");
        return 1;
    }
    const long long rows = std::atoll(argv[2]);
    // With no SEED the generator starts from 7, so the same ROWS always gives the same file.
    std::mt19937_64 rng(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 7);
    FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    static const char* const kWords[] = {"alpha", "bravo", "delta", "echo",  "golf",  "hotel",  "india", "kilo",
                                         "lima",  "oscar", "papa",  "romeo", "tango", "victor", "zulu",  "north"};
    // line starts as the header, then is cleared and reused as each row's buffer.
    std::string line = "id,name,city,amount,date,note\n";
    std::string chunk;
    chunk.reserve(1 << 22);
    chunk += line;
    for (long long i = 1; i <= rows; ++i) {
        // One draw feeds every field through different shifts of its bits.
        const uint64_t r = rng();
        line.clear();
        line += std::to_string(i);
        line += ",";
        line += kWords[r % 16];
        line += ' ';
        line += kWords[(r >> 4) % 16];
        line += ",city";
        line += std::to_string((r >> 8) % 300);
        line += ',';
        line += std::to_string((r >> 20) % 100000);
        line += '.';
        // The cents are 10 to 99, so they always have two digits without padding.
        line += std::to_string((r >> 40) % 90 + 10);
        char date[16];
        // The year is 2000 to 2024 and the day is at most 28, so every date is valid; with a year
        // value of 3 the text is ",2003-MM-DD,", 12 characters in a 16-byte buffer.
        std::snprintf(date, sizeof date, ",20%02u-%02u-%02u,", static_cast<unsigned>((r >> 50) % 25),
                      static_cast<unsigned>((r >> 55) % 12 + 1), static_cast<unsigned>((r >> 59) % 28 + 1));
        line += date;
        // About one row in ten gets a quoted note, which reads "said ""word"", then left,
        // quietly".
        if ((r >> 33) % 10 == 0) {
            line += "\"said \"\"";
            line += kWords[(r >> 12) % 16];
            line += "\"\", then left, quietly\"";
        } else {
            line += "plain note written about ";
            line += kWords[(r >> 16) % 16];
            line += " and ";
            line += kWords[(r >> 24) % 16];
        }
        line += '\n';
        chunk += line;
        // Flushes once chunk passes 4 MiB less 256 bytes; a row is far shorter than 256 bytes, so
        // chunk never outgrows its reserved 4 MiB.
        if (chunk.size() > (1u << 22) - 256) {
            if (std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size()) {
                std::perror("write");
                return 1;
            }
            chunk.clear();
        }
    }
    // When ROWS is zero or negative, only the header is written.
    if (std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size() || std::fclose(out) != 0) {
        std::perror("write");
        return 1;
    }
    return 0;
}
