// Writes the second file of the join benchmarks: a header and rows of id, code, label, the ids drawn
// at random from 1..MAX_ID (so that, against gen_ops_table's file of N rows, about ROWS x N / MAX_ID rows
// find their match and some ids repeat).
//
// Usage: gen_join_keys FILE ROWS MAX_ID [SEED]   (2000000 rows make about 66 MB)
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: gen_join_keys FILE ROWS MAX_ID [SEED]\n");
        return 1;
    }
    const long long rows = std::atoll(argv[2]);
    const unsigned long long maxId = std::strtoull(argv[3], nullptr, 10);
    if (rows < 0 || maxId < 1) {
        std::fprintf(stderr, "ROWS must not be negative and MAX_ID must be at least 1\n");
        return 1;
    }
    std::mt19937_64 rng(argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 11);
    FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    static const char* const kWords[] = {"amber", "basalt", "cedar", "dune", "ember", "fjord", "garnet", "heath"};
    std::string chunk = "id,code,label\n";
    chunk.reserve(1 << 22);
    for (long long i = 1; i <= rows; ++i) {
        const uint64_t r = rng();
        chunk += std::to_string(r % maxId + 1);
        chunk += ",K";
        chunk += std::to_string((r >> 24) % 900000 + 100000);
        chunk += ',';
        chunk += kWords[(r >> 48) % 8];
        chunk += ' ';
        chunk += kWords[(r >> 52) % 8];
        chunk += " lot";
        chunk += '\n';
        if (chunk.size() > (1u << 22) - 128) {
            if (std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size()) {
                std::perror("write");
                return 1;
            }
            chunk.clear();
        }
    }
    if (std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size() || std::fclose(out) != 0) {
        std::perror("write");
        return 1;
    }
    return 0;
}
