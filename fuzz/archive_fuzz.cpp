// Fuzzes the archive reader: arbitrary reads never go past the bytes, and what the writer wrote reads back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"
#include "platform/archive.h"

namespace {

using fuzz::Check;

}  // namespace

// Each input is split into up to 32 operation bytes and the bytes being read; the first loop
// checks reads on arbitrary bytes, and the writer section checks that written values read back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const std::string ops = in.ConsumeRandomLengthString(32);
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    // Arbitrary reads on arbitrary bytes.
    platform::ArchiveReader r(bytes);
    for (char op : ops) {
        const size_t before = r.Position();
        const bool wasFailed = r.Failed();
        bool ok = false;
        // Each op byte picks one of twelve reads by its value modulo 12, and the same byte sets
        // the sizes. For example, byte 200 gives 200 % 12 = 8, which is ReadCount with minBytes
        // 200 / 12 % 30 = 16.
        switch (static_cast<uint8_t>(op) % 12) {
        case 0: {
            uint8_t v;
            ok = r.ReadU8(v);
            break;
        }
        case 1: {
            bool v;
            ok = r.ReadFlag(v);
            break;
        }
        case 2: {
            uint16_t v;
            ok = r.ReadU16(v);
            break;
        }
        case 3: {
            int32_t v;
            ok = r.ReadI32(v);
            break;
        }
        case 4: {
            int64_t v;
            ok = r.ReadI64(v);
            break;
        }
        case 5: {
            double v;
            ok = r.ReadDouble(v);
            break;
        }
        case 6: {
            // The seeded value shows whether a failed read left its target untouched.
            std::string s = "unchanged";
            ok = r.ReadString(s);
            Check(ok || s == "unchanged");
            Check(!ok || s.size() <= bytes.size());
            break;
        }
        case 7: {
            int64_t v = 5;
            ok = r.ReadTime(v);
            Check(ok || v == 5);
            break;
        }
        case 8: {
            int32_t count = -7;
            const size_t minBytes = static_cast<uint8_t>(op) / 12 % 30;
            ok = r.ReadCount(count, minBytes);
            Check(!ok || count >= 0);
            // A count that passes must fit in what remains when each item takes minBytes bytes.
            Check(!ok || minBytes == 0 || static_cast<size_t>(count) * minBytes <= r.Remaining());
            break;
        }
        case 9: {
            char buffer[16];
            // The length is op % 16, at most 15, so it always fits the 16-byte buffer.
            ok = r.ReadBytes(buffer, static_cast<uint8_t>(op) % 16);
            break;
        }
        case 10:
            ok = r.Skip(static_cast<uint8_t>(op) % 40);
            break;
        default: {
            uint64_t v;
            ok = r.ReadU64(v);
            break;
        }
        }
        // The position never passes the end, and a successful read never moves it back. Once
        // failed, every later read fails, and any failed read leaves the reader failed.
        Check(r.Position() <= bytes.size());
        Check(!ok || r.Position() >= before);
        Check(!wasFailed || !ok);
        Check(ok || r.Failed());
    }

    // The writer's forms read back: strings of every prefix size among them.
    platform::ArchiveWriter w;
    const size_t lengths[] = {0, 1, 254, 255, 256, 0xFFFD, 0xFFFE, 0xFFFF, 0x10000};
    // The input size picks the length: size 10 picks lengths[10 % 9] = 1.
    const size_t length = lengths[size % (sizeof lengths / sizeof lengths[0])];
    std::string text(length, 'x');
    // Only as many input bytes as fit are copied; when the input is shorter, the rest of the text
    // stays 'x'.
    std::memcpy(text.data(), bytes.data(), std::min(bytes.size(), text.size()));
    int64_t time = 0;
    // The time takes up to the first eight input bytes and keeps zero in the rest.
    std::memcpy(&time, bytes.data(), std::min(bytes.size(), sizeof time));
    w.WriteString(text);
    w.WriteTime(time);
    w.WriteString(bytes);
    w.WriteI32(static_cast<int32_t>(size));
    const std::string written = w.Take();
    platform::ArchiveReader back(written);
    std::string t1;
    std::string t2;
    int64_t time1 = 0;
    int32_t n = 0;
    // The four values must read back in the order written and use every byte.
    Check(back.ReadString(t1) && back.ReadTime(time1) && back.ReadString(t2) && back.ReadI32(n) && back.AtEnd());
    Check(t1 == text && time1 == time && t2 == bytes && n == static_cast<int32_t>(size));
    return 0;
}
