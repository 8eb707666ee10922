// The one way a document takes over a file written for it.
#include "engine/writing/adopt_written_file.h"

#include <algorithm>
#include <utility>

#include "engine/document/vantrel_doc.h"
#include "engine/side_cars/written_columns.h"
#include "platform/file.h"

bool AdoptWrittenFile(CVantrelDoc& doc, WrittenFile written, std::string* error)
{
    std::string openError;
    // Checked first, so that a file that cannot be read leaves the document as it was.
    platform::File probe;
    if (!probe.Open(written.path, platform::FileMode::Read, &openError)) {
        if (error != nullptr) {
            *error = openError;
        }
        return false;
    }
    probe.Close();
    // The open handles still read the file that was replaced (or the placeholder the output took).
    doc.mainFile.Close();
    doc.workerFile.Close();
    if (!doc.mainFile.Open(written.path, &openError)) {
        doc.mainFile.Open(doc.GetPathName());
        if (error != nullptr) {
            *error = openError;
        }
        return false;
    }
    doc.SetPathName(written.path);
    if (written.rule) {
        doc.rule = std::move(*written.rule);
    }
    if (written.ruleAssigned) {
        doc.ruleAssigned = *written.ruleAssigned;
    }
    if (written.lineEnding) {
        doc.lineEnding = std::move(*written.lineEnding);
    }
    if (written.consistency) {
        doc.fileIndex.SetColumnConsistency(*written.consistency);
    }
    {
        DocumentIndex::Writer index = doc.fileIndex.Write();
        if (written.lineEnds) {
            index->eolCounts = *written.lineEnds;
        }
        // The count the file's side-car will store and its loader checks: the widest row written.
        index->columnCount = WrittenColumnCount(written.index,
                                                written.columns > 0 ? written.columns : index->columnCount);
        index.Assign(std::move(written.index));
        index->rowCount = static_cast<int32_t>(std::clamp<int64_t>(written.rows, 0, INT32_MAX));
        index->trailingBytes = written.trailingBytes;
        index->scanComplete = true;
        index->scanState = SCAN_IDLE;
        if (index.Segments().empty()) {
            index.StartAt(0);
        }
    }
    // The grid shows the file as written: nothing is left to apply over it.
    doc.overlay.ResetMap();
    doc.overlay.ClearEdits();
    if (doc.overlay.HasTransformations()) {
        doc.overlay.ClearTransformations();
    }
    doc.transformationShown = false;
    // A mismatch found in the old index says nothing of the new one.
    doc.indexMismatchFound = false;
    doc.mainReadBuffer.Clear(false);
    doc.mainReadBuffer.loadedSegment = -1;
    // Every reader forgets the segments and the header row it held of the old file.
    doc.InvalidateRowSources();
    doc.context.CaptureFileStatus();
    doc.context.SetChanged();
    return true;
}
