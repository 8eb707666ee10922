// A document's relation to the data file it holds open, as one state with one transition function: what
// its reads found of the file's bytes, and the answer the user gave about a change together with what that
// answer was about. Every path that meets a change of the file goes through it: the focus coming back, a
// read that found a segment not to fit, Save, a run's launch and the scan. It reads nothing and shows
// nothing: the document looks at the disk (a few status calls, no byte of the file), passes what it saw,
// and carries out what comes back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/side_cars/file_context.h"
#include "platform/file.h"

// What a path holds when looked at: no file (deleted, moved away or out of reach), or a file of this
// identity.
struct PathSighting {
    bool present = false;
    platform::FileIdentity identity;

    static PathSighting Of(const std::string& path);
    bool operator==(const PathSighting&) const = default;
};

// What one look at the data file on disk found (CVantrelDoc::LookAtFile). Nothing of the file is read.
struct FileLook {
    // An identity was captured when the file was indexed; without one only a name that holds nothing
    // can be told.
    bool identityKnown = false;
    // The document holds the file open.
    bool holdsFile = false;
    // The file against the identity captured (ClassifyDiskChange).
    DiskChange change = DiskChange::kUnchanged;
    // What the name holds now, and the status of the file the document holds open (none when it holds
    // none or its status cannot be read).
    PathSighting named;
    std::optional<platform::FileIdentity> held;
    // The identity captured came from the file's bytes (CFileContext::bytesVerified).
    bool bytesVerified = true;
    // How many times the identity was captured from the bytes (CFileContext::captures): a new capture is a
    // new start, what was found or answered of the file before no longer holds.
    uint64_t capture = 0;
};

// What a look means once the relation has taken it (FileRelation::Observe).
struct FileSeen {
    // The change, with a change of the status alone taken: kStatusOnly becomes kUnchanged.
    DiskChange change = DiskChange::kUnchanged;
    // The same file, of the same size, with other times (a chmod, a touch, a link, a rewrite in place): its
    // status becomes the identity without the file being read, and its bytes are judged where they are read.
    bool takeStatusUnread = false;
    // A status of the file held not seen before: every reader reads again, so what is shown next is checked.
    bool readersReadAgain = false;
};

// What brought the document to look at its file.
enum class FileEvent {
    kLook,      // the focus came back to a view of it (Save and a run's launch only look: Observe)
    kMismatch,  // a read met a segment whose bytes are not the ones indexed
};

// What the document is to do about it.
enum class FileAction {
    kNothing,
    kReadAgain,  // read the file again at once: nothing made on its rows would move
    kAsk,        // ask before reading it again (edits, a map or transformations are held); the relation
                 // leaves the file alone meanwhile, and No keeps it so (FileRelation::ReadAgainAnswered)
    kTellGone,   // its name holds nothing: told once, and the file held goes on being read
};

struct FileStep {
    FileAction action = FileAction::kNothing;
    // The file is as it was indexed, yet a segment does not hold what its entry says: the index itself does
    // not fit (a side-car's of other bytes). Rebuilt once.
    bool indexWrong = false;
};

// Whether Save may write the document over its own file.
enum class OwnFileSave {
    kMay,
    // The name holds nothing or another file: the file held is intact, and Save As to a name writes it.
    kElsewhere,
    // A read found the file held rewritten, or it is shorter: its rows as indexed are gone.
    kChanged,
    // The file held is longer than it was read: writing the document over it would drop what another
    // program wrote. Save As to a name writes it.
    kGrown,
};

class FileRelation {
public:
    // Takes a look at the disk: the answer held is dropped once the name or the file held shows another
    // status than the one it was about, and a new capture of the identity starts afresh. Save and a run's
    // launch call only this; the focus and a read that found a segment not to fit go on to Decide.
    FileSeen Observe(const FileLook& look);
    // What `event` calls for, given the look Observe took (and what it made of it) and whether edits, a row
    // or column map or transformations are held. A file left alone (a question answered No, the loss of its
    // name told, a read again that failed) asks nothing more until its status moves.
    FileStep Decide(FileEvent event, const FileLook& look, const FileSeen& seen, bool workHeld);
    // The answer to the question of a kAsk step: Yes reads again (the file is no longer left alone), No
    // keeps the document as it is until the file changes again.
    void ReadAgainAnswered(bool yes);
    // A read again is about to start: `indexWrong` when it rebuilds an index that did not fit the file as
    // indexed, so that an index this document built itself that still does not fit is not rebuilt again
    // and again.
    void ReadingAgain(bool indexWrong) { indexRebuilt_ = indexWrong; }
    // A read again could not be made (the file under the name cannot be opened, the rule could not be
    // applied): the file is left alone as `look` saw it.
    void LeaveAlone(const FileLook& look);
    // Whether Save may write over the document's own file, for the look Observe just took.
    OwnFileSave SaveOverOwnFile(const FileLook& look, const FileSeen& seen) const;

    // A read found bytes that are not the ones indexed since the identity was last captured, or the file
    // is shorter: it is not saved over.
    bool BytesChanged() const { return bytesChanged_; }
    // The file is left alone: nothing is asked about it until its status moves.
    bool LeftAlone() const { return leftAlone_.has_value(); }

private:
    // What the name and the file held showed when the file was left alone.
    struct Sighting {
        PathSighting named;
        std::optional<platform::FileIdentity> held;
        bool operator==(const Sighting&) const = default;
    };
    static Sighting SightingOf(const FileLook& look) { return {look.named, look.held}; }
    // A look of a new capture starts afresh: what was found or answered before is about other bytes.
    void Follow(const FileLook& look);

    bool bytesChanged_ = false;
    std::optional<Sighting> leftAlone_;
    // The index was rebuilt because it did not fit the file as indexed; kept across captures (the rebuild
    // itself captures the identity).
    bool indexRebuilt_ = false;
    // The status of the file held when it was last looked at.
    std::optional<platform::FileIdentity> seenStatus_;
    // The capture the state above belongs to.
    uint64_t capture_ = 0;
};
