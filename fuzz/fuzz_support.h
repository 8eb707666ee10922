// What several fuzz targets share: the failure signal, value comparison, a private folder, running a
// scan to its end and reading a document's rows.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/document/vantrel_doc.h"
#include "engine/reading/row_source.h"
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

inline std::vector<std::string>& TempFolders()
{
    static std::vector<std::string> folders;
    return folders;
}

inline void RemoveTempFolders()
{
    for (const std::string& folder : TempFolders()) {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
}

// A new folder of its own under the temporary folder, removed when the process exits normally (a
// crash leaves it for a look).
inline std::string MakeTempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-fuzz-XXXXXX").string();
    Check(::mkdtemp(pattern.data()) != nullptr);
    if (TempFolders().empty()) {
        std::atexit(RemoveTempFolders);
    }
    TempFolders().push_back(pattern);
    return pattern;
}

// Runs the scan of a document whose index is incomplete to its end.
inline void ScanToEnd(CVantrelDoc& doc)
{
    {
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        if (index->scanComplete) {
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

using Rows = std::vector<std::vector<std::string>>;

// `text` with every doubled `quote` reduced to one (a cell as the grid shows it); unchanged for quote 0.
inline std::string Undoubled(std::string_view text, char quote)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out.push_back(text[i]);
        if (quote != 0 && text[i] == quote && i + 1 < text.size() && text[i + 1] == quote) {
            ++i;
        }
    }
    return out;
}

// Rows 1..`rows` of the document through a row source, columns 1..`columns`: a row's cells end at the first
// column it lacks, or with `gridCells` every column is there, empty where the row lacks it (as the grid shows
// it). A row that cannot be read shows as "<unreadable>" and ends the list.
inline Rows DocumentRows(CVantrelDoc& doc, int32_t rows, int32_t columns, bool gridCells = false)
{
    Rows out;
    RowSource source(doc.ReadView());
    source.SetColumns(1, columns);
    source.Seek(1);
    RowView view;
    for (int32_t r = 1; r <= rows; ++r) {
        if (!source.Next(view)) {
            out.emplace_back(1, "<unreadable>");
            return out;
        }
        Check(view.row == r && view.raw.size() == static_cast<size_t>(view.bytesConsumed));
        std::vector<std::string> cellsOfRow;
        for (int32_t c = 1; c <= columns && (gridCells || view.Cell(c).exists); ++c) {
            cellsOfRow.emplace_back(view.Cell(c).exists ? view.Cell(c).View() : std::string_view());
        }
        out.push_back(std::move(cellsOfRow));
    }
    return out;
}

}  // namespace fuzz
