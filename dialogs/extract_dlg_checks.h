// The checks of the extract dialog (columns, rows, row filter, header, settings name, result file) and its
// saved settings: the tab-separated entries kept in the settings record, listed, applied, replaced and
// deleted.
//
// Free of widgets: the dialog hands in its texts and a message-box service and puts the focus where these
// functions say. UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/extract_filter_checks.h"

class CFileExtractInfo;
class CParsingRule;

namespace platform {
class MessageBoxService;
}

// Control ids of the extract dialog that its checks move the focus to.
inline constexpr int kExtractColumnsEdit = 1101;
inline constexpr int kExtractRowsEdit = 1105;
inline constexpr int kExtractFilterEdit = 1108;
inline constexpr int kExtractResultEdit = 1113;
inline constexpr int kExtractSettingsNameEdit = 1115;

// The reserved name of the entry of the last run; never listed.
inline constexpr const char* kLastUsedEntryName = "# Last Used #";
// The limits of the texts (characters).
inline constexpr int kExtractListTextLimit = 32000;
inline constexpr int kExtractFilterTextLimit = 128000;
inline constexpr int kExtractResultNameLimit = 2048;
inline constexpr int kExtractSettingsNameLimit = 72;

inline constexpr const char* kExtractColumnsEmpty =
    "Please specify the columns you wish to extract,\nor enter '*' to extract them all.";
inline constexpr const char* kExtractHdrSyntax = "Incorrect syntax.\nDid you mean to enter: $$_HDR ?";
inline constexpr const char* kExtractRowsEmpty =
    "Please specify the rows you wish to extract,\nor use '*' to extract them all.";
inline constexpr const char* kExtractRowsRepeat = "Extracting repeating rows or row ranges is not supported.";
inline constexpr const char* kExtractRowsOrder = "Extracting rows or row ranges out of order is not supported.";
inline constexpr const char* kExtractNothingChosen =
    "Please specify one or more of the following:\n - Columns to extract\n - Rows to extract\n - Filter to apply";
// The dashes are en dashes in the Windows-1252 code page (byte 0x96), as the program's messages are 8-bit.
inline constexpr const char* kExtractSettingsNameStart = "Save settings name must start with:\nA – Z, a – z or 0 – 9.";
inline constexpr const char* kExtractPreviewFailed = "Unable to create preview file.\nPreview aborted.";

// The texts and boxes of the dialog as they are exchanged.
struct ExtractDialogFields {
    std::string columnsText = "*";
    std::string rowsText = "*";
    std::string filterText;
    std::string resultName;
    std::string settingsName;
    bool columnSizes = false;
    bool emptyRows = false;
    bool header = false;
};

// What the exchange does to a text taken from its control: trimmed of white space at both ends, every
// tab replaced by a blank.
std::string CleanExtractText(const std::string& text);
void CleanExtractFields(ExtractDialogFields& fields);

// "Entry truncated to a maximum of %s characters." with the limit written with thousands separators.
std::string ExtractTruncatedMessage(int limit);

// Extract and Preview: the validation in its order. `fields` is cleaned first (the dialog puts the cleaned
// texts back); `previewPath` is the preview file's path (a preview only; empty: it cannot be made).
// Fills the request (the row filter through `filterChecks`, which also names the referenced documents in
// `sourcePaths`), updates `savedEntries` (the last-used entry always, the named one for an extract) and
// sets `freezeFirstRow`. False after a message, with the control to focus in *focus (0: leave it) and,
// for the filter, the caret in *caret.
bool CheckExtractDialog(ExtractDialogFields& fields, bool preview, const std::string& previewPath, FileBaseChecks& base,
                        ExtractFilterChecks& filterChecks, CFileExtractInfo& request,
                        std::vector<std::string>& sourcePaths, std::vector<std::string>& savedEntries,
                        int* focus = nullptr, int* caret = nullptr);

// ---- saved settings ----

// The eight fields of an entry; false (and `fields` emptied) when the entry does not split into exactly 8.
bool SplitExtractEntry(const std::string& entry, std::vector<std::string>& fields);

struct ListedExtractEntry {
    std::string name;
    size_t index = 0;  // in the saved list
};
// The entries the dialog lists (8 fields, not the last-used one), in saved order; `hasLastUsed` tells
// whether a valid last-used entry exists (the Last Used button is enabled then).
std::vector<ListedExtractEntry> ListExtractEntries(const std::vector<std::string>& savedEntries, bool& hasLastUsed);

// The dialog's controls after an entry was applied (the empty-rows box and the settings name are kept).
struct AppliedExtractEntry {
    std::string columnsText;
    bool columnSizes = false;
    std::string rowsText;
    std::string filterText;
    bool header = false;
    std::string resultName;
};
// Applies the eight `fields`: a seventh field that holds an enabled rule other than `outputRule` (when
// that is enabled) drops the result name.
AppliedExtractEntry ApplyExtractEntry(const std::vector<std::string>& fields, const CParsingRule& outputRule);
// The fields of Reset: everything chosen again, the column sizes box as last exchanged.
std::vector<std::string> ResetExtractEntryFields(bool columnSizes);
// The first valid last-used entry's fields; false when there is none.
bool FindLastUsedExtractEntry(const std::vector<std::string>& savedEntries, std::vector<std::string>& fields);

// The entry of the fields as saved: name, columns (as typed), sizes, rows, filter, header, an empty rule
// and the result name, joined with tabs.
std::string BuildExtractEntry(const std::string& name, const std::string& columnsTyped,
                              const ExtractDialogFields& fields);
// Stores `entry` under its name: the first entry of that name (8 fields or not) is replaced in place, else
// it is appended. With `askReplace` an existing name asks first; No gives false and changes nothing.
bool StoreExtractEntry(std::vector<std::string>& savedEntries, const std::string& name, const std::string& entry,
                       bool askReplace, platform::MessageBoxService& messages);
// Delete: asks "Delete saved setting:\n%s?" for the valid named entry at `index`; Yes removes it (true).
bool DeleteExtractEntry(std::vector<std::string>& savedEntries, size_t index, platform::MessageBoxService& messages);
