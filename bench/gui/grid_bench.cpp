// Measures the grid offscreen: time to the first painted grid, repaint time after jumps to random cells
// (while a scan runs and after it ends) and the peak memory, one "key: value" line each.
#include <QApplication>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "platform/messaging.h"
#include "shell/child_frame.h"
#include "shell/fake_grid_data_source.h"
#include "shell/vantrel_view.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool ReadNumber(const char* text, int64_t& value)
{
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && ptr == end;
}

void Usage()
{
    std::fprintf(stderr,
                 "usage: grid_bench [--file F] [--rows N] [--cols N] [--jumps N] [--width W] [--height H]\n");
}

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int64_t rows = 2000000000;
    int64_t cols = 2000000;
    int64_t jumps = 200;
    int64_t width = 1280;
    int64_t height = 800;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto number = [&](int64_t& out, int64_t low, int64_t high) {
            if (i + 1 >= argc || !ReadNumber(argv[i + 1], out) || out < low || out > high) {
                std::fprintf(stderr, "grid_bench: %s needs a whole number from %lld to %lld\n", arg.c_str(),
                             static_cast<long long>(low), static_cast<long long>(high));
                std::exit(2);
            }
            ++i;
        };
        if (arg == "--file" && i + 1 < argc) {
            file = argv[++i];
        } else if (arg == "--rows") {
            number(rows, 1, 2000000000);
        } else if (arg == "--cols") {
            number(cols, 1, 2000000);
        } else if (arg == "--jumps") {
            number(jumps, 1, 1000000);
        } else if (arg == "--width") {
            number(width, 100, 8000);
        } else if (arg == "--height") {
            number(height, 100, 8000);
        } else {
            Usage();
            return 2;
        }
    }
    if (!file.empty()) {
        std::fprintf(stderr,
                     "grid_bench: the document engine is not part of this build yet; --file %s is ignored and a "
                     "computed source of %lld x %lld cells is measured instead\n",
                     file.c_str(), static_cast<long long>(rows), static_cast<long long>(cols));
    }

    QApplication app(argc, argv);

    // First paint: from creating the document's window to a painted grid.
    const Clock::time_point openStart = Clock::now();
    FakeGridDataSource source(static_cast<int32_t>(rows), static_cast<int32_t>(cols));
    source.snapshot.scanComplete = false;
    source.snapshot.scanState = GridScanState::Running;
    source.shortRowEvery = 11;
    CChildFrame frame(&source, AppSettings{}, nullptr);
    frame.resize(static_cast<int>(width), static_cast<int>(height));
    frame.show();
    CVantrelView* view = frame.FirstView();
    // The window paints once the platform has exposed it.
    for (int round = 0; round < 1000 && source.cellsRead == 0; ++round) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double firstPaint = MillisecondsSince(openStart);
    if (source.cellsRead == 0) {
        std::fprintf(stderr, "grid_bench: the first paint drew no cell\n");
        return 1;
    }

    // Warm up the font and glyph caches once, as a user's first scroll would.
    view->GoToCell({1, 2});
    platform::DeliverPostedMessages();
    QApplication::processEvents();

    std::mt19937_64 random(20261214);
    std::uniform_int_distribution<int64_t> rowDist(1, rows);
    std::uniform_int_distribution<int64_t> colDist(1, cols);
    std::vector<double> times;
    times.reserve(static_cast<size_t>(jumps) + 1);
    for (int64_t j = 0; j < jumps; ++j) {
        if (j == jumps / 2) {
            // The second half runs after the scan has ended.
            source.snapshot.scanComplete = true;
            source.snapshot.scanState = GridScanState::Idle;
            view->SnapshotDocumentState();
        }
        GridCellRef target{static_cast<int32_t>(colDist(random)), static_cast<int32_t>(rowDist(random))};
        if (j == 0) {
            target = {static_cast<int32_t>(cols), static_cast<int32_t>(rows)};  // Ctrl+End
        }
        const Clock::time_point start = Clock::now();
        view->GoToCell(target);  // selects, scrolls and repaints at once
        platform::DeliverPostedMessages();  // the follow-up that scrolls a cut-off cell into view
        QApplication::processEvents();
        times.push_back(MillisecondsSince(start));
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    const double worst = times.back();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;

    if (std::getenv("GRID_BENCH_VERBOSE") != nullptr) {
        std::fprintf(stderr, "cells read %lld, row loads %lld\n", static_cast<long long>(source.cellsRead),
                     static_cast<long long>(source.rowLoads));
    }
    std::printf("first_paint_ms: %.2f\n", firstPaint);
    std::printf("jump_repaint_ms_median: %.3f\n", median);
    std::printf("jump_repaint_ms_max: %.3f\n", worst);
    std::printf("peak_rss_mb: %.1f\n", peakMb);
    return 0;
}
