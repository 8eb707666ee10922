// Things the threads of a run use one at a time and hand back for the next user (buffers that keep
// their room, readers with their own file handles): Take gives a free one or nothing, Put hands one
// back. Safe to call from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

template <typename T>
class SpareShelf {
public:
    std::optional<T> Take()
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (spare_.empty()) {
            return std::nullopt;
        }
        std::optional<T> item(std::move(spare_.back()));
        spare_.pop_back();
        return item;
    }
    void Put(T item)
    {
        std::lock_guard<std::mutex> guard(lock_);
        spare_.push_back(std::move(item));
    }

private:
    std::mutex lock_;
    std::vector<T> spare_;
};
