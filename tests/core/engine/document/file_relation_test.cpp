// The document's relation to its file as a table: each case is a run of events (a look at the focus, a
// read that met a segment not fitting, Save or a run's launch, which only look), each with what the disk
// showed then, and what the relation does, whether the file is left alone, whether its bytes count as
// changed and what Save over the file may do after it.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/document/file_relation.h"

namespace {

// What the disk shows: `status` tells statuses of the file apart (another number, other times); `named`
// 0 when the name holds nothing, else the status of the file it holds (another inode for another file).
struct Disk {
    DiskChange change = DiskChange::kUnchanged;
    int status = 0;
    int named = -1;  // -1: the file held, under its name
    bool verified = true;
    uint64_t capture = 1;
};

// Adds `status` to the second and third fields, so each status gives a different identity while
// the other fields stay fixed; the caller picks the inode, which keeps the held file (7) apart
// from another file lying under the name (8).
platform::FileIdentity IdentityOf(int status, uint64_t inode)
{
    return {1000, 1700000000000000000 + status, 1700000000000000000 + status, 1, inode};
}

// Every look knows the identity and holds the file. `named` is a copy of the held identity when
// `d.named` is negative, another file's identity when it is positive, and is left at its default
// when it is 0 (the name holds nothing). For example, Disk{kReplaced, 0, 1} gives held
// IdentityOf(0, 7) and named IdentityOf(1, 8).
FileLook LookOf(const Disk& d)
{
    FileLook look;
    look.identityKnown = true;
    look.holdsFile = true;
    look.change = d.change;
    look.held = IdentityOf(d.status, 7);
    if (d.named < 0) {
        look.named = {true, *look.held};
    } else if (d.named > 0) {
        look.named = {true, IdentityOf(d.named, 8)};
    }
    look.bytesVerified = d.verified;
    look.capture = d.capture;
    return look;
}

// kSave stands for Save and for a run's launch alike: both only observe the disk and ask
// SaveOverOwnFile, and never call Decide.
enum class Event { kFocus, kMismatch, kSave };

struct Step {
    const char* what;
    Event event;
    Disk disk;
    FileAction action;  // what the focus or the read calls for (kNothing for Save)
    // Expected FileRelation::LeftAlone() and BytesChanged() after the step and its answer, if any.
    bool leftAlone;
    bool bytesChanged;
    // Expected SaveOverOwnFile for this step's look.
    OwnFileSave save;
    std::optional<bool> answer = std::nullopt;  // Yes (true) or No to the question of a kAsk step
};

struct Case {
    const char* name;
    // Passed as Decide's last argument; the cases with false expect kReadAgain where the same disk
    // would otherwise be asked about with kAsk.
    bool workHeld;
    std::vector<Step> steps;
};

// Short names keep each table row on one line.
constexpr auto kNothing = FileAction::kNothing;
constexpr auto kAsk = FileAction::kAsk;
constexpr auto kReadAgain = FileAction::kReadAgain;
constexpr auto kTellGone = FileAction::kTellGone;
constexpr auto kMay = OwnFileSave::kMay;
constexpr auto kChanged = OwnFileSave::kChanged;
constexpr auto kGrown = OwnFileSave::kGrown;
constexpr auto kElsewhere = OwnFileSave::kElsewhere;
constexpr DiskChange kStatusOnly = DiskChange::kStatusOnly;
constexpr DiskChange kUnchanged = DiskChange::kUnchanged;

// After the status was taken unread, the file is unchanged against it, and its bytes unverified.
constexpr Disk Unread(int status)
{
    // Named -1 keeps the file under its name, and capture 1 means the same read as before.
    return {kUnchanged, status, -1, false, 1};
}

}  // namespace

TEST(FileRelation, EveryEventLeadsWhereTheTableSays)
{
    // Each case is traced in order on one FileRelation. In the first case, a focus on status 1
    // changes nothing and Save may go over the file (kMay). The first mismatch on that status
    // asks, and after No the file is left alone, its bytes count as changed and Save gives
    // kChanged. Later mismatches on the same status ask nothing. Status 2 clears LeftAlone, so the
    // next mismatch asks again.
    const std::vector<Case> cases = {
        {"a same-size rewrite: No holds through the focus, the paints, Save and a run's launch until the file "
         "changes again",
         true,
         {
             {"the focus takes the new status unread", Event::kFocus, {kStatusOnly, 1}, kNothing, false, false, kMay},
             {"a paint meets a changed segment", Event::kMismatch, Unread(1), kAsk, true, true, kChanged, false},
             {"the focus comes back", Event::kFocus, Unread(1), kNothing, true, true, kChanged},
             {"the changed rows are painted again", Event::kMismatch, Unread(1), kNothing, true, true, kChanged},
             {"Ctrl+S", Event::kSave, Unread(1), kNothing, true, true, kChanged},
             {"the focus once more", Event::kFocus, Unread(1), kNothing, true, true, kChanged},
             {"changed again: a touch", Event::kFocus, {kStatusOnly, 2, -1, false}, kNothing, false, true, kChanged},
             {"the changed rows painted", Event::kMismatch, Unread(2), kAsk, true, true, kChanged, false},
             {"and again", Event::kMismatch, Unread(2), kNothing, true, true, kChanged},
         }},
        {"the file changes again while the question is up: the late No is about what was asked",
         true,
         {
             {"a paint meets a changed segment", Event::kMismatch, Unread(1), kAsk, true, true, kChanged, false},
             {"the focus after the answer, the file rewritten once more",
              Event::kFocus,
              {kStatusOnly, 2, -1, false},
              kNothing,
              false,
              true,
              kChanged},
             {"a paint meets it; Yes", Event::kMismatch, Unread(2), kAsk, false, true, kChanged, true},
             {"read again: a new capture starts afresh",
              Event::kFocus,
              {kUnchanged, 2, -1, true, 2},
              kNothing,
              false,
              false,
              kMay},
         }},
        {"cut shorter: asked at the focus, No holds",
         true,
         {
             {"the focus", Event::kFocus, {DiskChange::kRewritten, 1}, kAsk, true, true, kChanged, false},
             {"the focus again", Event::kFocus, {DiskChange::kRewritten, 1}, kNothing, true, true, kChanged},
             {"the rows past the end painted",
              Event::kMismatch,
              {DiskChange::kRewritten, 1},
              kNothing,
              true,
              true,
              kChanged},
             {"cut shorter again; Yes", Event::kFocus, {DiskChange::kRewritten, 2}, kAsk, false, true, kChanged, true},
         }},
        {"grown with edits: nothing asked, Save goes to Save As; bytes that do not fit make it a rewrite",
         true,
         {
             {"the focus", Event::kFocus, {DiskChange::kGrown, 1}, kNothing, false, false, kGrown},
             {"a run's launch looks", Event::kSave, {DiskChange::kGrown, 1}, kNothing, false, false, kGrown},
             {"a paint meets a changed segment",
              Event::kMismatch,
              {DiskChange::kGrown, 1},
              kAsk,
              true,
              true,
              kChanged,
              false},
             {"the focus", Event::kFocus, {DiskChange::kGrown, 1}, kNothing, true, true, kChanged},
         }},
        {"grown with nothing made on the rows: read again at once",
         false,
         {
             {"the focus", Event::kFocus, {DiskChange::kGrown, 1}, kReadAgain, false, false, kGrown},
         }},
        {"a rewrite with nothing made on the rows: read again at once, nothing asked",
         false,
         {
             {"a paint meets a changed segment", Event::kMismatch, Unread(1), kReadAgain, false, true, kChanged},
             {"read again", Event::kFocus, {kUnchanged, 1, -1, true, 2}, kNothing, false, false, kMay},
         }},
        {"the name holds nothing: told once, until it holds something again",
         true,
         {
             {"the focus", Event::kFocus, {DiskChange::kGone, 0, 0}, kTellGone, true, false, kElsewhere},
             {"the focus again", Event::kFocus, {DiskChange::kGone, 0, 0}, kNothing, true, false, kElsewhere},
             {"a read of the file held fits",
              Event::kSave,
              {DiskChange::kGone, 0, 0},
              kNothing,
              true,
              false,
              kElsewhere},
             {"moved back", Event::kFocus, {kStatusOnly, 1}, kNothing, false, false, kMay},
             {"gone again", Event::kFocus, {DiskChange::kGone, 1, 0}, kTellGone, true, false, kElsewhere},
         }},
        {"another file renamed over it: asked, No holds until yet another file lies there",
         true,
         {
             {"the focus", Event::kFocus, {DiskChange::kReplaced, 0, 1}, kAsk, true, false, kElsewhere, false},
             {"the focus again", Event::kFocus, {DiskChange::kReplaced, 0, 1}, kNothing, true, false, kElsewhere},
             {"another one", Event::kFocus, {DiskChange::kReplaced, 0, 2}, kAsk, true, false, kElsewhere, false},
         }},
        {"an index that never fitted the file as indexed: rebuilt once, not again and again",
         false,
         {
             {"a read meets a segment not fitting", Event::kMismatch, {kUnchanged, 0}, kReadAgain, false, false, kMay},
             {"the rebuilt index does not fit either",
              Event::kMismatch,
              {kUnchanged, 0, -1, true, 2},
              kNothing,
              false,
              false,
              kMay},
         }},
        {"a chmod or a touch: nothing asked, Save over the file may go on",
         true,
         {
             {"Ctrl+S at once", Event::kSave, {kStatusOnly, 1}, kNothing, false, false, kMay},
             {"the focus", Event::kFocus, Unread(1), kNothing, false, false, kMay},
         }},
    };
    // A fresh FileRelation per case, so state carries only across the steps of one case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileRelation relation;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.what);
            // Observe runs before every event, Save included, so each step's disk state is seen
            // once before anything is decided on it.
            const FileLook look = LookOf(step.disk);
            const FileSeen seen = relation.Observe(look);
            FileAction action = kNothing;
            // Save steps skip Decide, so their action stays kNothing.
            if (step.event != Event::kSave) {
                const FileStep decided = relation.Decide(step.event == Event::kMismatch ? FileEvent::kMismatch
                                                                                        : FileEvent::kLook,
                                                         look, seen, c.workHeld);
                action = decided.action;
                // The test plays the caller's read by reporting it with indexWrong. The "rebuilt
                // index does not fit either" step relies on this to get kNothing rather than
                // another rebuild.
                if (action == kReadAgain) {
                    relation.ReadingAgain(decided.indexWrong);
                }
            }
            EXPECT_EQ(action, step.action);
            // An answer is only given on a step that asks; the ASSERT stops the case if the action
            // was anything else.
            if (step.answer.has_value()) {
                ASSERT_EQ(action, kAsk);
                relation.ReadAgainAnswered(*step.answer);
            }
            EXPECT_EQ(relation.LeftAlone(), step.leftAlone);
            EXPECT_EQ(relation.BytesChanged(), step.bytesChanged);
            // SaveOverOwnFile takes a second Observe of the same look. That look was already
            // observed in this step, so this checks the relation's state after the step rather
            // than a new status.
            EXPECT_EQ(relation.SaveOverOwnFile(look, relation.Observe(look)), step.save);
        }
    }
}

// A change of the status alone is taken without reading the file, and the readers read again once per new
// status of the file held.
TEST(FileRelation, AStatusNotSeenBeforeIsTakenUnreadAndReadAgainOnce)
{
    // The first look only sets the status, so readers have nothing to read again. A status-only
    // change to status 1 is taken unread, asks readers to read once more, and reports the change
    // as kUnchanged. Seeing status 1 again asks for neither.
    FileRelation relation;
    const FileSeen first = relation.Observe(LookOf({kUnchanged, 0}));
    EXPECT_FALSE(first.readersReadAgain);
    const FileSeen touched = relation.Observe(LookOf({kStatusOnly, 1}));
    EXPECT_TRUE(touched.takeStatusUnread);
    EXPECT_TRUE(touched.readersReadAgain);
    EXPECT_EQ(touched.change, kUnchanged);
    const FileSeen again = relation.Observe(LookOf(Unread(1)));
    EXPECT_FALSE(again.takeStatusUnread);
    EXPECT_FALSE(again.readersReadAgain);
}
