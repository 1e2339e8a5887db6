/*
 * Loads a scene from a file or stream into a document through a reader plug-in chosen by format
 * id. The Initialize forms reset the importer, attach settings and open the source; opening
 * creates the reader and copies axis, unit, statistics and version out of it, and a later import
 * calls Read on that same reader. When no reader is open, an import or a take query first tries to
 * open the stored file name. Take and scene info are copied, so they outlive the reader. A
 * non-blocking import runs the same path on one worker thread, which reports its end through
 * atomic flags and must not join itself.
 */
#include "scene/core/zev_file.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_stream.h"
#include "scene/core/zev_thread.h"
#include "scene/io/zev_file_reader.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zevfile/zev_file_header_info.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <strings.h>
#include <unistd.h>

namespace {

// Settings key whose string value FetchTakeInfo returns as the current take name.
constexpr const char kImporterCurrentTakeOption[] = "Import|AdvOptGrp|FileFormat|Zev|Current_Take_Name";

// Null when the importer has no manager, so callers test the result before using it.
const ZevIOPluginRegistry* RegistryOfImporter(const ZevImporter& importer)
{
    const ZevManager* manager = importer.GetZevManager();
    return manager ? manager->GetIOPluginRegistry() : nullptr;
}

// A file that cannot be read at all says so after the reader's message.
void AddUnreadableFileReason(ZevStatus& status, const ZevString& fileName)
{
    // Nothing is added for an unnamed source, a status without an error, or a file that can be
    // read. Otherwise "Unexpected file type" for a missing a.xyz becomes "Unexpected file type:
    // a.xyz: No such file or directory".
    if (fileName.IsEmpty() || !status.IsError() ||
        ::access(ZevPathUtils::ToPlatformPath(fileName.Buffer()).Buffer(), R_OK) == 0)
        return;
    // Copied first, because the SetCode call below replaces the text it is built from.
    const ZevString message(status.GetErrorText());
    status.SetCode(status.GetCode(), "%s: %s: %s", message.Buffer(), fileName.Buffer(), std::strerror(errno));
}

// A reader that fails without saying why still leaves a failure: a false
// result never reads as a success.
void NameSilentReaderFailure(ZevStatus& status, const ZevImporter& importer, int format, const char* step)
{
    // A reason already recorded is more precise than the generic one, so it is kept.
    if (status.IsError())
        return;
    const ZevIOPluginRegistry* registry = RegistryOfImporter(importer);
    const char* description = registry ? registry->GetReaderFormatDescription(format) : nullptr;
    // Without a registry or a description, a failed open reads "The reader of the file failed to
    // open it without giving a reason".
    status.SetCode(ZevStatus::kUnknownError, "The reader of %s failed to %s without giving a reason",
                   description && *description ? description : "the file", step);
}

} // namespace

// Reset comes last because it also resets the header info allocated here. That allocation may
// yield null, which is why later uses of mHeaderInfo test it. Null settings marked external mean
// there is nothing for Destruct to destroy.
void ZevImporter::Construct(const ZevObject* cloneSource)
{
    ZevIOBase::Construct(cloneSource);
    mFileFormat = -1;
    mParseForStatistics = true;
    mParseForGlobalSettings = false;
    mIOSettings = nullptr;
    mIOSettingsExternal = true;
    mHeaderInfo = new (std::nothrow) ZevFileHeaderInfo();
    Reset();
}

void ZevImporter::Destruct(bool recursive)
{
    // Joins a running worker and deletes the reader before the header info and settings go away.
    Reset();
    delete mHeaderInfo;
    mHeaderInfo = nullptr;
    // Settings supplied by the caller are only forgotten; the importer's own are destroyed.
    if (mIOSettings && !mIOSettingsExternal)
        mIOSettings->Destroy();
    mIOSettings = nullptr;
    delete mFile;
    mFile = nullptr;
    ZevIOBase::Destruct(recursive);
}

void ZevImporter::AttachIOSettings(ZevIOSettings* settings, bool release)
{
    AttachSettings(mIOSettings, mIOSettingsExternal, settings, release);
}

bool ZevImporter::Initialize(const char* fileName, int fileFormat, ZevIOSettings* settings)
{
    // Must come before the base Initialize, since Reset empties the file name and the status.
    Reset();
    AttachIOSettings(settings, false);
    mFileFormat = fileFormat < 0 ? DetectReaderFileFormat(fileName) : fileFormat;
    ZevIOBase::Initialize(fileName, mFileFormat, settings);
    if (!OpenFile(nullptr))
        return false;
    // The progress total is the sum of the statistics counts: entries of 12 and 30 give 42.
    // Entries that GetAt cannot deliver are left out.
    float total = 0.0f;
    ZevString name;
    int count = 0;
    for (int i = 0; i < mStatistics.GetCount(); ++i) {
        if (mStatistics.GetAt(i, name, count))
            total += static_cast<float>(count);
    }
    mProgress.SetTotal(total);
    return true;
}

bool ZevImporter::InitializeFromStream(ZevStream* stream, void* streamData, int fileFormat, ZevIOSettings* settings)
{
    Reset();
    AttachIOSettings(settings, false);
    // A negative format is replaced by the reader id the stream names. With a null stream it stays
    // negative, and OpenStream then refuses the call.
    if (fileFormat < 0 && stream)
        fileFormat = stream->GetReaderId();
    mFileFormat = fileFormat;
    ZevIOBase::Initialize("", mFileFormat, settings);
    return OpenStream(stream, streamData);
}

bool ZevImporter::InitializeFromFile(ZevFile* file, ZevIOSettings* settings)
{
    Reset();
    AttachIOSettings(settings, false);
    mFileFormat = 0;
    ZevIOBase::Initialize("", mFileFormat, settings);
    // The stored name is empty here, so a null file ends in "Uninitialized filename" rather than
    // opening something by name.
    return OpenFile(file);
}

// Expects mReader to be null on entry, as success is judged by that pointer alone; both callers
// run CloseFile first.
bool ZevImporter::CreateReader()
{
    const ZevIOPluginRegistry* registry = RegistryOfImporter(*this);
    if (registry)
        mReader = registry->CreateReader(*GetZevManager(), *this, mFileFormat);
    if (!mReader) {
        mStatus.SetCode(ZevStatus::kUnknownError, "Unexpected file type");
        return false;
    }
    return true;
}

// Opens the given file, or the stored name when file is null. Once past the name check the
// importer owns the file, and each failure path below deletes it. CloseFile leaves mStatus alone,
// so the reason for a failure survives the cleanup.
bool ZevImporter::OpenFile(ZevFile* file, bool joinWorker)
{
    if (!file && mFileName.IsEmpty()) {
        mStatus.SetCode(ZevStatus::kUnknownError, "Uninitialized filename");
        return false;
    }
    // Has to precede the assignment to mFile, because it deletes whatever mFile holds.
    CloseFile(joinWorker);
    mFile = file;
    if (!CreateReader()) {
        if (!mFile)
            AddUnreadableFileReason(mStatus, mFileName);
        delete mFile;
        mFile = nullptr;
        return false;
    }
    // The parse flags reach the reader only when it opens by name; the ZevFile form of FileOpen
    // takes none.
    const int flags = (mParseForGlobalSettings ? ZevFileReader::eParseForGlobalSettings : 0) |
                      (mParseForStatistics ? ZevFileReader::eParseForStatistics : 0);
    const bool opened = mFile ? mReader->FileOpen(mFile) : mReader->FileOpen(mFileName.Buffer(), flags);
    if (!opened) {
        // The reader may report into the importer's own status, in which case there is nothing to
        // copy.
        if (&mReader->GetStatus() != &mStatus)
            mStatus = mReader->GetStatus();
        // Runs before the unreadable-file check, which extends an existing error and ignores a
        // status without one.
        NameSilentReaderFailure(mStatus, *this, mFileFormat, "open it");
        if (!mFile)
            AddUnreadableFileReason(mStatus, mFileName);
        CloseFile(joinWorker);
        return false;
    }
    if (QueryOpenedReader())
        return true;
    CloseFile(joinWorker);
    return false;
}

// The stream and its data stay the caller's: CloseFile drops the pointers without deleting them.
bool ZevImporter::OpenStream(ZevStream* stream, void* streamData)
{
    if (!stream) {
        mStatus.SetCode(ZevStatus::kUnknownError, "Uninitialized filename");
        return false;
    }
    // Clears mStream and mStreamData, so it must run before they are stored.
    CloseFile();
    mStream = stream;
    mStreamData = streamData;
    if (!CreateReader())
        return false;
    if (!mReader->SupportsStreams()) {
        mStatus.SetCode(ZevStatus::kUnknownError, "Reader doesn't support streams");
        return false;
    }
    if (!mReader->FileOpen(stream, streamData)) {
        if (&mReader->GetStatus() != &mStatus)
            mStatus = mReader->GetStatus();
        NameSilentReaderFailure(mStatus, *this, mFileFormat, "open it");
        CloseFile();
        return false;
    }
    if (QueryOpenedReader())
        return true;
    CloseFile();
    return false;
}

// Caches what the reader knows, so the getters answer without asking it again. On failure it sets
// the status and leaves closing to its caller.
bool ZevImporter::QueryOpenedReader()
{
    mReader->GetAxisInfo(&mAxisSystem, &mSystemUnit);
    mReader->GetFrameRate(mTimeMode);
    mReader->GetStatistics(&mStatistics);
    mReader->GetVersion(mMajorVersion, mMinorVersion, mRevision);
    const ZevIOPluginRegistry* registry = RegistryOfImporter(*this);
    // The version limit and the header info apply to native readers alone; other formats are done
    // here.
    if (!registry || !registry->IsNativeZevReader(mFileFormat))
        return true;
    if (!mHeaderInfo) {
        mStatus.SetCode(ZevStatus::kUnknownError);
        return false;
    }
    // Major version 7 is accepted and 8 is refused, whatever the minor version.
    if (mMajorVersion > 7) {
        mStatus.SetCode(ZevStatus::kUnsupportedFileVersion, "ZEV File version %d is not supported in this product",
                        mMajorVersion);
        return false;
    }
    ZevDefaultRenderResolution& resolution = mHeaderInfo->mDefaultRenderResolution;
    // The stored flag later decides whether GetDefaultRenderResolution fills its outputs.
    resolution.mIsOK = mReader->GetDefaultRenderResolution(resolution.mCameraName, resolution.mResolutionMode,
                                                           resolution.mResolutionW, resolution.mResolutionH);
    return true;
}

void ZevImporter::JoinWorker()
{
    // The arguments are freed after the join because the worker reads them until it ends. With no
    // worker this does no harm, so it can be called repeatedly.
    if (mWorker) {
        mWorker->Join();
        delete mWorker;
        mWorker = nullptr;
    }
    delete mWorkerArguments;
    mWorkerArguments = nullptr;
}

void ZevImporter::CloseFile(bool joinWorker)
{
    // A running import still uses the reader; the worker itself never
    // waits for itself.
    if (joinWorker) {
        JoinWorker();
        // Left alone on the worker's path, where ImportOnWorker sets both flags after ImportNow
        // returns. Clearing mImporting early would make IsImporting treat a running import as
        // finished.
        mImportResult = false;
        mImporting = false;
    }
    // The reader goes before mFile, which it may have been opened on.
    delete mReader;
    mReader = nullptr;
    mAxisSystem = ZevAxisSystem();
    mSystemUnit = ZevSystemUnit(1.0, 1.0);
    mStatistics.Clear();
    mTimeMode = 0;
    delete mFile;
    mFile = nullptr;
    mStream = nullptr;
    mStreamData = nullptr;
    // The next take or scene query has to read the options again from a newly opened reader.
    mTakeInfoRead = false;
}

void ZevImporter::DeleteTakeInfos()
{
    for (ZevTakeInfo* info : mTakeInfos)
        delete info;
    mTakeInfos.Clear();
}

// Returns to the state before any source was opened, while keeping the format id, the parse flags,
// the extraction folder and the settings.
void ZevImporter::Reset()
{
    CloseFile();
    DeleteTakeInfos();
    mCurrentTakeName = "";
    if (mSceneInfo) {
        mSceneInfo->Destroy();
        mSceneInfo = nullptr;
    }
    mMajorVersion = 0;
    mMinorVersion = 0;
    mRevision = 0;
    mFileName = "";
    mStatus.Clear();
    if (mHeaderInfo)
        mHeaderInfo->Reset();
}

// Replaces the take and scene info with copies, so they stay valid after CloseFile deletes the
// reader. Pointers handed out earlier by GetTakeInfo or GetSceneInfo dangle after this call.
void ZevImporter::FetchTakeInfo()
{
    DeleteTakeInfos();
    if (const ZevArray<ZevTakeInfo*>* takes = mReader ? mReader->GetTakeInfo() : nullptr) {
        for (const ZevTakeInfo* take : *takes) {
            // Null entries and failed allocations are skipped, so the take count can be lower than
            // the reader's.
            if (auto* copy = take ? new (std::nothrow) ZevTakeInfo(*take) : nullptr)
                mTakeInfos.Add(copy);
        }
    }
    if (mSceneInfo) {
        mSceneInfo->Destroy();
        mSceneInfo = nullptr;
    }
    if (const ZevDocumentInfo* readerInfo = mReader ? mReader->GetSceneInfo() : nullptr) {
        mSceneInfo = ZevDocumentInfo::Create(GetManagerInterface(), "");
        if (mSceneInfo) {
            mSceneInfo->Copy(*readerInfo);
            mSceneInfo->SetSceneThumbnail(readerInfo->GetSceneThumbnail());
        }
    }
    // The name comes from the settings, not from the reader's take list, and is empty without
    // settings.
    mCurrentTakeName = mIOSettings ? mIOSettings->GetStringProp(kImporterCurrentTakeOption, "") : ZevString("");
}

bool ZevImporter::EnsureTakeInfo()
{
    // Set only after a complete fetch, so a failed attempt is retried by the next query.
    if (mTakeInfoRead)
        return true;
    if (!mReader && !OpenFile(nullptr))
        return false;
    if (!mReader->GetReadOptions(true)) {
        mStatus.SetCode(ZevStatus::kUnknownError);
        return false;
    }
    FetchTakeInfo();
    mTakeInfoRead = true;
    return true;
}

int ZevImporter::GetTakeCount()
{
    return EnsureTakeInfo() ? mTakeInfos.GetCount() : 0;
}

// The take remains the importer's and must not be deleted by the caller; it lasts until the next
// fetch or Reset.
ZevTakeInfo* ZevImporter::GetTakeInfo(int index)
{
    if (!EnsureTakeInfo() || index < 0 || index >= mTakeInfos.GetCount())
        return nullptr;
    return mTakeInfos[index];
}

ZevString ZevImporter::GetCurrentTakeName()
{
    return EnsureTakeInfo() ? mCurrentTakeName : ZevString("");
}

ZevDocumentInfo* ZevImporter::GetSceneInfo()
{
    return EnsureTakeInfo() ? mSceneInfo : nullptr;
}

bool ZevImporter::GetImportOptions(int mode)
{
    if (!mReader && !OpenFile(nullptr))
        return false;
    // Mode 0 passes true and records an error on failure; with any other mode a failure returns
    // false and leaves the status as it is.
    if (!mReader->GetReadOptions(mode == 0)) {
        if (mode == 0)
            mStatus.SetCode(ZevStatus::kUnknownError);
        return false;
    }
    FetchTakeInfo();
    return true;
}

bool ZevImporter::ImportNow(ZevDocument* document, bool onWorker)
{
    // On the worker the open must skip the join, or the thread would wait for its own end.
    if (!mReader && !OpenFile(nullptr, !onWorker))
        return false;
    mReader->SetProgressHandler(&mProgress);
    if (!mEmbeddingExtractionFolder.IsEmpty())
        mReader->SetEmbeddingExtractionFolder(mEmbeddingExtractionFolder.Buffer());
    mProgress.Reset();
    const ZevIOPluginRegistry* registry = RegistryOfImporter(*this);
    // Native files get their scene info fetched before the read, so it can be copied into the
    // document afterwards.
    if (registry && registry->IsNativeZevReader(mFileFormat)) {
        if (mReader->GetReadOptions(true))
            FetchTakeInfo();
        else
            mStatus.SetCode(ZevStatus::kUnknownError);
    }
    const bool result = mReader->Read(document);
    if (result && document) {
        if (!document->GetDocumentInfo())
            document->SetDocumentInfo(ZevDocumentInfo::Create(GetManagerInterface(), ""));
        ZevDocumentInfo* info = document->GetDocumentInfo();
        if (info && mSceneInfo) {
            // Saved because the copy may overwrite it: a URL the document already holds after the
            // read wins over the one in the scene info.
            const ZevString embeddedUrl = info->DocumentEmbeddedUrl.Get();
            info->Copy(*mSceneInfo);
            if (!embeddedUrl.IsEmpty())
                info->DocumentEmbeddedUrl.Set(embeddedUrl);
        }
    }
    // Runs after a failed read too, as long as the document has an info object.
    if (document && document->GetDocumentInfo())
        document->GetDocumentInfo()->SrcDocumentUrl.Set(ZevPathUtils::Normalize(mFileName.Buffer()));
    if (!result && &mReader->GetStatus() != &mStatus)
        mStatus = mReader->GetStatus();
    if (!result)
        NameSilentReaderFailure(mStatus, *this, mFileFormat, "read it");
    mProgress.Complete("");
    return result;
}

void ZevImporter::ImportOnWorker(void* arguments)
{
    auto* work = static_cast<WorkerArguments*>(arguments);
    const bool result = work->importer->ImportNow(work->document, true);
    // The result is stored before mImporting is cleared, so a caller that sees the import finished
    // also sees its result.
    work->importer->mImportResult = result;
    work->importer->mImporting = false;
}

// Blocking imports return the read's result. Otherwise true means only that the worker started,
// and the document must stay alive until IsImporting answers false.
bool ZevImporter::Import(ZevDocument* document, bool nonBlocking)
{
    if (!nonBlocking)
        return ImportNow(document);
    // One import at a time: a previous worker is finished first.
    JoinWorker();
    mWorkerArguments = new (std::nothrow) WorkerArguments{this, document};
    mImportResult = false;
    // Raised before the thread exists; set afterwards, it could overwrite the false of a worker
    // that had already finished.
    mImporting = true;
    // Cleared before the worker starts: a worker that fails at once keeps
    // its failure.
    mStatus.Clear();
    if (mWorkerArguments) {
        mWorker = new (std::nothrow) ZevThread(&ImportOnWorker, mWorkerArguments, false);
        // A thread object that got no thread behind it counts as a failed start and takes the
        // cleanup path below.
        if (mWorker && mWorker->IsAlive() == ZevThread::kNoThread) {
            delete mWorker;
            mWorker = nullptr;
        }
    }
    if (mWorker && mWorkerArguments)
        return true;
    delete mWorkerArguments;
    mWorkerArguments = nullptr;
    mImporting = false;
    mStatus.SetCode(ZevStatus::kUnknownError);
    return false;
}

// importResult is written only by the call that finds the worker finished. It stays untouched
// while the import runs and when there is no worker, so callers should initialise it.
bool ZevImporter::IsImporting(bool& importResult)
{
    if (!mWorker)
        return false;
    if (mImporting)
        return true;
    JoinWorker();
    importResult = mImportResult;
    return false;
}

// The caller owns the reader and deletes it; mReader is not involved, so an open file is
// undisturbed.
ZevFileReader* ZevImporter::CreateZev5Reader()
{
    ZevManager* manager = GetZevManager();
    if (!manager)
        return nullptr;
    const ZevReaderCreation creation{*manager, *this, mFileFormat, mStatus, 0};
    return ZevCreateReaderOfClass(eZev5SceneReader, creation);
}

bool ZevImporter::ImportFromFieldFile(ZevDocument* document, ZevFieldFile* fieldFile)
{
    const ZevZev5ReadFromFieldFile read = ZevGetZev5ReadFromFieldFile();
    ZevFileReader* reader = CreateZev5Reader();
    bool result = false;
    if (!fieldFile) {
        mStatus.SetCode(ZevStatus::kUnknownError, "File not created");
    } else {
        ZevScene* scene = ZevScene::Cast(document);
        // A document that is not a scene, a missing reader and an empty read slot all end as the
        // same unknown error.
        result = scene && reader && read && read(*reader, *scene, *fieldFile);
        if (!result)
            mStatus.SetCode(ZevStatus::kUnknownError);
    }
    delete reader;
    return result;
}

bool ZevImporter::GetImportOptionsFromFieldFile(ZevFieldFile* fieldFile)
{
    const ZevZev5ReadOptionsFromFieldFile readOptions = ZevGetZev5ReadOptionsFromFieldFile();
    ZevFileReader* reader = CreateZev5Reader();
    bool result = false;
    if (!fieldFile) {
        mStatus.SetCode(ZevStatus::kUnknownError, "File not created");
    } else {
        result = reader && readOptions && readOptions(*reader, *fieldFile);
        if (!result)
            mStatus.SetCode(ZevStatus::kUnknownError);
    }
    delete reader;
    return result;
}

void ZevImporter::GetFileVersion(int& major, int& minor, int& revision) const
{
    // A file with major version 3 is answered as 5.0.0, while 6 or 0, the value before anything is
    // opened, passes through unchanged.
    if (mMajorVersion >= 1 && mMajorVersion <= 4) {
        major = 5;
        minor = 0;
        revision = 0;
        return;
    }
    major = mMajorVersion;
    minor = mMinorVersion;
    revision = mRevision;
}

bool ZevImporter::GetDefaultRenderResolution(ZevString& cameraName, ZevString& resolutionMode, double& width,
                                             double& height) const
{
    if (!mHeaderInfo)
        return false;
    const ZevDefaultRenderResolution& resolution = mHeaderInfo->mDefaultRenderResolution;
    // The outputs keep their old values when the file gave no resolution.
    if (resolution.mIsOK) {
        cameraName = resolution.mCameraName;
        resolutionMode = resolution.mResolutionMode;
        width = resolution.mResolutionW;
        height = resolution.mResolutionH;
    }
    return resolution.mIsOK;
}

bool ZevImporter::GetAxisInfo(ZevAxisSystem* axisSystem, ZevSystemUnit* systemUnit) const
{
    if (!axisSystem || !systemUnit)
        return false;
    *axisSystem = mAxisSystem;
    *systemUnit = mSystemUnit;
    return true;
}

bool ZevImporter::GetStatistics(ZevNameCountList* statistics) const
{
    if (!statistics)
        return false;
    *statistics = mStatistics;
    return true;
}

bool ZevImporter::GetFrameRate(int& timeMode) const
{
    // 0 is the value CloseFile leaves, so it stands for no known rate.
    if (mTimeMode == 0)
        return false;
    timeMode = mTimeMode;
    return true;
}

bool ZevImporter::IsZEV() const
{
    const ZevIOPluginRegistry* registry = RegistryOfImporter(*this);
    return registry && registry->IsNativeZevReader(mFileFormat);
}

bool ZevImporter::HasNativeExtension() const
{
    const ZevIOPluginRegistry* registry = RegistryOfImporter(*this);
    const char* nativeExtension =
        registry ? registry->GetReaderFormatExtension(registry->GetNativeReaderFormat()) : nullptr;
    if (!nativeExtension)
        return false;
    const char* name = mFileName.Buffer();
    // Only dots after the last slash or backslash count: "dir.v1/scene" has no extension, and
    // "a.b.ZEV" yields "ZEV", compared without regard to case.
    const char* base = name;
    for (const char* c = name; *c; ++c) {
        if (*c == '/' || *c == '\\')
            base = c + 1;
    }
    const char* dot = nullptr;
    for (const char* c = base; *c; ++c) {
        if (*c == '.')
            dot = c;
    }
    return dot && strcasecmp(dot + 1, nativeExtension) == 0;
}

void ZevImporter::SetEmbeddingExtractionFolder(const char* folder)
{
    mEmbeddingExtractionFolder = folder ? folder : "";
}

float ZevImporter::GetProgress(ZevString* status)
{
    return mProgress.GetProgress(status);
}

void ZevImporter::SetProgressCallback(ProgressCallback callback, void* userData)
{
    mProgress.SetCallback(callback, userData);
}
