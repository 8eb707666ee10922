// The File Properties pane: rows of the shown document's file, rule and bookmarks.
#include "shell/properties_pane.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QToolButton>
#include <QVBoxLayout>

#include "engine/common/string_utils.h"
#include "engine/document/document_properties.h"
#include "engine/document/vantrel_doc.h"

namespace {

// Pairs a row's fixed name with the text shown below the list when the row is current. Both point
// to string literals.
struct RowText {
    const char* name;
    const char* description;
};

// The order must follow the GeneralRow enum, because the constructor gives entry i to row i.
const RowText kGeneralTexts[CPropertiesWnd::kGeneralRows] = {
    {"File name", "The full path and name of the file"},
    {"File size", "The size of the file in bytes, KB, MB or GB"},
    {"Scan status", "File scan status, one of: Done, Running, Paused or Partial"},
    {"Rows", "The total number of rows in the file"},
    {"Columns", "The total number of columns in the file based on the current delimitation rule"},
    {"Uniform", "Whether or not all rows have the same number of columns"},
    {"Line ending", "One of: Windows (CRLF), Unix/Linux (LF), Other (CR), Mixed"},
};

// The constructor gives indexes 1 to 5 (Rule type through Rows to skip) a Set Delimiter button.
// Index 2's name is replaced per document by the separator name.
const RowText kRuleTexts[CPropertiesWnd::kRuleRows] = {
    {"Assigned by", "Whether the delimitation rule was assigned by Vantrel or by the User"},
    {"Rule type", "One of: Character delimited, Text delimited, Fixed column widths, Not delimited"},
    {"Delimiter", "The delimiter or fixed column widths that separate each field in the file"},
    {"Consecutive", "Yes if consecutive delimiters are to be treated as one"},
    {"Text qualifier", "If specified, the character that encloses values in the file"},
    {"Rows to skip", "If specified, the number of rows to skip at the top and/or bottom of the file"},
    {"File mask", "If specified, the file name mask that limits the files to which this delimitation rule apply to"},
};

constexpr const char* kBookmarkDescription =
    "Bookmark coords and label (double-click coords to go to, or click label to edit)";
// This role holds a row's description. It is kept apart from the header's roles, UserRole+1 to +4.
constexpr int kDescriptionRole = Qt::UserRole + 10;

// Texts of the document are bytes; the pane shows them as UTF-8 (a path or a label the user typed).
QString ToText(const std::string& text)
{
    // The explicit size keeps any embedded zero bytes in the text.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Builds the list once. It has three groups with fixed General and rule rows, and an empty
// Bookmarks group filled per document. A description label sits below.
CPropertiesWnd::CPropertiesWnd(std::function<CVantrelDoc*(DocumentId)> findDocument, QWidget* parent)
    : QWidget(parent), findDocument_(std::move(findDocument))
{
    setObjectName("PropertiesWnd");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    grid_ = new QTreeWidget(this);
    grid_->setObjectName("PropertiesGrid");
    grid_->setColumnCount(2);
    grid_->setHeaderHidden(true);
    grid_->setRootIsDecorated(true);
    grid_->setAlternatingRowColors(false);
    grid_->setUniformRowHeights(true);
    // Nothing opens an editor by itself. Only the click handler below opens a bookmark label's
    // editor.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    grid_->header()->setStretchLastSection(true);
    layout->addWidget(grid_, 1);
    description_ = new QLabel(this);
    description_->setObjectName("PropertiesDescription");
    description_->setWordWrap(true);
    description_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    description_->setMargin(4);
    description_->setFrameShape(QFrame::StyledPanel);
    // Three lines of text, as the description area of a property list has.
    description_->setMinimumHeight(description_->fontMetrics().lineSpacing() * 3 + 10);
    layout->addWidget(description_);

    generalGroup_ = new QTreeWidgetItem(grid_, QStringList{"General"});
    for (int i = 0; i < kGeneralRows; ++i) {
        general_[i] = AddRow(generalGroup_, kGeneralTexts[i].name, kGeneralTexts[i].description);
    }
    ruleGroup_ = new QTreeWidgetItem(grid_, QStringList{"Delimitation Rule"});
    for (int i = 0; i < kRuleRows; ++i) {
        rule_[i] = AddRow(ruleGroup_, kRuleTexts[i].name, kRuleTexts[i].description);
        // Rows 0 and 6 stay plain, so activating them does nothing even after a document id is
        // stored on them.
        if (i >= 1 && i <= 5) {
            // Activation still needs a document id on the row. That id is set only by
            // RefreshRuleProperties.
            rule_[i]->setData(0, kKindRole, kRuleRow);
            rule_[i]->setToolTip(1, "Double-click to set the delimiter");
            AddRuleButton(rule_[i]);
        }
    }
    bookmarks_ = new QTreeWidgetItem(grid_, QStringList{"Bookmarks"});
    // Groups carry only ItemIsEnabled, so they cannot be selected. A group has no parent, so
    // ShowDescription empties the label for it.
    for (QTreeWidgetItem* group : {generalGroup_, ruleGroup_, bookmarks_}) {
        QFont bold = group->font(0);
        bold.setBold(true);
        group->setFont(0, bold);
        group->setFirstColumnSpanned(true);
        group->setFlags(Qt::ItemIsEnabled);
        group->setExpanded(true);
    }

    // The names are fixed: their column is as wide as the longest of them.
    grid_->resizeColumnToContents(0);
    MatchBranchColour();

    connect(grid_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem*) { ShowDescription(item); });
    connect(grid_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        // A double-click on a label starts its editing (the single click did); on the coords it jumps.
        if (item->data(0, kKindRole).toInt() == kBookmarkRow && column == 1) {
            return;
        }
        OnItemActivated(item);
    });
    // With edit triggers off, this single click on a bookmark label's value column is what opens
    // its editor.
    connect(grid_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        if (item->data(0, kKindRole).toInt() == kBookmarkRow && column == 1) {
            grid_->editItem(item, 1);
        }
    });
}

void CPropertiesWnd::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A palette change, such as a switch between light and dark looks, would otherwise leave the
    // list on the old colours.
    if (event->type() == QEvent::PaletteChange) {
        MatchBranchColour();
    }
}

void CPropertiesWnd::MatchBranchColour()
{
    // Starts from the pane's own palette, so roles not set here keep following it.
    QPalette own = palette();
    own.setColor(QPalette::Window, own.color(QPalette::Base));
    own.setColor(QPalette::WindowText, own.color(QPalette::Text));
    own.setColor(QPalette::Disabled, QPalette::WindowText, own.color(QPalette::Disabled, QPalette::Text));
    grid_->setPalette(own);
}

// New rows start with an empty value and are selectable but not editable. The description text is
// stored on the item for ShowDescription.
QTreeWidgetItem* CPropertiesWnd::AddRow(QTreeWidgetItem* group, const char* name, const char* description)
{
    auto* item = new QTreeWidgetItem(group, QStringList{name, QString()});
    item->setData(0, kKindRole, kPlainRow);
    item->setData(0, kDescriptionRole, QString(description));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

void CPropertiesWnd::AddRuleButton(QTreeWidgetItem* item)
{
    // The value shows through the cell's transparent widget; the button sits at its right end.
    auto* cell = new QWidget(grid_);
    // The cell spans the value column. A stretch pushes the button to the right, and the
    // translucent background lets the item's text stay visible.
    cell->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    auto* button = new QToolButton(cell);
    button->setObjectName("RuleButton");
    button->setText("...");
    button->setToolTip("Set Delimiter");
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(false);
    // The button is sized from the list's font. For a font height of 14 it is 16 pixels high and
    // 20 wide.
    const int side = grid_->fontMetrics().height() + 2;
    button->setFixedSize(side + 4, side);
    row->addWidget(button);
    grid_->setItemWidget(item, 1, cell);
    // `item` is captured raw. Rule rows are created once and never deleted, so the pointer stays
    // valid. Making the row current first shows its description before Set Delimiter runs.
    connect(button, &QToolButton::clicked, this, [this, item] {
        grid_->setCurrentItem(item);
        OnItemActivated(item);
    });
}

void CPropertiesWnd::SetValue(QTreeWidgetItem* item, const std::string& text)
{
    const QString value = ToText(text);
    // Writing only when the text changes avoids needless repaints.
    if (item->text(1) != value) {
        item->setText(1, value);
        // Rule rows keep their double-click hint. Every other row shows its whole value as the
        // tooltip, which helps with long paths.
        item->setToolTip(1, item->data(0, kKindRole).toInt() == kRuleRow ? "Double-click to set the delimiter" : value);
    }
}

void CPropertiesWnd::ShowDescription(QTreeWidgetItem* item)
{
    // Groups and no selection clear the label.
    if (item == nullptr || item->parent() == nullptr) {
        description_->clear();
        return;
    }
    // Both texts are HTML-escaped, because the label renders rich text and a name must show as
    // typed.
    description_->setText("<b>" + item->text(0).toHtmlEscaped() + "</b><br>" +
                          item->data(0, kDescriptionRole).toString().toHtmlEscaped());
}

CVantrelDoc* CPropertiesWnd::Shown(const CVantrelDoc& doc) const
{
    // An id of 0 means no document is shown, and it never matches.
    if (shown_ == 0 || doc.DocumentId() != shown_) {
        return nullptr;
    }
    // Returns the same document, so the refresh methods can pass it on to non-const calls.
    return const_cast<CVantrelDoc*>(&doc);
}

CVantrelDoc* CPropertiesWnd::ShownOf(DocumentRef& document) const
{
    // The document comes through findDocument_ by id. This way a document that has closed yields
    // null.
    if (shown_ == 0 || document.Id() != shown_ || !findDocument_) {
        return nullptr;
    }
    return findDocument_(shown_);
}

void CPropertiesWnd::ShowDocument(CVantrelDoc* doc)
{
    // Labels are written back only when leaving a different document that can still be found.
    // Re-showing the same document is left to RefreshDocumentProperties, which commits them
    // itself.
    if (shown_ != 0 && (doc == nullptr || doc->DocumentId() != shown_) && findDocument_) {
        if (CVantrelDoc* previous = findDocument_(shown_)) {
            CommitBookmarkLabels(*previous);
        }
    }
    if (doc == nullptr) {
        ClearDocumentProperties();
        return;
    }
    if (doc->DocumentId() != shown_) {
        // The rows of the document shown until now must never be read as this one's.
        bookmarkRows_.clear();
        qDeleteAll(bookmarks_->takeChildren());
    }
    // The id must be set before the refresh, because every refresh checks Shown() against it.
    shown_ = doc->DocumentId();
    RefreshDocumentProperties(*doc);
}

void CPropertiesWnd::RefreshDocumentProperties(CVantrelDoc& doc)
{
    if (Shown(doc) == nullptr) {
        return;
    }
    const GeneralProperties p = TakeGeneralProperties(doc);
    SetValue(general_[kFileName], p.fileName);
    SetValue(general_[kFileSize], p.fileSize);
    SetValue(general_[kScanStatus], p.scanStatus);
    SetValue(general_[kRows], p.rows);
    SetValue(general_[kColumns], p.columns);
    SetValue(general_[kUniform], p.uniform);
    SetValue(general_[kLineEnding], p.lineEnding);
    RefreshRuleProperties(doc);
    // Labels typed into the rows being rebuilt are kept: they reach the bookmarks first.
    CommitBookmarkLabels(doc);
    // The bookmark rows are rebuilt in full: every row is removed, then one is added per bookmark
    // in the document.
    RemoveBookmarkProperties(doc);
    AddBookmarkProperties(doc);
}

void CPropertiesWnd::RefreshRuleProperties(CVantrelDoc& doc)
{
    if (Shown(doc) == nullptr) {
        return;
    }
    const RuleProperties p = TakeRuleProperties(doc);
    // Row 2's name follows the rule, and ClearDocumentProperties restores "Delimiter".
    rule_[2]->setText(0, QString::fromStdString(p.separatorName));
    for (int i = 0; i < kRuleRows; ++i) {
        SetValue(rule_[i], p.values[i]);
        // Every rule row takes the document id, but only rows marked kRuleRow act on it.
        rule_[i]->setData(0, kDocumentRole, QVariant::fromValue<qulonglong>(shown_));
    }
}

void CPropertiesWnd::RefreshRowColumnProperties(CVantrelDoc& doc, int64_t rows, bool scanComplete, bool rowLimit,
                                                int64_t columns, bool columnLimit)
{
    if (Shown(doc) == nullptr) {
        return;
    }
    // A join's output keeps the counts it had until the join completes.
    const int code = doc.operationCode.load();
    // The operation code is loaded once, so both tests see the same value.
    if (code == OP_JOIN_PENDING || code == OP_JOIN_FILES) {
        return;
    }
    SetValue(general_[kRows], FormatCountText(rows, scanComplete, rowLimit));
    SetValue(general_[kColumns], FormatColumnCountText(columns, columnLimit));
}

void CPropertiesWnd::RefreshUniformProperty(CVantrelDoc& doc)
{
    if (Shown(doc) != nullptr) {
        SetValue(general_[kUniform], GetUniformPropertyText(&doc));
    }
}

void CPropertiesWnd::RefreshLineEndingProperty(CVantrelDoc& doc)
{
    if (Shown(doc) != nullptr) {
        SetValue(general_[kLineEnding], GetLineEndingPropertyText(&doc));
    }
}

void CPropertiesWnd::SetScanStatusProperty(CVantrelDoc& doc, const QString& text)
{
    if (Shown(doc) != nullptr) {
        SetValue(general_[kScanStatus], text.toStdString());
    }
}

// The item is created without a parent, and the caller inserts it. It stores shown_, so it must be
// built only while the bookmark's document is the shown one.
QTreeWidgetItem* CPropertiesWnd::MakeBookmarkItem(int32_t row, int32_t column, const std::string& label) const
{
    auto* item = new QTreeWidgetItem(
        QStringList{QString::fromStdString(FormatBookmarkCoords(row, column)), ToText(label)});
    item->setData(0, kKindRole, kBookmarkRow);
    item->setData(0, kBookmarkRowRole, row);
    item->setData(0, kBookmarkColumnRole, column);
    item->setData(0, kDocumentRole, QVariant::fromValue<qulonglong>(shown_));
    item->setData(0, kDescriptionRole, QString(kBookmarkDescription));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
    return item;
}

void CPropertiesWnd::AddBookmarkProperty(CVantrelDoc& doc, int32_t row, int32_t column)
{
    // A cell that already has a row is left alone, so a repeated add creates no duplicate.
    if (Shown(doc) == nullptr || bookmarkRows_.contains({row, column})) {
        return;
    }
    // If the document has no bookmark at this cell, the row is labelled "Bookmark". The search is
    // a linear pass over the document's bookmarks.
    std::string label = "Bookmark";
    for (const BookmarkProperty& b : TakeBookmarkProperties(doc)) {
        if (b.row == row && b.column == column) {
            label = b.label;
            break;
        }
    }
    QTreeWidgetItem* item = MakeBookmarkItem(row, column, label);
    bookmarks_->addChild(item);
    bookmarkRows_[{row, column}] = item;
    // Making the new row current also puts its description in the label.
    grid_->setCurrentItem(item);
    // A collapsed group stays collapsed.
    if (bookmarks_->isExpanded()) {
        grid_->scrollToItem(item);
    }
}

void CPropertiesWnd::AddBookmarkProperties(CVantrelDoc& doc)
{
    if (Shown(doc) == nullptr) {
        return;
    }
    QList<QTreeWidgetItem*> items;
    for (const BookmarkProperty& b : TakeBookmarkProperties(doc)) {
        // Cells that already have a row are skipped. After RemoveBookmarkProperties this adds
        // every bookmark.
        if (bookmarkRows_.contains({b.row, b.column})) {
            continue;
        }
        QTreeWidgetItem* item = MakeBookmarkItem(b.row, b.column, b.label);
        bookmarkRows_[{b.row, b.column}] = item;
        items.append(item);
    }
    // One insertion for all rows: ten thousand bookmarks fill the list in one layout pass.
    bookmarks_->addChildren(items);
}

void CPropertiesWnd::RemoveBookmarkProperties(CVantrelDoc& doc)
{
    if (Shown(doc) == nullptr) {
        return;
    }
    // The map is emptied along with the items, so it never points to deleted rows.
    bookmarkRows_.clear();
    const QList<QTreeWidgetItem*> rows = bookmarks_->takeChildren();
    qDeleteAll(rows);
}

QTreeWidgetItem* CPropertiesWnd::FindBookmarkProperty(int32_t row, int32_t column) const
{
    // There is no shown-document check. The pointer stays valid until the next removal or rebuild.
    const auto it = bookmarkRows_.find({row, column});
    return it != bookmarkRows_.end() ? it->second : nullptr;
}

void CPropertiesWnd::CommitBookmarkLabels(CVantrelDoc& doc)
{
    if (Shown(doc) == nullptr) {
        return;
    }
    // A label still open in its editor counts as typed.
    if (QWidget* editor = grid_->focusWidget(); editor != nullptr && editor != grid_ && grid_->isAncestorOf(editor)) {
        grid_->setFocus();
    }
    for (const auto& [cell, item] : bookmarkRows_) {
        // The label goes back as UTF-8 bytes, the same form ToText reads.
        const QByteArray text = item->text(1).toUtf8();
        CommitBookmarkLabel(doc, cell.first, cell.second,
                            std::string(text.constData(), static_cast<size_t>(text.size())));
    }
}

// Resets the pane to its built state with no document shown.
void CPropertiesWnd::ClearDocumentProperties()
{
    grid_->setCurrentItem(nullptr);
    grid_->clearSelection();
    bookmarkRows_.clear();
    qDeleteAll(bookmarks_->takeChildren());
    for (QTreeWidgetItem* item : rule_) {
        SetValue(item, std::string());
        // Clearing the id turns it into 0 for OnItemActivated, so the rule buttons do nothing
        // until a document is shown again.
        item->setData(0, kDocumentRole, QVariant());
    }
    rule_[2]->setText(0, "Delimiter");
    for (QTreeWidgetItem* item : general_) {
        SetValue(item, std::string());
    }
    description_->clear();
    // The id is reset last, after every row has been emptied.
    shown_ = 0;
}

void CPropertiesWnd::OnItemActivated(QTreeWidgetItem* item) const
{
    if (item == nullptr) {
        return;
    }
    // Rows with no stored document read as 0 and are ignored.
    const DocumentId id = item->data(0, kDocumentRole).toULongLong();
    if (id == 0) {
        return;
    }
    switch (item->data(0, kKindRole).toInt()) {
    case kRuleRow:
        if (onSetParsingRule) {
            onSetParsingRule(id);
        }
        break;
    case kBookmarkRow:
        if (onGoToBookmark) {
            // The cell goes out as row first, then column, the order the callback declares.
            onGoToBookmark(id, item->data(0, kBookmarkRowRole).toInt(), item->data(0, kBookmarkColumnRole).toInt());
        }
        break;
    default:
        break;
    }
}

// ---- PropertiesPaneRef ----

void CPropertiesWnd::RefreshRowColumnProperties(DocumentRef& document)
{
    if (CVantrelDoc* doc = ShownOf(document)) {
        int32_t rows = 0;
        int32_t columns = 0;
        bool complete = false;
        {
            // The snapshot is held only inside this block and is released before the pane refresh.
            const DocumentIndex::SnapshotPtr index = doc->fileIndex.Snap();
            rows = index->rowCount;
            columns = index->columnCount;
            complete = index->scanComplete;
        }
        RefreshRowColumnProperties(*doc, rows, complete, doc->fileIndex.RowLimitReached(), columns,
                                   doc->fileIndex.ColumnLimitReached());
    }
}

void CPropertiesWnd::RefreshRuleProperties(DocumentRef& document)
{
    if (CVantrelDoc* doc = ShownOf(document)) {
        RefreshRuleProperties(*doc);
    }
}

void CPropertiesWnd::RebuildBookmarkProperties(DocumentRef& document)
{
    if (CVantrelDoc* doc = ShownOf(document)) {
        RemoveBookmarkProperties(*doc);
        AddBookmarkProperties(*doc);
        // The group is expanded after a rebuild even if the user had collapsed it.
        bookmarks_->setExpanded(true);
    }
}

void CPropertiesWnd::SetFileSize(DocumentRef& document, std::uint64_t bytes)
{
    if (ShownOf(document) != nullptr) {
        // The size is formatted here from the byte count, so the caller passes raw bytes.
        SetValue(general_[kFileSize], FormatFileSize(bytes));
    }
}
