// What the shell needs of an open document, its views and child frames, and of the set of open documents.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/grid_selection.h"
#include "engine/document/document_id.h"
#include "platform/messaging.h"
#include "shell/command_target.h"

// A cell rectangle in grid coordinates, 1-based; all zero means none. The engine's type, so that the
// records and reports of the engine reach the shell unchanged.
using CellRect = CGridSelection;

// True when the two rectangles share a cell (each one's bottom not above the other's top, each one's
// right not left of the other's left).
bool RectsOverlap(const CellRect& a, const CellRect& b);

class CVantrelDoc;

// One open document as the shell sees it. The document engine implements it; tests use fakes.
// Every call comes from the UI thread.
class DocumentRef : public CommandTarget {
public:
    DocumentRef() = default;
    DocumentRef(const DocumentRef&) = delete;
    DocumentRef& operator=(const DocumentRef&) = delete;

    virtual DocumentId Id() const = 0;
    virtual std::string Title() const = 0;
    virtual std::string PathName() const = 0;  // full path, compared byte for byte
    virtual bool IsModified() const = 0;
    virtual void SetModifiedFlag(bool modified) = 0;
    virtual int OperationCode() const = 0;
    virtual int StoredPercent() const = 0;  // the percent the document's running operation last reported
    // The size of the output a running Join Files last reported for this document (its output's).
    virtual int64_t JoinOutputBytes() const { return 0; }
    virtual bool HasFixedWidthRule() const = 0;
    // The document's codec: UTF-8, else Windows-1252 (the clipboard's text is decoded and encoded by it).
    virtual bool IsUtf8() const { return true; }

    virtual void UpdateAllViews(int hint) = 0;
    virtual void SetSelection(const CellRect& rect) = 0;
    // Stores a cell's text as an edit, marks the document modified and repaints its views; false, storing
    // nothing, when the document refuses the change (it is busy).
    virtual bool StoreEditedCell(int column, int row, const std::string& text) = 0;

    // Reloads the file after an operation rewrote it; on failure fills `message` and returns false.
    virtual bool ReloadChangedFile(std::string& message) = 0;
    // Asks before a modified document closes; true when it may close (the document's own question).
    virtual bool SaveModified() = 0;
    // Closes the document (its views and frames go with it); false when it refused to close.
    virtual bool OnCloseDocument() = 0;
    // Starts an operation on the document's engine: `start` gets the engine document and the window its
    // completion goes to. False when it did not start (a document without an engine never starts one).
    virtual bool StartOperation(const std::function<bool(CVantrelDoc& doc, uint64_t completionWindow)>& start)
    {
        (void)start;
        return false;
    }
    // The completion of a run whose end the document takes in itself or in one of its windows (WM_SAVE_DONE,
    // WM_FIND_DONE, WM_JOIN_FILES_DONE), handed on by the main window, which receives it: the windows of
    // the moment take it, whichever of them the run was started from.
    virtual void TakeRunCompletion(uint32_t message, int64_t wParam, std::unique_ptr<platform::MessagePayload> payload)
    {
        (void)message;
        (void)wParam;
        (void)payload;  // dropped: a document without windows shows no run's end
    }
};

// The grid view as the route sees it.
class ViewRef : public CommandTarget {
public:
    virtual DocumentRef* GetDocument() = 0;
};

// An MDI child frame: a QMdiSubWindow's widget that implements this joins the command route.
class ChildFrameRef : public CommandTarget {
public:
    virtual ViewRef* GetActiveView() = 0;
};

// The open documents and the way to open more: the document template's role.
class DocumentManager {
public:
    virtual ~DocumentManager() = default;

    // Opens a file (or activates it when already open); nullptr when it could not be opened, after the
    // opening's own message.
    virtual DocumentRef* OpenDocumentFile(const std::string& path) = 0;
    // Every open document in opening order.
    virtual std::vector<DocumentRef*> Documents() = 0;
    // False while the program is built without a document engine: files are then not opened at all.
    virtual bool CanOpenDocuments() const { return true; }

    // The open document with this id; nullptr when it has closed (or for 0).
    DocumentRef* FindById(DocumentId id);
    // The open document of `path`: the same normalised absolute path (case-sensitive), or the same
    // device and inode when both files exist; nullptr when none.
    DocumentRef* FindOpenDocument(const std::string& path);
};

// The document set of a program built without the document engine: nothing opens, nothing is open.
class NoDocumentManager : public DocumentManager {
public:
    DocumentRef* OpenDocumentFile(const std::string& /*path*/) override { return nullptr; }
    std::vector<DocumentRef*> Documents() override { return {}; }
    bool CanOpenDocuments() const override { return false; }
};
