// The extract dialog's checks of its row filter and of a column filter over the header names: text
// checks in a fixed order with their messages and caret positions, the rewrites (header names, value
// lists, not( X )), compilation, and the filling of the extract request.
//
// Free of widgets: the dialog hands in its texts and puts the caret where these functions say. UI thread.
#pragma once

#include "dialogs/file_base_checks.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CFileExtractInfo;

// What the filter's "in" references need to know of another open document.
struct ReferencedDocument {
    std::string fullPath;
    int32_t rowCount = 0;
};

// Finds the open document a filter or a join names (the shell implements it; tests use a fake).
class ReferencedDocumentResolver {
public:
    virtual ~ReferencedDocumentResolver() = default;
    // Mode 1 for the "in" operator, 2 for Join Matching Rows. On failure returns nothing and replaces
    // `detail` with the reason, which begins with a line break.
    virtual std::optional<ReferencedDocument> ResolveReferencedDocument(int mode, const std::string& sourcePath,
                                                                        const std::string& fileName,
                                                                        const std::string& columnList,
                                                                        std::string& detail) = 0;
};

inline constexpr const char* kFilterErrorHeading = "Error in expression.\n";
inline constexpr const char* kMsgFileNotOpen =
    "\nFile referenced by the \"in\" operator must be opened in Vantrel or reference to file mistyped.";

class ExtractFilterChecks {
public:
    // `base` supplies the header-name map, the column count, the quiet switch and the message box;
    // `headerNames` (may be null) the first row's cells in column order; `resolver` may be null (no
    // other document can be referenced). All must outlive this object.
    ExtractFilterChecks(FileBaseChecks& base, CFileExtractInfo& request, std::vector<std::string>& sourcePaths,
                        const std::vector<std::string>* headerNames, ReferencedDocumentResolver* resolver);

    // Empties what the row filter check fills: the compiled filter, its columns and references, the
    // whole-row flag, both value containers and the row total; `sourcePaths` becomes the source alone.
    void ResetFilterRequest();

    // Lists in braces after `op` ("=", "<>", "in" for maps; "has", "hasn", "like", "begw", "endw" for
    // sets; each also in its i form) become quoted list names, their items stored in the request.
    // Unless checkOnly the text is rewritten in place. Caret before the faulty "{".
    FilterCheckResult ReplaceMapValueLists(std::string& text, std::string_view op, bool checkOnly);
    FilterCheckResult ReplaceSetValueLists(std::string& text, std::string_view op, bool checkOnly);
    FilterCheckResult CheckMapValueLists(const std::string& text, std::string_view op);
    FilterCheckResult CheckSetValueLists(const std::string& text, std::string_view op);

    // Checks each "in [file].$columns" reference and resolves its document; adds the document's rows
    // to the request's total and its path to `sourcePaths`. `detail` receives the reason of a failure.
    FilterCheckResult CheckFileColumnReferences(const std::string& text, std::string& detail);

    // Checks, rewrites and compiles `filterText` and fills the request. On failure a message has been
    // shown and `caret` is where the filter box's caret goes (-1: leave it).
    bool CheckRowFilter(const std::string& filterText, int& caret);

    // A column list that is a filter over "$$_HDR": on success `columnText` becomes the numbers of the
    // columns whose header passes ("2,5,6"), or stays as typed when none passes.
    bool CheckColumnFilter(std::string& columnText, int& caret);

private:
    FilterCheckResult ReplaceValueLists(std::string& text, std::string_view op, bool checkOnly, bool mapForm);
    bool Fail(const std::string& afterHeading, int at, int& caret);
    bool CollectColumnReferences(const std::string& compiled);

    FileBaseChecks& base_;
    CFileExtractInfo& request_;
    std::vector<std::string>& sourcePaths_;
    const std::vector<std::string>* headerNames_;
    ReferencedDocumentResolver* resolver_;
    // Lists already stored during this check, by operator, case form and braces text.
    std::map<std::string, std::string> sharedLists_;
};
