// Keeps a document from closing and from starting an operation or an edit while another document's
// operation reads it through a reader of its own (one of CVantrelDoc::sourceUses, the runs reading it).
#pragma once

#include <utility>

#include "engine/document/vantrel_doc.h"

class DocumentPin {
public:
    DocumentPin() = default;
    // UI thread: pins `doc`, which must outlive the pin.
    explicit DocumentPin(CVantrelDoc& doc) : doc_(&doc) { doc_->sourceUses.fetch_add(1, std::memory_order_acq_rel); }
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
            std::exchange(doc_, nullptr)->sourceUses.fetch_sub(1, std::memory_order_acq_rel);
        }
    }

private:
    CVantrelDoc* doc_ = nullptr;
};
