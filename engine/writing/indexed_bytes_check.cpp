// The check of a run's indexed bytes, answered again whenever the file's status moved.
#include "engine/writing/indexed_bytes_check.h"

#include <utility>

IndexedBytesCheck::IndexedBytesCheck(std::shared_ptr<const platform::File> held, DocumentIndex::SnapshotPtr index,
                                     char quote, char replacement, std::optional<platform::FileIdentity> launched,
                                     bool bytesVerified)
    : held_(std::move(held)), index_(std::move(index)), quote_(quote), replacement_(replacement), launched_(launched),
      bytesVerified_(bytesVerified)
{
}

bool IndexedBytesCheck::StillFit(const std::stop_token& stop)
{
    if (held_ == nullptr || index_ == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> guard(lock_);
    // The status is taken before the bytes are read: a change made while they are read moves it past
    // this one, and the next caller reads again.
    platform::FileStat now;
    if (!platform::StatFile(*held_, now)) {
        return false;
    }
    const platform::FileIdentity status = platform::FileIdentity::Of(now);
    if (launched_.has_value() && status != *launched_) {
        moved_.store(true, std::memory_order_release);
    }
    if (answer_.has_value() && answer_->status == status) {
        return answer_->fit;
    }
    const bool fit = IndexedBytesStillThere(*held_, *index_, quote_, replacement_, stop);
    if (!fit && stop.stop_requested()) {
        return false;  // cut short: nothing was found either way
    }
    answer_ = Answer{status, fit};
    return fit;
}

bool IndexedBytesCheck::UnreadCopiesAllowed()
{
    if (!bytesVerified_ || !launched_.has_value() || held_ == nullptr || moved_.load(std::memory_order_acquire)) {
        return false;
    }
    platform::FileStat now;
    if (!platform::StatFile(*held_, now) || !launched_->Matches(now)) {
        moved_.store(true, std::memory_order_release);
        return false;
    }
    return true;
}
