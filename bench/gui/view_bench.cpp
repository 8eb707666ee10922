// Measures the grid view's commands offscreen on an opened, scanned file, one "key: value" line each:
// the enabling round of every view and document command with the whole grid selected, Reset Row Height on
// a whole-column selection, Auto Resize All Columns with the view in the middle of the file, peak memory.
//
// Usage: view_bench --file F [--bookmarks N] [--width W] [--height H]
#include <QApplication>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>

#include "bench_args.h"
#include "engine/document/document_commands.h"
#include "engine/document/standalone_shell.h"
#include "engine/document/vantrel_doc.h"
#include "engine/document/view_command_state.h"
#include "engine/settings/app_settings.h"
#include "platform/ids.h"
#include "platform/messaging.h"
#include "scan_wait.h"
#include "shell/child_frame.h"
#include "shell/document_grid_source.h"
#include "shell/vantrel_view.h"

namespace {

using bench_gui::Clock;
using bench_gui::MicrosecondsSince;
using bench_gui::ReadNumber;

// The document commands the ribbon asks about at every idle round.
constexpr int kDocumentCommands[] = {
    ids::ID_FILE_SAVE,         ids::ID_FILE_SAVE_AS,      ids::ID_FILE_CONVERT,        ids::ID_FILE_EXTRACT,
    ids::ID_FILE_SORT,         ids::ID_FILE_SPLIT,        ids::ID_FILE_DEDUP,          ids::ID_EDIT_CELL_CANCEL_ENABLE,
    ids::ID_EDIT_ADDROW_ABOVE, ids::ID_EDIT_ADDROW_BELOW, ids::ID_EDIT_ADDCOLUMN_LEFT, ids::ID_EDIT_REMOVEROW,
    ids::ID_EDIT_REMOVECOL,    ids::ID_SPLIT_COLUMN,      ids::ID_JOIN_COLUMNS,        ids::ID_EDIT_DELETE,
    ids::ID_SHOW_FCWS,         ids::ID_WINDOW_NEW,
};

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    std::string file;
    int64_t bookmarks = 10000;
    int64_t width = 1280;
    int64_t height = 800;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto number = [&](int64_t& out, int64_t low, int64_t high) {
            if (i + 1 >= argc || !ReadNumber(argv[i + 1], out) || out < low || out > high) {
                std::fprintf(stderr, "view_bench: %s needs a whole number from %lld to %lld\n", arg.c_str(),
                             static_cast<long long>(low), static_cast<long long>(high));
                std::exit(2);
            }
            ++i;
        };
        if (arg == "--file" && i + 1 < argc) {
            file = argv[++i];
        } else if (arg == "--bookmarks") {
            number(bookmarks, 0, 10000000);
        } else if (arg == "--width") {
            number(width, 100, 8000);
        } else if (arg == "--height") {
            number(height, 100, 8000);
        } else {
            std::fprintf(stderr, "usage: view_bench --file F [--bookmarks N] [--width W] [--height H]\n");
            return 2;
        }
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: view_bench --file F [--bookmarks N] [--width W] [--height H]\n");
        return 2;
    }
    QApplication app(argc, argv);
    StandaloneShellServices shell;
    // No context folder: the bench neither reads nor leaves a side-car.
    shell.settings.ContextFolder.clear();
    shell.settings.AutoStartFileScan = 1;
    shell.settings.SetDefaultParsingRules();
    CVantrelDoc doc(&shell);
    if (RunPrompts(doc.OnOpenDocument(file, false), platform::ShowMessageBox) == 0) {
        std::fprintf(stderr, "view_bench: %s could not be opened\n", file.c_str());
        return 1;
    }
    DocumentGridSource source(doc);
    CChildFrame frame(&source, shell.settings, nullptr);
    frame.resize(static_cast<int>(width), static_cast<int>(height));
    frame.show();
    CVantrelView* view = frame.FirstView();
    // Until the scan has indexed the whole file.
    if (!bench_gui::WaitForTheScan(doc, std::chrono::milliseconds(5))) {
        std::fprintf(stderr, "view_bench: the scan stopped before the end\n");
        return 1;
    }
    platform::DeliverPostedMessages();
    view->SnapshotDocumentState();
    const GridDocSnapshot counts = view->Snapshot();

    // Bookmarks spread over the file, for the enabling round and the properties pane.
    for (int64_t b = 0; b < bookmarks; ++b) {
        const int64_t row = 1 + b * std::max<int64_t>(counts.rowCount, 1) / std::max<int64_t>(bookmarks, 1);
        doc.overlay.AddBookmark(static_cast<int32_t>(std::min<int64_t>(row, counts.rowCount)), 1);
    }

    // The enabling round: every view and document predicate once, the whole grid selected.
    doc.viewState.selection = CGridSelection(1, 1, counts.columnCount, counts.rowCount);
    double enableUs = 1e300;
    for (int round = 0; round < 20; ++round) {
        const Clock::time_point start = Clock::now();
        int enabled = 0;
        for (const int id : ViewCommandIds()) {
            enabled += view->ViewCommandState(id).enabled ? 1 : 0;
        }
        const DocCommandFacts facts = TakeCommandFacts(doc);
        for (const int id : kDocumentCommands) {
            enabled += GetDocCommandState(id, facts).enabled ? 1 : 0;
        }
        enableUs = std::min(enableUs, MicrosecondsSince(start));
        if (enabled < 0) {
            return 1;  // keeps the round from being optimised away
        }
    }

    // Reset Row Height on a whole-column selection, with a few stored heights inside it.
    for (int32_t r = 1; r <= 1000; ++r) {
        doc.SetRowHeight(1 + static_cast<int32_t>(static_cast<int64_t>(r) * counts.rowCount / 1001), 30);
    }
    doc.viewState.selection = CGridSelection(1, 1, 1, counts.rowCount);
    Clock::time_point start = Clock::now();
    view->OnResetRowHeight();
    const double resetMs = MicrosecondsSince(start) / 1000.0;

    // Auto Resize All Columns with the view in the middle of the file.
    view->UpdateScrollBars(1, std::max(1, counts.rowCount / 2), true);
    QApplication::processEvents();
    start = Clock::now();
    view->AutoResizeColumns(true);
    const double autoMs = MicrosecondsSince(start) / 1000.0;

    // The File Properties pane's refresh with the bookmarks above is measured here by the pane's feature
    // (properties_refresh_ms).

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("rows: %d\ncolumns: %d\n", counts.rowCount, counts.columnCount);
    std::printf("enable_round_us: %.1f\n", enableUs);
    std::printf("reset_row_height_ms: %.3f\n", resetMs);
    std::printf("auto_resize_all_ms: %.2f\n", autoMs);
    std::printf("peak_rss_mb: %.1f\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
