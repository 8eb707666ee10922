// The stored-rows reader: file rows as bytes, in file order, over the walking core.
#include "engine/reading/stored_rows.h"

StoredRows::StoredRows(const DocumentReadView& doc) : SegmentWalker(doc, Loads::kOnePass)
{
}

void StoredRows::Seek(int32_t row)
{
    StandAt(row);
}

bool StoredRows::Next(RowView& view)
{
    CheckGeneration();
    const int32_t row = position_;
    view.row = row;
    view.fileRow = row;
    view.cells_.clear();
    last_ = row < 1 ? Status::kEnd : PositionAt(row);
    if (last_ != Status::kOk) {
        view.Clear();
        return false;
    }
    TakeHeldRow(view);
    held_.row = row + 1;
    ++position_;
    return true;
}

bool StoredRows::SeekLoaded(int32_t row)
{
    Seek(row);
    if (row < 1) {
        last_ = Status::kEnd;
        return false;
    }
    last_ = PositionAt(row);
    return last_ == Status::kOk;
}

bool StoredRows::Map(bool touchAll, std::string* error)
{
    if (!Open(error)) {
        return false;
    }
    return map_.Map(file_.Path(), touchAll, error);
}

bool StoredRows::StoredBytes(int64_t offset, int64_t length, std::string_view& out)
{
    return StoredBytes(offset, length, cleaned_, out);
}

bool StoredRows::StoredBytes(int64_t offset, int64_t length, std::string& scratch, std::string_view& out) const
{
    return map_.Bytes(offset, length, file_.Replacement(), scratch, out);
}

void StoredRows::PrefetchStored(int64_t offset, int64_t length) const
{
    map_.Prefetch(offset, length);
}
