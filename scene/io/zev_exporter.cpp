/*
 * Drives one export from a file name or stream to a finished file. Initialize or
 * InitializeFromStream sets the target and format; Export then runs ExportNow, either directly or
 * on a worker thread whose end the caller learns by polling IsExporting. ExportNow opens a writer,
 * writes the document, closes the file and deletes the writer. The writer's status is copied into
 * mStatus before the writer goes, and file errors are reworded there with the reason the file
 * system gives. The writer and the worker are shared state, so ReleaseWriter joins the thread
 * before it deletes anything the thread may use.
 */
#include "scene/core/zev_manager.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_stream.h"
#include "scene/core/zev_thread.h"
#include "scene/io/zev_creation_failure.h"
#include "scene/io/zev_file_writer.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zevfile/zev_file_header_info.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_document_info.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Rates of smaller magnitude leave the writer's own rate.
constexpr double kExporterResamplingThreshold = 2.220446049250313e-16;

const ZevIOPluginRegistry* RegistryOfExporter(const ZevExporter& exporter)
{
    const ZevManager* manager = exporter.GetZevManager();
    return manager ? manager->GetIOPluginRegistry() : nullptr;
}

// Where the file system or the failed call says why, the status says it in
// the one form of a failed write, "cannot write <path>: <reason>", in place
// of the writer's own words for a file it could not make; a writer that
// said so itself keeps its reason.
void AddCreationFailureReason(ZevStatus& status, const char* path, int creationError)
{
    // 13 is the length of "cannot write ", so a text already in the common form is not wrapped a
    // second time.
    if (std::strncmp(status.GetErrorText(), "cannot write ", 13) == 0 ||
        ZevCreationFailureReason(path, creationError).empty())
        return;
    // The text goes through "%s" because a path may itself contain a percent sign.
    status.SetCode(status.GetCode(), "%s", ZevCannotWriteText(path, creationError).c_str());
}

// Uses lstat so that a symbolic link counts as existing even when its target is missing; a failed
// export then does not remove the link.
bool PathExists(const char* path)
{
    struct stat status;
    return ::lstat(ZevPathUtils::ToPlatformPath(path).Buffer(), &status) == 0;
}

} // namespace

void ZevExporter::Construct(const ZevObject* cloneSource)
{
    ZevIOBase::Construct(cloneSource);
    mFileFormat = -1;
    mFileVersion = "";
    mResamplingRate = 0.0;
    mRenamingMode = 0;
    mIOSettings = nullptr;
    mIOSettingsExternal = true;
    // May be null when memory runs out, which is why Clear and SetDefaultRenderResolution test it.
    mHeaderInfo = new (std::nothrow) ZevFileHeaderInfo();
    Clear();
}

void ZevExporter::Destruct(bool recursive)
{
    // Comes first: it joins a running worker and deletes the writer before the settings and header
    // info are released.
    Clear();
    if (mIOSettings && !mIOSettingsExternal)
        mIOSettings->Destroy();
    mIOSettings = nullptr;
    delete mHeaderInfo;
    mHeaderInfo = nullptr;
    ZevIOBase::Destruct(recursive);
}

void ZevExporter::Clear()
{
    ReleaseWriter();
    mStatus.Clear();
    if (mHeaderInfo)
        mHeaderInfo->Reset();
    mStream = nullptr;
    mStreamData = nullptr;
}

void ZevExporter::AttachIOSettings(ZevIOSettings* settings, bool release)
{
    AttachSettings(mIOSettings, mIOSettingsExternal, settings, release);
}

bool ZevExporter::Initialize(const char* fileName, int fileFormat, ZevIOSettings* settings)
{
    Clear();
    AttachIOSettings(settings, false);
    // A negative format asks for detection from the file name; the result may still be replaced in
    // InitializeFromStream.
    mFileFormat = fileFormat < 0 ? DetectWriterFileFormat(fileName) : fileFormat;
    return ZevIOBase::Initialize(fileName, mFileFormat, settings);
}

bool ZevExporter::InitializeFromStream(ZevStream* stream, void* streamData, int fileFormat, ZevIOSettings* settings)
{
    // Has to run before the stream is stored, because Initialize calls Clear, which resets
    // mStream. With a negative format, the stream's own writer id wins over what was detected from
    // the empty name, provided that id is not negative.
    Initialize("", fileFormat, settings);
    if (stream && fileFormat < 0)
        fileFormat = stream->GetWriterId();
    if (fileFormat >= 0)
        mFileFormat = fileFormat;
    mStream = stream;
    mStreamData = streamData;
    return true;
}

bool ZevExporter::CreateWriter()
{
    const ZevIOPluginRegistry* registry = RegistryOfExporter(*this);
    // An existing writer is kept, so options read through GetExportOptions stay with the writer
    // that a blocking export then uses.
    if (registry && !mWriter)
        mWriter = registry->CreateWriter(*GetZevManager(), *this, mFileFormat);
    return mWriter != nullptr;
}

void ZevExporter::PassRateAndMode()
{
    mWriter->mRenamingMode = static_cast<int32_t>(mRenamingMode);
    if (std::fabs(mResamplingRate) > kExporterResamplingThreshold)
        mWriter->mResamplingRate = mResamplingRate;
}

// Leaves a created writer in mWriter on success and none after a failed creation. writerReported
// tells ExportNow whether mStatus already holds a reason that must not be replaced by the general
// text.
bool ZevExporter::OpenWriter(bool& writerReported)
{
    writerReported = false;
    if (!mStream && mFileName.IsEmpty()) {
        mStatus.SetCode(ZevStatus::kUnknownError, "Uninitialized filename");
        return false;
    }
    if (!mStream && !PrepareOutputFolder()) {
        writerReported = true;
        return false;
    }
    if (!CreateWriter() || (mStream && !mWriter->SupportsStreams())) {
        DeleteWriter();
        return false;
    }
    mWriter->SetFileExportVersion(mFileVersion);
    // What the writer reports while creating is told apart from older news.
    mStatus.Clear();
    // Successful calls do not reset errno, so an old value could otherwise pass for the cause of
    // this failure. It is copied right after FileCreate, before other calls can change it.
    errno = 0;
    const bool created = mStream ? mWriter->FileCreate(mStream, mStreamData) : mWriter->FileCreate(mFileName.Buffer());
    const int creationError = errno;
    if (created)
        return true;
    // The writer may report into the exporter's own status object, in which case there is nothing
    // to copy.
    if (&mWriter->GetStatus() != &mStatus)
        mStatus = mWriter->GetStatus();
    writerReported = mStatus.IsError();
    if (!mStream) {
        if (!writerReported)
            mStatus.SetCode(ZevStatus::kUnknownError, "File not created");
        AddCreationFailureReason(mStatus, mFileName.Buffer(), creationError);
        writerReported = true;
    }
    DeleteWriter();
    return false;
}

bool ZevExporter::PrepareOutputFolder()
{
    const ZevString platformPath = ZevPathUtils::ToPlatformPath(mFileName.Buffer());
    const ZevString folder = ZevPathUtils::GetFolderName(platformPath.Buffer());
    struct stat status;
    // Only a missing folder is dealt with here. For other errors the method returns true and lets
    // the creation itself fail and report.
    if (folder.IsEmpty() || ::stat(folder.Buffer(), &status) == 0 || errno != ENOENT)
        return true;
    if (mCreateMissingFolders && ZevPathUtils::CreateFolder(folder.Buffer()))
        return true;
    mStatus.SetCode(ZevStatus::kUnknownError, "File not created");
    AddCreationFailureReason(mStatus, mFileName.Buffer(), ENOENT);
    return false;
}

bool ZevExporter::ExportNow(ZevDocument* document)
{
    // A failed export leaves no file where there was none.
    const bool fileExisted = mStream || mFileName.IsEmpty() || PathExists(mFileName.Buffer());
    // Does nothing for a stream, an empty name or a file that was there before, since fileExisted
    // is true for all three.
    const auto removeNewFile = [&] {
        if (!fileExisted)
            ::unlink(ZevPathUtils::ToPlatformPath(mFileName.Buffer()).Buffer());
    };
    bool writerReported = false;
    if (!OpenWriter(writerReported)) {
        removeNewFile();
        // The writer's own reason stays; without one the file was not made.
        if (!writerReported)
            mStatus.SetCode(ZevStatus::kUnknownError, "File not created");
        return false;
    }
    mWriter->SetProgressHandler(&mProgress);
    PassRateAndMode();
    bool result = false;
    if (document) {
        // The document's URLs are set before Write so that the writer finds the new location in
        // the document info.
        if (ZevDocumentInfo* info = document->GetDocumentInfo()) {
            const ZevString url = ZevPathUtils::Normalize(GetFileName().Buffer());
            info->SrcDocumentUrl.Set(url);
            info->DocumentUrl.Set(url);
        }
        result = mWriter->Write(document);
        // Writers that put their file in place when it is closed report a
        // failed placing only there.
        if (result && !mStream && mWriter->IsFileOpen()) {
            errno = 0;
            const bool closed = mWriter->FileClose();
            const int closeError = errno;
            if (!closed) {
                result = false;
                // Gives the writer an error if it set none, so that the copy into mStatus below
                // carries one.
                if (!mWriter->GetStatus().IsError())
                    mWriter->GetStatus().SetCode(ZevStatus::kUnknownError, "File not created");
                AddCreationFailureReason(mWriter->GetStatus(), mFileName.Buffer(), closeError);
            }
        }
    }
    if (!result && &mWriter->GetStatus() != &mStatus)
        mStatus = mWriter->GetStatus();
    // The status had to be copied above, as it goes with the writer.
    DeleteWriter();
    if (!result && document && !mStream) {
        // A writer that failed without words, or on a path nothing can be
        // written at, is told by the file and what stands in the way.
        if (!*mStatus.GetErrorText())
            mStatus.SetCode(mStatus.IsError() ? mStatus.GetCode() : ZevStatus::kUnknownError, "File not created");
        // A text that already names the file is left as it is. The error passed is 0 because errno
        // may by now stem from an unrelated call.
        if (!std::strstr(mStatus.GetErrorText(), mFileName.Buffer()))
            AddCreationFailureReason(mStatus, mFileName.Buffer(), 0);
    }
    if (!result)
        removeNewFile();
    mProgress.Complete("");
    return result;
}

void ZevExporter::ExportOnWorker(void* arguments)
{
    auto* work = static_cast<WorkerArguments*>(arguments);
    const bool result = work->exporter->ExportNow(work->document);
    // Stored before mExporting drops, since IsExporting goes on to collect the result once that
    // flag is false.
    work->exporter->mExportResult = result;
    work->exporter->mExporting = false;
}

bool ZevExporter::Export(ZevDocument* document, bool nonBlocking)
{
    mProgress.Reset();
    if (!nonBlocking)
        return ExportNow(document);
    // Waits for an earlier export and drops its writer, so the worker starts with a new one.
    ReleaseWriter();
    mWorkerArguments = new (std::nothrow) WorkerArguments{this, document};
    mExportResult = false;
    // Set before the thread starts. Set afterwards, it could overwrite the false of a worker that
    // had already finished, and IsExporting would report a running export without end.
    mExporting = true;
    if (mWorkerArguments) {
        mWorker = new (std::nothrow) ZevThread(&ExportOnWorker, mWorkerArguments, false);
        // A thread object without a running thread counts as a failed start.
        if (mWorker && mWorker->IsAlive() == ZevThread::kNoThread) {
            delete mWorker;
            mWorker = nullptr;
        }
    }
    if (mWorker && mWorkerArguments)
        return true;
    delete mWorkerArguments;
    mWorkerArguments = nullptr;
    mExporting = false;
    return false;
}

// Returns true while the worker runs. The first call after it ends fills exportResult and returns
// false; later calls also return false but leave exportResult untouched, so callers should keep
// the first answer.
bool ZevExporter::IsExporting(bool& exportResult)
{
    if (!mWorker)
        return false;
    if (mExporting)
        return true;
    // The worker may still be returning after it cleared the flag, so it is joined before its
    // arguments are deleted.
    mWorker->Join();
    delete mWorker;
    mWorker = nullptr;
    delete mWorkerArguments;
    mWorkerArguments = nullptr;
    exportResult = mExportResult;
    return false;
}

void ZevExporter::ReleaseWriter()
{
    if (mWorker) {
        mWorker->Join();
        delete mWorker;
        mWorker = nullptr;
    }
    delete mWorkerArguments;
    mWorkerArguments = nullptr;
    mExporting = false;
    DeleteWriter();
}

void ZevExporter::DeleteWriter()
{
    delete mWriter;
    mWriter = nullptr;
}

// Keeps the writer after reading its options, so a later SetFileExportVersion reaches it at once.
bool ZevExporter::GetExportOptions()
{
    if (!CreateWriter()) {
        mStatus.SetCode(ZevStatus::kUnknownError, "File not created");
        return false;
    }
    mWriter->GetWriteOptions();
    return true;
}

// Makes a writer apart from mWriter; the caller owns it and has to delete it.
ZevFileWriter* ZevExporter::CreateZev5Writer()
{
    ZevManager* manager = GetZevManager();
    if (!manager)
        return nullptr;
    // Binary file mode, the writer's own default.
    const ZevWriterCreation creation{*manager, *this, mFileFormat, mStatus, 1};
    return ZevCreateWriterOfClass(eZev5SceneWriter, creation);
}

bool ZevExporter::ExportToFieldFile(ZevDocument* document, ZevFieldFile* fieldFile)
{
    ZevFileWriter* writer = CreateZev5Writer();
    const ZevZev5WriteToFieldFile write = ZevGetZev5WriteToFieldFile();
    bool result = false;
    if (!fieldFile || !writer || !write) {
        mStatus.SetCode(ZevStatus::kUnknownError, "File not created");
    } else {
        mStatus.Clear();
        // The status was cleared first, so an error found after this call comes from this write
        // and not from an earlier one.
        result = write(*writer, document, *fieldFile);
        // The writer's own reason stays.
        if (!result && !mStatus.IsError())
            mStatus.SetCode(ZevStatus::kUnknownError, "Out of disk space");
    }
    delete writer;
    return result;
}

bool ZevExporter::CheckFieldFile(ZevFieldFile* fieldFile)
{
    ZevFileWriter* writer = CreateZev5Writer();
    delete writer;
    if (!fieldFile) {
        mStatus.SetCode(ZevStatus::kUnknownError, "File not created");
        return false;
    }
    return true;
}

// Without a writer the version is only stored, unchecked, and OpenWriter hands it on later; the
// return value is then true. With one, the writer's own answer is returned.
bool ZevExporter::SetFileExportVersion(const ZevString& version, uint32_t renamingMode)
{
    mFileVersion = version;
    mRenamingMode = renamingMode;
    if (!mWriter)
        return true;
    PassRateAndMode();
    return mWriter->SetFileExportVersion(version);
}

void ZevExporter::SetDefaultRenderResolution(const char* cameraName, const char* resolutionMode, double width,
                                             double height)
{
    // Written as !(width > 0.0) so that NaN is refused along with zero and negative sizes.
    if (!mHeaderInfo || !resolutionMode || !*resolutionMode || !(width > 0.0) || !(height > 0.0))
        return;
    ZevDefaultRenderResolution& resolution = mHeaderInfo->mDefaultRenderResolution;
    resolution.mCameraName = cameraName ? cameraName : "";
    resolution.mResolutionMode = resolutionMode;
    resolution.mResolutionW = width;
    resolution.mResolutionH = height;
    resolution.mIsOK = true;
}

bool ZevExporter::IsZEV() const
{
    const ZevIOPluginRegistry* registry = RegistryOfExporter(*this);
    return registry && registry->IsNativeZevWriter(mFileFormat);
}

const char* const* ZevExporter::GetWritableVersions() const
{
    const ZevIOPluginRegistry* registry = RegistryOfExporter(*this);
    return registry ? registry->GetWriterVersions(mFileFormat) : nullptr;
}

float ZevExporter::GetProgress(ZevString* status)
{
    return mProgress.GetProgress(status);
}

void ZevExporter::SetProgressCallback(ProgressCallback callback, void* userData)
{
    mProgress.SetCallback(callback, userData);
}
