/*
 * Converts a 64-bit tick count to and from seconds, frames, fields and time codes. A mode is
 * resolved first, then gives a frame length from a table or, for the custom mode, from its rate.
 * SetTime sums the parts in 128 bits and saturates the result, while GetTime floors the hours and
 * peels the smaller units off the remainder. Drop-frame time codes have their own pair of helpers,
 * because some frame numbers are skipped. Modes whose frame length is not a whole number of ticks
 * get correction ticks in SetTime.
 */
#include "scene/core/zev_time.h"

#include <algorithm>
#include <cmath>

namespace {

using Wide = __int128;

// Ticks per frame by mode; 0 has no entry of its own, 7 has no rate and the
// custom mode is computed from its rate.
constexpr int64_t kTicksPerFrame[eZevTimeModeCount] = {
    0,          384884650,  461861580,  769769300,  923723160,  962211625,
    1539538600, 0,          1541078138, 1541078138, 1847446320, 1924423250,
    46186158,   1926347673, 0,          481105812,  641474416,  770539069,
};

// Drop-frame constants: a frame, a field, and the spans of a drop-frame hour,
// ten-minute block (17982 frames), dropped minute (1798) and full minute (1800).
constexpr int64_t kDropFrame = 1541078138;
constexpr int64_t kDropField = 770539069;
// Six ten-minute blocks, 107892 frames: 108000 numbers less 2 in each of 54 minutes.
constexpr int64_t kDropHour = 166270002465096LL;
constexpr int64_t kDropTenMinutes = 27711667077516LL;
constexpr int64_t kDroppedMinute = 2770858492124LL;
constexpr int64_t kDropFullMinute = 2773940648400LL;
constexpr int64_t kDropSecond = 46232344140LL;


// A result past the 64-bit range stops at the range's end instead of wrapping.
int64_t Saturate(Wide value)
{
    if (value > INT64_MAX)
        return INT64_MAX;
    if (value < INT64_MIN)
        return INT64_MIN;
    return static_cast<int64_t>(value);
}

// Truncates toward zero; NaN gives 0, anything out of range the infinities.
int64_t TicksFromDouble(double ticks)
{
    if (std::isnan(ticks))
        return 0;
    // The literal rounds to 2^63, the first double that no longer fits, hence >= and not >.
    if (ticks >= 9223372036854775807.0)
        return ZevTime::kInfinite;
    if (ticks <= -9223372036854775807.0)
        return ZevTime::kMinusInfinite;
    return static_cast<int64_t>(ticks);
}

// Rounds down for a positive divisor: -5 / 2 truncates to -2 with a remainder, so the result is
// -3.
int64_t FloorDiv(int64_t value, int64_t divisor)
{
    int64_t quotient = value / divisor;
    if (value % divisor != 0 && value < 0)
        --quotient;
    return quotient;
}

struct TimeCodeUnits {
    int64_t hour, minute, second, frame, field; // field 0: the mode counts no fields
};

// Tick lengths used by GetTime. In the NTSC and film modes a second is a whole number of frames,
// not kTicksPerSecond: 30 * 1541078138 = 46232344140. A mode without a rate yields frame 0, which
// GetTime rejects.
TimeCodeUnits UnitsOf(int mode)
{
    constexpr int64_t kSecond = ZevTime::kTicksPerSecond;
    switch (mode) {
    case eZevFrames30: return {ZevTime::kTicksPerHour, ZevTime::kTicksPerMinute, kSecond, 1539538600, 769769300};
    case eZevPal: return {ZevTime::kTicksPerHour, ZevTime::kTicksPerMinute, kSecond, 1847446320, 923723160};
    case eZevNtscFullFrame: return {166436438904000LL, kDropFullMinute, kDropSecond, kDropFrame, kDropField};
    case eZevFrames5994: return {166436438904000LL, kDropFullMinute, kDropSecond, kDropField, 385269534};
    case eZevFilmFullFrame: return {166436438947200LL, 2773940649120LL, 46232344152LL, 1926347673, 963173836};
    default:
        return {ZevTime::kTicksPerHour, ZevTime::kTicksPerMinute, kSecond, ZevTime::GetTicksPerFrame(mode), 0};
    }
}

void SplitDropFrame(int64_t ticks, int& hours, int& minutes, int& seconds, int64_t& frames, int& field,
                    int64_t& residualTicks)
{
    const int64_t hour = FloorDiv(ticks, kDropHour);
    // The floored hour of the most negative times lies below the 64-bit range.
    int64_t r = static_cast<int64_t>(static_cast<Wide>(ticks) - static_cast<Wide>(hour) * kDropHour);
    const int64_t blocks = r / kDropTenMinutes;
    r -= blocks * kDropTenMinutes;
    // Put back the two numbers dropped from each minute after the first.
    const int64_t k = (r - 2 * kDropFrame) / kDroppedMinute;
    r += 2 * kDropFrame * k;
    hours = static_cast<int>(hour);
    minutes = static_cast<int>(r / kDropFullMinute + 10 * blocks);
    r %= kDropFullMinute;
    seconds = static_cast<int>(r / kDropSecond);
    r %= kDropSecond;
    frames = r / kDropFrame;
    r %= kDropFrame;
    field = static_cast<int>(r / kDropField);
    residualTicks = r % kDropField;
}

// Inverse of SplitDropFrame. Whole ten-minute blocks count as 35964 fields each, twice 17982
// frames; n is the frame index inside the block.
Wide DropFrameTicks(Wide h, Wide m, Wide s, Wide f, Wide fields)
{
    const Wide tens = m / 10;
    const Wide units = m % 10;
    Wide n, correction;
    if (units == 0) {
        n = 30 * s + f;
        // A frame of 1001/30000 second is 1541078138.6 ticks, so the missing 0.6 per frame is
        // added back: f = 10 adds 6.
        correction = (6 * f) / 10;
    } else {
        // Numbers 0 and 1 do not exist in second 0 of these minutes, so they fall on the same
        // frame as number 2.
        const Wide frame = s == 0 ? f - 2 : f;
        // For s of 1 or more the second term is 30 * s - 2. Minute 1, second 1, frame 0 gives k =
        // 28 and n = 1828, which is 1830 less the two dropped numbers.
        const Wide k = std::max<Wide>(frame, 0) + 2 * (std::max<Wide>(s - 1, 0) + 14 * s);
        n = k + 1798 * (units - 1) + 1800;
        correction = (6 * k) / 10;
    }
    return ((6 * h + tens) * 35964 + fields) * kDropField + n * kDropFrame + correction;
}

} // namespace

void ZevTime::SetSeconds(double seconds)
{
    const double ticks = seconds * static_cast<double>(kTicksPerSecond);
    // TicksFromDouble truncates, so the nudge away from zero keeps a product just short of a whole
    // tick: 99.997 becomes 100.002 and gives 100.
    mTicks = TicksFromDouble(seconds >= 0.0 ? ticks + 0.005 : ticks - 0.005);
}

double ZevTime::GetSeconds() const { return static_cast<double>(mTicks) / static_cast<double>(kTicksPerSecond); }

// These three truncate toward zero, unlike GetTime: -1.5 seconds counts as -1 second here.
int64_t ZevTime::GetHourCount() const { return mTicks / kTicksPerHour; }
int64_t ZevTime::GetMinuteCount() const { return mTicks / kTicksPerMinute; }
int64_t ZevTime::GetSecondCount() const { return mTicks / kTicksPerSecond; }

int64_t ZevTime::GetTicksPerFrame(int mode)
{
    mode = ZevResolveTimeMode(mode);
    if (mode < 0 || mode >= eZevTimeModeCount)
        return 0;
    if (mode == eZevCustom) {
        const double rate = ZevGetFrameRateOfMode(eZevCustom);
        // A rate of 25 gives 46186158000 / 25 = 1847446320 ticks, the same as the PAL entry.
        return rate > 0.0 ? TicksFromDouble(static_cast<double>(kTicksPerSecond) / rate) : 0;
    }
    return kTicksPerFrame[mode];
}

int64_t ZevTime::GetFrameCount(int mode) const
{
    const int64_t frame = GetTicksPerFrame(mode);
    return frame == 0 ? 0 : mTicks / frame;
}

double ZevTime::GetFrameCountPrecise(int mode) const
{
    const int64_t frame = GetTicksPerFrame(mode);
    return frame == 0 ? 0.0 : static_cast<double>(mTicks) / static_cast<double>(frame);
}

int64_t ZevTime::GetFieldCount(int mode) const
{
    // An odd frame length loses half a tick here: 770539069 gives fields of 385269534.
    const int64_t field = GetTicksPerFrame(mode) / 2;
    return field == 0 ? 0 : mTicks / field;
}

int ZevTime::GetResidual(int mode) const
{
    int hours, minutes, seconds, field, residual;
    int64_t frames;
    // The result can be ignored because GetTime zeroes its outputs before it can fail.
    GetTime(hours, minutes, seconds, frames, field, residual, mode);
    return residual;
}

bool ZevTime::IsDropFrame(int mode) { return ZevResolveTimeMode(mode) == eZevNtscDropFrame; }

char ZevTime::GetFrameSeparator(int mode) { return IsDropFrame(mode) ? ';' : ':'; }

void ZevTime::SetFrame(int64_t frames, int mode) { SetTime(0, 0, 0, frames, 0, mode); }

void ZevTime::SetFramePrecise(double frames, int mode)
{
    // Unlike SetFrame this adds no correction ticks. A mode without a frame length sets the time
    // to 0, whereas SetFrame leaves it unchanged for a mode SetTime does not handle.
    mTicks = TicksFromDouble(static_cast<double>(GetTicksPerFrame(mode)) * frames);
}

ZevTime ZevTime::SnapToFrame(bool nearest) const
{
    const int64_t frame = GetTicksPerFrame(eZevDefaultMode);
    if (frame == 0)
        return *this;
    // Floor, not truncation: a negative time snaps to the frame below it.
    ZevTime snapped;
    snapped.SetFrame(FloorDiv(mTicks, frame), eZevDefaultMode);
    if (!nearest)
        return snapped;
    // With frames of 100 ticks, 130 is 30 above and 70 below its neighbours and snaps to 100. A
    // tie such as 150 goes up. The 128-bit type keeps the distances from overflowing near the
    // range's ends.
    const Wide below = static_cast<Wide>(mTicks) - snapped.mTicks;
    const Wide above = static_cast<Wide>(snapped.mTicks) + frame - mTicks;
    return below < above ? snapped : ZevTime(Saturate(static_cast<Wide>(snapped.mTicks) + frame));
}

void ZevTime::SetTime(int hours, int minutes, int seconds, int64_t frames, int fields, int mode)
{
    mode = ZevResolveTimeMode(mode);
    // Widened before any multiplication. Parts are simply summed and need not stay in clock range;
    // SetFrame passes its whole count as frames.
    const Wide h = hours, m = minutes, s = seconds, f = frames, half = fields;
    const Wide clock = 3600 * h + 60 * m + s;
    Wide ticks;
    switch (mode) {
    case eZevFrames120:
    case eZevFrames100:
    case eZevFrames60:
    case eZevFrames50:
    case eZevFrames48:
    case eZevFrames1000:
    case eZevCustom: ticks = clock * kTicksPerSecond + f * GetTicksPerFrame(mode); break;
    // The fractions lost by the truncated frame lengths are added back.
    case eZevFrames96: ticks = clock * kTicksPerSecond + f * 481105812 + f / 2; break;
    // Three frames add 2 ticks: 3 * 641474416 + 2 = 1924423250, exactly one frame at 24 per
    // second.
    case eZevFrames72: ticks = clock * kTicksPerSecond + f * 641474416 + (2 * f) / 3; break;
    // Counted in fields: 60 per second, two per frame. One second is 60 * 769769300 = 46186158000
    // ticks.
    case eZevFrames30: ticks = (216000 * h + 3600 * m + 60 * s + 2 * f + half) * 769769300; break;
    case eZevNtscFullFrame:
        ticks = (216000 * h + 3600 * m + 60 * s + 2 * f + half) * kDropField + (6 * f) / 10;
        break;
    case eZevFrames5994:
        // A frame here is half a drop frame, so the correction halves too, to 0.3 tick per frame.
        ticks = clock * kDropSecond + (half * kDropField) / 2 + (6 * f) / 20 + (f * kDropFrame) / 2;
        break;
    case eZevPal: ticks = (180000 * h + 3000 * m + 50 * s + 2 * f + half) * 923723160; break;
    case eZevFrames24: ticks = (86400 * h + 1440 * m + 24 * s + f) * 1924423250; break;
    case eZevFilmFullFrame:
        // A frame of 1001/24000 second is 1926347673.25 ticks, so every fourth frame adds one.
        ticks = (86400 * h + 1440 * m + 24 * s + f) * 1926347673 + half * 963173836 + f / 4;
        break;
    case eZevNtscDropFrame: ticks = DropFrameTicks(h, m, s, f, half); break;
    // The time keeps its old value for a mode without a rule here.
    default: return;
    }
    mTicks = Saturate(ticks);
}

void ZevTime::SetTimeWithResidual(int hours, int minutes, int seconds, int64_t frames, int fields, int residual,
                                  int mode)
{
    SetTime(hours, minutes, seconds, frames, fields, mode);
    if (residual == 0)
        return;
    ZevTime part;
    part.SetTime(0, 0, 0, residual, 0, mode);
    // The residual is in hundredths of a frame: it is converted as whole frames, then divided by
    // 100 and rounded up so that GetTime's truncation returns it. At 24 frames per second 33 gives
    // 635059672.5, stored as 635059673 and read back as 33; rounding down would read 32.
    mTicks = Saturate(static_cast<Wide>(mTicks) + (static_cast<Wide>(part.mTicks) + 99) / 100);
}

bool ZevTime::GetTime(int& hours, int& minutes, int& seconds, int64_t& frames, int& field, int& residual,
                      int mode) const
{
    hours = minutes = seconds = field = residual = 0;
    frames = 0;
    mode = ZevResolveTimeMode(mode);
    if (mode < 1 || mode >= eZevTimeModeCount || mode == eZevFrames30Drop)
        return false;

    int64_t residualTicks = 0;
    int64_t frameLength = 0;
    if (mode == eZevNtscDropFrame) {
        frameLength = kDropFrame;
        SplitDropFrame(mTicks, hours, minutes, seconds, frames, field, residualTicks);
    } else {
        const TimeCodeUnits units = UnitsOf(mode);
        frameLength = units.frame;
        if (frameLength <= 0)
            return false;
        // Only the hour carries the sign: at 24 frames per second, -1 tick is hour -1, 59:59,
        // frame 23. The product is formed in 128 bits because the floored hour can start below the
        // 64-bit range.
        const int64_t hour = FloorDiv(mTicks, units.hour);
        int64_t r = static_cast<int64_t>(static_cast<Wide>(mTicks) - static_cast<Wide>(hour) * units.hour);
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
    // The field was already taken out of residualTicks, so the second field adds its 50 back. At
    // 30 frames per second 384884650 ticks into field 1 gives 25 + 50 = 75.
    residual = static_cast<int>(residualTicks * 100 / frameLength) + (field == 1 ? 50 : 0);
    return true;
}

ZevTime ZevTime::operator+(const ZevTime& other) const
{
    return ZevTime(Saturate(static_cast<Wide>(mTicks) + other.mTicks));
}

ZevTime ZevTime::operator-(const ZevTime& other) const
{
    return ZevTime(Saturate(static_cast<Wide>(mTicks) - other.mTicks));
}

ZevTime ZevTime::operator*(int factor) const { return ZevTime(Saturate(static_cast<Wide>(mTicks) * factor)); }

ZevTime ZevTime::operator/(const ZevTime& other) const
{
    if (other.mTicks == 0)
        return ZevTime();
    // The quotient is a bare number stored as ticks: one second divided by one frame at 24 per
    // second gives a time of 24 ticks.
    return ZevTime(Saturate(static_cast<Wide>(mTicks) / other.mTicks));
}

ZevTime ZevTime::operator*(const ZevTime& other) const
{
    return ZevTime(Saturate(static_cast<Wide>(mTicks) * other.mTicks));
}

// Negating the lowest 64-bit value would overflow; in 128 bits it saturates to the highest.
ZevTime ZevTime::operator-() const { return ZevTime(Saturate(-static_cast<Wide>(mTicks))); }

bool ZevTime::IsValidCustomFrameRate(double rate)
{
    // A frame lasts at least one tick; infinity would give frames of none.
    if (!(rate >= 1.0) || !std::isfinite(rate) || rate > static_cast<double>(kTicksPerSecond))
        return false;
    // A rate is valid when its frame is a whole number of ticks: 25 gives 40 * 46186158, while 11
    // leaves a fraction.
    const double ticks = 1000.0 / rate * 46186158.0;
    return ticks == std::floor(ticks);
}

bool ZevTime::GetNearestCustomFrameRate(double rate, double& nearest)
{
    if (std::isnan(rate))
        return false;
    // Candidates below 1 are never valid; starting at 1 reaches the same answer.
    double candidate = rate < 1.0 ? 1.0 : rate;
    while (candidate < 6000.0) {
        if (IsValidCustomFrameRate(candidate)) {
            nearest = candidate;
            return true;
        }
        // Searches upward only, through whole numbers after the first try: 10.5 is followed by 11,
        // then 12. At 6000 it gives up and leaves nearest untouched.
        candidate = static_cast<double>(static_cast<int64_t>(candidate + 1.0));
    }
    return false;
}
