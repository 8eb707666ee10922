// The row sources the pieces of a pass over the file read with: the body's own and its helpers'. A
// piece takes one for its run and puts it back; one thread uses a source at a time.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "engine/reading/row_source.h"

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
