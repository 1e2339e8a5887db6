/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, going through single code points. A
 * converter clears the output pointer, allocates a block of worst-case or exact size, passes each
 * decoded code point through a bounded writer, then adds the terminator. The validity test reuses
 * the UTF-8 decoder without writing anything. A pointer already held in the output argument is
 * overwritten without being freed.
 */
#include "scene/core/zev_encoding.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_unicode_steps.h"

#include <cstring>
#include <string>

namespace {

// Windows-1252 bytes 0x80..0x9F. The five unassigned bytes map to the C1
// controls of the same value so that they survive a round trip.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t CodePointFromAnsi(unsigned char byte)
{
    // Outside 0x80..0x9F a byte equals its code point; inside, the table decides, so 0x80 gives
    // U+20AC.
    if (byte >= 0x80 && byte < 0xA0)
        return kCp1252High[byte - 0x80];
    return byte;
}

char AnsiFromCodePoint(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<char>(cp);
    // Searches the same table in reverse: U+20AC is entry 0 and gives 0x80. U+0080 has no entry
    // and ends as '?', while U+0081 comes back as 0x81.
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == cp)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

// Decodes UTF-8 up to its terminator; see ZevDecodeUtf8Step.
template <typename Emit>
void DecodeUtf8(const char* in, Emit&& emit, bool* wellFormed = nullptr)
{
    // Each step must move p forward, or the loop below would not end.
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    const auto* end = p + std::strlen(in);
    while (p != end)
        emit(ZevDecodeUtf8Step(p, end, wellFormed));
}

// Decodes UTF-16 up to its terminator; unpaired surrogates give U+FFFD.
template <typename Emit>
void DecodeUtf16(const char16_t* in, Emit&& emit)
{
    const char16_t* end = in + std::char_traits<char16_t>::length(in);
    while (in != end)
        emit(ZevDecodeUtf16Step(in, end));
}

// Writes into a block of fixed capacity and always terminates it. The block
// sizes chosen below always fit; the bound only guards the arithmetic.
template <typename Unit>
class BlockWriter {
public:
    BlockWriter(Unit* block, size_t capacity) : mBlock(block), mCapacity(capacity) {}
    void operator()(Unit unit)
    {
        // Keeps one element back for the terminator: with capacity 4, three units are stored and
        // further ones are dropped. The capacity must be at least 1.
        if (mUsed + 1 < mCapacity)
            mBlock[mUsed++] = unit;
    }
    void Terminate() { mBlock[mUsed] = Unit(0); }

private:
    Unit* mBlock;
    size_t mCapacity;
    size_t mUsed = 0;
};

template <typename Unit>
Unit* AllocateUnits(size_t count)
{
    return static_cast<Unit*>(ZevMalloc(count * sizeof(Unit)));
}

void Report(size_t* length, size_t value)
{
    if (length)
        *length = value;
}

}  // namespace

void ZevUTF8ToWide(const char* in, char16_t*& out, size_t* length)
{
    out = nullptr;
    if (!in)
        return;
    // UTF-16 never takes more units than UTF-8 takes bytes: a 4-byte sequence gives 2 units, a
    // 3-byte one gives 1.
    const size_t units = std::strlen(in) + 1;
    out = AllocateUnits<char16_t>(units);
    std::memset(out, 0, units * sizeof(char16_t));
    BlockWriter<char16_t> writer(out, units);
    DecodeUtf8(in, [&](char32_t cp) { ZevEncodeUtf16(cp, writer); });
    writer.Terminate();
    Report(length, units);
}

void ZevAnsiToWide(const char* in, char16_t*& out, size_t* length)
{
    out = nullptr;
    if (!in)
        return;
    const size_t units = std::strlen(in) + 1;
    out = AllocateUnits<char16_t>(units);
    BlockWriter<char16_t> writer(out, units);
    for (const char* p = in; *p; ++p)
        writer(static_cast<char16_t>(CodePointFromAnsi(static_cast<unsigned char>(*p))));
    writer.Terminate();
    Report(length, units);
}

void ZevWideToUTF8(const char16_t* in, char*& out, size_t* length)
{
    out = nullptr;
    if (!in)
        return;
    // One unit needs at most 3 bytes and a surrogate pair 4, so there is room to spare; a 2-unit
    // text reports 24.
    const size_t bytes = 8 * std::char_traits<char16_t>::length(in) + 8;
    out = AllocateUnits<char>(bytes);
    BlockWriter<char> writer(out, bytes);
    DecodeUtf16(in, [&](char32_t cp) { ZevEncodeUtf8(cp, writer); });
    writer.Terminate();
    Report(length, bytes);
}

void ZevWideToAnsi(const char16_t* in, char*& out, size_t* length)
{
    out = nullptr;
    if (!in)
        return;
    // A unit yields at most one byte, and a surrogate pair a single '?'.
    const size_t bytes = 2 * std::char_traits<char16_t>::length(in) + 2;
    out = AllocateUnits<char>(bytes);
    BlockWriter<char> writer(out, bytes);
    DecodeUtf16(in, [&](char32_t cp) { writer(AnsiFromCodePoint(cp)); });
    writer.Terminate();
    Report(length, bytes);
}

void ZevAnsiToUTF8(const char* in, char*& out, size_t* length)
{
    out = nullptr;
    if (!in)
        return;
    // Starts at 1 for the terminator. The first pass runs the same encoder as the second, so the
    // count is exact: bytes 0x41 0x80 need 1 + 3 + 1 = 5.
    size_t bytes = 1;
    const auto count = [&bytes](char) { ++bytes; };
    for (const char* p = in; *p; ++p)
        ZevEncodeUtf8(CodePointFromAnsi(static_cast<unsigned char>(*p)), count);
    Report(length, bytes);
    out = AllocateUnits<char>(bytes);
    BlockWriter<char> writer(out, bytes);
    for (const char* p = in; *p; ++p)
        ZevEncodeUtf8(CodePointFromAnsi(static_cast<unsigned char>(*p)), writer);
    writer.Terminate();
}

void ZevUTF8ToAnsi(const char* in, char*& out, size_t* length)
{
    out = nullptr;
    if (!in)
        return;
    // Each code point takes at least one input byte and gives exactly one output byte, so the
    // input size is enough.
    const size_t bytes = std::strlen(in) + 1;
    Report(length, bytes);
    out = AllocateUnits<char>(bytes);
    BlockWriter<char> writer(out, bytes);
    DecodeUtf8(in, [&](char32_t cp) { writer(AnsiFromCodePoint(cp)); });
    writer.Terminate();
}

bool ZevIsUTF8(const char* text, bool (*allowed)(char32_t cp))
{
    if (!text)
        return false;
    // Tracked apart from the decoded values, since a U+FFFD properly written in the text is
    // well-formed. After the first rejected code point the test is not called again, though
    // decoding runs to the end.
    bool wellFormed = true;
    bool accepted = true;
    DecodeUtf8(
        text, [&](char32_t cp) { accepted = accepted && (!allowed || allowed(cp)); }, &wellFormed);
    return wellFormed && accepted;
}
