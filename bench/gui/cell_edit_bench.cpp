// Measures editing one long cell offscreen: storing a committed text of --mib MiB holding --quotes
// qualifiers (what Enter in the Edit Cell Content pane does after the pane has handed its text over), and
// the time of one key typed into the pane's edit box holding a one-line text of --mib MiB, one
// "key: value" line each.
//
// usage: cell_edit_bench [--mib M] [--quotes N] [--keys K]
// M defaults to 4 and may be a fraction ("1.8"), N to 500,000, K to 20. commit_ms is the time from the
// pane's text to the stored edit (the encoding of the text and the document's update), stored_bytes the
// length of the stored text (each quote doubled). key_ms_median and key_ms_max are per key, typed in the
// middle of the text and the box painted after each: a Backspace, then a letter, and so on (the box lets a
// text put in grow no longer than it was).
#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench_args.h"
#include "engine/document/standalone_shell.h"
#include "engine/document/vantrel_doc.h"
#include "scan_wait.h"
#include "shell/cell_edit_pane.h"
#include "shell/document_grid_source.h"
#include "shell/grid_text.h"

namespace {

using bench_gui::Clock;
using bench_gui::MillisecondsSince;
using bench_gui::ReadNumber;

// A text of `length` characters, letters and blanks as in a document, with `quotes` double quotes spread
// evenly through it.
std::string LongText(size_t length, size_t quotes)
{
    std::string text(length, 'a');
    for (size_t i = 0; i < length; ++i) {
        text[i] = i % 9 == 8 ? ' ' : static_cast<char>('a' + i % 26);
    }
    if (quotes > 0) {
        const size_t step = std::max<size_t>(1, length / quotes);
        for (size_t i = 0, placed = 0; i < length && placed < quotes; i += step, ++placed) {
            text[i] = '"';
        }
    }
    return text;
}

struct Commit {
    double ms = -1;  // negative when the document could not be opened or refused the edit
    size_t storedBytes = 0;
};

// Stores `cell` as the edit of row 2, column 2 of a small document in `folder` whose rule has the quote as
// its qualifier.
Commit CommitCell(const QString& folder, const std::string& cell)
{
    const std::string path = (folder + "/commit.csv").toStdString();
    std::ofstream(path, std::ios::binary) << "id,text\r\n1,\"a, b\"\r\n2,\"c \"\"d\"\"\"\r\n";
    StandaloneShellServices shell;
    shell.settings.ContextFolder.clear();
    shell.settings.AutoStartFileScan = 1;
    shell.settings.SetDefaultParsingRules();
    CVantrelDoc doc(&shell);
    Commit commit;
    if (RunPrompts(doc.OnOpenDocument(path, false), platform::ShowMessageBox) == 0) {
        return commit;
    }
    DocumentGridSource source(doc);
    source.StartScan();
    if (!bench_gui::WaitForTheScan(doc, std::chrono::milliseconds(1))) {
        return commit;
    }
    const QString paneText = QString::fromStdString(cell);
    const Clock::time_point start = Clock::now();
    const bool stored = source.CommitCellText(2, 2, EncodeCellText(paneText, source.IsUtf8()));
    const double ms = MillisecondsSince(start);
    const std::optional<std::string> edit = doc.overlay.EditAt(2, 2);
    if (stored && edit) {
        commit.ms = ms;
        commit.storedBytes = edit->size();
    }
    return commit;
}

// Per-key times of `keys` letters typed into the middle of a shown edit box holding `text`.
std::vector<double> KeyMilliseconds(const std::string& text, int64_t keys)
{
    CellEditBox box;
    box.hasGridView = [] { return true; };
    box.resize(1000, 90);
    box.show();
    box.SetCellEditText(QString::fromStdString(text));
    QApplication::processEvents();
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(static_cast<int>(text.size() / 2));
    box.setTextCursor(cursor);
    box.ensureCursorVisible();
    QApplication::processEvents();
    std::vector<double> times;
    for (int64_t k = 0; k < keys; ++k) {
        const bool letter = k % 2 == 1;
        const int key = letter ? Qt::Key_A + static_cast<int>(k % 26) : Qt::Key_Backspace;
        const QString typed = letter ? QString(QChar(u'a' + static_cast<char16_t>(k % 26))) : QString();
        const Clock::time_point start = Clock::now();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
        QApplication::sendEvent(&box, &press);
        box.viewport()->repaint();
        QApplication::processEvents();
        times.push_back(MillisecondsSince(start));
    }
    return times;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    double mib = 4;
    int64_t quotes = 500000;
    int64_t keys = 20;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        int64_t value = 0;
        if (arg == "--mib" && i + 1 < argc && ReadNumber(argv[i + 1], mib) && mib > 0 && mib <= 64) {
            ++i;
        } else if ((arg == "--quotes" || arg == "--keys") && i + 1 < argc && ReadNumber(argv[i + 1], value) &&
                   value >= 0 && value <= 100000000) {
            (arg == "--quotes" ? quotes : keys) = value;
            ++i;
        } else {
            std::fprintf(stderr, "usage: cell_edit_bench [--mib M] [--quotes N] [--keys K]\n");
            return 2;
        }
    }
    QApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "cell_edit_bench: no temporary folder\n");
        return 1;
    }
    const auto length = static_cast<size_t>(mib * 1024 * 1024);
    const std::string cell = LongText(length, static_cast<size_t>(quotes));
    const Commit commit = CommitCell(folder.path(), cell);
    if (commit.ms < 0) {
        std::fprintf(stderr, "cell_edit_bench: the edit was not stored\n");
        return 1;
    }
    std::vector<double> times = KeyMilliseconds(LongText(length, 0), keys);
    std::printf("cell_bytes: %zu\nquotes: %lld\nstored_bytes: %zu\ncommit_ms: %.1f\n", length,
                static_cast<long long>(quotes), commit.storedBytes, commit.ms);
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        std::printf("key_ms_median: %.1f\nkey_ms_max: %.1f\n", times[times.size() / 2], times.back());
    }
    return 0;
}
