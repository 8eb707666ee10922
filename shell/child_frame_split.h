// Split Window: the command that splits a child frame's grid into panes without dragging a split box.
#pragma once

class CSplitOverride;
class CommandMap;
class DocumentRef;

// Splits the splitter into pane rows and pane columns at the middle of its pane area, in each direction
// not split yet. Nothing happens while splitting is not allowed (the scan runs). True when it split.
bool SplitWindowAtMiddle(CSplitOverride& splitter);

// Registers ID_WINDOW_SPLIT: enabled while splitting is allowed, the document (when there is one) runs no
// operation, and a direction is left to split. Both objects must outlive the map's use.
void RegisterSplitWindowCommand(CommandMap& map, CSplitOverride& splitter, DocumentRef* const& document);
