// Things the threads of a run use one at a time and hand back for the next user (buffers that keep
// their room, readers with their own file handles): Take gives a free one or nothing, Put hands one
// back. Safe to call from any thread.
#pragma once

#include <condition_variable>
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

// The readers (or what reads through one: a composer, a counter) the threads of a run take one at a
// time for a unit of work and hand back when the handle ends. Two kinds of shelf:
// - made on first use and kept for the run: the worker, running units itself when the pool has no
//   helpers, gets one made for it (reading through the worker's own reader), a helper one made for
//   helpers (with a reader of its own); `make(onWorker)` makes one of the kind;
// - a set made beforehand (a body's own reader and its helpers', made on the UI thread), lent out: a
//   taker waits until one is free.
// Safe to call from any thread.
template <typename T>
class ReaderShelf {
    struct Made {
        T* item = nullptr;
        std::unique_ptr<T> owned;  // null for one of a set lent to the shelf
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
                shelf_->Return(made_);
            }
        }
        T& operator*() const { return *made_->item; }
        T* operator->() const { return made_->item; }

    private:
        ReaderShelf* shelf_;
        Made* made_;
    };

    // A shelf that makes its readers on first use.
    explicit ReaderShelf(std::function<std::unique_ptr<T>(bool onWorker)> make,
                         WorkerTakes workerTakes = WorkerTakes::kAny)
        : make_(std::move(make)), workerTakes_(workerTakes)
    {
    }
    // A shelf that lends out `first` and `others` (which outlive it), and makes none.
    ReaderShelf(T& first, const std::vector<T*>& others)
    {
        Lend(first);
        for (T* other : others) {
            Lend(*other);
        }
    }

    // A free one of the caller's kind, else (for the worker, unless it takes only its own) a free one of
    // the helpers', else a new one. A helper never takes the worker's: it reads through the worker's
    // reader. A shelf that makes none waits for one to be handed back.
    Held Take(bool onWorker = false)
    {
        if (const std::optional<Made*> free = (onWorker ? worker_ : helpers_).Take()) {
            return Held(*this, *free);
        }
        if (onWorker && workerTakes_ == WorkerTakes::kAny) {
            if (const std::optional<Made*> free = helpers_.Take()) {
                return Held(*this, *free);
            }
        }
        if (!make_) {
            std::optional<Made*> free;
            std::unique_lock<std::mutex> guard(lock_);
            returned_.wait(guard, [&] { return (free = helpers_.Take()).has_value(); });
            return Held(*this, *free);
        }
        auto made = std::make_unique<Made>(Made{nullptr, make_(onWorker), onWorker});
        made->item = made->owned.get();
        Made* const taken = made.get();
        std::lock_guard<std::mutex> guard(lock_);
        made_.push_back(std::move(made));
        return Held(*this, taken);
    }

private:
    void Lend(T& item)
    {
        made_.push_back(std::make_unique<Made>(Made{&item, nullptr, false}));
        helpers_.Put(made_.back().get());
    }
    void Return(Made* made)
    {
        {
            // Under the lock a taker waits with, so that it cannot miss the one handed back.
            std::lock_guard<std::mutex> guard(lock_);
            (made->forWorker ? worker_ : helpers_).Put(made);
        }
        returned_.notify_one();
    }

    std::function<std::unique_ptr<T>(bool onWorker)> make_;
    WorkerTakes workerTakes_ = WorkerTakes::kAny;
    std::mutex lock_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<Made>> made_;  // every one made or lent, guarded by lock_
    SpareShelf<Made*> worker_;
    SpareShelf<Made*> helpers_;
};
