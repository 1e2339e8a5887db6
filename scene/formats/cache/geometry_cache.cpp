/*
 * Handles the lifetime, settings, file names and channel list of a geometry cache, and carries
 * them to and from its XML description. ReadDescription fills the settings and adds channels, and
 * WriteDescription sends the same state back out. Access by index goes through GetChannel, whose
 * null answer turns into a false or zero result. Queries about samples load the channel's times
 * first. Names of data files need a file access object, because the extension comes from it.
 */
#include "scene/formats/cache/geometry_cache.h"

#include "scene/formats/cache/cache_allocation.h"
#include "scene/formats/cache/cache_description.h"

#include <string>

// The block is tested before the object is built in it, since constructing at a null address is
// undefined. The new cache starts with a reference count of 0.
GeometryCache* GeometryCache::Create()
{
    void* block = ZevMalloc(sizeof(GeometryCache));
    return block ? new (block) GeometryCache() : nullptr;
}

GeometryCache::~GeometryCache()
{
    // The array holds bare pointers to channels made in AddChannel, so they must be destroyed one
    // by one; clearing it afterwards leaves no dangling pointers for the steps below.
    for (CacheChannel* channel : mChannels)
        CacheDestroy(channel);
    mChannels.Clear();
    // Passing null reuses the path that closes an open file before destroying the access object.
    SetFileAccess(nullptr);
    // A read-ahead reader still installed goes with the cache.
    CloseReadAheadReader();
}

void GeometryCache::Release()
{
    // The count starts at 0, so a cache nobody called AddRef on goes at the first Release (0 to
    // -1), just as one with a single reference does (1 to 0).
    if (--mReferences <= 0)
        CacheDestroy(this);
}

void GeometryCache::SetFileAccess(awCacheFileIO* access)
{
    // Giving the object already held changes nothing; without this test it would be destroyed and
    // then kept as a dangling pointer.
    if (mFileAccess && mFileAccess != access) {
        if (mFileAccess->IsOpen())
            mFileAccess->Close();
        CacheDestroy(mFileAccess);
    }
    mFileAccess = access;
}

// The cache type must be set beforehand, by ReadDescription or SetCacheType. On false the caller
// still owns the object. True means it was taken, whatever LoadAllTimes returned.
bool GeometryCache::SetPerFrameFileAccess(awCacheFileIO* access)
{
    if (mCacheType != kOneFilePerFrame)
        return false;
    SetFileAccess(access);
    LoadAllTimes();
    return true;
}

bool GeometryCache::IsPlainBaseName(const CacheWideString& name)
{
    // The two dot names contain no separator, so the search below would let them through.
    if (name.IsEmpty() || name == CacheWideString(u".") || name == CacheWideString(u".."))
        return false;
    // Both kinds of slash and the colon are refused on every platform: "a/b", "a\b" and "C:x"
    // fail, while "walk.01" passes.
    return name.Find(u'/') == CacheWideString::npos && name.Find(u'\\') == CacheWideString::npos &&
           name.Find(u':') == CacheWideString::npos;
}

// Plain joining with no separator added: "/tmp/" and "walk" give "/tmp/walk.xml", but "/tmp" would
// give "/tmpwalk.xml".
CacheWideString GeometryCache::DescriptionPath() const
{
    CacheWideString path(mDirectory);
    path.Append(mBaseName);
    path.Append(u".xml");
    return path;
}

CacheWideString GeometryCache::DataFilePath() const
{
    if (!mFileAccess)
        return CacheWideString();
    CacheWideString path(mDirectory);
    path.Append(mBaseName);
    path.Append(u'.');
    path.Append(mFileAccess->Extension());
    return path;
}

CacheWideString GeometryCache::FramePath(int32_t time) const
{
    // Besides needing the extension, this keeps the division and remainder below from dividing by
    // zero.
    if (!mFileAccess || mTimePerFrame <= 0)
        return CacheWideString();
    // With 250 ticks per frame, time 625 is frame 2 and tick 125, giving "Frame2Tick125."; time
    // 500 falls on a whole frame and gives just "Frame2.".
    const int32_t frame = time / mTimePerFrame;
    const int32_t tick = time % mTimePerFrame;
    std::string suffix = "Frame" + std::to_string(frame);
    if (tick > 0)
        suffix += "Tick" + std::to_string(tick);
    suffix += ".";
    CacheWideString path(mDirectory);
    path.Append(mBaseName);
    path.Append(CacheWideString(suffix.c_str(), CacheWideString::kUtf8));
    path.Append(mFileAccess->Extension());
    return path;
}

void GeometryCache::GetExtra(int index, CacheWideString& text) const
{
    if (index >= 0 && index < mExtras.Count())
        text = mExtras.At(index);
}

bool GeometryCache::ReadDescription(const CacheWideString& baseName, const CacheWideString& directory)
{
    // Both names are stored before any check because DescriptionPath builds from them, so they
    // stay changed even when the result is false.
    mDirectory = directory;
    mBaseName = baseName;
    if (!IsPlainBaseName(baseName))
        return false;
    CacheDescription description(DescriptionPath());
    if (!description.Read())
        return false;
    mBuffered = false;
    mCacheType = description.GetCacheType();
    mFormat = description.GetFormat();
    mTimePerFrame = description.GetTimePerFrame();
    // Nothing is cleared beforehand: extras and channels from the description join those already
    // held.
    for (int i = 0; i < description.GetExtraCount(); ++i) {
        CacheWideString extra;
        description.GetExtra(i, extra);
        mExtras.Append(extra);
    }
    for (int i = 0; i < description.GetChannelCount(); ++i) {
        const CacheChannelDescription& record = *description.GetChannel(i);
        int index = 0;
        // A record whose name is already taken is skipped whole, so the earlier channel keeps its
        // sampling settings and times.
        if (!AddChannel(record.name, record.interpretation, record.dataType, index))
            continue;
        CacheChannel* channel = mChannels[index];
        // Set on the channel directly, since SetChannelSamplingType would call LoadTimes for an
        // irregular one while the description is still being read.
        channel->SetSamplingType(record.samplingType);
        channel->SetSamplingRate(record.samplingRate);
        channel->SetStartTime(record.startTime);
        channel->SetEndTime(record.endTime);
    }
    return true;
}

bool GeometryCache::WriteDescription()
{
    // Buffered mode is switched off even if the write then fails; ReadDescription does so only
    // after a successful read.
    mBuffered = false;
    CacheDescription description(DescriptionPath());
    description.SetCacheType(mCacheType);
    description.SetFormat(mFormat);
    // GetTimeRange leaves these alone when there are no channels, so an empty cache is written
    // with the range 0 to 0.
    int32_t start = 0;
    int32_t end = 0;
    GetTimeRange(start, end);
    description.SetTimeRange(start, end);
    description.SetTimePerFrame(mTimePerFrame);
    description.SetVersion(CacheWideString(u"2.0"));
    for (int i = 0; i < mExtras.Count(); ++i)
        description.AddExtra(mExtras.At(i));
    for (const CacheChannel* channel : mChannels) {
        // The description takes the type before the interpretation, the reverse of this class's
        // own AddChannel.
        description.AddChannel(channel->GetName(), channel->GetType(), channel->GetInterpretation(),
                               channel->GetSamplingType(), channel->GetSamplingRate(), channel->GetStartTime(),
                               channel->GetEndTime());
    }
    return description.Write();
}

bool GeometryCache::AddChannel(const CacheWideString& name, const CacheWideString& interpretation, int32_t type,
                               int& index)
{
    // Taken before the new channel is appended, so with three channels the fourth gets index 3.
    // When the name is taken, index is still the count, not the position of the existing channel;
    // FindChannel gives that.
    index = mChannels.GetCount();
    int existing = 0;
    if (FindChannel(name, existing))
        return false;
    mChannels.Add(CacheCreate<CacheChannel>(name, interpretation, type));
    return true;
}

// Scans in order and stops at the first match; index is left untouched when there is none.
// AddChannel uses the same comparison to refuse duplicates.
bool GeometryCache::FindChannel(const CacheWideString& name, int& index) const
{
    for (int i = 0; i < mChannels.GetCount(); ++i) {
        if (mChannels[i]->NameEquals(name)) {
            index = i;
            return true;
        }
    }
    return false;
}

// The one bounds check behind the index accessors. The channel returned still belongs to the
// cache, which destroys it.
CacheChannel* GeometryCache::GetChannel(int index) const
{
    return index >= 0 && index < mChannels.GetCount() ? mChannels[index] : nullptr;
}

// On a bad index the output keeps its old value, as in the similar getters below;
// GetChannelSamplingRate differs and writes 0.
bool GeometryCache::GetChannelName(int index, CacheWideString& name) const
{
    const CacheChannel* channel = GetChannel(index);
    if (channel)
        name = channel->GetName();
    return channel != nullptr;
}

bool GeometryCache::GetChannelInterpretation(int index, CacheWideString& interpretation) const
{
    const CacheChannel* channel = GetChannel(index);
    if (channel)
        interpretation = channel->GetInterpretation();
    return channel != nullptr;
}

bool GeometryCache::GetChannelType(int index, int32_t& type) const
{
    const CacheChannel* channel = GetChannel(index);
    if (channel)
        type = channel->GetType();
    return channel != nullptr;
}

bool GeometryCache::IsChannelRegular(int index) const
{
    const CacheChannel* channel = GetChannel(index);
    return channel && channel->IsRegular();
}

bool GeometryCache::IsArrayChannel(int index) const
{
    const CacheChannel* channel = GetChannel(index);
    return channel && CacheChannel::IsArrayType(channel->GetType());
}

bool GeometryCache::GetChannelSamplingType(int index, int32_t& type) const
{
    const CacheChannel* channel = GetChannel(index);
    if (channel)
        type = channel->GetSamplingType();
    return channel != nullptr;
}

bool GeometryCache::SetChannelSamplingType(int index, int32_t type)
{
    CacheChannel* channel = GetChannel(index);
    if (!channel)
        return false;
    channel->SetSamplingType(type);
    // Switching to irregular loads the channel's times at once; the result is true whatever
    // LoadTimes returns.
    if (type == CacheChannel::kIrregular)
        LoadTimes(index);
    return true;
}

bool GeometryCache::GetChannelSamplingRate(int index, int32_t& rate) const
{
    const CacheChannel* channel = GetChannel(index);
    if (!channel || !channel->IsRegular()) {
        rate = 0;
        return false;
    }
    rate = channel->GetSamplingRate();
    return true;
}

// The rate is stored for an irregular channel too, though GetChannelSamplingRate reports 0 and
// false until the channel is regular.
bool GeometryCache::SetChannelSamplingRate(int index, int32_t rate)
{
    CacheChannel* channel = GetChannel(index);
    if (channel)
        channel->SetSamplingRate(rate);
    return channel != nullptr;
}

bool GeometryCache::GetChannelInterpolation(int index, int32_t& mode) const
{
    const CacheChannel* channel = GetChannel(index);
    if (channel)
        mode = channel->GetInterpolation();
    return channel != nullptr;
}

bool GeometryCache::SetChannelInterpolation(int index, int32_t mode)
{
    CacheChannel* channel = GetChannel(index);
    if (channel)
        channel->SetInterpolation(mode);
    return channel != nullptr;
}

bool GeometryCache::GetChannelStartTime(int index, int32_t& time) const
{
    const CacheChannel* channel = GetChannel(index);
    if (channel)
        time = channel->GetStartTime();
    return channel != nullptr;
}

bool GeometryCache::SetChannelStartTime(int index, int32_t time)
{
    CacheChannel* channel = GetChannel(index);
    if (channel)
        channel->SetStartTime(time);
    return channel != nullptr;
}

bool GeometryCache::GetChannelEndTime(int index, int32_t& time) const
{
    const CacheChannel* channel = GetChannel(index);
    if (channel)
        time = channel->GetEndTime();
    return channel != nullptr;
}

bool GeometryCache::SetChannelEndTime(int index, int32_t time)
{
    CacheChannel* channel = GetChannel(index);
    if (channel)
        channel->SetEndTime(time);
    return channel != nullptr;
}

uint32_t GeometryCache::GetChannelSampleCount(int index)
{
    // Checked first because the array is indexed directly below. A result of 0 can mean a bad
    // index or a channel without samples.
    if (!GetChannel(index))
        return 0;
    // The outcome is not checked, so the count covers whatever times the channel holds afterwards.
    LoadTimes(index);
    return mChannels[index]->SampleCount();
}

bool GeometryCache::GetChannelSampleTime(int index, uint32_t i, int32_t& time)
{
    if (!GetChannel(index))
        return false;
    LoadTimes(index);
    return mChannels[index]->SampleTime(i, time);
}

bool GeometryCache::GetChannelNextTime(int index, int32_t time, int32_t& next)
{
    if (!GetChannel(index))
        return false;
    LoadTimes(index);
    return mChannels[index]->NextTime(time, next);
}

bool GeometryCache::GetTimeRange(int32_t& start, int32_t& end) const
{
    if (mChannels.IsEmpty())
        return false;
    // Seeded from the first channel rather than 0: ranges 100 to 200 and 150 to 400 give 100 to
    // 400, where a zero seed would pull the start down to 0.
    start = mChannels[0]->GetStartTime();
    end = mChannels[0]->GetEndTime();
    for (const CacheChannel* channel : mChannels) {
        if (channel->GetStartTime() < start)
            start = channel->GetStartTime();
        if (channel->GetEndTime() > end)
            end = channel->GetEndTime();
    }
    return true;
}

// Only ever narrows: clipping to 250 to 500 turns 0 to 1000 into 250 to 500 and leaves 300 to 400
// as it is.
void GeometryCache::ClipTimeRange(int32_t start, int32_t end)
{
    for (CacheChannel* channel : mChannels) {
        if (channel->GetStartTime() < start)
            channel->SetStartTime(start);
        if (channel->GetEndTime() > end)
            channel->SetEndTime(end);
    }
}

bool GeometryCache::SmallestStart(int32_t& start) const
{
    int32_t end = 0;
    return GetTimeRange(start, end);
}

// One channel with samples is enough, and a cache without channels gives false. No times are
// loaded here, so the answer reflects what the channels hold now.
bool GeometryCache::ChannelHasSample() const
{
    for (const CacheChannel* channel : mChannels) {
        if (!channel->IsEmpty())
            return true;
    }
    return false;
}
