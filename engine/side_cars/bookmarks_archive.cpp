// The side-car form of the bookmarks.
#include "engine/overlay/bookmarks.h"
#include "platform/archive.h"

// The count goes first and each entry follows as row, column and label, the order Load reads them
// back in.
void CBookmarks::Store(platform::ArchiveWriter& archive) const
{
    archive.WriteI32(static_cast<int32_t>(items_.size()));
    for (const auto& b : items_) {
        archive.WriteI32(b->row);
        archive.WriteI32(b->column);
        archive.WriteString(b->label);
    }
}

bool CBookmarks::Load(platform::ArchiveReader& archive)
{
    int32_t count = 0;
    // Each entry takes at least two int32 and a one-byte length.
    if (!archive.ReadCount(count, 9)) {
        return false;
    }
    // Every entry is read even when keepOnLoad is false, so the archive still advances past them;
    // a failed read returns false and keeps the entries already appended.
    for (int32_t i = 0; i < count; ++i) {
        auto b = std::make_unique<CBookmark>();
        b->SetDefaultLabel();
        if (!archive.ReadI32(b->row) || !archive.ReadI32(b->column) || !archive.ReadString(b->label)) {
            return false;
        }
        b->savedLabel = b->label;
        if (keepOnLoad) {
            items_.push_back(std::move(b));
        }
    }
    return true;
}
