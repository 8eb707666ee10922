// The File Properties pane: a two-column list of what the shown document is (file, scan, counts), how it
// is split (its parsing rule) and its bookmarks, with a description of the selected row below.
#pragma once

#include <QLabel>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <map>
#include <utility>

#include "engine/document/document_id.h"
#include "shell/main_frame.h"

class CVantrelDoc;

// Lives in the main frame's "File Properties" dock. Shows at most one document, the shown document,
// named by its id: the pane never keeps a pointer to a document, so a refresh that comes after the
// document closed finds nothing and changes nothing. Bookmark rows keep their cell and find their
// bookmark again whenever they need it. Every operation that takes a document does nothing unless it
// is the shown one. UI thread only.
class CPropertiesWnd : public QWidget, public PropertiesPaneRef {
    Q_OBJECT
public:
    // Row indexes of the "General" group and of the "Delimitation Rule" group.
    enum GeneralRow { kFileName, kFileSize, kScanStatus, kRows, kColumns, kUniform, kLineEnding, kGeneralRows };
    static constexpr int kRuleRows = 7;
    // Item data roles: the kind of a row, and the cell a bookmark row names.
    static constexpr int kKindRole = Qt::UserRole + 1;
    static constexpr int kBookmarkRowRole = Qt::UserRole + 2;
    static constexpr int kBookmarkColumnRole = Qt::UserRole + 3;
    static constexpr int kDocumentRole = Qt::UserRole + 4;
    enum RowKind { kPlainRow, kRuleRow, kBookmarkRow };

    // findDocument gives the open document of an id, or null once it has closed.
    explicit CPropertiesWnd(std::function<CVantrelDoc*(DocumentId)> findDocument, QWidget* parent = nullptr);

    // A rule row was clicked on its button or double-clicked: Set Delimiter for that document.
    std::function<void(DocumentId)> onSetParsingRule;
    // A bookmark row was double-clicked: the active view goes to the cell when its document is that
    // document and still has a bookmark there.
    std::function<void(DocumentId, int32_t row, int32_t column)> onGoToBookmark;

    // The shown document changes: the labels edited for the one shown until now are written back first,
    // then the pane is filled for `doc`. Null empties the pane: so it goes when the shown document closes
    // (its labels stored before the side-car is written).
    void ShowDocument(CVantrelDoc* doc);
    DocumentId ShownDocument() const override { return shown_; }

    void RefreshDocumentProperties(CVantrelDoc& doc);
    void RefreshRuleProperties(CVantrelDoc& doc);
    void RefreshRowColumnProperties(CVantrelDoc& doc, int64_t rows, bool scanComplete, bool rowLimit, int64_t columns,
                                    bool columnLimit);
    void RefreshUniformProperty(CVantrelDoc& doc);
    void RefreshLineEndingProperty(CVantrelDoc& doc);
    void SetScanStatusProperty(CVantrelDoc& doc, const QString& text);
    // Appends the row of a new bookmark, selects it and scrolls it into view.
    void AddBookmarkProperty(CVantrelDoc& doc, int32_t row, int32_t column);
    void AddBookmarkProperties(CVantrelDoc& doc);
    void RemoveBookmarkProperties(CVantrelDoc& doc);
    // The bookmark row of the cell, or null (a lookup in a map of the rows, not a walk over them).
    QTreeWidgetItem* FindBookmarkProperty(int32_t row, int32_t column) const;
    // Writes back every label edited in place whose text differs from its bookmark's label.
    void CommitBookmarkLabels(CVantrelDoc& doc);
    // Empties every row; no document is shown any more.
    void ClearDocumentProperties();

    // PropertiesPaneRef (the main frame's completions)
    void RefreshRowColumnProperties(DocumentRef& document) override;
    void RefreshRuleProperties(DocumentRef& document) override;
    void RebuildBookmarkProperties(DocumentRef& document) override;
    void SetFileSize(DocumentRef& document, std::uint64_t bytes) override;

    QTreeWidget* Grid() const { return grid_; }
    QLabel* Description() const { return description_; }
    QTreeWidgetItem* GeneralItem(int row) const { return general_[row]; }
    QTreeWidgetItem* RuleItem(int row) const { return rule_[row]; }
    QTreeWidgetItem* BookmarksGroup() const { return bookmarks_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // The list's branch arrows are drawn in the window's text colour but on the list's base: under a dark
    // look they would vanish, so the list takes its base and text colours as its window colours.
    void MatchBranchColour();
    CVantrelDoc* Shown(const CVantrelDoc& doc) const;
    CVantrelDoc* ShownOf(DocumentRef& document) const;
    static QTreeWidgetItem* AddRow(QTreeWidgetItem* group, const char* name, const char* description);
    // The "..." button at the right of a rule row's value, which runs Set Delimiter.
    void AddRuleButton(QTreeWidgetItem* item);
    QTreeWidgetItem* MakeBookmarkItem(int32_t row, int32_t column, const std::string& label) const;
    static void SetValue(QTreeWidgetItem* item, const std::string& text);
    void OnItemActivated(QTreeWidgetItem* item) const;
    void ShowDescription(QTreeWidgetItem* item);

    std::function<CVantrelDoc*(DocumentId)> findDocument_;
    DocumentId shown_ = 0;
    QTreeWidget* grid_ = nullptr;
    QLabel* description_ = nullptr;
    QTreeWidgetItem* generalGroup_ = nullptr;
    QTreeWidgetItem* ruleGroup_ = nullptr;
    QTreeWidgetItem* bookmarks_ = nullptr;
    QTreeWidgetItem* general_[kGeneralRows] = {};
    QTreeWidgetItem* rule_[kRuleRows] = {};
    // The bookmark rows by (row, column): the lookups of Next, Previous and Remove Current Bookmark.
    std::map<std::pair<int32_t, int32_t>, QTreeWidgetItem*> bookmarkRows_;
};
