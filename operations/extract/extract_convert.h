// The body of extract, every Nth row, convert and extract based on another file: checks the result
// path, reads the source through a reader of its own, runs the extraction engine into the result file
// and hands back the result's row index.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/writing/result_check.h"
#include "operations/extract/extract_rows.h"
#include "operations/extract/in_lists.h"
#include "operations/shared/file_op_records.h"

class AppSettings;
class CVantrelDoc;

struct ExtractRunOutcome {
    ExtractStatus status = ExtractStatus::kCompleted;
    std::string message;  // failure text, or the filter summary of a completed run
    std::string note;     // the preview note, when the preview stopped at its share of the rows
    int64_t rowsRead = 0;
    // For the completion handler on the UI thread, which alone writes the setting: after a completed
    // run LastPreviewPath becomes the source path of a preview, else the empty text.
    bool updatesLastPreviewPath = false;
    std::string lastPreviewPath;
    bool sideCarWritten = false;
};

// Runs `request` on `doc`'s rows (the document stays open and keeps its index while it runs); the value
// lists of `fileReferences` (documents chosen and kept open by the launcher) are loaded first. Never
// throws: a failure of any kind, memory included, is a failed outcome with its text.
// The result is written through a replacing file (`calls` replaces its system calls in tests) and put
// in place only when complete; its side-car is then written from `settings` (the worker's snapshot), and
// a side-car that cannot be written leaves the run completed (the result then opens with a scan).
ExtractRunOutcome RunExtractConvert(CFileExtractInfo& request, CVantrelDoc& doc, const ProtectedPaths& protectedPaths,
                                    const std::vector<FileReference>& fileReferences, const AppSettings& settings,
                                    const std::atomic<bool>& stop,
                                    const std::function<void(int64_t, int64_t)>& progress,
                                    platform::ReplacingFileCalls* calls = nullptr);

// Why a convert request cannot be run, before anything is read or written: its output rule does not
// split rows into cells (no delimiter) while the file has several columns, which would run together.
// Empty when the request may run; every other kind of request passes. A cell whose line break the output
// rule cannot enclose in a qualifier is only found while reading, and fails the run there (the result is
// then never put in place: ConvertLineBreakRefusal).
std::string ConvertRequestRefusal(const CFileExtractInfo& request);

// The name the completion of an extract-type run shows: "Convert" for a convert, else "Extract".
const char* ExtractOperationName(const CFileExtractInfo& request);
