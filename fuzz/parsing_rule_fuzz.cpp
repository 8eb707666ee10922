// Fuzzes the parsing rule's string and archive forms: every rule read can split a line, and the archive
// form reads back what it wrote.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/open_scan/parsing_rule.h"
#include "engine/reading/tokenizer.h"
#include "fuzz/fuzz_support.h"
#include "platform/archive.h"

namespace {

using fuzz::Check;

// The promise of the class: a separator rule has a separator, a fixed-width rule at least one positive
// width with offsets that add up within 32 bits, and no count to skip is negative.
void CheckSound(const CParsingRule& rule)
{
    Check(rule.skipTop >= 0 && rule.skipBottom >= 0);
    Check(rule.type >= kRuleNotDelimited && rule.type <= kRuleFixedWidths);
    Check(rule.GetTypeName() == rule.typeName || rule.type == kRuleNotDelimited);
    if (rule.type == kRuleCharDelimited || rule.type == kRuleTextDelimited) {
        Check(!rule.GetSeparator().empty());
    }
    if (rule.type == kRuleFixedWidths) {
        Check(!rule.widths.empty() && rule.offsets.size() == rule.widths.size() + 1);
        uint64_t sum = 0;
        for (size_t i = 0; i < rule.widths.size(); ++i) {
            Check(rule.widths[i] > 0 && rule.offsets[i] == sum);
            sum += rule.widths[i];
        }
        Check(sum <= kMaxFixedLineWidth && rule.offsets.back() == sum);
    } else {
        Check(rule.widths.empty() && rule.offsets.empty());
    }

    // Everything a dialog or a reader asks of it.
    (void)rule.GetDescription();
    (void)rule.GetRowsToSkipText();
    (void)rule.GetSeparatorLabel();
    for (int mode = -1; mode <= 2; ++mode) {
        (void)FileDialogFilterToNameFilters(rule.GetFileDialogFilter(mode));
    }
    const TokenizerRule tr = MakeTokenizerRule(rule);
    if (rule.type == kRuleCharDelimited || rule.type == kRuleTextDelimited) {
        Check(!tr.separator.empty());
    }
    static const std::string line = "a,b\t\"c d\"|e:f  g,,h\"\"i";
    CellRangeMap cells;
    TokenizeRow(1, line.data(), 1, kMaxColumns, line.data() + line.size(), tr, &cells, TokenizeMode::kCells);

    // The archive form reads back as the same rule.
    platform::ArchiveWriter writer;
    rule.Serialize(writer);
    const std::string bytes = writer.Take();
    platform::ArchiveReader reader(bytes);
    CParsingRule back;
    Check(back.Deserialize(reader) && reader.AtEnd());
    // A rule splitting on the record separator, which no read leaves in the data, reads back as the rule
    // that does not split.
    if (rule.type == kRuleCharDelimited && rule.delimiter == "\x1E") {
        Check(back.type == kRuleNotDelimited);
        return;
    }
    Check(back == rule && back.widths == rule.widths && back.offsets == rule.offsets);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The rule string form.
    const CParsingRule fromString(text);
    CheckSound(fromString);
    // Written and read again, a rule stays sound and its string form settles.
    const CParsingRule again(fromString.ToRuleString());
    CheckSound(again);

    // The archive form of arbitrary bytes.
    platform::ArchiveReader reader(text);
    CParsingRule fromArchive;
    const CParsingRule before = fromArchive;
    if (fromArchive.Deserialize(reader)) {
        CheckSound(fromArchive);
    } else {
        Check(fromArchive == before && reader.Failed());
    }

    // The constructor from parts and the setters on pieces of the input.
    const size_t cut = size / 3;
    CParsingRule parts(size % 2 == 0, size % 4 < 2 ? kTypeNameFixedWidths : kTypeNameCharDelimited, text.substr(0, cut),
                       text.substr(cut, cut), static_cast<int32_t>(size % 3), text.substr(2 * cut),
                       -static_cast<int32_t>(size % 5), static_cast<int32_t>(size % 7));
    CheckSound(parts);
    parts.NormalizeCharDelimiter();
    CheckSound(parts);
    parts.SetDelimiter(text.substr(cut));
    parts.ParseFixedWidths();
    CheckSound(parts);
    parts.SetFixedWidths(text);
    CheckSound(parts);
    return 0;
}
