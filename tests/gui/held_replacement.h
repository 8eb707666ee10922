// A test's hold on a file about to be put in place: the writing thread waits just before the rename until
// the test releases it, so that the test can act while the run is in its last step.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

#include "platform/replacing_file.h"

// Holds the replacement of the file named `name` just before it is put in place, when every row has
// been read and written, until released.
class HeldReplacement : public platform::ReplacingFileCalls {
public:
    explicit HeldReplacement(std::string name) : name_("/" + std::move(name)) {}
    ~HeldReplacement() override { Release(); }
    HeldReplacement(const HeldReplacement&) = delete;
    HeldReplacement& operator=(const HeldReplacement&) = delete;

    int Rename(const char* from, const char* to) override
    {
        const std::string target = to;
        if (target.size() >= name_.size() && target.compare(target.size() - name_.size(), name_.size(), name_) == 0) {
            std::unique_lock<std::mutex> lock(mutex_);
            reached_ = true;
            released_.wait(lock, [this] { return free_; });
        }
        return ReplacingFileCalls::Rename(from, to);
    }
    bool Reached()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return reached_;
    }
    void Release()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        free_ = true;
        released_.notify_all();
    }

private:
    std::string name_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool reached_ = false;
    bool free_ = false;
};
