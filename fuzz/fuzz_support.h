// What several fuzz targets share: the failure signal, value comparison and running a scan to its end.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "engine/vantrel_doc.h"
#include "platform/messaging.h"

namespace fuzz {

// A broken promise aborts, which libFuzzer reports with the input that caused it.
inline void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// Equal numbers, NaN counting as equal to NaN.
inline bool Same(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Runs the scan of a document whose index is incomplete to its end.
inline void ScanToEnd(CVantrelDoc& doc)
{
    {
        std::lock_guard<std::mutex> guard(doc.lock);
        if (doc.scanComplete) {
            return;
        }
    }
    if (!doc.StartScanThread()) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (doc.ScanThreadActive() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    Check(!doc.ScanThreadActive());  // a scan of a few KB that does not end is a hang
    doc.StopScanThread();
    platform::DeliverPostedMessages();
}

}  // namespace fuzz
