// The machine's physical memory and this process's private memory, read from /proc.
//
// Every function may be called from any thread. The parsers take the file texts so that they can be
// tested on fixed samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// Physical memory in bytes (MemTotal of /proc/meminfo), 0 when it cannot be read.
uint64_t TotalPhysicalMemory();

// The process's private bytes, the resident anonymous memory plus what of it was swapped out
// (RssAnon + VmSwap of /proc/self/status). Returns false, leaving `out` unchanged, when it cannot be read.
bool ProcessPrivateBytes(uint64_t& out);

// The size of the system's large pages (2 MB on the machines the program runs on).
inline constexpr size_t kLargePageBytes = size_t{1} << 21;

// Asks the system to back the whole large pages inside [data, data + bytes) with large pages, for memory
// that is visited at random (fewer address translations missed). A hint: where the system does not
// take it, nothing changes. Best called before the memory is first touched.
void AdviseLargePages(void* data, size_t bytes);

// Has the system back the whole pages inside [data, data + bytes) with memory now, as a first write
// would, without changing what they hold; threads may do so for parts of a range at once, where a first
// touch by one thread would fault every page in turn. A hint: where the system does not take it, the
// pages come at their first touch as before.
void PopulatePages(void* data, size_t bytes);

// MemTotal of a /proc/meminfo text in bytes, 0 when the line is missing or malformed.
uint64_t ParseMemTotal(std::string_view meminfo);

// RssAnon + VmSwap of a /proc/<pid>/status text in bytes. RssAnon is required; a missing VmSwap line
// (no swap accounting) counts as 0. Returns false, leaving `out` unchanged, when RssAnon is missing
// or a value is malformed.
bool ParsePrivateBytes(std::string_view status, uint64_t& out);

// The value of the line "<key>:  <number> kB" of a /proc text, in bytes.
bool ParseProcKilobytes(std::string_view text, std::string_view key, uint64_t& bytes);

}  // namespace platform
