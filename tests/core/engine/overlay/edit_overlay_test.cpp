// The edit overlay: the stored form of written cells, the quoting test, edits keyed by identities through
// the row and column map, undo results, transformations, and readers beside a writer on other threads.
#include "engine/overlay/edit_overlay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/open_scan/parsing_rule.h"

namespace {

// By the cases below, this rule splits on a comma and encloses fields in double quotes.
constexpr const char* kCommaQuoted = "1:Character delimited:TCDA1=N,TXTQL=\":* 0t,0b:,";
// Comma separated with no qualifier: the cases expect typed quotes and CR LF pairs to be stored
// unchanged.
constexpr const char* kCommaBare = "1:Character delimited:TCDA1=N,TXTQL={none}:* 0t,0b:,";
// The cases expect a real tab character to split and the literal word in the rule text not to; the
// qualifier is a single quote.
constexpr const char* kTabQuoted = "1:Character delimited:TCDA1=N,TXTQL=':* 0t,0b:<tab>";
// The separator here is the two-character text <>, with a double-quote qualifier.
constexpr const char* kTextQuoted = "1:Text delimited:TCDA1=N,TXTQL=\":* 0t,0b:<>";

// Builds a rule from its text form; the view refers to a string literal, which has static storage.
CParsingRule Rule(const char* text)
{
    return CParsingRule(std::string_view(text));
}

// A fixed-width rule. The cases pass their own cell width to ForRule (4, 40 or 0), so the width
// checked is that argument, not these widths.
CParsingRule FixedRule()
{
    CParsingRule rule;
    rule.type = kRuleFixedWidths;
    rule.widths = {4, 6};
    return rule;
}

TEST(CellStoredForm, TypedTextsBecomeTheFormReadersAndWritersExpect)
{
    // Each case gives the rule, the cell width used for fixed rules, whether an over-long text is
    // cut, the typed text, the expected result and the text left after the call.
    struct Case {
        const char* name;
        CParsingRule rule;
        int32_t width;
        bool truncate;
        std::string typed;
        CellWriteResult result;
        std::string stored;
    } const cases[] = {
        {"qualifier doubled", Rule(kCommaQuoted), 0, false, "say \"hi\"", CellWriteResult::kStored, "say \"\"hi\"\""},
        {"CR LF reduced after doubling", Rule(kCommaQuoted), 0, false, "\"a\r\nb\r\n", CellWriteResult::kStored,
         "\"\"a\nb\n"},
        {"lone CR and LF kept", Rule(kCommaQuoted), 0, false, "a\rb\nc", CellWriteResult::kStored, "a\rb\nc"},
        {"no qualifier: unchanged", Rule(kCommaBare), 0, false, "say \"hi\"\r\n", CellWriteResult::kStored,
         "say \"hi\"\r\n"},
        {"other qualifier character", Rule(kTabQuoted), 0, false, "it's \"x\"", CellWriteResult::kStored,
         "it''s \"x\""},
        {"separator text rule", Rule(kTextQuoted), 0, false, "\"<>\"", CellWriteResult::kStored, "\"\"<>\"\""},
        {"not split: unchanged", CParsingRule(), 0, false, "\"\r\n", CellWriteResult::kStored, "\"\r\n"},
        {"fixed: fits", FixedRule(), 4, false, "abcd", CellWriteResult::kStored, "abcd"},
        {"fixed: longer refused", FixedRule(), 4, false, "abcdef", CellWriteResult::kLongerThanWidth, "abcdef"},
        {"fixed: longer cut", FixedRule(), 4, true, "abcdef", CellWriteResult::kStored, "abcd"},
        {"fixed: line feed refused", FixedRule(), 4, true, "a\nb", CellWriteResult::kNewLineInFixedWidth, "a\nb"},
        {"fixed: carriage return refused", FixedRule(), 40, false, "a\rb", CellWriteResult::kNewLineInFixedWidth,
         "a\rb"},
        {"fixed: no width cuts to empty", FixedRule(), 0, true, "ab", CellWriteResult::kStored, ""},
    };
    // PrepareCellText rewrites the string in place. Refused cases expect it untouched: "abcdef" at
    // width 4 without truncation stays "abcdef" with kLongerThanWidth. In the CR LF case, the
    // leading quote becomes two quotes and each CR LF becomes LF, so "\"a\r\nb\r\n" turns into
    // "\"\"a\nb\n". The line-feed case is refused even with truncation on, so the newline check is
    // not bypassed by cutting.
    for (const Case& c : cases) {
        std::string text = c.typed;
        EXPECT_EQ(PrepareCellText(text, CellQuoting::ForRule(c.rule, c.width, c.truncate)), c.result) << c.name;
        EXPECT_EQ(text, c.stored) << c.name;
    }
    // StoredForm is for text already stored, such as a copied cell. Neither doubling nor CR LF
    // reduction applies, so the doubled quotes and the CR LF survive.
    std::string copied = "\"\"already stored\"\"\r\n";
    EXPECT_EQ(PrepareCellText(copied, CellQuoting::StoredForm()), CellWriteResult::kStored);
    EXPECT_EQ(copied, "\"\"already stored\"\"\r\n") << "a text in stored form is never escaped twice";
}

// A cell of 4 MiB holding half a million qualifiers and some CR LF pairs gets the same stored form as a
// plain character-by-character pass gives. (Doubling each qualifier in place moved the rest of the text
// once per qualifier: storing this cell froze the window for a minute.)
TEST(CellStoredForm, ALongCellFullOfQualifiersIsStoredAsTheReferenceBuildsIt)
{
    // 4 × 2^20 = 4,194,304 characters. Qualifiers go at indices 0, 8, …, 3,999,992, all inside the
    // text.
    constexpr size_t kLength = size_t{4} << 20;
    constexpr size_t kQuotes = 500000;
    std::string typed(kLength, 'x');
    for (size_t i = 0; i < kQuotes; ++i) {
        typed[i * 8] = '"';
    }
    // Pairs start at 3, 8171, … (step 8 × 1021 = 8168). Each start is 3 mod 8, so no CR or LF
    // lands on a qualifier, and the loop bound keeps each LF inside the string.
    size_t pairs = 0;
    for (size_t at = 3; at + 1 < kLength; at += size_t{8} * 1021) {  // between the qualifiers
        typed[at] = '\r';
        typed[at + 1] = '\n';
        ++pairs;
    }
    typed.back() = '\r';  // a lone CR at the end stays
    // The reference doubles each qualifier and drops the CR of each CR LF pair. The final lone CR
    // has no LF after it, so it is kept.
    std::string reference;
    for (size_t i = 0; i < typed.size(); ++i) {
        if (typed[i] == '"') {
            reference += "\"\"";
        } else if (!(typed[i] == '\r' && i + 1 < typed.size() && typed[i + 1] == '\n')) {
            reference += typed[i];
        }
    }
    // Each qualifier adds one character and each pair loses one, which gives the expected size.
    ASSERT_EQ(reference.size(), kLength + kQuotes - pairs);

    std::string text = typed;
    EXPECT_EQ(PrepareCellText(text, CellQuoting::ForRule(Rule(kCommaQuoted), 0)), CellWriteResult::kStored);
    EXPECT_EQ(text.size(), reference.size());
    // The texts are compared as a bool so that a failure does not print two 4 MiB strings.
    EXPECT_TRUE(text == reference) << "the stored text differs from the reference";
}

TEST(CellStoredForm, RefusedTextsLeaveTheCellAsItWas)
{
    EditOverlay overlay;
    std::string first = "abc";
    // "abc" fits width 4 and is stored; the refused writes below must leave it in place.
    ASSERT_EQ(overlay.WriteCell(1, 1, first, CellQuoting::ForRule(FixedRule(), 4)), CellWriteResult::kStored);
    // Each refused text is a fresh copy, because WriteCell takes the string by reference and may
    // rewrite it.
    for (std::string refused : {std::string("abcdef"), std::string("a\nb")}) {
        EXPECT_NE(overlay.WriteCell(1, 1, refused, CellQuoting::ForRule(FixedRule(), 4)), CellWriteResult::kStored);
        EXPECT_EQ(overlay.EditAt(1, 1), "abc") << refused;
    }
}

TEST(CellQuotingTest, TellsWhichTextsAWriterMustEnclose)
{
    // The qualifier is passed separately from the rule, so a case can test an empty qualifier
    // against a rule that has one.
    struct Case {
        const char* name;
        CParsingRule rule;
        std::string text;
        std::string qualifier;
        bool needs;
    } const cases[] = {
        {"separator", Rule(kCommaQuoted), "a,b", "\"", true},
        {"plain", Rule(kCommaQuoted), "ab", "\"", false},
        {"qualifier inside", Rule(kCommaQuoted), "a\"b", "\"", true},
        {"empty qualifier text never matches", Rule(kCommaQuoted), "a\"b", "", false},
        {"line feed", Rule(kCommaBare), "a\nb", "", true},
        {"carriage return", Rule(kCommaBare), "a\rb", "", true},
        {"tab rule splits on a tab", Rule(kTabQuoted), "a\tb", "'", true},
        {"tab rule ignores the word", Rule(kTabQuoted), "a<tab>b", "'", false},
        {"separator text", Rule(kTextQuoted), "x<>y", "\"", true},
        {"reading stops at NUL", Rule(kCommaQuoted), std::string("ab\0,c", 5), "\"", false},
        {"fixed widths never", FixedRule(), "a,b\n\"", "\"", false},
        {"not split never", CParsingRule(), "a,b\n", "\"", false},
    };
    // CellNeedsQuoting gets a pointer and a length. The NUL case passes all 5 bytes yet expects
    // false, because the check stops at the NUL before the comma. Line breaks need enclosing even
    // under a rule with no qualifier, while fixed-width and unsplit rules never do.
    for (const Case& c : cases) {
        EXPECT_EQ(CellNeedsQuoting(c.text.data(), c.text.size(), c.rule, c.qualifier), c.needs) << c.name;
    }
}

TEST(EditOverlayCells, EditsStayWithTheirRowsAndColumnsThroughStructuralEdits)
{
    EditOverlay overlay;
    std::string text = "b2";
    // WriteCell and EditAt take (column, row).
    overlay.WriteCell(2, 2, text, CellQuoting::StoredForm());
    // ActivateMap(rows, columns) builds a 3-row, 2-column map where each identity equals its grid
    // index.
    ASSERT_TRUE(overlay.ActivateMap(3, 2));
    EXPECT_EQ(overlay.EditAt(2, 2), "b2") << "activation is the identity map";

    // Two rows inserted before row 2 and one column before column 2 move the edit from (2, 2) to
    // (3, 4).
    ASSERT_TRUE(overlay.InsertMapEntries(MapAxis::kRows, 1, 2));
    ASSERT_TRUE(overlay.InsertMapEntries(MapAxis::kColumns, 1, 1));
    EXPECT_EQ(overlay.EditAt(3, 4), "b2");
    EXPECT_FALSE(overlay.EditAt(2, 2).has_value());
    EXPECT_TRUE(overlay.HasEditAt(3, 4)) << "asked without a copy, through the map as well";
    EXPECT_FALSE(overlay.HasEditAt(2, 2));

    text = "new";
    // Grid (1, 1) is now an inserted row and an inserted column. Rows took identities -1 and -2,
    // and the column took -3, so a single counter serves both axes.
    overlay.WriteCell(1, 1, text, CellQuoting::StoredForm());  // an inserted row and column
    {
        const EditOverlay::Reader edits = overlay.Read();
        // FindEdit takes (row identity, column identity), the reverse of WriteCell's grid order.
        EXPECT_TRUE(edits.FindEdit(-1, -3).has_value()) << "kept under the inserted identities";
        EXPECT_EQ(edits.Map().headerRowId, -1) << "grid row 1 now shows the first inserted row";
    }
    // Erasing grid row 1 drops identity -1. Grid row 1 is then -2, which has no edit.
    ASSERT_TRUE(overlay.EraseMapEntries(MapAxis::kRows, 1, 1));
    EXPECT_FALSE(overlay.EditAt(1, 1).has_value()) << "grid row 1 now shows the second inserted row";

    // A position beyond the map names no row of the file: what is stored there reaches no grid cell.
    text = "lost";
    overlay.WriteCell(1, 99, text, CellQuoting::StoredForm());
    // The map now holds rows 1 to 4 (3 + 2 − 1), and none of them may show the text stored at row
    // 99.
    for (int32_t row = 1; row <= 4; ++row) {
        EXPECT_NE(overlay.EditAt(1, row), "lost") << row;
    }
}

TEST(EditOverlayCells, UndoReportsWhatTheRowStillHolds)
{
    EditOverlay overlay;
    for (int32_t column : {1, 2}) {
        std::string text = "x";
        overlay.WriteCell(column, 5, text, CellQuoting::StoredForm());
    }
    // The expected results fit two flags: 1 when the call removed an edit, and 2 when the row
    // still holds edits afterwards.
    struct Step {
        int32_t column;
        int32_t row;
        int result;
    } const steps[] = {{1, 4, 0}, {3, 5, 2}, {1, 5, 3}, {1, 5, 2}, {2, 5, 1}, {2, 5, 0}};
    for (const Step& s : steps) {
        EXPECT_EQ(overlay.UndoCellEdit(s.column, s.row), s.result) << s.column << "," << s.row;
    }
    EXPECT_FALSE(overlay.HasEdits()) << "a row without edits has no entry";
}

TEST(EditOverlayMap, ActivationInsertionErasureAndReset)
{
    EditOverlay overlay;
    // Map edits are refused until ActivateMap succeeds.
    EXPECT_FALSE(overlay.InsertMapEntries(MapAxis::kRows, 1, 1)) << "inactive";
    struct Refused {
        int32_t rows;
        int32_t columns;
    } const refused[] = {{0, 2}, {3, 0}, {-1, 2}, {3, 2000001}};
    for (const Refused& r : refused) {
        EXPECT_FALSE(overlay.ActivateMap(r.rows, r.columns)) << r.rows << "x" << r.columns;
        EXPECT_FALSE(overlay.MapActive());
    }

    // AddBookmark takes (row, column), while HasBookmarkAt and RemoveBookmark take (column, row).
    overlay.AddBookmark(2, 1);
    overlay.SetColumnWidth(1, 90);
    ASSERT_TRUE(overlay.ActivateMap(3, 2));
    // A second activation reports success but keeps the 3×2 map.
    EXPECT_TRUE(overlay.ActivateMap(7, 9)) << "already active: unchanged";
    overlay.AddBookmark(3, 2);
    overlay.SetColumnWidth(2, 50);
    {
        const EditOverlay::Reader edits = overlay.Read();
        // Entry 0 of each map is the header slot, followed by one identity per row or column.
        EXPECT_EQ(edits.Map().rowMap.ToVector(), (std::vector<int32_t>{0, 1, 2, 3}));
        EXPECT_EQ(edits.Map().columnMap, (std::vector<int32_t>{0, 1, 2}));
        // Only the bookmark and width set before activation are in the saved snapshot.
        EXPECT_EQ(edits.Map().savedBookmarks.Count(), 1) << "the snapshot is taken at activation only";
        EXPECT_EQ(edits.Map().savedColumnWidths, (SizeMap{{1, 90}}));
    }

    ASSERT_TRUE(overlay.InsertMapEntries(MapAxis::kRows, 2, 2));
    ASSERT_TRUE(overlay.InsertMapEntries(MapAxis::kColumns, 1, 1));
    // The column map has size 4 here ({0, -3, 1, 2}). Index 4 appends, even with a count of zero.
    EXPECT_TRUE(overlay.InsertMapEntries(MapAxis::kColumns, 4, 0)) << "the index equal to the size appends";
    EXPECT_FALSE(overlay.InsertMapEntries(MapAxis::kColumns, 5, 1)) << "one beyond is refused";
    // Index 0 is the header slot and cannot take an insert.
    EXPECT_FALSE(overlay.InsertMapEntries(MapAxis::kRows, 0, 1));
    {
        const EditOverlay::Reader edits = overlay.Read();
        EXPECT_EQ(edits.Map().rowMap.ToVector(), (std::vector<int32_t>{0, 1, -1, -2, 2, 3}));
        EXPECT_EQ(edits.Map().columnMap, (std::vector<int32_t>{0, -3, 1, 2}));
    }
    // Columns 2 to 4 would be erased, but only indices 2 and 3 exist.
    EXPECT_FALSE(overlay.EraseMapEntries(MapAxis::kColumns, 2, 3)) << "passes the end";
    EXPECT_TRUE(overlay.EraseMapEntries(MapAxis::kColumns, 2, 2));
    EXPECT_EQ(overlay.Read().Map().columnMap, (std::vector<int32_t>{0, -3}));

    // A reset deactivates the map and drops the activation snapshot.
    overlay.ResetMap();
    EXPECT_FALSE(overlay.MapActive());
    EXPECT_EQ(overlay.Read().Map().savedBookmarks.Count(), 0);
    ASSERT_TRUE(overlay.ActivateMap(1, 1));
    ASSERT_TRUE(overlay.InsertMapEntries(MapAxis::kRows, 1, 1));
    EXPECT_EQ(overlay.Read().RowIdentity(1), -1) << "identities start again after a reset";
}

// Lines go in and out along either axis through the same two calls: what is keyed by grid position moves
// along that axis only, the new lines' identities come back in grid order, and an inserted column that is
// erased takes its stored width with it.
TEST(EditOverlayMap, LinesInsertedAndErasedAlongEitherAxis)
{
    struct Case {
        const char* name;
        MapAxis axis;
        int32_t column;  // where the bookmark, row height and column width of cell (3, 3) stand after the insert
        int32_t row;
    } const cases[] = {{"rows", MapAxis::kRows, 3, 5}, {"columns", MapAxis::kColumns, 5, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditOverlay overlay;
        ASSERT_TRUE(overlay.ActivateMap(4, 4));
        // These are set at grid (3, 3) before the insert. Two lines inserted at 2 push position 3
        // to 5 along the chosen axis only.
        overlay.AddBookmark(3, 3);
        overlay.SetRowHeight(3, 40);
        overlay.SetColumnWidth(3, 70);

        std::vector<int32_t> identities;
        // The identities of the new lines are returned in grid order.
        ASSERT_TRUE(overlay.InsertLines(c.axis, 2, 2, &identities));
        EXPECT_EQ(identities, (std::vector<int32_t>{-1, -2}));
        {
            const EditOverlay::Reader edits = overlay.Read();
            const bool rows = c.axis == MapAxis::kRows;
            EXPECT_EQ(rows ? edits.RowIdentity(2) : edits.ColumnIdentity(2), -1);
            EXPECT_EQ(rows ? edits.RowIdentity(3) : edits.ColumnIdentity(3), -2);
            EXPECT_EQ(rows ? edits.ColumnIdentity(2) : edits.RowIdentity(2), 2) << "the other axis stays";
        }
        EXPECT_TRUE(overlay.HasBookmarkAt(c.column, c.row));
        EXPECT_EQ(overlay.RowHeight(c.row), 40);
        EXPECT_EQ(overlay.ColumnWidth(c.column), 70);
        // Identity -1 names an inserted row or an inserted column, depending on the axis. The
        // width survives the erase only when -1 was a row.
        overlay.SetInsertedColumnWidth(-1, 9);

        bool bookmarksChanged = false;
        // Erasing the two inserted lines moves everything keyed by position back to (3, 3), and
        // the call reports that bookmarks moved.
        ASSERT_TRUE(overlay.EraseLines(c.axis, 2, 2, &bookmarksChanged));
        EXPECT_TRUE(bookmarksChanged);
        EXPECT_TRUE(overlay.HasBookmarkAt(3, 3));
        EXPECT_EQ(overlay.RowHeight(3), 40);
        EXPECT_EQ(overlay.ColumnWidth(3), 70);
        EXPECT_EQ(overlay.InsertedColumnWidth(-1), c.axis == MapAxis::kColumns ? 0 : 9)
            << "a width stored for an inserted column goes with that column only";
        EXPECT_FALSE(overlay.EraseLines(c.axis, 4, 2)) << "passes the end";
    }
}

TEST(EditOverlayMap, ReorderingMovesIdentitiesWidthsAndBookmarksWithoutChaining)
{
    EditOverlay overlay;
    EXPECT_FALSE(overlay.ReorderColumns({1})) << "inactive";
    ASSERT_TRUE(overlay.ActivateMap(5, 3));
    // Index 0 of the column map is not reordered, so a width at 0 stays at 0.
    overlay.SetColumnWidth(0, 70);
    overlay.SetColumnWidth(3, 120);
    overlay.AddBookmark(2, 3);
    overlay.AddBookmark(2, 1);
    overlay.AddBookmark(4, 2);

    struct Refused {
        const char* name;
        std::vector<int32_t> order;
    } const refused[] = {{"too few", {3, 1}}, {"too many", {3, 1, 2, 4}}, {"repeated", {3, 3, 1}}, {"zero", {0, 1, 2}}};
    for (const Refused& r : refused) {
        EXPECT_FALSE(overlay.ReorderColumns(r.order)) << r.name;
        EXPECT_EQ(overlay.Read().Map().columnMap, (std::vector<int32_t>{0, 1, 2, 3})) << r.name;
    }

    // Column 3 moves to position 1, so its width of 120 moves to key 1 and its bookmark at row 2
    // moves to column 1. Column 1's bookmark moves to 2 and is not carried on to 3.
    ASSERT_TRUE(overlay.ReorderColumns({3, 1, 2}));
    const EditOverlay::Reader edits = overlay.Read();
    EXPECT_EQ(edits.Map().columnMap, (std::vector<int32_t>{0, 3, 1, 2}));
    EXPECT_EQ(edits.ColumnWidths(), (SizeMap{{0, 70}, {1, 120}}));
    const CBookmarks& marks = edits.Bookmarks();
    ASSERT_EQ(marks.Count(), 3);
    EXPECT_TRUE(marks.HasBookmarkAt(1, 2)) << "from column 3";
    EXPECT_TRUE(marks.HasBookmarkAt(2, 2)) << "from column 1, not moved on to column 3";
    EXPECT_TRUE(marks.HasBookmarkAt(3, 4));
    EXPECT_EQ(marks.At(0).column, 1) << "kept in (row, column) order, so the lookup's binary search holds";
}

TEST(EditOverlayMap, UndoingEveryEditRestoresTheStateBeforeTheFirstStructuralEdit)
{
    EditOverlay overlay;
    overlay.AddBookmark(6, 1);
    overlay.SetRowHeight(5, 30);
    std::string text = "kept?";
    overlay.WriteCell(1, 1, text, CellQuoting::StoredForm());
    // With no map active there are no counts to return, but cell edits are still dropped while
    // sizes stay.
    EXPECT_FALSE(overlay.UndoAllEdits().has_value()) << "no structural edit: no counts to restore";
    EXPECT_FALSE(overlay.HasEdits());
    EXPECT_EQ(overlay.RowHeight(5), 30) << "sizes set without a structural edit stay";

    // Activation records the bookmark at row 6 and the height of row 5, and undoing everything
    // returns to exactly this state.
    ASSERT_TRUE(overlay.ActivateMap(10, 2));
    ASSERT_TRUE(overlay.InsertMapEntries(MapAxis::kRows, 5, 3));
    overlay.RemoveBookmark(1, 6);
    overlay.AddBookmark(9, 1);
    overlay.EraseRowHeight(5);
    overlay.SetRowHeight(8, 30);
    overlay.SetRowHeight(0, 25);
    overlay.SetRecordIdColumn(-4);
    // The returned counts are the ones passed to ActivateMap. Bookmarks, row heights including row
    // 0, the map and transformations all go back to their state at activation.
    const std::optional<EditOverlay::SavedCounts> counts = overlay.UndoAllEdits();
    ASSERT_TRUE(counts.has_value());
    EXPECT_EQ(counts->rows, 10);
    EXPECT_EQ(counts->columns, 2);
    EXPECT_FALSE(overlay.MapActive());
    EXPECT_TRUE(overlay.HasBookmarkAt(1, 6));
    EXPECT_FALSE(overlay.HasBookmarkAt(1, 9));
    EXPECT_EQ(overlay.RowHeight(5), 30);
    EXPECT_FALSE(overlay.RowHeight(8).has_value());
    EXPECT_FALSE(overlay.RowHeight(0).has_value()) << "the header strip's height goes too";
    EXPECT_FALSE(overlay.HasTransformations());
    ASSERT_TRUE(overlay.ActivateMap(10, 2));
    ASSERT_TRUE(overlay.InsertMapEntries(MapAxis::kRows, 1, 1));
    EXPECT_EQ(overlay.Read().RowIdentity(1), -1) << "identities start again";
}

TEST(EditOverlayTransformations, ACaseColumnIsInOneListOnly)
{
    EditOverlay overlay;
    EXPECT_FALSE(overlay.HasTransformations());
    // Setting a case moves the column out of any other case list, and setting the same case twice
    // keeps one entry.
    overlay.SetCaseColumn(3, CCustom810::CaseKind::kUpper);
    overlay.SetCaseColumn(3, CCustom810::CaseKind::kLower);
    overlay.SetCaseColumn(3, CCustom810::CaseKind::kLower);
    overlay.SetCaseColumn(4, CCustom810::CaseKind::kProper);
    {
        const EditOverlay::Reader edits = overlay.Read();
        EXPECT_TRUE(edits.CaseColumns().upperColumns.empty());
        EXPECT_EQ(edits.CaseColumns().lowerColumns, std::vector<int32_t>{3});
        EXPECT_EQ(edits.CaseColumns().CaseOf(4), CCustom810::CaseKind::kProper);
    }
    // kNoCase removes the column from every list.
    overlay.SetCaseColumn(3, CCustom810::CaseKind::kNoCase);
    overlay.SetCaseColumn(4, CCustom810::CaseKind::kNoCase);
    EXPECT_FALSE(overlay.HasTransformations());
    // A record id column counts as a transformation on its own.
    overlay.SetRecordIdColumn(-1);
    EXPECT_TRUE(overlay.HasTransformations());
    overlay.ClearTransformations();
    EXPECT_FALSE(overlay.HasTransformations());
}

// A writer stores cells, moves the map, sizes and bookmarks the way a fill or paste worker does, while
// painting threads read. Every text the writer stores is n copies of the letter 'a' + n, so a reader
// that sees a text torn by a concurrent write notices; the thread sanitizer build checks the locking.
TEST(EditOverlayThreads, ReadersBesideAWriterSeeWholeValues)
{
    EditOverlay overlay;
    ASSERT_TRUE(overlay.ActivateMap(100, 10));
    // 3000 writes, with every 100th write (i = 0, 100, …, 2900) also inserting a row. That makes
    // 30 inserts in all.
    constexpr int kWrites = 3000;
    std::atomic<int> written{0};
    std::atomic<bool> writerDone{false};

    std::thread writer([&] {
        for (int i = 0; i < kWrites; ++i) {
            // n runs from 1 to 20, and the letter is derived from n, so a reader can recheck a
            // text from its length alone.
            const int n = 1 + i % 20;
            std::string text(static_cast<size_t>(n), static_cast<char>('a' + n));
            overlay.WriteCell(1 + i % 10, 1 + i % 100, text, CellQuoting::StoredForm());
            if (i % 100 == 0) {
                overlay.InsertMapEntries(MapAxis::kRows, 1, 1);
                overlay.AddBookmark(1 + i % 100, 1 + i % 10);
                overlay.SetColumnWidth(i % 10, i);
            }
            ++written;
        }
        writerDone = true;
    });
    // Like painting, a reader makes a pass when something changed, not back to back: a reader-preferring
    // lock held by busy readers without a break would keep the writer out.
    auto reader = [&] {
        // Starting at -1 lets a reader make its first pass as soon as any write has counted.
        int seen = -1;
        while (!writerDone.load()) {
            const int now = written.load();
            if (now == seen) {
                std::this_thread::yield();
                continue;
            }
            seen = now;
            {
                // The views returned by FindEdit are used only inside this block, while the Reader
                // exists.
                const EditOverlay::Reader edits = overlay.Read();
                for (int32_t row = 1; row <= 100; ++row) {
                    const std::optional<std::string_view> text = edits.FindEdit(edits.RowIdentity(row),
                                                                                edits.ColumnIdentity(1));
                    if (text) {
                        ASSERT_FALSE(text->empty());
                        const char letter = static_cast<char>('a' + text->size());
                        ASSERT_EQ(text->find_first_not_of(letter), std::string::npos) << *text;
                    }
                }
            }
            // These overlay calls come after the Reader's block has closed.
            overlay.HasBookmarkAt(1, 1);
            overlay.ColumnWidth(3);
            // EditAt returns a copy, so it is checked the same way after the call.
            const std::optional<std::string> copy = overlay.EditAt(2, 2);
            if (copy) {
                ASSERT_EQ(copy->find_first_not_of(static_cast<char>('a' + copy->size())), std::string::npos);
            }
        }
    };
    std::vector<std::thread> readers;
    readers.reserve(3);
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back(reader);
    }
    writer.join();
    for (std::thread& t : readers) {
        t.join();
    }
    // The header slot plus 100 rows plus 30 inserted rows gives 131.
    EXPECT_EQ(overlay.Read().Map().rowMap.size(), 101u + kWrites / 100);
}

}  // namespace
