// Lets an opened document's scan run to its end on the UI thread of a GUI bench.
#pragma once

#include <QApplication>
#include <chrono>
#include <thread>

#include "engine/document/vantrel_doc.h"
#include "platform/messaging.h"

namespace bench_gui {

// Delivers the scan's reports and the window's events until the scan has indexed the whole file, pausing
// `pause` between rounds; false when the scan stopped before the end.
inline bool WaitForTheScan(CVantrelDoc& doc, std::chrono::milliseconds pause)
{
    for (;;) {
        platform::DeliverPostedMessages();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        bool complete = false;
        {
            const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
            complete = index->scanComplete;
        }
        const bool active = doc.ScanThreadActive();
        if (complete && !active) {
            return true;
        }
        if (!complete && !active && doc.GetScanState() != SCAN_RUNNING) {
            return false;
        }
        std::this_thread::sleep_for(pause);
    }
}

}  // namespace bench_gui
