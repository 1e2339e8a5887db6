/*
 * Converts between bytes and padded Base64 text, three bytes to four characters, using a constant
 * alphabet and a reverse table derived from it. The raw-buffer functions do the conversion and
 * return the length written or -1, while the string variants size or measure the text and delegate
 * to them. Encode writes no terminator, so callers must go by the returned length.
 */
#include "scene/core/zev_base64.h"

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Cannot collide with a real entry, since decoded values run from 0 to 63.
constexpr uint8_t kNotInAlphabet = 0xFF;

// Built by the compiler, so no first call has to build it while others read.
constexpr std::array<uint8_t, 256> MakeDecodingTable()
{
    std::array<uint8_t, 256> table{};
    for (uint8_t& entry : table)
        entry = kNotInAlphabet;
    // Stops at 64 because the array's last element is the string terminator, which must stay
    // invalid.
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
    return table;
}

constexpr std::array<uint8_t, 256> kDecodingTable = MakeDecodingTable();

// The size rule of Encode, without overflow.
int64_t RequiredEncodeSize(int n) { return (4 * static_cast<int64_t>(n) + 8) / 3; }

} // namespace

int ZevBase64::Encode(const void* data, int n, char* out, int outSize)
{
    if (!data)
        return n != 0 ? -1 : 0;
    if (n <= 0)
        return 0;
    // The rule can ask for more room than gets used: 3 bytes require 6 characters although 4 are
    // written.
    if (!out || outSize < 4 || outSize < RequiredEncodeSize(n))
        return -1;
    const auto* in = static_cast<const unsigned char*>(data);
    char* write = out;
    for (int i = 0; i < n; i += 3) {
        const int remaining = n - i;
        // Absent bytes count as zero bits, and the tests keep the reads inside the input. A lone
        // 0x4D yields the values 19 and 16, then two pads: "TQ==".
        const uint32_t group = (uint32_t{in[i]} << 16) | (remaining > 1 ? uint32_t{in[i + 1]} << 8 : 0u) |
                               (remaining > 2 ? uint32_t{in[i + 2]} : 0u);
        *write++ = kAlphabet[(group >> 18) & 63];
        *write++ = kAlphabet[(group >> 12) & 63];
        *write++ = remaining > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        *write++ = remaining > 2 ? kAlphabet[group & 63] : '=';
    }
    return static_cast<int>(write - out);
}

int ZevBase64::EncodeToString(const void* data, int n, ZevString& out)
{
    if (!data) {
        out.Clear();
        return n != 0 ? -1 : 0;
    }
    const int64_t required = n > 0 ? RequiredEncodeSize(n) : 0;
    if (required > INT_MAX) {
        out.Clear();
        return -1;
    }
    const int size = required > 4 ? static_cast<int>(required) : 4;
    // Encoding into a separate string leaves out untouched until the result is known; only the
    // characters actually written are then assigned.
    ZevString text(' ', static_cast<size_t>(size));
    const int written = Encode(data, n, text.Buffer(), size);
    if (written > 0)
        out.Assign(text.Buffer(), static_cast<size_t>(written));
    else
        out.Clear();
    return written;
}

int ZevBase64::Decode(const char* text, int textLength, void* out, int outSize)
{
    if (textLength < 1)
        return 0;
    // Room is demanded for three bytes per group even when padding shortens the result, so "TQ=="
    // needs 3 bytes of space to produce 1.
    if (textLength % 4 != 0 || outSize < textLength / 4 * 3 || !text || !out)
        return -1;
    auto* bytes = static_cast<unsigned char*>(out);
    int written = 0;
    uint32_t bits = 0;
    // Bits gathered beyond the next whole byte; negative while one is missing.
    int pending = -8;
    for (int i = 0; i < textLength && text[i] != '='; ++i) {
        const uint8_t value = kDecodingTable[static_cast<unsigned char>(text[i])];
        // Bytes decoded before the bad character stay in the output buffer.
        if (value == kNotInAlphabet)
            return -1;
        // Over one group pending goes from -8 to -2, then 4, 2 and 0, giving a byte at each of the
        // last three and ending at -8 again. Older bits remain above the byte, and the cast cuts
        // them off.
        bits = (bits << 6) | value;
        pending += 6;
        if (pending >= 0) {
            if (written == outSize)
                return -1;
            bytes[written++] = static_cast<unsigned char>(bits >> pending);
            pending -= 8;
        }
    }
    // Bits short of a whole byte are dropped: "TQ==" supplies 12 bits, one byte and four left
    // over.
    return written;
}

int ZevBase64::DecodeString(const char* text, void* out, int outSize)
{
    if (!text)
        return -1;
    const size_t length = std::strlen(text);
    // Decode takes an int length, so longer text is refused before the cast.
    if (length > static_cast<size_t>(INT_MAX))
        return -1;
    return Decode(text, static_cast<int>(length), out, outSize);
}
