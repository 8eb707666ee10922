// The document's own view commands on the command route: the three per-file toggles and Remove All
// Bookmarks.
#pragma once

class CommandMap;
class CVantrelDoc;

// Registers Freeze 1st Row, Wrap Text, Expand Tabs (check marks from the document's flags) and Remove All
// Bookmarks (enabled while the document has rows and at least one bookmark) in the document's map.
// `doc` must outlive the map's use.
void RegisterDocumentViewCommands(CommandMap& map, CVantrelDoc& doc);
