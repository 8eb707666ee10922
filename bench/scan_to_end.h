// Brings an opened document's scan to its end, for the benchmarks that time what follows the scan.
#pragma once

#include <chrono>
#include <mutex>
#include <thread>

#include "engine/vantrel_doc.h"

// Starts the scan unless it completed (a side-car may have given the index) or runs, waits for the scan
// thread to end and joins it.
inline void ScanToEnd(CVantrelDoc& doc)
{
    bool complete = false;
    {
        std::lock_guard<std::mutex> guard(doc.lock);
        complete = doc.scanComplete;
    }
    if (!complete && !doc.ScanThreadActive()) {
        doc.StartScan();
    }
    while (doc.ScanThreadActive()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    doc.StopScanThread();
}
