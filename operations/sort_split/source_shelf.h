// The pieces of a pass over the file, each cut on a pool thread: the row sources they read with (the
// body's own and its helpers'; a piece takes one for its run and puts it back, one thread using a source
// at a time) and how a piece reads its rows.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/reading/row_source.h"

// Serves row `row` of a piece of the file into `view`: false when the piece ends there, stopped (looked
// at every 4,096 rows; the worker sees the stop and drops the piece) or not read (`error` says why).
inline bool NextPieceRow(RowSource& rows, RowView& view, int32_t row, const std::stop_token& stop, std::string& error)
{
    if ((row & 0xFFF) == 0 && stop.stop_requested()) {
        return false;
    }
    if (!rows.Next(view)) {
        error = rows.Last() == RowSource::Status::kIndexMismatch ? "The file changed while it was read."
                                                                 : "Failed while reading file.";
        return false;
    }
    return true;
}

class SourceShelf {
public:
    SourceShelf(RowSource& rows, const std::vector<RowSource*>& helpers) : free_{&rows}
    {
        free_.insert(free_.end(), helpers.begin(), helpers.end());
    }
    RowSource& Take()
    {
        std::unique_lock<std::mutex> guard(lock_);
        ready_.wait(guard, [this] { return !free_.empty(); });
        RowSource* rows = free_.back();
        free_.pop_back();
        return *rows;
    }
    void Put(RowSource& rows)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            free_.push_back(&rows);
        }
        ready_.notify_one();
    }

    // Takes a source for the life of the object and puts it back at its end.
    class Lease {
    public:
        explicit Lease(SourceShelf& shelf) : shelf_(shelf), rows_(shelf.Take()) {}
        ~Lease() { shelf_.Put(rows_); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        RowSource& Rows() { return rows_; }

    private:
        SourceShelf& shelf_;
        RowSource& rows_;
    };

private:
    std::mutex lock_;
    std::condition_variable ready_;
    std::vector<RowSource*> free_;
};
