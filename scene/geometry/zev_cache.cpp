/*
 * Gives one interface to three kinds of cache file, each handled by a backend object that a
 * registered factory makes. The format property picks the backend: an open resolves the file name,
 * creates the backend and keeps it in a member only once it is ready, except for the Alembic
 * reader, which is stored first and removed on failure. The cache owns these objects and deletes
 * them on close or destruction. A description cache being written must end its samples and be
 * finished before deletion, so both ways out follow that order. Conversions go through registered
 * functions and do not need the cache to be open.
 */
#include "scene/geometry/zev_cache.h"

#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_path.h"
#include "scene/geometry/zev_cache_backends.h"
#include "scene/geometry/zev_cache_status.h"
#include "scene/model/zev_class_property.h"

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace zev_cache_status;

namespace {

using Type = ZevBuiltInDataType;

// Shared by all caches in the process and null until set. Opening a format whose factory is null
// fails.
ZevPointCacheFactory gPointCacheFactory = nullptr;
ZevCacheMCFileFactory gMCFileFactory = nullptr;
ZevCacheAlembicReaderFactory gAlembicReaderFactory = nullptr;
ZevCachePC2ToMCConverter gPC2ToMC = nullptr;
ZevCacheMCToPC2Converter gMCToPC2 = nullptr;

// 2 to the power -52: rates below it cannot make a sampling step.
const double kSmallestRate = 2.220446049250313e-16;
const int kMCUnitsPerSecond = 6000;

ZevString Slashed(const ZevString& name)
{
    ZevString text(name);
    text.ReplaceAllChars('\\', '/');
    return text;
}

// False for null and for names that start with exactly "pipe:"; an ordinary path gives true.
bool Refers(const char* name) { return name && std::strncmp(name, "pipe:", 5) != 0; }

// Whole 1/6000 s units between samples at the rate; 0 for a rate too slow
// or too fast to give a step of at least one unit in 32 bits.
int SamplingStep(double rate)
{
    // 24 frames a second give 6000 / 24 = 250 units, and 29.97 gives 200 after the fraction is
    // cut. At 7000 the result is below one unit, hence 0.
    const double step = std::trunc(kMCUnitsPerSecond / rate);
    return step >= 1.0 && step <= double(INT32_MAX) ? int(step) : 0;
}

// The step of a rate, or 0 after the message.
int CheckedStep(double rate, ZevStatus* status)
{
    // The lower limit is tested first, which keeps zero and negative rates out of the division.
    const int step = rate < kSmallestRate ? 0 : SamplingStep(rate);
    if (step == 0)
        Fail(status, kInvalidRate);
    return step;
}

// Without a dot, as the description backend and converter take it, unlike the ".pc2" style passed
// to Joined.
const char* MCExtension(int fileWidth) { return fileWidth != 0 ? "mcx" : "mcc"; }

// The folder gets its closing slash here, so Joined can simply put the parts one after another.
void SplitName(const ZevString& absolute, ZevString& folder, ZevString& base)
{
    folder = ZevPathUtils::GetFolderName(absolute.Buffer());
    folder += "/";
    base = ZevPathUtils::GetFileName(absolute.Buffer(), false);
}

ZevString Joined(const ZevString& folder, const ZevString& base, const char* extension)
{
    ZevString path(folder);
    path += base;
    path += extension;
    return path;
}

} // namespace

void ZevSetPointCacheFactory(ZevPointCacheFactory factory) { gPointCacheFactory = factory; }
ZevPointCacheFactory ZevGetPointCacheFactory() { return gPointCacheFactory; }
void ZevSetCacheMCFileFactory(ZevCacheMCFileFactory factory) { gMCFileFactory = factory; }
ZevCacheMCFileFactory ZevGetCacheMCFileFactory() { return gMCFileFactory; }
void ZevSetCacheAlembicReaderFactory(ZevCacheAlembicReaderFactory factory) { gAlembicReaderFactory = factory; }
ZevCacheAlembicReaderFactory ZevGetCacheAlembicReaderFactory() { return gAlembicReaderFactory; }

// Both are replaced together, so passing null for one takes that converter away and its conversion
// fails from then on.
void ZevSetCacheConverters(ZevCachePC2ToMCConverter pc2ToMC, ZevCacheMCToPC2Converter mcToPC2)
{
    gPC2ToMC = pc2ToMC;
    gMCToPC2 = mcToPC2;
}

ZevCachePC2ToMCConverter ZevGetCachePC2ToMCConverter() { return gPC2ToMC; }
ZevCacheMCToPC2Converter ZevGetCacheMCToPC2Converter() { return gMCToPC2; }

// Values per point. Multiplied by GetMCElementSize it gives the bytes per point: 3 * 8 = 24 for
// DoubleVectorArray, 3 * 4 = 12 for FloatVectorArray. Both give 0 for an unknown type.
int ZevCache::GetMCComponentCount(int dataType)
{
    switch (dataType) {
    case DoubleArray:
    case Int32Array:
    case FloatArray:
        return 1;
    case DoubleVectorArray:
    case FloatVectorArray:
        return 3;
    default:
        return 0;
    }
}

int ZevCache::GetMCElementSize(int dataType)
{
    switch (dataType) {
    case DoubleArray:
    case DoubleVectorArray:
        return 8;
    case Int32Array:
    case FloatArray:
    case FloatVectorArray:
        return 4;
    default:
        return 0;
    }
}

// 46186158000 ticks per second over 6000 units: 7697693 ticks a unit, so
// ticks x 6 / 46186158 is ticks / 7697693 without the overflowing product.
int ZevCache::ToMCTime(const ZevTime& time)
{
    // The division cuts towards zero, so a part of a unit is lost: 7697692 ticks give 0 units. One
    // second gives 6000.
    const int64_t units = time.Get() / (ZevTime::kTicksPerSecond / kMCUnitsPerSecond);
    // Clamped instead of wrapped; the upper limit is reached after about 357913 seconds.
    if (units > INT32_MAX)
        return INT32_MAX;
    return units < INT32_MIN ? INT32_MIN : int(units);
}

ZevTime ZevCache::FromMCTime(int units)
{
    // Widened before the product, since even 6000 units make 46186158000 ticks, which is beyond 32
    // bits.
    return ZevTime(int64_t(units) * (ZevTime::kTicksPerSecond / kMCUnitsPerSecond));
}

void ZevCache::ConstructProperties(bool forceSet)
{
    ZevObject::ConstructProperties(forceSet);
    CacheFileName = ZevInitClassProperty(*this, Type::KString, "CacheFileName", forceSet, ZevString(""));
    CacheAbsoluteFileName =
        ZevInitClassProperty(*this, Type::KString, "CacheAbsoluteFileName", forceSet, ZevString(""));
    CacheFileType = ZevInitClassProperty(*this, Type::Enum, "CacheFileType", forceSet, 0);
}

void ZevCache::Construct(const ZevObject* cloneSource)
{
    ZevObject::Construct(cloneSource);
    ReleaseFiles();
    // Must follow ReleaseFiles, which looks at the open mode to decide whether a description still
    // has to be finished.
    mOpenMode = eRead;
    // The default format is for new objects; a clone's format is left as it is.
    if (!cloneSource)
        CacheFileType.Set(0);
}

void ZevCache::Destruct(bool recursive)
{
    // The files are closed before the base class takes the object apart.
    ReleaseFiles();
    ZevObject::Destruct(recursive);
}

void ZevCache::ReleaseFiles()
{
    // A cache written but never closed would lose its description.
    if (mMCFile && mOpenMode == eWrite) {
        // EndWrite belongs only to samples that were begun, and must come before Finish.
        if (mWriteBegun)
            mMCFile->EndWrite();
        mMCFile->Finish();
    }
    delete mMCFile;
    mMCFile = nullptr;
    delete mPC2File;
    mPC2File = nullptr;
    delete mAlembicReader;
    mAlembicReader = nullptr;
    mWriteBegun = false;
    mScratch.Clear();
    mReadBytes.Clear();
    mConverted.Clear();
    // The sizes describe the buffers just cleared, so they go back to zero with them.
    mElementSize = mComponents = mPoints = 0;
    mValueCount = 0;
}

void ZevCache::SetCacheFileName(const char* relativeName, const char* absoluteName, ZevStatus* status)
{
    CacheFileName.Set(ZevString(relativeName ? relativeName : ""));
    CacheAbsoluteFileName.Set(ZevString(absoluteName ? absoluteName : ""));
    Clear(status);
}

void ZevCache::GetCacheFileName(ZevString& relativeName, ZevString& absoluteName) const
{
    relativeName = CacheFileName.Get();
    absoluteName = CacheAbsoluteFileName.Get();
}

void ZevCache::SetCacheFileFormat(int format, ZevStatus* status)
{
    Clear(status);
    CacheFileType.Set(format);
}

// Finds the file an open or conversion should use and fills folder and base to match. For writing,
// the absolute name is taken without looking at the disk. For reading, it is tried first, then the
// full path of the relative name. On failure the returned path has no length.
ZevString ZevCache::ResolveFileName(bool reading, bool checkGivenName, const char* extension, ZevString& folder,
                                    ZevString& base, ZevStatus* status) const
{
    const ZevString relative = Slashed(CacheFileName.Get());
    ZevString absolute = Slashed(CacheAbsoluteFileName.Get());
    // Names that open commands instead of files are never followed.
    if (!Refers(absolute.Buffer()) || !Refers(relative.Buffer())) {
        Fail(status, "Cache file not found: pipe names are refused");
        return ZevString("");
    }
    SplitName(absolute, folder, base);
    // Conversions look for the name as given, opens for the same name with the format's extension.
    const ZevString expected = checkGivenName ? absolute : Joined(folder, base, extension);
    // The stored name is returned, not the one that was looked for; backends that need other parts
    // use folder and base.
    if (!reading || ZevFileUtils::Exist(expected.Buffer()))
        return absolute;
    absolute = Slashed(ZevPathUtils::GetFullPath(relative.Buffer()));
    // Splits again, so folder and base follow the relative name from here on.
    SplitName(absolute, folder, base);
    const ZevString candidate = Joined(folder, base, extension);
    if (ZevFileUtils::Exist(candidate.Buffer()))
        return absolute;
    if (status)
        status->SetCode(ZevStatus::kUnknownError, "Cache file not found: %s, %s", expected.Buffer(),
                        candidate.Buffer());
    return ZevString("");
}

bool ZevCache::OpenFileForRead(ZevStatus* status)
{
    // The rate of 1.0 is there only to pass the rate check in OpenFile; the other write arguments
    // have no effect on a read.
    return OpenFile(eRead, MCOneFile, 1.0, nullptr, nullptr, 0, 0, 0.0, status, DoubleVectorArray, MC64);
}

bool ZevCache::OpenFileForWrite(int fileCount, double samplingFrameRate, const char* channelName, int fileWidth,
                                int dataType, const char* interpretation, ZevStatus* status)
{
    return OpenFile(eWrite, fileCount, samplingFrameRate, channelName, interpretation, 0, 0, 0.0, status, dataType,
                    fileWidth);
}

bool ZevCache::OpenFileForWrite(double startFrame, double samplingFrameRate, unsigned sampleCount,
                                unsigned pointCount, ZevStatus* status)
{
    return OpenFile(eWrite, MCOneFile, samplingFrameRate, nullptr, nullptr, sampleCount, pointCount, startFrame,
                    status, DoubleVectorArray, MC64);
}

bool ZevCache::OpenFile(int mode, int fileCount, double samplingFrameRate, const char* channelName,
                        const char* interpretation, unsigned sampleCount, unsigned pointCount, double startFrame,
                        ZevStatus* status, int dataType, int fileWidth)
{
    Clear(status);
    const int format = GetCacheFileFormat();
    if (format == FormatUnknown) {
        Fail(status, kInvalidFormat);
        return false;
    }
    // A second open does not touch the file already open: it succeeds if the mode is the same and
    // fails if it differs.
    if ((format == FormatPC2 && mPC2File) || (format == FormatMC && mMCFile) ||
        (format == FormatAlembic && mAlembicReader))
        return mOpenMode == mode;
    if (samplingFrameRate < kSmallestRate) {
        Fail(status, kInvalidRate);
        return false;
    }
    const char* extension = format == FormatPC2 ? ".pc2" : (format == FormatMC ? ".xml" : ".abc");
    ZevString folder, base;
    const ZevString path = ResolveFileName(mode == eRead, false, extension, folder, base, status);
    // Nothing has been created yet, so there is nothing to undo.
    if (path.GetLength() == 0)
        return false;
    switch (format) {
    case FormatPC2:
        return OpenPC2(mode, path, folder, base, sampleCount, pointCount, startFrame, samplingFrameRate, status);
    case FormatMC: {
        // A read open takes the step from the cache.
        const int step = mode == eWrite ? CheckedStep(samplingFrameRate, status) : 1;
        // A rate can pass the check above and still give no step: 7000 a second is refused here
        // when writing. For reading, the 1 only keeps this test from failing.
        return step != 0 && OpenMC(mode, folder, base, fileCount, step, channelName, interpretation, dataType,
                                   fileWidth, status);
    }
    case FormatAlembic:
        if (mode == eWrite) {
            Fail(status, "Alembic Cache file write is not supported");
            return false;
        }
        if (!gAlembicReaderFactory) {
            Fail(status, kCannotOpen);
            return false;
        }
        mAlembicReader = gAlembicReaderFactory();
        if (mAlembicReader && mAlembicReader->Open(path.Buffer())) {
            mOpenMode = eRead;
            return true;
        }
        // The member must be null again, or the next call would take the failed reader for an open
        // file.
        delete mAlembicReader;
        mAlembicReader = nullptr;
        return false;
    default:
        return false;
    }
}

bool ZevCache::OpenPC2(int mode, const ZevString& path, const ZevString& folder, const ZevString& base,
                       unsigned sampleCount, unsigned pointCount, double startFrame, double rate, ZevStatus* status)
{
    // Three coordinates per point must still be countable in an int, so at most 715827882 points
    // are accepted.
    if (!gPointCacheFactory || pointCount > unsigned(INT32_MAX / 3) || sampleCount > unsigned(INT32_MAX)) {
        Fail(status, kCannotOpen);
        return false;
    }
    ZevPointCacheBackend* file = gPointCacheFactory();
    bool opened = file && file->Open(path.Buffer(), mode == eWrite);
    if (opened && mode == eWrite) {
        // The header is written at once, so the point and sample counts must be known before the
        // first sample.
        opened = file->WriteHeader(int(pointCount), int(sampleCount), float(startFrame), float(rate));
        if (!opened && status)
            status->SetCode(ZevStatus::kUnknownError, "Cache file could not be created: %s%s", folder.Buffer(),
                            base.Buffer());
    }
    // Writing needs three floats per point, 3000 for 1000 points; a read asks for none here. If
    // this fails, the opened file is given up before any member changes.
    if (!opened || !GrowScratch(size_t(mode == eWrite ? pointCount : 0) * 3)) {
        delete file;
        return false;
    }
    mPC2File = file;
    mOpenMode = mode;
    return true;
}

bool ZevCache::OpenMC(int mode, const ZevString& folder, const ZevString& base, int fileCount, int step,
                      const char* channelName, const char* interpretation, int dataType, int fileWidth,
                      ZevStatus* status)
{
    if (!gMCFileFactory) {
        Fail(status, kCannotOpen);
        return false;
    }
    ZevCacheMCFile* file = gMCFileFactory();
    bool opened = false;
    if (file && mode == eRead) {
        opened = file->OpenDescription(base.Buffer(), folder.Buffer());
        if (opened)
            file->PrepareChannelData(true);
    } else if (file) {
        int index = -1;
        // The channel is added only if the file could be created. Without a channel name the base
        // name is used.
        opened = file->Create(folder.Buffer(), base.Buffer(), fileCount == MCOneFilePerFrame,
                              MCExtension(fileWidth), step) &&
                 file->AddChannel(channelName ? channelName : base.Buffer(),
                                  interpretation ? interpretation : "Points", dataType, index);
        if (!opened && status)
            status->SetCode(ZevStatus::kUnknownError, "Cache file could not be created: %s%s", folder.Buffer(),
                            base.Buffer());
    }
    // Also reached when the factory returned null, which delete accepts.
    if (!opened) {
        delete file;
        return false;
    }
    mMCFile = file;
    mOpenMode = mode;
    // No samples have been begun, so closing right away calls Finish without EndWrite.
    mWriteBegun = false;
    return true;
}

bool ZevCache::IsOpen(ZevStatus* status) const
{
    Clear(status);
    const int format = GetCacheFileFormat();
    if ((format == FormatPC2 && mPC2File) || (format == FormatMC && mMCFile) ||
        (format == FormatAlembic && mAlembicReader))
        return true;
    Fail(status, kInvalidFormat);
    return false;
}

// Closes the file of the current format only and keeps the buffers, while ReleaseFiles drops all
// three backends and the buffers too. Closing when nothing is open also returns true.
bool ZevCache::CloseFile(ZevStatus* status)
{
    Clear(status);
    switch (GetCacheFileFormat()) {
    case FormatPC2:
        if (mPC2File) {
            // Close is called only after writing, where its result tells whether the data reached
            // the file.
            const bool written = mOpenMode != eWrite || mPC2File->Close();
            delete mPC2File;
            mPC2File = nullptr;
            // The result stays true; the status tells a file that was lost.
            if (!written)
                Fail(status, "Error writing sample data");
            // Returns here because the Clear at the end of the method would wipe out the write
            // error.
            return true;
        }
        break;
    case FormatMC:
        if (mMCFile && mOpenMode == eWrite) {
            // Samples begun but not ended would be lost.
            if (mWriteBegun)
                mMCFile->EndWrite();
            // Comes after EndWrite and before the delete; the description would otherwise be lost.
            mMCFile->Finish();
        }
        mWriteBegun = false;
        delete mMCFile;
        mMCFile = nullptr;
        break;
    case FormatAlembic:
        mWriteBegun = false;
        delete mAlembicReader;
        mAlembicReader = nullptr;
        break;
    default:
        break;
    }
    Clear(status);
    return true;
}

// The part both conversions share: works out the step, requires the property to hold the source
// format and finds the source file. A path without length tells the caller to stop.
ZevString ZevCache::ConversionSource(double samplingFrameRate, int format, const char* extension, int& step,
                                    ZevString& folder, ZevString& base, ZevStatus* status) const
{
    Clear(status);
    step = CheckedStep(samplingFrameRate, status);
    if (step == 0 || GetCacheFileFormat() != format)
        return ZevString("");
    // The absolute name is checked as it stands; the extension matters only for the fallback
    // through the relative name.
    return ResolveFileName(true, true, extension, folder, base, status);
}

bool ZevCache::ConvertFromPC2ToMC(int fileCount, double samplingFrameRate, int fileWidth, ZevStatus* status)
{
    int step = 0;
    ZevString folder, base;
    const ZevString path = ConversionSource(samplingFrameRate, FormatPC2, ".pc2", step, folder, base, status);
    if (path.GetLength() == 0)
        return false;
    // A converter that was not registered is reported in the same way as one that failed. The new
    // files use the source's folder and base name.
    if (!gPC2ToMC || !gPC2ToMC(path.Buffer(), folder.Buffer(), base.Buffer(), fileCount == MCOneFilePerFrame,
                               MCExtension(fileWidth), step)) {
        Fail(status, "Conversion from PC2 to MC failed");
        return false;
    }
    Clear(status);
    return true;
}

bool ZevCache::ConvertFromMCToPC2(double samplingFrameRate, int channel, ZevStatus* status)
{
    int step = 0;
    ZevString folder, base;
    const ZevString path = ConversionSource(samplingFrameRate, FormatMC, ".xml", step, folder, base, status);
    if (path.GetLength() == 0)
        return false;
    // The PC2 file sits beside the description under the same base name.
    const ZevString pc2Path = Joined(folder, base, ".pc2");
    if (!gMCToPC2 || !gMCToPC2(pc2Path.Buffer(), folder.Buffer(), base.Buffer(), channel, step)) {
        Fail(status, "Conversion from MC to PC2 failed");
        return false;
    }
    Clear(status);
    return true;
}

int ZevCache::GetCacheDataFileCount(ZevStatus* status) const
{
    Clear(status);
    if (GetCacheFileFormat() != FormatMC || !mMCFile)
        return 0;
    const int files = mMCFile->GetFileCount();
    // The backend's first file is not counted as a data file, so five files give 4. A backend
    // without files gives 0, not -1.
    return files > 0 ? files - 1 : 0;
}

bool ZevCache::GetCacheDataFileName(int index, ZevString& relativeName, ZevString& absoluteName,
                                    ZevStatus* status) const
{
    Clear(status);
    if (GetCacheFileFormat() != FormatMC) {
        Fail(status, kInvalidFormat);
        return false;
    }
    if (!mMCFile) {
        Fail(status, kCannotOpen);
        return false;
    }
    // The count is 0 while no file is open, but that case has its own message above.
    if (index < 0 || index >= GetCacheDataFileCount()) {
        Fail(status, "The file index is invalid");
        return false;
    }
    ZevString name;
    // Index 0 here is file 1 of the backend, in line with the one left out of the count.
    if (!mMCFile->GetFileName(index + 1, name)) {
        Fail(status, "Failed to get the cache file's name");
        return false;
    }
    absoluteName = Slashed(name);
    // The backend gives one name; the relative one is built from the folder of the stored relative
    // name and the file part of that name.
    relativeName = ZevPathUtils::GetFolderName(Slashed(CacheFileName.Get()).Buffer());
    relativeName += "/";
    relativeName += ZevPathUtils::GetFileName(absoluteName.Buffer(), true);
    return true;
}

// Makes room for at least this many floats and never shrinks, so repeated requests of the same
// size cost nothing.
bool ZevCache::GrowScratch(size_t floats)
{
    if (floats <= size_t(mScratch.GetCount()))
        return true;
    // The array counts in int. A larger request fails and leaves the present buffer untouched.
    if (floats > size_t(INT32_MAX))
        return false;
    // Old values are not carried over on growth, so callers must fill the buffer again.
    mScratch.Clear();
    return mScratch.Resize(int(floats));
}
