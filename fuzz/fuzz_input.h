// Cuts a fuzz input into the values a target asks for. It reads the bytes exactly as libFuzzer's own
// data provider does (strings and raw bytes from the front, integers from the back, a backslash ending a
// random-length string unless doubled), so a corpus file means the same input whether the target is
// built with libFuzzer or with the plain replay driver, which needs no compiler's fuzzing headers.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>

namespace fuzz {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), left_(size) {}
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    size_t remaining_bytes() const { return left_; }

    // An integer in [min, max] from up to sizeof(T) bytes taken from the back; `min` when none are left.
    template <typename T>
    T ConsumeIntegralInRange(T min, T max)
    {
        static_assert(std::is_integral_v<T> && sizeof(T) <= sizeof(uint64_t));
        if (min > max) {
            std::abort();
        }
        const uint64_t range = static_cast<uint64_t>(max) - static_cast<uint64_t>(min);
        uint64_t result = 0;
        size_t bits = 0;
        while (bits < sizeof(T) * CHAR_BIT && (range >> bits) > 0 && left_ != 0) {
            --left_;
            result = (result << CHAR_BIT) | data_[left_];
            bits += CHAR_BIT;
        }
        if (range != std::numeric_limits<uint64_t>::max()) {
            result %= range + 1;
        }
        const uint64_t value = static_cast<uint64_t>(min) + result;  // min + result, modulo 2^64
        return static_cast<T>(value);
    }

    template <typename T>
    T ConsumeIntegral()
    {
        return ConsumeIntegralInRange(std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    }

    bool ConsumeBool() { return (ConsumeIntegral<uint8_t>() & 1) != 0; }

    // Up to `maxLength` bytes from the front; a single backslash ends the string early (consumed), a
    // doubled one stands for one backslash.
    std::string ConsumeRandomLengthString(size_t maxLength)
    {
        std::string out;
        for (size_t i = 0; i < maxLength && left_ != 0; ++i) {
            char next = static_cast<char>(Take());
            if (next == '\\' && left_ != 0) {
                next = static_cast<char>(Take());
                if (next != '\\') {
                    break;
                }
            }
            out.push_back(next);
        }
        return out;
    }

    std::string ConsumeBytesAsString(size_t count)
    {
        count = count < left_ ? count : left_;
        std::string out(reinterpret_cast<const char*>(data_), count);
        data_ += count;
        left_ -= count;
        return out;
    }

    std::string ConsumeRemainingBytesAsString() { return ConsumeBytesAsString(left_); }

private:
    uint8_t Take()
    {
        --left_;
        return *data_++;
    }

    const uint8_t* data_;
    size_t left_;
};

}  // namespace fuzz
