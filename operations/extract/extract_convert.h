// The body of extract, every Nth row, convert and extract based on another file: checks the result
// path, reads the source through the row source it is given, runs the extraction engine into the result
// file and writes the result's side-car from the index built on the way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/document/operation_launcher.h"
#include "engine/writing/result_check.h"
#include "operations/extract/extract_rows.h"
#include "operations/extract/in_lists.h"
#include "operations/shared/file_op_records.h"

// The body (worker thread): runs `request` on the rows of the document request.document describes
// (filled at the launch), read through `rows` (a row source on it; the document stays open and keeps its
// index while it runs); the counts of the run are left in `request` (writtenRows, filterErrors ...). The
// value lists of `fileReferences` (documents chosen and kept open by the launcher) are loaded first. The result must
// not be one of the context's protected paths; it is written with the context's FileCalls() through a replacing file
// and put in place only when complete; its side-car is then written from the context's settings, and a side-car that
// cannot be written leaves the run completed (the result then opens with a scan). The stop is polled per row. Never
// throws: a failure of any kind, memory included, is Failed with its text. The report is a FileOperationReport: after a
// success the filter summary (`message`), the preview note and the preview setting; the memory watch's stop or a failed
// allocation is told as the memory limit.
Outcome ExtractConvertRun(CFileExtractInfo& request, const std::vector<FileReference>& fileReferences, RowSource& rows,
                          OperationContext& context);

// Why a convert request cannot be run, before anything is read or written: its output rule does not
// split rows into cells (no delimiter) while the file has several columns, which would run together.
// Empty when the request may run; every other kind of request passes. A cell whose line break the output
// rule cannot enclose in a qualifier is only found while reading, and fails the run there (the result is
// then never put in place: ConvertLineBreakRefusal).
std::string ConvertRequestRefusal(const CFileExtractInfo& request);

// The name the completion of an extract-type run shows: "Convert" for a convert, else "Extract".
const char* ExtractOperationName(const CFileExtractInfo& request);
