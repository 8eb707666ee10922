// Writes the table the shuffle, random-rows and de-duplication runs of ops_bench are measured on: an id, a key
// of about `values` distinct values, an amount, a date and a quoted text, with `repeat_percent` of the rows
// repeating an earlier row whole.
//
// Usage: gen_dedup_table FILE [rows=11000000] [repeat_percent=2] [values=100000] [seed=1]
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& text)
{
    std::fprintf(stderr, "gen_dedup_table: %s\n", text.c_str());
    return 1;
}

bool ParseInt(const std::string& text, int64_t& value)
{
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// id, a key of about `values` distinct values, an amount, a date and a text; `repeatPercent` of the rows
// repeat an earlier row whole.
int Generate(const std::string& path, int64_t rows, int64_t repeatPercent, int64_t values, uint32_t seed)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return Fail("cannot write " + path);
    }
    std::mt19937_64 random(seed);
    std::vector<std::string> earlier;
    std::string row;
    std::string header = "id,key,amount,date,text\n";
    std::fwrite(header.data(), 1, header.size(), out);
    static const char* kWords[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
    for (int64_t i = 1; i <= rows; ++i) {
        if (!earlier.empty() && static_cast<int64_t>(random() % 100) < repeatPercent) {
            const std::string& again = earlier[random() % earlier.size()];
            std::fwrite(again.data(), 1, again.size(), out);
            continue;
        }
        row = std::to_string(i) + ",K" + std::to_string(random() % static_cast<uint64_t>(values)) + "," +
              std::to_string(random() % 1000000) + "." + std::to_string(random() % 100) + ",2024-" +
              std::to_string(1 + random() % 12) + "-" + std::to_string(1 + random() % 28) + ",\"";
        for (int w = 0; w < 6; ++w) {
            row += kWords[random() % 8];
            row += w == 5 ? "" : " ";
        }
        row += "\"\n";
        std::fwrite(row.data(), 1, row.size(), out);
        if (earlier.size() < 100000) {
            earlier.push_back(row);
        } else if (random() % 64 == 0) {
            earlier[random() % earlier.size()] = row;
        }
    }
    std::fclose(out);
    std::printf("generated %s: %lld rows and a header\n", path.c_str(), static_cast<long long>(rows));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return Fail("usage: gen_dedup_table FILE [rows=N] [repeat_percent=P] [values=V] [seed=S]");
    }
    std::map<std::string, std::string> options;
    for (int i = 2; i < argc; ++i) {
        const char* eq = std::strchr(argv[i], '=');
        if (eq == nullptr) {
            return Fail(std::string("not NAME=VALUE: ") + argv[i]);
        }
        options[std::string(argv[i], static_cast<size_t>(eq - argv[i]))] = eq + 1;
    }
    auto number = [&](const char* name, int64_t fallback) {
        int64_t value = fallback;
        const auto it = options.find(name);
        if (it != options.end() && !ParseInt(it->second, value)) {
            std::fprintf(stderr, "gen_dedup_table: %s= wants a number\n", name);
            std::exit(1);
        }
        return value;
    };
    return Generate(argv[1], number("rows", 11000000), number("repeat_percent", 2), number("values", 100000),
                    static_cast<uint32_t>(number("seed", 1)));
}
