// Every operation that writes a result from documents: a source rewritten in place while the run reads it
// (same size, same modification time) fails the run and keeps the old target, and a result path that is
// a named pipe is refused and stays a pipe.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <stop_token>

#include "engine/reading/row_source.h"
#include "operations/copy_to_file/copy_to_file.h"
#include "operations/deduplicate/deduplicate_rows.h"
#include "operations/extract/extract_convert.h"
#include "operations/join_files/join_files.h"
#include "operations/join_rows/join_rows.h"
#include "operations/shuffle/shuffle_rows.h"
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

struct Ended {
    bool completed = false;
    std::string message;
};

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
        RowSource rows(*a);
        testutil::StandaloneContext run(*a, shell.settings, false, calls);
        const Outcome outcome = ExtractConvertRun(request, *a, {}, rows, run.context);
        return {outcome.kind == OutcomeKind::Completed, outcome.text};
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
        const Outcome outcome = testutil::RunBodyOn(
            *a, shell.settings,
            [&](RowSource& rows, OperationContext& context) { return DeduplicateRun(request, *a, rows, context); },
            calls);
        return {outcome.kind == OutcomeKind::Completed, outcome.text};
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
        const Outcome outcome = testutil::RunBodyOn(
            *a, shell.settings,
            [&](RowSource& source, OperationContext& context) { return ShuffleRun(info, *a, source, context); }, calls);
        return {outcome.kind == OutcomeKind::Completed, outcome.text};
    }

    Ended CopyToFile(const std::string& target, platform::ReplacingFileCalls* calls)
    {
        a->viewState.selection = CGridSelection(1, 1, Columns(*a), Rows(*a));
        std::unique_ptr<CCopyInfo> request = MakeCopyToFileRequest(*a, false, target);
        RowSource rows(*a);
        testutil::StandaloneContext run(*a, shell.settings, false, calls);
        const Outcome outcome = CopyToFileRun(*request, *a, rows, run.context);
        return {outcome.kind == OutcomeKind::Completed, outcome.text};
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
        OperationContext context(
            stop.get_token(), shell.settings, a->memoryMonitor, [] {}, [](int32_t) {});
        context.SetFileCalls(calls);
        const Outcome outcome = JoinRowsRun(run, *run.file1.source, context);
        return {outcome.kind == OutcomeKind::Completed, outcome.text};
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
        std::unique_ptr<RowSource> rows = MakeJoinFilesSource(request);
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
        RowSource rows(*a);
        testutil::StandaloneContext run(*a, shell.settings, false, calls);
        const Outcome outcome = SplitEquallyRun(info, *a, rows, run.context);
        return {outcome.kind == OutcomeKind::Completed, outcome.text};
    }

    std::unique_ptr<CVantrelDoc> a;
    std::unique_ptr<CVantrelDoc> b;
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
        EXPECT_NE(changed.message.find("was changed by another program"), std::string::npos) << changed.message;
        EXPECT_NE(changed.message.find(c.changed), std::string::npos) << changed.message;
        EXPECT_EQ(ReadFileBytes(target), c.keptText);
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
