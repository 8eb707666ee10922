// What the scan knows of the file it indexes between two steps: the status under which the rows indexed
// so far were read or checked, and the status under which a scan read the file to its end.
#pragma once

#include <mutex>
#include <optional>

#include "platform/file.h"

// Owns its lock. The UI thread starts it before a scan thread starts and takes its end once the thread has
// ended; the scan thread looks at it and moves it between its steps.
class ScanWatch {
public:
    // The status under which a scan read the file to its end, with whether every byte of the index was
    // read or checked under it.
    struct End {
        platform::FileIdentity status;
        bool everyByteChecked = false;
    };

    // UI thread, before a scan thread starts: `status` is the identity the document holds for its file
    // (none when it knows none), `checked` whether the bytes indexed were read under it
    // (CFileContext::bytesVerified). Forgets an end not taken.
    void Start(const std::optional<platform::FileIdentity>& status, bool checked)
    {
        std::lock_guard<std::mutex> guard(lock_);
        base_ = status;
        baseChecked_ = status.has_value() && checked;
        everyByteChecked_ = baseChecked_;
        end_.reset();
    }

    // Scan thread, before a step goes on at the open offset of the file whose status is `now`: true when
    // the bytes before that offset must be checked first (the status moved since they were read, or they
    // were never read under it).
    bool NeedsCheck(const platform::FileIdentity& now) const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return !baseChecked_ || !base_.has_value() || *base_ != now;
    }

    // Scan thread: the bytes before the open offset were found to be the ones indexed under `now`;
    // `everyByte` when they are all the bytes indexed before it (else the earlier ones were read under an
    // older status only).
    void Checked(const platform::FileIdentity& now, bool everyByte)
    {
        std::lock_guard<std::mutex> guard(lock_);
        base_ = now;
        baseChecked_ = true;
        everyByteChecked_ = everyByte;
    }

    // Scan thread: the index closed at the end of the file, read under `now`, which still held after the
    // read.
    void ReachedEnd(const platform::FileIdentity& now)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (baseChecked_ && base_ == now) {
            end_ = End{now, everyByteChecked_};
        }
    }

    // UI thread: the end the last scan reached, once; none when it reached none.
    std::optional<End> TakeEnd()
    {
        std::lock_guard<std::mutex> guard(lock_);
        std::optional<End> end = end_;
        end_.reset();
        return end;
    }

private:
    mutable std::mutex lock_;
    std::optional<platform::FileIdentity> base_;  // the status the rows before the open offset were read under
    bool baseChecked_ = false;                    // they were read or checked under base_
    bool everyByteChecked_ = false;               // and so was every byte indexed before them
    std::optional<End> end_;
};
