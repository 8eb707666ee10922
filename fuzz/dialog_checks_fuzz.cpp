// Fuzzes the dialogs' widget-free checks: the column and row range lists, the filter-text checks and
// rewrites, and the extract dialog's row and column filter checks, on arbitrary texts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs/extract_filter_checks.h"
#include "dialogs/file_base_checks.h"
#include "dialogs/filter_text_checks.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"
#include "operations/shared/file_op_records.h"
#include "platform/message_box.h"

namespace {

using fuzz::Check;

// A failed check must put its caret between 0 and the text's length inclusive, so it may point
// just past the last character; a successful result's caret is not checked.
void CheckCaret(const FilterCheckResult& r, const std::string& text)
{
    if (!r.ok) {
        Check(r.caret >= 0 && static_cast<size_t>(r.caret) <= text.size());
    }
}

// Resolves only the name "other.csv", to a fixed path with 5; any other name gives no document and
// sets `detail` to the not-open message, so both paths of the extract checks are reached.
class Documents : public ReferencedDocumentResolver {
public:
    std::optional<ReferencedDocument> ResolveReferencedDocument(int /*mode*/, const std::string& /*sourcePath*/,
                                                                const std::string& fileName,
                                                                const std::string& /*columnList*/,
                                                                std::string& detail) override
    {
        if (fileName == "other.csv") {
            return ReferencedDocument{"/data/other.csv", 5};
        }
        detail = kMsgFileNotOpen;
        return std::nullopt;
    }
};

}  // namespace

// The order of the Consume calls fixes what a corpus file means: the integers and flags come from
// the input's back and the text is whatever remains at its front, so reordering them changes every
// saved input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    // Scripted boxes stand in for the message boxes the checks may show, installed only for this
    // call by the scoped service.
    platform::ScriptedMessageBox boxes;
    platform::ScopedMessageBoxService scoped(&boxes);
    // Column names with a space, a comma, quotes, only digits or nothing exercise quoting and name
    // resolution; `headers` lists the same names in column order.
    static const ColumnNameMap names = {{"Name", 1}, {"a b", 2}, {"x,y", 3}, {"\"q\"", 4}, {"1", 5}, {"", 6}};
    static const std::vector<std::string> headers = {"Name", "a b", "x,y", "\"q\"", "1", ""};

    const int32_t columns = in.ConsumeIntegralInRange<int32_t>(0, 8);
    const int32_t rows = in.ConsumeIntegralInRange<int32_t>(0, 1000);
    FileBaseChecks checks(in.ConsumeBool() ? &names : nullptr, columns, rows, boxes);
    checks.quietMode = in.ConsumeBool();
    const int which = in.ConsumeIntegralInRange<int>(0, 3);
    std::string text = in.ConsumeRemainingBytesAsString();

    switch (which) {
    case 0: {
        RangeListSettings settings;
        // The input's length picks the settings through small moduli. For example, size 30 gives
        // maximum kRowLimit (30%3 is 0), a column list, reversal allowed (30%5 is 0), normalizing
        // on (30%7 is 2), no overlap message (30%11 is 8) and an order message (30%13 is 4).
        settings.maximum = static_cast<int32_t>(size % 3 == 0 ? kRowLimit : columns);
        settings.columnList = size % 2 == 0;
        settings.allowReverse = size % 5 < 2;
        settings.normalize = size % 7 != 0;
        settings.overlapMessage = size % 11 < 5 ? "overlap" : nullptr;
        settings.orderMessage = size % 13 < 6 ? "order" : nullptr;
        settings.emptyMessage = "empty";
        IntRangeList pairs;
        std::string list = text;
        if (checks.ParseRangeList(list, settings, pairs)) {
            for (const IntRange& p : pairs) {
                const int32_t low = std::min(p.first, p.last);
                const int32_t high = std::max(p.first, p.last);
                if (std::getenv("FUZZ_DEBUG") != nullptr) {
                    std::fprintf(stderr, "[%s] -> [%s] max %d column list %d pair %d..%d\n", text.c_str(), list.c_str(),
                                 settings.maximum, static_cast<int>(settings.columnList), p.first, p.last);
                }
                // The maximum can be 0 when `columns` is 0, so the bound is at least 1.
                Check(low >= 1 && high <= std::max(settings.maximum, 1));
                Check(settings.allowReverse || p.first <= p.last);
            }
        }
        // The single range and the normalized list are not checked; these calls only must not
        // abort or crash.
        IntRange single;
        checks.ParseSingleRange(text, size % 2 == 0, columns, "empty", single);
        std::string normalized = text;
        NormalizeColumnList(normalized);
        break;
    }
    case 1: {
        CheckCaret(MatchBrackets(text, false), text);
        CheckCaret(MatchBrackets(text, true), text);
        std::string op;
        std::string kind;
        CheckCaret(CheckOperatorBrackets(text, op, kind), text);
        std::string rewritten = text;
        // With true the text must come back unchanged. With false it may grow, so the caret is
        // checked against the longer text.
        CheckCaret(RewriteNotOperator(rewritten, true), text);
        Check(rewritten == text);
        const FilterCheckResult rewrite = RewriteNotOperator(rewritten, false);
        CheckCaret(rewrite, rewritten.size() > text.size() ? rewritten : text);
        std::string resolved = text;
        const FilterCheckResult resolveResult = checks.ResolveQuotedColumnNames(resolved, false);
        CheckCaret(resolveResult, resolved.size() > text.size() ? resolved : text);
        bool shown = false;
        CheckCaret(checks.CheckColumnReferences(text, shown), text);
        break;
    }
    case 2:
    case 3: {
        CFileExtractInfo request;
        request.sourcePath = "/data/src.csv";
        std::vector<std::string> sources;
        Documents documents;
        ExtractFilterChecks extract(checks, request, sources, &headers, &documents);
        extract.ResetFilterRequest();
        // The caret starts at -1 and must never end below it, whichever filter is checked.
        int caret = -1;
        if (which == 2) {
            extract.CheckRowFilter(text, caret);
        } else {
            std::string columnText = text;
            extract.CheckColumnFilter(columnText, caret);
        }
        Check(caret >= -1);
        break;
    }
    default:
        break;
    }
    return 0;
}
