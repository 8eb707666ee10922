// Measures Import Settings on a large export file: an export with N parsing rules and N/10 extract
// entries is written to a temporary folder and read back into a settings record, one "key: value" line
// each.
//
// usage: settings_import_bench [--rules N] [--rounds R]
// N defaults to 300,000. import_ms is the median of the rounds (file read, parse and import together);
// export_ms the time to write the file once.
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/settings/app_settings.h"
#include "platform/ini_codec.h"
#include "shell/settings_storage.h"

int main(int argc, char* argv[])
{
    int64_t rules = 300000;
    int64_t rounds = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const long long value = i + 1 < argc ? std::atoll(argv[i + 1]) : 0;
        if ((arg == "--rules" || arg == "--rounds") && value >= 1 && value <= 10000000) {
            (arg == "--rules" ? rules : rounds) = value;
            ++i;
        } else {
            std::fprintf(stderr, "usage: settings_import_bench [--rules N] [--rounds R]\n");
            return 2;
        }
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const std::string path = folder.filePath(QStringLiteral("export.ini")).toStdString();

    AppSettings source;
    for (int64_t i = 0; i < rules; ++i) {
        source.VantrelRules.push_back("1:0:<tab>:*:0:{none}:" + std::to_string(i) + ":0");
    }
    for (int64_t i = 0; i < rules / 10; ++i) {
        source.ExtractRules.push_back("Saved " + std::to_string(i) + "\t1,2\t0\t*\tC1 = \"a\"\t1\t<tab>\tout.csv");
    }
    using Clock = std::chrono::steady_clock;
    const auto millisecondsSince = [](Clock::time_point from) {
        return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
    };
    Clock::time_point start = Clock::now();
    platform::IniFile file;
    if (!ExportSettings(source, file) || !file.Save(path)) {
        std::fprintf(stderr, "export failed\n");
        return 1;
    }
    const double exportMs = millisecondsSince(start);

    std::vector<double> times;
    size_t imported = 0;
    for (int64_t round = 0; round < rounds; ++round) {
        AppSettings target;
        start = Clock::now();
        if (ImportSettingsFile(target, path, "2.00  GB") != ImportOutcome::kImported) {
            std::fprintf(stderr, "import refused\n");
            return 1;
        }
        times.push_back(millisecondsSince(start));
        imported = target.VantrelRules.size() + target.ExtractRules.size();
    }
    std::sort(times.begin(), times.end());
    std::printf("rules: %lld\n", static_cast<long long>(rules));
    std::printf("entries_imported: %zu\n", imported);
    std::printf("export_ms: %.1f\n", exportMs);
    std::printf("import_ms: %.1f\n", times[times.size() / 2]);
    return 0;
}
