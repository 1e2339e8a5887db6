#pragma once

// Time modes (frame rates), the process-wide default mode and protocol, and
// the frame-rate table behind them. Mode 0 stands for the global mode where
// a function says so.

#include <cstddef>
#include <cstdint>

enum ZevTimeMode {
    eZevDefaultMode = 0,
    eZevFrames120 = 1,
    eZevFrames100 = 2,
    eZevFrames60 = 3,
    eZevFrames50 = 4,
    eZevFrames48 = 5,
    eZevFrames30 = 6,
    eZevFrames30Drop = 7, // no rate: nothing converts in it
    eZevNtscDropFrame = 8,
    eZevNtscFullFrame = 9,
    eZevPal = 10,
    eZevFrames24 = 11,
    eZevFrames1000 = 12,
    eZevFilmFullFrame = 13,
    eZevCustom = 14,
    eZevFrames96 = 15,
    eZevFrames72 = 16,
    eZevFrames5994 = 17,
    eZevTimeModeCount = 18,
};

// Text forms of times.
enum ZevTimeProtocol {
    eZevTimeSmpte = 0,      // hours:minutes:seconds:frames
    eZevTimeFrameCount = 1, // a frame number
    eZevTimeDefaultProtocol = 2,
};

struct ZevFrameRateEntry {
    double rate;           // 0 for entries 0 and 7
    const char* shortName; // null for entries 0 and 7
    int mode;
    int legacyCode; // the "TimeMode" code of older files
    const char* longName;
    int listFlags; // 1: in name list 0, 2: in name list 1
};

class ZevFrameRateTable {
public:
    // Null outside 0..17.
    static const ZevFrameRateEntry* GetEntry(int mode);
    // The rate as numerator / denominator; the NTSC and film rates use their
    // fixed fractions. False (0 / 1) for a mode outside 0..17.
    static bool GetRateAsFraction(int mode, uint32_t& numerator, uint32_t& denominator);
};

// Mode of the global entry (initially 6, 30 frames per second).
int ZevGetGlobalTimeMode();
// The global mode where the default mode is given.
inline int ZevResolveTimeMode(int mode) { return mode == eZevDefaultMode ? ZevGetGlobalTimeMode() : mode; }
// Ignores modes outside 0..17 and the current mode; mode 14 also takes the
// custom rate when it is a valid one.
void ZevSetGlobalTimeMode(int mode, double customFrameRate = 0.0);
// Initially eZevTimeFrameCount.
int ZevGetGlobalTimeProtocol();
void ZevSetGlobalTimeProtocol(int protocol);

// Mode 0 taken as the global mode; 0.0 for mode 7 and unknown modes.
double ZevGetFrameRate(int mode);
// Without substituting the global mode.
double ZevGetFrameRateOfMode(int mode);
// First mode 1..17 whose rate is within precision; 0 when none.
int ZevGetTimeModeFromFrameRate(double rate, double precision);
// Short ("29.97 drop") and long ("NTSC Drop") names; null for 0, 7 and
// unknown modes.
const char* ZevGetFrameRateString(int mode);
const char* ZevGetTimeModeName(int mode);
// Matches short then long names; anything else is read as a custom rate
// (taken when valid) and gives 14.
int ZevGetTimeModeFromFrameRateString(const char* text);
int ZevGetTimeModeLegacyCode(int mode);
// 6 when no entry has the code.
int ZevGetTimeModeFromLegacyCode(int code);
// Long names of the modes listed for kind 0 or 1, separated by '~', cut to
// fit the buffer (always terminated when size > 0). Returns the length of the
// whole list, so a result >= size means it was cut.
size_t ZevGetTimeModeNameList(char* buffer, size_t size, int kind);
