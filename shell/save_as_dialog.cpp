// Save As's file dialog.
#include "shell/save_as_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <memory>

namespace {

// A file dialog that never accepts a pattern for a name.
class SaveAsFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // A pattern in the name box is taken by Qt's dialog as a filter over the listed files, and the file
    // still selected in the list would be saved over; neither is a name the user gave.
    void accept() override
    {
        const auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QStringList files = selectedFiles();
        if ((name != nullptr && HasWildcardName(name->text())) ||
            (!files.isEmpty() && HasWildcardName(files.front()))) {
            return;
        }
        QFileDialog::accept();
    }
};

}  // namespace

QStringList SaveAsTypeExtensions(const QString& type)
{
    QStringList extensions;
    const qsizetype open = type.lastIndexOf(QLatin1Char('('));
    const qsizetype close = type.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open) {
        return extensions;
    }
    const QStringList patterns = type.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& pattern : patterns) {
        const QString extension = pattern.startsWith(QLatin1String("*.")) ? pattern.mid(2) : QString();
        extensions << (extension.isEmpty() || HasWildcardName(extension) ? QStringLiteral("*") : extension);
    }
    return extensions;
}

bool HasWildcardName(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

int ProposedSaveAsType(const QStringList& types, const QString& extension,
                       const std::function<bool(const QString&)>& keepsSeparator)
{
    int own = -1;
    for (int i = 0; i < static_cast<int>(types.size()); ++i) {
        if (!keepsSeparator(types[i])) {
            continue;
        }
        if (!extension.isEmpty() && SaveAsTypeExtensions(types[i]).contains(extension, Qt::CaseInsensitive)) {
            return i;
        }
        if (own < 0) {
            own = i;
        }
    }
    if (own >= 0) {
        return own;
    }
    return types.isEmpty() ? -1 : 0;
}

QString DefaultSaveAsSuffix(const QString& type, const QString& documentExtension)
{
    const QStringList extensions = SaveAsTypeExtensions(type);
    if (extensions.isEmpty() || extensions.front() == QLatin1String("*") ||
        (!documentExtension.isEmpty() && extensions.contains(documentExtension, Qt::CaseInsensitive))) {
        return documentExtension;
    }
    return extensions.front();
}

std::optional<SaveAsChoice> RunSaveAsDialog(QWidget* parent, const std::string& documentPath, const QStringList& types,
                                            const std::function<bool(const QString&)>& keepsSeparator)
{
    const QFileInfo document(QString::fromStdString(documentPath));
    const QString extension = document.suffix();
    SaveAsFileDialog dialog(parent, QStringLiteral("Save As"), document.absolutePath(),
                            types.join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // The type first, with the name still empty, so that the dialog has no suffix to rewrite; then the
    // document's own name.
    const int proposed = ProposedSaveAsType(types, extension, keepsSeparator);
    if (proposed >= 0) {
        dialog.selectNameFilter(types[proposed]);
        dialog.setDefaultSuffix(DefaultSaveAsSuffix(types[proposed], extension));
    }
    dialog.selectFile(document.fileName());
    // Another type chosen in the dialog rewrites the name's extension to the type's first pattern; a
    // pattern ("*") is put back to the last name that was none.
    auto* nameEdit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto lastName = std::make_shared<QString>(document.fileName());
    if (nameEdit != nullptr) {
        QObject::connect(nameEdit, &QLineEdit::textChanged, &dialog, [lastName](const QString& text) {
            if (!HasWildcardName(text)) {
                *lastName = text;
            }
        });
    }
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, nameEdit, lastName, extension](const QString& type) {
                         dialog.setDefaultSuffix(DefaultSaveAsSuffix(type, extension));
                         if (nameEdit != nullptr && HasWildcardName(nameEdit->text())) {
                             nameEdit->setText(*lastName);
                         }
                     });
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || HasWildcardName(files.front())) {
        return std::nullopt;
    }
    return SaveAsChoice{files.front().toStdString(), dialog.selectedNameFilter().toStdString()};
}
