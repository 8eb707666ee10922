// Show Column Selectors: a taller column-header strip that leaves room for the selectors' check boxes.
#pragma once

#include <cstdint>

class CommandMap;
class CVantrelDoc;

// The strip's height for a default cell height: 2.2 times it, cut to whole pixels (39 for 18).
int32_t ColumnSelectorStripHeight(int32_t defaultCellHeight);

// Registers ID_EXTRACTCOLS_SHOW on a document's command map: enabled for a fully scanned, idle document,
// checked while the strip is shown. The command sets the header's height (row 0) to the strip's height,
// or removes it; the header height is never stored in the side-car, so the side-car is not marked.
void RegisterShowColumnSelectorsCommand(CommandMap& commands, CVantrelDoc& doc);
