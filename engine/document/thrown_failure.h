// The one place where what a run throws becomes its outcome: the launcher runs every body through
// RunCatching, and a body that keeps a report of what it did before a failure (a count, the files put in
// place) runs its work through it too, then gives the failed outcome that report.
#pragma once

#include "engine/document/operation_launcher.h"

// The words the user is told of a throw: a failed allocation, or a throw without words of its own
// (another exception's non-empty text is told as it stands). The defaults are the launcher's.
struct ThrownWords {
    const char* memory = "Not enough memory to complete the operation.";
    const char* unknown = "Unexpected error.";
};

// What the run threw, for a caller that tidies up after some throws (a flag, a failure text left in a
// file).
enum class Thrown { kNothing, kMemory, kOther };

// The outcome of the throw being handled (call inside a catch block only): Failed with its words.
// Throws nothing, even when no memory is left for the words (the outcome then has none).
Outcome ThrownOutcome(const ThrownWords& words, Thrown* thrown) noexcept;

// Runs `run` (a callable returning an Outcome) and returns its outcome; what it throws ends it as Failed
// with `words` instead, and sets *thrown (when given) to what it was. Throws nothing.
template <typename Run>
Outcome RunCatching(Run&& run, const ThrownWords& words = {}, Thrown* thrown = nullptr) noexcept
{
    try {
        Outcome outcome = run();
        if (thrown != nullptr) {
            *thrown = Thrown::kNothing;
        }
        return outcome;
    } catch (...) {
        return ThrownOutcome(words, thrown);
    }
}
