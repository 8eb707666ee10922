// What a reader of a document's rows sees of the document: the handle whose path it reads and whose
// byte replacement it applies, the rule, the read sizes, the row index, the edit overlay, the number
// that tells it to forget what it cached, and the flag it raises when a segment does not hold the rows
// its index entry says. The document builds it (its ReadView); the readers never see the
// document itself.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/open_scan/parsing_rule.h"
#include "engine/overlay/edit_overlay.h"
#include "engine/reading/data_file.h"
#include "engine/reading/document_index.h"

// Every field refers to the document's own: the view is valid while the document lives, and a reader
// reads each field when it needs it (the rule, the sizes and the path again after the generation moved).
struct DocumentReadView {
    const CFileEx& file;  // the document's handle: the path read and the replacement of 0x00, 0x1E, 0x1F
    const CParsingRule& rule;
    const ReadSizes& sizes;
    const DocumentIndex& index;
    const EditOverlay& overlay;
    // Bumped wherever the index or the rule changes; a reader compares it before every read.
    const std::atomic<uint64_t>& generation;
    // Raised (never cleared by a reader) when a segment's bytes hold another number of rows than its
    // index entry says.
    std::atomic<bool>& mismatchFound;

    void ReportMismatch() const { mismatchFound = true; }
};
