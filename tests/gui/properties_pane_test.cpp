// The File Properties pane on its own: what its rows show for a document, which refreshes it takes, and
// how its bookmark rows find their bookmarks again.
#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "engine/common/string_utils.h"
#include "engine/document/document_properties.h"
#include "engine/document/vantrel_doc.h"
#include "shell/properties_pane.h"

namespace {

// Documents that were never opened: the pane reads only their members.
struct PaneFixture {
    // Members are built in declaration order, so `docs` exists before `pane` takes this lookup.
    // The lookup walks `docs` one by one and gives nullptr for an id it does not hold, so the pane
    // only ever reaches documents made by Add.
    PaneFixture()
        : pane([this](DocumentId id) -> CVantrelDoc* {
              for (const auto& doc : docs) {
                  if (doc->DocumentId() == id) {
                      return doc.get();
                  }
              }
              return nullptr;
          })
    {
    }

    // Each document sits behind a unique_ptr, so the reference returned here stays valid when
    // later Adds grow the vector; tests keep two such references at once.
    CVantrelDoc& Add()
    {
        docs.push_back(std::make_unique<CVantrelDoc>());
        return *docs.back();
    }

    // Column 1 of a general row holds its value; column 0 holds the row's name.
    QString Value(int row) const { return pane.GeneralItem(row)->text(1); }

    // Declared before `pane`, so the pane is destroyed first and never outlives a document its
    // lookup could return.
    std::vector<std::unique_ptr<CVantrelDoc>> docs;
    CPropertiesWnd pane;
};

}  // namespace

// A scan that is not complete shows its row count with a trailing "...", while counts cut at a
// limit end in "+".
TEST(PropertiesPane, CountsShowTheScanAndTheLimits)
{
    PaneFixture f;
    CVantrelDoc& doc = f.Add();
    doc.fileIndex.Write()->scanComplete = false;
    doc.fileIndex.Write()->rowCount = 12345;
    doc.fileIndex.Write()->columnCount = 4;
    f.pane.ShowDocument(&doc);
    EXPECT_EQ(f.Value(CPropertiesWnd::kRows).toStdString(), FormatWithThousands(12345) + "...");
    EXPECT_EQ(f.Value(CPropertiesWnd::kScanStatus), "Partial");

    // The scan's reports: running, then cut at the row limit.
    f.pane.SetScanStatusProperty(doc, "Running");
    EXPECT_EQ(f.Value(CPropertiesWnd::kScanStatus), "Running");
    // 2,000,000,000 still fits in an int32_t, whose largest value is 2,147,483,647, so the row
    // count passes without overflow.
    f.pane.RefreshRowColumnProperties(doc, 2000000000, true, true, 2000000, true);
    EXPECT_EQ(f.Value(CPropertiesWnd::kRows).toStdString(), FormatWithThousands(2000000000) + "+");
    EXPECT_EQ(f.Value(CPropertiesWnd::kColumns).toStdString(), FormatWithThousands(2000000) + "+");

    // A join's output keeps its counts until the join completes.
    doc.operationCode = OP_JOIN_FILES;
    // While the operation code is OP_JOIN_FILES, this refresh with 5 rows leaves the row value at
    // the earlier "2,000,000,000+" text.
    f.pane.RefreshRowColumnProperties(doc, 5, true, false, 2, false);
    EXPECT_EQ(f.Value(CPropertiesWnd::kRows).toStdString(), FormatWithThousands(2000000000) + "+");
    doc.operationCode = OP_NONE;
}

// The third rule row, RuleItem(2), changes both its name and its value with the rule's type:
// "Delimiter" for no delimiter or a character, "Delimiting text" for a text delimiter, and
// "Widths" for fixed widths.
TEST(PropertiesPane, RuleRowsNameTheSeparatorByKind)
{
    struct Case {
        CParsingRule rule;
        const char* rowName;
        const char* value;
    };
    const Case cases[] = {
        {CParsingRule(true, kTypeNameNotDelimited, "", "*", 0, "{none}", 0, 0), "Delimiter", ""},
        {CParsingRule(true, kTypeNameCharDelimited, ";", "*", 0, "{none}", 0, 0), "Delimiter", ";"},
        {CParsingRule(true, kTypeNameTextDelimited, "::", "*", 0, "{none}", 0, 0), "Delimiting text", "::"},
        {CParsingRule(true, kTypeNameFixedWidths, "2,8", "*", 0, "{none}", 0, 0), "Widths", "2,8"},
    };
    PaneFixture f;
    CVantrelDoc& doc = f.Add();
    f.pane.ShowDocument(&doc);
    for (const Case& c : cases) {
        // Assigning a new rule shows nothing by itself; only RefreshRuleProperties rewrites the
        // rows.
        doc.rule = c.rule;
        f.pane.RefreshRuleProperties(doc);
        EXPECT_EQ(f.pane.RuleItem(2)->text(0), c.rowName);
        EXPECT_EQ(f.pane.RuleItem(2)->text(1), c.value);
    }
    // Clearing puts the third row's name back to "Delimiter" and empties the values.
    f.pane.ClearDocumentProperties();
    EXPECT_EQ(f.pane.RuleItem(2)->text(0), "Delimiter");
    EXPECT_EQ(f.pane.RuleItem(1)->text(1), "");
}

// Each rule row has its "..." button, which runs Set Delimiter for the shown document; with no document
// shown the button does nothing.
TEST(PropertiesPane, RuleRowButtonsSetTheDelimiterOfTheShownDocument)
{
    PaneFixture f;
    CVantrelDoc& doc = f.Add();
    std::vector<DocumentId> asked;
    f.pane.onSetParsingRule = [&](DocumentId id) { asked.push_back(id); };
    // The pane is sized and shown before its buttons are clicked, as a user's pane is.
    f.pane.resize(300, 500);
    f.pane.show();
    f.pane.ShowDocument(&doc);
    auto* tree = f.pane.findChild<QTreeWidget*>();
    ASSERT_NE(tree, nullptr);
    // Rule rows 1 through 5 each carry a widget in column 1 with one "..." button. `asked` is
    // cleared after each row, so the size check proves that each click calls onSetParsingRule
    // exactly once, with the shown document's id.
    for (int row = 1; row <= 5; ++row) {
        QWidget* cell = tree->itemWidget(f.pane.RuleItem(row), 1);
        ASSERT_NE(cell, nullptr) << row;
        auto* button = cell->findChild<QToolButton*>();
        ASSERT_NE(button, nullptr) << row;
        EXPECT_EQ(button->text(), "...");
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(asked.size(), 1u) << row;
        EXPECT_EQ(asked[0], doc.DocumentId());
        asked.clear();
    }
    f.pane.ClearDocumentProperties();
    // After ClearDocumentProperties no document is shown, so the click calls nothing.
    QTest::mouseClick(tree->itemWidget(f.pane.RuleItem(1), 1)->findChild<QToolButton*>(), Qt::LeftButton);
    EXPECT_TRUE(asked.empty());
}

TEST(PropertiesPane, RefreshesForAnotherDocumentChangeNothing)
{
    PaneFixture f;
    CVantrelDoc& shown = f.Add();
    CVantrelDoc& other = f.Add();
    shown.SetPathName("/data/shown.csv");
    other.SetPathName("/data/other.csv");
    // `other` has a bookmark, so the two bookmark calls below would add a row if the pane did not
    // check which document they are for.
    ASSERT_TRUE(other.overlay.AddBookmark(2, 2));
    f.pane.ShowDocument(&shown);
    f.pane.RefreshDocumentProperties(other);
    f.pane.SetScanStatusProperty(other, "Running");
    f.pane.RefreshRowColumnProperties(other, 99, true, false, 9, false);
    f.pane.AddBookmarkProperty(other, 2, 2);
    f.pane.AddBookmarkProperties(other);
    EXPECT_EQ(f.Value(CPropertiesWnd::kFileName), "/data/shown.csv");
    // A fresh document that was never scanned shows "Done" and 0 rows; none of the calls for
    // `other` changed that.
    EXPECT_EQ(f.Value(CPropertiesWnd::kScanStatus), "Done");
    EXPECT_EQ(f.Value(CPropertiesWnd::kRows), "0");
    EXPECT_EQ(f.pane.BookmarksGroup()->childCount(), 0);
}

TEST(PropertiesPane, BookmarkRowsKeepTheirCellAndFindTheirBookmarkAgain)
{
    PaneFixture f;
    CVantrelDoc& doc = f.Add();
    // The first argument is the one that FindBookmarkProperty, FormatBookmarkCoords and the jump's
    // row take first.
    ASSERT_TRUE(doc.overlay.AddBookmark(7, 3));
    ASSERT_TRUE(doc.overlay.AddBookmark(1234, 1));
    f.pane.ShowDocument(&doc);
    ASSERT_EQ(f.pane.BookmarksGroup()->childCount(), 2);
    QTreeWidgetItem* row = f.pane.FindBookmarkProperty(1234, 1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(0).toStdString(), FormatBookmarkCoords(1234, 1));
    // A match needs both coordinates; the only bookmark with 7 is at (7, 3).
    EXPECT_EQ(f.pane.FindBookmarkProperty(7, 1), nullptr);

    // A double-click on the coordinates asks for the cell of that document.
    std::vector<std::tuple<DocumentId, int32_t, int32_t>> jumps;
    f.pane.onGoToBookmark = [&](DocumentId id, int32_t r, int32_t c) { jumps.emplace_back(id, r, c); };
    // Emitting the tree's signal directly stands for a double-click on column 0, the coordinates.
    emit f.pane.Grid()->itemDoubleClicked(row, 0);
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_EQ(jumps[0], std::make_tuple(doc.DocumentId(), 1234, 1));

    // The bookmark went away (Remove All, a structural edit): the row's edit writes nowhere, and the
    // other bookmark keeps its label.
    ASSERT_TRUE(doc.overlay.RemoveBookmark(1, 1234));
    row->setText(1, "stale");
    f.pane.FindBookmarkProperty(7, 3)->setText(1, "kept");
    // The flag is cleared first, so the check below shows that the commit itself marked the
    // document changed.
    doc.context.SetChanged(false);
    // Only rows whose bookmark still exists are written back, so "stale" is dropped and one
    // property is left.
    f.pane.CommitBookmarkLabels(doc);
    const std::vector<BookmarkProperty> left = TakeBookmarkProperties(doc);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].label, "kept");
    EXPECT_TRUE(doc.context.changed);

    // A new bookmark's row is appended, selected and found.
    ASSERT_TRUE(doc.overlay.AddBookmark(3, 3));
    // The overlay gets the bookmark first; the pane only adds a row for it, then appends that row
    // and makes it current.
    f.pane.AddBookmarkProperty(doc, 3, 3);
    ASSERT_NE(f.pane.FindBookmarkProperty(3, 3), nullptr);
    EXPECT_EQ(f.pane.Grid()->currentItem(), f.pane.FindBookmarkProperty(3, 3));
}

TEST(PropertiesPane, ClosingTheShownDocumentEmptiesThePaneAfterItsLabelsAreStored)
{
    PaneFixture f;
    CVantrelDoc& doc = f.Add();
    doc.SetPathName("/data/a.csv");
    ASSERT_TRUE(doc.overlay.AddBookmark(5, 5));
    f.pane.ShowDocument(&doc);
    f.pane.FindBookmarkProperty(5, 5)->setText(1, "total");
    // Switching away from a document first stores the labels typed into its rows into it, then
    // empties the pane.
    f.pane.ShowDocument(nullptr);  // what closing the shown document does
    EXPECT_EQ(TakeBookmarkProperties(doc)[0].label, "total");
    // Id 0 stands for no shown document.
    EXPECT_EQ(f.pane.ShownDocument(), 0u);
    EXPECT_EQ(f.Value(CPropertiesWnd::kFileName), "");
    EXPECT_EQ(f.pane.BookmarksGroup()->childCount(), 0);
    EXPECT_EQ(f.pane.FindBookmarkProperty(5, 5), nullptr);
}

TEST(PropertiesPane, LabelsGoToTheirOwnDocumentWhenBothHaveABookmarkOnTheSameCell)
{
    PaneFixture f;
    CVantrelDoc& a = f.Add();
    CVantrelDoc& b = f.Add();
    ASSERT_TRUE(a.overlay.AddBookmark(4, 2));
    ASSERT_TRUE(b.overlay.AddBookmark(4, 2));
    f.pane.ShowDocument(&a);
    f.pane.FindBookmarkProperty(4, 2)->setText(1, "in a");
    // Showing `b` stores "in a" into `a`; `b`'s row for the same cell starts with the default
    // label "Bookmark".
    f.pane.ShowDocument(&b);
    EXPECT_EQ(TakeBookmarkProperties(a)[0].label, "in a");
    EXPECT_EQ(TakeBookmarkProperties(b)[0].label, "Bookmark");
    EXPECT_EQ(f.pane.FindBookmarkProperty(4, 2)->text(1), "Bookmark");

    // A refresh of the shown document keeps what was typed into its rows.
    f.pane.FindBookmarkProperty(4, 2)->setText(1, "in b");
    // Refreshing the shown document commits the typed label before it rebuilds the rows, so "in b"
    // is both kept on screen and stored in `b`.
    f.pane.RefreshDocumentProperties(b);
    EXPECT_EQ(f.pane.FindBookmarkProperty(4, 2)->text(1), "in b");
    EXPECT_EQ(TakeBookmarkProperties(b)[0].label, "in b");
}
