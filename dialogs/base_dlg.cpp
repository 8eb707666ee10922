// The dialog base: result-name suggestions, help topics and the bad-field protocol.
#include "dialogs/base_dlg.h"

#include "dialogs/help_service.h"
#include "dialogs/suggested_names.h"
#include "platform/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {
constexpr const char* kControlIdProperty = "controlId";
}

void SetControlId(QWidget* widget, int id)
{
    widget->setProperty(kControlIdProperty, id);
}

int ControlId(const QWidget* widget)
{
    const QVariant id = widget ? widget->property(kControlIdProperty) : QVariant();
    return id.isValid() ? id.toInt() : 0;
}

void ShowTextFromStart(QLineEdit* edit, const std::string& text)
{
    edit->setText(QString::fromStdString(text));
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
    name = InsertNameSuffix(std::move(name), suffix);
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
    for (size_t i = fileNameEdits.size(); i-- > 0;) {
        if (fileNameEdits[i] != edit) {
            continue;
        }
        if (!edit->text().isEmpty()) {
            return false;  // an edit with text behaves as any edit
        }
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
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier && watched->isWidgetType()) {
            HelpForWidget(static_cast<QWidget*>(watched));
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick && fileNameEdits.size() == suggestedNames.size()) {
        if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && FillSuggestion(edit)) {
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool CBaseDlg::OnHelpInfo(const HelpInfo& info)
{
    std::string topic = HelpName();
    if (info.contextType != HELPINFO_WINDOW) {
        return true;
    }
    const std::map<int, std::string> topics = HelpTopics();
    if (const auto found = topics.find(info.controlId); found != topics.end()) {
        topic = found->second;
    }
    if (helpService) {
        helpService->ShowHelpTopic(topic);
    }
    return true;
}

void CBaseDlg::AddHelpButton(QAbstractButton* button, int fieldId)
{
    connect(button, &QAbstractButton::clicked, this, [this, fieldId] { OnHelpInfo({HELPINFO_WINDOW, fieldId}); });
}

QWidget* CBaseDlg::ControlById(int id) const
{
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
    messageService.MessageBox(message, flags);
    if (field) {
        field->setFocus(Qt::OtherFocusReason);
    }
    return false;
}

void CBaseDlg::HelpForWidget(QWidget* focus)
{
    int id = 0;
    for (QWidget* w = focus; w && w != this && id == 0; w = w->parentWidget()) {
        id = ControlId(w);
    }
    OnHelpInfo({HELPINFO_WINDOW, id});
}

void CBaseDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        HelpForWidget(QApplication::focusWidget());
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CBaseDlg::showEvent(QShowEvent* event)
{
    const auto children = findChildren<QWidget*>();
    for (QWidget* child : children) {
        child->installEventFilter(this);
    }
    QDialog::showEvent(event);
}
