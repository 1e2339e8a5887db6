#include "scene/core/zev_base64.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int SextetOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

int ZevBase64Encode(const void* bytes, int size, ZevString& out)
{
    out.Clear();
    if (size < 0 || (!bytes && size != 0))
        return -1;
    if (size == 0)
        return 0;
    const int64_t length = (static_cast<int64_t>(size) + 2) / 3 * 4;
    if (length > INT_MAX)
        return -1;
    const auto* in = static_cast<const unsigned char*>(bytes);
    ZevString text(' ', static_cast<size_t>(length));
    char* write = text.Buffer();
    for (int i = 0; i < size; i += 3) {
        const int remaining = size - i;
        const uint32_t group = (uint32_t{in[i]} << 16) | (remaining > 1 ? uint32_t{in[i + 1]} << 8 : 0u) |
                               (remaining > 2 ? uint32_t{in[i + 2]} : 0u);
        *write++ = kAlphabet[(group >> 18) & 63];
        *write++ = kAlphabet[(group >> 12) & 63];
        *write++ = remaining > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        *write++ = remaining > 2 ? kAlphabet[group & 63] : '=';
    }
    out.Swap(text);
    return static_cast<int>(length);
}

int ZevBase64Decode(const char* text, void* buffer, int bufferSize)
{
    if (!text || bufferSize < 0)
        return -1;
    const size_t length = std::strlen(text);
    if (length % 4 != 0 || static_cast<size_t>(bufferSize) < length / 4 * 3)
        return -1;
    if (length > 0 && !buffer)
        return -1;
    auto* out = static_cast<unsigned char*>(buffer);
    int produced = 0;
    uint32_t bits = 0;
    int bitCount = 0;
    for (size_t i = 0; i < length && text[i] != '='; ++i) {
        const int sextet = SextetOf(text[i]);
        if (sextet < 0)
            return -1;
        bits = (bits << 6) | static_cast<uint32_t>(sextet);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            out[produced++] = static_cast<unsigned char>(bits >> bitCount);
            bits &= (1u << bitCount) - 1;
        }
    }
    return produced;
}
