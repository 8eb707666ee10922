// Opening a data file: the encoding check, CVantrelDoc::OnOpenDocument, the first indexing, the reload of
// a rewritten file and the line-ending text.
#include "engine/open_scan/file_open.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/common/byte_words.h"
#include "engine/common/string_utils.h"
#include "engine/document/shell_services.h"
#include "engine/document/vantrel_doc.h"
#include "engine/in_grid/op_records.h"
#include "engine/open_scan/rule_detection.h"
#include "engine/open_scan/scan.h"
#include "engine/settings/app_settings.h"
#include "engine/side_cars/file_context.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/path.h"
#include "platform/temp_folder.h"

namespace {

bool AllowedWithMark(unsigned char c)
{
    return c == 9 || c == 10 || c == 13 || (c >= 32 && c <= 126);
}

bool AllowedWithoutMark(unsigned char c)
{
    return c == 9 || c == 10 || c == 13 || (c >= 32 && c <= 254);
}

// Words of eight bytes of which none needs a look: no byte below 32 (where the line ends and the tab lie)
// and none the check refuses above it.
bool PlainWordWithMark(uint64_t word)
{
    return BytesBelow(word, 32) == 0 && !HasHighByte(word) && MatchBytes(word, 0x7F) == 0;
}

bool PlainWordWithoutMark(uint64_t word)
{
    return BytesBelow(word, 32) == 0 && MatchBytes(word, 0xFF) == 0;
}

// The bytes of [b, b + n) that `allowed` refuses, counted until there are more than `limit`. Eight bytes
// are looked at together and one by one only when `plainWord` cannot vouch for them.
template <class Allowed, class PlainWord>
size_t CountRefused(const unsigned char* b, size_t n, size_t limit, Allowed allowed, PlainWord plainWord)
{
    size_t bad = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, b + i, sizeof word);
        if (plainWord(word)) {
            continue;
        }
        for (size_t k = i; k < i + 8; ++k) {
            if (!allowed(b[k]) && ++bad > limit) {
                return bad;
            }
        }
    }
    for (; i < n; ++i) {
        if (!allowed(b[i]) && ++bad > limit) {
            return bad;
        }
    }
    return bad;
}

}  // namespace

bool CheckFileEncoding(CVantrelDoc& doc, const std::string& path, std::string& message, bool controlKeyDown)
{
    message.clear();
    const char* name = path.c_str();
    platform::File file;
    if (!file.Open(path, platform::FileMode::Read)) {
        message = file.NotRegularFile() ? FormatStd("Unable to open: %s\n%s.", name, platform::kNotRegularFileText)
                                        : FormatStd("Unable to open: %s", name);
        return false;
    }
    // Room for what the file holds, at most the bytes examined, left uninitialised: zeroing 2 MB for a
    // file of a few bytes cost more than the whole check. A size of 0 may still read bytes (a /proc file).
    // The bytes go into the views' buffer, sized as the first block read takes it, so that the rule
    // detection, the first scan step and the first paint use them without reading them again.
    const int64_t length = file.Size();
    const size_t room = static_cast<size_t>(length > 0 ? std::min(length, kEncodingCheckBytes) : kEncodingCheckBytes);
    const uint64_t chunk = std::max<uint32_t>(doc.readSizes.chunkSize, 1);
    CFileReadBuffer& buffer = doc.mainReadBuffer;
    if (!buffer.Allocate(static_cast<uint32_t>((room + chunk - 1) / chunk * chunk), false, true)) {
        message = FormatStd("Unable to load file: %s.", name);
        return false;
    }
    const int64_t got = file.ReadAt(buffer.data, room, 0);
    if (got <= 0) {
        message = length != 0 ? FormatStd("Unable to load file: %s.", name) : FormatStd("File: %s\nis empty.", name);
        return false;
    }
    buffer.length = static_cast<uint32_t>(got);
    buffer.loadedSegment = -1;
    buffer.uncleanedFileStart = buffer.length;
    if (length <= 0) {
        // A system file (/proc, /sys) reads bytes but reports no size: nothing of it could be indexed.
        message = FormatStd("Unable to open: %s\n%s.", name, kNoSizeFileText);
        return false;
    }
    const auto n = static_cast<size_t>(got);
    const auto* b = reinterpret_cast<const unsigned char*>(buffer.data);
    bool checkUtf16 = false;
    if (n >= 4 && (b[0] == 0x00 || b[0] == 0xFF)) {
        if (b[0] == 0x00 && b[1] == 0x00 && b[2] == 0xFE && b[3] == 0xFF) {
            doc.encoding = FileEncoding::kUtf32Be;
        } else if (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0x00 && b[3] == 0x00) {
            doc.encoding = FileEncoding::kUtf32Le;
        }
        if (doc.encoding == FileEncoding::kUtf32Le || doc.encoding == FileEncoding::kUtf32Be) {
            message = FormatStd("Unable to open: %s\nVantrel does not support UTF-32 character encoding.", name);
            return false;
        }
        checkUtf16 = true;
    }
    if (!checkUtf16 && n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        doc.encoding = FileEncoding::kUtf8;
        if (n == 3) {
            message = FormatStd("File: %s\nis empty.", name);
            return false;
        }
        const size_t after = n - 3;
        const size_t limit = std::max<size_t>(1, after / 100);
        if (CountRefused(b + 3, after, limit, AllowedWithMark, PlainWordWithMark) > limit) {
            message = FormatStd("Unable to open: %s\nVantrel does not fully supports UTF-8 character encoding.", name);
            return false;
        }
        return true;
    }
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        doc.encoding = FileEncoding::kUtf16Be;
    } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        doc.encoding = FileEncoding::kUtf16Le;
    }
    if (doc.encoding == FileEncoding::kUtf16Le || doc.encoding == FileEncoding::kUtf16Be) {
        message = FormatStd("Unable to open: %s\nVantrel does not support UTF-16 character encoding.", name);
        return false;
    }
    doc.encoding = FileEncoding::kNone;
    const size_t limit = std::min<size_t>(32, n / 10);
    if (CountRefused(b, n, limit, AllowedWithoutMark, PlainWordWithoutMark) > limit) {
        const std::string extension = platform::ExtensionOf(path);
        if (extension == ".xlsx" || extension == ".xls") {
            message = "Vantrel cannot open native Excel files.\nOpen the file in Excel and save as Comma delimited "
                      "(*.csv) file, then open the CSV file in Vantrel.";
        } else if (!controlKeyDown) {
            message = FormatStd("Error while opening: %s\n\nA significant number of non plain-text characters was "
                                "detected in the file.\n\nIf the file you are trying to open is binary or has "
                                "foreign language characters and/or has rich text, Vantrel will show this error. "
                                "For additional assistance please contact: %s",
                                name, kSupportContact);
        }
    }
    return message.empty();
}

std::string ReadContextFileBytes(const CVantrelDoc& doc, const std::string& dataPath)
{
    const AppSettings& s = doc.Settings();
    if (s.ContextFolder.empty()) {
        return {};
    }
    const std::string name = FindContextFileName(s.ContextFolder, s.ContextFileExtension, dataPath);
    platform::File file;
    if (!file.Open(name, platform::FileMode::Read)) {
        return {};
    }
    const int64_t size = file.Size();
    if (size <= 0 || size > kMaxContextFileBytes) {
        return {};
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!file.ReadExactAt(bytes.data(), bytes.size(), 0)) {
        return {};
    }
    return bytes;
}

namespace {

bool IndexComplete(const CVantrelDoc& doc)
{
    return doc.fileIndex.ScanComplete();
}

// Loads segment 0 of an index taken from a side-car into the views' buffer (an index of no rows has
// nothing to load).
bool LoadFirstSegment(CVantrelDoc& doc)
{
    CSegmentOffset first;
    if (!doc.GetSegment(0, first)) {
        return false;
    }
    return first.byteLength == 0 || doc.LoadSegment(0, doc.mainFile, doc.mainReadBuffer, true);
}

}  // namespace

UserPrompts CVantrelDoc::OnOpenDocument(const std::string& path)
{
    return OnOpenDocument(path, shell_ != nullptr && shell_->ControlKeyDownAtOpen());
}

namespace {

// The end of an open that succeeded.
UserPrompts OpenedFile(CVantrelDoc& doc, const std::string& path)
{
    if (!IndexComplete(doc) && doc.Settings().AutoStartFileScan == 0) {
        doc.SetScanState(SCAN_PAUSED);
    }
    if (ShellServices* shell = doc.Shell()) {
        shell->RememberFileFolder(path);
    }
    // The block the open read and indexed is the views' first segment: the first paint reads nothing.
    doc.ViewRows().AdoptFirstSegment(doc.mainReadBuffer);
    return UserPrompts::Done();
}

// The open past the side-car: the index it gave, or a first indexing of the file.
UserPrompts OpenWithContext(CVantrelDoc& doc, const std::string& path)
{
    const AppSettings& settings = doc.Settings();
    if (path == platform::PrivateTempFolderPath() + "/preview.tmp") {
        doc.isPreviewFile = true;
    } else if (settings.OpenFilesState != 0) {
        doc.transformationShown = false;
        doc.context.SetChanged();
    }

    const bool indexFromContext = doc.context.matched && doc.context.indexLoaded &&
                                  !doc.fileIndex.Snap()->segments.empty();
    if (indexFromContext) {
        // A first segment whose bytes do not fit the stored index is no failure of the open: the
        // buffer stays empty and the first view rebuilds the index (ReindexAfterIndexMismatch).
        if (!LoadFirstSegment(doc) && !doc.indexMismatchFound.load()) {
            return UserPrompts::NotDone().Tell("Loading of file failed.");
        }
        return Then(AskUnsupportedCharacters(doc), [&doc, path](int) { return OpenedFile(doc, path); });
    }
    // A refusal kept in a matched side-car stands while the file is indexed afresh.
    doc.ResetFileState(CVantrelDoc::FileReset::kIndexKeepingAnswer);
    doc.context.CaptureFileStatus();
    // No scan thread runs yet: the view starts one when more is to be indexed.
    return Then(IndexOpenedFile(doc),
                [&doc, path](int indexed) { return indexed != 0 ? OpenedFile(doc, path) : UserPrompts::NotDone(); });
}

}  // namespace

UserPrompts CVantrelDoc::OnOpenDocument(const std::string& path, bool controlKeyDown)
{
    std::string message;
    if (!CheckFileEncoding(*this, path, message, controlKeyDown)) {
        return UserPrompts::NotDone().Tell(std::move(message), platform::MB_OK | platform::MB_ICONERROR);
    }
    CParsingRule joinRule;
    if (shell_ != nullptr && shell_->PendingJoinRule(path, joinRule)) {
        operationCode = OP_JOIN_PENDING;
    }
    std::string error;
    if (!mainFile.Open(path, &error)) {
        if (error.size() > 1024) {
            error.resize(1024);
        }
        return UserPrompts::NotDone().Tell(std::move(error));
    }
    const AppSettings& settings = Settings();
    mainFile.SetReplacement(settings.ReplaceNullsWith);
    SetPathName(path);
    context.Attach(&settings, this);

    if (settings.ContextUseRowIndex != 0 || settings.ContextUseColumnWidths != 0 ||
        settings.ContextUseRowHeights != 0 || settings.ContextUseBookmarks != 0) {
        const std::string bytes = ReadContextFileBytes(*this, path);
        // A side-car of another file or version changes nothing: the file is scanned. A damaged one
        // also changes nothing (the load takes all or nothing), but the user decides whether to open
        // without it (and have it replaced at close) or to leave it alone and not open the file.
        if (!bytes.empty() && context.Load(bytes) == CFileContext::LoadResult::kDamaged) {
            return UserPrompts::Ask({"Unable to load file context data.\nLoad file without it?",
                                     platform::MB_YESNO | platform::MB_ICONQUESTION},
                                    [this, path](int answer) {
                                        return answer == platform::IDYES ? OpenWithContext(*this, path)
                                                                         : UserPrompts::NotDone();
                                    });
        }
    }
    return OpenWithContext(*this, path);
}

UserPrompts IndexOpenedFile(CVantrelDoc& doc)
{
    doc.fileIndex.Write().StartAt(0);
    ShellServices* shell = doc.Shell();
    CParsingRule joinRule;
    if (doc.operationCode == OP_JOIN_PENDING && shell != nullptr &&
        shell->PendingJoinRule(doc.GetPathName(), joinRule)) {
        // The file holds only the placeholder text until the join runs.
        doc.rule = joinRule;
        doc.ruleAssigned = true;
        const int64_t length = std::max<int64_t>(doc.mainFile.Length(), 0);
        {
            DocumentIndex::Writer index = doc.fileIndex.Write();
            index->columnCount = 1;
            index->rowCount = 1;
            CSegmentOffset& s = index.Segment(0);
            s.lastRow = 1;
            s.widestRow = 1;
            s.byteLength = static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
            index->scanComplete = true;
        }
        return UserPrompts::Done();
    }

    CParsingRule detected;
    bool uniform = false;
    int32_t columns = 1;
    std::string readMessage;
    int result = 0;
    if (doc.context.matched && doc.ruleAssigned) {
        // The rule the user assigned came with a side-car whose index could not be taken: it stays.
        detected = doc.rule;
        result = MeasureRuleOnFirstBlock(doc, detected, uniform, columns);
    } else {
        result = DetectParsingRule(doc, detected, uniform, columns, &readMessage);
    }
    if (result == 0) {
        // The reader's own message says what went wrong; the detection's follows it.
        return UserPrompts::NotDone()
            .Tell(std::move(readMessage))
            .Tell("Unexpected error while determining the file delimitation rule.");
    }
    doc.rule = detected;
    const char quote = doc.QuoteChar();
    // No rule of the list was tried (none applies to the file's name, or all are off): the block may still
    // be the bytes the encoding check peeked, as stored. Read through the reader, 0x00, 0x1E and 0x1F are
    // replaced as every later read of the file replaces them.
    if (doc.mainReadBuffer.data == nullptr || doc.mainReadBuffer.length == 0 ||
        doc.mainReadBuffer.uncleanedFileStart > 0) {
        BlockReadResult r = doc.ReadRowBlocks(doc.mainFile, 0, doc.mainReadBuffer, 16, quote);
        if (r.rows == 0) {
            return UserPrompts::NotDone().Tell(std::move(r.message));
        }
    }
    doc.fileIndex.Write()->columnCount = std::max(1, columns);
    doc.DetectLineEnding(doc.mainReadBuffer.Begin(), doc.mainReadBuffer.End(), quote);
    // Past the rows skipped at the top, and past a UTF-8 mark, before the block is indexed: the mark
    // never belongs to a row and the segments stay contiguous.
    const int64_t firstOffset = FirstSegmentOffset(doc, doc.rule);
    if (firstOffset < 0) {
        return UserPrompts::NotDone().Tell("Loading of file failed.");
    }
    const AppSettings& settings = doc.Settings();
    {
        DocumentIndex::Writer index = doc.fileIndex.Write();
        index.Segment(0).offset = firstOffset;
        index->countColumnsWhileScanning = !(uniform && settings.AssumeFilesAreUniform == 1);
    }

    const platform::WindowHandle mainWindow = shell != nullptr ? shell->MainWindow() : 0;
    return IndexFirstBlock(doc, settings, mainWindow, uniform, true, [&doc, shell](bool, bool) {
        if (shell != nullptr) {
            shell->RefreshPropertiesPane(doc);
        }
        return UserPrompts::Done();
    });
}

bool ReloadChangedFile(CVantrelDoc& doc, std::string& message)
{
    doc.StopOperation();
    doc.StopScanThread();
    doc.ResetFileState();
    doc.fileIndex.Write().Truncate(0);
    doc.overlay.DiscardEditsAndLayout();
    doc.SetModifiedFlag(false);  // nothing is left that differs from the file
    doc.rule = CParsingRule();
    ShellServices* shell = doc.Shell();
    doc.ClearBookmarks();
    if (shell != nullptr && shell->CutCopyRecord().sourceDocument == doc.DocumentId()) {
        shell->CutCopyRecord().Reset();
    }

    message = "Failed to refresh already opened file.\nContent of the file is stale.";
    const std::string path = doc.GetPathName();
    // The operation may have replaced the file: both handles are opened afresh on the new one.
    doc.workerFile.Close();
    doc.mainFile.Close();
    if (path.empty() || !doc.mainFile.Open(path)) {
        return false;
    }
    doc.mainFile.SetReplacement(doc.Settings().ReplaceNullsWith);
    doc.context.Attach(&doc.Settings(), &doc);
    const std::string bytes = ReadContextFileBytes(doc, path);
    if (bytes.empty() || doc.context.Load(bytes) != CFileContext::LoadResult::kApplied || !doc.context.indexLoaded) {
        return false;
    }
    if (!LoadFirstSegment(doc)) {
        return false;
    }
    message.clear();
    return true;
}

std::string GetLineEndingText(const CVantrelDoc& doc)
{
    const LineEndTally e = doc.fileIndex.Snap()->eolCounts;
    const int kinds = (e.crlf > 0 ? 1 : 0) + (e.lf > 0 ? 1 : 0) + (e.cr > 0 ? 1 : 0);
    if (kinds > 1) {
        return "Mixed";
    }
    if (e.crlf > 0) {
        return "Windows (CRLF)";
    }
    if (e.lf > 0) {
        return "Unix/Linux (LF)";
    }
    if (e.cr > 0) {
        return "Other (CR)";
    }
    return {};
}
