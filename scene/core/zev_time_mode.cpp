/*
 * Keeps the frame-rate table and the process-wide mode and protocol, and answers lookups by mode
 * number, rate, name and legacy code. A mode number doubles as the row index, so lookups by mode
 * check the range and then index directly. The custom row is the one rewritten at run time: both
 * global setters and the lookup by name can change its rate and short name, and everything that
 * uses mode 14 then sees the new values.
 */
#include "scene/core/zev_time_mode.h"

#include "scene/core/zev_time.h"
#include "scene/core/zev_time_scan.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr int kListedBoth = 3;

// Rewritten by the custom-rate setters; "%g" of a rate fits easily.
char gCustomShortName[20] = "";

// Rows must stay in mode order, because lookups index by mode. Row 14 points at the name buffer,
// so rewriting the buffer renames the mode.
ZevFrameRateEntry gTable[eZevTimeModeCount] = {
    {0.0, nullptr, 0, 0, nullptr, 0},
    {120.0, "120", 1, 8, "120 fps", kListedBoth},
    {100.0, "100", 2, 7, "100 fps", kListedBoth},
    {60.0, "60", 3, 6, "60 fps", kListedBoth},
    {50.0, "50", 4, 5, "50 fps", kListedBoth},
    {48.0, "48", 5, 0, "48 fps", kListedBoth},
    {30.0, "30", 6, 3, "30 fps", kListedBoth},
    {0.0, nullptr, 0, 0, nullptr, 0},
    {30000.0 / 1001.0, "29.97 drop", 8, 4, "NTSC Drop", kListedBoth},
    {30000.0 / 1001.0, "29.97 full", 9, 9, "NTSC Full", kListedBoth},
    {25.0, "25", 10, 2, "PAL", kListedBoth},
    {24.0, "24", 11, 1, "24 fps", kListedBoth},
    {1000.0, "1000", 12, 11, "1000 fps", kListedBoth},
    {24000.0 / 1001.0, "23.976", 13, 0, "23.976 fps", kListedBoth},
    {12.5, gCustomShortName, 14, 0, "Custom", kListedBoth},
    {96.0, "96", 15, 0, "96 fps", kListedBoth},
    {72.0, "72", 16, 0, "72 fps", kListedBoth},
    {60000.0 / 1001.0, "59.94", 17, 0, "59.94 fps", kListedBoth},
};

// Plain process-wide values: set before times are converted.
const ZevFrameRateEntry* gGlobalEntry = &gTable[eZevFrames30];
// Must match gGlobalEntry->mode: the free setter compares with the entry, the ZevTime one with
// this copy.
int gGlobalMode = eZevFrames30;
int gGlobalProtocol = eZevTimeFrameCount;

bool IsTableMode(int mode) { return mode >= 0 && mode < eZevTimeModeCount; }

// Does not validate the rate; both callers do so first.
void SetCustomRate(double rate)
{
    ZevFrameRateEntry& custom = gTable[eZevCustom];
    custom.rate = rate;
    // "%g" in the C locale, whatever the process locale is.
    char* end = gCustomShortName;
    const std::to_chars_result written = std::to_chars(gCustomShortName, gCustomShortName + sizeof(gCustomShortName) - 1,
                                                       rate, std::chars_format::general, 6);
    // On failure the end stays at the buffer start, which leaves an empty name.
    if (written.ec == std::errc())
        end = written.ptr;
    *end = '\0';
}

// The mode must already be in range. An invalid custom rate, such as the default 0.0, still
// selects mode 14 but keeps its previous rate.
void SetGlobalEntry(int mode, double customRate)
{
    gGlobalMode = mode;
    gGlobalEntry = &gTable[mode];
    if (mode == eZevCustom && ZevTime::IsValidCustomFrameRate(customRate))
        SetCustomRate(customRate);
}

} // namespace

const ZevFrameRateEntry* ZevFrameRateTable::GetEntry(int mode) { return IsTableMode(mode) ? &gTable[mode] : nullptr; }

bool ZevFrameRateTable::GetRateAsFraction(int mode, uint32_t& numerator, uint32_t& denominator)
{
    numerator = 0;
    denominator = 1;
    if (!IsTableMode(mode))
        return false;
    switch (mode) {
    case eZevNtscDropFrame:
    case eZevNtscFullFrame: numerator = 2997002997u; denominator = 100000000u; return true;
    case eZevFilmFullFrame: numerator = 2397602397u; denominator = 100000000u; return true;
    // Halving the denominator doubles 29.97002997; a doubled numerator would not fit in 32 bits.
    case eZevFrames5994: numerator = 2997002997u; denominator = 50000000u; return true;
    default: break;
    }
    const double rate = gTable[mode].rate;
    // The negated test also catches NaN. Modes 0 and 7 end here, and mode 0 is not replaced by the
    // global mode.
    if (!(rate > 0.0) || rate >= 4294967296.0)
        return true; // no rate: 0 / 1
    if (rate == std::floor(rate)) {
        numerator = static_cast<uint32_t>(rate);
        return true;
    }
    // Eight decimals when they fit in 32 bits, fewer for a large custom rate.
    denominator = 100000000u;
    // 12.5 gives 1250000000 / 100000000 at once; 62.5 would need 6250000000, so one step makes it
    // 625000000 / 10000000.
    while (denominator > 1 && rate * denominator >= 4294967296.0)
        denominator /= 10;
    numerator = static_cast<uint32_t>(rate * denominator);
    return true;
}

int ZevGetGlobalTimeMode() { return gGlobalEntry->mode; }

void ZevSetGlobalTimeMode(int mode, double customFrameRate)
{
    if (!IsTableMode(mode) || mode == gGlobalEntry->mode)
        return;
    SetGlobalEntry(mode, customFrameRate);
}

int ZevGetGlobalTimeProtocol() { return gGlobalProtocol; }
void ZevSetGlobalTimeProtocol(int protocol) { gGlobalProtocol = protocol; }

int ZevTime::GetGlobalTimeMode() { return ZevGetGlobalTimeMode(); }

void ZevTime::SetGlobalTimeMode(int mode, double customFrameRate)
{
    // Unlike the free setter, mode 14 may be set again with a new rate.
    if (mode == eZevDefaultMode || !IsTableMode(mode) || (mode != eZevCustom && mode == gGlobalMode))
        return;
    SetGlobalEntry(mode, customFrameRate);
}

void ZevTime::InitGlobalTimeMode()
{
    // Fills in a missing entry only; a mode already chosen is not reset.
    if (!gGlobalEntry) {
        gGlobalEntry = &gTable[eZevFrames30];
        gGlobalMode = eZevFrames30;
    }
}

int ZevTime::GetGlobalTimeProtocol() { return gGlobalProtocol; }
void ZevTime::SetGlobalTimeProtocol(int protocol) { gGlobalProtocol = protocol; }

double ZevGetFrameRate(int mode) { return ZevGetFrameRateOfMode(mode == eZevDefaultMode ? gGlobalEntry->mode : mode); }

double ZevGetFrameRateOfMode(int mode) { return IsTableMode(mode) ? gTable[mode].rate : 0.0; }

// The lowest matching mode wins: 29.97 drop (8) comes before full (9), and 59.94 with precision
// 0.1 gives mode 3, as 60 is close enough.
int ZevGetTimeModeFromFrameRate(double rate, double precision)
{
    for (int mode = 1; mode < eZevTimeModeCount; ++mode) {
        // Mode 7 has no rate and must not match a rate of 0.
        if (gTable[mode].rate > 0.0 && std::fabs(rate - gTable[mode].rate) <= precision)
            return mode;
    }
    return eZevDefaultMode;
}

const char* ZevGetFrameRateString(int mode) { return IsTableMode(mode) ? gTable[mode].shortName : nullptr; }

const char* ZevGetTimeModeName(int mode) { return IsTableMode(mode) ? gTable[mode].longName : nullptr; }

int ZevGetTimeModeFromFrameRateString(const char* text)
{
    if (!text)
        text = "";
    for (const ZevFrameRateEntry& entry : gTable) {
        if (!entry.shortName)
            continue;
        // Names must match exactly, so "30.0" misses "30" and becomes a custom rate of 30 in mode
        // 14.
        if (std::strcmp(entry.shortName, text) == 0 || (entry.longName && std::strcmp(entry.longName, text) == 0))
            return static_cast<int>(&entry - gTable);
    }
    double rate = 0.0;
    // Text after the number is ignored. Without a number the rate stays 0.0, fails the check and
    // leaves the custom row alone.
    ZevTimeScanner(text).ReadDouble(rate);
    if (ZevTime::IsValidCustomFrameRate(rate))
        SetCustomRate(rate);
    return eZevCustom;
}

int ZevGetTimeModeLegacyCode(int mode) { return IsTableMode(mode) ? gTable[mode].legacyCode : 0; }

// Several rows share code 0, and row 0 comes first, so code 0 gives mode 0.
int ZevGetTimeModeFromLegacyCode(int code)
{
    for (const ZevFrameRateEntry& entry : gTable) {
        if (entry.legacyCode == code)
            return entry.mode;
    }
    return eZevFrames30;
}

size_t ZevGetTimeModeNameList(char* buffer, size_t size, int kind)
{
    // Any other kind selects no rows and gives an empty list.
    const int flag = kind == 0 ? 1 : kind == 1 ? 2 : 0;
    size_t length = 0;
    auto append = [&](const char* text) {
        for (; *text; ++text, ++length) {
            // Counting continues past the end of the buffer, so a null buffer measures the list.
            if (buffer && length + 1 < size)
                buffer[length] = *text;
        }
    };
    for (const ZevFrameRateEntry& entry : gTable) {
        if (!(entry.listFlags & flag))
            continue;
        append(entry.longName);
        // Mode 17 is the last row and takes no separator; a row added after it would need this
        // test changed.
        if (entry.mode != eZevFrames5994)
            append("~");
    }
    if (buffer && size > 0)
        buffer[length < size ? length : size - 1] = '\0';
    return length;
}
