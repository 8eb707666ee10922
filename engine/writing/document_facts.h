// What a run knows of a document it reads, taken on the UI thread when the run is launched: the body then
// reads none of the document's fields on its worker, where the UI thread owns them. The document stays
// open, indexed and unchanged while the run goes on (its commands are refused while its slot is busy or
// a run reads it), so what was taken holds for the whole run. Its edit overlay and row index are shared
// state with locks of their own: a run reads them (and writes its cells, or raises the index's flags)
// through them, never through the document.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "engine/document/document_id.h"
#include "engine/open_scan/parsing_rule.h"
#include "engine/overlay/edit_overlay.h"
#include "engine/reading/document_index.h"
#include "engine/writing/indexed_bytes_check.h"
#include "engine/writing/result_check.h"
#include "platform/file.h"

class CVantrelDoc;

struct DocumentFacts {
    DocumentId id = 0;     // the document, as records and reports name it
    std::string path;      // the document's path name
    std::string dataPath;  // the data file it has open (empty when none is)
    // A handle of the run's own on the file the document holds open (null when it holds none): the run
    // reads that file even when its name has since been moved, deleted or given to another file.
    std::shared_ptr<const platform::File> dataFile;
    CParsingRule rule;
    bool ruleAssigned = false;
    std::string lineEnding;       // the line ending its rows are written with
    char replacement = ' ';       // what every read of its file puts in place of 0x00, 0x1E and 0x1F
    bool freezeFirstRow = false;  // its first row frozen, as a result's side-car takes it
    DocumentIndex::SnapshotPtr index;
    // Its data file with the identity it was indexed with: a result is put in place only while the file
    // still has it, or still holds every byte the index names (indexedBytesFit).
    ReadSources read;
    // The identity was captured from the file's bytes, not taken from a status that moved
    // (CFileContext::bytesVerified): only then may ranges of the file go out unread (kernel copies), and
    // only while its status has not moved since (UnreadCopiesAllowed).
    bool bytesVerified = true;
    // What the run knows of the bytes of the file held beyond its status: whether every segment of
    // `index` still holds its bytes (answered again whenever the file's status moved), and whether
    // ranges of it may still go out unread. Shared by the run's copies of these facts; null only in
    // facts made by hand.
    std::shared_ptr<IndexedBytesCheck> indexedBytes;
    // Worker thread: IndexedBytesCheck::StillFit of `indexedBytes` (false without one), for a file whose
    // status moved since the launch (platform::SourceFile::stillHolds). Always set by FactsOf.
    std::function<bool(const std::stop_token&)> indexedBytesFit;
    // The stored column widths (0 the row-number strip) that result side-cars take.
    SizeMap columnWidths;
    // The document's flag a reader raises when the index does not fit the file; null for none.
    std::atomic<bool>* indexMismatch = nullptr;
    // The document's edit overlay and row index (null for none): the document outlives the run.
    EditOverlay* overlay = nullptr;
    DocumentIndex* fileIndex = nullptr;

    // Opens `out` on the data file the document holds (a second handle through dataFile), never on
    // dataPath. False when it holds none, or with the system's text in *error.
    bool OpenDataFile(platform::File& out, std::string* error = nullptr) const;

    // Any thread: whether ranges of the data file may go out unread now, copied by the kernel without a
    // check reading them (IndexedBytesCheck::UnreadCopiesAllowed). Ask before each range.
    bool UnreadCopiesAllowed() const { return indexedBytes != nullptr && indexedBytes->UnreadCopiesAllowed(); }

    // The rows and columns of the index taken (0 when none was).
    int32_t Rows() const { return index ? index->rowCount : 0; }
    int32_t Columns() const { return index ? index->columnCount : 0; }
};

// UI thread: what `doc` holds now, after it looked at its file on disk (CVantrelDoc::LookAtFileOnDisk).
DocumentFacts FactsOf(CVantrelDoc& doc);

// UI thread: the check of the bytes of `doc`'s file, read through `held` (a handle of the run's own on
// the file the document holds), against `index`, as the document's reads take them; its launch identity
// the one ReadSources::Add(doc, held, ...) lists.
std::shared_ptr<IndexedBytesCheck> IndexedBytesCheckOf(const CVantrelDoc& doc,
                                                       std::shared_ptr<const platform::File> held,
                                                       DocumentIndex::SnapshotPtr index);
// The stillHolds of a source (platform::SourceFile::stillHolds) that asks `check`.
std::function<bool(const std::stop_token&)> StillHoldsOf(std::shared_ptr<IndexedBytesCheck> check);
