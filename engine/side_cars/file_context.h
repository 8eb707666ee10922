// The side-car context of a data file: what the document learned about the file and what the user set
// for it, stored beside the program's other per-user data so that an unchanged file reopens without a
// scan. The data file's identity and what became of it are in file_context.cpp, loading a side-car in
// file_context_load.cpp, storing one in file_context_store.cpp, its slot and folder and the document's
// writer in file_context_files.cpp.
//
// The side-car is a cache. A load reads the whole file into a scratch record, validates every count,
// segment and value against the data file, and changes the document only when all of it is sound; a
// side-car that is missing, of another version, of another file or damaged in any way counts as no
// side-car, and the file is scanned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/overlay/edit_overlay.h"
#include "engine/reading/file_buffer.h"
#include "engine/reading/row_index.h"
#include "platform/file.h"

class AppSettings;
class CBookmarks;
class CParsingRule;
class CVantrelDoc;
class RowHeightSpans;

namespace platform {
class ArchiveWriter;
}  // namespace platform

// What became of a data file on disk since a document indexed it.
enum class DiskChange {
    kUnchanged,   // its name names the file held, whose status is as it was indexed
    kStatusOnly,  // its name names the file held, of the same size, but its times moved: a change of mode,
                  // owner, links or attributes, a touch, or a rewrite in place, which only its bytes tell
                  // apart (each segment is checked as it is read)
    kGrown,       // the file held is longer: another program added to it (its indexed bytes are checked
                  // as they are read)
    kRewritten,   // the file held is shorter than it was indexed: rows of it are gone
    kReplaced,    // its name names another file now (one renamed over it); the file held is as it was
    kGone,        // its name names nothing (the file was deleted or moved away); the file held stays readable
};

// The whole seconds since the epoch a side-car stores of a time in nanoseconds (rounded down, also before
// the epoch).
int64_t WholeSecondsOf(int64_t nanoseconds);

// The one judgement of a data file's change: `indexed` is the identity captured when it was indexed,
// `held` the status now of the file the document holds open (`held.exists` false when it holds none),
// `named` the status now of what its name holds (`named.exists` false for nothing).
DiskChange ClassifyDiskChange(const platform::FileIdentity& indexed, const platform::FileStat& held,
                              const platform::FileStat& named);

// The version word of the side-car layout. A side-car ends with the CRC-32C of every byte before it (the
// version word included), little-endian in its last kContextSealBytes bytes: one whose bytes do not give
// that value is damaged, whatever its fields say. The seal is checked before any field is read, so a
// damaged byte never reaches the field checks as a wrong separator or qualifier that happens to be valid.
inline constexpr int32_t kContextFormatVersion = 27;
inline constexpr size_t kContextSealBytes = 4;

// The first word of the block that follows the last field of the stored layout (before the seal): the
// nanosecond modification time, the inode and the device of the data file, the answer about replaced
// characters; from version 2 on the file's change time and which stored segments hold bytes every read
// replaces (0x00, 0x1E, 0x1F): their count, then their places as int32 in rising order; from version 3
// on the check of each stored segment: their count (the stored segments' count, 0 when no index is
// stored), then per segment in order a flag byte (1 when it has a check, else 0) and the uint32 CRC-32C
// of its bytes (0 without one), and a byte that is 1 when the index was taken from the file's bytes, 0 when
// it was kept over a status the document took without reading the file. Readers that stop after the last field never
// see the block; a side-car without it is matched on whole seconds only, one of version 1 without the change time, and
// the segments of a block before version 3 have no check (each is then checked for its row count only).
inline constexpr int32_t kContextExtraTag = 0x58544E56;  // "VNTX"
inline constexpr int32_t kContextExtraVersion = 3;

// Largest side-car read (a side-car stores 24 bytes per segment of at least one 2 MB chunk, so even a
// huge file's side-car is far smaller).
inline constexpr int64_t kMaxContextFileBytes = 256ll << 20;

class CFileContext {
public:
    CFileContext() = default;
    virtual ~CFileContext() = default;
    CFileContext(const CFileContext&) = delete;
    CFileContext& operator=(const CFileContext&) = delete;

    void SetChanged(bool value = true) { changed = value; }
    // Gives the context the settings record and the document it serves (before the first load).
    void Attach(const AppSettings* settingsRecord, CVantrelDoc* owner)
    {
        settings = settingsRecord;
        document = owner;
    }

    // Writes the whole layout for the document: fields 2 to 5 name the data file as it was captured
    // when the document indexed it (CaptureFileStatus, or the side-car it loaded), the rest comes from
    // the document. When the file on disk is no longer the one captured, the row index is left out (its
    // presence word is 0); an index kept over a status taken unread (bytesVerified false) is stored saying
    // so, and the next open trusts it no further than this document does. Clears the changed flag. False, with nothing
    // written, when nothing was captured and the data file's status cannot be read.
    bool Store(platform::ArchiveWriter& archive);

    // What a load found.
    enum class LoadResult {
        kApplied,       // matched, validated and taken into the document
        kOtherVersion,  // not this layout's version: ignored
        kOtherFile,     // another path, or the file changed since: ignored
        kDamaged,       // truncated, inconsistent or out of range: ignored
    };
    // Loads a side-car's bytes into a scratch record, checks it against the document's open data file
    // and, only when everything is sound, takes it into the document (through the edit overlay and the
    // index's writer). Sets matched and indexLoaded accordingly and clears changed on success; on any
    // other result the document is untouched. UI thread, before any scan of the file starts.
    LoadResult Load(std::string_view bytes);

    // The stored path equals the open data file's path, byte for byte.
    bool ContextMatchesFileName() const;
    // The open data file's length and whole-second creation and modification times equal the fields.
    bool ContextMatchesFileStatus() const;
    // Fills path, length and times (and the in-memory nanosecond time and file identity) from the open
    // data file; empties them when its status cannot be read. Called whenever the document (re)indexes
    // its file or the program itself has rewritten it.
    void CaptureFileStatus();
    // Takes the status the open data file has now as its identity without reading it (its status moved,
    // its size did not): bytesVerified goes false until the file is indexed again.
    void TakeUncheckedStatus();
    // Takes `read`, the status under which the scan read the data file to its end (the file having grown
    // since it was captured), as its identity, when the open data file still has that status. The bytes
    // stay verified only when the scan read or checked every byte indexed under it (`everyByteChecked`);
    // otherwise bytesVerified goes false, as after TakeUncheckedStatus. False, nothing changed, when the
    // file's status is another now.
    bool TakeScannedStatus(const platform::FileIdentity& read, bool everyByteChecked);
    // What became of the data file since it was captured: the file the document holds compared with the
    // identity captured, and with what its name holds now (ClassifyDiskChange). kUnchanged when nothing
    // was captured (nothing known is no change) but the name holds nothing.
    DiskChange ChangeOnDisk() const;
    // The data file on disk is still the one captured: ChangeOnDisk is kUnchanged.
    bool FileUnchangedOnDisk() const { return identityKnown && ChangeOnDisk() == DiskChange::kUnchanged; }
    // The data file on disk is still the one captured, though its change time may have moved
    // (kUnchanged or kStatusOnly): what the user set for it stays when it is indexed again.
    bool SameFileOnDisk() const;

    int32_t version = kContextFormatVersion;
    bool matched = false;
    bool changed = true;
    bool indexLoaded = false;
    std::string dataPath;
    int64_t dataLength = 0;
    int64_t creationTime = 0;      // whole seconds since the epoch
    int64_t modificationTime = 0;  // whole seconds since the epoch
    // In memory only (and in the extra block): the finer identity of the file captured.
    int64_t modificationTimeNs = 0;
    int64_t changeTimeNs = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    bool identityKnown = false;
    // The identity was captured from the bytes (the file indexed, or written by the program), not taken
    // from a status alone (TakeUncheckedStatus): only then may bytes go from it unread (a kernel copy).
    bool bytesVerified = true;
    // How many times the identity was captured (CaptureFileStatus, a side-car taken): what the document
    // found or was told of its file before a capture is about other bytes (FileRelation).
    uint64_t captures = 0;
    // The identity of the data file as it was captured (meaningful when identityKnown).
    platform::FileIdentity Identity() const { return {dataLength, modificationTimeNs, changeTimeNs, device, inode}; }
    const AppSettings* settings = nullptr;
    CVantrelDoc* document = nullptr;

private:
    // The status of the document's data file: its open main handle, else its path.
    bool CurrentStatus(platform::FileStat& status, std::string& path) const;
    // Takes path, length, times and identity from a status of the data file.
    void TakeStatus(const std::string& path, const platform::FileStat& status);
};

// Everything a side-car stores, gathered from a document (CFileContext::Store) or from what an operation
// knows about a result file it wrote (its row index, its rule and its view flags), and what a load reads
// back before it checks it (CFileContext::Load). Pointers left null store as empty (no rule: a default
// rule; no bookmarks, widths, heights or segments).
struct ContextRecord {
    // The data file as indexed: path, length, whole-second creation time, nanosecond modification and
    // change times, device and inode.
    std::string dataPath;
    int64_t dataLength = 0;
    int64_t creationTime = 0;
    int64_t modificationTimeNs = 0;
    int64_t changeTimeNs = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    int32_t rows = 0;
    bool rowLimitReached = false;
    int32_t columns = 1;
    bool columnLimitReached = false;
    std::string lineEnding;
    bool ruleAssigned = false;
    const CParsingRule* rule = nullptr;
    // The segments are stored (when the settings keep row indexes) only for a file still as indexed.
    bool withIndex = false;
    bool complete = false;
    const RowIndex* segments = nullptr;
    bool freezeFirstRow = false;
    bool wrapText = false;
    bool expandTabs = false;
    int32_t columnConsistency = 3;
    LineEndTally eolCounts;
    const CBookmarks* bookmarks = nullptr;
    const SizeMap* columnWidths = nullptr;
    const SizeMap* rowHeights = nullptr;
    const RowHeightSpans* rowSpans = nullptr;
    int32_t unsupportedCharsAnswer = 0;
    // The index was taken from the file's bytes (CFileContext::bytesVerified), not kept over a status taken
    // unread.
    bool bytesVerified = true;
};

// Writes the whole side-car layout of `record` under the save flags of `settings`, its seal last. The
// side-car starts at the archive's size on entry (an empty archive for a side-car file).
void StoreContextRecord(platform::ArchiveWriter& archive, const ContextRecord& record, const AppSettings& settings);

// `body` followed by its seal: the side-car whose bytes before the seal are `body`.
std::string SealContextBytes(std::string_view body);
// The last kContextSealBytes bytes of `bytes` are the CRC-32C of the bytes before them.
bool ContextSealIsIntact(std::string_view bytes);

// Fills the data file fields of `record` from the regular file at `path` as it is now (withIndex set).
// False when it cannot be examined.
bool ContextRecordOfFile(const std::string& path, ContextRecord& record);

// One of the four save flags of `settings` is on.
bool AnyContextSaved(const AppSettings& settings);

// Writes the side-car of `dataPath` into the context folder of `settings`: the slot is found
// (FindContextFileName), `store` fills the archive, and the file is replaced whole. False when there is no
// folder, or (with the message for the user in *failureMessage) when the folder cannot be made, `store`
// refuses or the file cannot be written.
bool SaveContextArchive(const AppSettings& settings, const std::string& dataPath,
                        const std::function<bool(platform::ArchiveWriter&)>& store, std::string* failureMessage);

// The side-car name for a data file: "<folder>/<title>_<n><extension>" for the first n from 1 to 256
// whose file does not exist, cannot be read, or stores exactly this data path (256 when every slot holds
// another file's side-car). The title is the data file's name, shortened at a character boundary when
// the whole name would exceed the file-name limit.
std::string FindContextFileName(const std::string& contextFolder, const std::string& extension,
                                const std::string& dataPath);

// The name pattern's n-th candidate (exposed for tests).
std::string ContextFileCandidate(const std::string& contextFolder, const std::string& extension,
                                 const std::string& dataPath, int n);
