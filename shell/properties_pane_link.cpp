// The File Properties pane's links to the documents, the grid host and the frame's commands.
#include "shell/properties_pane_link.h"

#include "engine/document/vantrel_doc.h"
#include "platform/ids.h"
#include "shell/document_manager.h"
#include "shell/main_frame.h"
#include "shell/main_frame_grid_host.h"
#include "shell/properties_pane.h"
#include "shell/vantrel_view.h"

CVantrelDoc* EngineDocumentOf(DocumentRef* document)
{
    auto* open = dynamic_cast<OpenDocument*>(document);
    return open != nullptr ? &open->Doc() : nullptr;
}

CVantrelDoc* EngineDocumentOf(GridDataSource* source)
{
    auto* grid = dynamic_cast<DocumentGridSource*>(source);
    return grid != nullptr ? &grid->Document() : nullptr;
}

void LinkPropertiesPane(CMainFrame& frame, MainFrameGridHost& host)
{
    CPropertiesWnd* pane = frame.PropertiesWnd();
    if (pane == nullptr) {
        return;
    }
    host.onShowProperties = [pane](GridDataSource* source) { pane->ShowDocument(EngineDocumentOf(source)); };
    host.onScanStatus = [pane](GridDataSource* source, const QString& status) {
        if (CVantrelDoc* doc = EngineDocumentOf(source)) {
            pane->SetScanStatusProperty(*doc, status);
        }
    };
    host.onCounts = [pane](GridDataSource* source, const GridDocSnapshot& snapshot) {
        CVantrelDoc* doc = EngineDocumentOf(source);
        if (doc == nullptr) {
            return;
        }
        pane->RefreshRowColumnProperties(*doc, snapshot.rowCount, snapshot.scanComplete, source->RowLimitReached(),
                                         snapshot.columnCount, source->ColumnLimitReached());
        if (snapshot.scanComplete) {
            // The whole file was read: its consistency and line endings are known now.
            pane->RefreshUniformProperty(*doc);
            pane->RefreshLineEndingProperty(*doc);
        }
    };
    CMainFrame* main = &frame;
    pane->onSetParsingRule = [main](DocumentId id) {
        DocumentRef* document = main->Documents() != nullptr ? main->Documents()->FindById(id) : nullptr;
        if (document == nullptr) {
            return;
        }
        // Set Delimiter works on the active document: the row's document becomes the active one first.
        main->ActivateDocumentFrame(document);
        if (main->ActiveDocument() == document) {
            main->Actions()->Execute(ids::ID_FILE_SCAN_SET_RULE);
        }
    };
    MainFrameGridHost* gridHost = &host;
    pane->onGoToBookmark = [gridHost](DocumentId id, int32_t row, int32_t column) {
        CVantrelView* view = gridHost->ActiveGridView();
        CVantrelDoc* doc = view != nullptr ? EngineDocumentOf(view->Document()) : nullptr;
        // The bookmark may be gone, or another document may be active by now.
        if (doc == nullptr || doc->DocumentId() != id || !doc->HasBookmarkAt(column, row)) {
            return;
        }
        view->GoToCell({column, row});
    };
}
