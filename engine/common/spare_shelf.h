// Things the threads of a run use one at a time and hand back for the next user (buffers that keep
// their room, readers with their own file handles): Take gives a free one or nothing, Put hands one
// back. Safe to call from any thread.
#pragma once

#include <functional>
#include <memory>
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

// What each thread of a run reads through while it works on a unit (a composer, a counter), made on
// first use and kept for the run: the worker, running units itself when the pool has no helpers, gets
// one made for it (reading through the worker's own reader), a helper one made for helpers (with a
// reader of its own). `make(onWorker)` makes one of the kind. Take hands one out until the handle ends.
// Safe to call from any thread.
template <typename T>
class ReaderShelf {
    struct Made {
        std::unique_ptr<T> item;
        bool forWorker = false;
    };

public:
    // Which free ones the worker takes: any (the helpers' too), or only one made for the worker.
    enum class WorkerTakes { kAny, kOnlyItsOwn };

    // One taken from the shelf, handed back when the handle ends.
    class Held {
    public:
        Held(ReaderShelf& shelf, Made* made) : shelf_(&shelf), made_(made) {}
        Held(Held&& other) noexcept : shelf_(other.shelf_), made_(std::exchange(other.made_, nullptr)) {}
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        Held& operator=(Held&&) = delete;
        ~Held()
        {
            if (made_ != nullptr) {
                (made_->forWorker ? shelf_->worker_ : shelf_->helpers_).Put(made_);
            }
        }
        T& operator*() const { return *made_->item; }
        T* operator->() const { return made_->item.get(); }

    private:
        ReaderShelf* shelf_;
        Made* made_;
    };

    explicit ReaderShelf(std::function<std::unique_ptr<T>(bool onWorker)> make,
                         WorkerTakes workerTakes = WorkerTakes::kAny)
        : make_(std::move(make)), workerTakes_(workerTakes)
    {
    }

    // A free one of the caller's kind, else (for the worker, unless it takes only its own) a free one of
    // the helpers', else a new one. A helper never takes the worker's: it reads through the worker's reader.
    Held Take(bool onWorker)
    {
        if (const std::optional<Made*> free = (onWorker ? worker_ : helpers_).Take()) {
            return Held(*this, *free);
        }
        if (onWorker && workerTakes_ == WorkerTakes::kAny) {
            if (const std::optional<Made*> free = helpers_.Take()) {
                return Held(*this, *free);
            }
        }
        auto made = std::make_unique<Made>(Made{make_(onWorker), onWorker});
        Made* const taken = made.get();
        std::lock_guard<std::mutex> guard(lock_);
        made_.push_back(std::move(made));
        return Held(*this, taken);
    }

private:
    std::function<std::unique_ptr<T>(bool onWorker)> make_;
    WorkerTakes workerTakes_;
    std::mutex lock_;
    std::vector<std::unique_ptr<Made>> made_;  // every one made, guarded by lock_
    SpareShelf<Made*> worker_;
    SpareShelf<Made*> helpers_;
};
