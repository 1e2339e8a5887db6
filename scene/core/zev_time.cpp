#include "scene/core/zev_time.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int kModeCount = 18;
constexpr int kDropFrameMode = 8;
constexpr int kCustomMode = 14;

// Ticks per frame by mode; 0 has no entry of its own, 7 has no rate.
constexpr int64_t kTicksPerFrame[kModeCount] = {
    0,          384884650,  461861580,  769769300,  923723160,  962211625,
    1539538600, 0,          1541078138, 1541078138, 1847446320, 1924423250,
    46186158,   1926347673, 0 /* custom */, 481105812, 641474416, 770539069,
};

int gGlobalMode = 6;
int gGlobalProtocol = eZevTimeFrameCount;
double gCustomRate = 12.5;

int ResolveMode(int mode) { return mode == 0 ? gGlobalMode : mode; }

struct TimeCodeUnits {
    int64_t hour, minute, second, frame, field; // field 0: the mode counts no fields
};

constexpr int64_t kHour = 166270168800000LL;
constexpr int64_t kMinute = 2771169480000LL;

TimeCodeUnits UnitsOf(int mode)
{
    switch (mode) {
    case 6: return {kHour, kMinute, ZevTime::kTicksPerSecond, 1539538600, 769769300};
    case 10: return {kHour, kMinute, ZevTime::kTicksPerSecond, 1847446320, 923723160};
    case 9: return {166436438904000LL, 2773940648400LL, 46232344140LL, 1541078138, 770539069};
    case 17: return {166436438904000LL, 2773940648400LL, 46232344140LL, 770539069, 385269534};
    case 13: return {166436438947200LL, 2773940649120LL, 46232344152LL, 1926347673, 963173836};
    default: return {kHour, kMinute, ZevTime::kTicksPerSecond, ZevTime::GetTicksPerFrame(mode), 0};
    }
}

// Floor division with a non-negative rest; never overflows, even for the
// infinite times.
int64_t FloorDiv(int64_t value, int64_t divisor, int64_t& rest)
{
    int64_t quotient = value / divisor;
    rest = value % divisor;
    if (rest < 0) {
        rest += divisor;
        --quotient;
    }
    return quotient;
}

// Drop-frame split: frame numbers 0 and 1 are skipped at the start of every
// minute except each tenth.
void SplitDropFrame(int64_t ticks, int& hours, int& minutes, int& seconds, int64_t& frames, int& field,
                    int64_t& residualTicks)
{
    constexpr int64_t kFrame = 1541078138;
    constexpr int64_t kDropHour = 166270002465096LL;
    constexpr int64_t kTenMinutes = 27711667077516LL;
    constexpr int64_t kDroppedMinute = 2770858492124LL;
    constexpr int64_t kFullMinute = 2773940648400LL;
    constexpr int64_t kSecond = 46232344140LL;
    constexpr int64_t kField = 770539069;

    int64_t r = 0;
    const int64_t hour = FloorDiv(ticks, kDropHour, r);
    const int64_t blocks = r / kTenMinutes;
    r -= blocks * kTenMinutes;
    const int64_t k = (r - 2 * kFrame) / kDroppedMinute;
    r += 2 * kFrame * k;
    hours = static_cast<int>(hour);
    minutes = static_cast<int>(r / kFullMinute + 10 * blocks);
    r %= kFullMinute;
    seconds = static_cast<int>(r / kSecond);
    r %= kSecond;
    frames = r / kFrame;
    r %= kFrame;
    field = static_cast<int>(r / kField);
    residualTicks = r % kField;
}

} // namespace

int ZevGetGlobalTimeMode() { return gGlobalMode; }

void ZevSetGlobalTimeMode(int mode, double customFrameRate)
{
    // Mode 0 means "the global mode" and cannot be the global mode itself.
    if (mode <= 0 || mode >= kModeCount)
        return;
    gGlobalMode = mode;
    if (mode == kCustomMode && ZevTime::IsValidCustomFrameRate(customFrameRate))
        gCustomRate = customFrameRate;
}

int ZevGetGlobalTimeProtocol() { return gGlobalProtocol; }
void ZevSetGlobalTimeProtocol(int protocol) { gGlobalProtocol = protocol; }

double ZevTime::GetSeconds() const { return static_cast<double>(mTicks) / static_cast<double>(kTicksPerSecond); }

int64_t ZevTime::GetTicksPerFrame(int mode)
{
    mode = ResolveMode(mode);
    if (mode < 0 || mode >= kModeCount)
        return 0;
    if (mode == kCustomMode)
        return static_cast<int64_t>(static_cast<double>(kTicksPerSecond) / gCustomRate);
    return kTicksPerFrame[mode];
}

bool ZevTime::IsValidCustomFrameRate(double rate)
{
    if (!(rate >= 1.0))
        return false;
    const double ticks = 1000.0 / rate * 46186158.0;
    return ticks == std::floor(ticks);
}

bool ZevTime::GetTime(int& hours, int& minutes, int& seconds, int64_t& frames, int& field, int& residual,
                      int mode) const
{
    hours = minutes = seconds = field = residual = 0;
    frames = 0;
    mode = ResolveMode(mode);
    if (mode < 1 || mode >= kModeCount || mode == 7)
        return false;

    int64_t residualTicks = 0;
    int64_t frameLength = 0;
    if (mode == kDropFrameMode) {
        frameLength = 1541078138;
        SplitDropFrame(mTicks, hours, minutes, seconds, frames, field, residualTicks);
    } else {
        const TimeCodeUnits units = UnitsOf(mode);
        frameLength = units.frame;
        if (frameLength <= 0)
            return false;
        int64_t r = 0;
        const int64_t hour = FloorDiv(mTicks, units.hour, r);
        hours = static_cast<int>(hour);
        minutes = static_cast<int>(r / units.minute);
        r %= units.minute;
        seconds = static_cast<int>(r / units.second);
        r %= units.second;
        frames = r / units.frame;
        r %= units.frame;
        if (units.field > 0) {
            field = static_cast<int>(r / units.field);
            r %= units.field;
        }
        residualTicks = r;
    }
    residual = static_cast<int>(residualTicks * 100 / frameLength) + (field == 1 ? 50 : 0);
    return true;
}

char* ZevTime::GetTimeString(char* buffer, size_t size, int element, int mode, int protocol) const
{
    if (!buffer || size == 0)
        return buffer;
    buffer[0] = '\0';
    if (protocol == eZevTimeDefaultProtocol)
        protocol = gGlobalProtocol;
    mode = ResolveMode(mode);

    const bool infinite = mTicks >= kInfinite;
    const bool minusInfinite = mTicks <= kMinusInfinite;

    int hours, minutes, seconds, field, residual;
    int64_t frames;
    const bool split = GetTime(hours, minutes, seconds, frames, field, residual, mode);

    if (protocol == eZevTimeSmpte) {
        if (!split)
            return buffer;
        const char separator = mode == kDropFrameMode ? ';' : ':';
        const int frame = static_cast<int>(frames);
        switch (element) {
        case 1: snprintf(buffer, size, "%03d", hours); break;
        case 2: snprintf(buffer, size, "%03d:%02d", hours, minutes); break;
        case 3: snprintf(buffer, size, "%03d:%02d:%02d", hours, minutes, seconds); break;
        case 4: snprintf(buffer, size, "%03d:%02d:%02d%c%02d", hours, minutes, seconds, separator, frame); break;
        case 5:
            if (infinite)
                snprintf(buffer, size, "---:--:--%c--", separator);
            else if (minusInfinite)
                snprintf(buffer, size, "- ---:--:--%c--", separator);
            else
                snprintf(buffer, size, residual != 0 ? "%03d:%02d:%02d%c%02d*" : "%03d:%02d:%02d%c%02d", hours,
                         minutes, seconds, separator, frame);
            break;
        case 6:
            if (infinite)
                snprintf(buffer, size, "---:--:--%c-- (--)", separator);
            else if (minusInfinite)
                snprintf(buffer, size, "- ---:--:--%c-- (--)", separator);
            else
                snprintf(buffer, size, "%03d:%02d:%02d%c%02d (%02d)", hours, minutes, seconds, separator, frame,
                         residual);
            break;
        default: break;
        }
        return buffer;
    }

    if (element < 1 || element > 6)
        return buffer;
    const int64_t frameLength = GetTicksPerFrame(mode);
    const int64_t count = frameLength == 0 ? 0 : mTicks / frameLength;
    const bool negative = mTicks < 0;
    // The magnitude of the most negative count is taken as the most positive one.
    const long long magnitude = count == INT64_MIN ? INT64_MAX : (count < 0 ? -count : count);
    const char* sign = negative ? "- " : "";
    if (element <= 4) {
        if (infinite || minusInfinite)
            snprintf(buffer, size, "---");
        else
            snprintf(buffer, size, "%s%lld", sign, magnitude);
    } else if (element == 5) {
        if (infinite || minusInfinite)
            snprintf(buffer, size, infinite ? "  ---" : "- ---");
        else
            snprintf(buffer, size, residual != 0 ? "%s%lld*" : "%s%lld", sign, magnitude);
    } else {
        if (infinite || minusInfinite)
            snprintf(buffer, size, infinite ? "  --- (--)" : "- --- (--)");
        else
            snprintf(buffer, size, "%s%lld (%02d)", sign, magnitude, residual);
    }
    return buffer;
}
