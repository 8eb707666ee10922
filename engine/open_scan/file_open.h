// Opening a data file as a document: the encoding check, the first indexing, the reload of a file that
// an operation rewrote, and the name of the file's kind of line ending. UI thread.
#pragma once

#include <cstdint>
#include <string>

#include "engine/document/user_prompts.h"

class CVantrelDoc;

// Bytes the encoding check reads from the start of the file.
inline constexpr int64_t kEncodingCheckBytes = 0x200000;

// Why a file that reports a size of 0 but reads bytes (a /proc or /sys file) is refused.
inline constexpr const char* kNoSizeFileText =
    "The file reports no size (a system file); copy it to a regular file to open it";

// Whom the binary-file message names for help.
inline constexpr const char* kSupportContact = "Vantrel support";

// Reads the first 2 MB of the file (no byte replacement) and decides whether the program can show it:
// the byte-order marks (UTF-16 and UTF-32 refused, UTF-8 accepted with a check of the bytes after the
// mark) and, without a mark, the share of control bytes (a file that looks binary is refused unless
// `controlKeyDown`, an Excel file always). Sets doc.encoding (0 none, 1 UTF-8, 2 UTF-16 LE, 3 UTF-16 BE,
// 4 UTF-32 LE, 5 UTF-32 BE). Only regular files that report their size are taken: a named pipe, a
// device or a folder is refused at once, without waiting on it. False with the reason in `message` (which may be empty:
// refused silently never happens; an empty message always means the file opens).
bool CheckFileEncoding(CVantrelDoc& doc, const std::string& path, std::string& message, bool controlKeyDown);

// First indexing of a newly opened file: the rule (detected, or the pending join's), the line ending,
// the first segment's offset (past the rows skipped at the top and any UTF-8 mark) and one scan step on
// the first block. Result 0 when the file cannot be indexed, else 1; with its messages and the question
// about replaced characters, after which the column consistency and the properties pane are set.
UserPrompts IndexOpenedFile(CVantrelDoc& doc);

// After an operation rewrote the document's file: forgets the per-file state, reopens the file and
// takes its side-car. False with the message to show when the side-car does not give a usable index.
bool ReloadChangedFile(CVantrelDoc& doc, std::string& message);

// "Windows (CRLF)", "Unix/Linux (LF)", "Other (CR)", "Mixed" when more than one kind was counted, or
// empty when none was.
std::string GetLineEndingText(const CVantrelDoc& doc);

// The whole side-car file of `dataPath` in the settings' context folder, empty when there is none (or
// it is too large to be one).
std::string ReadContextFileBytes(const CVantrelDoc& doc, const std::string& dataPath);
