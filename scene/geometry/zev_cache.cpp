#include "scene/geometry/zev_cache.h"

#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_path.h"
#include "scene/geometry/zev_cache_backends.h"
#include "scene/model/zev_class_property.h"

#include <cstdint>
#include <cstring>

namespace {

using Type = ZevBuiltInDataType;

ZevPointCacheFactory gPointCacheFactory = nullptr;

const char kInvalidFormat[] = "Invalid/unspecified cache format";
const char kNotOpened[] = "Cache file not opened";
const char kInvalidOpenFlag[] = "Invalid open flag";
// 2 to the power -52: rates below it cannot make a sampling step.
const double kSmallestRate = 2.220446049250313e-16;

void Fail(ZevStatus* status, const char* message)
{
    if (status)
        status->SetCode(ZevStatus::kUnknownError, "%s", message);
}

void Clear(ZevStatus* status)
{
    if (status)
        status->Clear();
}

ZevString Slashed(const ZevString& name)
{
    ZevString text(name);
    text.ReplaceAllChars('\\', '/');
    return text;
}

bool Refers(const char* name) { return name && std::strncmp(name, "pipe:", 5) != 0; }

} // namespace

void ZevSetPointCacheFactory(ZevPointCacheFactory factory) { gPointCacheFactory = factory; }

ZevPointCacheFactory ZevGetPointCacheFactory() { return gPointCacheFactory; }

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
    mPC2File = nullptr;
    mOpenMode = eRead;
    if (!cloneSource)
        CacheFileType.Set(0);
}

void ZevCache::Destruct(bool recursive)
{
    ReleaseFiles();
    ZevObject::Destruct(recursive);
}

void ZevCache::ReleaseFiles()
{
    delete mPC2File;
    mPC2File = nullptr;
    mScratch.Clear();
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

ZevString ZevCache::ResolveFileName(bool reading, const char* extension, ZevString& folder, ZevString& base,
                                    ZevStatus* status) const
{
    const ZevString relative = Slashed(CacheFileName.Get());
    ZevString absolute = Slashed(CacheAbsoluteFileName.Get());
    // Names that open commands instead of files are never followed.
    if (!Refers(absolute.Buffer()) || !Refers(relative.Buffer())) {
        Fail(status, "Cache file not found: pipe names are refused");
        return ZevString("");
    }
    folder = ZevPathUtils::GetFolderName(absolute.Buffer());
    folder += "/";
    base = ZevPathUtils::GetFileName(absolute.Buffer(), false);
    ZevString expected(folder);
    expected += base;
    expected += extension;
    if (!reading || ZevFileUtils::Exist(expected.Buffer()))
        return absolute;
    absolute = Slashed(ZevPathUtils::GetFullPath(relative.Buffer()));
    folder = ZevPathUtils::GetFolderName(absolute.Buffer());
    folder += "/";
    base = ZevPathUtils::GetFileName(absolute.Buffer(), false);
    ZevString candidate(folder);
    candidate += base;
    candidate += extension;
    if (ZevFileUtils::Exist(candidate.Buffer()))
        return absolute;
    if (status)
        status->SetCode(ZevStatus::kUnknownError, "Cache file not found: %s, %s", expected.Buffer(),
                        candidate.Buffer());
    return ZevString("");
}

bool ZevCache::OpenFileForRead(ZevStatus* status) { return OpenFile(eRead, 1.0, 0, 0, 0.0, status); }

bool ZevCache::OpenFileForWrite(double startFrame, double samplingFrameRate, unsigned sampleCount,
                                unsigned pointCount, ZevStatus* status)
{
    return OpenFile(eWrite, samplingFrameRate, sampleCount, pointCount, startFrame, status);
}

bool ZevCache::OpenFile(int mode, double samplingFrameRate, unsigned sampleCount, unsigned pointCount,
                        double startFrame, ZevStatus* status)
{
    Clear(status);
    const int format = GetCacheFileFormat();
    if (format == eUnknownFileFormat) {
        Fail(status, kInvalidFormat);
        return false;
    }
    if (format == ePC2 && mPC2File)
        return mOpenMode == mode;
    if (samplingFrameRate < kSmallestRate) {
        Fail(status, "Invalid sampling rate");
        return false;
    }
    if (format == eAlembic && mode == eWrite) {
        Fail(status, "Alembic Cache file write is not supported");
        return false;
    }
    const char* extension = format == ePC2 ? ".pc2" : (format == eMC ? ".xml" : ".abc");
    ZevString folder, base;
    const ZevString path = ResolveFileName(mode == eRead, extension, folder, base, status);
    if (path.GetLength() == 0)
        return false;
    if (format != ePC2) {
        // No MC or Alembic back end is built yet.
        if (format == eMC || format == eAlembic)
            Fail(status, "The cache file can not be opened");
        return false;
    }
    if (!gPointCacheFactory || pointCount > unsigned(INT32_MAX / 3) || sampleCount > unsigned(INT32_MAX)) {
        Fail(status, "The cache file can not be opened");
        return false;
    }
    ZevPointCacheBackend* file = gPointCacheFactory();
    bool opened = file && file->Open(path.Buffer(), mode == eWrite);
    if (opened && mode == eWrite) {
        opened = file->WriteHeader(int(pointCount), int(sampleCount), float(startFrame), float(samplingFrameRate));
        if (!opened && status)
            status->SetCode(ZevStatus::kUnknownError, "Cache file could not be created: %s%s", folder.Buffer(),
                            base.Buffer());
    }
    if (!opened || !GrowScratch(size_t(mode == eWrite ? pointCount : 0) * 3)) {
        delete file;
        return false;
    }
    mPC2File = file;
    mOpenMode = mode;
    return true;
}

bool ZevCache::IsOpen(ZevStatus* status) const
{
    Clear(status);
    if (GetCacheFileFormat() == ePC2 && mPC2File)
        return true;
    Fail(status, kInvalidFormat);
    return false;
}

bool ZevCache::CloseFile(ZevStatus* status)
{
    Clear(status);
    if (GetCacheFileFormat() == ePC2 && mPC2File) {
        if (mOpenMode == eWrite && !mPC2File->Close())
            Fail(status, "Error writing sample data");
        delete mPC2File;
        mPC2File = nullptr;
    }
    return true;
}

bool ZevCache::GrowScratch(size_t floats)
{
    if (floats <= size_t(mScratch.GetCount()))
        return true;
    if (floats > size_t(INT32_MAX))
        return false;
    mScratch.Clear();
    return mScratch.Resize(int(floats));
}

int ZevCache::GetChannelCount(ZevStatus* status) const
{
    Clear(status);
    if (GetCacheFileFormat() != ePC2)
        return -1;
    if (!mPC2File) {
        Fail(status, kNotOpened);
        return -1;
    }
    return 1;
}

bool ZevCache::GetChannelName(int channel, ZevString& name, ZevStatus* status) const
{
    Clear(status);
    if (channel < 0) {
        if (status)
            status->SetCode(ZevStatus::kInvalidParameter);
        return false;
    }
    if (GetCacheFileFormat() != ePC2)
        return false;
    if (!mPC2File) {
        Fail(status, kNotOpened);
        return false;
    }
    name = "";
    return true;
}

int ZevCache::GetChannelIndex(const char* name, ZevStatus* status) const
{
    if (GetCacheFileFormat() != ePC2)
        return -1;
    if (!mPC2File) {
        Fail(status, "Cache file not open!");
        return -1;
    }
    Clear(status);
    (void)name;
    return 0;
}

bool ZevCache::CanUsePC2(int mode, ZevStatus* status) const
{
    Clear(status);
    if (GetCacheFileFormat() != ePC2) {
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

double ZevCache::GetSamplingFrameRate(ZevStatus* status) const
{
    return CanUsePC2(eRead, status) ? double(mPC2File->GetSampleRate()) : 0.0;
}

unsigned ZevCache::GetSampleCount(ZevStatus* status) const
{
    return CanUsePC2(eRead, status) ? unsigned(mPC2File->GetSampleCount()) : 0u;
}

unsigned ZevCache::GetValuesPerSample(ZevStatus* status) const
{
    return CanUsePC2(eRead, status) ? unsigned(mPC2File->GetPointCount()) * 3u : 0u;
}

double ZevCache::GetStartFrame(ZevStatus* status) const
{
    return CanUsePC2(eRead, status) ? double(mPC2File->GetStartFrame()) : 0.0;
}

bool ZevCache::Read(unsigned sampleIndex, double* buffer, unsigned pointCount, ZevStatus* status)
{
    if (!CanUsePC2(eRead, status))
        return false;
    if (!buffer || pointCount > unsigned(INT32_MAX / 3) || sampleIndex > unsigned(INT32_MAX) ||
        !GrowScratch(size_t(pointCount) * 3)) {
        Fail(status, "Error reading sample data");
        return false;
    }
    int points = int(pointCount);
    if (!mPC2File->ReadSample(int(sampleIndex), mScratch.GetArray(), points)) {
        Fail(status, "Error reading sample data");
        return false;
    }
    for (size_t i = 0; i < size_t(pointCount) * 3; ++i)
        buffer[i] = mScratch[int(i)];
    Clear(status);
    return true;
}

bool ZevCache::Write(unsigned sampleIndex, const double* data, ZevStatus* status)
{
    Clear(status);
    if (!data) {
        if (status)
            status->SetCode(ZevStatus::kInvalidParameter);
        return false;
    }
    if (!CanUsePC2(eWrite, status))
        return false;
    const size_t values = size_t(mPC2File->GetPointCount()) * 3;
    if (!GrowScratch(values) || sampleIndex > unsigned(INT32_MAX)) {
        Fail(status, "Error writing sample data");
        return false;
    }
    for (size_t i = 0; i < values; ++i)
        mScratch[int(i)] = float(data[i]);
    if (!mPC2File->WriteSample(int(sampleIndex), mScratch.GetArray())) {
        Fail(status, "Error writing sample data");
        return false;
    }
    return true;
}
