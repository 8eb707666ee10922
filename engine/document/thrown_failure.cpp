// Turning what a run throws into its outcome.
#include "engine/document/thrown_failure.h"

#include <exception>
#include <new>
#include <string>

Outcome ThrownOutcome(const ThrownWords& words, Thrown* thrown) noexcept
{
    Thrown what = Thrown::kOther;
    Outcome outcome;  // Failed
    try {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            what = Thrown::kMemory;
            outcome.text = words.memory;
        } catch (const std::exception& e) {
            const std::string_view text = e.what();
            outcome.text = text.empty() ? words.unknown : text;
        } catch (...) {
            outcome.text = words.unknown;
        }
    } catch (...) {
        // No memory left even for the words: the failure is reported without them.
    }
    if (thrown != nullptr) {
        *thrown = what;
    }
    return outcome;
}
