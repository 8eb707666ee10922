// Measures the grid offscreen: time to the first painted grid, repaint time after jumps to random cells
// (while a scan runs and after it ends) and the peak memory, one "key: value" line each.
//
// With --file the file is opened as the program opens it (encoding check, rule detection, first block;
// no side-car is read or written) and the view starts the real background scan: the first half of the
// jumps runs while the scan runs, the second half after it has ended. Without --file a computed source
// of --rows x --cols cells is measured.
//
// By default the grid's frame is a window of its own in a process that has shown nothing before: the
// first paint then also pays for what any first window pays once (Qt's font database, the window's
// pixels). With --in-window a stand-in for the main window (a label in the interface font above an
// empty area) is shown and painted before the clock starts and the frame opens inside it, as a file
// opened from the running program does. GRID_BENCH_VERBOSE=1 adds the steps of the first paint and the
// slowest jumps to the standard error.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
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

#include "bench_args.h"
#include "engine/document/standalone_shell.h"
#include "engine/document/vantrel_doc.h"
#include "engine/in_grid/op_records.h"
#include "engine/settings/app_settings.h"
#include "platform/messaging.h"
#include "scan_wait.h"
#include "shell/child_frame.h"
#include "shell/document_grid_source.h"
#include "shell/fake_grid_data_source.h"
#include "shell/vantrel_view.h"

namespace {

using bench_gui::Clock;
using bench_gui::MillisecondsSince;
using bench_gui::ReadNumber;

void Usage()
{
    std::fprintf(stderr, "usage: grid_bench [--file F] [--rows N] [--cols N] [--jumps N] [--width W] [--height H] "
                         "[--in-window]\n");
}

struct Options {
    int64_t rows = 2000000000;
    int64_t cols = 2000000;
    int64_t jumps = 200;
    int64_t width = 1280;
    int64_t height = 800;
    std::string file;
    bool inWindow = false;
};

// The command line; false (after the usage is printed) when an option is not known. A number out of its
// range ends the program.
bool ReadOptions(int argc, char* argv[], Options& options)
{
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
            options.file = argv[++i];
        } else if (arg == "--rows") {
            number(options.rows, 1, 2000000000);
        } else if (arg == "--cols") {
            number(options.cols, 1, 2000000);
        } else if (arg == "--jumps") {
            number(options.jumps, 1, 1000000);
        } else if (arg == "--width") {
            number(options.width, 100, 8000);
        } else if (arg == "--height") {
            number(options.height, 100, 8000);
        } else if (arg == "--in-window") {
            options.inWindow = true;
        } else {
            Usage();
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    Options options;
    if (!ReadOptions(argc, argv, options)) {
        return 2;
    }
    const int64_t rows = options.rows;
    const int64_t cols = options.cols;
    const int64_t jumps = options.jumps;
    const int64_t width = options.width;
    const int64_t height = options.height;
    const std::string& file = options.file;
    const bool inWindow = options.inWindow;
    QApplication app(argc, argv);
    const bool verbose = std::getenv("GRID_BENCH_VERBOSE") != nullptr;

    // The main window's stand-in, shown and painted before the clock starts.
    QWidget host;
    auto* hostLayout = new QVBoxLayout(&host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    if (inWindow) {
        hostLayout->addWidget(new QLabel("Ready", &host));
        hostLayout->addStretch(1);
        host.resize(static_cast<int>(width), static_cast<int>(height) + 30);
        host.show();
        for (int round = 0; round < 200 && !host.isVisible(); ++round) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        host.repaint();
        QApplication::processEvents();
    }

    // First paint: from opening the file (or creating the computed source) to a painted grid.
    const Clock::time_point openStart = Clock::now();
    StandaloneShellServices shell;
    std::unique_ptr<CVantrelDoc> doc;
    std::unique_ptr<GridDataSource> source;
    double openMs = 0;  // the document's open alone (encoding check, detection, first block)
    FakeGridDataSource* fake = nullptr;
    if (!file.empty()) {
        // No context folder: the measured open neither reads nor leaves a side-car.
        shell.settings.ContextFolder.clear();
        shell.settings.AutoStartFileScan = 1;
        shell.settings.SetDefaultParsingRules();
        doc = std::make_unique<CVantrelDoc>(&shell);
        if (RunPrompts(doc->OnOpenDocument(file, false), platform::ShowMessageBox) == 0) {
            std::fprintf(stderr, "grid_bench: %s could not be opened\n", file.c_str());
            return 1;
        }
        source = std::make_unique<DocumentGridSource>(*doc);
        openMs = MillisecondsSince(openStart);
    } else {
        auto computed = std::make_unique<FakeGridDataSource>(static_cast<int32_t>(rows), static_cast<int32_t>(cols));
        computed->snapshot.scanComplete = false;
        computed->snapshot.scanState = GridScanState::Running;
        computed->shortRowEvery = 11;
        fake = computed.get();
        source = std::move(computed);
    }
    CChildFrame frame(source.get(), shell.settings, nullptr, inWindow ? &host : nullptr);
    if (inWindow) {
        QLayoutItem* stretch = hostLayout->takeAt(1);
        delete stretch;
        hostLayout->addWidget(&frame, 1);
    }
    frame.resize(static_cast<int>(width), static_cast<int>(height));
    const double madeMs = MillisecondsSince(openStart);
    frame.show();
    CVantrelView* view = frame.FirstView();
    // The window paints once the platform has exposed it.
    bool painted = false;
    for (int round = 0; round < 1000 && !painted; ++round) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        platform::DeliverPostedMessages();  // the view's start of the scan, the scan's reports
        painted = view->PaintCount() > 0;
    }
    const double firstPaint = MillisecondsSince(openStart);
    if (verbose) {
        std::fprintf(stderr, "first paint: opened %.2f ms, frame made %.2f ms, painted %.2f ms\n", openMs, madeMs,
                     firstPaint);
    }
    if (!painted) {
        std::fprintf(stderr, "grid_bench: the first paint drew no cell\n");
        return 1;
    }

    // Warm up the font and glyph caches once, as a user's first scroll would.
    view->GoToCell({1, 2});
    platform::DeliverPostedMessages();
    QApplication::processEvents();

    std::mt19937_64 random(20261214);
    struct Jump {
        double ms = 0;
        GridCellRef target;
        bool duringScan = false;
    };
    std::vector<Jump> times;
    times.reserve(static_cast<size_t>(jumps) + 1);
    Clock::time_point indexStart = Clock::now();
    double indexMs = 0;
    bool scanFailed = false;
    for (int64_t j = 0; j < jumps; ++j) {
        if (doc && j < jumps / 2) {
            // While the scan runs: the reports it posted meanwhile reach the view.
            platform::DeliverPostedMessages();
        } else if (j == jumps / 2) {
            // The second half runs after the scan has ended.
            if (doc) {
                scanFailed = !bench_gui::WaitForTheScan(*doc, std::chrono::milliseconds(2));
                // The view takes the final counts from the scan's last reports.
                platform::DeliverPostedMessages();
                indexMs = MillisecondsSince(indexStart);
            } else {
                fake->snapshot.scanComplete = true;
                fake->snapshot.scanState = GridScanState::Idle;
                view->SnapshotDocumentState();
            }
            platform::DeliverPostedMessages();
            QApplication::processEvents();
        }
        const GridDocSnapshot now = view->Snapshot();
        std::uniform_int_distribution<int32_t> rowDist(1, std::max(now.rowCount, 1));
        std::uniform_int_distribution<int32_t> colDist(1, std::max(now.columnCount, 1));
        GridCellRef target{colDist(random), rowDist(random)};
        if (j == 0) {
            target = {std::max(now.columnCount, 1), std::max(now.rowCount, 1)};  // Ctrl+End
        }
        const Clock::time_point start = Clock::now();
        view->GoToCell(target);             // selects, scrolls and repaints at once
        platform::DeliverPostedMessages();  // the follow-up that scrolls a cut-off cell into view
        QApplication::processEvents();
        times.push_back({MillisecondsSince(start), target, doc != nullptr && j < jumps / 2});
    }
    std::sort(times.begin(), times.end(), [](const Jump& a, const Jump& b) { return a.ms < b.ms; });
    const double median = times[times.size() / 2].ms;
    const double worst = times.back().ms;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;

    if (verbose) {
        for (size_t k = 0; k < std::min<size_t>(times.size(), 5); ++k) {
            const Jump& slow = times[times.size() - 1 - k];
            std::fprintf(stderr, "slow jump: %.3f ms to row %d, column %d%s\n", slow.ms, slow.target.row,
                         slow.target.column, slow.duringScan ? " (while the scan ran)" : "");
        }
        const GridDocSnapshot last = view->Snapshot();
        std::fprintf(stderr, "rows %d, columns %d, paints %lld, indexing %.0f ms%s\n", last.rowCount, last.columnCount,
                     static_cast<long long>(view->PaintCount()), indexMs,
                     scanFailed ? " (the scan stopped before the end)" : "");
    }
    std::printf("first_paint_ms: %.2f\n", firstPaint);
    if (doc) {
        std::printf("open_ms: %.2f\n", openMs);
    }
    std::printf("jump_repaint_ms_median: %.3f\n", median);
    std::printf("jump_repaint_ms_max: %.3f\n", worst);
    std::printf("peak_rss_mb: %.1f\n", peakMb);
    return 0;
}
