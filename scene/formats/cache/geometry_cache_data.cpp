// Writing, exact reading, time enumeration, file names and copying of the
// geometry cache.
#include "scene/formats/cache/geometry_cache.h"

#include "scene/formats/cache/cache_path.h"
#include "scene/formats/cache/file_transport_registry.h"

#include <cerrno>
#include <cstdlib>

namespace {

// atol without its overflow: text that is not a number counts as 0.
int64_t GeometryCacheTextNumber(const CacheWideString& text)
{
    CacheWideString copy(text);
    errno = 0;
    // Parsing stops at the first character that is not part of a number, so "12abc" gives 12. Text
    // too long for 64 bits comes back as the largest or smallest long long, and the next line
    // clamps that to 32 bits.
    const long long value = std::strtoll(copy.Utf8Text(), nullptr, 10);
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : value;
}

} // namespace

bool GeometryCache::CanReadFiles() const
{
    // Reading through a write-mode object would reopen, and so empty, the
    // files it looks at.
    return mFileAccess && mFileAccess->GetMode() == awCacheFileIO::kRead;
}

// Opens the block that WriteData fills and EndWriteTime closes. With one file per frame it also
// opens that frame's file. With a single file the access object must already be open, because
// nothing here opens it.
bool GeometryCache::BeginWriteTime(int32_t time)
{
    if (!mFileAccess)
        return false;
    // A frame file covers a single time, so its header gets the same value as start and end.
    if (mCacheType == kOneFilePerFrame && mFileAccess->Open(FramePath(time)))
        mFileAccess->WriteHeader(CacheWideString(u"0.1"), time, time);
    if (!mFileAccess->IsOpen())
        return false;
    mFileAccess->BeginBlock();
    // The time goes into the block for the single-file layout alone; in the per-frame layout the
    // file name carries it, and ListFrameFiles reads it back from there.
    if (mCacheType == kOneFile)
        return mFileAccess->WriteTime(time);
    return true;
}

// Records the sample in the channel first and writes it to the file second, so a false result from
// the file part does not undo the channel's new time. For file layouts it must run between
// BeginWriteTime and EndWriteTime.
bool GeometryCache::WriteData(int index, int32_t time, const void* data, uint32_t count)
{
    CacheChannel* channel = GetChannel(index);
    if (!channel)
        return false;
    if (mBuffered)
        channel->StoreSample(const_cast<void*>(data), count, true, time, true);
    else
        channel->AddTime(time);
    // Without a file layout the cache lives in memory, and the channel update above was the whole
    // job.
    if (mCacheType == kTypeNotSet)
        return true;
    if (!mFileAccess || !mFileAccess->IsOpen())
        return false;
    // The name has to precede the array: readers find a channel by name and then expect its size
    // and data.
    if (!mFileAccess->WriteChannelName(channel->GetName()))
        return false;
    switch (channel->GetType()) {
    case CacheChannel::kDoubleArray:
        return mFileAccess->WriteDoubleArray(static_cast<const double*>(data), count);
    case CacheChannel::kDoubleVectorArray:
        return mFileAccess->WriteDoubleVectorArray(static_cast<const double*>(data), count);
    case CacheChannel::kInt32Array:
        return mFileAccess->WriteIntArray(static_cast<const int32_t*>(data), count);
    case CacheChannel::kFloatArray:
        return mFileAccess->WriteFloatArray(static_cast<const float*>(data), count);
    case CacheChannel::kFloatVectorArray:
        return mFileAccess->WriteFloatVectorArray(static_cast<const float*>(data), count);
    default:
        return false;
    }
}

// Ends the block of BeginWriteTime. A frame file is finished after one block and is closed; the
// single file stays open for the next time.
void GeometryCache::EndWriteTime()
{
    if (!mFileAccess || !mFileAccess->IsOpen())
        return;
    mFileAccess->EndBlock();
    if (mCacheType == kOneFilePerFrame)
        mFileAccess->Close();
}

// Does nothing for the single-file layout, whose file must stay open because LocateChannel seeks
// in it and does not reopen it.
void GeometryCache::CloseFrameFile(awCacheFileIO* access) const
{
    if (mCacheType == kOneFilePerFrame && access && access->IsOpen())
        access->Close();
}

// Positions the access object on the channel's data at a time. After true the caller reads, then
// calls EndBlockRead; after either result it calls CloseFrameFile, since a frame file can be open
// even when the channel was not found in it.
bool GeometryCache::LocateChannel(CacheChannel& channel, int32_t time)
{
    if (!CanReadFiles())
        return false;
    if (mCacheType == kOneFile) {
        int32_t found = 0;
        return mFileAccess->IsOpen() && mFileAccess->SeekBlock(time, found) &&
               mFileAccess->FindChannel(channel.GetName());
    }
    if (mCacheType == kOneFilePerFrame)
        return mFileAccess->Open(FramePath(time)) && mFileAccess->FindNextBlock() &&
               mFileAccess->FindChannel(channel.GetName());
    return false;
}

bool GeometryCache::HasDataAt(int index, int32_t time)
{
    CacheChannel* channel = GetChannel(index);
    if (!channel)
        return false;
    // In buffered mode the answer comes from memory alone; a sample that exists just in the file
    // counts as absent.
    if (mBuffered) {
        int position = 0;
        return channel->FindBuffered(time, position);
    }
    const bool found = LocateChannel(*channel, time);
    if (found)
        mFileAccess->EndBlockRead();
    CloseFrameFile(mFileAccess);
    return found;
}

// Finds how many elements a reader must allocate for a time, including a time between samples. On
// failure in file mode count keeps its old value.
bool GeometryCache::ReadSize(int index, int32_t time, uint32_t& count)
{
    CacheChannel* channel = GetChannel(index);
    if (!channel)
        return false;
    if (mBuffered) {
        void* data = nullptr;
        return channel->BufferedData(time, data, count);
    }
    LoadTimes(index);
    // A time without a sample borrows the size of the sample before it, or of the first one. With
    // samples at 10 and 20, time 15 uses 10 and time 5 also uses 10.
    int32_t effective = time;
    if (!channel->HasTime(time) && !channel->PreviousTime(time, effective))
        effective = channel->GetStartTime();
    const bool found = LocateChannel(*channel, effective);
    if (found) {
        count = mFileAccess->ReadSize();
        mFileAccess->EndBlockRead();
    }
    CloseFrameFile(mFileAccess);
    return found;
}

// Mirrors the type switch in WriteData, so a new array type has to be added to both. The buffer
// must have room for count elements of the given type.
bool GeometryCache::ReadChannelData(awCacheFileIO& access, int32_t type, uint32_t count, void* buffer)
{
    switch (type) {
    case CacheChannel::kDoubleArray:
        return access.ReadDoubleArray(static_cast<double*>(buffer), count);
    case CacheChannel::kDoubleVectorArray:
        return access.ReadDoubleVectorArray(static_cast<double*>(buffer), count);
    case CacheChannel::kInt32Array:
        return access.ReadIntArray(static_cast<int32_t*>(buffer), count);
    case CacheChannel::kFloatArray:
        return access.ReadFloatArray(static_cast<float*>(buffer), count);
    case CacheChannel::kFloatVectorArray:
        return access.ReadFloatVectorArray(static_cast<float*>(buffer), count);
    default:
        return false;
    }
}

// Reads a sample stored at precisely this time, with no blending. False can still come with a
// nonzero read: if 100 elements are stored and 80 are asked for, read is 100 and the caller can
// see the mismatch.
bool GeometryCache::ReadExact(int index, int32_t time, uint32_t count, void* buffer, uint32_t& read)
{
    read = 0;
    CacheChannel* channel = GetChannel(index);
    if (!channel || time < channel->GetStartTime() || time > channel->GetEndTime())
        return false;
    if (mBuffered) {
        // The caller's block receives a copy: the buffer keeps its own.
        void* data = nullptr;
        if (!channel->BufferedData(time, data, read))
            return false;
        return read == count && channel->CopyBufferedData(buffer, count, time);
    }
    if (!LocateChannel(*channel, time)) {
        CloseFrameFile(mFileAccess);
        return false;
    }
    // The size sits in front of the data, so it has to be read first.
    read = mFileAccess->ReadSize();
    // A count other than the stored one only consumes the data chunk.
    const bool ok = ReadChannelData(*mFileAccess, channel->GetType(), count, buffer) && read == count;
    mFileAccess->EndBlockRead();
    CloseFrameFile(mFileAccess);
    return ok;
}

bool GeometryCache::ReadData(int index, int32_t time, uint32_t count, void* buffer, uint32_t& read)
{
    // Interpolate runs just when the exact read fails, and resolves times before the first, after
    // the last or between samples.
    return ReadExact(index, time, count, buffer, read) || Interpolate(index, time, count, buffer, read);
}

// The caller owns the block and releases it with ZevFree. Null means a bad index, a type that is
// not an array, or a size over kMaxSampleBytes.
void* GeometryCache::AllocateSampleBuffer(int index, uint32_t count) const
{
    const CacheChannel* channel = GetChannel(index);
    if (!channel || !CacheChannel::IsArrayType(channel->GetType()))
        return nullptr;
    // The product is taken in 64 bits so that a large count cannot wrap around and slip under the
    // limit.
    const uint64_t bytes = uint64_t(count) * uint64_t(CacheChannel::ElementSize(channel->GetType()));
    if (bytes > kMaxSampleBytes)
        return nullptr;
    // An empty sample still gets one byte, which keeps null reserved for failure.
    return ZevMalloc(bytes > 0 ? size_t(bytes) : 1);
}

// Opens each listed frame file to see whether it holds the channel. A file that does not open is
// skipped without failing the whole load; false means the access object cannot read.
bool GeometryCache::LoadFrameTimes(CacheChannel& channel, const ZevArray<int32_t>& listed)
{
    for (int32_t time : listed) {
        if (!CanReadFiles())
            return false;
        if (!mFileAccess->Open(FramePath(time)))
            continue;
        if (mFileAccess->FindNextBlock() && mFileAccess->FindChannel(channel.GetName()))
            channel.AddTime(time);
        mFileAccess->Close();
    }
    return true;
}

bool GeometryCache::ScanOneFileTimes(CacheChannel* only)
{
    // Rewinding makes the scan start at the first block wherever earlier reads left the file.
    if (!CanReadFiles() || !mFileAccess->IsOpen() || !mFileAccess->Rewind())
        return false;
    while (mFileAccess->FindNextBlock()) {
        int32_t time = 0;
        if (mFileAccess->ReadTime(time) && mFileAccess->FindChannel(only->GetName()))
            only->AddTime(time);
        // Each block is closed, whether or not it held the channel, before the search for the next
        // one.
        mFileAccess->EndBlockRead();
    }
    return true;
}

// Fills in the times of an irregular channel on first need. Having no times is the sole mark of
// "not loaded yet", so a loaded channel returns at once, and a channel found in no file is looked
// up again at the next call.
bool GeometryCache::LoadTimes(int index)
{
    CacheChannel* channel = GetChannel(index);
    if (!channel || channel->IsRegular() || !channel->IsEmpty())
        return true;
    if (mCacheType == kOneFilePerFrame) {
        ZevArray<int32_t> listed;
        return ListFrameFiles(listed) && LoadFrameTimes(*channel, listed);
    }
    if (mCacheType == kOneFile)
        return ScanOneFileTimes(channel);
    return true;
}

bool GeometryCache::LoadAllTimes()
{
    // The directory is listed at most once and the list is shared by the channels, because listing
    // does not depend on the channel.
    ZevArray<int32_t> listed;
    bool listedOnce = false;
    bool ok = true;
    for (CacheChannel* channel : mChannels) {
        if (channel->IsRegular() || !channel->IsEmpty())
            continue;
        if (mCacheType == kOneFilePerFrame) {
            if (!listedOnce) {
                if (!ListFrameFiles(listed))
                    return false;
                listedOnce = true;
            }
            // The call stands before "&& ok" so that one failed channel does not stop the others
            // from loading.
            ok = LoadFrameTimes(*channel, listed) && ok;
        } else if (mCacheType == kOneFile && !ScanOneFileTimes(channel)) {
            return false;
        }
    }
    return ok;
}

// Recovers times from file names, in directory order and unsorted. With base name "ball" and 100
// time units per frame, "ballFrame12Tick5" gives 12 * 100 + 5 = 1205, and "ballFrame12" gives
// 1200.
bool GeometryCache::ListFrameFiles(ZevArray<int32_t>& times) const
{
    times.Clear();
    CacheWideString directory(mDirectory);
    directory.ReplaceAll(CacheWideString(u"/"), CacheWideString(u"\\"));
    FileTransportHandle* handle = FileTransportRegistry::Instance().OpenFile(directory.Utf8Text());
    if (!handle)
        return false;
    CacheWideStringList entries;
    const bool listed = handle->IsValid() && handle->List(entries, false).code == FileTransportStatus::kSuccess;
    // The handle's memory goes back through ZevFree, which runs no destructor, so the destructor
    // is called by hand before it.
    handle->~FileTransportHandle();
    ZevFree(handle);
    if (!listed)
        return false;
    int32_t low = 0;
    int32_t high = 0;
    GetTimeRange(low, high);
    CacheWideString prefix(mBaseName);
    prefix.Append(u"Frame");
    for (int i = 0; i < entries.Count(); ++i) {
        const CacheWideString& entry = entries.At(i);
        if (entry == CacheWideString(u".") || entry == CacheWideString(u".."))
            continue;
        const CacheWideString base = CachePath(entry, u'/').GetBaseName();
        if (base.Length() < prefix.Length() || base.Substring(0, prefix.Length()) != prefix)
            continue;
        const CacheWideString rest = base.Substring(prefix.Length());
        const uint32_t tick = rest.Find(u"Tick");
        const CacheWideString frameText = tick == CacheWideString::npos ? rest : rest.Substring(0, tick);
        // The 4 skips the letters of "Tick".
        const int64_t ticks = tick == CacheWideString::npos ? 0 : GeometryCacheTextNumber(rest.Substring(tick + 4));
        const int64_t time = GeometryCacheTextNumber(frameText) * int64_t(mTimePerFrame) + ticks;
        // The range test is done in 64 bits, before the cast, so a time outside 32 bits is dropped
        // instead of wrapping into range.
        if (time >= low && time <= high)
            times.Add(int32_t(time));
    }
    return true;
}

// Finds the smallest time after the given one over all channels. Since time is passed by value,
// callers may pass one variable for both arguments. With channels at 10, 30 and at 20, the step
// from 10 goes to 20.
bool GeometryCache::StepAfter(int32_t time, int32_t& next) const
{
    bool found = false;
    for (const CacheChannel* channel : mChannels) {
        int32_t candidate = 0;
        if (channel->NextTime(time, candidate) && (!found || candidate < next)) {
            next = candidate;
            found = true;
        }
    }
    return found;
}

bool GeometryCache::NextTimeAfter(int32_t time, int32_t& next)
{
    LoadAllTimes();
    return StepAfter(time, next);
}

// The counterpart of NextTimeAfter: it keeps the largest of the channels' earlier times. When
// there is none, previous is left as it was.
bool GeometryCache::PreviousTimeBefore(int32_t time, int32_t& previous)
{
    LoadAllTimes();
    bool found = false;
    for (const CacheChannel* channel : mChannels) {
        int32_t candidate = 0;
        if (channel->PreviousTime(time, candidate) && (!found || candidate > previous)) {
            previous = candidate;
            found = true;
        }
    }
    return found;
}

int GeometryCache::GetFileCount()
{
    if (mCacheType == kOneFile)
        return 2;
    if (mCacheType != kOneFilePerFrame)
        return 0;
    LoadAllTimes();
    int32_t time = 0;
    if (!SmallestStart(time) || !ChannelHasSample())
        return 0;
    // Counts distinct times, starting with the earliest, and adds one for the description file.
    // Channels at 10, 20 and at 20, 30 share time 20, so the result is 3 + 1 = 4.
    int count = 1;
    while (StepAfter(time, time))
        ++count;
    return count + 1;
}

// Condenses the state that decides the order of frame times, so that GetFileName can tell whether
// its saved position still applies. Channel order matters because each value is mixed into the
// result of the previous ones.
uint64_t GeometryCache::SamplingSignature() const
{
    uint64_t signature = 1469598103934665603ull ^ uint64_t(mChannels.GetCount());
    const auto mix = [&signature](int64_t value) {
        signature ^= uint64_t(value);
        signature *= 1099511628211ull;
    };
    for (const CacheChannel* channel : mChannels) {
        mix(channel->GetStartTime());
        mix(channel->GetEndTime());
        mix(channel->GetSamplingRate());
        mix(channel->GetSamplingType());
        mix(channel->SampleCount());
    }
    return signature;
}

// Index 0 is the description file. In the per-frame layout index n is the file of the n-th
// distinct time, counted from 1.
bool GeometryCache::GetFileName(int index, CacheWideString& name)
{
    if (mCacheType == kOneFile) {
        if (index == 0)
            name = DescriptionPath();
        else if (index == 1)
            name = DataFilePath();
        return index == 0 || index == 1;
    }
    if (mCacheType != kOneFilePerFrame || index < 0)
        return false;
    if (index == 0) {
        name = DescriptionPath();
        return true;
    }
    LoadAllTimes();
    int32_t time = 0;
    if (!SmallestStart(time) || !ChannelHasSample())
        return false;
    int at = 1;
    // Taken after LoadAllTimes, since loading changes the sample counts that go into it.
    const uint64_t signature = SamplingSignature();
    // Steps go forward only, so the saved position helps for the same or a later index. After
    // index 5, index 6 costs one step, while index 3 starts again from the earliest time.
    if (signature == mNameCursorSignature && mNameCursorIndex >= 1 && mNameCursorIndex <= index) {
        at = mNameCursorIndex;
        time = mNameCursorTime;
    }
    for (; at < index; ++at) {
        if (!StepAfter(time, time))
            return false;
    }
    mNameCursorIndex = at;
    mNameCursorTime = time;
    mNameCursorSignature = signature;
    name = FramePath(time);
    return true;
}

bool GeometryCache::CopyChannelsTo(GeometryCache& other)
{
    for (int i = 0; i < mChannels.GetCount(); ++i) {
        // Times must be loaded before CopyTimes, or an irregular channel that was not read yet
        // would be copied without them.
        LoadTimes(i);
        const CacheChannel& channel = *mChannels[i];
        int index = 0;
        if (!other.AddChannel(channel.GetName(), channel.GetInterpretation(), channel.GetType(), index))
            return false;
        CacheChannel& copy = *other.mChannels[index];
        copy.SetStartTime(channel.GetStartTime());
        copy.SetEndTime(channel.GetEndTime());
        copy.SetSamplingRate(channel.GetSamplingRate());
        copy.SetSamplingType(channel.GetSamplingType());
        copy.CopyTimes(channel);
    }
    // Extras are appended to those the other cache already has. Sample data is not copied here;
    // CopySample does that.
    for (int i = 0; i < mExtras.Count(); ++i)
        other.mExtras.Append(mExtras.At(i));
    return true;
}

// Carries one sample across through a temporary block. With fallBack, a time lacking a sample
// takes its size from the previous one and its values from ReadData's interpolation. For a target
// with files, BeginWriteTime must have opened the block.
bool GeometryCache::CopySample(GeometryCache& source, int sourceIndex, GeometryCache& target, int targetIndex,
                               int32_t time, bool fallBack)
{
    uint32_t count = 0;
    if (!fallBack || source.HasDataAt(sourceIndex, time)) {
        if (!source.HasDataAt(sourceIndex, time) || !source.ReadSize(sourceIndex, time, count))
            return false;
    } else {
        int32_t previous = 0;
        if (!source.PreviousTimeBefore(time, previous) || !source.ReadSize(sourceIndex, previous, count))
            return false;
    }
    const CacheChannel* from = source.GetChannel(sourceIndex);
    const CacheChannel* to = target.GetChannel(targetIndex);
    // The block passes from reader to writer as raw memory, so both channels must agree on the
    // element type.
    if (!from || !to || from->GetType() != to->GetType() || !CacheChannel::IsArrayType(from->GetType()))
        return false;
    void* block = source.AllocateSampleBuffer(sourceIndex, count);
    if (!block)
        return false;
    uint32_t read = 0;
    bool written = false;
    // An empty or partial read is not written.
    if (source.ReadData(sourceIndex, time, count, block, read) && read != 0 && read == count)
        written = target.WriteData(targetIndex, time, block, count);
    ZevFree(block);
    return written;
}

bool GeometryCache::CopySampleByName(GeometryCache& source, const CacheWideString& sourceName, GeometryCache& target,
                                     const CacheWideString& targetName, int32_t time, bool fallBack)
{
    int sourceIndex = 0;
    int targetIndex = 0;
    if (!source.FindChannel(sourceName, sourceIndex) || !target.FindChannel(targetName, targetIndex))
        return false;
    return CopySample(source, sourceIndex, target, targetIndex, time, fallBack);
}
