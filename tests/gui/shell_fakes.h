// Fakes of documents, views, child frames and the document set for the shell tests.
#pragma once

#include <QMdiSubWindow>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/document_ref.h"

// Answers with whatever the test sets in its public fields and records each call it gets (edits,
// view hints, reloads, save questions), so a test can both steer and inspect the shell.
class FakeDocument : public DocumentRef {
public:
    FakeDocument(DocumentId id, std::string path) : id_(id), path_(std::move(path)) {}

    DocumentId Id() const override { return id_; }
    // The title is the file-name part of the path, so "/a/b.csv" gives "b.csv".
    std::string Title() const override { return std::filesystem::path(path_).filename().string(); }
    std::string PathName() const override { return path_; }
    bool IsModified() const override { return modified; }
    void SetModifiedFlag(bool value) override { modified = value; }
    int OperationCode() const override { return operationCode; }
    int StoredPercent() const override { return storedPercent; }
    int64_t JoinOutputBytes() const override { return joinOutputBytes; }
    bool HasFixedWidthRule() const override { return fixedWidth; }
    void UpdateAllViews(int hint) override { hints.push_back(hint); }
    void SetSelection(const CellRect& rect) override { selection = rect; }
    // Returns false and records nothing while refuseEdits is set; otherwise it appends the edit in
    // call order.
    bool StoreEditedCell(int column, int row, const std::string& text) override
    {
        if (refuseEdits) {
            return false;
        }
        edits.push_back({column, row, text});
        return true;
    }
    // Counts every reload and copies reloadMessage into the caller's message even when reloadOk is
    // false.
    bool ReloadChangedFile(std::string& message) override
    {
        ++reloads;
        message = reloadMessage;
        return reloadOk;
    }
    // The question is counted before it is answered; onSaveModified, when set, takes priority over
    // saveModifiedAnswer.
    bool SaveModified() override
    {
        ++saveModifiedQuestions;
        if (onSaveModified) {
            return onSaveModified();
        }
        return saveModifiedAnswer;
    }
    bool OnCloseDocument() override;

    struct Edit {
        int column;
        int row;
        std::string text;
    };
    bool modified = false;
    int operationCode = 0;
    int storedPercent = 0;
    int64_t joinOutputBytes = 0;
    bool fixedWidth = false;
    bool reloadOk = true;
    bool refuseEdits = false;  // StoreEditedCell refuses, as a busy document does
    std::string reloadMessage;
    bool saveModifiedAnswer = true;
    std::function<bool()> onSaveModified;
    std::vector<int> hints;
    std::vector<Edit> edits;
    CellRect selection;
    int reloads = 0;
    int saveModifiedQuestions = 0;
    // Add sets this, so a close calls Remove on the manager that created the document.
    std::function<void(FakeDocument*)> onClose;  // set by the manager

private:
    DocumentId id_;
    std::string path_;
};

inline bool FakeDocument::OnCloseDocument()
{
    // The manager destroys this document; keep the callback alive on the stack while it runs.
    auto close = onClose;
    if (close) {
        close(this);
    }
    // After close returns, this object has been destroyed, so only the local copy and a constant
    // are used.
    return true;
}

class FakeView : public ViewRef {
public:
    // Keeps the pointer without owning it; the manager owns the document's lifetime.
    explicit FakeView(DocumentRef* document) : document_(document) {}
    DocumentRef* GetDocument() override { return document_; }

private:
    DocumentRef* document_;
};

// Owns exactly one view, so GetActiveView always returns the same view, bound to the constructor's
// document.
class FakeChildFrame : public QWidget, public ChildFrameRef {
public:
    explicit FakeChildFrame(DocumentRef* document) : view_(document) {}
    ViewRef* GetActiveView() override { return &view_; }
    FakeView& View() { return view_; }

private:
    FakeView view_;
};

// Open documents; closing one removes it (and its window when it has one).
class FakeDocumentManager : public DocumentManager {
public:
    // Every requested path is recorded, even when openHook answers; without a hook, a path that
    // FindOpenDocument finds returns that document instead of adding a second one.
    DocumentRef* OpenDocumentFile(const std::string& path) override
    {
        opened.push_back(path);
        if (openHook) {
            return openHook(path);
        }
        if (DocumentRef* open = FindOpenDocument(path)) {
            return open;
        }
        return &Add(path);
    }
    // Replaces the open when set (a test's own outcome per path).
    std::function<DocumentRef*(const std::string&)> openHook;
    // The pointers are in the order the documents were added, and each becomes dangling once
    // Remove erases its document.
    std::vector<DocumentRef*> Documents() override
    {
        std::vector<DocumentRef*> all;
        for (auto& document : documents_) {
            all.push_back(document.get());
        }
        return all;
    }
    FakeDocument& Add(const std::string& path)
    {
        // Ids start at 101 and rise by one per document, and ids are not reused after a removal.
        documents_.push_back(std::make_unique<FakeDocument>(nextId_++, path));
        FakeDocument& document = *documents_.back();
        // The lambda captures the manager, so the manager must outlive any close of its documents.
        document.onClose = [this](FakeDocument* closing) { Remove(closing); };
        if (onAdd) {
            onAdd(document);
        }
        return document;
    }
    // The path is recorded and onRemove runs before the erase because erasing destroys the
    // document; a pointer not in the list is recorded but nothing is erased.
    void Remove(FakeDocument* document)
    {
        closed.push_back(document->PathName());
        if (onRemove) {
            onRemove(*document);
        }
        for (auto it = documents_.begin(); it != documents_.end(); ++it) {
            if (it->get() == document) {
                // Returns right after the erase because the iterator is no longer valid.
                documents_.erase(it);
                return;
            }
        }
    }

    std::vector<std::string> opened;
    std::vector<std::string> closed;
    std::function<void(FakeDocument&)> onAdd;
    std::function<void(FakeDocument&)> onRemove;

private:
    std::vector<std::unique_ptr<FakeDocument>> documents_;
    DocumentId nextId_ = 101;
};
