// Every operation that writes a result from documents: a source rewritten in place while the run reads it
// (same size, same modification time) fails the run and keeps the old target, a stop while the commit
// reads a source whose status moved again cancels the run, and a result path that is a named pipe is
// refused and stays a pipe.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <stop_token>

#include "engine/reading/row_source.h"
#include "engine/writing/document_save.h"
#include "operations/copy_to_file/copy_to_file.h"
#include "operations/deduplicate/deduplicate_rows.h"
#include "operations/extract/extract_convert.h"
#include "operations/join_files/join_files.h"
#include "operations/join_rows/join_rows.h"
#include "operations/shuffle/shuffle_rows.h"
#include "operations/sort_split/sort_split_body.h"
#include "operations/split_equally/split_equally.h"
#include "platform/replacing_file.h"
#include "tests/core/open_test_support.h"
#include "tests/core/operations/shared/body_run.h"
#include "tests/core/standalone_context.h"

namespace {

using testutil::ReadFileBytes;

// Rewrites `path` in place just before the first result file is synced: other bytes of the same length,
// the modification time set back, so that only the change time tells.
class RewriteBeforeCommit : public platform::ReplacingFileCalls {
public:
    explicit RewriteBeforeCommit(std::string path) : path_(std::move(path)) {}

    int Sync(int fd) override
    {
        if (!done_) {
            done_ = true;
            struct stat before {};
            EXPECT_EQ(::stat(path_.c_str(), &before), 0);
            const std::string bytes = ReadFileBytes(path_);
            std::string other = bytes;
            for (char& c : other) {
                if (c >= '0' && c <= '8') {
                    ++c;
                }
            }
            const int out = ::open(path_.c_str(), O_WRONLY);
            EXPECT_GE(out, 0);
            EXPECT_EQ(::pwrite(out, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            EXPECT_EQ(::futimens(out, times), 0);
            ::close(out);
        }
        return ReplacingFileCalls::Sync(fd);
    }

private:
    std::string path_;
    bool done_ = false;
};

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(d)) {
            names.emplace_back(entry->d_name);
        }
        ::closedir(d);
    }
    return names;
}

struct Ended {
    bool completed = false;
    std::string message;
    OutcomeKind kind = OutcomeKind::Failed;
};

Ended EndOf(const Outcome& outcome)
{
    return {outcome.kind == OutcomeKind::Completed, outcome.text, outcome.kind};
}

class ResultSourcesTest : public testutil::OpenFixture {
public:
    void SetUp() override
    {
        a = OpenScanned("k,v\n1,one\n2,two\n2,two\n3,three\n", {}, "a.csv");
        b = OpenScanned("k,w\n1,uno\n3,tres\n", {}, "b.csv");
        ASSERT_TRUE(a && b);
    }

    Ended Extract(const std::string& target, platform::ReplacingFileCalls* calls, int32_t kind)
    {
        CFileExtractInfo request;
        request.kind = kind;
        request.sourcePath = a->mainFile.Path();
        request.resultPath = target;
        request.rule = a->rule;
        request.columnRanges = {{1, Columns(*a)}};
        request.compareColumnRanges = request.columnRanges;
        request.rowRanges = {{1, Rows(*a)}};
        request.lineEnding = "\n";
        RowSource rows(a->ReadView());
        testutil::StandaloneContext run(*a, shell.settings, false, calls);
        runStop = &run.stop;
        return EndOf(ExtractConvertRun(testutil::Launched(request, *a), {}, rows, run.context));
    }

    Ended Deduplicate(const std::string& target, platform::ReplacingFileCalls* calls)
    {
        CFileExtractInfo request;
        request.kind = kExtractDeduplicate;
        request.sourcePath = a->GetPathName();
        request.resultPath = target;
        request.rule = a->rule;
        request.rowRanges = {{1, Rows(*a)}};
        request.filterColumns = {{1, 1}};
        request.compareColumnRanges = request.filterColumns;
        request.lineEnding = "\n";
        testutil::StandaloneContext run(*a, shell.settings, false, calls);
        runStop = &run.stop;
        RowSource rows(a->ReadView());
        return EndOf(DeduplicateRun(testutil::Launched(request, *a), rows, run.context));
    }

    Ended Draw(const std::string& target, platform::ReplacingFileCalls* calls, int32_t rows)
    {
        RandomRowsInfo info;
        info.resultPath = target;
        info.sourcePath = a->GetPathName();
        info.rule = a->rule;
        info.sourceRows = Rows(*a);
        info.columns = Columns(*a);
        info.rowsToWrite = rows;
        info.lineEnd = "\n";
        info.seedClock = [] { return 7u; };
        testutil::StandaloneContext run(*a, shell.settings, false, calls);
        runStop = &run.stop;
        RowSource source(a->ReadView());
        return EndOf(ShuffleRun(testutil::Launched(info, *a), source, run.context));
    }

    Ended CopyToFile(const std::string& target, platform::ReplacingFileCalls* calls)
    {
        a->viewState.selection = CGridSelection(1, 1, Columns(*a), Rows(*a));
        std::unique_ptr<CopyToFileRequest> request = MakeCopyToFileRequest(*a, false, target);
        RowSource rows(a->ReadView());
        testutil::StandaloneContext run(*a, shell.settings, false, calls);
        runStop = &run.stop;
        return EndOf(CopyToFileRun(*request, rows, run.context));
    }

    Ended JoinRows(const std::string& target, platform::ReplacingFileCalls* calls)
    {
        FileInnerJoinInfo request;
        request.file1MatchColumns = {1};
        request.file2MatchColumns = {1};
        request.resultPath = target;
        request.lineEnding = "\n";
        JoinRowsRequest run(request, *a);
        std::string reason;
        EXPECT_TRUE(TakeJoinInput(*a, run.file1, &reason)) << reason;
        EXPECT_TRUE(TakeJoinInput(*b, run.file2, &reason)) << reason;
        std::stop_source stop;
        runStop = &stop;
        OperationContext context(
            stop.get_token(), shell.settings, a->memoryMonitor, [] {}, [](int32_t) {});
        context.SetFileCalls(calls);
        return EndOf(JoinRowsRun(run, *run.file1.source, context));
    }

    Ended JoinFiles(const std::string& target, platform::ReplacingFileCalls* calls)
    {
        JoinFilesInfo request;
        for (const CVantrelDoc* doc : {a.get(), b.get()}) {
            auto input = std::make_unique<CFileToJoinInfo>();
            input->path = doc->GetPathName();
            input->size = static_cast<int64_t>(ReadFileBytes(input->path).size());
            request.files.push_back(std::move(input));
        }
        request.targetPath = target;
        request.mode = kJoinVertically;
        request.rule = a->rule;
        std::stop_source stop;
        OperationContext context(
            stop.get_token(), shell.settings, a->memoryMonitor, [] {}, [](int32_t) {});
        context.SetFileCalls(calls);
        std::unique_ptr<PlainFileReader> rows = MakeJoinFilesSource(request);
        const Outcome outcome = JoinFilesRun(request, *rows, context);
        return {outcome.kind == OutcomeKind::Completed, request.message};
    }

    Ended SplitEqually(const std::string& target, platform::ReplacingFileCalls* calls)
    {
        FileSplitInfo info;
        info.sourcePath = a->mainFile.Path();
        info.direction = kSplitByRows;
        info.range = {1, Rows(*a)};
        info.partSize = Rows(*a);
        info.partPathTemplate = target.substr(0, target.size() - 5) + "%PN.csv";  // "...part1.csv"
        RowSource rows(a->ReadView());
        testutil::StandaloneContext run(*a, shell.settings, false, calls);
        runStop = &run.stop;
        return EndOf(SplitEquallyRun(testutil::Launched(info, *a), rows, run.context));
    }

    Ended Sort(const std::string& target, platform::ReplacingFileCalls* calls)
    {
        auto request = std::make_unique<CFileSortInfo>();
        request->keys[0] = {2, 1, 1};  // column 2 as text, ascending
        request->keyCombination = request->ComputeKeyCombination();
        request->resultPath = target;
        request->sourcePath = a->GetPathName();
        request->sourceRows = Rows(*a);
        request->sourceColumns = Columns(*a);
        request->lineEnding = a->lineEnding;
        request->rule = a->rule;
        request->ruleAssigned = a->ruleAssigned;
        OperationBody body = MakeSortBody(std::move(request), *a, {});
        testutil::StandaloneContext run(*a, shell.settings, false, calls);
        runStop = &run.stop;
        return EndOf(body(run.context));
    }

    // Save As of `a`, edited, to `target`.
    Ended SaveAs(const std::string& target, platform::ReplacingFileCalls* calls)
    {
        std::string text = "edited";
        EXPECT_TRUE(a->UpdateCellText(2, 2, text));
        SaveRequest request = MakeSaveRequest(*a, target, nullptr);
        request.calls = calls;
        RowSource rows(a->ReadView());
        testutil::StandaloneContext run(*a, shell.settings, false, calls);
        runStop = &run.stop;
        return EndOf(SaveRun(request, rows, run.context));
    }

    std::unique_ptr<CVantrelDoc> a;
    std::unique_ptr<CVantrelDoc> b;
    // The stop of the run going on (set by each run above), for a test's file calls to ask for.
    std::stop_source* runStop = nullptr;
};

struct Case {
    const char* name;
    const char* changed;   // the source rewritten during the run: "a.csv" or "b.csv"
    const char* target;    // the result's file name
    const char* keptText;  // what the target holds after the failure (the old bytes, or Join Files' note)
    std::function<Ended(ResultSourcesTest&, const std::string&, platform::ReplacingFileCalls*)> run;
};

std::vector<Case> Cases()
{
    using T = ResultSourcesTest;
    return {
        {"extract", "a.csv", "out.csv", "old\n",
         [](T& t, auto& p, auto* c) { return t.Extract(p, c, kExtractFilter); }},
        {"convert", "a.csv", "out.csv", "old\n",
         [](T& t, auto& p, auto* c) { return t.Extract(p, c, kExtractConvert); }},
        {"de-duplication", "a.csv", "out.csv", "old\n", [](T& t, auto& p, auto* c) { return t.Deduplicate(p, c); }},
        {"shuffle", "a.csv", "out.csv", "old\n", [](T& t, auto& p, auto* c) { return t.Draw(p, c, 5); }},
        {"random rows", "a.csv", "out.csv", "old\n", [](T& t, auto& p, auto* c) { return t.Draw(p, c, 2); }},
        {"copy to file", "a.csv", "out.csv", "old\n", [](T& t, auto& p, auto* c) { return t.CopyToFile(p, c); }},
        {"join rows, first file", "a.csv", "out.csv", "old\n", [](T& t, auto& p, auto* c) { return t.JoinRows(p, c); }},
        {"join rows, second file", "b.csv", "out.csv", "old\n",
         [](T& t, auto& p, auto* c) { return t.JoinRows(p, c); }},
        {"join files, last input", "b.csv", "out.csv", kJoinFailedText,
         [](T& t, auto& p, auto* c) { return t.JoinFiles(p, c); }},
        {"split into equal parts", "a.csv", "part1.csv", "old\n",
         [](T& t, auto& p, auto* c) { return t.SplitEqually(p, c); }},
        {"sort", "a.csv", "out.csv", "old\n", [](T& t, auto& p, auto* c) { return t.Sort(p, c); }},
        {"save as", "a.csv", "out.csv", "old\n", [](T& t, auto& p, auto* c) { return t.SaveAs(p, c); }},
    };
}

TEST_F(ResultSourcesTest, ASourceRewrittenDuringTheRunFailsItAndKeepsTheOldTarget)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::string target = dir.File(c.target);
        testutil::WriteBytes(target, "old\n");
        // Without a change the run completes.
        const Ended clean = c.run(*this, target, nullptr);
        ASSERT_TRUE(clean.completed) << clean.message;
        ASSERT_NE(ReadFileBytes(target), "old\n");

        SetUp();
        testutil::WriteBytes(target, "old\n");
        RewriteBeforeCommit rewrite(dir.File(c.changed));
        const Ended changed = c.run(*this, target, &rewrite);
        EXPECT_FALSE(changed.completed);
        // The cause comes first, not after a line about the result file.
        EXPECT_EQ(changed.message.rfind("The file \"" + dir.File(c.changed) + "\" was changed by another program", 0),
                  0u)
            << changed.message;
        EXPECT_EQ(ReadFileBytes(target), c.keptText);
    }
}

// Just before the first result file is synced, touches `path` (until its change time has moved) and asks
// the run's stop: the commit then reads the source again to see its bytes still there, and the stop must
// end that read.
class TouchAndStopBeforeCommit : public platform::ReplacingFileCalls {
public:
    TouchAndStopBeforeCommit(std::string path, std::stop_source*& stop) : path_(std::move(path)), stop_(stop) {}

    int Sync(int fd) override
    {
        if (!done_) {
            done_ = true;
            struct stat before {};
            EXPECT_EQ(::stat(path_.c_str(), &before), 0);
            for (int n = 0; n < 5000; ++n) {
                EXPECT_EQ(::utimensat(AT_FDCWD, path_.c_str(), nullptr, 0), 0);
                struct stat after {};
                EXPECT_EQ(::stat(path_.c_str(), &after), 0);
                if (after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec) {
                    break;
                }
                ::usleep(1000);
            }
            EXPECT_NE(stop_, nullptr);
            if (stop_ != nullptr) {
                stop_->request_stop();
            }
        }
        return ReplacingFileCalls::Sync(fd);
    }

private:
    std::string path_;
    std::stop_source*& stop_;
    bool done_ = false;
};

// Esc, closing the tab or quitting while a run's commit reads a source touched during the run again (to
// see every indexed byte still there): the stop ends that read, and with it the run, as cancelled, the old
// target kept. Every run whose sources may have their bytes checked again; Join Files, whose inputs have no
// index, refuses any change of theirs without reading them.
TEST_F(ResultSourcesTest, AStopWhileTheCommitChecksASourceAgainCancelsTheRun)
{
    for (const Case& c : Cases()) {
        if (std::string(c.name).rfind("join files", 0) == 0) {
            continue;
        }
        SCOPED_TRACE(c.name);
        SetUp();
        const std::string target = dir.File(c.target);
        testutil::WriteBytes(target, "old\n");
        TouchAndStopBeforeCommit touch(dir.File(c.changed), runStop);
        const Ended ended = c.run(*this, target, &touch);
        EXPECT_EQ(ended.kind, OutcomeKind::Cancelled) << ended.message;
        EXPECT_EQ(ReadFileBytes(target), "old\n");
        for (const std::string& name : FolderEntries(dir.Path())) {
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        }
    }
}

// The runs that read rows of a file through a mapping of it: a source cut shorter by another program
// while the run reads it fails the run as a changed source (a read of the mapping past the file's new
// end would otherwise end the process), the old target kept and no temporary file left.
TEST_F(ResultSourcesTest, ASourceCutShorterDuringTheRunFailsItAsChanged)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer's own memcpy takes the bus error and ends the process before the "
                    "guard's handler runs";
#endif
    using T = ResultSourcesTest;
    std::string many = "k,v\n";
    for (int i = 0; i < 10000; ++i) {
        many += std::to_string(i % 3 + 1) + ",row" + std::to_string(i) + "\n";
    }
    const auto draw = [](T& t, const std::string& target, OperationContext& context, int32_t rows,
                         RandomRowsMethod method) {
        RandomRowsInfo info;
        info.resultPath = target;
        info.sourcePath = t.a->GetPathName();
        info.rule = t.a->rule;
        info.sourceRows = Rows(*t.a);
        info.columns = Columns(*t.a);
        info.rowsToWrite = rows;
        info.lineEnd = "\n";
        info.seedClock = [] { return 7u; };
        RowSource source(t.a->ReadView());
        return ShuffleRun(testutil::Launched(info, *t.a), source, context, method, 1);
    };
    struct Run {
        const char* name;
        const char* cut;  // "a.csv" or "b.csv"
        std::function<Outcome(T&, const std::string&, OperationContext&)> run;
    };
    const std::vector<Run> runs = {
        {"shuffle", "a.csv",
         [&](T& t, auto& target, auto& context) { return draw(t, target, context, 5, RandomRowsMethod::kAuto); }},
        {"N random rows", "a.csv",
         [&](T& t, auto& target, auto& context) { return draw(t, target, context, 4, RandomRowsMethod::kDrawnOnly); }},
        {"join matching rows, the second file", "b.csv",
         [&](T& t, auto& target, auto& context) {
             FileInnerJoinInfo request;
             request.file1MatchColumns = {1};
             request.file2MatchColumns = {1};
             request.resultPath = target;
             request.lineEnding = "\n";
             JoinRowsRequest run(request, *t.a);
             std::string reason;
             EXPECT_TRUE(TakeJoinInput(*t.a, run.file1, &reason)) << reason;
             EXPECT_TRUE(TakeJoinInput(*t.b, run.file2, &reason)) << reason;
             return JoinRowsRun(run, *run.file1.source, context);
         }},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        SetUp();
        a = OpenScanned(many, {}, "a.csv");  // rows enough for the join's progress to be posted in its run
        ASSERT_TRUE(a);
        const std::string target = dir.File("out.csv");
        testutil::WriteBytes(target, "old\n");
        const std::string cut = dir.File(r.cut);
        bool done = false;
        std::stop_source stop;
        OperationContext context(
            stop.get_token(), shell.settings, a->memoryMonitor, [] {},
            [&](int32_t) {
                if (!done) {
                    done = true;
                    EXPECT_EQ(::truncate(cut.c_str(), 0), 0);
                }
            });
        context.SetThreads(1);
        const Outcome outcome = r.run(*this, target, context);
        EXPECT_TRUE(done) << "the source was cut during the run";
        EXPECT_EQ(outcome.kind, OutcomeKind::Failed) << outcome.text;
        EXPECT_EQ(outcome.text.rfind("The file \"" + cut + "\" was changed by another program", 0), 0u) << outcome.text;
        EXPECT_EQ(ReadFileBytes(target), "old\n");
        for (const std::string& name : FolderEntries(dir.Path())) {
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        }
    }
}

TEST_F(ResultSourcesTest, AResultPathThatIsAPipeIsRefusedAndStaysAPipe)
{
    for (const Case& c : Cases()) {
        if (std::string(c.name) == "join rows, second file") {
            continue;  // one case per operation
        }
        SCOPED_TRACE(c.name);
        SetUp();
        const std::string target = dir.File(c.target);
        ::unlink(target.c_str());
        ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
        const Ended ended = c.run(*this, target, nullptr);
        EXPECT_FALSE(ended.completed);
        EXPECT_NE(ended.message.find(platform::kNotRegularFileText), std::string::npos) << ended.message;
        struct stat st {};
        ASSERT_EQ(::lstat(target.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        ::unlink(target.c_str());
    }
}

}  // namespace
