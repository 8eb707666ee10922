// The side-car form of a line-end tally.
#include "engine/reading/line_end_tally.h"

#include <algorithm>
#include <limits>

#include "platform/archive.h"

namespace {

int32_t Stored(int64_t count)
{
    // Clamps instead of wrapping: 3,000,000,000 is stored as 2,147,483,647.
    return static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
}

}  // namespace

void LineEndTally::Store(platform::ArchiveWriter& archive) const
{
    archive.WriteI32(Stored(crlf));
    archive.WriteI32(Stored(lf));
    archive.WriteI32(Stored(cr));
}

bool LineEndTally::Load(platform::ArchiveReader& archive)
{
    int32_t storedCrlf = 0;
    int32_t storedLf = 0;
    int32_t storedCr = 0;
    // All three counts are read into locals first, so a short archive leaves the tally as it was.
    if (!archive.ReadI32(storedCrlf) || !archive.ReadI32(storedLf) || !archive.ReadI32(storedCr)) {
        return false;
    }
    crlf = storedCrlf;
    lf = storedLf;
    cr = storedCr;
    return true;
}
