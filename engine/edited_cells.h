// The edit overlay: cell texts changed by the user, keyed by row identity and then column identity.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// A row has an entry only while it holds at least one edited cell. Held and guarded by EditOverlay.
using EditedRow = std::map<int32_t, std::string>;
using EditedCells = std::map<int32_t, EditedRow>;
