// Brings an opened document's scan to its end, for the benchmarks that time what follows the scan, and
// gives the benchmark a context folder of its own.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "engine/document/vantrel_doc.h"

// Starts the scan unless it completed (a side-car may have given the index) or runs, waits for the scan
// thread to end and joins it.
inline void ScanToEnd(CVantrelDoc& doc)
{
    bool complete = false;
    {
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        complete = index->scanComplete;
    }
    if (!complete && !doc.ScanThreadActive()) {
        doc.StartScan();
    }
    while (doc.ScanThreadActive()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    doc.StopScanThread();
}

// A context folder of the benchmark's own, removed on exit: the measured file's side-car is neither read
// nor written.
struct PrivateContextFolder {
    explicit PrivateContextFolder(const std::string& prefix)
        : path(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(path);
    }
    ~PrivateContextFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    PrivateContextFolder(const PrivateContextFolder&) = delete;
    PrivateContextFolder& operator=(const PrivateContextFolder&) = delete;

    std::filesystem::path path;
};
