// Measures the File Properties pane offscreen: the full refresh of a document with N bookmarks (the
// pane filled from empty, as when a document becomes the shown one) and the peak memory, one
// "key: value" line each.
//
// usage: properties_bench [--file F] [--bookmarks N] [--rounds R]
// With --file the file is opened and scanned as the program does (no side-car read or written);
// without it a generated file of 100,000 rows in a temporary folder is used. The bookmarks are spread
// evenly over the rows and columns. properties_refresh_ms is the median of the rounds.
#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "bench_args.h"
#include "engine/document/standalone_shell.h"
#include "engine/document/vantrel_doc.h"
#include "shell/properties_pane.h"

namespace {

using bench_gui::Clock;
using bench_gui::MillisecondsSince;
using bench_gui::ReadNumber;

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int64_t bookmarks = 10000;
    int64_t rounds = 5;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        int64_t value = 0;
        if (arg == "--file" && i + 1 < argc) {
            file = argv[++i];
        } else if ((arg == "--bookmarks" || arg == "--rounds") && i + 1 < argc && ReadNumber(argv[i + 1], value) &&
                   value >= 1 && value <= 10000000) {
            (arg == "--bookmarks" ? bookmarks : rounds) = value;
            ++i;
        } else {
            std::fprintf(stderr, "usage: properties_bench [--file F] [--bookmarks N] [--rounds R]\n");
            return 2;
        }
    }
    QApplication app(argc, argv);
    QTemporaryDir temp;
    if (file.empty()) {
        file = temp.filePath("generated.csv").toStdString();
        std::ofstream out(file, std::ios::binary);
        for (int r = 1; r <= 100000; ++r) {
            out << r << ",name " << r << ',' << r * 3 << ",note\n";
        }
    }

    StandaloneShellServices shell;
    shell.settings.ContextFolder.clear();
    shell.settings.SetDefaultParsingRules();
    CVantrelDoc doc(&shell);
    if (RunPrompts(doc.OnOpenDocument(file, false), platform::ShowMessageBox) == 0) {
        std::fprintf(stderr, "properties_bench: %s could not be opened\n", file.c_str());
        return 1;
    }
    if (doc.StartScanThread()) {
        while (doc.ScanThreadActive()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        doc.StopScanThread();
    }
    int32_t rows = 0;
    int32_t columns = 0;
    {
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        rows = index->rowCount;
        columns = index->columnCount;
    }
    const int64_t cells = static_cast<int64_t>(rows) * columns;
    const int64_t wanted = std::min<int64_t>(bookmarks, cells);
    for (int64_t k = 0; k < wanted; ++k) {
        const int64_t cell = k * (cells / wanted);
        doc.overlay.AddBookmark(static_cast<int32_t>(cell / columns) + 1, static_cast<int32_t>(cell % columns) + 1);
    }

    CPropertiesWnd pane([&doc](DocumentId id) { return id == doc.DocumentId() ? &doc : nullptr; });
    pane.resize(320, 900);
    pane.show();
    QApplication::processEvents();
    std::vector<double> times;
    for (int64_t r = 0; r < rounds; ++r) {
        pane.ShowDocument(nullptr);
        QApplication::processEvents();
        const Clock::time_point start = Clock::now();
        pane.ShowDocument(&doc);
        QApplication::processEvents();  // the list lays its rows out and paints
        times.push_back(MillisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("bookmarks: %d\n", pane.BookmarksGroup()->childCount());
    std::printf("properties_refresh_ms: %.2f\n", times[times.size() / 2]);
    std::printf("peak_rss_mb: %.1f\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
