// The open documents of the program: opening a file into a CVantrelDoc shown in child frames of the main
// frame, finding, resolving and closing documents, and the shell services the engine asks for.
#pragma once

#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/extract_filter_checks.h"
#include "engine/document/shell_services.h"
#include "engine/document/vantrel_doc.h"
#include "engine/in_grid/op_records.h"
#include "shell/child_frame.h"
#include "shell/document_grid_source.h"
#include "shell/document_ref.h"

class CMainFrame;
class CVantrelApp;
class MainFrameGridHost;
class VantrelDocumentManager;

// Opens the data file of a new document on the UI thread (the engine's open: encoding check, rule,
// first block, side-car). Shows its own messages; false when the document must be dropped again.
using DocumentOpener = std::function<bool(CVantrelDoc& doc, const std::string& path, bool controlKeyDown)>;
// The program's opener: CVantrelDoc::OnOpenDocument.
DocumentOpener EngineDocumentOpener();

// True when two paths name the same data file: equal once made absolute and normalised (letter case
// counts), or, when both exist, the same device and inode.
bool SameDocumentPath(const std::string& a, const std::string& b);

// One open document: the engine's document, the grid's view of it and its child frames. Owned by the
// manager; the frames are owned by the main frame's document area and never outlive the document.
class OpenDocument : public DocumentRef {
public:
    OpenDocument(VantrelDocumentManager& owner, std::string path);
    ~OpenDocument() override;

    CVantrelDoc& Doc() { return *doc_; }
    DocumentGridSource* Source() { return source_.get(); }
    // Created after a successful open (the grid reads only opened documents).
    void CreateSource();
    // The child frames of the document that are still alive, in creation order.
    std::vector<QMdiSubWindow*> Frames() const;
    void AddFrame(QMdiSubWindow* frame) { frames_.emplace_back(frame); }
    // The document is being closed: its frames are on their way out and it no longer counts as open.
    bool Closing() const { return closing_; }
    void SetClosing() { closing_ = true; }
    // The file name the windows and references use (without the modified mark).
    const std::string& FileName() const { return fileName_; }
    // A frame of the document was destroyed; true when it was the last.
    bool FrameGone();
    int LiveFrames() const { return liveFrames_; }
    void FrameBorn() { ++liveFrames_; }

    DocumentId Id() const override;
    std::string Title() const override;
    std::string PathName() const override { return path_; }
    bool IsModified() const override { return doc_->IsModified(); }
    void SetModifiedFlag(bool modified) override;
    int OperationCode() const override { return doc_->operationCode.load(); }
    int StoredPercent() const override { return doc_->fileIndex.StoredPercent(); }
    // The size the join whose output this document is last reported.
    int64_t JoinOutputBytes() const override;
    bool HasFixedWidthRule() const override { return doc_->rule.type == kRuleFixedWidths; }
    bool IsUtf8() const override { return source_ == nullptr || source_->IsUtf8(); }
    void UpdateAllViews(int hint) override;
    void SetSelection(const CellRect& rect) override;
    bool StoreEditedCell(int column, int row, const std::string& text) override;
    bool ReloadChangedFile(std::string& message) override;
    // "The following file has been modified by not saved: ..." with No as the default.
    bool SaveModified() override;
    // Pauses the scan, stops the worker, writes the side-car and closes the frames; false when the
    // document is still the source of a running paste or fill.
    bool OnCloseDocument() override;
    bool StartOperation(const std::function<bool(CVantrelDoc& doc, uint64_t completionWindow)>& start) override;
    void TakeRunCompletion(uint32_t message, int64_t wParam,
                           std::unique_ptr<platform::MessagePayload> payload) override;
    // Sets every frame's title to the file name, followed by ":1", ":2"... when the document has more than
    // one, and by " *" while it is modified: "wide.csv:2 *" (the engine's modified flag changed, a frame
    // came or went, the document was renamed). `leaving`: a frame on its way out, not counted.
    void RefreshFrameTitles(const QObject* leaving = nullptr) const;
    // Save (the command): over the document's own file while its name still holds that file as it was
    // read; a name that holds nothing or another file now offers Save As, a file another program rewrote
    // is refused with the reason.
    void Save();
    // Starts writing the document to `target` (Save As's rule of another separator, or null).
    // `nameChecked` false: the user chose the document's own name knowing it holds nothing or another file
    // now (SaveRequest::nameChecked).
    bool StartSave(const std::string& target, const CParsingRule* newRule, bool nameChecked = true);
    // Save As with a chosen path and file type (the dialog's answer): the checks, then the save.
    bool SaveAs(const std::string& chosen, const std::string& filter);
    void OnFileSaveAs();

private:
    // A save ended; after a completed one the document may have a new path, and another document that
    // was open on it is closed now that the new file is in place.
    void SaveCompleted(bool saved);
    DocumentId pendingClose_ = 0;

    VantrelDocumentManager& owner_;
    std::string path_;
    std::string fileName_;
    std::unique_ptr<CVantrelDoc> doc_;
    std::unique_ptr<DocumentGridSource> source_;
    // Held as plain objects: a window being destroyed (its destroyed signal renumbers the others) is no
    // longer a sub-window, and Frames() leaves it out.
    std::vector<QPointer<QObject>> frames_;
    int liveFrames_ = 0;
    bool closing_ = false;
};

// The document template's role for the running program. Bound to the application object once it exists
// (Bind); every call is made on the UI thread.
class VantrelDocumentManager : public QObject,
                               public DocumentManager,
                               public ShellServices,
                               public ReferencedDocumentResolver {
    Q_OBJECT
public:
    // `opener` opens a document's file; tests give one that indexes by hand.
    explicit VantrelDocumentManager(DocumentOpener opener = {});
    ~VantrelDocumentManager() override;

    // The application whose settings and main frame the documents use. Must be called before the
    // first open; the application must outlive every document (see DestroyAll).
    void Bind(CVantrelApp* app);
    // Destroys every frame and document at once (before the main frame goes at shut-down).
    void DestroyAll();

    // DocumentManager
    DocumentRef* OpenDocumentFile(const std::string& path) override;
    std::vector<DocumentRef*> Documents() override;

    // The open document of a path (normalised absolute path, or the same device and inode), or null.
    OpenDocument* FindDocumentByPath(const std::string& path);
    OpenDocument* FindDocument(const CVantrelDoc& doc);
    // The paths of the open documents whose file no result may replace now: each one modified, scanning
    // or busy (DocCommandFacts::ReplaceableByResult), taken when an operation is asked for and launched.
    std::vector<std::string> UnreplaceablePaths();
    // Opens one more child frame on the document (New Window); null without a main frame.
    QMdiSubWindow* CreateFrame(OpenDocument& document);
    MainFrameGridHost* GridHost() const { return gridHost_.get(); }

    // ShellServices
    const AppSettings& Settings() const override;
    platform::WindowHandle MainWindow() const override;
    void RefreshPropertiesPane(CVantrelDoc& doc) override;
    void BookmarksCleared(CVantrelDoc& doc) override;
    void ModifiedFlagChanged(CVantrelDoc& doc) override;
    void RememberFileFolder(const std::string& path) override;
    void AddToRecentFileList(const std::string& path) override;
    void CommitBookmarkLabels(CVantrelDoc& doc) override;
    void ShowStatusText(const std::string& text) override;
    // The main frame's record; documents opened without a main window share a record of their own.
    CCopyInfo& CutCopyRecord() override;
    CVantrelDoc* FindOpenDocument(const std::string& path) override;
    CVantrelDoc* FindDocumentById(uint64_t id) override;
    bool ControlKeyDownAtOpen() const override { return controlKeyAtOpen_; }
    // Join Files: the request parked in the settings record while its output opens.
    bool PendingJoinRule(const std::string& path, CParsingRule& rule) override;
    std::shared_ptr<JoinFilesInfo> TakePendingJoin(const std::string& path) override;

    // The document a filter's "in" operator (mode 1) or Join Matching Rows (mode 2) names, resolved on
    // the UI thread before any worker starts. `reference` is a title or a full path. Null with the
    // reason (beginning with a line break) in `error`.
    OpenDocument* ResolveReference(int mode, const std::string& sourcePath, const std::string& reference,
                                   const std::string& columns, std::string& error);
    // ReferencedDocumentResolver (the extract dialog's check)
    std::optional<ReferencedDocument> ResolveReferencedDocument(int mode, const std::string& sourcePath,
                                                                const std::string& fileName,
                                                                const std::string& columnList,
                                                                std::string& detail) override;

    // Used by OpenDocument.
    void CloseDocument(OpenDocument& document);
    CMainFrame* Frame() const;
    // The application the documents are bound to (null before Bind); the operation dialogs use its
    // store, help and file dialog.
    CVantrelApp* App() const { return app_; }

private:
    void EnsureGridHost();
    void FrameDestroyed(OpenDocument* document);
    void Bury(OpenDocument* document);

    DocumentOpener opener_;
    CVantrelApp* app_ = nullptr;
    std::unique_ptr<MainFrameGridHost> gridHost_;
    std::vector<std::unique_ptr<OpenDocument>> documents_;  // open and closing, in opening order
    CCopyInfo framelessCutCopy_;
    AppSettings defaultSettings_;
    bool controlKeyAtOpen_ = false;
};

// The child frame of a managed document: its views are destroyed before it tells the manager, so the
// document (kept while a frame lives) always outlives them.
class DocumentChildFrame : public CChildFrame {
    Q_OBJECT
public:
    DocumentChildFrame(OpenDocument& document, const AppSettings& settings, GridViewHost* host,
                       std::function<void()> onDestroyed);
    ~DocumentChildFrame() override;

private:
    std::function<void()> onDestroyed_;
};
