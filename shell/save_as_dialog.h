// The file dialog of Save As: it proposes the document's own name under the type that keeps the
// document's separator (and lists its extension), never proposes or accepts a name with a wildcard, and
// gives a name typed without an extension the type's own.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

class QWidget;

// The extensions a file type lists, from the last parenthesised part of its description:
// "Tab delimited (*.txt *.tsv *.tab)" gives txt, tsv and tab; a pattern without a plain extension
// ("*.*", "*") gives "*".
QStringList SaveAsTypeExtensions(const QString& type);

// True when the last part of `path` holds a wildcard character (* or ?).
bool HasWildcardName(const QString& path);

// The type the dialog starts on for a document whose file has the extension `extension` (no dot):
// the first type that keeps the document's separator and lists the extension, else the first type
// that keeps the separator, else the first type. -1 for an empty list.
int ProposedSaveAsType(const QStringList& types, const QString& extension,
                       const std::function<bool(const QString&)>& keepsSeparator);

// The extension given to a name typed without one under `type`: the document's own extension when
// the type lists it or lists no plain extension first, else the type's first extension. Empty when
// neither gives one.
QString DefaultSaveAsSuffix(const QString& type, const QString& documentExtension);

struct SaveAsChoice {
    std::string path;
    std::string type;  // the chosen type's description
};

// Shows the dialog (modal to `parent`) for the document at `documentPath`; nothing when cancelled.
std::optional<SaveAsChoice> RunSaveAsDialog(QWidget* parent, const std::string& documentPath, const QStringList& types,
                                            const std::function<bool(const QString&)>& keepsSeparator);
