// CVantrelDoc: everything that belongs to one open data file, and the one operation thread of it.
//
// Threads. The UI thread owns the document. At most one scan thread and one operation worker run
// beside it. What they share is guarded:
// - the row index and the scan state beside it (`fileIndex`: segments, counts, scan state, limits) have
//   their own lock inside (engine/reading/document_index.h); readers hold an immutable snapshot of it;
// - the edit overlay (`overlay`: edited cells, the row and column map, the size maps, the bookmarks,
//   the custom transformations) has its own reader-writer lock inside (engine/overlay/edit_overlay.h);
// - flags and percents read across threads are atomics.
// Nothing waits for an event, posts or shows a message box while holding either lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/common/grid_cell.h"
#include "engine/common/grid_selection.h"
#include "engine/document/document_view_state.h"
#include "engine/document/file_relation.h"
#include "engine/document/operation_launcher.h"
#include "engine/document/user_prompts.h"
#include "engine/document/worker_control.h"
#include "engine/open_scan/parsing_rule.h"
#include "engine/open_scan/scan_watch.h"
#include "engine/overlay/custom_transforms.h"
#include "engine/overlay/edit_overlay.h"
#include "engine/reading/cell_range_map.h"
#include "engine/reading/cell_text.h"
#include "engine/reading/data_file.h"
#include "engine/reading/document_index.h"
#include "engine/reading/document_read_view.h"
#include "engine/reading/file_buffer.h"
#include "engine/reading/row_index.h"
#include "engine/reading/row_source.h"
#include "engine/reading/segment_cache.h"
#include "engine/reading/tokenizer.h"
#include "engine/settings/mem_status.h"
#include "engine/side_cars/file_context.h"
#include "platform/file.h"
#include "platform/worker_thread.h"

class AppSettings;
class DocumentView;
class ShellServices;

// The byte-order mark the open's check found at the start of the file.
enum class FileEncoding : int32_t {
    kNone = 0,
    kUtf8 = 1,
    kUtf16Le = 2,
    kUtf16Be = 3,
    kUtf32Le = 4,
    kUtf32Be = 5,
};

// Most data rows the index holds.
inline constexpr int32_t kMaxRows = 2000000000;

// Why a busy document takes no change (shown in the status bar where the user acted).
inline constexpr const char* kBusyWithOperationText =
    "The file is busy with an operation. Please try again when it has ended.";
inline constexpr const char* kInUseAsSourceText =
    "The file is in use as a data source to an ongoing operation. Please try again when it has ended.";

// State of a command for menus and the ribbon.
struct CommandState {
    bool enabled = false;
    bool checked = false;
};

class CVantrelDoc {
public:
    // A document of the given shell (null for a document of the tests and benches, which shows nothing
    // and reads the default settings).
    explicit CVantrelDoc(ShellServices* shell = nullptr);
    // Stops the operation worker and the scan thread if they still run, then releases everything.
    virtual ~CVantrelDoc();
    CVantrelDoc(const CVantrelDoc&) = delete;
    CVantrelDoc& operator=(const CVantrelDoc&) = delete;

    // The program never creates an empty document: returns false.
    static bool OnNewDocument();

    // ---- opening (UI thread; see engine/open_scan/file_open.h) ----
    // Opens the data file at `path`: the encoding check, the read handle, the side-car, the rule and the
    // first block. `controlKeyDown` is whether Ctrl was held when the open began (it lets a file that
    // looks binary open). Shows nothing: returns the messages and questions for the caller to show
    // (the damaged side-car's question holds the rest of the open); result 1 when the file opened, 0
    // when the document must be closed again.
    UserPrompts OnOpenDocument(const std::string& path, bool controlKeyDown);
    // As above, with the Ctrl state the shell reports (false without a shell).
    UserPrompts OnOpenDocument(const std::string& path);
    // The full path of the data file (empty before an open; a save under another name changes it).
    const std::string& GetPathName() const { return pathName_; }
    void SetPathName(const std::string& path) { pathName_ = path; }

    // ---- side-car (see engine/side_cars/file_context.h) ----
    // Writes the side-car when one of the four save flags is on, the context changed and the document
    // has a path. True when it wrote the file. On a failure to write, false with the message the UI
    // thread shows in *failureMessage (empty when there was simply nothing to write). Shows nothing, so
    // workers may call it for their result files.
    bool SaveContextFile(std::string* failureMessage = nullptr);
    // UI thread: SaveContextFile, with the failure message (warning icon) for the caller to show when
    // writing failed; result 1 when it wrote the file.
    UserPrompts SaveContextFileOrWarn();

    // How much of the per-file state ResetFileState forgets.
    enum class FileReset {
        // A new document or a reload: everything learned from the file, the view's switches, the scroll
        // position, the transformations and the run's code; the handles, the rule, the index and the
        // encoding stay.
        kWholeFile,
        // A fresh index of the open file (a new rule, a rescan, a re-index): the index becomes one empty
        // segment, the scan's findings, the answer about replaced characters and the column picks go.
        kIndex,
        // As kIndex, keeping the answer about replaced characters (a refusal keeps editing disabled): the
        // open indexing a file its side-car gave no index for.
        kIndexKeepingAnswer,
    };
    // Forgets the per-file state `scope` names.
    void ResetFileState(FileReset scope = FileReset::kWholeFile);

    // A number that names this document in progress messages (never reused in the process).
    uint64_t DocumentId() const { return documentId_; }
    ShellServices* Shell() const { return shell_; }
    // The application's settings (the shell's), or the defaults for a document without a shell.
    const AppSettings& Settings() const;

    // ---- views (UI thread) ----
    void AddView(DocumentView* view);
    void RemoveView(DocumentView* view);
    const std::vector<DocumentView*>& Views() const { return views_; }
    // Calls OnUpdate on every view but the sender.
    void UpdateAllViews(DocumentView* sender, int hint = 0, const void* hintObject = nullptr);
    // The views' window handles; callable from any thread (workers post to them).
    std::vector<platform::WindowHandle> ViewHandles() const;

    // ---- operation worker (see engine/document/operation_launcher.h) ----
    // UI thread: stops a running worker and a running scan, takes a snapshot of the settings and starts
    // `body` on the document's owned worker thread, a few nice steps below the window's. The run sets operationCode to
    // `code` while the body runs, posts its progress and, after making the slot idle, exactly one
    // completion (an OperationCompletion) to `completionWindow`. False (the body is dropped unrun) for a
    // code that runs nothing or when no thread can be started.
    bool LaunchOperation(OperationCode code, platform::WindowHandle completionWindow, OperationBody body);
    // UI thread: stops the running worker if any; true when it stopped one.
    bool StopOperation();
    // The copy of the settings the running worker took at its launch. Valid from the launch until the next.
    const AppSettings& WorkerSettings() const;
    // UI thread, at a launch whose completion takes the run's result into the document (a save: the
    // written file in place of the edits): the document stays busy after the body has ended until the
    // hold goes, that is until the completion carrying it was handled or dropped. An edit made in
    // between would be wiped by that completion.
    std::shared_ptr<const void> HoldBusyUntilTaken();
    // Whether a hold of HoldBusyUntilTaken is alive. Any thread.
    bool ResultPending() const { return busyHolds_->load(std::memory_order_acquire) > 0; }

    // ---- the guard of every change ----
    // Why the document takes no change now, or null when it takes one: an operation of its own runs
    // (from its launch until it has ended, and a save until its completion has taken the written file
    // in), or a run of another document reads it (sourceUses). Any thread.
    const char* BusyReason() const;
    // UI thread, first thing in every change a user can make to the edits, the structure, the
    // transformations or the rule: true when the document is busy, after showing BusyReason in the
    // status bar; the caller then changes nothing. The commands are disabled meanwhile as well; this
    // is what holds when one is reached anyway.
    bool RefuseWhileBusy();

    // ---- scan thread ----
    // On the UI thread: starts ScanWorker when no scan thread runs; never waits for a running one
    // (false then, and the running scan goes on). A scan thread that has left its loop is joined first,
    // which waits for nothing more than its return. False, starting nothing, while an operation worker
    // runs (it takes the index as it stood at its launch, and a save replaces the file the scan reads), and
    // when the thread cannot be started.
    bool StartScanThread();
    // StartScanThread, marking the side-car changed when a scan started (the index will grow): the
    // view's start of the scan after an open.
    bool StartScan();
    // True from a scan thread's start until it has set its final scan state.
    bool ScanThreadActive() const;
    // The main window the running scan posts its percent to (captured at its start).
    platform::WindowHandle ScanMainWindow() const { return scanMainWindow_; }
    // Scan thread, after each step (`stepMade` false when no step could be made): under the index's lock, true
    // to go on while the scan is running and incomplete; otherwise sets the final scan state (idle when
    // complete, else paused), marks the thread as no longer active and returns false. One locked section,
    // so an Unpause that comes meanwhile either keeps this thread going or starts a new one.
    bool ContinueOrEndScan(bool stepMade);
    // Scan thread: keeps a message for the UI thread, which shows it after WM_SCAN_DONE.
    void AddScanReport(std::string message);
    // UI thread: the messages the scan kept, in order; the document forgets them.
    std::vector<std::string> TakeScanReports();
    // UI thread, the first view's WM_SCAN_DONE handling: the end the scan reached taken in
    // (TakeScannedEnd), every kept message (OK button), then the question about replaced characters
    // (AskUnsupportedCharacters); the document forgets the messages.
    UserPrompts ScanReportPrompts();
    // UI thread, once the scan thread has ended: when it read the file to its end, longer than the identity
    // the document holds, and the file held is still as it read it, that status becomes the file's identity
    // (CFileContext::TakeScannedStatus): the rows added were read and checked, so Save over the file no
    // longer drops them. True when it did.
    bool TakeScannedEnd();
    // Rescan (asks "Rescan file?", then re-assigns or re-detects the rule) and its enabling; refused
    // while the document is busy (RefuseWhileBusy).
    UserPrompts OnRescan();
    CommandState GetRescanState() const;
    // UI thread: when a reader found the index not to fit the file (indexMismatchFound), decides as
    // DecideFileOnDisk does what to do: a file changed on disk is read again (asking first while there are
    // edits), an index that does not fit an unchanged file is rebuilt (once per file: an index this
    // document built that still does not fit is not rebuilt again and again). While the document is busy,
    // and for 2 seconds after the user answered a box about its file (`nowDays` gives the local time as
    // days since 1899-12-30), the flag stays for a later call; a running scan is stopped first. Result 1
    // when it re-indexed, else 0; the question and the re-indexing's own messages come with it.
    UserPrompts ReindexAfterIndexMismatch(const std::function<double()>& nowDays);
    // Pause/Unpause of the scan and its enabling and check mark.
    void OnPauseScan();
    CommandState GetPauseScanState() const;
    // The copy of the settings the scan thread took at its start; read by the scan thread only.
    const AppSettings& ScanSettings() const;
    // The stop token of the current scan thread (the kind every operation body polls).
    std::stop_token ScanStopToken() const { return scanStop_.get_token(); }
    // Asks a running scan to stop after its current step and joins it (closing, destruction).
    void StopScanThread();
    ScanState GetScanState() const;
    void SetScanState(ScanState state);

    // ---- reading (the caller's file and buffer; any thread that owns them) ----
    // The block reader on the document's rule sizes; sets bufferLimitReached on that failure. Shows
    // nothing: a UI-thread caller passes the result's message on to the user.
    BlockReadResult ReadRowBlocks(CFileEx& file, int64_t offset, CFileReadBuffer& buffer, int32_t rowsWanted,
                                  char quote, std::vector<RowMark>* marks = nullptr);
    // Reads segment `index` of the row index into `buffer` unless it already holds it (or `force`). The
    // segment entry is read from the latest snapshot; a short read is a failure.
    bool LoadSegment(int32_t index, CFileEx& file, CFileReadBuffer& buffer, bool force);
    // The segment holding `row` in the latest snapshot, or -1; the caller checks the segment's last row.
    int32_t FindSegmentOfRow(int32_t row) const;
    // A copy of one segment entry of the latest snapshot; false when the index is out of range.
    bool GetSegment(int32_t index, CSegmentOffset& out) const;
    // Sets lineEnding from the first row end of [data, end).
    void DetectLineEnding(const char* data, const char* end, char quote);
    // The quote character of the document's rule.
    char QuoteChar() const { return QuoteCharOf(rule); }
    // On the scan thread: opens workerFile on the file mainFile holds when it is not open, replacing
    // unsupported bytes as `settings` say. False with the system's text in *error on failure.
    bool EnsureWorkerFileOpen(const AppSettings& settings, std::string* error = nullptr);
    // The sizes every block and segment read of this document uses.
    ReadSizes readSizes;

    // ---- tokenizer and cells ----
    // The column tally of the rows (TallyColumns); a row at the column limit sets the index's flag.
    ColumnTally TallyColumns(const char* data, size_t length, int64_t rows, const TokenizerRule& tokenizerRule);
    // TallyColumns' widest row; `uniform` cleared when the rows are not uniform.
    int32_t CountMaxColumns(const char* data, size_t length, int64_t rows, const TokenizerRule& tokenizerRule,
                            bool& uniform);
    // What the readers of this document's rows see of it (engine/reading/document_read_view.h); valid
    // while the document lives.
    DocumentReadView ReadView()
    {
        return {mainFile, rule, readSizes, fileIndex, overlay, readerGeneration, indexMismatchFound};
    }
    // The views' row source (UI thread): made on first use, over the document's handle path.
    RowSource& ViewRows();
    // Makes every row source forget its cached segments and header: called wherever the index or the rule
    // changes (a new rule, a rescan, a reload).
    void InvalidateRowSources() { ++readerGeneration; }
    // Bumped by InvalidateRowSources; a row source compares it before every read.
    std::atomic<uint64_t> readerGeneration{1};

    // ---- custom column transformations (UI thread) ----
    // Add Record ID: enabled with rows and columns, no edits, an inactive map, no transformation, a rule
    // that splits rows into columns and an idle document.
    CommandState GetAddRecordIdState() const;
    // Inserts the record-ID column as grid column 1 (its header "RecordID", its values computed when
    // read); refused with a message for fixed widths, refused without one when the command is disabled
    // (a file whose rows are not split would have the IDs glued onto its rows by the next save). True
    // when added.
    bool OnCustomAddRecordId();
    // Proper, UPPER or lower case of the selected column: enabled for exactly one whole column with no
    // edits, an inactive map, the column not already under that form and an idle document.
    CommandState GetCaseTransformState(CCustom810::CaseKind kind) const;
    // Puts the selected column under the case form `kind` (out of the other two). True when done.
    bool OnCustomCaseTransform(CCustom810::CaseKind kind);

    // ---- per-file view settings (UI thread; a worker only while editing commands are disabled) ----
    int32_t GetRowHeight(int32_t row) const;
    int32_t GetColumnWidth(int32_t column) const;
    void SetRowHeight(int32_t row, int32_t height);
    void SetColumnWidth(int32_t column, int32_t width);
    void ResetRowHeight(int32_t row);
    void ResetColumnWidth(int32_t column);
    void ResetAllRowHeights();
    void ResetAllColumnWidths();
    // Toggle Freeze 1st Row, Wrap Text and Expand Tabs, and their enabling and check marks.
    void OnToggleFreezeFirstRow();
    void OnToggleWrapText();
    void OnToggleExpandTabs();
    CommandState GetFreezeFirstRowState() const;
    CommandState GetWrapTextState() const;
    CommandState GetExpandTabsState() const;

    // ---- bookmarks ----
    // Binary search under the overlay's lock; called for every painted cell.
    bool HasBookmarkAt(int32_t column, int32_t row) const;
    // Deletes every bookmark; returns how many there were.
    int ClearBookmarks();
    // Remove All Bookmarks: asks, and on Yes clears them and updates the views.
    void OnRemoveAllBookmarks();

    // ---- modified state and cell edits ----
    // Whether the document differs from its file (edits, structure, transformations not yet saved).
    // Readable from any thread; set on the UI thread.
    bool IsModified() const { return modified_.load(); }
    // UI thread: sets the flag; when it changes, the shell is told so it keeps the title mark in step.
    void SetModifiedFlag(bool modified = true);
    // UI thread: stores a text already in stored form (copied from another cell, the empty text of a
    // clear) at a grid cell through the overlay's write entry. Nothing else: no modified flag, no
    // repaint. Refused (false) while the document is busy (RefuseWhileBusy).
    bool StoreEditedCell(int32_t column, int32_t row, std::string text);
    // UI thread: the validated edit of one cell by the user (cell editor, edit pane, replace, single-cell
    // paste). Refused while the document is busy, with the reason in the status bar (RefuseWhileBusy).
    // Refuses without a message unless the scan is complete, the counts are in range, editing is
    // allowed and the file is not the preview file; for fixed widths refuses a line break with a message
    // and asks before cutting a longer text. Brings `text` into its stored form in place, stores it, sets
    // the modified flag and repaints. True when the text was stored.
    bool UpdateCellText(int32_t column, int32_t row, std::string& text);
    // Undo Edit (UI thread): removes the edits of the selected cells (walking the edits, not the rows);
    // with no edit and no structural change left the document is no longer modified. Both undo commands
    // are refused while the document is busy (RefuseWhileBusy).
    void OnUndoEdit();
    // Undo All Editing (UI thread): asks, then puts the counts, bookmarks and sizes back to before the
    // first structural edit and drops every edit and transformation. True when it undid.
    bool OnUndoAllEditing();
    // UI thread, when a view of the document gets the focus (`nowDays` gives the local time as days since
    // 1899-12-30): at most once every 2 seconds after the last check or the last answer to one, and never
    // while the scan or an operation runs, DecideFileOnDisk (as a read that found a segment not to fit when
    // one did meanwhile). Result 1 when it re-indexed.
    UserPrompts CheckFileOnDisk(const std::function<double()>& nowDays);
    // UI thread: what one look at the data file on disk finds: its change since it was indexed
    // (CFileContext::ChangeOnDisk), what its name holds and the status of the file held, after the end a
    // finished scan reached was taken in (TakeScannedEnd). Reads nothing of it.
    FileLook LookAtFile();
    // UI thread: the look every path that meets a change of the file takes (the focus check, a read that
    // found the index not to fit, Save, and the launch of every run through FactsOf), carried out as the
    // document's relation to its file says (FileRelation::Observe). It reads nothing: a change of the status
    // alone (same file, same size) is taken as the file's identity at once (edits kept, nothing asked;
    // CFileContext::TakeUncheckedStatus) and the result is kUnchanged, never kStatusOnly; the bytes are
    // judged where they are read, each segment against its check. A status not seen before makes every
    // reader read again.
    DiskChange LookAtFileOnDisk();
    // UI thread: what `event` means for the document, as its relation to its file decides
    // (FileRelation::Decide, after the look), and what is done about it. Unchanged: nothing; a read that
    // found a segment not to fit after the file's status moved marks its bytes changed (Save over it
    // refused), one with the status unmoved is an index that does not fit and is rebuilt. Grown: with
    // nothing made on the rows, read again; otherwise left as read. Gone: told once; the document goes on
    // reading the file it holds. Rewritten or replaced under its name: read again, the replacing file opened
    // in place of the one held; with edits, a row or column map or transformations held the user is asked
    // first, and No leaves the document as it is until the file changes again (Save over its file refused;
    // the rows that still fit shown, the cells edited here shown in those that do not). Result 1 when it
    // re-indexed.
    UserPrompts DecideFileOnDisk(FileEvent event);
    // Whether Save may write the document over its own file now (after the look).
    using OwnFileSave = ::OwnFileSave;
    OwnFileSave CheckSaveOverOwnFile();
    // The document's relation to its file (what its reads found, the answer held). UI thread.
    const FileRelation& Relation() const { return relation_; }
    // The width in characters of a grid column under a fixed-width rule: the rule's width for a file
    // column, the width stored for an inserted column (0 when none), 0 for other rules and for columns
    // past the rule's list.
    int32_t GetFixedColumnWidth(int32_t column) const;

    // ---- members, in the order every part of the engine names them ----
    // Where the views stand and what they show (UI thread only).
    DocumentViewState viewState;
    CFileEx mainFile;                  // opened and closed on the UI thread; others read its path and replacement
    CFileReadBuffer mainReadBuffer;    // UI thread only
    CFileEx workerFile;                // the scan thread only
    CFileReadBuffer workerReadBuffer;  // the scan thread only
    CParsingRule rule;
    bool ruleAssigned = false;
    std::atomic<bool> editingDisabled{false};
    bool isPreviewFile = false;
    std::string lineEnding = "\r\n";
    // The row index, the counts, the scan state, the limits and the percents, with their own lock:
    // written through its Writer, read through snapshots.
    DocumentIndex fileIndex;
    CFileContext context;
    // When the focus last looked at the file, or the user last answered a box about it (days since
    // 1899-12-30): the focus looks again 2 seconds after it at the earliest.
    double lastDiskCheck = kLastDiskCheckInitial;
    // When the user last answered a box about the file: a read that met a segment not fitting asks nothing
    // for 2 seconds after it.
    double lastDiskAnswer = kLastDiskCheckInitial;
    std::atomic<int32_t> operationCode{OP_NONE};
    // Set (never cleared) by any reader, worker or UI thread, that met a segment whose bytes hold another
    // number of rows than its index entry says; ReindexAfterIndexMismatch clears it.
    std::atomic<bool> indexMismatchFound{false};
    // The status of the file the scan thread's rows were read under, started by StartScanThread; a step
    // that finds it moved checks the bytes before it goes on, and the scan's end is taken in by
    // ScanReportPrompts.
    ScanWatch scanWatch;
    WorkerThreadControl worker;
    // A custom column transformation (the record-ID column, case-transformed columns) is shown: editing
    // is off while one is. UI thread.
    bool transformationShown = false;
    CMemStatusMonitor memoryMonitor;
    FileEncoding encoding = FileEncoding::kNone;
    // The user's answer about replaced characters: 0 not asked, 1 replacement allowed, 2 refused (editing
    // stays disabled). Kept in the side-car, so a reopen neither asks again nor forgets a refusal.
    int32_t unsupportedCharsAnswer = 0;
    // Edited cells, the row and column map, the size maps, the bookmarks and the custom transformations,
    // with their own reader-writer lock: read and written only through its functions.
    EditOverlay overlay;
    // Read by another run: how many runs of other documents read this one through readers of their own
    // (value lists and file references of another document's operation, engine/document/document_pin.h; a paste
    // or insert from this file, SourceUse in engine/in_grid/paste.h). While above 0 the document counts as busy:
    // no edit, no operation, no re-index and no close, so its file and index stay as the readers found them.
    std::atomic<int32_t> sourceUses{0};

    // 1 January 2015 00:00 as days since 1899-12-30.
    static constexpr double kLastDiskCheckInitial = 42005.0;

private:
    // Drops every edit, structural change and transformation, putting back the counts they changed, and
    // empties the selection. Neither the modified flag nor the views are touched.
    void DropAllEdits();
    // DecideFileOnDisk's re-read of the changed file (dropping the edits first when `dropEdits`), or what
    // stands in its way: the path holds no file, or the file now there cannot be opened.
    UserPrompts RereadChangedFile(bool dropEdits);
    // The path gone: told once, and the document stays on its open handle.
    UserPrompts TellGoneFile();
    // Carries out what FileRelation::Observe made of `look`.
    FileSeen TakeLook(const FileLook& look);
    // `prompts` with the time of the answer to its last box kept (lastDiskCheck, lastDiskAnswer) when it
    // shows one.
    UserPrompts TimingAnswers(UserPrompts prompts, const std::function<double()>& nowDays);
    // When `seen` is another file than the one open (renamed over it), opens it in the handle's place and
    // makes every reader go over to it. False, the open file kept, with the system's text in `error` when
    // it cannot be opened.
    bool OpenReplacingFile(const PathSighting& seen, std::string& error);
    void RunOperation(OperationCode code, const OperationMessages& messages, OperationBody& body);
    void PostOperationProgress(uint32_t progressMessage, int32_t percent);
    CommandState ViewFlagState(bool flag) const;
    void MarkSizesChanged(bool columns);

    ShellServices* shell_;
    uint64_t documentId_;
    std::atomic<bool> modified_{false};
    std::string pathName_;
    platform::WindowHandle scanMainWindow_ = 0;  // written by the UI thread only while no scan runs
    std::vector<DocumentView*> views_;
    mutable std::mutex viewHandlesLock_;
    std::vector<platform::WindowHandle> viewHandles_;  // under viewHandlesLock_
    platform::WorkerThread scanThread_;                // UI thread only
    std::stop_source scanStop_;                        // replaced by the UI thread only while no scan runs
    std::unique_ptr<AppSettings> workerSettings_;      // written by the UI thread only while no worker runs
    std::unique_ptr<AppSettings> scanSettings_;        // written by the UI thread only while no scan runs
    std::unique_ptr<RowSource> viewRows_;              // UI thread only
    // How many holds of HoldBusyUntilTaken are alive; shared with them, as a completion may outlive the
    // document.
    std::shared_ptr<std::atomic<int32_t>> busyHolds_ = std::make_shared<std::atomic<int32_t>>(0);
    // The document's relation to its data file: what its reads found of it and the answer the user gave
    // about a change, with what that answer was about. UI thread only.
    FileRelation relation_;
};

// The scan thread's body (engine/open_scan/scan.cpp), started by StartScanThread.
void ScanWorker(CVantrelDoc& doc);
