// The cut/copy record's reset.
#include "engine/in_grid/op_records.h"

// Puts the record back in the state its constructor gives it. HasSource() then returns false, the
// paste mode is back to cells, inUse is cleared and failedRow of 0 means no failed row.
void CCopyInfo::Reset()
{
    targetPath.clear();
    lineEnding.clear();
    operationName.clear();
    writtenIndex.clear();
    totalRows = 0;
    doneRows = 0;
    lastPercent = 0;
    outOfMemory = false;
    failedRow = 0;
    sourceDocument = 0;
    sourceArea.SetEmpty();
    text.clear();
    rule = CParsingRule();
    cut = false;
    pasteMode = PasteMode::kCells;
    inUse = false;
    withHeaders = false;
    sourceRuleAssigned = false;
    resultRows = 0;
    resultColumns = 0;
    freezeFirstRow = false;
    wrapText = false;
    expandTabs = false;
    closeAnyway = false;
}
