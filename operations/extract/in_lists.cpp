// Value lists of other files for "in" and "ini".
#include "operations/extract/in_lists.h"

#include <algorithm>
#include <charconv>

#include "engine/document/vantrel_doc.h"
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

void ReplaceAll(std::string& text, const std::string& what, const std::string& with)
{
    size_t at = 0;
    while ((at = text.find(what, at)) != std::string::npos) {
        text.replace(at, what.size(), with);
        at += with.size();
    }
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

bool LoadFileLists(CFileExtractInfo& request, ExtractSource& source, const std::vector<FileReference>& references,
                   int replaceNullsWith, OperationContext& context, std::string& error)
{
    const auto keyOf = [](const FileReference& ref) {
        return ref.token + (ref.ignoreCase ? "\x01i" : "") +
               (ref.framed ? "\x01"
                             "f"
                           : "");
    };
    request.listRows = 0;
    // The progress runs over the rows of every list to load and then the rows to extract.
    int64_t total = CountRangeRows(request.rowRanges);
    {
        std::vector<std::string> counted;
        for (const FileReference& ref : references) {
            const std::string key = keyOf(ref);
            if (ref.document != nullptr && std::find(counted.begin(), counted.end(), key) == counted.end()) {
                counted.push_back(key);
                total += ref.document->fileIndex.Snap()->rowCount;
            }
        }
    }
    int64_t done = 0;
    int64_t sinceMemoryCheck = 0;
    std::vector<std::pair<std::string, std::string>> loaded;  // token + case, list name
    for (const FileReference& ref : references) {
        const std::string key = keyOf(ref);
        std::string name;
        for (const auto& [k, n] : loaded) {
            if (k == key) {
                name = n;
            }
        }
        if (name.empty()) {
            if (ref.document == nullptr) {
                error = kInListFailedText;
                return false;
            }
            CVantrelDoc& doc = *ref.document;
            name = std::string(kValueListMarker) + "-" + std::to_string(request.valueLists.size() + 1);
            FilterValueList& list = request.valueLists[name];
            StoredRows reader(doc.ReadView());
            DocumentSourceRows rows(reader, replaceNullsWith);
            int32_t rowCount = 0;
            {
                const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
                rowCount = index->rowCount;
            }
            if (!rows.IsOpen() || (rowCount > 0 && !rows.Seek(1))) {
                error = kInListFailedText;
                return false;
            }
            const TokenizerRule rule = MakeTokenizerRule(doc.rule);
            int32_t first = ref.columns.front();
            int32_t last = first;
            for (int32_t c : ref.columns) {
                first = std::min(first, c);
                last = std::max(last, c);
            }
            std::vector<CellSpan> spans;
            std::string value;
            for (int32_t r = 1; r <= rowCount; ++r) {
                // A list is held whole in memory: the watch runs while it grows, so that a list over the
                // limit stops the run here rather than after it was loaded.
                if (++sinceMemoryCheck >= kListMemoryCheckRows) {
                    sinceMemoryCheck = 0;
                    context.CheckMemoryLimit();
                }
                if (context.StopRequested()) {
                    error = kInListFailedText;
                    return false;
                }
                context.ReportProgress(++done, total);
                std::string_view row;
                if (!rows.Next(row)) {
                    error = kInListFailedText;
                    return false;
                }
                // A row holding none of the listed columns (a blank or short row) has no value: it must
                // not add an empty one that an empty cell of the filtered file would then be found in.
                if (row.empty() ||
                    ::TokenizeRowSpans(row.data(), row.data() + row.size(), first, last, rule, spans) <= 0) {
                    continue;
                }
                value.clear();
                for (int32_t c : ref.columns) {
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
                list.emplace(value, 1);
            }
            loaded.emplace_back(key, name);
            request.listRows = done;
        }
        if (ref.framed) {
            // Only the operand compared with this list is framed: it gets a token of its own there.
            const std::string framedToken = "$=" + ref.leftToken.substr(1);
            const std::string pair = std::string(1, TokenSeparator) + ref.leftToken + OperandTerminator +
                                     TokenSeparator + ref.token + OperandTerminator;
            const std::string framedPair = std::string(1, TokenSeparator) + framedToken + OperandTerminator +
                                           TokenSeparator + ref.token + OperandTerminator;
            ReplaceAll(request.filter, pair, framedPair);
            source.framedOperands.insert(framedToken);
        }
        ReplaceAll(request.filter, ref.token, "\"" + name + "\"");
    }
    return true;
}
