// Channel queries of an open point cache: a PC2 file is one unnamed
// channel; MC caches and Alembic archives name theirs.

#include "scene/geometry/zev_cache.h"

#include "scene/geometry/zev_cache_backends.h"
#include "scene/geometry/zev_cache_status.h"

#include <cmath>

using namespace zev_cache_status;

// Gates the MC-only queries below: the format is tested before the file pointer, so a cache set to
// another format reports an invalid format even when no file is open. The status is written only
// on failure and not cleared here, so callers clear it first.
ZevCacheMCFile* ZevCache::OpenMCFile(ZevStatus* status) const
{
    if (GetCacheFileFormat() != FormatMC) {
        Fail(status, kInvalidFormat);
        return nullptr;
    }
    if (!mMCFile)
        Fail(status, kNotOpened);
    return mMCFile;
}

// Adds the channel bounds check, with valid channels running from 0 to count - 1. A null from
// OpenMCFile skips the check, which keeps the format or not-opened message already in the status.
ZevCacheMCFile* ZevCache::OpenMCChannel(int channel, ZevStatus* status) const
{
    ZevCacheMCFile* file = OpenMCFile(status);
    if (file && (channel < 0 || channel >= file->GetChannelCount())) {
        FailCode(status, ZevStatus::kIndexOutOfRange);
        return nullptr;
    }
    return file;
}

// Unlike the MC gates, this clears the status itself, so callers need no Clear of their own. The
// open mode must match too: the header getters below pass eRead and are refused while the file is
// being written.
bool ZevCache::CanUsePC2(int mode, ZevStatus* status) const
{
    Clear(status);
    if (GetCacheFileFormat() != FormatPC2) {
        Fail(status, kInvalidFormat);
        return false;
    }
    if (!mPC2File) {
        Fail(status, kNotOpened);
        return false;
    }
    if (mOpenMode != mode) {
        Fail(status, kInvalidOpenFlag);
        return false;
    }
    return true;
}

// Each case that finds no file breaks out to the shared not-opened failure at the end. An unknown
// format also gives -1 but leaves the status clear, so callers should test the count.
int ZevCache::GetChannelCount(ZevStatus* status) const
{
    Clear(status);
    switch (GetCacheFileFormat()) {
    case FormatPC2:
        if (mPC2File)
            return 1;
        break;
    case FormatMC:
        if (mMCFile)
            return mMCFile->GetChannelCount();
        break;
    case FormatAlembic:
        if (mAlembicReader)
            return mAlembicReader->GetPointChannelCount();
        break;
    default:
        return -1;
    }
    Fail(status, kNotOpened);
    return -1;
}

// Only negative channels are refused here; the upper bound is left to the back end, whose refusal
// returns false with the status still clear. An open PC2 file gives an empty name for every
// channel from 0 up.
bool ZevCache::GetChannelName(int channel, ZevString& name, ZevStatus* status) const
{
    Clear(status);
    if (channel < 0) {
        FailCode(status, ZevStatus::kInvalidParameter);
        return false;
    }
    switch (GetCacheFileFormat()) {
    case FormatPC2:
        if (mPC2File) {
            name = "";
            return true;
        }
        break;
    case FormatMC:
        if (mMCFile)
            return mMCFile->GetChannelName(channel, name);
        break;
    case FormatAlembic:
        if (mAlembicReader)
            return mAlembicReader->GetPointChannelName(channel, name);
        break;
    default:
        return false;
    }
    Fail(status, kNotOpened);
    return false;
}

int ZevCache::GetChannelIndex(const char* name, ZevStatus* status) const
{
    // An unknown format returns before the status is touched, so whatever the caller had in it
    // stays.
    const int format = GetCacheFileFormat();
    if (format < FormatPC2 || format > FormatAlembic)
        return -1;
    // Each format has its own file object, so only the pointer belonging to the current format
    // counts as open.
    if ((format == FormatPC2 && !mPC2File) || (format == FormatMC && !mMCFile) ||
        (format == FormatAlembic && !mAlembicReader)) {
        Fail(status, kNotOpen);
        return -1;
    }
    Clear(status);
    if (!name || !*name || format == FormatPC2)
        return 0;
    int index = -1;
    const bool found = format == FormatMC ? mMCFile->GetChannelIndex(name, index)
                                          : mAlembicReader->GetPointChannelIndex(name, index);
    // A name that isn't found gives -1 with a cleared status, so the result and not the status
    // tells the caller.
    return found ? index : -1;
}

bool ZevCache::GetChannelDataType(int channel, int& dataType, ZevStatus* status) const
{
    Clear(status);
    if (channel < 0) {
        FailCode(status, ZevStatus::kInvalidParameter);
        return false;
    }
    // PC2 and Alembic caches fail here with the format message, since only MC channels report a
    // data type. A channel past the end is left to the back end.
    ZevCacheMCFile* file = OpenMCFile(status);
    return file && file->GetChannelDataType(channel, dataType);
}

bool ZevCache::GetChannelInterpretation(int channel, ZevString& interpretation, ZevStatus* status) const
{
    Clear(status);
    ZevCacheMCFile* file = OpenMCChannel(channel, status);
    if (!file)
        return false;
    if (!file->GetChannelInterpretation(channel, interpretation)) {
        Fail(status, "Error retrieving channel interpretation data");
        return false;
    }
    return true;
}

bool ZevCache::GetChannelSamplingType(int channel, int& samplingType, ZevStatus* status) const
{
    Clear(status);
    ZevCacheMCFile* file = OpenMCChannel(channel, status);
    if (!file)
        return false;
    samplingType = file->IsChannelSamplingRegular(channel) ? eSamplingRegular : eSamplingIrregular;
    return true;
}

bool ZevCache::GetChannelSamplingRate(int channel, ZevTime& rate, ZevStatus* status) const
{
    Clear(status);
    ZevCacheMCFile* file = OpenMCChannel(channel, status);
    if (!file)
        return false;
    // An irregular channel has no single step between samples, so it is refused before the step is
    // asked for.
    if (!file->IsChannelSamplingRegular(channel)) {
        Fail(status, "Sampling type for this channel is irregular");
        return false;
    }
    int step = 0;
    if (!file->GetChannelSamplingStep(channel, step)) {
        Fail(status, "Error retrieving channel sampling rate");
        return false;
    }
    // The step is in units of 1/6000 s: a step of 250 becomes 1/24 s.
    rate = FromMCTime(step);
    return true;
}

bool ZevCache::GetChannelSampleCount(int channel, unsigned& count, ZevStatus* status) const
{
    Clear(status);
    const int format = GetCacheFileFormat();
    if (format == FormatAlembic) {
        if (!mAlembicReader) {
            Fail(status, kNotOpened);
            return false;
        }
        if (channel < 0 || channel >= mAlembicReader->GetPointChannelCount()) {
            FailCode(status, ZevStatus::kIndexOutOfRange);
            return false;
        }
        const int samples = mAlembicReader->GetPointChannelSampleCount(channel);
        // A negative count becomes 0 before the cast; -1 would otherwise turn into 4294967295.
        count = samples > 0 ? unsigned(samples) : 0u;
        return true;
    }
    ZevCacheMCFile* file = OpenMCChannel(channel, status);
    if (!file)
        return false;
    const int samples = file->GetChannelSampleCount(channel);
    count = samples > 0 ? unsigned(samples) : 0u;
    return true;
}

bool ZevCache::GetChannelPointCount(int channel, ZevTime time, unsigned& count, ZevStatus* status) const
{
    Clear(status);
    ZevCacheMCFile* file = OpenMCChannel(channel, status);
    if (!file)
        return false;
    const int at = ToMCTime(time);
    int start = 0, end = 0;
    // The range test, inclusive at both ends, applies only when the back end knows both the start
    // and the end. Otherwise the time goes straight to the point count query, which may still
    // refuse it.
    if (file->GetChannelStartTime(channel, start) && file->GetChannelEndTime(channel, end) &&
        (at < start || at > end)) {
        Fail(status, "Specified time is out of range");
        return false;
    }
    if (!file->GetChannelPointCount(channel, at, count)) {
        Fail(status, "Error retrieving channel point count");
        return false;
    }
    return true;
}

bool ZevCache::GetAnimationRange(int channel, ZevTime& start, ZevTime& end, ZevStatus* status) const
{
    Clear(status);
    if (channel < 0) {
        FailCode(status, ZevStatus::kInvalidParameter);
        return false;
    }
    if (GetCacheFileFormat() == FormatAlembic) {
        if (!mAlembicReader) {
            Fail(status, kNotOpened);
            return false;
        }
        int64_t first = 0, last = 0;
        if (!mAlembicReader->GetPointChannelTimeRange(channel, first, last)) {
            FailCode(status, ZevStatus::kUnknownError);
            return false;
        }
        // Alembic times are already toolkit ticks and are taken as they are, while the MC path
        // below must convert from 1/6000 s. In both, the outputs are set only once both ends are
        // known.
        start = ZevTime(first);
        end = ZevTime(last);
        return true;
    }
    ZevCacheMCFile* file = OpenMCFile(status);
    if (!file)
        return false;
    int first = 0, last = 0;
    if (!file->GetChannelStartTime(channel, first) || !file->GetChannelEndTime(channel, last)) {
        FailCode(status, ZevStatus::kUnknownError);
        return false;
    }
    start = FromMCTime(first);
    end = FromMCTime(last);
    return true;
}

bool ZevCache::GetCacheType(int& type, ZevStatus* status) const
{
    Clear(status);
    ZevCacheMCFile* file = OpenMCFile(status);
    if (!file)
        return false;
    type = file->IsOneFilePerFrame() ? 1 : 0;
    return true;
}

bool ZevCache::GetNextTimeWithData(ZevTime current, ZevTime& next, int channel, ZevStatus* status) const
{
    Clear(status);
    ZevCacheMCFile* file = OpenMCFile(status);
    if (!file)
        return false;
    int found = 0;
    // Only -1 selects the search over all channels; any other value, negative ones included, is
    // passed to the back end as a channel. On failure next keeps its old value.
    const bool any = channel == -1 ? file->GetNextTimeWithData(ToMCTime(current), found)
                                   : file->GetNextTimeWithData(channel, ToMCTime(current), found);
    if (!any) {
        FailCode(status, ZevStatus::kUnknownError);
        return false;
    }
    next = FromMCTime(found);
    return true;
}

unsigned ZevCache::GetDataCount(int channel, ZevStatus* status) const
{
    Clear(status);
    // The detailed message is dropped on purpose of the call's null status: a wrong format, a
    // closed file, a bad channel and a channel without samples all end in the same unknown error.
    // GetChannelSampleCount instead succeeds with 0 for an empty channel.
    ZevCacheMCFile* file = OpenMCChannel(channel, nullptr);
    const int count = file ? file->GetChannelSampleCount(channel) : 0;
    if (count <= 0) {
        FailCode(status, ZevStatus::kUnknownError);
        return 0;
    }
    return unsigned(count);
}

bool ZevCache::GetDataTime(int channel, unsigned dataIndex, ZevTime& time, ZevStatus* status) const
{
    Clear(status);
    ZevCacheMCFile* file = OpenMCFile(status);
    if (!file)
        return false;
    int units = 0;
    // The index is tested before the cast to int, because 2147483648 and above don't fit and could
    // reach the back end as negative numbers.
    if (dataIndex > unsigned(INT32_MAX) || !file->GetChannelDataTime(channel, int(dataIndex), units)) {
        FailCode(status, ZevStatus::kUnknownError);
        return false;
    }
    time = FromMCTime(units);
    return true;
}

double ZevCache::GetSamplingFrameRate(ZevStatus* status) const
{
    Clear(status);
    switch (GetCacheFileFormat()) {
    case FormatPC2:
        return CanUsePC2(eRead, status) ? double(mPC2File->GetSampleRate()) : 0.0;
    case FormatMC: {
        ZevCacheMCFile* file = OpenMCFile(status);
        const int step = file ? file->GetSamplingStep() : 0;
        // The step is the number of 1/6000 s units per sample, so 250 gives 24 and 200 gives 30
        // frames per second. The test also keeps a missing file or a zero step out of the
        // division.
        return step > 0 ? 6000.0 / step : 0.0;
    }
    case FormatAlembic:
        return 0.0;
    default:
        Fail(status, kInvalidFormat);
        return 0.0;
    }
}

ZevTime ZevCache::GetCacheTimePerFrame(ZevStatus* status) const
{
    // The null status means a failed rate query shows up only as a zero time, with the caller's
    // status cleared.
    const double rate = GetSamplingFrameRate(nullptr);
    Clear(status);
    // The fraction is dropped, so 29.97 counts as 29 and the frame comes out slightly longer than
    // the true one. The negated test that follows also catches NaN, which a plain "less than 1"
    // would let through.
    const double frames = std::trunc(rate);
    // A rate past the 64-bit range still gives at least one tick.
    if (!(frames >= 1.0))
        return ZevTime(0);
    // The comparison is done in double before the cast, since converting a value too large for
    // int64_t is undefined.
    return ZevTime(frames >= double(ZevTime::kTicksPerSecond) ? 1 : ZevTime::kTicksPerSecond / int64_t(frames));
}

unsigned ZevCache::GetSampleCount(ZevStatus* status) const
{
    return CanUsePC2(eRead, status) ? unsigned(mPC2File->GetSampleCount()) : 0u;
}

// Each point holds three floats, so 100 points give 300 values. A 0 can mean a refusal or a file
// without points; the status tells them apart.
unsigned ZevCache::GetValuesPerSample(ZevStatus* status) const
{
    return CanUsePC2(eRead, status) ? unsigned(mPC2File->GetPointCount()) * 3u : 0u;
}

double ZevCache::GetStartFrame(ZevStatus* status) const
{
    return CanUsePC2(eRead, status) ? double(mPC2File->GetStartFrame()) : 0.0;
}

bool ZevCache::PrepareChannelData(bool prepare, ZevStatus* status)
{
    Clear(status);
    ZevCacheMCFile* file = OpenMCFile(status);
    if (!file)
        return false;
    Clear(status);
    file->PrepareChannelData(prepare);
    return true;
}

bool ZevCache::AddChannel(const char* name, int dataType, const char* interpretation, int& index,
                          ZevStatus* status)
{
    Clear(status);
    // Empty strings pass this test; only null pointers are refused. A refusal by the back end
    // returns false with the status clear.
    if (!name || !interpretation || !mMCFile) {
        FailCode(status, ZevStatus::kInvalidParameter);
        return false;
    }
    return mMCFile->AddChannel(name, interpretation, dataType, index);
}
