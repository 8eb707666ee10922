// Pieces the operation dialogs share: their caption, their push buttons and the OK / Cancel row.
#pragma once

#include <QString>

#include <string>

class QDialog;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The title, then ": " and the source's file name when the path has a folder separator after its
// first character.
QString OperationCaption(const char* title, const std::string& sourcePath);

// A push button carrying control id `id` that never becomes the default by focus.
QPushButton* MakeDialogButton(const char* text, int id, QWidget* parent);
// The "?" button beside a field, carrying control id `id`: a small square as high as a push button, the
// same in every dialog, that never becomes the default by focus.
QPushButton* MakeHelpButton(int id, QWidget* parent);

// Adds the OK button (id 1, `okText`, the default) and Cancel (id 2) to the bottom of `layout`, wired to
// the dialog's accept and reject; returns the OK button.
QPushButton* AddOkCancel(QVBoxLayout* layout, const char* okText, QDialog* dialog);

// Adds `label` and, below it, `edit` with a "..." button (id `buttonId`) beside it; returns the button.
QPushButton* AddFileNameRow(QVBoxLayout* layout, const char* label, QLineEdit* edit, int buttonId, QWidget* parent);
