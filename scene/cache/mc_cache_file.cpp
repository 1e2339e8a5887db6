/*
 * Adapts one GeometryCache to the interface the point-cache object works with, turning UTF-8 text
 * into CacheWideString on the way in and back on the way out. Opening for reading loads the
 * description first, because it decides the data format and the layout. Opening for writing fixes
 * layout, ticks per frame and format; channels are then added, samples are written between
 * BeginWrite and EndWrite for a time, and Finish writes the description. The data files themselves
 * are handled by an awCacheFileIffIO object that is handed to the cache.
 */
#include "scene/cache/mc_cache_file.h"

#include "scene/cache/cache_conversions.h"
#include "scene/formats/cache/cache_allocation.h"
#include "scene/formats/cache/cache_file_iff_io.h"

namespace {

// A null text is replaced by an empty string before the constructor sees it.
CacheWideString FromUtf8(const char* text) { return CacheWideString(text ? text : "", CacheWideString::kUtf8); }

// Utf8Text is called on a local copy, so the caller's const text is not touched.
ZevString ToZevString(const CacheWideString& text)
{
    CacheWideString copy(text);
    return ZevString(copy.Utf8Text());
}

ZevCacheMCFile* NewMCCacheFile() { return new MCCacheFile(); }

// Adapts ConvertPC2ToMCCache to the hook's signature: the flag picks the layout constant and the
// sampling step is passed on as ticks per frame. The opposite conversion fits its hook as it is
// and needs no wrapper.
bool ConvertPC2ToMCCacheForCacheObject(const char* pc2Path, const char* folder, const char* name,
                                         bool oneFilePerFrame, const char* extension, int samplingStep)
{
    return ConvertPC2ToMCCache(pc2Path, folder, name,
                                 oneFilePerFrame ? MCCacheFile::kLayoutOneFilePerFrame : MCCacheFile::kLayoutOneFile,
                                 extension, samplingStep);
}

} // namespace

void MCCacheFile::Install()
{
    ZevSetCacheMCFileFactory(&NewMCCacheFile);
    ZevSetCacheConverters(&ConvertPC2ToMCCacheForCacheObject, &ConvertMCCacheToPC2);
}

MCCacheFile::MCCacheFile() : mCache(GeometryCache::Create()) {}

// The cache came from GeometryCache::Create and is given back with Release, not delete. Copying is
// disabled so that two objects cannot release the same cache.
MCCacheFile::~MCCacheFile() { mCache->Release(); }

bool MCCacheFile::OpenForRead(const char* baseName, const char* directory)
{
    // The description has to be read first: the format for the data-file object and the cache type
    // tested below are asked of the cache after it.
    if (!mCache->ReadDescription(FromUtf8(baseName), FromUtf8(directory)))
        return false;
    mCache->SetFileAccess(CacheCreate<awCacheFileIffIO>(awCacheFileIO::kRead, mCache->GetFormat()));
    switch (mCache->GetCacheType()) {
    case GeometryCache::kOneFile:
        return mCache->GetFileAccess()->Open(mCache->DataFilePath());
    // Each frame has its own file, so there is no single data file to open at this point.
    case GeometryCache::kOneFilePerFrame:
        return true;
    default:
        return false;
    }
}

bool MCCacheFile::OpenForWrite(const char* directory, const char* baseName, int layout, const char* format,
                                 int ticksPerFrame)
{
    const CacheWideString base = FromUtf8(baseName);
    mCache->SetDirectory(FromUtf8(directory));
    mCache->SetBaseName(base);
    if (layout != kLayoutOneFile && layout != kLayoutOneFilePerFrame)
        return false;
    // Names that climb out of the folder, and frame names that divide by
    // nothing, are refused before anything is written.
    if (!GeometryCache::IsPlainBaseName(base) || ticksPerFrame <= 0)
        return false;
    mCache->SetCacheType(layout == kLayoutOneFile ? GeometryCache::kOneFile : GeometryCache::kOneFilePerFrame);
    mCache->SetTimePerFrame(ticksPerFrame);
    const CacheWideString formatText = FromUtf8(format);
    mCache->SetFileAccess(CacheCreate<awCacheFileIffIO>(awCacheFileIO::kWrite, formatText));
    mCache->SetFormat(formatText);
    // The per-frame layout has no common file to start, so success here means only that the
    // settings were accepted. The single-file layout opens its file and writes the header at once,
    // and a failure of either step makes the whole call fail.
    if (mCache->GetCacheType() == GeometryCache::kOneFilePerFrame)
        return true;
    awCacheFileIO* access = mCache->GetFileAccess();
    return access->Open(mCache->DataFilePath()) && access->WriteHeader(CacheWideString(u"0.1"), 0, 1);
}

// The sampling step serves as ticks per frame, so OpenForWrite refuses a step of 0 or less.
bool MCCacheFile::Create(const char* folder, const char* name, bool oneFilePerFrame, const char* extension,
                           int samplingStep)
{
    return OpenForWrite(folder, name, oneFilePerFrame ? kLayoutOneFilePerFrame : kLayoutOneFile, extension,
                        samplingStep);
}

bool MCCacheFile::AddChannel(const char* name, const char* interpretation, int dataType, int& index)
{
    return mCache->AddChannel(FromUtf8(name), FromUtf8(interpretation), dataType, index);
}

bool MCCacheFile::GetChannelIndex(const char* name, int& index) const
{
    return mCache->FindChannel(FromUtf8(name), index);
}

bool MCCacheFile::GetChannelName(int index, ZevString& name) const
{
    CacheWideString text;
    if (!mCache->GetChannelName(index, text))
        return false;
    name = ToZevString(text);
    return true;
}

bool MCCacheFile::GetChannelInterpretation(int index, ZevString& interpretation) const
{
    CacheWideString text;
    if (!mCache->GetChannelInterpretation(index, text))
        return false;
    interpretation = ToZevString(text);
    return true;
}

bool MCCacheFile::GetChannelDataType(int index, int& dataType) const
{
    // The cache answers into a local and the caller's variable is assigned only on success, so a
    // failed query leaves it as it was. The time and point-count queries below work the same way.
    int32_t type = 0;
    if (!mCache->GetChannelType(index, type))
        return false;
    dataType = type;
    return true;
}

bool MCCacheFile::GetChannelSamplingStep(int index, int& step) const
{
    int32_t rate = 0;
    const bool regular = mCache->GetChannelSamplingRate(index, rate);
    // Unlike its neighbours, this getter assigns the output even when it answers false; the value
    // is then 0 unless the cache stored a rate.
    step = rate;
    return regular;
}

bool MCCacheFile::GetChannelStartTime(int index, int& time) const
{
    int32_t value = 0;
    if (!mCache->GetChannelStartTime(index, value))
        return false;
    time = value;
    return true;
}

bool MCCacheFile::GetChannelEndTime(int index, int& time) const
{
    int32_t value = 0;
    if (!mCache->GetChannelEndTime(index, value))
        return false;
    time = value;
    return true;
}

int MCCacheFile::GetChannelSampleCount(int index) const
{
    const uint32_t count = mCache->GetChannelSampleCount(index);
    // The cache counts in 32 unsigned bits, so a count above INT32_MAX is capped instead of
    // turning negative: 3000000000 is reported as 2147483647.
    return count > uint32_t(INT32_MAX) ? INT32_MAX : int(count);
}

bool MCCacheFile::GetChannelDataTime(int index, int n, int& time) const
{
    int32_t value = 0;
    // A negative n has to be stopped before the cast, which would turn -1 into sample 4294967295.
    if (n < 0 || !mCache->GetChannelSampleTime(index, uint32_t(n), value))
        return false;
    time = value;
    return true;
}

bool MCCacheFile::GetNextTimeWithData(int index, int time, int& next) const
{
    int32_t value = 0;
    if (!mCache->GetChannelNextTime(index, time, value))
        return false;
    next = value;
    return true;
}

// Asks the cache as a whole, where the overload above looks at one channel.
bool MCCacheFile::GetNextTimeWithData(int time, int& next) const
{
    int32_t value = 0;
    if (!mCache->NextTimeAfter(time, value))
        return false;
    next = value;
    return true;
}

bool MCCacheFile::GetChannelPointCount(int index, int time, unsigned& count) const
{
    uint32_t value = 0;
    if (!mCache->ReadSize(index, time, value))
        return false;
    count = value;
    return true;
}

bool MCCacheFile::ReadChannel(int index, int time, void* buffer, unsigned& pointCount)
{
    uint32_t read = 0;
    // pointCount goes in as the count the caller asks for and comes back as the number read; on
    // failure it keeps the caller's value.
    if (!mCache->ReadData(index, time, pointCount, buffer, read))
        return false;
    pointCount = read;
    return true;
}

bool MCCacheFile::Write(int index, int time, const void* values, unsigned pointCount)
{
    return mCache->WriteData(index, time, values, pointCount);
}

bool MCCacheFile::GetFileName(int n, ZevString& name) const
{
    CacheWideString text;
    if (!mCache->GetFileName(n, text))
        return false;
    name = ToZevString(text);
    return true;
}

bool MCCacheFile::PrepareChannelData(bool prepare)
{
    // The option is set before the call that loads the times, and that call is made for false as
    // well as for true.
    mCache->SetLoadOption(prepare);
    return mCache->LoadAllTimes();
}

ZevString MCCacheFile::GetDirectory() const { return ToZevString(mCache->GetDirectory()); }

ZevString MCCacheFile::GetBaseName() const { return ToZevString(mCache->GetBaseName()); }

bool MCCacheFile::UsePerFrameFileAccess()
{
    auto* access = CacheCreate<awCacheFileIffIO>(awCacheFileIO::kWrite, mCache->GetFormat());
    // The cache takes the new object over only when it accepts it. After a refusal it still
    // belongs to this method and has to be destroyed here, or it would leak.
    if (mCache->SetPerFrameFileAccess(access))
        return true;
    CacheDestroy(access);
    return false;
}

// The two indices are independent, so a channel may sit at different positions in the source and
// the target.
bool MCCacheFile::CopySample(MCCacheFile& source, int sourceIndex, MCCacheFile& target, int targetIndex,
                               int time)
{
    return GeometryCache::CopySample(*source.mCache, sourceIndex, *target.mCache, targetIndex, time, false);
}
