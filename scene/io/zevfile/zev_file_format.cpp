/*
 * Derives the FileId and footer code of a binary section from its creation time, checks such a
 * pair, and translates version numbers, export names and banner lines. For the codes, a TimeStamp
 * is first reduced to a 16-character key, and Mix then chains that key into a fixed base;
 * CodesMatch peels the layers off again with Unmix. The mixing reads one process-wide set of keys,
 * so a pair must be made and checked under the same SetKeys state. The version functions keep no
 * state and answer from fixed tables or arithmetic.
 */
#include "scene/io/zevfile/zev_file_format.h"

#include "scene/core/zev_classic_locale.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace zevformat {

const uint8_t kFooterMagic[kFooterMagicSize] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                                0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};

Keys DefaultKeys()
{
    // The password key is spelled as single characters because a five-letter string literal, with
    // its terminator, would not fit char[5].
    return Keys{0x3D,
                {0x5B, 0x1E, 0x92, 0x47, 0xC4, 0x08, 0xA1, 0x6F, 0x33, 0xD9, 0x74, 0x2C, 0xE0, 0x15, 0x8B, 0x56},
                {0x91, 0x2A, 0x6C, 0xF3, 0x07, 0xB8, 0x4E, 0x1D, 0xC5, 0x60, 0x9F, 0x38, 0xAB, 0x52, 0xE7, 0x0C},
                {'k', 'Q', '7', 'z', 'R'}};
}

namespace {

// A function-local static is built on first use, so the keys are ready even for code that runs
// during static initialization.
Keys& CurrentKeys()
{
    static Keys keys = DefaultKeys();
    return keys;
}

} // namespace

const Keys& GetKeys() { return CurrentKeys(); }
void SetKeys(const Keys& keys) { CurrentKeys() = keys; }

// The order of the fields is part of the format: second, month, hour, day, hundredths, year,
// minute. 2019-03-07 14:25:09:480 gives "0903140748201925". Milliseconds are divided by 10, so 480
// and 487 make the same key.
void MakeTimeKey(const TimeStamp& time, uint8_t key[16])
{
    char text[64];
    std::snprintf(text, sizeof(text), "%02d%02d%02d%02d%02d%04d%02d", time.second, time.month, time.hour, time.day,
                  time.millisecond / 10, time.year, time.minute);
    // Out-of-range numbers give a longer text: only the first 16 count.
    std::memset(key, 0, 16);
    std::memcpy(key, text, std::min<size_t>(16, std::strlen(text)));
}

// Each output byte is fed into the next, so a change in one byte alters those after it. With a
// start of 0x3D, key byte 0x30 and data 0x5B, the first result is 0x56.
void Mix(uint8_t buffer[16], const uint8_t key[16])
{
    uint8_t running = GetKeys().mixStart;
    for (int i = 0; i < 16; ++i) {
        running = static_cast<uint8_t>(running ^ key[i] ^ buffer[i]);
        buffer[i] = running;
    }
}

void Unmix(uint8_t buffer[16], const uint8_t key[16])
{
    uint8_t previous = GetKeys().mixStart;
    for (int i = 0; i < 16; ++i) {
        // The chain runs over the mixed bytes, so the stored value must be kept before it is
        // overwritten: the next byte needs it, not the restored one.
        const uint8_t stored = buffer[i];
        buffer[i] = static_cast<uint8_t>(stored ^ key[i] ^ previous);
        previous = stored;
    }
}

void MakeFileId(const TimeStamp& time, uint8_t out[16])
{
    uint8_t timeKey[16];
    MakeTimeKey(time, timeKey);
    std::memcpy(out, GetKeys().fileIdBase, 16);
    Mix(out, timeKey);
}

// Starts from the FileId and adds two layers, footerKey and then the time key. CodesMatch must
// remove them in the reverse order.
void MakeFooterCode(const TimeStamp& time, uint8_t out[16])
{
    uint8_t timeKey[16];
    MakeTimeKey(time, timeKey);
    MakeFileId(time, out);
    Mix(out, GetKeys().footerKey);
    Mix(out, timeKey);
}

bool CodesMatch(const TimeStamp& time, const uint8_t fileId[16], const uint8_t footerCode[16])
{
    uint8_t timeKey[16];
    MakeTimeKey(time, timeKey);
    uint8_t footer[16];
    uint8_t id[16];
    std::memcpy(footer, footerCode, 16);
    std::memcpy(id, fileId, 16);
    Unmix(footer, timeKey);
    Unmix(footer, GetKeys().footerKey);
    // The first two steps bring the footer code back to the FileId; this one takes off the
    // FileId's own time layer, as is done for id below. The result is not compared with
    // fileIdBase, so a pair made from another base still matches if the other keys agree.
    Unmix(footer, timeKey);
    Unmix(id, timeKey);
    return std::memcmp(footer, id, 16) == 0;
}

ZevString FormatCreationTime(const TimeStamp& time)
{
    // Seven ints of at most 11 characters and six separators come to 83, so no TimeStamp is cut
    // short here.
    char text[96];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d:%03d", time.year, time.month, time.day,
                  time.hour, time.minute, time.second, time.millisecond);
    return ZevString(text);
}

bool ParseCreationTime(const char* text, TimeStamp& time)
{
    // Filled apart from the caller's value, so time stays untouched when fewer than seven numbers
    // are found. Ranges are not checked.
    TimeStamp parsed;
    if (!text || std::sscanf(text, "%d-%d-%d %d:%d:%d:%d", &parsed.year, &parsed.month, &parsed.day, &parsed.hour,
                             &parsed.minute, &parsed.second, &parsed.millisecond) != 7)
        return false;
    time = parsed;
    return true;
}

int NormalizeWriteVersion(int version)
{
    switch (version) {
    case 5800:
    case 6100:
    case 7100:
    case 7200:
    case 7300:
    case 7400:
    case 7500:
        return version;
    // These two move up to 7100, while any other unlisted number, 0 or 6000 for instance, becomes
    // 7500.
    case 7000:
    case 7099:
        return 7100;
    default:
        return 7500;
    }
}

// Names must match exactly, case included. The results are on another scale than
// NormalizeWriteVersion's input: 201400 passed there would give 7500.
int ExportVersionFromName(const char* name)
{
    struct Entry {
        const char* name;
        int version;
    };
    static const Entry kNames[] = {
        {"ZEV201900", 201900}, {"ZEV201800", 201800},      {"ZEV201600", 201600},       {"ZEV201400", 201400},
        {"ZEV201300", 201300}, {"ZEV201200", 201200},      {"ZEV201100", 201100},       {"ZEV201000", 201000},
        {"ZEV200900", 200900}, {"ZEV200611", 200611},      {"ZEV200608", 200608},       {"ZEV200602_RM75", 200602},
        {"ZEV60_RM60", 6000},  {"ZEV200508_RM70", 2005},
    };
    if (!name)
        return -1;
    for (const Entry& entry : kNames)
        if (std::strcmp(entry.name, name) == 0)
            return entry.version;
    return -1;
}

namespace {

bool ProjectFileWords(const char* first, const char* second)
{
    return strcasecmp(first, "project") == 0 && strcasecmp(second, "file") == 0;
}

// Versions that do not follow ComposeVersion's arithmetic: 2.7 is 2001 here, where the formula
// would give 2700.
int OlderBannerVersion(int major, int minor)
{
    struct Pair {
        int major, minor, version;
    };
    static const Pair kPairs[] = {{1, 5, 1000}, {2, 7, 2001}, {3, 0, 3000}, {4, 0, 4000}, {4, 1, 4001}, {4, 5, 4050}};
    for (const Pair& pair : kPairs)
        if (pair.major == major && pair.minor == minor)
            return pair.version;
    return -1;
}

// 7.5.0 becomes 7 * 1000 + 5 * 100 + 0 = 7500. The result can exceed an int, hence the 64-bit type
// and the callers' limit check.
int64_t ComposeVersion(int64_t major, int64_t minor, int64_t revision)
{
    // The moduli keep every part in range whatever the text says.
    return (major % 4294966) * 1000 + (minor % 10) * 100 + (revision % 100);
}

} // namespace

int VersionFromBanner(const char* line)
{
    if (!line)
        return -1;
    // Cutting the line to 64 characters ensures that no %64s word can overrun its 65-byte array.
    char text[65];
    std::snprintf(text, sizeof(text), "%s", line);
    char semicolon = 0, dot1 = 0, dot2 = 0;
    char word[65] = {}, first[65] = {}, second[65] = {};
    int major = 0, minor = 0, revision = 0;
    // The three-part form, such as "; W 7.5.0 Project File". With only "7.5", the third number
    // fails on the "p" and the two-part form below is tried.
    if (std::sscanf(text, "%c %64s %d%c%d%c%d %64s %64s", &semicolon, word, &major, &dot1, &minor, &dot2, &revision,
                    first, second) == 9 &&
        semicolon == ';' && ProjectFileWords(first, second) && major >= 0 && minor >= 0 && revision >= 0) {
        const int64_t version = ComposeVersion(major, minor, revision);
        // A major of 2147484 already composes to 2147484000, above the int limit, and is reported
        // as no banner.
        return version > 2147483647 ? -1 : static_cast<int>(version);
    }
    major = minor = 0;
    if (std::sscanf(text, "%c %64s %d%c%d %64s %64s", &semicolon, word, &major, &dot1, &minor, first, second) == 7 &&
        semicolon == ';' && ProjectFileWords(first, second) && major >= 0 && minor >= 0) {
        if (std::strcmp(word, "Divirod") == 0) {
            const int older = OlderBannerVersion(major, minor);
            if (older >= 0)
                return older;
        }
        const int64_t version = ComposeVersion(major, minor, 0);
        return version > 2147483647 ? -1 : static_cast<int>(version);
    }
    return -1;
}

} // namespace zevformat
