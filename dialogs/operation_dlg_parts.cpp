/*
 * Builds the shared parts of the operation dialogs: a caption from a title and a source path, push
 * buttons tagged with control ids through SetControlId, and the rows added to a vertical layout.
 * MakeHelpButton, AddOkCancel and AddFileNameRow all build their buttons with MakeDialogButton, so
 * auto-default is off on each of them. Of these, only OK is made the default.
 */
#include "dialogs/operation_dlg_parts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/base_dlg.h"

QString OperationCaption(const char* title, const std::string& sourcePath)
{
    QString caption = QString::fromUtf8(title);
    const size_t slash = sourcePath.find_last_of('/');
    // slash > 0 skips a path whose only separator is its first character: "/a.txt" gives just the
    // title, while "/d/a.txt" gives "Title: a.txt".
    if (slash != std::string::npos && slash > 0) {
        caption += QStringLiteral(": ") + QString::fromStdString(sourcePath.substr(slash + 1));
    }
    return caption;
}

QPushButton* MakeDialogButton(const char* text, int id, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    SetControlId(button, id);
    // With auto-default on, a button would become the default while it has focus and take Enter
    // away from OK.
    button->setAutoDefault(false);
    return button;
}

QPushButton* MakeHelpButton(int id, QWidget* parent)
{
    QPushButton* button = MakeDialogButton("?", id, parent);
    // A push button with a text is at least as wide as a word: a "?" needs no more room than its height.
    const int side = button->sizeHint().height();
    button->setFixedSize(side, side);
    return button;
}

QPushButton* AddOkCancel(QVBoxLayout* layout, const char* okText, QDialog* dialog)
{
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* ok = MakeDialogButton(okText, 1, dialog);
    ok->setDefault(true);
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(MakeDialogButton("Cancel", 2, dialog), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return ok;
}

QPushButton* AddFileNameRow(QVBoxLayout* layout, const char* label, QLineEdit* edit, int buttonId, QWidget* parent)
{
    layout->addWidget(new QLabel(QString::fromUtf8(label), parent));
    auto* row = new QHBoxLayout;
    QPushButton* button = MakeDialogButton("...", buttonId, parent);
    row->addWidget(edit);
    row->addWidget(button);
    layout->addLayout(row);
    return button;
}
