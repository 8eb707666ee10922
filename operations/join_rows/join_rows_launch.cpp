// Starting a join of matching rows on the UI thread: each input's rule, index and mapped file taken from
// its document, the request checked, and the body launched on file 1's worker.
#include "operations/join_rows/join_rows_internal.h"

#include <algorithm>
#include <memory>

#include "engine/document/vantrel_doc.h"
#include "engine/writing/document_facts.h"

using join_rows_detail::CheckRequest;
using join_rows_detail::kLookupFailed;

bool TakeJoinInput(CVantrelDoc& doc, JoinInputFile& out, std::string* reason)
{
    const auto refuse = [reason](const std::string& text) {
        if (reason != nullptr) {
            *reason = text;
        }
        return false;
    };
    // A change of the file's status alone is settled now, so that the identity the commit checks is the
    // file's as it stands.
    doc.LookAtFileOnDisk();
    out.path = doc.GetPathName();
    if (doc.IsModified()) {
        return refuse(out.path + " has unsaved changes.");
    }
    // Its own operation, a save's completion still to come or a run of another document reading it: the
    // file or the index could change under the join.
    if (doc.BusyReason() != nullptr) {
        return refuse(out.path + " is busy with another operation.");
    }
    const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
    if (!index->scanComplete) {
        return refuse(out.path + " is still being read.");
    }
    out.index = index->segments.ToVector();
    out.rows = index->rowCount;
    out.columns = index->columnCount;
    out.rule = doc.rule;
    out.lineEnding = doc.lineEnding;
    out.replacement = doc.mainFile.Replacement();
    out.read = ReadSources();
    // A status that moved during the run (a chmod, a touch) or rows appended before it are no change while
    // every indexed byte is still there, as for every run's own document.
    const auto held = doc.mainFile.Share();
    out.read.Add(doc, held, StillHoldsOf(IndexedBytesCheckOf(doc, held, index)));
    // Opened and mapped now, so that the rows walked and those fetched again are those of the file as it
    // was indexed, even if another is put under its name meanwhile.
    out.source = std::make_shared<PlainFileReader>(out.path, out.rule);
    out.source->SetReplacement(out.replacement);
    int64_t begin = -1;
    int64_t end = 0;
    for (const CSegmentOffset& segment : out.index) {
        if (!segment.IsOpen() && segment.byteLength > 0) {
            begin = begin < 0 ? segment.offset : std::min(begin, segment.offset);
            end = std::max(end, segment.offset + segment.byteLength);
        }
    }
    out.source->SetRange(std::max<int64_t>(begin, 0), end);
    std::string error;
    // The file the document holds, not its name: a file moved or replaced since is still read as indexed.
    const bool opened = doc.mainFile.IsOpen() ? out.source->OpenSame(doc.mainFile.Held(), &error)
                                              : out.source->Open(&error);
    if (out.rows > 0 && (!opened || !out.source->Map(&error))) {
        return refuse("Unable to read " + out.path + ".\n" + error);
    }
    return true;
}

bool LaunchJoinMatchingRows(CVantrelDoc& file1, CVantrelDoc& file2, std::unique_ptr<FileInnerJoinInfo> request,
                            platform::WindowHandle completionWindow, std::string* reason)
{
    if (!request) {
        return false;
    }
    if (&file1 == &file2) {
        if (reason != nullptr) {
            *reason = std::string(kLookupFailed) + "\nThe two files are the same file.";
        }
        return false;
    }
    auto run = std::make_unique<JoinRowsRequest>(*request, file1);
    std::string why;
    if (!TakeJoinInput(file1, run->file1, &why) || !TakeJoinInput(file2, run->file2, &why)) {
        if (reason != nullptr) {
            *reason = std::string(kLookupFailed) + "\n" + why;
        }
        return false;
    }
    if (std::string problem = CheckRequest(*request, run->file1, run->file2); !problem.empty()) {
        if (reason != nullptr) {
            *reason = problem;
        }
        return false;
    }
    request->lineEnding = file1.lineEnding;
    return file1.LaunchOperation(OP_JOIN_ROWS, completionWindow,
                                 [run = std::move(run), request = std::move(request)](OperationContext& context) {
                                     return JoinRowsRun(*run, *run->file1.source, context);
                                 });
}
