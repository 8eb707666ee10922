// The Join Files dialog's checks, without Qt: the files a folder and a numbered mask name, and the
// checks of OK on the listed files, the direction and the output name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/open_scan/parsing_rule.h"

struct ParsingRuleFields;

// Most files a horizontal join takes at once.
inline constexpr size_t kMaxHorizontalJoinFiles = 100;

// A refusal: the message and the field the focus goes to.
enum class JoinFilesField { kNone, kFiles, kFolder, kMask, kStart, kEnd, kDigits, kOutput };
struct JoinFilesRefusal {
    std::string message;
    JoinFilesField field = JoinFilesField::kNone;
};

// A number field: digits only that fit an int32 (an empty field reads as `empty`). False otherwise.
bool ParseJoinNumber(std::string_view text, int32_t& value, int32_t empty = 0);

// The paths a folder and a mask holding "%PN" name for the numbers start..end, each number written with
// at least `digits` digits, in number order. False with the refusal (the folder is checked on disk).
bool LocateJoinFiles(const std::string& folder, const std::string& mask, int32_t start, int32_t end, int32_t digits,
                     std::vector<std::string>& paths, JoinFilesRefusal& refusal);

// The number of paths listed again (the same text met earlier); hashed, for lists of any length.
size_t CountDuplicatePaths(const std::vector<std::string>& paths);

// The checks of OK after the files were collected: at least two, at most kMaxHorizontalJoinFiles side by
// side, and an output that is none of them (the same file under any spelling). False with the refusal.
bool CheckJoinFiles(const std::vector<std::string>& paths, bool horizontal, const std::string& output,
                    JoinFilesRefusal& refusal);

// The suggested output: the first path with "-joined" before its extension; empty for no path.
std::string SuggestedJoinOutput(const std::string& firstPath);

// The rule of the files to join from an accepted parsing-rule dialog: a split rule with mask "*", no rows
// skipped, and for separators the dialog's consecutive flag and qualifier (others get none); "Not
// delimited" gives the enabled rule that does not split.
CParsingRule JoinRuleFromFields(const ParsingRuleFields& fields);
