// Connects the File Properties pane to the open documents: which document it shows, the scan's reports,
// and what its rule and bookmark rows do.
#pragma once

class CMainFrame;
class CVantrelDoc;
class DocumentRef;
class GridDataSource;
class MainFrameGridHost;

// The engine's document behind a shell document (null for anything else, or null in).
CVantrelDoc* EngineDocumentOf(DocumentRef* document);
CVantrelDoc* EngineDocumentOf(GridDataSource* source);

// Routes the grid host's pane calls (shown document, scan status, counts) to the frame's pane and gives
// the pane its actions: a rule row runs Set Delimiter on its document, a bookmark row moves the active
// view to its cell. Both objects must outlive each other's use: the host is destroyed before the frame.
void LinkPropertiesPane(CMainFrame& frame, MainFrameGridHost& host);
