/*
 * Supplies the part of reading that formats share: settings, a default render resolution and
 * neutral answers that a derived reader may override. Opening by file object or with flags ends in
 * the derived class's FileOpen by name; a file object is first reduced to a path, either its own
 * or that of a temporary copy. The stored copy path links opening, copying and cleanup: it is set
 * once the temporary file exists, and empty means there is nothing to delete.
 */
#include "scene/io/zev_file_reader.h"

#include "scene/core/zev_file.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_manager.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "scene/io/zevfile/zev_file_header_info.h"
#include "scene/processing/zev_name_clash_collector.h"

#include <cstdio>
#include <new>

namespace {

constexpr size_t kReaderCopyBlockSize = 32768;
constexpr const char* kReaderTemporaryPrefix = "kzevreader";

} // namespace

// Status and manager are kept as pointers and must outlive the reader. The resolution object
// exists from here to the destructor, so its getter and setter use it without a null check.
ZevFileReader::ZevFileReader(ZevManager& manager, int id, ZevStatus& status)
    : mStatus(&status), mManager(&manager), mDefaultRenderResolution(new ZevDefaultRenderResolution()),
      mReaderId(id)
{
}

ZevFileReader::~ZevFileReader()
{
    // The derived destructor has already run, so a reader that closes its file there has let go of
    // the copy before it is deleted.
    RemoveTemporaryCopy();
    delete mDefaultRenderResolution;
}

void ZevFileReader::GetVersion(int& major, int& minor, int& revision)
{
    major = 0;
    minor = 0;
    revision = 0;
}

// Null answers false and changes nothing. Any other file is deleted on every path, failures
// included, so the caller must not use it afterwards.
bool ZevFileReader::FileOpen(ZevFile* file)
{
    if (!file)
        return false;
    // The string holds its own copy of the path, which is still needed after the file object is
    // deleted.
    const ZevString path(file->GetFilePathName());
    if (!path.IsEmpty() && ZevFileUtils::Exist(path.Buffer())) {
        delete file;
        return FileOpen(path.Buffer());
    }
    // A file over a stream: read it through a private copy on disk.
    RemoveTemporaryCopy();
    const bool copied = CopyToTemporaryFile(*file);
    delete file;
    if (!copied)
        return false;
    // A local string keeps the argument valid even if the derived open calls RemoveTemporaryCopy,
    // which clears the member.
    const ZevString copy = mTemporaryCopyPath;
    return FileOpen(copy.Buffer());
}

// Copies block by block until a read returns 0. With full reads, 70000 bytes arrive as 32768,
// 32768 and 4464. A failed seek, allocation or write ends in the shared cleanup below.
bool ZevFileReader::CopyToTemporaryFile(ZevFile& source)
{
    ZevString path;
    FILE* target = ZevFileUtils::CreateTemporary(nullptr, kReaderTemporaryPrefix, path);
    if (!target)
        return false;
    // Stored before any data is copied, so that a failure further down can delete the partial
    // file.
    mTemporaryCopyPath = path;
    bool whole = source.Seek(0, 0);
    char* block = new (std::nothrow) char[kReaderCopyBlockSize];
    if (!block)
        whole = false;
    while (whole) {
        const uint64_t got = source.Read(block, kReaderCopyBlockSize);
        if (got == 0)
            break;
        whole = fwrite(block, 1, got, target) == got;
    }
    delete[] block;
    // Closing flushes buffered data and can fail, so it counts towards success. It stands first in
    // the condition because the file must be closed even when copying failed.
    whole = fclose(target) == 0 && whole;
    if (!whole)
        RemoveTemporaryCopy();
    return whole;
}

void ZevFileReader::RemoveTemporaryCopy()
{
    if (mTemporaryCopyPath.IsEmpty())
        return;
    ZevFileUtils::Delete(mTemporaryCopyPath.Buffer());
    mTemporaryCopyPath = "";
}

bool ZevFileReader::FileOpen(const char* fileName, int)
{
    return FileOpen(fileName);
}

bool ZevFileReader::FileOpen(ZevStream*, void*)
{
    return false;
}

void ZevFileReader::PluginReadParameters(ZevObject&) {}

bool ZevFileReader::GetAxisInfo(ZevAxisSystem*, ZevSystemUnit*)
{
    return false;
}

bool ZevFileReader::GetStatistics(ZevNameCountList*)
{
    return false;
}

bool ZevFileReader::GetFrameRate(int& timeMode)
{
    timeMode = 0;
    return false;
}

ZevDocumentInfo* ZevFileReader::GetSceneInfo()
{
    return nullptr;
}

ZevArray<ZevTakeInfo*>* ZevFileReader::GetTakeInfo()
{
    return nullptr;
}

bool ZevFileReader::GetDefaultRenderResolution(ZevString& cameraName, ZevString& resolutionMode, double& width,
                                               double& height)
{
    if (!mDefaultRenderResolution->mIsOK)
        return false;
    cameraName = mDefaultRenderResolution->mCameraName;
    resolutionMode = mDefaultRenderResolution->mResolutionMode;
    width = mDefaultRenderResolution->mResolutionW;
    height = mDefaultRenderResolution->mResolutionH;
    return true;
}

void ZevFileReader::SetDefaultRenderResolution(const char* cameraName, const char* resolutionMode, double width,
                                               double height)
{
    // The first resolution wins: after 1280 by 720, a later call with 1920 by 1080 changes
    // nothing.
    if (mDefaultRenderResolution->mIsOK)
        return;
    mDefaultRenderResolution->mCameraName = cameraName ? cameraName : "";
    mDefaultRenderResolution->mResolutionMode = resolutionMode ? resolutionMode : "";
    mDefaultRenderResolution->mResolutionW = width;
    mDefaultRenderResolution->mResolutionH = height;
    mDefaultRenderResolution->mIsOK = true;
}

ZevIOSettings* ZevFileReader::GetIOSettings()
{
    return mIOSettings;
}

void ZevFileReader::SetIOSettings(ZevIOSettings* settings)
{
    // Only the pointer is stored and the base destructor does not delete it, so the settings must
    // stay alive while the reader uses them.
    mIOSettings = settings;
}

void ZevFileReader::SetProgressHandler(ZevProgressReporter*) {}

void ZevFileReader::SetEmbeddingExtractionFolder(const char*) {}

bool ZevFileReader::SupportsStreams() const
{
    return false;
}

bool ZevFileReader::CheckDuplicateNodeNames(ZevNode* node, ZevString& report)
{
    return ZevNameClashCollector::CheckDuplicateNodeNames(node, report);
}

bool ZevFileReader::IsBuiltIn() const
{
    const ZevIOPluginRegistry* registry = mManager->GetIOPluginRegistry();
    return registry && registry->IsBuiltInReader(mReaderId);
}
