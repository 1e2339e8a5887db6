#pragma once

#include "scene/core/zev_string.h"
#include "scene/core/zev_time_mode.h"

#include <cstddef>
#include <cstdint>

// The toolkit's time: signed 64-bit ticks, 46186158000 per second. Mode 0
// stands for the global time mode everywhere, protocol 2 for the global
// protocol. Arithmetic saturates instead of overflowing.
class ZevTime {
public:
    static constexpr int64_t kTicksPerSecond = 46186158000LL;
    static constexpr int64_t kTicksPerMinute = 2771169480000LL;
    static constexpr int64_t kTicksPerHour = 166270168800000LL;
    // At or beyond these a time counts as (minus) infinite.
    static constexpr int64_t kInfinite = INT64_MAX;
    static constexpr int64_t kMinusInfinite = -INT64_MAX;

    ZevTime() : mTicks(0) {}
    explicit ZevTime(int64_t ticks) : mTicks(ticks) {}

    void Set(int64_t ticks) { mTicks = ticks; }
    int64_t Get() const { return mTicks; }
    bool IsInfinite() const { return mTicks >= kInfinite; }
    bool IsMinusInfinite() const { return mTicks <= kMinusInfinite; }

    // Rounded by 0.005 tick away from zero; out-of-range seconds saturate,
    // NaN gives 0.
    void SetSeconds(double seconds);
    double GetSeconds() const;
    // Whole hours, minutes or seconds, truncated toward zero.
    int64_t GetHourCount() const;
    int64_t GetMinuteCount() const;
    int64_t GetSecondCount() const;

    // 0 for mode 7 and for values outside 0..17; the custom mode truncates
    // 46186158000 / rate.
    static int64_t GetTicksPerFrame(int mode = 0);
    // Counts truncated toward zero; 0 when the frame length is 0.
    int64_t GetFrameCount(int mode = 0) const;
    double GetFrameCountPrecise(int mode = 0) const;
    int64_t GetFieldCount(int mode = 0) const;
    // Part below the last frame (or field) as a percentage of a frame.
    int GetResidual(int mode = 0) const;
    static bool IsDropFrame(int mode = 0);
    // ';' for drop frame, ':' otherwise.
    static char GetFrameSeparator(int mode = 0);

    void SetFrame(int64_t frames, int mode = 0);
    void SetFramePrecise(double frames, int mode = 0);
    // Down to the frame of the global mode at or below the time, or the
    // nearer of it and the next one (the next on a tie).
    ZevTime SnapToFrame(bool nearest = false) const;

    // Builds the time from a time code; mode 7 and unknown modes leave it
    // unchanged. Drop frame skips frame numbers 0 and 1 at the start of every
    // minute except each tenth.
    void SetTime(int hours, int minutes, int seconds, int64_t frames = 0, int fields = 0, int mode = 0);
    // Adds residual percent of a frame (rounded up) to SetTime.
    void SetTimeWithResidual(int hours, int minutes, int seconds, int64_t frames, int fields, int residual,
                             int mode = 0);
    // Splits the time into a time code (a negative time gets a negative hour
    // and a positive rest); residual is the percentage of a frame below the
    // last frame, plus 50 on the second field. False (all 0) for mode 7 and
    // for modes outside 1..17.
    bool GetTime(int& hours, int& minutes, int& seconds, int64_t& frames, int& field, int& residual,
                 int mode = 0) const;

    // Writes element 1..6 of the time text into the buffer, cut to its size
    // and always terminated, and returns it; an unknown element or an
    // unusable mode leaves it empty.
    char* GetTimeString(char* buffer, size_t size, int element = 5, int mode = 0,
                        int protocol = eZevTimeDefaultProtocol) const;
    // Time-code elements start..end (0 hours, 1 minutes, 2 seconds, 3 frames,
    // 4 the "*" of a residual, 5 "(residual)"), or the frame count.
    ZevString GetTimeStringElements(int start, int end, int mode = 0, int protocol = eZevTimeDefaultProtocol) const;
    // Reads a text of 1..18 characters in the protocol's form; false leaves
    // the time unchanged.
    bool SetTimeString(const char* text, int mode = 0, int protocol = eZevTimeDefaultProtocol);

    ZevTime operator+(const ZevTime& other) const;
    ZevTime operator-(const ZevTime& other) const;
    ZevTime operator*(int factor) const;
    // Ticks divided by ticks, truncated; 0 for a zero divisor.
    ZevTime operator/(const ZevTime& other) const;
    // Ticks times ticks.
    ZevTime operator*(const ZevTime& other) const;
    ZevTime& operator+=(const ZevTime& other) { return *this = *this + other; }
    ZevTime& operator-=(const ZevTime& other) { return *this = *this - other; }
    ZevTime operator-() const;

    bool operator==(const ZevTime& other) const { return mTicks == other.mTicks; }
    bool operator!=(const ZevTime& other) const { return mTicks != other.mTicks; }
    bool operator<(const ZevTime& other) const { return mTicks < other.mTicks; }
    bool operator<=(const ZevTime& other) const { return mTicks <= other.mTicks; }
    bool operator>(const ZevTime& other) const { return mTicks > other.mTicks; }
    bool operator>=(const ZevTime& other) const { return mTicks >= other.mTicks; }

    // Process-wide settings (see zev_time_mode.h). SetGlobalTimeMode ignores
    // mode 0 but, unlike ZevSetGlobalTimeMode, accepts mode 14 again with a
    // new rate.
    static int GetGlobalTimeMode();
    static void SetGlobalTimeMode(int mode, double customFrameRate = 0.0);
    static void InitGlobalTimeMode();
    static int GetGlobalTimeProtocol();
    static void SetGlobalTimeProtocol(int protocol);

    // Finite rate from 1 to one frame per tick whose frame is a whole number
    // of ticks.
    static bool IsValidCustomFrameRate(double rate);
    // The rate itself or the first whole rate above it (below 6000) that is
    // valid.
    static bool GetNearestCustomFrameRate(double rate, double& nearest);

private:
    int64_t mTicks;
};
