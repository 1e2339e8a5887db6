#pragma once

// Fixed facts of the scene-file container shared by the field file's parts:
// the binary magic, the section footer, version numbers, the ASCII banner,
// and the 16-byte FileId and footer code that tie a binary section's
// "FileId", "CreationTime" and footer together.

#include "scene/core/zev_string.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zevformat {

constexpr char kBinaryMagic[] = "Divirod ZEV Binary  ";
constexpr char kOtherBinaryMagic[] = "Raviziru ZEV Binary ";
constexpr int kMagicLength = 20;
constexpr int kBinaryHeaderSize = 27;
constexpr int kFooterBlockSize = 128;
constexpr int kFooterMagicSize = 16;
constexpr int kFooterCodeSize = 16;
extern const uint8_t kFooterMagic[kFooterMagicSize];
constexpr char kHeaderExtensionName[] = "ZEVHeaderExtension";
constexpr int kHeaderVersion = 1003;
constexpr char kCreatorText[] = "ZEV SDK/ZEV Plugins version 2019.0";
constexpr char kCreatorBuild[] = " build=b92b15b23";
// The block that follows the header extension of an enciphered file.
constexpr int kCipherBlockSize = 160;
constexpr int kCipherKeyOffset = 38;
// Records nest at most this deep, the top level included.
constexpr int kMaxLevels = 200;
// Elements of one array value.
constexpr int64_t kMaxArrayElements = 1073741824;

// The keys of the FileId, the footer code and the password scrambling. The
// defaults are fixed so that files stay readable between runs; they can be
// changed for a program's own files. These are no secrets: a file carries
// everything needed to check its FileId and to recover its password.
struct Keys {
    uint8_t mixStart;
    uint8_t fileIdBase[16];
    uint8_t footerKey[16];
    char passwordKey[5];
};
const Keys& GetKeys();
void SetKeys(const Keys& keys);
Keys DefaultKeys();

// Seven numbers: year, month, day, hour, minute, second, millisecond.
struct TimeStamp {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The 16 characters the FileId and footer code are mixed with.
void MakeTimeKey(const TimeStamp& time, uint8_t key[16]);
void Mix(uint8_t buffer[16], const uint8_t key[16]);
void Unmix(uint8_t buffer[16], const uint8_t key[16]);
void MakeFileId(const TimeStamp& time, uint8_t out[16]);
void MakeFooterCode(const TimeStamp& time, uint8_t out[16]);
// Both unmix to the same bytes.
bool CodesMatch(const TimeStamp& time, const uint8_t fileId[16], const uint8_t footerCode[16]);
// "%04d-%02d-%02d %02d:%02d:%02d:%03d"
ZevString FormatCreationTime(const TimeStamp& time);
// False when the text does not hold seven numbers.
bool ParseCreationTime(const char* text, TimeStamp& time);

// The version a writer stores for a requested one.
int NormalizeWriteVersion(int version);
// The number an export version name stands for; -1 for any other name.
int ExportVersionFromName(const char* name);
// The version of an ASCII banner line; -1 when the line is no banner.
int VersionFromBanner(const char* line);

// Byte order of numbers in the file. Inline: every record header and
// value a parse or a walk over damaged bytes reads goes through them.
inline uint16_t Swap16(uint16_t value) { return static_cast<uint16_t>((value >> 8) | (value << 8)); }
inline uint32_t Swap32(uint32_t value) { return __builtin_bswap32(value); }
inline uint64_t Swap64(uint64_t value) { return __builtin_bswap64(value); }

inline uint16_t LoadU16(const void* bytes, bool bigEndian)
{
    uint16_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return bigEndian ? Swap16(value) : value;
}

inline uint32_t LoadU32(const void* bytes, bool bigEndian)
{
    uint32_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return bigEndian ? Swap32(value) : value;
}

inline uint64_t LoadU64(const void* bytes, bool bigEndian)
{
    uint64_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return bigEndian ? Swap64(value) : value;
}

} // namespace zevformat
