// Keeps a document from closing and from starting an operation or an edit while another document's
// operation reads it through a reader of its own (see CVantrelDoc::readerPins).
#pragma once

#include <utility>

#include "engine/vantrel_doc.h"

class DocumentPin {
public:
    DocumentPin() = default;
    // UI thread: pins `doc`, which must outlive the pin.
    explicit DocumentPin(CVantrelDoc& doc) : doc_(&doc) { doc_->readerPins.fetch_add(1); }
    // Any thread (a run releases its pins when its body ends).
    ~DocumentPin() { Release(); }
    DocumentPin(DocumentPin&& other) noexcept : doc_(std::exchange(other.doc_, nullptr)) {}
    DocumentPin& operator=(DocumentPin&& other) noexcept
    {
        if (this != &other) {
            Release();
            doc_ = std::exchange(other.doc_, nullptr);
        }
        return *this;
    }
    DocumentPin(const DocumentPin&) = delete;
    DocumentPin& operator=(const DocumentPin&) = delete;

    CVantrelDoc* Document() const { return doc_; }
    void Release()
    {
        if (doc_ != nullptr) {
            std::exchange(doc_, nullptr)->readerPins.fetch_sub(1);
        }
    }

private:
    CVantrelDoc* doc_ = nullptr;
};
