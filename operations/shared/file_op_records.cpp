// Operations of the whole-file requests: the filter error summary, sorted row locations, file names of
// split values and the uniform random draw.
#include "operations/shared/file_op_records.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

// Sums the rows of codes 1 to 5 (code 0 is not counted); any row under code 3 or 4 adds the
// missing-data phrase. For example, counts {0,2,0,1,0,0} report 3 rows skipped, with the phrase.
std::string CFileExtractInfo::GetFilterErrorSummary() const
{
    int64_t skipped = 0;
    for (size_t code = 1; code <= 5; ++code) {
        skipped += filterErrors[code];
    }
    if (skipped == 0) {
        return {};
    }
    const char* detail = filterErrors[3] > 0 || filterErrors[4] > 0
                             ? ", associated with missing data or incompatible data,"
                             : "";
    return FormatStd("Errors%s encountered while evaluating filter.\n\nTotal number of rows skipped: %lld", detail,
                     static_cast<long long>(skipped));
}

// A text key gives 0 and any other type gives 1. Keys text, number and unused give 1 + 0 + 2 + 1 =
// 4; all text gives 1, and no text key gives 8.
int32_t CFileSortInfo::ComputeKeyCombination() const
{
    const auto notText = [this](size_t k) { return keys[k].type != 1 ? 1 : 0; };
    return 1 + 4 * notText(0) + 2 * notText(1) + notText(2);
}

bool CFileSortInfo::GetSortedRowLocation(size_t index, int64_t& offset, int32_t& length) const
{
    if (keyCombination < 1 || keyCombination > 8) {
        return false;
    }
    // keyCombination is 1-based and selects one of the eight record vectors.
    const std::vector<SortKeyRecord>& records = keyRecords[static_cast<size_t>(keyCombination - 1)];
    if (index >= records.size()) {
        return false;
    }
    offset = records[index].offset;
    length = records[index].length;
    return true;
}

// Builds the name limits from resultPath on every call, which may query the file system.
std::string CFileSortInfo::MakeFileNameForValue(const std::string& value) const
{
    const ValueFileNames names(resultPath);
    std::string part;
    names.NamePart(value, part);
    return names.PathFor(part);
}

// With nameMaxBytes 0, the limit comes from pathconf on the folder, unless the folder part holds
// %VAL or the query fails; either case leaves 255.
ValueFileNames::ValueFileNames(std::string pathTemplate, size_t nameMaxBytes) : template_(std::move(pathTemplate))
{
    constexpr std::string_view kVal = "%VAL";
    const size_t lastSlash = template_.rfind('/');
    if (nameMaxBytes == 0) {
        nameMaxBytes = kNameMaxBytes;
        // A template without '/' uses the current folder. A template whose only '/' is at position
        // 0 uses "/", because max(lastSlash, 1) keeps that one character.
        const std::string folder = lastSlash == std::string::npos ? "."
                                                                  : template_.substr(0, std::max<size_t>(lastSlash, 1));
        if (folder.find(kVal) == std::string::npos) {
            const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
            if (max > 0) {
                nameMaxBytes = static_cast<size_t>(max);
            }
        }
    }
    size_t start = 0;
    // Visits each '/'-separated component, the last one included.
    while (start <= template_.size()) {
        const size_t slash = template_.find('/', start);
        const size_t end = slash == std::string::npos ? template_.size() : slash;
        const std::string component = template_.substr(start, end - start);
        size_t count = 0;
        for (size_t at = component.find(kVal); at != std::string::npos; at = component.find(kVal, at + kVal.size())) {
            ++count;
        }
        if (count > 0) {
            components_.push_back(component);
            // Each component holding %VAL limits every value: its fixed bytes are subtracted and
            // the rest is shared among its occurrences. With 255 bytes, "part_%VAL_%VAL.csv" has
            // 18 bytes and 2 occurrences, so fixed is 10 and room is (255 - 10) / 2 = 122. Fixed
            // bytes filling the whole limit leave room 0.
            const size_t fixed = component.size() - count * kVal.size();
            const size_t room = fixed < nameMaxBytes ? (nameMaxBytes - fixed) / count : 0;
            maxValueBytes_ = std::min(maxValueBytes_, room);
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
}

void ValueFileNames::NamePart(std::string_view value, std::string& out) const
{
    out.clear();
    uint64_t hash = 14695981039346656037ull;  // FNV-1a over the cleaned value, A-Z folded
    size_t length = 0;
    // Skips control bytes, DEL and the characters names cannot hold. out grows to at most
    // maxValueBytes_ + 1 bytes, so out[cut] below always exists.
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) {
            continue;
        }
        hash = (hash ^ ((byte >= 'A' && byte <= 'Z') ? byte + 32u : byte)) * 1099511628211ull;
        ++length;
        if (out.size() <= maxValueBytes_) {
            out += c;
        }
    }
    // The counted length decides, not out's size. A longer value keeps at most maxValueBytes_ - 17
    // bytes, then steps back over UTF-8 continuation bytes (10xxxxxx) so the name part ends on a
    // whole character, then gets "~" and 16 hex digits. With a limit of 122, at most 105 bytes are
    // kept.
    if (length > maxValueBytes_) {
        size_t cut = maxValueBytes_ > kHashBytes ? maxValueBytes_ - kHashBytes : 0;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) {
            --cut;  // not inside a character
        }
        out.resize(cut);
        char hex[kHashBytes + 1];
        std::snprintf(hex, sizeof hex, "~%016llx", static_cast<unsigned long long>(hash));
        out += hex;
        return;
    }
    // A name (or a folder) of "." or ".." would not name a new file beside the others.
    if (!out.empty() && out.size() <= 2 && out.find_first_not_of('.') == std::string::npos) {
        // Only a value of one or two dots gets here, and it changes only if some component becomes
        // exactly "." or ".."; "x%VAL" with ".." stays as it is.
        for (const std::string& component : components_) {
            const std::string name = ReplaceAll(component, "%VAL", out);
            if (name == "." || name == "..") {
                out.assign(out.size(), '_');
                return;
            }
        }
    }
}

std::string ValueFileNames::PathFor(std::string_view namePart) const
{
    return ReplaceAll(template_, "%VAL", namePart);
}

// Seeds once per run, at the first draw, from the low 32 bits of the time or from seedClock; later
// draws continue the same sequence.
uint32_t RandomRowsInfo::DrawIndex(uint32_t n)
{
    if (reseedPending) {
        const uint32_t seconds = seedClock != nullptr
                                     ? seedClock()
                                     : static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)) & 0xFFFFFFFFu);
        generator.seed(seconds);
        reseedPending = false;
    }
    return DrawUniformIndex(n, generator);
}

bool RandomRowsInfo::PickRandomRow(RandomRowRecord& out)
{
    const uint64_t n = rowRecords.size();
    if (n == 0) {
        return false;
    }
    const size_t index = DrawIndex(static_cast<uint32_t>(n));
    out = rowRecords[index];
    // Filling the drawn slot with the last record makes removal constant time; the remaining order
    // changes, and later draws stay uniform over what is left.
    if (index + 1 != rowRecords.size()) {
        rowRecords[index] = rowRecords.back();
    }
    rowRecords.pop_back();
    return true;
}
