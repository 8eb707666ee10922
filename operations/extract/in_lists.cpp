// Value lists of other files for "in" and "ini".
#include "operations/extract/in_lists.h"

#include <algorithm>
#include <charconv>

#include "engine/reading/stored_rows.h"
#include "engine/reading/tokenizer.h"
#include "filter/filter_operators.h"

namespace {

// The tokens of a compiled filter without their separators and terminators.
std::vector<std::string> SplitTokens(const std::string& compiled)
{
    std::vector<std::string> tokens;
    size_t from = 0;
    while (from <= compiled.size()) {
        size_t to = compiled.find(TokenSeparator, from);
        if (to == std::string::npos) {
            to = compiled.size();
        }
        std::string token = compiled.substr(from, to - from);
        if (!token.empty() && token.back() == OperandTerminator) {
            token.pop_back();
        }
        if (token.find_first_not_of(" \t") != std::string::npos) {
            tokens.push_back(std::move(token));
        }
        from = to + 1;
    }
    return tokens;
}

bool ParseColumns(std::string_view text, std::vector<int32_t>& columns)
{
    columns.clear();
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        int32_t value = 0;
        const auto r = std::from_chars(item.data(), item.data() + item.size(), value);
        if (item.empty() || r.ec != std::errc() || r.ptr != item.data() + item.size() || value < 1) {
            return false;
        }
        columns.push_back(value);
        if (comma == std::string_view::npos) {
            return true;
        }
        text.remove_prefix(comma + 1);
    }
}

// Columns of a reference operand such as "$1,2$"; empty for any other token.
std::vector<int32_t> OperandColumns(const std::string& token)
{
    std::vector<int32_t> columns;
    if (token.size() >= 3 && token.front() == '$' && token.back() == '$' &&
        ParseColumns(std::string_view(token).substr(1, token.size() - 2), columns)) {
        return columns;
    }
    return {};
}

void LowerAscii(std::string& text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

// Rows of another file read between two runs of the memory watch.
constexpr int64_t kListMemoryCheckRows = 10000;

}  // namespace

bool FindFileReferences(const std::string& compiled, std::vector<FileReference>& references, std::string& error)
{
    references.clear();
    const std::vector<std::string> tokens = SplitTokens(compiled);
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        const size_t mark = token.find("].$", 1);
        if (mark == std::string::npos || token.front() != '[') {
            continue;
        }
        std::vector<int32_t> columns;
        if (!ParseColumns(std::string_view(token).substr(mark + 3), columns)) {
            error = "The columns of \"" + token + "\" must be numbers of 1 or more.";
            return false;
        }
        if (i + 1 >= tokens.size() || (tokens[i + 1] != "in" && tokens[i + 1] != "ini")) {
            continue;
        }
        FileReference ref;
        ref.token = token;
        ref.fileName = token.substr(1, mark - 1);
        ref.ignoreCase = tokens[i + 1] == "ini";
        ref.columns = std::move(columns);
        if (i > 0 && ref.columns.size() > 1) {
            const std::vector<int32_t> left = OperandColumns(tokens[i - 1]);
            if (left.size() > 1) {
                ref.framed = true;
                ref.leftToken = tokens[i - 1];
            }
        }
        references.push_back(std::move(ref));
    }
    return true;
}

namespace {

// What tells two references apart for loading: the document (whatever name or path the filter gave
// it), the columns, the case form and the framing. References alike share one list.
struct ListKey {
    const ListSource* document = nullptr;
    std::vector<int32_t> columns;
    bool ignoreCase = false;
    bool framed = false;

    explicit ListKey(const FileReference& ref)
        : document(ref.document.get()), columns(ref.columns), ignoreCase(ref.ignoreCase), framed(ref.framed)
    {
    }
    bool operator==(const ListKey&) const = default;
};

// The rows of every distinct referenced document, added to `total` (the progress runs over the rows of
// every list to load and then the rows to extract).
void CountListRows(const std::vector<FileReference>& references, int64_t& total)
{
    std::vector<ListKey> counted;
    for (const FileReference& ref : references) {
        const ListKey key(ref);
        if (ref.document != nullptr && std::find(counted.begin(), counted.end(), key) == counted.end()) {
            counted.push_back(key);
            total += ref.document->facts.Rows();
        }
    }
}

// The loading's progress and memory watch, over every list.
struct ListProgress {
    OperationContext& context;
    int64_t total = 0;
    int64_t done = 0;
    int64_t sinceMemoryCheck = 0;
    bool outOfMemory = false;  // a list's growth did not fit under the memory limit

    // One more row read; false when the run is to stop.
    bool Row()
    {
        // A list is held whole in memory: the watch runs while it grows, so that a list over the limit
        // stops the run here rather than after it was loaded.
        if (++sinceMemoryCheck >= kListMemoryCheckRows) {
            sinceMemoryCheck = 0;
            context.CheckMemoryLimit();
        }
        if (context.StopRequested()) {
            return false;
        }
        context.ReportProgress(++done, total);
        return true;
    }

    // Whether the memory limit leaves the run `bytes` more, asked before a list takes them all at once
    // (its table made anew at twice the size): the watch sees memory only once it was taken, and the
    // last doubling of a large list would pass the limit by as much as the list held before it. False,
    // the stop noted, when it does not.
    bool Room(uint64_t bytes)
    {
        if (bytes <= context.MemoryLeft()) {
            return true;
        }
        outOfMemory = true;
        return false;
    }
};

// The value of the referenced columns in one row of the other file into `value`; false for a row
// holding none of them (a blank or short row), which must not add an empty value that an empty cell of
// the filtered file would then be found in.
bool ListValue(std::string_view row, const FileReference& ref, int32_t first, int32_t last, const TokenizerRule& rule,
               std::vector<CellSpan>& spans, std::string& value)
{
    if (row.empty() || ::TokenizeRowSpans(row.data(), row.data() + row.size(), first, last, rule, spans) <= 0) {
        return false;
    }
    value.clear();
    for (const int32_t c : ref.columns) {
        std::string_view part;
        const auto at = static_cast<size_t>(c - first);
        if (at < spans.size()) {
            part = row.substr(spans[at].offset, spans[at].length);
        }
        if (ref.framed) {
            AppendFramedPart(value, part);
        } else {
            value.append(part);
        }
    }
    if (ref.ignoreCase) {
        LowerAscii(value);
    }
    return true;
}

// Values read and not yet added to a list: they are added a batch at a time, the slots of the batch
// fetched first, so that the memory waits of a batch overlap. An addition that would take memory at once
// asks the progress for room first (ListProgress::Room); Put and Flush are false when there was none.
class ValueBatch {
public:
    ValueBatch(FilterValueList& list, ListProgress& progress)
        : list_(list), room_([&progress](uint64_t bytes) { return progress.Room(bytes); })
    {
    }
    ValueBatch(const ValueBatch&) = delete;
    ValueBatch& operator=(const ValueBatch&) = delete;

    bool Put(std::string_view value)
    {
        const uint64_t hash = FilterValueList::Hash(value);
        list_.Prefetch(hash);
        text_.append(value);
        ends_[count_] = text_.size();
        hashes_[count_] = hash;
        return ++count_ < kValues || Flush();
    }
    bool Flush()
    {
        size_t start = 0;
        for (size_t i = 0; i < count_; ++i) {
            if (list_.AddWithin(std::string_view(text_).substr(start, ends_[i] - start), hashes_[i], room_) ==
                FilterValueList::Added::kNoRoom) {
                return false;
            }
            start = ends_[i];
        }
        count_ = 0;
        text_.clear();
        return true;
    }

private:
    static constexpr size_t kValues = 16;

    FilterValueList& list_;
    const FilterValueList::RoomFor room_;
    std::string text_;
    size_t ends_[kValues] = {};
    uint64_t hashes_[kValues] = {};
    size_t count_ = 0;
};

// Reads the referenced columns of every row of `ref`'s document into `list`. False when the document
// cannot be read or the run is to stop.
bool LoadList(const FileReference& ref, int replaceNullsWith, ListProgress& progress, FilterValueList& list)
{
    const ListSource& doc = *ref.document;
    StoredRows reader(doc.view);
    DocumentSourceRows rows(reader, replaceNullsWith);
    const int32_t rowCount = doc.facts.Rows();
    if (!rows.IsOpen() || (rowCount > 0 && !rows.Seek(1))) {
        return false;
    }
    const TokenizerRule rule = MakeTokenizerRule(doc.facts.rule);
    const auto [first, last] = std::minmax_element(ref.columns.begin(), ref.columns.end());
    std::vector<CellSpan> spans;
    std::string value;
    ValueBatch batch(list, progress);
    for (int32_t r = 1; r <= rowCount; ++r) {
        std::string_view row;
        if (!progress.Row() || !rows.Next(row)) {
            return false;
        }
        if (ListValue(row, ref, *first, *last, rule, spans, value) && !batch.Put(value)) {
            return false;
        }
    }
    return batch.Flush();
}

// Rewrites the occurrence of `ref` in the filter at or after `from` so that it names the list `name`, and
// returns where the next reference's search starts. Only this occurrence is rewritten: the same token
// met again may be compared in another form (framed or not), with a list of its own. The operand compared
// with a framed list gets a token of its own there, which `source` learns.
size_t NameList(CFileExtractInfo& request, ExtractSource& source, const FileReference& ref, const std::string& name,
                size_t from)
{
    std::string& filter = request.filter;
    const std::string operand = TokenSeparator + ref.token + OperandTerminator;
    const std::string compared = operand + TokenSeparator + (ref.ignoreCase ? "ini" : "in");
    size_t at = filter.find(compared, from);
    // "in" must be the whole operator token, not the start of "ini".
    while (at != std::string::npos && at + compared.size() < filter.size() &&
           filter[at + compared.size()] != TokenSeparator) {
        at = filter.find(compared, at + 1);
    }
    if (at == std::string::npos) {
        return from;
    }
    const std::string quoted = "\"" + name + "\"";
    filter.replace(at + 1, ref.token.size(), quoted);
    const size_t next = at + 1 + quoted.size();
    if (!ref.framed) {
        return next;
    }
    const std::string left = TokenSeparator + ref.leftToken + OperandTerminator;
    if (at < left.size() || filter.compare(at - left.size(), left.size(), left) != 0) {
        return next;
    }
    const std::string framedToken = "$=" + ref.leftToken.substr(1);
    filter.replace(at - left.size() + 1, ref.leftToken.size(), framedToken);
    source.framedOperands.insert(framedToken);
    return next + framedToken.size() - ref.leftToken.size();
}

}  // namespace

bool LoadFileLists(CFileExtractInfo& request, ExtractSource& source, const std::vector<FileReference>& references,
                   int replaceNullsWith, OperationContext& context, std::string& error)
{
    request.listRows = 0;
    ListProgress progress{context, CountRangeRows(request.rowRanges)};
    CountListRows(references, progress.total);
    std::vector<std::pair<ListKey, std::string>> loaded;  // list key, list name
    // The references stand in the order the filter holds them: each is rewritten after the one before.
    size_t searchFrom = 0;
    for (const FileReference& ref : references) {
        const ListKey key(ref);
        const auto found = std::find_if(loaded.begin(), loaded.end(),
                                        [&](const auto& pair) { return pair.first == key; });
        std::string name = found != loaded.end() ? found->second : std::string();
        if (name.empty()) {
            name = std::string(kValueListMarker) + "-" + std::to_string(request.valueLists.size() + 1);
            if (ref.document == nullptr || !LoadList(ref, replaceNullsWith, progress, request.valueLists[name])) {
                // A list the limit left no room for ends the run as the memory watch ends it.
                request.outOfMemory = request.outOfMemory || progress.outOfMemory;
                error = kInListFailedText;
                return false;
            }
            loaded.emplace_back(key, name);
            request.listRows = progress.done;
        }
        searchFrom = NameList(request, source, ref, name, searchFrom);
    }
    return true;
}
