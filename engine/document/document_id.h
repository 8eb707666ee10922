// The number that names a document for the whole run.
#pragma once

#include <cstdint>

// Never reused in the process, so a late message or record of a closed document matches no document
// opened after it. 0 names no document.
using DocumentId = std::uint64_t;
