#pragma once

#include <cstddef>
#include <string>

// Bytes start, start + 1 ... wrapping at 251 (a prime, so no power-of-two
// pattern hides a misplaced block).
inline std::string CountingBytes(size_t count, int start = 0)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((start + i) % 251);
    return bytes;
}
