// What the user's locale says about showing numbers (the only locale-dependent output of the core).
#pragma once

#include <string>

namespace platform {

// The thousands separator of the user's locale (LC_NUMERIC from the environment, not the process
// locale), at most four bytes; empty when the locale names none. Read at every call.
std::string ThousandsSeparator();

}  // namespace platform
