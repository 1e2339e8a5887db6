#pragma once

#include <cstddef>
#include <cstdint>

// Time protocols of the text forms.
enum ZevTimeProtocol {
    eZevTimeSmpte = 0,
    eZevTimeFrameCount = 1,
    eZevTimeDefaultProtocol = 2,
};

// Process-wide defaults: mode 6 (30 frames per second) and the frame-count
// protocol. Plain values, set before times are converted.
int ZevGetGlobalTimeMode();
// Mode 14 also takes the custom rate when it is a valid one.
void ZevSetGlobalTimeMode(int mode, double customFrameRate = 0.0);
int ZevGetGlobalTimeProtocol();
void ZevSetGlobalTimeProtocol(int protocol);

// The toolkit's time: signed 64-bit ticks, 46186158000 per second. Mode 0
// stands for the global time mode everywhere.
class ZevTime {
public:
    static constexpr int64_t kTicksPerSecond = 46186158000LL;
    // At or beyond these a time counts as (minus) infinite.
    static constexpr int64_t kInfinite = INT64_MAX;
    static constexpr int64_t kMinusInfinite = -INT64_MAX;

    ZevTime() : mTicks(0) {}
    explicit ZevTime(int64_t ticks) : mTicks(ticks) {}

    void Set(int64_t ticks) { mTicks = ticks; }
    int64_t Get() const { return mTicks; }
    double GetSeconds() const;

    bool operator==(const ZevTime& other) const { return mTicks == other.mTicks; }
    bool operator!=(const ZevTime& other) const { return mTicks != other.mTicks; }

    // 0 for mode 7 and for values outside 0..17.
    static int64_t GetTicksPerFrame(int mode);
    // Rate of at least 1 whose frame is a whole number of ticks.
    static bool IsValidCustomFrameRate(double rate);

    // Splits the time into a time code; residual is the percentage of a
    // frame below the last frame or field. False (all 0) for mode 7 and for
    // modes outside 1..17.
    bool GetTime(int& hours, int& minutes, int& seconds, int64_t& frames, int& field, int& residual,
                 int mode = 0) const;

    // Writes element 1..6 of the time text into the buffer (cut to its size)
    // and returns it; an unknown element or an unusable mode leaves it empty.
    char* GetTimeString(char* buffer, size_t size, int element = 5, int mode = 0,
                        int protocol = eZevTimeDefaultProtocol) const;

private:
    int64_t mTicks;
};
