// Save and Save As through the save body: round trips that reopen from the side-car with every cell as
// the grid showed it, and failures that leave the target byte for byte as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/document/document_commands.h"
#include "engine/document/document_properties.h"
#include "engine/document/vantrel_doc_structure.h"
#include "engine/open_scan/rule_detection.h"
#include "engine/writing/document_save.h"
#include "engine/writing/output_row.h"
#include "platform/ids.h"
#include "platform/replacing_file.h"
#include "tests/core/deliver_until.h"
#include "tests/core/open_test_support.h"

namespace {

using testutil::Rows;

using testutil::ReadFileBytes;

using testutil::ShownRows;

using testutil::FullDisk;
using testutil::RecordedRanges;

// The save's report, whatever its end.
SaveReport& ReportOf(const Outcome& outcome)
{
    return *static_cast<SaveReport*>(outcome.report.get());
}

class DocumentSaveTest : public testutil::OpenFixture {
protected:
    // Runs the save body on this thread as the worker would.
    Outcome RunSave(CVantrelDoc& doc, const SaveRequest& request, const std::stop_source& stop = {})
    {
        RowSource rows(doc.ReadView());
        OperationContext context(
            stop.get_token(), shell.settings, doc.memoryMonitor, [] {}, [](int32_t) {});
        return SaveRun(request, rows, context);
    }

    // Saves, finishes and reopens the file: the new document must open without a scan.
    std::unique_ptr<CVantrelDoc> SaveAndReopen(CVantrelDoc& doc, const std::string& target,
                                               const CParsingRule* newRule = nullptr, ReadSizes sizes = {})
    {
        SaveRequest request = MakeSaveRequest(doc, target, newRule);
        request.segmentBytes = 64;  // many segments, so the index is really used
        const Outcome outcome = RunSave(doc, request);
        EXPECT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
        if (outcome.kind != OutcomeKind::Completed) {
            return nullptr;
        }
        EXPECT_TRUE(testutil::Answered(FinishSave(doc, ReportOf(outcome)))) << boxes.LastText();
        EXPECT_FALSE(doc.IsModified());
        EXPECT_FALSE(doc.overlay.HasEdits());
        EXPECT_FALSE(doc.overlay.MapActive());
        auto reopened = Open(target, sizes);
        EXPECT_NE(reopened, nullptr);
        if (reopened != nullptr) {
            EXPECT_TRUE(Complete(*reopened)) << "the side-car's index opens the saved file without a scan";
        }
        return reopened;
    }
};

struct RoundTrip {
    const char* name;
    std::string bytes;
    std::function<void(CVantrelDoc&)> edit;
};

TEST_F(DocumentSaveTest, SaveAndSaveAsReplaceOnlyAWritableRegularFileAndWriteThroughLinks)
{
    const std::string original = "h1,h2\n1,2\n";
    struct Case {
        const char* what;
        std::function<std::string()> target;  // makes the target, gives the path saved to
        std::string refusal;                  // empty: saved
    };
    const std::vector<Case> cases = {
        {"the file itself, made read-only by its owner",
         [&] {
             ::chmod(dir.File("data.csv").c_str(), 0444);
             return dir.File("data.csv");
         },
         platform::ReplacingFile::kReadOnlyText},
        {"a named pipe",
         [&] {
             ::mkfifo(dir.File("pipe.csv").c_str(), 0644);
             return dir.File("pipe.csv");
         },
         platform::kNotRegularFileText},
        {"a link to nothing",
         [&] {
             ::symlink("missing.csv", dir.File("dangling.csv").c_str());
             return dir.File("dangling.csv");
         },
         platform::ReplacingFile::kDanglingLinkText},
        {"a link to another file",
         [&] {
             testutil::WriteBytes(dir.File("other.csv"), "other\n");
             ::symlink("other.csv", dir.File("link.csv").c_str());
             return dir.File("link.csv");
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Make(original, "data.csv");
        ::chmod(path.c_str(), 0644);
        auto doc = Open(path);
        ASSERT_NE(doc, nullptr);
        ScanToEnd(*doc);
        std::string text = "edited";
        ASSERT_TRUE(doc->UpdateCellText(1, 2, text));
        const std::string target = c.target();
        struct stat before {};
        ASSERT_EQ(::lstat(target.c_str(), &before), 0);
        SaveRequest request = MakeSaveRequest(*doc, target, nullptr);
        const Outcome outcome = RunSave(*doc, request);
        struct stat after {};
        ASSERT_EQ(::lstat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << "the target stays what it was";
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (c.refusal.empty()) {
            EXPECT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
            EXPECT_EQ(ReadFileBytes(dir.File("other.csv")), "h1,h2\nedited,2\n");
        } else {
            EXPECT_EQ(outcome.kind, OutcomeKind::Failed);
            EXPECT_EQ(outcome.text, "\"" + target + "\": " + c.refusal);
            EXPECT_EQ(ReadFileBytes(path), original);
            EXPECT_FALSE(std::filesystem::exists(dir.File("missing.csv")));
        }
        doc.reset();
        ::chmod(path.c_str(), 0644);
        ::unlink(target.c_str());
    }
}

}  // namespace

TEST_F(DocumentSaveTest, RoundTripsReopenWithEveryCellAsShown)
{
    const auto type = [](CVantrelDoc& doc, int32_t column, int32_t row, std::string text) {
        ASSERT_TRUE(doc.UpdateCellText(column, row, text));
    };
    const std::vector<RoundTrip> cases = {
        {"unedited quoted cells and mixed line ends", "a,\"b,1\"\r\nc,\"d\"\"e\"\nf,g\rh,i\r\n",
         [](CVantrelDoc& doc) { doc.SetModifiedFlag(true); }},
        {"a literal quote in an unqualified file, another row edited", "id;text\n1;say \"hi\n2;plain\n",
         [&](CVantrelDoc& doc) { type(doc, 2, 3, "new;value"); }},
        {"edits holding separators, line breaks and quotes", "a,b,c\r\n1,2,3\r\n4,5,6\r\n",
         [&](CVantrelDoc& doc) {
             type(doc, 1, 2, "x,y");
             type(doc, 2, 2, "two\r\nlines");
             type(doc, 3, 3, "q\"uote");
         }},
        {"inserted, deleted and moved rows and columns", "a,b,c\n1,2,3\n4,5,6\n7,8,9\n",
         [&](CVantrelDoc& doc) {
             ASSERT_TRUE(doc.overlay.ActivateMap(4, 3));
             ASSERT_TRUE(doc.overlay.InsertMapEntries(MapAxis::kRows, 2, 1));
             ASSERT_TRUE(doc.overlay.EraseMapEntries(MapAxis::kRows, 4, 1));
             ASSERT_TRUE(doc.overlay.ReorderColumns({3, 1, 2}));
             ASSERT_TRUE(doc.overlay.InsertMapEntries(MapAxis::kColumns, 2, 1));
             {
                 DocumentIndex::Writer index = doc.fileIndex.Write();
                 index->columnCount = 4;
             }
             type(doc, 1, 2, "in, new row");
             type(doc, 2, 3, "new column");
         }},
    };
    for (const ReadSizes sizes : {ReadSizes{}, ReadSizes{4, 64}}) {
        for (const RoundTrip& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string path = Make(c.bytes, "round.csv");
            auto doc = Open(path, sizes);
            ASSERT_NE(doc, nullptr);
            ScanToEnd(*doc);
            c.edit(*doc);
            const testutil::Rows shown = ShownRows(*doc);
            auto reopened = SaveAndReopen(*doc, path, nullptr, sizes);
            ASSERT_NE(reopened, nullptr);
            EXPECT_EQ(ShownRows(*reopened), shown);
            EXPECT_EQ(ShownRows(*doc), shown) << "the saved document shows the same cells";
        }
    }
}

// A last row whose quoted cell the file never closes, with no line end after it: the save writes a line
// end after every row, so the cell is closed first, or the line end would fall inside it and the row
// would swallow it on reopening. Whole segments, patched segments, rebuilt rows, Save and Save As.
TEST_F(DocumentSaveTest, ALastRowEndingInsideAnUnclosedQuoteReopensWithTheSameCells)
{
    const auto type = [](CVantrelDoc& doc, int32_t column, int32_t row, std::string text) {
        ASSERT_TRUE(doc.UpdateCellText(column, row, text));
    };
    const std::vector<std::string> files = {
        "a,b\n1,\"x",
        "a,b\r\n1,\"x\"\"y",
        "a,b\n2,\"x\ny",
        "a,b\n3,\"",
        "a,b\n4,\"x\"\"",
        // The odd quote inside a cell, which the tokenizer takes as plain text (the quoted header makes `"`
        // the file's qualifier).
        "\"a\",b\n5,27\" wide",
        "a,b\n6,\"x\"y\"",
    };
    const std::vector<RoundTrip> edits = {
        {"unedited", "", [](CVantrelDoc& doc) { doc.SetModifiedFlag(true); }},
        {"another row edited", "", [&](CVantrelDoc& doc) { type(doc, 1, 1, "h"); }},
        {"the last row's other cell edited", "", [&](CVantrelDoc& doc) { type(doc, 1, 2, "9"); }},
        {"the case of the cell's column changed", "",
         [](CVantrelDoc& doc) { ASSERT_TRUE(doc.OnCustomCaseTransform(CCustom810::CaseKind::kUpper)); }},
        // The rows are then composed one by one, the last one copied as it stands.
        {"a row inserted at the top", "",
         [](CVantrelDoc& doc) {
             ASSERT_TRUE(doc.overlay.ActivateMap(2, 2));
             ASSERT_TRUE(doc.overlay.InsertMapEntries(MapAxis::kRows, 1, 1));
             DocumentIndex::Writer index = doc.fileIndex.Write();
             index->rowCount = 3;
         }},
    };
    for (const ReadSizes sizes : {ReadSizes{}, ReadSizes{4, 64}}) {
        for (const std::string& bytes : files) {
            for (const RoundTrip& e : edits) {
                // Save As to another separator rebuilds every row under the new rule.
                for (const char* separator : {"", ",", ";"}) {
                    const bool saveAs = *separator != '\0';
                    SCOPED_TRACE(testing::Message()
                                 << e.name << (saveAs ? ", Save As to " : ", Save ") << separator << " " << bytes);
                    const std::string path = Make(bytes, "open.csv");
                    auto doc = Open(path, sizes);
                    ASSERT_NE(doc, nullptr);
                    ScanToEnd(*doc);
                    doc->viewState.selection = CGridSelection(2, 1, 2, 2);
                    e.edit(*doc);
                    const testutil::Rows shown = ShownRows(*doc);
                    ASSERT_EQ(shown.size(), std::string_view(e.name) == "a row inserted at the top" ? 3u : 2u);
                    CParsingRule other = doc->rule;
                    other.delimiter = separator;
                    auto reopened = SaveAndReopen(*doc, saveAs ? dir.File("other.csv") : path,
                                                  *separator == ';' ? &other : nullptr, sizes);
                    ASSERT_NE(reopened, nullptr);
                    EXPECT_EQ(ShownRows(*reopened), shown);
                    if (*separator == ';') {
                        continue;  // a file opened afresh is read as comma separated
                    }
                    shell.settings.ContextUseRowIndex = 0;
                    auto scanned = Open(saveAs ? dir.File("other.csv") : path, sizes);
                    shell.settings.ContextUseRowIndex = 1;
                    ASSERT_NE(scanned, nullptr);
                    ScanToEnd(*scanned);
                    EXPECT_EQ(ShownRows(*scanned), shown) << "a scan of the written bytes finds the same rows";
                }
            }
        }
    }
}

TEST_F(DocumentSaveTest, SaveAsToAnotherSeparatorQuotesWhatNeedsIt)
{
    const std::string path = Make("a,b\n\"x\ty\",plain\n\"say \"\"hi\"\"\",z\n", "comma.csv");
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    ScanToEnd(*doc);
    const testutil::Rows shown = ShownRows(*doc);
    CParsingRule tabs = doc->rule;
    tabs.delimiter = "<tab>";
    tabs.qualifier = "{none}";
    auto reopened = SaveAndReopen(*doc, dir.File("tabs.txt"), &tabs);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(doc->GetPathName(), dir.File("tabs.txt"));
    EXPECT_EQ(doc->rule.GetSeparator(), "\t");
    EXPECT_EQ(QuoteCharOf(doc->rule), '"') << "a cell holding a tab needed a qualifier, chosen before writing";
    EXPECT_EQ(ShownRows(*doc), shown);
    EXPECT_EQ(ReadFileBytes(path), "a,b\n\"x\ty\",plain\n\"say \"\"hi\"\"\",z\n") << "Save As leaves the source alone";
}

TEST_F(DocumentSaveTest, FailuresLeaveTheTargetByteForByte)
{
    const std::string original = "h1,h2\n1,2\n3,4\n5,6\n";
    enum class Fault { kFullDisk, kCancel, kStopBeforeRename, kSourceChanged, kRewrittenKeepingSizeAndTime };
    for (const Fault fault : {Fault::kFullDisk, Fault::kCancel, Fault::kStopBeforeRename, Fault::kSourceChanged,
                              Fault::kRewrittenKeepingSizeAndTime}) {
        SCOPED_TRACE(static_cast<int>(fault));
        const std::string path = Make(original, "keep.csv");
        ::chmod(path.c_str(), 0640);
        auto doc = Open(path);
        ASSERT_NE(doc, nullptr);
        ScanToEnd(*doc);
        std::string text = "edited";
        ASSERT_TRUE(doc->UpdateCellText(1, 2, text));
        SaveRequest request = MakeSaveRequest(*doc, path, nullptr);
        FullDisk full(4);
        std::stop_source stop;
        if (fault == Fault::kFullDisk) {
            request.calls = &full;
        } else if (fault == Fault::kCancel) {
            stop.request_stop();
        } else if (fault == Fault::kStopBeforeRename) {
            request.beforeCommit = [&stop] { stop.request_stop(); };
        } else if (fault == Fault::kSourceChanged) {
            request.beforeCommit = [&] {
                std::ofstream(path, std::ios::binary | std::ios::app) << "7,8\n";  // another program writes
            };
        } else {
            // Another program writes as many bytes in place and sets the modification time back.
            request.beforeCommit = [&] {
                struct stat before {};
                ASSERT_EQ(::stat(path.c_str(), &before), 0);
                const int fd = ::open(path.c_str(), O_WRONLY);
                ASSERT_GE(fd, 0);
                ASSERT_EQ(::pwrite(fd, "9", 1, 6), 1);
                const struct timespec times[2] = {before.st_atim, before.st_mtim};
                ASSERT_EQ(::futimens(fd, times), 0);
                ::close(fd);
            };
        }
        EXPECT_NE(RunSave(*doc, request, stop).kind, OutcomeKind::Completed);
        const std::string expected = fault == Fault::kSourceChanged                 ? original + "7,8\n"
                                     : fault == Fault::kRewrittenKeepingSizeAndTime ? "h1,h2\n9,2\n3,4\n5,6\n"
                                                                                    : original;
        EXPECT_EQ(ReadFileBytes(path), expected);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_TRUE(doc->overlay.HasEdits());
        int leftovers = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.File(""))) {
            leftovers += entry.path().filename().string().find(".tmp") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(leftovers, 0) << "no temporary file is left behind";
    }

    // Save As over an existing file keeps that file when the save fails.
    const std::string other = Make("other file\n", "other.csv");
    const std::string path = Make(original, "source.csv");
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    ScanToEnd(*doc);
    SaveRequest request = MakeSaveRequest(*doc, other, nullptr);
    FullDisk full(0);
    request.calls = &full;
    EXPECT_EQ(RunSave(*doc, request).kind, OutcomeKind::Failed);
    EXPECT_EQ(ReadFileBytes(other), "other file\n");
}

TEST_F(DocumentSaveTest, SavingThroughALinkReplacesTheFileItPointsAt)
{
    const std::string path = Make("a,b\n1,2\n", "real.csv");
    const std::string link = dir.File("link.csv");
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    auto doc = Open(link);
    ASSERT_NE(doc, nullptr);
    ScanToEnd(*doc);
    std::string text = "9";
    ASSERT_TRUE(doc->UpdateCellText(1, 2, text));
    auto reopened = SaveAndReopen(*doc, link);
    ASSERT_NE(reopened, nullptr);
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(ReadFileBytes(path), "a,b\n9,2\n");
}

TEST_F(DocumentSaveTest, AFixedWidthSaveTakesTheWidthsOfInsertedAndDeletedColumnsIntoTheRule)
{
    const std::string path = Make("abcde12345xyz\nfghij67890uvw\n", "fixed.txt");
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    ScanToEnd(*doc);
    // The rows as a fixed-width file of three columns (row ends are the same under either rule).
    doc->rule = CParsingRule(true, kTypeNameFixedWidths, "5,5,3", "*", 0, kNoQualifier, 0, 0);
    ASSERT_EQ(doc->rule.type, kRuleFixedWidths);
    doc->InvalidateRowSources();
    {
        DocumentIndex::Writer index = doc->fileIndex.Write();
        index->columnCount = 3;
    }
    doc->viewState.selection = CGridSelection(1, 1, 1, 2);
    ASSERT_TRUE(OnInsertEmptyColumns(*doc, false, [](bool) { return std::optional<int32_t>(2); }));
    for (const int32_t row : {1, 2}) {
        std::string text = row == 1 ? "zz" : "yy";
        ASSERT_TRUE(doc->UpdateCellText(1, row, text));
    }
    ASSERT_TRUE(DeleteColumns(*doc, CGridSelection(3, 1, 3, 2)));
    const testutil::Rows shown = ShownRows(*doc);
    ASSERT_EQ(shown, (testutil::Rows{{"zz", "abcde", "xyz"}, {"yy", "fghij", "uvw"}}));

    const Outcome outcome = RunSave(*doc, MakeSaveRequest(*doc, path, nullptr));
    ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
    SaveReport* const report = &ReportOf(outcome);
    ASSERT_TRUE(testutil::Answered(FinishSave(*doc, *report))) << boxes.LastText();
    EXPECT_EQ(doc->rule.delimiter, "2,5,3");
    EXPECT_EQ(ShownRows(*doc), shown) << "the saved file read under the document's rule";
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "zzabcdexyz\nyyfghijuvw\n");
}

// A cell the file holds unquoted keeps every quote it shows, whatever rule it is written under: it was
// never escaped, so nothing in it may be taken for an escaped quote.
TEST_F(DocumentSaveTest, UnquotedCellsHoldingDoubledQuotesReadBackTheSame)
{
    struct Case {
        const char* name;
        const char* bytes;
        const char* sourceQualifier;
        const char* targetSeparator;  // null: Save As under the document's own rule
    };
    const Case cases[] = {
        {"unqualified file to semicolons", "a,b\nx\"\"y,\"\"\n\"\"q,z\"\"\n", "{none}", ";"},
        {"unqualified file, own rule", "a,b\nx\"\"y,\"\"\n\"\"q,z\"\"\n", "{none}", nullptr},
        {"qualified file to semicolons", "a,b\nx\"\"y,\"p\"\"q\"\nz\"\",w\n", "\"", ";"},
        {"qualified file, own rule", "a,b\nx\"\"y,\"p\"\"q\"\nz\"\",w\n", "\"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(c.bytes, "quotes.csv");
        auto doc = Open(path);
        ASSERT_NE(doc, nullptr);
        ScanToEnd(*doc);
        ASSERT_EQ(testutil::Answered(AssignParsingRule(*doc, CParsingRule(true, "Character delimited", ",", "*", 0,
                                                                          c.sourceQualifier, 0, 0))),
                  3);
        ScanToEnd(*doc);
        const testutil::Rows shown = ShownRows(*doc);
        CParsingRule target = doc->rule;
        if (c.targetSeparator != nullptr) {
            target.delimiter = c.targetSeparator;
            target.qualifier = "{none}";
        }
        doc->SetModifiedFlag(true);
        auto reopened = SaveAndReopen(*doc, dir.File("quotes_out.txt"),
                                      c.targetSeparator != nullptr ? &target : nullptr);
        ASSERT_NE(reopened, nullptr);
        EXPECT_EQ(ShownRows(*reopened), shown) << ReadFileBytes(dir.File("quotes_out.txt"));
    }
}

// The record-ID and case columns are written as the grid shows them; the saved file reopens with those
// texts as its own cells and the transformation is over.
TEST_F(DocumentSaveTest, RecordIdAndCaseColumnsAreWrittenAndReopen)
{
    struct Case {
        const char* name;
        std::function<bool(CVantrelDoc&)> apply;
        std::vector<std::string> row2;
        std::vector<std::string> row3;
    };
    const Case cases[] = {
        {"UPPER case column",
         [](CVantrelDoc& doc) {
             doc.viewState.selection = CGridSelection(2, 1, 2, 3);
             return doc.OnCustomCaseTransform(CCustom810::CaseKind::kUpper);
         },
         {"ann", "PARIS"},
         {"bob", "NEW \"YORK\""}},
        {"record IDs",
         [](CVantrelDoc& doc) { return doc.OnCustomAddRecordId(); },
         {"11", "ann", "paris"},
         {"12", "bob", "new \"york\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make("name,city\nann,paris\nbob,\"new \"\"york\"\"\"\n", "people.csv");
        auto doc = Open(path);
        ASSERT_NE(doc, nullptr);
        ScanToEnd(*doc);
        ASSERT_TRUE(c.apply(*doc));
        const testutil::Rows shown = ShownRows(*doc);
        ASSERT_EQ(shown.size(), 3u);
        EXPECT_EQ(shown[1], c.row2);
        EXPECT_EQ(shown[2], c.row3);

        auto reopened = SaveAndReopen(*doc, path);
        ASSERT_NE(reopened, nullptr);
        EXPECT_EQ(ShownRows(*reopened), shown) << ReadFileBytes(path);
        EXPECT_EQ(ShownRows(*doc), shown) << "the saved document shows the written cells";
        EXPECT_FALSE(doc->overlay.HasTransformations());
        EXPECT_FALSE(doc->transformationShown);
    }
}

// A case transformation under a rule without a qualifier: a transformed cell holding a quote (or the
// separator) makes the file take the qualifier, every cell written under it, so that the file, its rule
// and the grid agree; cells that need none leave the rule without one.
TEST_F(DocumentSaveTest, ACaseTransformedCellThatNeedsQuotingGivesTheFileTheQualifier)
{
    struct Case {
        const char* name;
        std::string bytes;
        int32_t column;
        std::string qualifier;  // of the saved document's rule
    };
    const std::vector<Case> cases = {
        {"a quote in the transformed column", "id,v,w\n1,a,x\n2,b 5\" screen,y\n", 2, "\""},
        {"a quote in the transformed column, another in a column kept", "id,v,w\n1,a,q\"t\n2,b 5\" screen,y\n", 2,
         "\""},
        {"a quote in a column kept only", "id,v,w\n1,a,x\n2,b,5\" y\n", 2, "{none}"},
        {"no quote anywhere", "id,v,w\n1,a,x\n2,b,y\n", 3, "{none}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(c.bytes, "noqual.csv");
        auto doc = Open(path);
        ASSERT_NE(doc, nullptr);
        ScanToEnd(*doc);
        ASSERT_EQ(testutil::Answered(
                      AssignParsingRule(*doc, CParsingRule(true, "Character delimited", ",", "*", 0, "{none}", 0, 0))),
                  3);
        ScanToEnd(*doc);
        doc->viewState.selection = CGridSelection(c.column, 1, c.column, 3);
        ASSERT_TRUE(doc->OnCustomCaseTransform(CCustom810::CaseKind::kUpper));
        const testutil::Rows shown = ShownRows(*doc);
        auto reopened = SaveAndReopen(*doc, path);
        ASSERT_NE(reopened, nullptr);
        EXPECT_EQ(doc->rule.qualifier, c.qualifier) << ReadFileBytes(path);
        EXPECT_EQ(ShownRows(*doc), shown) << "the saved document shows the written cells\n" << ReadFileBytes(path);
        EXPECT_EQ(ShownRows(*reopened), shown) << ReadFileBytes(path);
        // A reader that knows nothing of the side-car finds the same cells under the written rule.
        testutil::WriteBytes(dir.File("copy.csv"), ReadFileBytes(path));
        auto fresh = Open(dir.File("copy.csv"));
        ASSERT_NE(fresh, nullptr);
        ScanToEnd(*fresh);
        ASSERT_EQ(testutil::Answered(AssignParsingRule(*fresh, doc->rule)), 3);
        ScanToEnd(*fresh);
        EXPECT_EQ(ShownRows(*fresh), shown) << ReadFileBytes(path);
    }
}

// Untouched segments go out as byte blocks with their index entries, the rest row by row: the written
// bytes are those of the row-by-row save, whichever rows hold edits, were inserted or end differently.
TEST_F(DocumentSaveTest, UntouchedSegmentsAreCopiedAsBlocksWithTheSameBytes)
{
    std::string bytes;
    std::vector<std::string> lines;
    for (int i = 1; i <= 400; ++i) {
        lines.push_back("r" + std::to_string(i) + ",v" + std::to_string(i));
    }
    for (const std::string& l : lines) {
        bytes += l + "\n";
    }
    struct Case {
        const char* name;
        std::string source;
        std::function<void(CVantrelDoc&)> edit;
        std::function<std::string()> expected;
        bool allBlocks;  // every row copied with a block (else some rows, not all)
    };
    const auto joined = [](const std::vector<std::string>& rows, const char* end) {
        std::string out;
        for (const std::string& r : rows) {
            out += r + end;
        }
        return out;
    };
    std::string withCrLf = bytes;
    withCrLf.replace(withCrLf.find("r200,v200\n"), 10, "r200,v200\r\n");
    const Case cases[] = {
        {"nothing edited", bytes, [](CVantrelDoc& doc) { doc.SetModifiedFlag(true); }, [&] { return bytes; }, true},
        {"edits spread over the file", bytes,
         [](CVantrelDoc& doc) {
             for (const int32_t row : {1, 137, 400}) {
                 std::string text = "E";
                 ASSERT_TRUE(doc.UpdateCellText(2, row, text));
             }
         },
         [&] {
             std::vector<std::string> rows = lines;
             for (const int row : {1, 137, 400}) {
                 rows[static_cast<size_t>(row - 1)] = "r" + std::to_string(row) + ",E";
             }
             return joined(rows, "\n");
         },
         false},
        {"inserted and deleted rows", bytes,
         [](CVantrelDoc& doc) {
             ASSERT_TRUE(doc.overlay.ActivateMap(400, 2));
             ASSERT_TRUE(doc.overlay.InsertMapEntries(MapAxis::kRows, 100, 1));
             ASSERT_TRUE(doc.overlay.EraseMapEntries(MapAxis::kRows, 301, 2));
             DocumentIndex::Writer index = doc.fileIndex.Write();
             index->rowCount = 399;
         },
         [&] {
             std::vector<std::string> rows = lines;
             rows.erase(rows.begin() + 299, rows.begin() + 301);
             rows.insert(rows.begin() + 99, ",");
             return joined(rows, "\n");
         },
         false},
        {"a row of the other line end", withCrLf, [](CVantrelDoc& doc) { doc.SetModifiedFlag(true); },
         [&] { return bytes; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(c.source, "blocks.csv");
        auto doc = Open(path, ReadSizes{64, 512});
        ASSERT_NE(doc, nullptr) << boxes.LastText();
        ScanToEnd(*doc);
        ASSERT_GT(IndexOf(*doc).size(), 4u) << "the source needs several segments";
        c.edit(*doc);
        const testutil::Rows shown = ShownRows(*doc);
        SaveRequest request = MakeSaveRequest(*doc, path, nullptr);
        const Outcome outcome = RunSave(*doc, request);
        ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
        SaveReport* const report = &ReportOf(outcome);
        EXPECT_GT(report->rowsCopiedAsBlocks, 0);
        EXPECT_EQ(report->rowsCopiedAsBlocks == report->rowsWritten, c.allBlocks);
        ASSERT_TRUE(testutil::Answered(FinishSave(*doc, *report))) << boxes.LastText();
        EXPECT_EQ(ReadFileBytes(path), c.expected());
        auto reopened = Open(path, ReadSizes{64, 512});
        ASSERT_NE(reopened, nullptr);
        EXPECT_TRUE(Complete(*reopened)) << "the written index opens the file without a scan";
        EXPECT_EQ(ShownRows(*reopened), shown);
    }
}

// An edit that needs a qualifier the file's rule lacks: the segments whose rows read the same under it
// (no quote byte, every column there) go out as they stand and the rest are rebuilt, and the file holds
// exactly what rebuilding every row under the qualifier writes (a Save As under that rule). Files with
// quotes inside cells, short and empty rows, 0x00 bytes, CR LF and a last row without a line end.
TEST_F(DocumentSaveTest, AQualifierAnEditNeedsLeavesTheSegmentsThatReadAlikeAsTheyStand)
{
    const auto rows = [](int32_t count, const std::function<std::string(int32_t)>& row, const char* end) {
        std::string out;
        for (int32_t i = 1; i <= count; ++i) {
            out += row(i) + end;
        }
        return out;
    };
    const auto plain = [](int32_t i) { return "r" + std::to_string(i) + ",v" + std::to_string(i) + ",w"; };
    struct Case {
        const char* name;
        std::string bytes;
        int32_t editedRow;
        bool copiesAll;  // every segment but the edited one's reads alike
    };
    const Case cases[] = {
        {"plain rows", rows(300, plain, "\n"), 150, true},
        {"plain rows, CR LF", rows(300, plain, "\r\n"), 2, true},
        {"quotes inside and at the start of cells",
         rows(
             300, [&](int32_t i) { return i % 40 == 0 ? "r" + std::to_string(i) + ",say \"hi,\"q\"" : plain(i); },
             "\n"),
         150, false},
        {"short and empty rows",
         rows(
             300, [&](int32_t i) { return i % 50 == 0 ? std::string(i % 100 == 0 ? "" : "r,v") : plain(i); }, "\n"),
         290, false},
        {"0x00 bytes",
         rows(
             300, [&](int32_t i) { return i % 70 == 0 ? plain(i) + std::string(1, '\0') : plain(i); }, "\n"),
         10, false},
        {"a last row without a line end", rows(300, plain, "\n") + "r301,v301,w", 150, true},
    };
    const CParsingRule unqualified(true, "Character delimited", ",", "*", 0, "{none}", 0, 0);
    const auto openEdited = [&](const std::string& path) {
        auto doc = Open(path, ReadSizes{64, 512});
        EXPECT_NE(doc, nullptr);
        if (doc == nullptr) {
            return doc;
        }
        ScanToEnd(*doc);
        if (!(doc->rule == unqualified)) {
            EXPECT_EQ(testutil::Answered(AssignParsingRule(*doc, unqualified)), 3);
            ScanToEnd(*doc);
        }
        return doc;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(c.bytes, "qualifier.csv");
        // The reference: every row rebuilt under the document's rule with the qualifier.
        auto reference = openEdited(path);
        ASSERT_NE(reference, nullptr);
        ASSERT_GT(IndexOf(*reference).size(), 4u) << "the source needs several segments";
        std::string text = "x,\"y";
        ASSERT_TRUE(reference->UpdateCellText(2, c.editedRow, text));
        ASSERT_TRUE(EditsNeedAddedQualifier(*reference));
        CParsingRule qualified = reference->rule;
        qualified.qualifier = "\"";
        const std::string expectedPath = dir.File("qualifier_expected.csv");
        const auto rebuilt = SaveAndReopen(*reference, expectedPath, &qualified);
        ASSERT_NE(rebuilt, nullptr);
        const std::string expected = ReadFileBytes(expectedPath);

        auto doc = openEdited(path);
        ASSERT_NE(doc, nullptr);
        text = "x,\"y";
        ASSERT_TRUE(doc->UpdateCellText(2, c.editedRow, text));
        SaveRequest request = MakeSaveRequest(*doc, path, nullptr);
        request.segmentBytes = 64;  // rebuilt rows in segments the reopening's read sizes take
        const Outcome outcome = RunSave(*doc, request);
        ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
        const SaveReport& report = ReportOf(outcome);
        EXPECT_EQ(report.writtenRule.qualifier, "\"");
        EXPECT_GT(report.rowsCopiedAsBlocks, 0) << "segments that read alike go out as they stand";
        if (c.copiesAll) {
            EXPECT_GT(report.rowsCopiedAsBlocks + report.rowsCopiedInRuns, report.rowsWritten * 3 / 4);
        }
        ASSERT_TRUE(testutil::Answered(FinishSave(*doc, ReportOf(outcome)))) << boxes.LastText();
        EXPECT_EQ(ReadFileBytes(path), expected);
        auto reopened = Open(path, ReadSizes{64, 512});
        ASSERT_NE(reopened, nullptr);
        EXPECT_TRUE(Complete(*reopened)) << "the written index opens the file without a scan";
        EXPECT_EQ(ShownRows(*reopened), ShownRows(*rebuilt));
    }
}

// A save of a large file with one edited row: the runs of untouched segments on both sides go out as
// ranges of the source copied by the kernel, with the source's index entries; the edited row's segment
// and the file's last segment are written from their bytes. A file whose row ends are not all the save's
// line ending takes no range. The file holds what a row-by-row save writes and reopens from its index.
TEST_F(DocumentSaveTest, UntouchedRunsOfALargeFileAreCopiedByTheKernel)
{
    constexpr int32_t kRows = 200000;
    constexpr int32_t kEdited = 100000;
    for (const testutil::LargeFileCase& c : testutil::kLargeFileCases) {
        SCOPED_TRACE(c.name);
        const testutil::LargeEditedFile file = testutil::MakeLargeEditedFile(kRows, kEdited, c.lfRow);
        const std::string path = Make(file.source, std::string("kernel") + (c.ranges ? "1" : "2") + ".csv");
        auto doc = Open(path);
        ASSERT_NE(doc, nullptr) << boxes.LastText();
        ScanToEnd(*doc);
        ASSERT_EQ(Rows(*doc), kRows + 1);  // the header is a row like any other
        doc->lineEnding = "\r\n";
        std::string text = "edited";
        ASSERT_TRUE(doc->UpdateCellText(2, kEdited + 1, text));
        const RowIndex sourceIndex = IndexOf(*doc);
        ASSERT_GT(sourceIndex.size(), 3u);
        const testutil::Rows shown = testutil::DocumentRows(*doc, kEdited, kEdited + 2);

        RecordedRanges calls;
        SaveRequest request = MakeSaveRequest(*doc, path, nullptr);
        request.calls = &calls;
        const Outcome outcome = RunSave(*doc, request);
        ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
        EXPECT_EQ(!calls.ranges.empty(), c.ranges);
        calls.ExpectOutside(sourceIndex, kEdited + 1);
        SaveReport& report = ReportOf(outcome);
        if (c.ranges) {
            // The segments before the edit keep their entries.
            ASSERT_FALSE(report.writtenIndex.empty());
            EXPECT_TRUE(report.writtenIndex.front() == sourceIndex.front());
        }
        ASSERT_TRUE(testutil::Answered(FinishSave(*doc, report))) << boxes.LastText();
        EXPECT_TRUE(ReadFileBytes(path) == file.expected) << "the bytes of a row-by-row save";
        auto reopened = Open(path);
        ASSERT_NE(reopened, nullptr);
        EXPECT_TRUE(Complete(*reopened)) << "the written index opens the file without a scan";
        EXPECT_EQ(Rows(*reopened), kRows + 1);
        testutil::ExpectIndexSound(*reopened, static_cast<int64_t>(file.expected.size()));
        EXPECT_EQ(testutil::DocumentRows(*reopened, kEdited, kEdited + 2), shown);
    }
}

// Bytes 0x00, 0x1E and 0x1F, which the open promised to replace, come out replaced from Save, Save As and a
// save of the document reopened from its side-car; the segments without them still go out as ranges of
// the source copied by the kernel.
TEST_F(DocumentSaveTest, BytesEveryReadReplacesAreReplacedInTheSavedFile)
{
    // Segments of about 1 MB, so that a run of clean ones is long enough for the kernel's copy.
    const ReadSizes sizes{1u << 20, 1u << 22};
    std::string source;
    for (int i = 1; i <= 200000; ++i) {
        source += "r" + std::to_string(i) + ",some text that makes the row longer " + std::to_string(i) + "\n";
    }
    // In three segments far apart, none of them the last.
    source[source.find("\nr20000,") + 8] = '\0';
    source[source.find("\nr100000,") + 9] = '\x1e';
    source[source.find("\nr150000,") + 9] = '\x1f';
    struct Case {
        const char* name;
        bool saveAs;
        bool fromSideCar;
    };
    for (const Case c : {Case{"save", false, false}, Case{"save as", true, false},
                         Case{"save of a document reopened from its side-car", false, true}}) {
        SCOPED_TRACE(c.name);
        const std::string path = Make(source, "unsupported.csv");
        auto doc = Open(path, sizes);
        ASSERT_NE(doc, nullptr) << boxes.LastText();
        ScanToEnd(*doc);
        ASSERT_GT(IndexOf(*doc).size(), 6u);
        if (c.fromSideCar) {
            doc->context.SetChanged();
            ASSERT_TRUE(doc->SaveContextFile());
            doc = Open(path, sizes);
            ASSERT_NE(doc, nullptr);
            ASSERT_TRUE(doc->context.indexLoaded);
            ASSERT_TRUE(Complete(*doc));
        }
        std::string expected = source;
        std::replace_if(
            expected.begin(), expected.end(), [](char b) { return b == '\0' || b == '\x1e' || b == '\x1f'; },
            doc->mainFile.Replacement());
        ASSERT_NE(expected, source);
        const std::string target = c.saveAs ? dir.File("unsupported-out.csv") : path;
        RecordedRanges calls;
        SaveRequest request = MakeSaveRequest(*doc, target, nullptr);
        request.calls = &calls;
        const Outcome outcome = RunSave(*doc, request);
        ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
        EXPECT_FALSE(calls.ranges.empty()) << "the clean segments are copied by the kernel";
        ASSERT_TRUE(testutil::Answered(FinishSave(*doc, ReportOf(outcome)))) << boxes.LastText();
        EXPECT_TRUE(ReadFileBytes(target) == expected) << "the bytes the document shows";
    }
}

// A cell holding 0x1E, 0x1F or NUL (pasted) is written as it is; the saved file's index checks those bytes
// as they lie in it, as every reader checks them, so the document reading its own saved file (and a
// reopen from its side-car) finds it unchanged, and a rewrite of that segment is still found.
TEST_F(DocumentSaveTest, ACellHoldingBytesEveryReadReplacesIsSavedWithTheCheckEveryReaderTakes)
{
    std::string source;
    for (int i = 1; i <= 400; ++i) {
        source += "r" + std::to_string(i) + ",v" + std::to_string(i) + "\n";
    }
    for (const char pasted : {'\x1e', '\x1f', '\0'}) {
        SCOPED_TRACE(static_cast<int>(pasted));
        const std::string path = Make(source, "pasted.csv");
        auto doc = Open(path, ReadSizes{64, 4096});
        ASSERT_NE(doc, nullptr);
        ScanToEnd(*doc);
        std::string text = std::string("a") + pasted + "b";
        doc->overlay.WriteCell(2, 200, text, CellQuoting::StoredForm());
        SaveRequest request = MakeSaveRequest(*doc, path, nullptr);
        request.segmentBytes = 64;
        const Outcome outcome = RunSave(*doc, request);
        ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
        ASSERT_TRUE(testutil::Answered(FinishSave(*doc, ReportOf(outcome)))) << boxes.LastText();
        ASSERT_NE(ReadFileBytes(path).find(text), std::string::npos)
            << "written as typed: " << ReadFileBytes(path).substr(ReadFileBytes(path).find("\nr200,"), 20);
        testutil::ExpectIndexSound(*doc, static_cast<int64_t>(ReadFileBytes(path).size()));
        EXPECT_EQ(testutil::DocumentRows(*doc, 1, 400).size(), 400u);
        EXPECT_FALSE(doc->indexMismatchFound.load()) << "its own saved file is no file changed on disk";
        EXPECT_EQ(doc->CheckSaveOverOwnFile(), CVantrelDoc::OwnFileSave::kMay);
        doc->context.SetChanged();
        ASSERT_TRUE(doc->SaveContextFile());
        auto reopened = Open(path, ReadSizes{64, 4096});
        ASSERT_NE(reopened, nullptr);
        ASSERT_TRUE(reopened->context.indexLoaded);
        EXPECT_EQ(testutil::DocumentRows(*reopened, 1, 400).size(), 400u);
        EXPECT_FALSE(reopened->indexMismatchFound.load());
        // The letter after the pasted byte rewritten in place: that segment no longer fits.
        const std::string saved = ReadFileBytes(path);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "c", 1, static_cast<off_t>(saved.find(text) + 2)), 1);
        ::close(fd);
        RowSource rows(reopened->ReadView());
        RowView view;
        EXPECT_FALSE(rows.Read(200, view));
        EXPECT_TRUE(reopened->indexMismatchFound.load());
    }
}

// Segments holding edited rows: the untouched rows around the edits are copied as byte runs and only the
// edited rows (and rows whose line end is not the save's) are written one by one. The file must read
// back exactly as the row-by-row save would have written it.
TEST_F(DocumentSaveTest, SegmentsWithEditsCopyTheirUntouchedRunsAndReadBack)
{
    struct Line {
        std::string text;  // the row's bytes without its line end
        std::string end;   // its line end ("" for a last row without one)
    };
    struct Case {
        const char* name;
        std::function<Line(int)> line;  // row i (1-based) of 300
        bool lastWithoutEnd;
        // The rows to edit, from the scanned index (the segments' first and last rows among them).
        std::function<std::vector<int32_t>(const RowIndex&)> rowsToEdit;
    };
    const auto plain = [](int i) { return Line{"r" + std::to_string(i) + ",v" + std::to_string(i), "\n"}; };
    const auto segmentEnds = [](const RowIndex& index) {
        std::vector<int32_t> rows;
        for (size_t k = 1; k < 4 && k < index.size(); ++k) {
            rows.push_back(index[k].firstRow);
            rows.push_back(index[k].lastRow);
        }
        rows.push_back(1);
        rows.push_back(index.back().lastRow);
        return rows;
    };
    const auto everyNinth = [](const RowIndex& index) {
        std::vector<int32_t> rows;
        for (int32_t r = 3; r <= index.back().lastRow; r += 9) {
            rows.push_back(r);
        }
        return rows;
    };
    const Case cases[] = {
        {"edits at segments' first and last rows", plain, false, segmentEnds},
        {"quoted line breaks next to edited rows",
         [](int i) {
             if (i % 7 == 0 || i % 9 == 3) {
                 return Line{"\"two\nlines " + std::to_string(i) + "\",v" + std::to_string(i), "\n"};
             }
             return Line{"r" + std::to_string(i) + ",v" + std::to_string(i), "\n"};
         },
         false, everyNinth},
        {"mixed line ends, a quoted CR LF kept",
         [](int i) {
             if (i % 5 == 0) {
                 return Line{"r" + std::to_string(i) + ",v" + std::to_string(i), "\r\n"};
             }
             if (i % 11 == 0) {
                 return Line{"\"in\r\ncell\",v" + std::to_string(i), "\n"};
             }
             return Line{"r" + std::to_string(i) + ",v" + std::to_string(i), "\n"};
         },
         false, everyNinth},
        {"last row without a line end", plain, true,
         [](const RowIndex& index) {
             return std::vector<int32_t>{index.back().firstRow, index.back().lastRow - 1};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Line> lines;
        std::string source;
        for (int i = 1; i <= 300; ++i) {
            lines.push_back(c.line(i));
            if (c.lastWithoutEnd && i == 300) {
                lines.back().end.clear();
            }
            source += lines.back().text + lines.back().end;
        }
        const std::string path = Make(source, "runs.csv");
        auto doc = Open(path, ReadSizes{64, 512});
        ASSERT_NE(doc, nullptr) << boxes.LastText();
        ScanToEnd(*doc);
        const RowIndex index = IndexOf(*doc);
        ASSERT_GT(index.size(), 4u) << "the source needs several segments";
        ASSERT_EQ(index.back().lastRow, 300);
        for (const int32_t row : c.rowsToEdit(index)) {
            std::string text = "E" + std::to_string(row);
            ASSERT_TRUE(doc->UpdateCellText(2, row, text));
            Line& line = lines[static_cast<size_t>(row - 1)];
            line.text = line.text.substr(0, line.text.rfind(',')) + "," + text;
        }
        std::string expected;
        for (const Line& line : lines) {
            expected += line.text + "\n";  // every row ends in the document's line ending
        }
        const testutil::Rows shown = ShownRows(*doc);
        SaveRequest request = MakeSaveRequest(*doc, path, nullptr);
        const Outcome outcome = RunSave(*doc, request);
        ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
        SaveReport* const report = &ReportOf(outcome);
        EXPECT_GT(report->rowsCopiedInRuns, 0) << "untouched rows of edited segments go out as runs";
        EXPECT_EQ(report->rowsWritten, 300);
        ASSERT_TRUE(testutil::Answered(FinishSave(*doc, *report))) << boxes.LastText();
        EXPECT_EQ(ReadFileBytes(path), expected);
        for (const ReadSizes sizes : {ReadSizes{}, ReadSizes{64, 512}}) {
            auto reopened = Open(path, sizes);
            ASSERT_NE(reopened, nullptr);
            EXPECT_TRUE(Complete(*reopened)) << "the written index opens the file without a scan";
            testutil::ExpectIndexSound(*reopened, static_cast<int64_t>(expected.size()));
            EXPECT_EQ(ShownRows(*reopened), shown);
        }
    }
}

// What a finished save tells the shell: labels typed in the pane reach the side-car written for the saved
// file, the pane shows the saved file, and a new name joins Recent Documents with its folder remembered.
TEST_F(DocumentSaveTest, FinishingASaveCommitsPaneLabelsAndNamesANewFileToTheShell)
{
    struct Case {
        const char* name;
        bool newName;
    };
    for (const Case c : {Case{"save", false}, Case{"save as", true}}) {
        SCOPED_TRACE(c.name);
        const std::string path = Make("a,b\n1,2\n3,4\n", std::string(c.name) == "save" ? "own.csv" : "from.csv");
        auto doc = Open(path);
        ASSERT_NE(doc, nullptr);
        ScanToEnd(*doc);
        ASSERT_TRUE(doc->overlay.AddBookmark(2, 1));
        std::string text = "edited";
        ASSERT_TRUE(doc->UpdateCellText(2, 3, text));
        shell.calls.clear();
        shell.recentFiles.clear();
        shell.rememberedFolders.clear();
        shell.onCommitLabels = [](CVantrelDoc& d) { CommitBookmarkLabel(d, 2, 1, "typed in the pane"); };
        const std::string target = c.newName ? dir.File("renamed.csv") : path;
        const Outcome outcome = RunSave(*doc, MakeSaveRequest(*doc, target, nullptr));
        ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
        SaveReport* const report = &ReportOf(outcome);
        ASSERT_TRUE(testutil::Answered(FinishSave(*doc, *report))) << boxes.LastText();
        shell.onCommitLabels = nullptr;
        const std::vector<std::string> recent = shell.recentFiles;
        const std::vector<std::string> folders = shell.rememberedFolders;
        auto reopened = Open(target);
        ASSERT_NE(reopened, nullptr);
        ASSERT_GE(shell.calls.size(), 2u);
        EXPECT_EQ(shell.calls.front(), "commit labels");
        EXPECT_EQ(shell.calls.back(), "refresh pane") << "the pane shows the saved file's size, rule and name";
        const std::vector<BookmarkProperty> bookmarks = TakeBookmarkProperties(*reopened);
        ASSERT_EQ(bookmarks.size(), 1u);
        EXPECT_EQ(bookmarks.front().label, "typed in the pane") << "the side-car was written after the commit";
        EXPECT_EQ(doc->GetPathName(), target);
        const std::vector<std::string> named = c.newName ? std::vector<std::string>{target}
                                                         : std::vector<std::string>{};
        EXPECT_EQ(recent, named);
        EXPECT_EQ(folders, named);
    }
}

// A save writes the edits it found at its start and, when its completion takes the written file in, drops
// every edit: one taken in between would be shown and then silently gone. The document refuses an edit
// from the launch, through the body, and while the completion waits in the queue after the slot went idle,
// until the completion has been handled; then it takes one again. The file holds the edit made before.
TEST_F(DocumentSaveTest, TheDocumentTakesNoEditFromTheLaunchUntilTheCompletionIsHandled)
{
    const std::string path = Make("id,name\n1,one\n2,two\n3,three\n", "held.csv");
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    ScanToEnd(*doc);
    std::string first = "first";
    ASSERT_TRUE(doc->UpdateCellText(2, 2, first));
    const auto tryEdit = [&doc] {
        std::string late = "late";
        return doc->UpdateCellText(2, 3, late);
    };

    std::mutex lock;
    std::condition_variable changed;
    bool reached = false;
    bool go = false;
    SaveRequest request = MakeSaveRequest(*doc, path, nullptr);
    request.beforeCommit = [&] {
        std::unique_lock<std::mutex> held(lock);
        reached = true;
        changed.notify_all();
        changed.wait(held, [&] { return go; });
    };
    shell.mainWindow.messages.clear();
    shell.statusTexts.clear();
    ASSERT_TRUE(StartSaveWorker(*doc, std::move(request), shell.mainWindow.Handle()));
    EXPECT_FALSE(tryEdit()) << "right after the launch";
    {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [&] { return reached; });
    }
    EXPECT_FALSE(tryEdit()) << "while the body writes";
    {
        const std::lock_guard<std::mutex> held(lock);
        go = true;
        changed.notify_all();
    }
    for (int i = 0; i < 60000 && (doc->operationCode.load() != OP_NONE || doc->worker.IsRunning()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(doc->worker.IsRunning());
    EXPECT_FALSE(tryEdit()) << "the slot is idle, the completion not yet handled";
    EXPECT_FALSE(TakeCommandFacts(*doc).Idle()) << "no command starts meanwhile either";
    testutil::DeliverUntil([&] { return !shell.mainWindow.Find(ids::WM_SAVE_DONE).empty(); });
    const auto done = shell.mainWindow.Find(ids::WM_SAVE_DONE);
    ASSERT_EQ(done.size(), 1u);
    auto* completion = dynamic_cast<OperationCompletion*>(done.front()->payload.get());
    ASSERT_NE(completion, nullptr);
    ASSERT_TRUE(completion->Succeeded()) << completion->outcome.text;
    ASSERT_TRUE(testutil::Answered(FinishSave(*doc, *completion->Report<SaveReport>()))) << boxes.LastText();
    ASSERT_FALSE(shell.statusTexts.empty());
    EXPECT_EQ(shell.statusTexts.back(), kBusyWithOperationText);
    EXPECT_FALSE(doc->IsModified());
    shell.mainWindow.messages.clear();  // the handled completion goes

    EXPECT_EQ(ReadFileBytes(path), "id,name\n1,first\n2,two\n3,three\n");
    ASSERT_TRUE(tryEdit()) << "once the completion is handled";
    EXPECT_EQ(testutil::DocumentRows(*doc, 2, 3), (testutil::Rows{{"1", "first"}, {"2", "late"}}));
    EXPECT_TRUE(doc->IsModified());
}

// A Save As of a one-column document to a separator its typed cells hold: the rule written takes a
// qualifier, and the saved document, like the file opened again, shows each cell without the qualifiers
// that enclose it in the file.
TEST_F(DocumentSaveTest, SaveAsOfOneColumnShowsTheCellsWithoutTheirQualifiers)
{
    const std::string path = Make("one\r\ntwo\r\nthree\r\n", "single.txt");
    auto doc = Open(path);
    ASSERT_NE(doc, nullptr);
    ScanToEnd(*doc);
    ASSERT_EQ(Columns(*doc), 1);
    for (const auto& [row, typed] : std::vector<std::pair<int32_t, std::string>>{{1, "x\ty"}, {2, "say \"hi\""}}) {
        std::string text = typed;
        ASSERT_TRUE(doc->UpdateCellText(1, row, text));
    }
    const testutil::Rows shown = ShownRows(*doc);
    ASSERT_EQ(shown, (testutil::Rows{{"x\ty"}, {"say \"hi\""}, {"three"}}));
    CParsingRule tabs(true, kTypeNameCharDelimited, "<tab>", "*", 0, "{none}", 0, 0);
    auto reopened = SaveAndReopen(*doc, dir.File("single.tsv"), &tabs);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(ReadFileBytes(dir.File("single.tsv")), "\"x\ty\"\r\n\"say \"\"hi\"\"\"\r\nthree\r\n");
    EXPECT_EQ(QuoteCharOf(doc->rule), '"');
    EXPECT_EQ(ShownRows(*doc), shown);
    EXPECT_EQ(ShownRows(*reopened), shown);
}

// Rows composed on the run's pool are written in grid order: Save and Save As give the same bytes and the
// same written index whatever the threads, the units the rows are composed in, the written segments and
// the source's segments; a save cancelled while units are out leaves the target as it was.
class SaveThreadsTest : public DocumentSaveTest {
protected:
    struct Variant {
        const char* name;
        std::function<bool(CVantrelDoc&)> transform;  // before the edits
        const char* separator;                        // Save As to this separator; null: Save
    };
    struct Layout {
        ReadSizes source;
        size_t segmentBytes;
        int32_t composeRows;
    };
    struct Saved {
        std::string bytes;
        RowIndex index;
        std::string separator;
        std::string qualifier;
    };

    // Quoted line breaks, rows ending in LF and in CR LF, cells that need quoting under `;`.
    static std::string Fixture()
    {
        std::string bytes = "id,name,note\r\n";
        for (int i = 1; i <= 240; ++i) {
            const std::string n = std::to_string(i);
            std::string note = "plain " + n;
            if (i % 7 == 0) {
                note = "\"two\nlines " + n + "\"";
            } else if (i % 11 == 0) {
                note = "\"said \"\"hi\"\"; then " + n + "\"";
            }
            bytes.append(n).append(",name ").append(n).append(",").append(note).append(i % 5 == 0 ? "\n" : "\r\n");
        }
        return bytes;
    }

    // Opens the fixture, applies the variant, edits cells and inserts rows.
    std::unique_ptr<CVantrelDoc> Prepare(const Variant& variant, const Layout& layout)
    {
        auto doc = Open(Make(Fixture(), "src.csv"), layout.source);
        if (doc == nullptr) {
            return nullptr;
        }
        ScanToEnd(*doc);
        if (variant.transform && !variant.transform(*doc)) {
            return nullptr;
        }
        const auto [rows, columns] = doc->fileIndex.RowsAndColumns();
        for (const int32_t row : {3, 50, 51, 120, 200}) {
            std::string text = "edited " + std::to_string(row);
            if (row % 2 == 0) {
                text += ", with; \"quotes\"\nand a break";
            }
            if (!doc->UpdateCellText(columns, row, text)) {
                return nullptr;
            }
        }
        if (!doc->overlay.MapActive() && !doc->overlay.ActivateMap(rows, columns)) {
            return nullptr;
        }
        for (const int32_t at : {2, 90, 91, 180}) {
            if (!doc->overlay.InsertMapEntries(MapAxis::kRows, at, 1)) {
                return nullptr;
            }
            DocumentIndex::Writer index = doc->fileIndex.Write();
            ++index->rowCount;
        }
        return doc;
    }

    static std::unique_ptr<CParsingRule> NewRule(const CVantrelDoc& doc, const Variant& variant)
    {
        if (variant.separator == nullptr) {
            return nullptr;
        }
        auto rule = std::make_unique<CParsingRule>(doc.rule);
        rule->delimiter = variant.separator;
        rule->qualifier = "{none}";
        return rule;
    }

    Outcome Save(
        CVantrelDoc& doc, const SaveRequest& request, int32_t threads, const std::stop_source& stop = {},
        std::function<void(int32_t)> progress = [](int32_t) {})
    {
        RowSource rows(doc.ReadView());
        OperationContext context(
            stop.get_token(), shell.settings, doc.memoryMonitor, [] {}, std::move(progress));
        context.SetThreads(threads);
        return SaveRun(request, rows, context);
    }
};

TEST_F(SaveThreadsTest, SavesGiveTheSameBytesAndIndexAtAnyThreadsAndUnitSizes)
{
    const Variant variants[] = {
        {"Save", nullptr, nullptr},
        {"Save As to another separator", nullptr, ";"},
        {"UPPER case on a column",
         [](CVantrelDoc& doc) {
             const int32_t rows = doc.fileIndex.RowCount();
             doc.viewState.selection = CGridSelection(2, 1, 2, rows);
             return doc.OnCustomCaseTransform(CCustom810::CaseKind::kUpper);
         },
         nullptr},
        {"record IDs, Save As to another separator", [](CVantrelDoc& doc) { return doc.OnCustomAddRecordId(); }, "\t"},
    };
    const Layout layouts[] = {
        {ReadSizes{64, 512}, 64, 0},
        {ReadSizes{64, 512}, 300, 7},
        {ReadSizes{}, 0, 1},
        {ReadSizes{}, 200, 0},
    };
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        std::optional<std::string> firstBytes;
        for (const Layout& layout : layouts) {
            SCOPED_TRACE("segment bytes " + std::to_string(layout.segmentBytes) + ", unit rows " +
                         std::to_string(layout.composeRows) + ", source chunk " +
                         std::to_string(layout.source.chunkSize));
            std::optional<Saved> single;
            for (const int32_t threads : {1, 3, 8}) {
                SCOPED_TRACE("threads " + std::to_string(threads));
                auto doc = Prepare(variant, layout);
                ASSERT_NE(doc, nullptr) << boxes.LastText();
                const testutil::Rows shown = ShownRows(*doc);
                const std::unique_ptr<CParsingRule> rule = NewRule(*doc, variant);
                const std::string target = dir.File("out.csv");
                SaveRequest request = MakeSaveRequest(*doc, target, rule.get());
                request.segmentBytes = layout.segmentBytes;
                request.composeRows = layout.composeRows;
                const Outcome outcome = Save(*doc, request, threads);
                ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
                SaveReport& report = ReportOf(outcome);
                Saved saved{ReadFileBytes(target), report.writtenIndex, report.writtenRule.GetSeparator(),
                            report.writtenRule.qualifier};
                if (!single.has_value()) {
                    // The first run must also be right: the written file shows what the grid showed.
                    ASSERT_TRUE(testutil::Answered(FinishSave(*doc, report))) << boxes.LastText();
                    auto reopened = Open(target, layout.source);
                    ASSERT_NE(reopened, nullptr);
                    EXPECT_TRUE(Complete(*reopened)) << "the written index opens the file without a scan";
                    EXPECT_EQ(ShownRows(*reopened), shown) << saved.bytes;
                    single = saved;
                    if (!firstBytes.has_value()) {
                        firstBytes = saved.bytes;
                    }
                    EXPECT_EQ(saved.bytes, *firstBytes) << "the bytes do not depend on segment or unit sizes";
                    continue;
                }
                EXPECT_EQ(saved.bytes, single->bytes);
                EXPECT_EQ(saved.index, single->index) << "the written index, which the side-car holds";
                EXPECT_EQ(saved.separator, single->separator);
                EXPECT_EQ(saved.qualifier, single->qualifier);
            }
        }
    }
}

// Save As to a separator without a qualifier: a cell that needs one far down the file, past the first
// rows the save looks at on its own thread, still gives the whole file the qualifier; a file without such
// a cell keeps none. The same at every thread count.
TEST_F(SaveThreadsTest, AQualifierNeededFarDownIsFoundBeforeTheFirstByte)
{
    constexpr int32_t kRows = 20000;
    struct Case {
        const char* name;
        int32_t needAt;  // the row whose cell holds the new separator (0: none)
        std::string qualifier;
    } cases[] = {{"needed at the end", kRows, "\""}, {"needed nowhere", 0, "{none}"}};
    for (const Case& c : cases) {
        std::string source;
        for (int32_t r = 1; r <= kRows; ++r) {
            source += std::to_string(r) + "," + (r == c.needAt ? "a;b" : "ab") + "\n";
        }
        const std::string path = Make(source, std::string("late") + (c.needAt > 0 ? "1" : "2") + ".csv");
        std::optional<std::string> firstBytes;
        for (const int32_t threads : {1, 4}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            auto doc = Open(path, ReadSizes{4096, 65536});
            ASSERT_NE(doc, nullptr);
            ScanToEnd(*doc);
            CParsingRule semicolons = doc->rule;
            semicolons.delimiter = ";";
            semicolons.qualifier = "{none}";
            const std::string target = dir.File("late-out.csv");
            SaveRequest request = MakeSaveRequest(*doc, target, &semicolons);
            const Outcome outcome = Save(*doc, request, threads);
            ASSERT_EQ(outcome.kind, OutcomeKind::Completed) << outcome.text;
            EXPECT_EQ(ReportOf(outcome).writtenRule.qualifier, c.qualifier);
            const std::string bytes = ReadFileBytes(target);
            const std::string last = c.needAt > 0 ? "\n19999;ab\n20000;\"a;b\"\n" : "\n19999;ab\n20000;ab\n";
            EXPECT_EQ(bytes.substr(bytes.size() - std::min(bytes.size(), last.size())), last);
            if (firstBytes.has_value()) {
                EXPECT_TRUE(bytes == *firstBytes) << "the bytes of the single-thread save";
            }
            firstBytes = bytes;
        }
    }
}

TEST_F(SaveThreadsTest, ACancelWhileUnitsAreOutLeavesTheTargetAsItWas)
{
    const Variant variants[] = {
        {"Save", nullptr, nullptr},
        {"Save As to another separator", nullptr, ";"},
    };
    for (const Variant& variant : variants) {
        for (const int32_t threads : {1, 3, 8}) {
            SCOPED_TRACE(std::string(variant.name) + ", threads " + std::to_string(threads));
            auto doc = Prepare(variant, Layout{ReadSizes{64, 512}, 64, 3});
            ASSERT_NE(doc, nullptr) << boxes.LastText();
            const std::string target = dir.File("kept.csv");
            testutil::WriteBytes(target, "the file as it was\n");
            const std::unique_ptr<CParsingRule> rule = NewRule(*doc, variant);
            SaveRequest request = MakeSaveRequest(*doc, target, rule.get());
            request.composeRows = 3;
            std::stop_source stop;
            int32_t lastPercent = -1;
            bool monotonic = true;
            const Outcome outcome = Save(*doc, request, threads, stop, [&](int32_t percent) {
                monotonic = monotonic && percent >= lastPercent;
                lastPercent = percent;
                if (percent >= 30) {
                    stop.request_stop();  // the user cancels a third of the way through
                }
            });
            EXPECT_EQ(outcome.kind, OutcomeKind::Cancelled) << outcome.text;
            EXPECT_TRUE(monotonic);
            EXPECT_LT(lastPercent, 100);
            EXPECT_EQ(ReadFileBytes(target), "the file as it was\n");
        }
    }
}
