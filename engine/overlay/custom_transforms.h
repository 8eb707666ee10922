// State of the custom column transformations: the computed record-ID column and the case-transformed
// columns, read by every cell reader.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

// CCustom584 is the state of Add Record ID Column: a computed first column numbering the records.
// It holds the column identity (0 when absent, else the negative identity of the inserted column), the row
// count for which the base was computed (-1 for none) and the base.
class CCustom584 {
public:
    virtual ~CCustom584() = default;

    int32_t columnId = 0;
    int32_t cachedRowCount = -1;
    // 64 bits: above 1,000,000,000 rows the base is 10^10.
    int64_t base = 0;
};

// CCustom810 is the case transformation: the columns shown in Proper, UPPER or lower case.
// The lists hold grid columns; a column is in at most one of them.
class CCustom810 {
public:
    virtual ~CCustom810() = default;

    enum class CaseKind : int32_t { kNoCase = 0, kProper = 1, kUpper = 2, kLower = 3 };

    bool IsCaseTransformedColumn(int32_t column) const { return CaseOf(column) != CaseKind::kNoCase; }
    CaseKind CaseOf(int32_t column) const
    {
        if (std::find(properColumns.begin(), properColumns.end(), column) != properColumns.end()) {
            return CaseKind::kProper;
        }
        if (std::find(upperColumns.begin(), upperColumns.end(), column) != upperColumns.end()) {
            return CaseKind::kUpper;
        }
        if (std::find(lowerColumns.begin(), lowerColumns.end(), column) != lowerColumns.end()) {
            return CaseKind::kLower;
        }
        return CaseKind::kNoCase;
    }
    bool Empty() const { return properColumns.empty() && upperColumns.empty() && lowerColumns.empty(); }
    void Clear()
    {
        properColumns.clear();
        upperColumns.clear();
        lowerColumns.clear();
    }

    std::vector<int32_t> properColumns;
    std::vector<int32_t> upperColumns;
    std::vector<int32_t> lowerColumns;
};
