// Fuzzes the side-car load against a small real data file: any side-car is either taken whole, with an
// index sound for the file, or refused; and every row of a document opened from it can be read.
//
// The input is the side-car's body after the fields that name the data file (its path, length and times,
// which the target writes itself so that the body is reached), without the seal: the target seals what it
// builds, so that mutations reach the field checks behind the seal. Input bit 0 of the first byte chooses
// the raw form instead: the whole side-car as given (still sealed). Bit 1 writes the data file's finer
// identity (time, device, inode and change time) into the extra block the body holds, so that a block
// stored for another copy of the file matches this one. Bit 2 chooses the smaller of two block sizes;
// bit 3 answers No when asked whether to open without a damaged side-car; bit 4 leaves the side-car
// unsealed, as given, so that the seal itself is fuzzed. Run with VANTREL_FUZZ_SEED_DIR=<dir> and -runs=0
// to write seeds: the bodies of side-cars the program writes for the data file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/document/vantrel_doc.h"
#include "engine/reading/row_source.h"
#include "engine/settings/app_settings.h"
#include "engine/side_cars/file_context.h"
#include "engine_fakes.h"
#include "fuzz/fuzz_support.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/messaging.h"

namespace {

using fuzz::Check;
using fuzz::ScanToEnd;

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Check(out.good());
}

std::string DataBytes()
{
    std::string s;
    for (int i = 1; i <= 40; ++i) {
        s += "r" + std::to_string(i) + "," + std::to_string(i * 7) + ",\"q," + std::to_string(i) + "\"";
        s += i % 5 == 0 ? ",\"two\r\nlines \"\"quoted\"\"\"" : ",plain";
        s += "\r\n";
    }
    return s;
}

struct World {
    std::string folder;
    std::string dataPath;
    std::string sideCarPath;
    std::string header;  // version, path, length and times of the data file
    platform::FileStat status;
    int64_t fileLength = 0;
    testutil::FakeShell shell;
    platform::ScriptedMessageBox boxes;
};

World* world = nullptr;

std::string HeaderFor(const std::string& path)
{
    platform::FileStat status;
    Check(platform::StatPath(path, status));
    auto seconds = [](int64_t ns) { return ns / 1000000000 - (ns % 1000000000 < 0 ? 1 : 0); };
    platform::ArchiveWriter w;
    w.WriteI32(kContextFormatVersion);
    w.WriteString(path);
    w.WriteI64(status.size);
    w.WriteTime(seconds(status.birthOrChangeNs));
    w.WriteTime(seconds(status.mtimeNs));
    return w.Take();
}

// Writes the identity of `status` over the fields of the first extra block in `sideCar` that has room
// for them: the tag, the version, the time, device and inode, the answer, and from version 2 on the change
// time. The rest of the block stays as given.
void PutIdentity(std::string& sideCar, const platform::FileStat& status)
{
    platform::ArchiveWriter tag;
    tag.WriteI32(kContextExtraTag);
    const size_t at = sideCar.find(tag.Data());
    constexpr size_t kIdentityBytes = 4 + 4 + 8 + 8 + 8;
    if (at == std::string::npos || sideCar.size() - at < kIdentityBytes) {
        return;
    }
    platform::ArchiveReader head(std::string_view(sideCar).substr(at + 4, 4));
    int32_t version = 0;
    head.ReadI32(version);
    platform::ArchiveWriter w;
    w.WriteI64(status.mtimeNs);
    w.WriteU64(status.device);
    w.WriteU64(status.inode);
    sideCar.replace(at + 8, w.Size(), w.Data());
    constexpr size_t kChangeTimeAt = kIdentityBytes + 4;
    if (version >= 2 && sideCar.size() - at >= kChangeTimeAt + 8) {
        platform::ArchiveWriter c;
        c.WriteI64(status.changeTimeNs);
        sideCar.replace(at + kChangeTimeAt, c.Size(), c.Data());
    }
}

// Reads every row of the document the way the views do; the cells must lie within the file's rows.
void ReadAllRows(CVantrelDoc& doc)
{
    int32_t columns = 1;
    int32_t rows = 0;
    {
        const DocumentIndex::SnapshotPtr index = doc.fileIndex.Snap();
        columns = std::min(index->columnCount, 64);
        rows = index->rowCount;
    }
    // A row that cannot be read is shown empty, and ends the list.
    for (const auto& row : fuzz::DocumentRows(doc, rows, columns)) {
        for (const std::string& cell : row) {
            Check(cell.size() <= 4096);
        }
    }
}

// The index the document holds is one the file can have: contiguous rows and offsets within the file.
void CheckIndex(CVantrelDoc& doc, int64_t fileLength)
{
    const DocumentIndex::SnapshotPtr snapshot = doc.fileIndex.Snap();
    const SegmentList& index = snapshot->segments;
    Check(!index.empty() && index.front().firstRow == 1);
    for (size_t k = 0; k < index.size(); ++k) {
        Check(index[k].offset >= 0 && index[k].offset <= fileLength);
        Check(index[k].byteLength >= 0 && index[k].offset + index[k].byteLength <= fileLength);
        if (k > 0) {
            Check(index[k].firstRow == index[k - 1].lastRow + 1);
            Check(index[k].offset == index[k - 1].offset + index[k - 1].byteLength);
        }
    }
    Check(snapshot->rowCount >= 0 && snapshot->columnCount >= 1 && snapshot->trailingBytes >= 0);
    Check(snapshot->rowCount <= fileLength);
    if (snapshot->scanComplete) {
        Check(snapshot->rowCount == index.back().lastRow);
    } else {
        Check(index.back().IsOpen() && snapshot->rowCount == index.back().firstRow - 1);
    }
}

// The side-car the program writes for the data file, opened at `sizes` and scanned to its end, as an
// input of mode `mode`: its body without the header and the seal.
std::string ProgramWrittenInput(uint8_t mode, ReadSizes sizes)
{
    CVantrelDoc doc(&world->shell);
    doc.readSizes = sizes;
    if (RunPrompts(doc.OnOpenDocument(world->dataPath, false), platform::ShowMessageBox) == 0) {
        fprintf(stderr, "open failed: %s\n", world->boxes.LastText().c_str());
        std::abort();
    }
    ScanToEnd(doc);
    doc.overlay.AddBookmark(5, 2);
    doc.SetColumnWidth(2, 90);
    doc.SetRowHeight(3, 40);
    doc.context.SetChanged(true);
    Check(doc.SaveContextFile(nullptr));
    std::ifstream in(world->sideCarPath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Check(bytes.size() > world->header.size() + kContextSealBytes);
    Check(bytes.compare(0, world->header.size(), world->header) == 0);
    ::unlink(world->sideCarPath.c_str());
    return std::string(1, static_cast<char>(mode)) +
           bytes.substr(world->header.size(), bytes.size() - world->header.size() - kContextSealBytes);
}

void WriteSeeds(const std::string& seedDir)
{
    // Bit 1 puts this run's identity of the data file into the stored block; bit 2 the small blocks.
    WriteFile(seedDir + "/program_written_complete", ProgramWrittenInput(0x06, ReadSizes{64, 4096}));
    WriteFile(seedDir + "/program_written_complete_large_blocks", ProgramWrittenInput(0x02, ReadSizes{512, 8192}));
    WriteFile(seedDir + "/program_written_unsealed", ProgramWrittenInput(0x16, ReadSizes{64, 4096}));
    platform::DeliverPostedMessages();
}

// Flags this target runs best with, added unless given: every input opens a document and runs a scan
// thread, so the per-input cost of the entropic schedule (its feature counts grow with the thousands of
// features one open touches) and of the leak check after inputs whose threads free memory later would
// otherwise cost more than the input itself. Leaks are still checked when the run ends.
void AddDefaultFlags(int* argc, char*** argv)
{
    static std::vector<std::string> storage;
    static std::vector<char*> args;
    const char* const defaults[] = {"-entropic=0", "-detect_leaks=0"};
    args.assign(*argv, *argv + *argc);
    for (const char* flag : defaults) {
        const std::string name = std::string(flag).substr(0, std::string(flag).find('=') + 1);
        bool given = false;
        for (int i = 1; i < *argc; ++i) {
            given = given || std::string((*argv)[i]).rfind(name, 0) == 0;
        }
        if (!given) {
            storage.emplace_back(flag);
        }
    }
    for (std::string& flag : storage) {
        args.push_back(flag.data());
    }
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    AddDefaultFlags(argc, argv);
    world = new World;
    world->folder = fuzz::MakeTempFolder();
    world->dataPath = world->folder + "/data.csv";
    const std::string data = DataBytes();
    WriteFile(world->dataPath, data);
    world->fileLength = static_cast<int64_t>(data.size());
    AppSettings& s = world->shell.settings;
    s.SetDefaultParsingRules();
    s.ContextFolder = world->folder + "/context";
    ::mkdir(s.ContextFolder.c_str(), 0700);
    world->sideCarPath = FindContextFileName(s.ContextFolder, s.ContextFileExtension, world->dataPath);
    world->header = HeaderFor(world->dataPath);
    Check(platform::StatPath(world->dataPath, world->status));
    platform::SetMessageBoxService(&world->boxes);

    if (const char* seedDir = std::getenv("VANTREL_FUZZ_SEED_DIR")) {
        WriteSeeds(seedDir);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const uint8_t mode = data[0];
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string sideCar = (mode & 1) != 0 ? body : world->header + body;
    if ((mode & 2) != 0) {
        PutIdentity(sideCar, world->status);
    }
    const bool unsealed = (mode & 16) != 0;
    if (!unsealed) {
        sideCar = SealContextBytes(sideCar);
    }
    WriteFile(world->sideCarPath, sideCar);

    const int64_t fileLength = world->fileLength;
    {
        auto doc = std::make_unique<CVantrelDoc>(&world->shell);
        // Small blocks: the data file spans several segments, and no open allocates megabytes.
        doc->readSizes = (mode & 4) != 0 ? ReadSizes{64, 4096} : ReadSizes{512, 8192};
        // Bit 3 declines opening without a damaged side-car: the open then ends and leaves it alone.
        world->boxes.SetDefaultAnswer((mode & 8) != 0 ? platform::IDNO : 0);
        const bool opened = RunPrompts(doc->OnOpenDocument(world->dataPath, false), platform::ShowMessageBox) != 0;
        if (!opened) {
            std::ifstream in(world->sideCarPath, std::ios::binary);
            const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            Check(kept == sideCar);
        }
        if (opened) {
            // Nothing of a side-car whose seal does not hold reaches the document.
            Check(!doc->context.matched || ContextSealIsIntact(sideCar));
            if (doc->context.matched) {
                CheckIndex(*doc, fileLength);
                ReadAllRows(*doc);
                ScanToEnd(*doc);
                CheckIndex(*doc, fileLength);
            }
            if (std::getenv("FUZZ_DEBUG") != nullptr) {
                const DocumentIndex::SnapshotPtr index = doc->fileIndex.Snap();
                std::fprintf(stderr, "matched %d index %d rows %d columns %d segments %zu complete %d\n",
                             static_cast<int>(doc->context.matched), static_cast<int>(doc->context.indexLoaded),
                             index->rowCount, index->columnCount, index->segments.size(),
                             static_cast<int>(index->scanComplete));
            }
            ReadAllRows(*doc);
        }
    }
    platform::DeliverPostedMessages();
    ::unlink(world->sideCarPath.c_str());
    world->boxes.Clear();
    return 0;
}
