// Worker bodies whose operations are not built yet: each follows the worker protocol and ends as failed
// with a message saying so. An operation that gets its real body removes its entry here.
#include "engine/vantrel_doc.h"

#include "platform/ids.h"

namespace {

// One text shared by every stub below, placed after the operation's name in each failed
// completion.
constexpr const char* kNotAvailable = "This operation is not available in this version of Vantrel.";

// Takes the operation code, the message ids its progress and completion are reported with, and the
// name the failure shows.
void EndAsUnavailable(CVantrelDoc& doc, OperationCode code, uint32_t progress, uint32_t completion,
                      const char* name)
{
    RunWorkerProtocol(doc, code, progress, completion,
                      [name](CVantrelDoc&, std::unique_ptr<OperationInfo>&) {
                          WorkerOutcome outcome;
                          // A false success is what ends the run as failed.
                          outcome.success = false;
                          // The completion carries three strings in order: an empty one, the
                          // operation's name, then kNotAvailable.
                          outcome.completion = std::make_unique<platform::StringListPayload>(
                              std::vector<std::string>{"", name, kNotAvailable});
                          return outcome;
                      });
}

}  // namespace

// Each worker below is one call that differs from the others only in its operation code, message
// ids and name.
void FindReplaceWorker(CVantrelDoc& doc)
{
    EndAsUnavailable(doc, OP_FIND_REPLACE, ids::WM_FIND_PROGRESS, ids::WM_FIND_DONE, "Find");
}

void ExtractConvertWorker(CVantrelDoc& doc)
{
    EndAsUnavailable(doc, OP_EXTRACT, ids::WM_EXTRACT_PROGRESS, ids::WM_EXTRACT_DONE, "Extract");
}

void SplitEquallyWorker(CVantrelDoc& doc)
{
    EndAsUnavailable(doc, OP_SPLIT_EQUALLY, ids::WM_SPLIT_PROGRESS, ids::WM_SPLIT_DONE, "Split");
}

void JoinFilesWorker(CVantrelDoc& doc)
{
    // Both join workers report progress with the same message id and are told apart only by their
    // completion ids and names.
    EndAsUnavailable(doc, OP_JOIN_FILES, ids::WM_JOIN_PROGRESS, ids::WM_JOIN_FILES_DONE, "Join files");
}

void JoinMatchingRowsWorker(CVantrelDoc& doc)
{
    EndAsUnavailable(doc, OP_JOIN_ROWS, ids::WM_JOIN_PROGRESS, ids::WM_JOIN_ROWS_DONE,
                     "Join matching rows of two files");
}

void SortWorker(CVantrelDoc& doc)
{
    EndAsUnavailable(doc, OP_SORT, ids::WM_SORT_PROGRESS, ids::WM_SORT_DONE, "Sort");
}

void ShuffleWorker(CVantrelDoc& doc)
{
    EndAsUnavailable(doc, OP_SHUFFLE, ids::WM_SHUFFLE_PROGRESS, ids::WM_SHUFFLE_DONE, "Randomize rows");
}

void DeduplicateWorker(CVantrelDoc& doc)
{
    EndAsUnavailable(doc, OP_DEDUPLICATE, ids::WM_DEDUP_PROGRESS, ids::WM_DEDUP_DONE, "Deduplicate");
}

// The two copy workers likewise share WM_COPY_PROGRESS and differ in their completion messages.
void CopyToClipboardWorker(CVantrelDoc& doc)
{
    EndAsUnavailable(doc, OP_COPY_SOURCE, ids::WM_COPY_PROGRESS, ids::WM_CLIPBOARD_DONE, "Copy");
}

void CopyToFileWorker(CVantrelDoc& doc)
{
    EndAsUnavailable(doc, OP_COPY_TO_FILE, ids::WM_COPY_PROGRESS, ids::WM_COPY_TO_FILE_DONE, "Copy to file");
}

void PasteWorker(CVantrelDoc& doc)
{
    EndAsUnavailable(doc, OP_PASTE, ids::WM_EDIT_PROGRESS, ids::WM_PASTE_DONE, "Paste");
}

void FillWorker(CVantrelDoc& doc)
{
    EndAsUnavailable(doc, OP_FILL, ids::WM_FILL_PROGRESS, ids::WM_FILL_DONE, "Fill");
}

void SplitOrJoinColumnWorker(CVantrelDoc& doc)
{
    EndAsUnavailable(doc, OP_SPLIT_JOIN_COLUMN, ids::WM_COLUMN_OP_PROGRESS, ids::WM_COLUMN_OP_DONE, "Split column");
}
