// The filter examples of the user guide, run as a user would run them: each filter goes through the
// extract dialog's row filter check and then the extraction engine over the guide's own sample file,
// and must keep exactly the rows the guide says it keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/extract_filter_checks.h"
#include "engine/common/string_utils.h"
#include "operations/extract/extract_rows.h"
#include "platform/message_box.h"
#include "tests/core/buffer_source_rows.h"
#include "tests/core/platform_temp_dir.h"
#include "tests/core/standalone_context.h"

namespace {

std::string ReadGuide()
{
    // The test treats an empty result as a guide that could not be read and stops there.
    return testutil::ReadFileBytes(std::string(VANTREL_SOURCE_DIR) + "/resources/Vantrel_Help.html");
}

// The entities the guide uses inside code and preformatted text.
std::string Unescape(std::string text)
{
    // "&amp;" is replaced last so that a written "&amp;lt;" becomes "&lt;" and is not decoded a
    // second time into "<".
    for (const auto& [entity, plain] :
         {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
        text = ReplaceAll(text, entity, plain);
    }
    return text;
}

// The text between `open` (found from `from`) and the next `close`; empty when either is missing.
std::string Between(const std::string& text, const std::string& open, const std::string& close, size_t& from)
{
    // `from` moves past each match, so repeated calls walk successive pairs; a missing `open` or
    // `close` sets it to npos, and callers test that rather than the empty result, since a match
    // can also be empty.
    const size_t start = text.find(open, from);
    if (start == std::string::npos) {
        from = std::string::npos;
        return {};
    }
    const size_t end = text.find(close, start + open.size());
    if (end == std::string::npos) {
        from = std::string::npos;
        return {};
    }
    from = end + close.size();
    // With "<a>x</a>", open "<a>", close "</a>" and from 0: start 0, end 4, the result is
    // substr(3, 1) = "x", and from becomes 8.
    return text.substr(start + open.size(), end - start - open.size());
}

struct GuideExample {
    std::string filter;
    std::vector<std::string> keptIds;
};

// Each example row gives its first code element as the filter and its ids cell, searched after
// that code because `inRow` carries on; the ids are split on commas with blanks dropped, so an
// empty cell means the filter keeps no rows.
std::vector<GuideExample> FilterExamples(const std::string& guide)
{
    std::vector<GuideExample> examples;
    size_t at = 0;
    while (true) {
        const std::string row = Between(guide, "<tr class=\"filter-example\">", "</tr>", at);
        if (at == std::string::npos) {
            break;
        }
        size_t inRow = 0;
        GuideExample example;
        example.filter = Unescape(Between(row, "<code>", "</code>", inRow));
        SplitString(Between(row, "<td class=\"ids\">", "</td>", inRow), ",", example.keptIds, kSplitDropBlank);
        examples.push_back(example);
    }
    return examples;
}

TEST(UserGuideFilters, EveryExampleKeepsTheRowsTheGuideNames)
{
    const std::string guide = ReadGuide();
    ASSERT_FALSE(guide.empty()) << "the user guide could not be read";
    size_t at = 0;
    // The appended newline makes the text given to the row buffer end in a line ending, as each
    // expected line does; blank lines are dropped when splitting.
    std::string sample = Unescape(Between(guide, "<pre id=\"people-csv\">", "</pre>", at)) + "\n";
    std::vector<std::string> lines;
    SplitString(sample, "\n", lines, kSplitDropBlank);
    ASSERT_GE(lines.size(), 3u) << "the guide's sample file is missing";

    std::vector<std::string> headers;
    SplitString(lines[0], ",", headers, kSplitKeepAll);
    ColumnNameMap names;
    // Column numbers start at 1, so a header "id,name" maps id to 1 and name to 2.
    for (size_t i = 0; i < headers.size(); ++i) {
        names[headers[i]] = static_cast<int32_t>(i + 1);
    }
    const int32_t columns = static_cast<int32_t>(headers.size());
    // The count includes the header line, so the row range {1, rows} spans every line of the file.
    const int32_t rows = static_cast<int32_t>(lines.size());
    const CParsingRule csv(true, kTypeNameCharDelimited, ",", "*", 0, "\"", 0, 0);

    const std::vector<GuideExample> examples = FilterExamples(guide);
    ASSERT_GE(examples.size(), 10u) << "the guide's example table was not found";
    testutil::ScopedTempDir dir;
    for (const GuideExample& example : examples) {
        SCOPED_TRACE(example.filter);
        platform::ScriptedMessageBox box;
        FileBaseChecks base{&names, columns, rows, box};
        CFileExtractInfo request;
        request.sourcePath = "/data/people.csv";
        request.rule = csv;
        request.columnRanges = {{1, columns}};
        request.compareColumnRanges = request.columnRanges;
        request.rowRanges = {{1, rows}};
        request.lineEnding = "\n";
        request.header = true;
        std::vector<std::string> sourcePaths;
        ExtractFilterChecks checker{base, request, sourcePaths, &headers, nullptr};
        checker.ResetFilterRequest();
        int caret = -1;
        // The filter must pass the dialog's check before extraction runs; on failure, the scripted
        // box's last text shows why it was refused.
        ASSERT_TRUE(checker.CheckRowFilter(example.filter, caret)) << box.LastText();

        const ExtractSource source{csv, columns, {}};
        testutil::BufferSourceRows sourceRows(sample, '"');
        ResultWriter writer(request.rule);
        const std::string path = dir.File("result.csv");
        ASSERT_TRUE(writer.Open(path));
        testutil::StandaloneContext run;
        const Outcome result = ExtractRows(request, source, sourceRows, writer, run.context);
        ASSERT_EQ(result.kind, OutcomeKind::Completed) << result.text;
        ASSERT_TRUE(writer.Commit()) << writer.ErrorText();

        // The expected output is the header, then the sample lines in the order the guide lists
        // their ids.
        std::string expected = lines[0] + "\n";
        for (const std::string& id : example.keptIds) {
            for (size_t i = 1; i < lines.size(); ++i) {
                // A line's first field is its text up to the first comma; for a line without a
                // comma, find gives npos and the whole line is compared.
                if (lines[i].substr(0, lines[i].find(',')) == id) {
                    expected += lines[i] + "\n";
                }
            }
        }
        EXPECT_EQ(testutil::ReadFileBytes(path), expected);
    }
}

}  // namespace
