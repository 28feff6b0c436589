// Reading a fuzzer's byte string as structured input (private to tests/fuzz): small numbers, and lists of byte
// strings, each behind a two-byte length. Running out of bytes gives zeros and empty strings, never an error, so
// every input means something and a mutation changes only what it touches.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace ryn::fuzz {

class Input {
public:
    Input(const uint8_t *data, size_t size) : data(data), size(size) {}

    bool empty() const { return position >= size; }

    uint8_t byte() { return position < size ? data[position++] : 0; }

    uint32_t u32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(byte()) << (8 * i);
        return value;
    }

    /// A byte string of a length given by the next two bytes (little-endian), cut at the end of the input.
    std::string chunk() {
        size_t length = byte();
        length |= static_cast<size_t>(byte()) << 8;
        return bytes(length);
    }

    /// The next `length` bytes, or as many as are left.
    std::string bytes(size_t length) {
        size_t available = size - (position < size ? position : size);
        if (length > available) length = available;
        std::string result(reinterpret_cast<const char *>(data + position), length);
        position += length;
        return result;
    }

    /// Everything that is left.
    std::string rest() { return bytes(size); }

    /// Chunks until the input ends (at most `limit`).
    std::vector<std::string> chunks(size_t limit) {
        std::vector<std::string> list;
        while (!empty() && list.size() < limit)
            list.push_back(chunk());
        return list;
    }

private:
    const uint8_t *data;
    size_t size;
    size_t position = 0;
};

/// `text` cut at its first zero byte, as a C string sees it.
inline std::string untilZero(const std::string &text) {
    return text.substr(0, text.find('\0'));
}

}  // namespace ryn::fuzz
