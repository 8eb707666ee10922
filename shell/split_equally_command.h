// The document command that splits the file into equal parts: shows the Split Equally dialog, then
// starts the split on the document's worker slot; the main frame's split handler offers the parts.
// UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "dialogs/file_base_checks.h"

class CVantrelApp;
class OpenDocument;
class VantrelDocumentManager;
struct FileSplitInfo;

// The split dialog; true after OK with the record filled. The program shows the Qt dialog; tests put in
// their own.
class SplitEquallyDialog {
public:
    virtual ~SplitEquallyDialog() = default;
    virtual bool EditSplit(FileSplitInfo& request, const ColumnNameMap& headerNames, int32_t columns, int32_t rows,
                           const std::string& columnsText, const std::string& rowsText) = 0;
};

class QtSplitEquallyDialog : public SplitEquallyDialog {
public:
    explicit QtSplitEquallyDialog(CVantrelApp* app) : app_(app) {}
    bool EditSplit(FileSplitInfo& request, const ColumnNameMap& headerNames, int32_t columns, int32_t rows,
                   const std::string& columnsText, const std::string& rowsText) override;

private:
    CVantrelApp* app_;
};

// Puts `dialog` in place of the program's for the lifetime of the scope (tests).
class ScopedSplitEquallyDialog {
public:
    explicit ScopedSplitEquallyDialog(SplitEquallyDialog* dialog);
    ~ScopedSplitEquallyDialog();
    ScopedSplitEquallyDialog(const ScopedSplitEquallyDialog&) = delete;
    ScopedSplitEquallyDialog& operator=(const ScopedSplitEquallyDialog&) = delete;

private:
    SplitEquallyDialog* previous_;
};

// UI thread: the launcher of ID_FILE_SPLIT.
void SplitFileEqually(OpenDocument& document, VantrelDocumentManager& manager);

// Registers ID_FILE_SPLIT on the document, enabled while the document is loaded, unmodified and idle.
void RegisterSplitEquallyCommand(OpenDocument& document, VantrelDocumentManager& manager);
