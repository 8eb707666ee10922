// Measures how quickly the main window answers a key once the open data file's status has changed on disk
// while its bytes have not (a chmod, say): the window is activated again, which has the document look at
// its file, and a Down arrow is pressed as soon as the grid holds the keyboard; the time runs from the
// activation to the grid painted with the current row one row lower. One "key: value" line each.
//
// usage: disk_change_bench [--file F] [--rows N] [--rounds R] [--change chmod|none|touch-a]
//
// F (else a file of N rows, 2,000,000 by default at about 57 bytes a row, written into a temporary folder
// under $TMPDIR) is opened in the program's main window offscreen, with an in-memory settings store and no
// context folder (no side-car is read or written), scanned to its end and given one cell edit, as the
// user's document would hold. Each of R rounds (3 by default): another window takes the activation, 2.1 s
// pass untimed (the document looks at its file at most once every 2 seconds), the file's pages are dropped
// from the page cache, the change is made and the round is timed. chmod switches the mode between 0600 and
// 0644 (the file gets its own mode back at the end), touch-a sets the access time alone (which moves the
// change time as well), none changes nothing.
//
// file_mb is in MiB; rows is the document's row count. checks_run counts the rounds in which the document
// did look at its file (fewer than the rounds: the throttle hid a look, and the times say nothing).
// disk_read_mb_median is what the process had fetched from storage during a round (/proc/self/io), the
// bytes of the file the look read among them. boxes_shown counts the message boxes of the rounds, each
// answered at once with No (OK where that is the only button), its text written to the standard error.
// edits_kept says whether the edit is still there after the rounds. cache_dropped is yes when every drop
// was accepted and left at most 1% of the file's pages resident (a file on tmpfs keeps its pages; a file
// the user neither owns nor may write is reported resident whatever the cache holds).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_args.h"
#include "engine/document/vantrel_doc.h"
#include "platform/message_box.h"
#include "platform/messaging.h"
#include "platform/settings_store.h"
#include "scan_wait.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/main_frame_grid_host.h"
#include "shell/qt_services.h"
#include "shell/vantrel_app.h"
#include "shell/vantrel_view.h"

namespace {

using bench_gui::Clock;
using bench_gui::MillisecondsSince;
using bench_gui::ReadNumber;

constexpr const char* kUsage = "usage: disk_change_bench [--file F] [--rows N] [--rounds R] "
                               "[--change chmod|none|touch-a]\n";

// The column and row (1-based) of the cell edited before the rounds; the rounds start with it current.
constexpr GridCellRef kEditedCell{1, 2};
constexpr const char* kEditText = "edited";

enum class Change { kChmod, kNone, kTouchAccess };

struct Options {
    std::string file;
    int64_t rows = 2000000;
    int64_t rounds = 3;
    Change change = Change::kChmod;
    std::string changeName = "chmod";
};

// The change a --change value names; false for a name not known.
bool ReadChange(const std::string& name, Change& change)
{
    if (name == "chmod") {
        change = Change::kChmod;
    } else if (name == "none") {
        change = Change::kNone;
    } else if (name == "touch-a") {
        change = Change::kTouchAccess;
    } else {
        return false;
    }
    return true;
}

// The command line; false (after the usage is printed) for anything not understood.
bool ReadOptions(int argc, char* argv[], Options& options)
{
    // Every option takes a value.
    for (int i = 1; i < argc; i += 2) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        bool understood = i + 1 < argc;
        if (arg == "--file") {
            options.file = value;
        } else if (arg == "--rows") {
            understood = understood && ReadNumber(value, options.rows) && options.rows >= 100 &&
                         options.rows <= 200000000;
        } else if (arg == "--rounds") {
            understood = understood && ReadNumber(value, options.rounds) && options.rounds >= 1 &&
                         options.rounds <= 1000;
        } else if (arg == "--change") {
            options.changeName = value;
            understood = understood && ReadChange(options.changeName, options.change);
        } else {
            understood = false;
        }
        if (!understood) {
            std::fprintf(stderr, "%s", kUsage);
            return false;
        }
    }
    return true;
}

// Writes a header and `rows` - 1 rows of five fields to `path` and flushes them to the disk, so that the
// page cache may drop every page of the file; false on any failure.
bool WriteRows(const std::string& path, int64_t rows)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    std::string block = "Id,Name,Amount,Date,Note\n";
    block.reserve(1 << 21);
    bool written = true;
    char line[160];
    for (int64_t r = 1; r < rows && written; ++r) {
        const auto row = static_cast<long long>(r);
        const int length = std::snprintf(line, sizeof line,
                                         "%lld,customer %lld,%lld.%02lld,2024-%02lld-%02lld,note %lld\n", row, row,
                                         row * 7 % 100000, row % 100, row % 12 + 1, row % 28 + 1, row);
        block.append(line, static_cast<size_t>(length));
        if (block.size() >= (1 << 20)) {
            written = std::fwrite(block.data(), 1, block.size(), out) == block.size();
            block.clear();
        }
    }
    written = written && std::fwrite(block.data(), 1, block.size(), out) == block.size();
    written = std::fflush(out) == 0 && written && ::fsync(::fileno(out)) == 0;
    return std::fclose(out) == 0 && written;
}

// The share of the file's pages that sit in the page cache, in percent (100 when it cannot be told).
double ResidentPercent(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_size <= 0) {
        return 100;
    }
    const auto length = static_cast<size_t>(status.st_size);
    void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        return 100;
    }
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages((length + page - 1) / page);
    double percent = 100;
    if (::mincore(map, length, pages.data()) == 0) {
        const auto resident = std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return (p & 1) != 0; });
        percent = 100.0 * static_cast<double>(resident) / static_cast<double>(pages.size());
    }
    ::munmap(map, length);
    return percent;
}

struct CacheDrop {
    bool advised = false;  // the system accepted the advice
    double residentPercent = 100;
};

// Drops the file's pages from the page cache, so that the next read of them goes to the disk.
CacheDrop DropFromPageCache(const std::string& path)
{
    CacheDrop drop;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return drop;
    }
    // A page still waiting to be written back would stay.
    ::fdatasync(fd);
    drop.advised = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    drop.residentPercent = ResidentPercent(fd);
    ::close(fd);
    return drop;
}

// The bytes this process has had fetched from storage so far (read_bytes of /proc/self/io); -1 when the
// system does not tell.
int64_t StorageReadBytes()
{
    std::ifstream io("/proc/self/io");
    std::string line;
    constexpr std::string_view kName = "read_bytes: ";
    while (std::getline(io, line)) {
        int64_t bytes = 0;
        if (line.starts_with(kName) && ReadNumber(line.c_str() + kName.size(), bytes)) {
            return bytes;
        }
    }
    return -1;
}

// Makes the round's change to the file's status; false when the system refused it.
bool ChangeStatus(const std::string& path, Change change)
{
    switch (change) {
    case Change::kChmod: {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) {
            return false;
        }
        return ::chmod(path.c_str(), (status.st_mode & 07777) == 0600 ? 0644 : 0600) == 0;
    }
    case Change::kTouchAccess: {
        const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
        return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
    }
    case Change::kNone:
        return true;
    }
    return false;
}

// Answers every box at once as a cautious user would (No to a question, Cancel where there is one, else
// OK) and counts them; their texts go to the standard error.
class AnsweringBoxes : public platform::MessageBoxService {
public:
    int MessageBox(const std::string& text, unsigned flags, const std::string& caption) override
    {
        (void)caption;
        ++shown;
        std::fprintf(stderr, "disk_change_bench: box: %s\n", text.c_str());
        switch (flags & platform::MB_TYPEMASK) {
        case platform::MB_YESNO:
        case platform::MB_YESNOCANCEL:
            return platform::IDNO;
        case platform::MB_OKCANCEL:
            return platform::IDCANCEL;
        default:
            return platform::IDOK;
        }
    }

    int shown = 0;
};

// Notes a paint of the grid begun while the current cell is on `row`; the loop that sees `seen` runs after
// that paint has ended.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(const GridDataSource& source) : source_(source) {}

    int32_t row = 0;
    bool seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && row > 0 && source_.Selection().top == row) {
            seen = true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const GridDataSource& source_;
};

// Runs the event loop and delivers the program's posted messages until `done` holds; false when `bound`
// passed first.
template <typename Condition>
bool RunUntil(Condition done, std::chrono::seconds bound = std::chrono::seconds(3600))
{
    const Clock::time_point start = Clock::now();
    while (!done()) {
        if (Clock::now() - start > bound) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        platform::DeliverPostedMessages();
    }
    return true;
}

// The program's services as the GUI tests give them: folders inside `temp`, an in-memory settings store.
CVantrelApp::Services ServicesIn(const QTemporaryDir& temp, platform::SettingsStore& store,
                                 VantrelDocumentManager& documents)
{
    const QDir folder(temp.path());
    folder.mkpath("bin");
    CVantrelApp::Services services;
    services.store = &store;
    services.documents = &documents;
    services.roots.executablePath = folder.filePath("bin/vantrel").toStdString();
    services.roots.xdgDataHome = folder.filePath("data").toStdString();
    services.roots.home = folder.filePath("home").toStdString();
    return services;
}

struct Opened {
    OpenDocument* document = nullptr;
    CVantrelView* view = nullptr;
};

// Opens `path` in the shown, active main window, waits for the scan's end and gives the grid the keyboard;
// no document when any of it failed.
Opened OpenInWindow(CVantrelApp& vantrel, VantrelDocumentManager& documents, const std::string& path)
{
    CMainFrame& frame = *vantrel.MainWindow();
    frame.resize(1366, 768);
    frame.show();
    frame.activateWindow();
    Opened opened;
    if (!RunUntil([&] { return frame.isActiveWindow(); }, std::chrono::seconds(60))) {
        std::fprintf(stderr, "disk_change_bench: the main window never became active\n");
        return opened;
    }
    auto* document = dynamic_cast<OpenDocument*>(vantrel.OpenDocumentFile(path));
    if (document == nullptr) {
        std::fprintf(stderr, "disk_change_bench: %s could not be opened\n", path.c_str());
        return opened;
    }
    if (!bench_gui::WaitForTheScan(document->Doc(), std::chrono::milliseconds(5))) {
        std::fprintf(stderr, "disk_change_bench: the scan stopped before the end\n");
        return opened;
    }
    if (QMdiSubWindow* window = frame.MdiArea()->currentSubWindow()) {
        window->showMaximized();
    }
    CVantrelView* view = documents.GridHost()->ActiveGridView();
    if (view == nullptr) {
        std::fprintf(stderr, "disk_change_bench: no grid is shown\n");
        return opened;
    }
    view->setFocus();
    if (!RunUntil([&] { return QApplication::focusWidget() == view; }, std::chrono::seconds(60))) {
        std::fprintf(stderr, "disk_change_bench: the grid never took the keyboard\n");
        return opened;
    }
    if (!document->Doc().context.identityKnown) {
        std::fprintf(stderr, "disk_change_bench: the document holds no identity of its file: it never looks\n");
    }
    return {document, view};
}

// The edit as the Edit Cell Content pane stores it, with the edited cell current.
bool EditOneCell(OpenDocument& document, CVantrelView& view)
{
    view.GoToCell(kEditedCell);
    QApplication::processEvents();
    return document.Source()->CommitCellText(kEditedCell.column, kEditedCell.row, kEditText) &&
           document.Doc().overlay.HasEditAt(kEditedCell.column, kEditedCell.row);
}

struct Round {
    double ms = -1;  // negative when the key was never answered
    double readMb = -1;
    bool looked = false;
};

// One timed round: from the main window's activation, with the Down arrow pressed as soon as the grid
// holds the keyboard, to the grid painted with the current row one row lower.
Round TimeKeyAnswer(CMainFrame& frame, CVantrelView& view, OpenDocument& document, PaintWatch& watch)
{
    const double lastLook = document.Doc().lastDiskCheck;
    watch.row = document.Source()->Selection().top + 1;
    watch.seen = false;
    Round round;
    const int64_t readBefore = StorageReadBytes();
    const Clock::time_point start = Clock::now();
    frame.activateWindow();
    if (!RunUntil([&] { return QApplication::focusWidget() == &view; })) {
        return round;
    }
    // Queued behind what the focus queued (the look at the file), as a key the window's system delivers.
    QCoreApplication::postEvent(&view, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    QCoreApplication::postEvent(&view, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier));
    if (!RunUntil([&] { return watch.seen; })) {
        return round;
    }
    round.ms = MillisecondsSince(start);
    const int64_t readAfter = StorageReadBytes();
    if (readBefore >= 0 && readAfter >= readBefore) {
        round.readMb = static_cast<double>(readAfter - readBefore) / 1048576.0;
    }
    round.looked = document.Doc().lastDiskCheck != lastLook;
    return round;
}

struct Results {
    std::vector<double> ms;
    std::vector<double> readMb;
    int looks = 0;
    bool cacheDropped = true;
};

// The rounds; false (after saying why) when one could not be run.
bool RunRounds(CMainFrame& frame, const Opened& opened, const Options& options, const std::string& path,
               Results& results)
{
    // Another program's window, which takes the activation between the rounds.
    QWidget other;
    other.setWindowTitle("another program");
    other.resize(400, 300);
    other.show();
    PaintWatch watch(*opened.document->Source());
    opened.view->installEventFilter(&watch);
    for (int64_t r = 0; r < options.rounds; ++r) {
        other.activateWindow();
        if (!RunUntil([&] { return other.isActiveWindow() && QApplication::focusWidget() != opened.view; },
                      std::chrono::seconds(60))) {
            std::fprintf(stderr, "disk_change_bench: the other window never took the activation\n");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
        const CacheDrop drop = DropFromPageCache(path);
        results.cacheDropped = results.cacheDropped && drop.advised && drop.residentPercent <= 1.0;
        if (!ChangeStatus(path, options.change)) {
            std::fprintf(stderr, "disk_change_bench: %s: the change was refused\n", path.c_str());
            return false;
        }
        const Round round = TimeKeyAnswer(frame, *opened.view, *opened.document, watch);
        if (round.ms < 0) {
            std::fprintf(stderr, "disk_change_bench: the key was never answered\n");
            return false;
        }
        results.ms.push_back(round.ms);
        results.readMb.push_back(round.readMb);
        results.looks += round.looked ? 1 : 0;
    }
    opened.view->removeEventFilter(&watch);
    return true;
}

// Opens the file, edits it, runs the rounds and prints the figures; the process's exit status.
int Measure(CVantrelApp& vantrel, VantrelDocumentManager& documents, const Options& options, const std::string& path,
            const AnsweringBoxes& boxes)
{
    const Opened opened = OpenInWindow(vantrel, documents, path);
    if (opened.document == nullptr) {
        return 1;
    }
    if (!EditOneCell(*opened.document, *opened.view)) {
        std::fprintf(stderr, "disk_change_bench: the cell edit was not stored\n");
        return 1;
    }
    const int boxesBefore = boxes.shown;
    Results results;
    if (!RunRounds(*vantrel.MainWindow(), opened, options, path, results)) {
        return 1;
    }
    const std::optional<std::string> edit = opened.document->Doc().overlay.EditAt(kEditedCell.column, kEditedCell.row);
    std::vector<double> sorted = results.ms;
    std::sort(sorted.begin(), sorted.end());
    struct stat status {};
    const double fileMb = ::stat(path.c_str(), &status) == 0 ? static_cast<double>(status.st_size) / 1048576.0 : 0;
    std::printf("file_mb: %.1f\n", fileMb);
    std::printf("rows: %d\n", opened.document->Source()->Snapshot().rowCount);
    std::printf("change: %s\n", options.changeName.c_str());
    std::printf("rounds: %lld\n", static_cast<long long>(options.rounds));
    std::printf("checks_run: %d\n", results.looks);
    std::printf("key_answer_ms_median: %.1f\n", sorted[sorted.size() / 2]);
    std::printf("key_answer_ms_max: %.1f\n", sorted.back());
    std::printf("key_answer_ms_each:");
    for (const double ms : results.ms) {
        std::printf(" %.1f", ms);
    }
    std::sort(results.readMb.begin(), results.readMb.end());
    std::printf("\ndisk_read_mb_median: %.1f\n", results.readMb[results.readMb.size() / 2]);
    std::printf("boxes_shown: %d\n", boxes.shown - boxesBefore);
    std::printf("edits_kept: %s\n", edit && *edit == kEditText ? "yes" : "no");
    std::printf("cache_dropped: %s\n", results.cacheDropped ? "yes" : "no");
    return 0;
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
    QApplication qtApp(argc, argv);
    QTemporaryDir temp;
    if (!temp.isValid()) {
        std::fprintf(stderr, "disk_change_bench: no temporary folder\n");
        return 1;
    }
    std::string path = options.file;
    if (path.empty()) {
        path = QDir(temp.path()).filePath("rows.csv").toStdString();
        if (!WriteRows(path, options.rows)) {
            std::fprintf(stderr, "disk_change_bench: %s could not be written\n", path.c_str());
            return 1;
        }
    }
    struct stat original {};
    if (::stat(path.c_str(), &original) != 0) {
        std::fprintf(stderr, "disk_change_bench: %s not found\n", path.c_str());
        return 1;
    }

    AnsweringBoxes boxes;
    platform::ScopedMessageBoxService boxScope(&boxes);
    QtMessageDispatcher dispatcher;
    platform::SetMessageDispatcher(&dispatcher);
    platform::MemorySettingsStore store;
    VantrelDocumentManager documents(EngineDocumentOpener());
    int result = 1;
    {
        CVantrelApp vantrel(ServicesIn(temp, store, documents));
        // Usage tips are modal: answered "don't show again".
        vantrel.showUsageTip = [](const std::string&) { return true; };
        documents.Bind(&vantrel);
        if (vantrel.InitInstance({})) {
            // No side-car is read at the open nor written at the close.
            vantrel.settings.ContextFolder.clear();
            result = Measure(vantrel, documents, options, path, boxes);
        } else {
            std::fprintf(stderr, "disk_change_bench: the program did not start\n");
        }
        documents.DestroyAll();
        documents.Bind(nullptr);
    }
    platform::SetMessageDispatcher(nullptr);
    if (options.change == Change::kChmod) {
        ::chmod(path.c_str(), original.st_mode & 07777);
    }
    return result;
}
