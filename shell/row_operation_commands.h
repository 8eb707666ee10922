// The document commands that sort, split on column values, de-duplicate, shuffle, draw N random rows
// and extract every Nth row: each shows its dialog, builds the request and starts the operation on the
// document's worker slot; the main frame opens the result when the completion arrives. UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/file_base_checks.h"

class CFileExtractInfo;
class CFileSortInfo;
class CVantrelApp;
class OpenDocument;
class VantrelDocumentManager;

using SampleRows = std::vector<std::vector<std::string>>;

// The every-Nth / random / shuffle dialog's fields in and out.
struct RowDrawDialogRequest {
    int mode = 2;          // 0 every Nth row, 1 N random rows, 2 shuffle all rows
    int32_t rowCount = 0;  // header included
    bool header = false;   // in: the initial box; out: the user's choice
    std::string sourcePath;
    std::string fileFilter;                   // the browse button's filter list
    std::vector<std::string> protectedPaths;  // open documents the result may not replace
    int32_t n = 0;                            // out: N of modes 0 and 1
    std::string resultPath;                   // out: the completed result path
};

// The dialogs of these commands, one function each; true after OK with the record filled. The
// program shows the Qt dialogs modally; tests put in their own.
class RowOperationDialogs {
public:
    virtual ~RowOperationDialogs() = default;
    virtual bool EditSort(CFileSortInfo& request, const SampleRows& sampleRows, bool header,
                          const std::vector<int32_t>& preselected, const std::vector<std::string>& protectedPaths) = 0;
    virtual bool EditSplitOnValues(CFileSortInfo& request, const SampleRows& sampleRows, bool header,
                                   int32_t preselected) = 0;
    virtual bool EditDeduplicate(CFileExtractInfo& request, const ColumnNameMap& headerNames, int32_t columns,
                                 int32_t rows, const std::string& columnsText,
                                 const std::vector<std::string>& protectedPaths) = 0;
    virtual bool EditRowDraw(RowDrawDialogRequest& request) = 0;
};

// The dialogs as the program shows them, over the application's settings store, help and file dialog.
class QtRowOperationDialogs : public RowOperationDialogs {
public:
    explicit QtRowOperationDialogs(CVantrelApp* app) : app_(app) {}
    bool EditSort(CFileSortInfo& request, const SampleRows& sampleRows, bool header,
                  const std::vector<int32_t>& preselected, const std::vector<std::string>& protectedPaths) override;
    bool EditSplitOnValues(CFileSortInfo& request, const SampleRows& sampleRows, bool header,
                           int32_t preselected) override;
    bool EditDeduplicate(CFileExtractInfo& request, const ColumnNameMap& headerNames, int32_t columns, int32_t rows,
                         const std::string& columnsText, const std::vector<std::string>& protectedPaths) override;
    bool EditRowDraw(RowDrawDialogRequest& request) override;

private:
    CVantrelApp* app_;
};

// Puts `dialogs` in place of the program's for the lifetime of the scope (tests).
class ScopedRowOperationDialogs {
public:
    explicit ScopedRowOperationDialogs(RowOperationDialogs* dialogs);
    ~ScopedRowOperationDialogs();
    ScopedRowOperationDialogs(const ScopedRowOperationDialogs&) = delete;
    ScopedRowOperationDialogs& operator=(const ScopedRowOperationDialogs&) = delete;

private:
    RowOperationDialogs* previous_;
};

// Registers ID_FILE_SORT, ID_FILE_SPLIT_ON_VALUE, ID_FILE_DEDUP, ID_FILE_EXTRACT_N_RANDOM,
// ID_FILE_RANDOMIZE_ROWS and ID_FILE_EXTRACT_EVERY_NTH on the document; each is enabled when the
// document is loaded, unmodified and idle.
void RegisterRowOperationCommands(OpenDocument& document, VantrelDocumentManager& manager);
