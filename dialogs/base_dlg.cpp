// The dialog base: result-name suggestions, help topics and the bad-field protocol.
#include "dialogs/base_dlg.h"

#include "dialogs/help_service.h"
#include "dialogs/suggested_names.h"
#include "platform/message_box.h"

#include <algorithm>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

namespace {
// The dynamic property that stores each widget's control id.
constexpr const char* kControlIdProperty = "controlId";
}

void SetControlId(QWidget* widget, int id)
{
    widget->setProperty(kControlIdProperty, id);
}

int ControlId(const QWidget* widget)
{
    // A null widget, or one without the property, gives 0, so 0 always means "no id".
    const QVariant id = widget ? widget->property(kControlIdProperty) : QVariant();
    return id.isValid() ? id.toInt() : 0;
}

void ShowTextFromStart(QLineEdit* edit, const std::string& text)
{
    edit->setText(QString::fromStdString(text));
    // Putting the caret at 0 scrolls the field back to the start of its text.
    edit->setCursorPosition(0);
}

CBaseDlg::CBaseDlg(platform::MessageBoxService& messages, HelpService* help, QWidget* parent)
    : QDialog(parent), messageService(messages), helpService(help)
{
    QFont dialogFont = font();
    dialogFont.setPointSize(9);
    setFont(dialogFont);
}

CBaseDlg::~CBaseDlg() = default;

void CBaseDlg::RegisterFileNameEdit(QLineEdit* edit, std::string name, const char* suffix)
{
    // The suffix is inserted before the suggestion is stored, so later fills use the suffixed
    // name.
    name = InsertNameSuffix(std::move(name), suffix);
    // Only a repeat of the last registered edit replaces its suggestion. Registering an earlier
    // edit again appends a second entry. The size check keeps this from pairing an edit with the
    // wrong name if the public vectors have drifted apart.
    if (!fileNameEdits.empty() && fileNameEdits.back() == edit && suggestedNames.size() == fileNameEdits.size()) {
        suggestedNames.back() = std::move(name);
        return;
    }
    fileNameEdits.push_back(edit);
    suggestedNames.push_back(std::move(name));
    edit->installEventFilter(this);
}

bool CBaseDlg::FillSuggestion(QLineEdit* edit)
{
    // Searches from the end, so the newest registration of an edit wins.
    for (size_t i = fileNameEdits.size(); i-- > 0;) {
        if (fileNameEdits[i] != edit) {
            continue;
        }
        if (!edit->text().isEmpty()) {
            return false;  // an edit with text behaves as any edit
        }
        // With bareFileName set, the folder is stripped from the suggestion.
        const std::string suggestion = bareFileName ? StripPathToName(suggestedNames[i]) : suggestedNames[i];
        const QString text = QString::fromStdString(suggestion);
        edit->setText(text);
        // The caret goes where the user most likely types: before the extension.
        const QString extensionFrom = QString::fromStdString(suggestion.substr(0, FindExtensionPosition(suggestion)));
        edit->setCursorPosition(static_cast<int>(extensionFrom.size()));
        edit->deselect();
        return true;
    }
    return false;
}

bool CBaseDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Catching an unmodified F1 in the filter takes it before the watched control can use it.
        // showEvent installs this filter on every child.
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier && watched->isWidgetType()) {
            HelpForWidget(static_cast<QWidget*>(watched));
            return true;
        }
    }
    // Suggestions are filled only while each registered edit has exactly one paired name.
    if (event->type() == QEvent::MouseButtonDblClick && fileNameEdits.size() == suggestedNames.size()) {
        // A false result, meaning the edit is not registered or already has text, lets the
        // double-click go on as usual.
        if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && FillSuggestion(edit)) {
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool CBaseDlg::OnHelpInfo(const HelpInfo& info)
{
    // The topic falls back to the dialog's help name. A request that is not for a window returns
    // true without showing anything.
    std::string topic = HelpName();
    if (info.contextType != HELPINFO_WINDOW) {
        return true;
    }
    const std::map<int, std::string> topics = HelpTopics();
    if (const auto found = topics.find(info.controlId); found != topics.end()) {
        topic = found->second;
    }
    // With no help service, nothing is shown, but the request still counts as handled.
    if (helpService) {
        helpService->ShowHelpTopic(topic);
    }
    return true;
}

void CBaseDlg::AddHelpButton(QAbstractButton* button, int fieldId)
{
    // The button asks for the topic of its field, not of itself.
    connect(button, &QAbstractButton::clicked, this, [this, fieldId] { OnHelpInfo({HELPINFO_WINDOW, fieldId}); });
}

QWidget* CBaseDlg::ControlById(int id) const
{
    // Returns the first match in findChildren order, which is recursive. Asking for id 0 returns
    // the first child that has no id.
    const auto children = findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (ControlId(child) == id) {
            return child;
        }
    }
    return nullptr;
}

bool CBaseDlg::FailField(QWidget* field, const std::string& message, unsigned flags)
{
    // Always returns false, after showing the message and then focusing the field if one is given.
    messageService.MessageBox(message, flags);
    if (field) {
        field->setFocus(Qt::OtherFocusReason);
    }
    return false;
}

void CBaseDlg::HelpForWidget(QWidget* focus)
{
    int id = 0;
    // Walks up from the focus widget and stops at the first nonzero id or at the dialog. A null
    // focus, or no id on the way up, gives 0 and opens the dialog's general topic.
    for (QWidget* w = focus; w && w != this && id == 0; w = w->parentWidget()) {
        id = ControlId(w);
    }
    OnHelpInfo({HELPINFO_WINDOW, id});
}

void CBaseDlg::keyPressEvent(QKeyEvent* event)
{
    // An F1 that reaches the dialog itself asks for help on the application's focus widget.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        HelpForWidget(QApplication::focusWidget());
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

namespace {

bool TakesKeyboard(const QWidget* widget)
{
    // Labels never count as controls; any other widget counts only if its focus policy includes
    // tab focus.
    return qobject_cast<const QLabel*>(widget) == nullptr && (widget->focusPolicy() & Qt::TabFocus) != 0;
}

// The first control of a layout item that takes the keyboard: the widget itself, a descendant of a
// container widget, or the first such control of a nested layout; null when there is none.
QWidget* FirstControlIn(QLayoutItem* item)
{
    // itemAtPosition returns null for an empty grid cell, and that case is handled here.
    if (item == nullptr) {
        return nullptr;
    }
    if (QWidget* widget = item->widget()) {
        if (TakesKeyboard(widget)) {
            return widget;
        }
        // For a container widget, returns the first descendant in findChildren order that takes
        // the keyboard.
        const auto children = widget->findChildren<QWidget*>();
        const auto found = std::find_if(children.begin(), children.end(), TakesKeyboard);
        return found != children.end() ? *found : nullptr;
    }
    if (QLayout* layout = item->layout()) {
        for (int i = 0; i < layout->count(); ++i) {
            if (QWidget* control = FirstControlIn(layout->itemAt(i))) {
                return control;
            }
        }
    }
    return nullptr;
}

// Finds the layout under `layout` (itself included) that holds `widget` directly; the path of layouts
// from `layout` down to it goes to `path`.
bool FindInLayout(QLayout* layout, const QWidget* widget, std::vector<QLayout*>& path)
{
    // Builds the path depth-first and pops each layout that does not lead to the widget. For a
    // form nested in a vertical box, the path ends as [box, form].
    path.push_back(layout);
    if (layout->indexOf(widget) >= 0) {
        return true;
    }
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout* inner = layout->itemAt(i)->layout(); inner != nullptr && FindInLayout(inner, widget, path)) {
            return true;
        }
    }
    path.pop_back();
    return false;
}

// The control a label sits before in `layout`, the layout directly holding the item `index`.
QWidget* ControlAfter(QLayout* layout, int index)
{
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        int row = 0;
        QFormLayout::ItemRole role = QFormLayout::LabelRole;
        // In a form, a label gets the field of its own row.
        form->getItemPosition(index, &row, &role);
        if (role == QFormLayout::LabelRole) {
            return FirstControlIn(form->itemAt(row, QFormLayout::FieldRole));
        }
    }
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        int row = 0;
        int column = 0;
        int rowSpan = 1;
        int columnSpan = 1;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        // In a grid, the search covers the cells to the right in the label's row, then the cells
        // below it in its column.
        for (int c = column + columnSpan; c < grid->columnCount(); ++c) {
            if (QWidget* control = FirstControlIn(grid->itemAtPosition(row, c))) {
                return control;
            }
        }
        for (int r = row + rowSpan; r < grid->rowCount(); ++r) {
            if (QWidget* control = FirstControlIn(grid->itemAtPosition(r, column))) {
                return control;
            }
        }
        return nullptr;
    }
    // In any other layout, the search covers the items after the label in order.
    for (int i = index + 1; i < layout->count(); ++i) {
        if (QWidget* control = FirstControlIn(layout->itemAt(i))) {
            return control;
        }
    }
    return nullptr;
}

QWidget* ControlNamedBy(QLabel* label, QWidget* dialog)
{
    if (QWidget* parent = label->parentWidget(); parent != nullptr && parent->layout() != nullptr) {
        std::vector<QLayout*> path;
        if (FindInLayout(parent->layout(), label, path)) {
            // The label's own layout first, then each enclosing one after the item that holds it.
            QWidget* control = ControlAfter(path.back(), path.back()->indexOf(label));
            // Moves outward one layout at a time and finds where the inner layout sits in the
            // outer one. Outer layouts are searched only when they are box layouts.
            for (size_t i = path.size() - 1; control == nullptr && i > 0; --i) {
                QLayout* outer = path[i - 1];
                int index = -1;
                for (int k = 0; k < outer->count(); ++k) {
                    if (outer->itemAt(k)->layout() == path[i]) {
                        index = k;
                    }
                }
                if (index >= 0 && qobject_cast<QBoxLayout*>(outer) != nullptr) {
                    control = ControlAfter(outer, index);
                }
            }
            if (control != nullptr) {
                return control;
            }
        }
    }
    // As a last resort, follows the focus chain, stopping when it wraps back to the label. The
    // match must be inside the dialog and take the keyboard.
    for (QWidget* next = label->nextInFocusChain(); next != nullptr && next != label; next = next->nextInFocusChain()) {
        if (next != dialog && dialog->isAncestorOf(next) && TakesKeyboard(next)) {
            return next;
        }
    }
    return nullptr;
}

}  // namespace

bool HasMnemonic(const QString& text)
{
    // A "&&" pair is skipped as an escaped ampersand, and a trailing "&" is ignored. So "Save &&
    // &close" has a mnemonic, while "A&&B" has none.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == u'&') {
            if (text[i + 1] != u'&') {
                return true;
            }
            ++i;
        }
    }
    return false;
}

void SetLabelBuddies(QWidget* dialog)
{
    const auto labels = dialog->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        // Skips labels that already have a buddy, rich-text labels, and labels without a mnemonic.
        if (label->buddy() != nullptr || label->textFormat() == Qt::RichText || !HasMnemonic(label->text())) {
            continue;
        }
        if (QWidget* control = ControlNamedBy(label, dialog)) {
            label->setBuddy(control);
        }
    }
}

namespace {

// Room the title bar takes beside the title: its icon and three buttons.
constexpr int kTitleBarButtons = 100;

QFont TitleFont(const QWidget& dialog)
{
    // Title bars commonly draw the title in bold, so the width is measured in the bold font.
    QFont bold = dialog.font();
    bold.setBold(true);
    return bold;
}

}  // namespace

int CBaseDlg::TitleWidth() const
{
    // For example, a title 300 pixels wide in bold asks for 400 pixels, the extra 100 being room
    // for the icon and buttons.
    return QFontMetrics(TitleFont(*this)).horizontalAdvance(windowTitle()) + kTitleBarButtons;
}

int CBaseDlg::ScreenWidthLimit() const
{
    // Without a screen there is no width limit.
    const QScreen* shownOn = screen();
    if (shownOn == nullptr) {
        return QWIDGETSIZE_MAX;
    }
    // The frame is known once a window has been shown: the parent's, else the dialog's own.
    const QWidget* framed = parentWidget() != nullptr ? parentWidget()->window() : this;
    // The frame width is the difference between the outer and inner widths, clamped at 0, since it
    // is 0 before the window is shown.
    const int frame = std::max(0, framed->frameGeometry().width() - framed->width());
    // For example, 1920 available pixels with a 16-pixel frame give a limit of 1904.
    return shownOn->availableGeometry().width() - frame;
}

int CBaseDlg::FitTitleToScreen()
{
    const int limit = ScreenWidthLimit();
    if (TitleWidth() > limit) {
        const QFontMetrics metrics(TitleFont(*this));
        // Elides the middle of the title to fit what is left of the limit after the title-bar
        // room.
        setWindowTitle(metrics.elidedText(windowTitle(), Qt::ElideMiddle, std::max(0, limit - kTitleBarButtons)));
    }
    // Re-measures after eliding, because the elided title can be narrower than the limit.
    return std::min(TitleWidth(), limit);
}

void CBaseDlg::showEvent(QShowEvent* event)
{
    // The layout would let the dialog be as narrow as its fields, cutting a longer title.
    const int wanted = std::max(FitTitleToScreen(), minimumSizeHint().width());
    // The minimum width is only ever raised here, never lowered.
    if (minimumWidth() < wanted) {
        setMinimumWidth(wanted);
    }
    if (width() < wanted) {
        resize(wanted, height());
    }
    // Runs on every show; labels that already have a buddy are skipped. Children created after
    // this point are not watched for F1 until the next show.
    SetLabelBuddies(this);
    const auto children = findChildren<QWidget*>();
    for (QWidget* child : children) {
        child->installEventFilter(this);
    }
    QDialog::showEvent(event);
}
