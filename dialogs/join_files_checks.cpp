/*
 * Turns the Join Files dialog's fields into checked values. Number fields are parsed, and a folder
 * plus a "%PN" mask are expanded into one path per part number. Duplicates among the paths are
 * counted, and the final list is checked against the join direction and the output name. Each
 * check stops at its first failed rule and fills a JoinFilesRefusal with the message and the field
 * to focus. An accepted parsing-rule dialog's fields are also turned into the rule the joined
 * files are read with.
 */
#include "dialogs/join_files_checks.h"

#include <charconv>
#include <filesystem>
#include <unordered_set>

#include "dialogs/parsing_rule_checks.h"
#include "dialogs/suggested_names.h"
#include "engine/common/string_utils.h"
#include "operations/deduplicate/deduplicate_rows.h"

bool ParseJoinNumber(std::string_view text, int32_t& value, int32_t empty)
{
    if (text.empty()) {
        value = empty;
        return true;
    }
    int32_t parsed = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // from_chars accepts a leading '-', so the front-digit test is what refuses "-5". The
    // end-pointer test refuses trailing text such as "12a", and ec refuses overflow such as
    // "99999999999".
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.front() < '0' || text.front() > '9') {
        return false;
    }
    value = parsed;
    return true;
}

bool LocateJoinFiles(const std::string& folder, const std::string& mask, int32_t start, int32_t end, int32_t digits,
                     std::vector<std::string>& paths, JoinFilesRefusal& refusal)
{
    paths.clear();
    if (folder.empty()) {
        refusal = {"Please specify the folder where the files are located.", JoinFilesField::kFolder};
        return false;
    }
    std::error_code ec;
    // With the error_code overload, a missing or unreadable path does not throw; any error simply
    // reads as not a directory.
    if (!std::filesystem::is_directory(folder, ec)) {
        refusal = {"Invalid folder specified or folder does not exist.", JoinFilesField::kFolder};
        return false;
    }
    if (mask.find("%PN") == std::string::npos) {
        refusal = {"Please specify file mask using \"%PN\" as placeholder for file part number.",
                   JoinFilesField::kMask};
        return false;
    }
    if (start > end) {
        refusal = {"Error, starting value for %PN greater than ending value.", JoinFilesField::kStart};
        return false;
    }
    // Only an upper bound is checked here; a digit count of 0 or less becomes 1 through std::max
    // below.
    if (digits > 10) {
        refusal = {"Error, number of digits in %PN cannot be greater than 10.", JoinFilesField::kDigits};
        return false;
    }
    // A separator is added only when missing, so "/data" and "/data/" give the same paths.
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    // The counter is 64-bit so that end == INT32_MAX does not overflow on the last ++ and loop
    // forever.
    for (int64_t n = start; n <= end; ++n) {
        // Zero-padded to at least the width and never cut: n=7 with digits=3 gives "007", and
        // n=1234 gives "1234".
        const std::string number = FormatStd("%0*lld", std::max(1, digits), static_cast<long long>(n));
        std::string name = mask;
        // The search resumes after the inserted number, so each "%PN" is replaced once: mask
        // "p%PN_%PN.txt", n=2, digits=2 gives "p02_02.txt".
        for (size_t at = name.find("%PN"); at != std::string::npos; at = name.find("%PN", at + number.size())) {
            name.replace(at, 3, number);
        }
        paths.push_back(prefix + name);
    }
    return true;
}

size_t CountDuplicatePaths(const std::vector<std::string>& paths)
{
    // The views point into `paths`, which outlives the set, so no strings are copied.
    std::unordered_set<std::string_view> seen;
    seen.reserve(paths.size());
    size_t duplicates = 0;
    for (const std::string& path : paths) {
        // Every repeat after the first occurrence counts: three equal paths give 2.
        if (!seen.insert(path).second) {
            ++duplicates;
        }
    }
    return duplicates;
}

bool CheckJoinFiles(const std::vector<std::string>& paths, bool horizontal, const std::string& output,
                    JoinFilesRefusal& refusal)
{
    if (paths.size() < 2) {
        refusal = {"Please specify at least two files to join.", JoinFilesField::kFiles};
        return false;
    }
    if (horizontal && paths.size() > kMaxHorizontalJoinFiles) {
        refusal = {"When joining files horizontally, please specify no more than 100 files at a time.",
                   JoinFilesField::kFiles};
        return false;
    }
    for (const std::string& path : paths) {
        // Every listed path is compared, and the first match refuses with the focus on the output
        // field.
        if (output == path || SameResultFile(output, path)) {
            refusal = {"Result file name cannot be the same as one of the files in the list of files to join.",
                       JoinFilesField::kOutput};
            return false;
        }
    }
    return true;
}

std::string SuggestedJoinOutput(const std::string& firstPath)
{
    // An empty first path stays empty rather than becoming a bare "-joined" name.
    return firstPath.empty() ? std::string() : InsertNameSuffix(firstPath, "-joined");
}

CParsingRule JoinRuleFromFields(const ParsingRuleFields& fields)
{
    // An empty kind is read the same as "Not delimited".
    if (fields.kindName.empty() || fields.kindName == kTypeNameNotDelimited) {
        return CParsingRule(true, kTypeNameNotDelimited, "", "*", 0, kNoQualifier, 0, 0);
    }
    CParsingRule rule(true, fields.kindName, fields.separator, "*", 0, kNoQualifier, 0, 0);
    // Only separator rules take the consecutive flag and qualifier; any other kind keeps the
    // values passed to the constructor.
    if (rule.type == kRuleCharDelimited || rule.type == kRuleTextDelimited) {
        rule.consecutive = fields.consecutive;
        rule.SetTextQualifier(fields.qualifier);
    }
    return rule;
}
