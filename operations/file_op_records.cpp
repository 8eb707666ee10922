// Operations of the whole-file requests: the filter error summary, sorted row locations, file names of
// split values and the uniform random draw.
#include "operations/file_op_records.h"

#include <ctime>

// Sums the counts of error codes 1 to 5 only. The summary is empty when that sum is zero, and
// codes 3 or 4 add the clause about missing or incompatible data.
std::string CFileExtractInfo::GetFilterErrorSummary() const
{
    int64_t skipped = 0;
    for (size_t code = 1; code <= 5; ++code) {
        skipped += filterErrors[code];
    }
    if (skipped == 0) {
        return {};
    }
    const char* detail =
        filterErrors[3] > 0 || filterErrors[4] > 0 ? ", associated with missing data or incompatible data," : "";
    return FormatStd("Errors%s encountered while evaluating filter.\n\nTotal number of rows skipped: %lld", detail,
                     static_cast<long long>(skipped));
}

// Packs whether each of the first three keys has a type other than 1 into a value from 1 to 8,
// with key 0 weighing 4, key 1 weighing 2 and key 2 weighing 1. For example, key 0 of type 1 and
// the other two not gives 1 + 0 + 2 + 1 = 4.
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
    // The combination picks list keyCombination - 1, so a combination of 4 reads keyRecords[3].
    const std::vector<SortKeyRecord>& records = keyRecords[static_cast<size_t>(keyCombination - 1)];
    if (index >= records.size()) {
        return false;
    }
    offset = records[index].offset;
    length = records[index].length;
    return true;
}

std::string CFileSortInfo::MakeFileNameForValue(std::string value) const
{
    std::string cleaned;
    cleaned.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes, DEL and the characters not allowed in file names are dropped, so "a/b:c"
        // becomes "abc".
        if (byte < 32 || byte == 127 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) {
            continue;
        }
        cleaned += c;
    }
    // A cell holding "." or ".." must not turn the template's name into a folder reference.
    if (!cleaned.empty() && cleaned.find_first_not_of('.') == std::string::npos) {
        cleaned.assign(cleaned.size(), '_');
    }
    return ReplaceAll(resultPath, "%VAL", cleaned);
}

uint32_t RandomRowsInfo::DrawIndex(uint32_t n)
{
    // Seeds once while reseedPending is set, from seedClock when one is given, otherwise from the
    // low 32 bits of the current time in seconds.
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
    // The last row moves into the drawn row's place, so each row is picked at most once, but the
    // order of the rows left changes.
    if (index + 1 != rowRecords.size()) {
        rowRecords[index] = rowRecords.back();
    }
    rowRecords.pop_back();
    return true;
}
