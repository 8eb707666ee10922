// Enabling of the document's commands over state snapshots, and the column selectors' picking rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "engine/document/document_commands.h"
#include "engine/document/vantrel_doc.h"
#include "engine/open_scan/parsing_rule.h"
#include "engine/writing/save_as_types.h"
#include "platform/ids.h"

namespace {

// A loaded, idle, unmodified comma file of 10 rows and 4 columns with nothing selected.
DocCommandFacts Loaded()
{
    // Every snapshot the tests use starts from this one. Each case then changes only what its own
    // arrange step sets, so a refused command can be traced to that change.
    DocCommandFacts f;
    f.scanComplete = true;
    f.rowCount = 10;
    f.columnCount = 4;
    // A comma rule is the baseline kind. The convert and insert-columns cases turn it into
    // kRuleNotDelimited, and the fixed-widths view stays refused for it.
    f.ruleKind = kRuleCharDelimited;
    return f;
}

// One row of the enabling table: a name printed on failure, a command id, a step that edits a
// fresh copy of Loaded(), and the enabled state expected.
struct EnablingCase {
    const char* name;
    int command;
    std::function<void(DocCommandFacts&)> arrange;
    bool enabled;
};

}  // namespace

TEST(DocumentCommands, EnablingTable)
{
    // Shared arrange steps. The lambdas that reuse them capture by reference so they can call
    // them.
    const auto modified = [](DocCommandFacts& f) { f.modified = true; };
    // Columns 1 to 4 on rows 3 and 4. With columnCount 4 this spans every column, so it counts as
    // whole rows.
    const auto wholeRows = [](DocCommandFacts& f) { f.selection = CGridSelection(1, 3, 4, 4); };
    // Column 2 on rows 1 to 10. With rowCount 10 this is the whole column.
    const auto wholeColumns = [](DocCommandFacts& f) { f.selection = CGridSelection(2, 1, 2, 10); };
    // The same cells anchored at column 4 and dragged to column 1 refuse insert rows. Yet join
    // accepts columns 3 to 2 dragged leftwards, so only some commands depend on drag direction.
    // wholeColumns spans one column, which is why join is refused with it.
    const std::vector<EnablingCase> cases = {
        {"save needs a modification", ids::ID_FILE_SAVE, [](DocCommandFacts&) {}, false},
        {"save of a modified file", ids::ID_FILE_SAVE, modified, true},
        {"save while scanning", ids::ID_FILE_SAVE,
         [](DocCommandFacts& f) {
             // Modified is set first so that save would otherwise be enabled. The refusal then
             // comes from the running scan alone.
             f.modified = true;
             f.scanState = SCAN_RUNNING;
         },
         false},
        {"save while an operation runs", ids::ID_FILE_SAVE,
         [](DocCommandFacts& f) {
             // Again modified, so the refusal comes only from the operation code.
             f.modified = true;
             f.operationCode = OP_SAVE;
         },
         false},
        {"save of the preview file", ids::ID_FILE_SAVE,
         [](DocCommandFacts& f) {
             // Modified as well, so it is the preview flag alone that keeps save off.
             f.modified = true;
             f.isPreviewFile = true;
         },
         false},
        {"save as of an unmodified file", ids::ID_FILE_SAVE_AS, [](DocCommandFacts&) {}, true},
        {"save as with an incomplete scan", ids::ID_FILE_SAVE_AS, [](DocCommandFacts& f) { f.scanComplete = false; },
         false},
        {"sort of a modified file", ids::ID_FILE_SORT, modified, false},
        {"convert of a file not split", ids::ID_FILE_CONVERT,
         [](DocCommandFacts& f) { f.ruleKind = kRuleNotDelimited; }, false},
        {"extract of the preview file", ids::ID_FILE_EXTRACT, [](DocCommandFacts& f) { f.isPreviewFile = true; }, true},
        {"undo with nothing edited", ids::ID_EDIT_CELL_CANCEL_ALL, [](DocCommandFacts&) {}, false},
        {"undo with an active map", ids::ID_EDIT_CELL_CANCEL_ALL, [](DocCommandFacts& f) { f.mapActive = true; }, true},
        {"insert rows over whole rows", ids::ID_EDIT_ADDROW_ABOVE, wholeRows, true},
        {"insert rows over a cell range", ids::ID_EDIT_ADDROW_ABOVE,
         [](DocCommandFacts& f) { f.selection = CGridSelection(1, 3, 3, 4); }, false},
        {"insert rows dragged right to left", ids::ID_EDIT_ADDROW_ABOVE,
         [](DocCommandFacts& f) { f.selection = CGridSelection(4, 3, 1, 4); }, false},
        {"insert rows past the row limit", ids::ID_EDIT_ADDROW_ABOVE,
         [&](DocCommandFacts& f) {
             // At 2,000,000,000 rows, adding the two whole rows selected (rows 1 and 2 across all
             // four columns) is refused.
             f.rowCount = 2000000000;
             f.selection = CGridSelection(1, 1, 4, 2);
         },
         false},
        {"insert a row below into an emptied map", ids::ID_EDIT_ADDROW_BELOW,
         [](DocCommandFacts& f) {
             // No rows left, but an active map still enables inserting a row below. An emptied map
             // can take rows again.
             f.rowCount = 0;
             f.mapActive = true;
         },
         true},
        {"insert columns over whole columns", ids::ID_EDIT_ADDCOLUMN_LEFT, wholeColumns, true},
        {"insert columns in a file not split", ids::ID_EDIT_ADDCOLUMN_LEFT,
         [&](DocCommandFacts& f) {
             // Same whole-column selection as the enabled case. Only the rule kind differs.
             wholeColumns(f);
             f.ruleKind = kRuleNotDelimited;
         },
         false},
        {"delete columns picked by selectors", ids::ID_EDIT_REMOVECOL, [](DocCommandFacts& f) { f.pickedColumns = 2; },
         true},
        {"delete rows under a transformation", ids::ID_EDIT_REMOVEROW,
         [&](DocCommandFacts& f) {
             // Whole rows would allow deleting. The shown transformation alone refuses it.
             wholeRows(f);
             f.transformationShown = true;
         },
         false},
        {"split one whole column", ids::ID_SPLIT_COLUMN, wholeColumns, true},
        {"join needs two columns", ids::ID_JOIN_COLUMNS, wholeColumns, false},
        {"join two whole columns", ids::ID_JOIN_COLUMNS,
         [](DocCommandFacts& f) { f.selection = CGridSelection(3, 1, 2, 10); }, true},
        {"set delimiter of a modified file", ids::ID_FILE_SCAN_SET_RULE, modified, false},
        {"reorder with every column picked", ids::ID_EXTRACTCOLS_REORDER,
         [](DocCommandFacts& f) { f.pickedColumns = 4; }, true},
        {"reorder with a column missing", ids::ID_EXTRACTCOLS_REORDER, [](DocCommandFacts& f) { f.pickedColumns = 3; },
         false},
        {"reorder during a scan", ids::ID_EXTRACTCOLS_REORDER,
         [](DocCommandFacts& f) {
             // All four columns picked would enable reorder. The running scan alone refuses it.
             f.pickedColumns = 4;
             f.scanState = SCAN_RUNNING;
         },
         false},
        {"reorder during a save", ids::ID_EXTRACTCOLS_REORDER,
         [](DocCommandFacts& f) {
             // As above, but refused by a running save instead of a scan.
             f.pickedColumns = 4;
             f.operationCode = OP_SAVE;
         },
         false},
        {"fixed widths view of a comma file", ids::ID_SHOW_FCWS, [](DocCommandFacts&) {}, false},
        {"new window during an operation", ids::ID_WINDOW_NEW, [](DocCommandFacts& f) { f.operationCode = OP_SAVE; },
         false},
        {"next edit with edits", ids::ID_EDIT_CELL_NEXT, [](DocCommandFacts& f) { f.hasEdits = true; }, true},
        {"previous edit with nothing edited", ids::ID_EDIT_CELL_PREVIOUS, [](DocCommandFacts&) {}, false},
        {"previous edit of the preview file", ids::ID_EDIT_CELL_PREVIOUS,
         [](DocCommandFacts& f) {
             // Edits exist, so the refusal comes from the preview flag alone.
             f.hasEdits = true;
             f.isPreviewFile = true;
         },
         false},
        {"previous edit with no rows left", ids::ID_EDIT_CELL_PREVIOUS,
         [](DocCommandFacts& f) {
             // Edits exist, yet with no rows left previous edit is refused.
             f.hasEdits = true;
             f.rowCount = 0;
         },
         false},
    };
    // Each case gets its own fresh copy of Loaded(), so one case's changes never carry into the
    // next.
    for (const EnablingCase& c : cases) {
        DocCommandFacts facts = Loaded();
        c.arrange(facts);
        const DocCommandState state = GetDocCommandState(c.command, facts);
        // Every command in the table must be handled. Otherwise its enabled value would say
        // nothing.
        EXPECT_TRUE(state.handled) << c.name;
        EXPECT_EQ(state.enabled, c.enabled) << c.name;
    }
    // A command outside the document's set comes back unhandled, leaving it to other handlers.
    EXPECT_FALSE(GetDocCommandState(ids::ID_FILE_OPEN, Loaded()).handled) << "not a document command";
}

TEST(DocumentCommands, OnlyLoadedIdleSavedDocumentsAreReadableByOthers)
{
    // What the two-file commands offer and check again at OK: anything still changing its index, busy,
    // read by another run, modified or the preview is left out.
    const std::vector<std::pair<const char*, std::function<void(DocCommandFacts&)>>> refused = {
        {"still scanning", [](DocCommandFacts& f) { f.scanState = SCAN_RUNNING; }},
        {"scan not complete", [](DocCommandFacts& f) { f.scanComplete = false; }},
        {"an operation runs", [](DocCommandFacts& f) { f.operationCode = OP_SAVE; }},
        {"read by another run", [](DocCommandFacts& f) { f.busyReason = kInUseAsSourceText; }},
        {"a save's completion still to come", [](DocCommandFacts& f) { f.busyReason = kBusyWithOperationText; }},
        {"modified", [](DocCommandFacts& f) { f.modified = true; }},
        {"the preview file", [](DocCommandFacts& f) { f.isPreviewFile = true; }},
        {"editing disabled", [](DocCommandFacts& f) { f.editingDisabled = true; }},
        {"no rows", [](DocCommandFacts& f) { f.rowCount = 0; }},
    };
    // The baseline is readable. Each refusal below is then applied on its own to a fresh copy.
    EXPECT_TRUE(Loaded().ReadableByOthers());
    for (const auto& [name, arrange] : refused) {
        DocCommandFacts facts = Loaded();
        arrange(facts);
        EXPECT_FALSE(facts.ReadableByOthers()) << name;
    }
}

TEST(DocumentCommands, OnlySavedIdleDocumentsMayHaveTheirFileReplacedByAResult)
{
    // What the launchers of the whole-file operations keep a result off: a document whose edits would be
    // lost, or whose file a run works on, reads or is about to take in.
    const std::vector<std::pair<const char*, std::function<void(DocCommandFacts&)>>> kept = {
        {"modified", [](DocCommandFacts& f) { f.modified = true; }},
        {"still scanning", [](DocCommandFacts& f) { f.scanState = SCAN_RUNNING; }},
        {"an operation runs", [](DocCommandFacts& f) { f.operationCode = OP_EXTRACT; }},
        {"read by another run", [](DocCommandFacts& f) { f.busyReason = kInUseAsSourceText; }},
        {"a save's completion still to come", [](DocCommandFacts& f) { f.busyReason = kBusyWithOperationText; }},
    };
    // The baseline is replaceable. Each condition in the kept list alone makes it not replaceable.
    EXPECT_TRUE(Loaded().ReplaceableByResult());
    for (const auto& [name, arrange] : kept) {
        DocCommandFacts facts = Loaded();
        arrange(facts);
        EXPECT_FALSE(facts.ReplaceableByResult()) << name;
    }
    // The two checks differ. The preview flag refuses ReadableByOthers but not
    // ReplaceableByResult.
    DocCommandFacts preview = Loaded();
    preview.isPreviewFile = true;
    EXPECT_TRUE(preview.ReplaceableByResult()) << "a saved, idle file that others may not read is still replaceable";
}

TEST(DocumentCommands, CaptionsFollowTheSelection)
{
    // The delete caption is plural or singular depending on how many rows the selection spans.
    DocCommandFacts f = Loaded();
    // Rows 3 to 4 make two rows, so the caption is "Delete Rows".
    f.selection = CGridSelection(1, 3, 4, 4);
    EXPECT_EQ(GetDocCommandState(ids::ID_EDIT_REMOVEROW, f).text, "Delete Rows");
    // Row 3 alone gives the singular "Delete Row".
    f.selection = CGridSelection(1, 3, 4, 3);
    EXPECT_EQ(GetDocCommandState(ids::ID_EDIT_REMOVEROW, f).text, "Delete Row");
    // 5000 rows let the 1500-row selection lie inside the file. The count appears in the insert
    // caption with a thousands separator.
    f.rowCount = 5000;
    f.selection = CGridSelection(1, 1, 4, 1500);
    EXPECT_EQ(GetDocCommandState(ids::ID_EDIT_ADDROW, f).text, "Insert (1,500) &Empty Rows");
}

TEST(DocumentCommands, ColumnSelectorsToggleRunsFromTheLastClick)
{
    // order keeps columns in the order they were toggled on, not sorted. last holds the remembered
    // column, with 0 meaning none.
    std::vector<int32_t> order;
    int32_t last = 0;
    // A plain click toggles 3 on, giving {3}.
    ToggleColumnSelector(order, 3, false, last);
    // A shift-click from the remembered 3 toggles each column up to 6 on: 4, 5, 6.
    ToggleColumnSelector(order, 6, true, last);
    EXPECT_EQ(order, (std::vector<int32_t>{3, 4, 5, 6}));
    EXPECT_EQ(last, 0) << "a shift-click forgets the remembered column";
    // With nothing remembered, the shift-click toggles only 6, turning it off, and remembers 6.
    ToggleColumnSelector(order, 6, true, last);
    EXPECT_EQ(order, (std::vector<int32_t>{3, 4, 5})) << "then acts as a plain click";
    EXPECT_EQ(last, 6);
    // The run goes from just below the remembered 6 down to 4. Columns 5 and 4 each flip off, and
    // 6 itself is not touched again.
    ToggleColumnSelector(order, 4, true, last);
    EXPECT_EQ(order, (std::vector<int32_t>{3})) << "5 and 4, below the remembered 6, each toggled off";
    // A plain click appends 1 after 3, giving {3, 1}. A shift-click to 2 then adds 2, leaving
    // click order rather than numeric order.
    ToggleColumnSelector(order, 1, false, last);
    ToggleColumnSelector(order, 2, true, last);
    EXPECT_EQ(order, (std::vector<int32_t>{3, 1, 2}));
}

TEST(DocumentCommands, SaveAsTypesMapToSeparatorsOfTheRulesKind)
{
    // Two rules of different kinds: one character with ",", one text separator with "::".
    CParsingRule comma;
    comma.type = kRuleCharDelimited;
    comma.delimiter = ",";
    CParsingRule text;
    text.type = kRuleTextDelimited;
    text.delimiter = "::";
    struct Case {
        const CParsingRule* rule;
        const char* filter;
        std::optional<std::string> separator;
    };
    // An empty string means the type keeps the rule's own separator. nullopt means the type does
    // not fit the rule's kind, such as fixed widths for a comma rule or tab for a text rule.
    const std::vector<Case> cases = {
        {&comma, "Character delimited (,) (*.txt)", std::string()},
        {&comma, "Tab delimited (*.txt *.tsv *.tab)", std::string("<tab>")},
        {&comma, "Pipe delimited (*.txt)", std::string("|")},
        {&comma, "CSV Comma delimited (*.csv)", std::string()},
        {&comma, "Fixed Column Widths (*.txt)", std::nullopt},
        {&text, "Text delimited (*.*)", std::string()},
        {&text, "Tab delimited (*.txt *.tsv *.tab)", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SeparatorOfSaveAsFilter(*c.rule, c.filter), c.separator) << c.filter;
    }
    // The rule's own type comes first, so that the dialog proposes its extension; a separator with a type
    // of its own is offered once, under that type.
    struct TypesCase {
        const char* separator;
        std::vector<std::string> filters;
    };
    // These filter names appear in every list below, apart from the one moved to the front.
    const std::string csv = "CSV Comma delimited (*.csv)";
    const std::string tab = "Tab delimited (*.txt *.tsv *.tab)";
    const std::string space = "Space delimited (*.txt)";
    const std::string pipe = "Pipe delimited (*.txt)";
    const std::string other = "Other... (*.*)";
    // The remaining named types follow in the fixed order csv, tab, space, pipe, then other. ";"
    // has no type of its own, so two character-delimited entries naming it come first, followed by
    // all four named types.
    const std::vector<TypesCase> types = {
        {",", {csv, tab, space, pipe, other}},
        {"<tab>", {tab, csv, space, pipe, other}},
        {"<space>", {space, csv, tab, pipe, other}},
        {"|", {pipe, csv, tab, space, other}},
        {";", {"Character delimited (;) (*.txt)", "Character delimited (;) (*.*)", csv, tab, space, pipe, other}},
    };
    for (const TypesCase& c : types) {
        // A copy of the comma rule keeps the character kind. Only its separator changes per case.
        CParsingRule rule = comma;
        rule.delimiter = c.separator;
        const std::vector<std::string> filters = SaveAsFilters(rule);
        EXPECT_EQ(filters, c.filters) << c.separator;
        // The first type keeps the rule's separator.
        EXPECT_EQ(SeparatorOfSaveAsFilter(rule, filters.front()), std::string()) << c.separator;
    }
    // For a text rule the last filter is the "Other" type. The fixed-widths rule's last filter is
    // not.
    EXPECT_TRUE(IsOtherSaveAsType(SaveAsFilters(text).back()));
    EXPECT_FALSE(IsOtherSaveAsType(
        SaveAsFilters(CParsingRule(true, "Fixed column widths", "3,4", "*", 0, "{none}", 0, 0)).back()));
}
