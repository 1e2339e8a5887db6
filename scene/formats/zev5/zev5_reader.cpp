/*
 * Drives the reading of a ZEV 5 scene through a field file, either one the reader opens itself or
 * one lent by another reader. FileOpen creates the own field file, GetReadOptions gathers takes,
 * scene info and counts from the summary or the main section, and Read fills the scene through a
 * Zev5ContentReader. Read takes its animation from the take list that GetReadOptions leaves in the
 * reader, so GetReadOptions has to run first when animation is wanted. FileClose deletes the field
 * file, while takes and scene info live on until the reader is destroyed or they are read anew.
 */
#include "scene/formats/zev5/zev5_reader.h"

#include "scene/core/zev_class_id.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_string_list.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev5/zev5_reader_content.h"
#include "scene/formats/zev5/zev5_summary_fields.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zevfile/zev_file_header_info.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"
#include "scene/processing/zev_scene_check_utility.h"
#include "scene/processing/zev_user_notification.h"

#include <cstring>

Zev5SceneReader::Zev5SceneReader(ZevManager& manager, ZevImporter* importer, int id, ZevStatus& status)
    : ZevFileReader(manager, id, status), mImporter(importer)
{
    // A nested read gets no other settings than its importer's.
    if (importer)
        mIOSettings = importer->GetIOSettings();
}

Zev5SceneReader::~Zev5SceneReader()
{
    // FileClose deletes the field file only when closing succeeds. After a failed close the
    // pointer is still set, and the delete below frees it; after a successful one it is null and
    // the delete does nothing.
    if (mFieldFile)
        FileClose();
    delete mFieldFile;
    if (mSceneInfo)
        mSceneInfo->Destroy();
    Zev5ContentReader::DestroyTakeList(mTakeInfos);
}

ZevDocumentInfo* Zev5SceneReader::GetSceneInfo() { return mSceneInfo; }

ZevArray<ZevTakeInfo*>* Zev5SceneReader::GetTakeInfo() { return &mTakeInfos; }

void Zev5SceneReader::GetVersion(int& major, int& minor, int& revision)
{
    // The section version packs three numbers into one: 5805 gives major 5, minor 8 (805 / 100)
    // and revision 5 (5805 % 100). With no field file all three are 0.
    const int version = mFieldFile ? mFieldFile->GetSectionVersion(0) : 0;
    major = version / 1000;
    minor = version % 1000 / 100;
    revision = version % 100;
}

// Shared by the FileOpen overloads. The cache size is taken from the settings only when the field
// file is created, so a changed setting has no effect until FileClose has deleted the present one.
ZevStreamFieldFile& Zev5SceneReader::OwnFieldFile()
{
    if (!mFieldFile) {
        mFieldFile = new ZevStreamFieldFile(false, mStatus);
        const int cacheSize =
            mIOSettings ? mIOSettings->GetIntProp("Import|AdvOptGrp|Cache|CacheSize", 8) : 8;
        mFieldFile->SetCacheSize(cacheSize);
    }
    return *mFieldFile;
}

// Common end of the FileOpen overloads: hands the open result through unchanged. The header's
// resolution is passed on only after a successful open, and only when width, height and mode are
// all filled in; the camera name may be empty.
bool Zev5SceneReader::OpenedWith(bool opened, const ZevDefaultRenderResolution* resolution)
{
    if (opened && resolution && resolution->mResolutionW != 0.0 && resolution->mResolutionH != 0.0 &&
        !resolution->mResolutionMode.IsEmpty())
        SetDefaultRenderResolution(resolution->mCameraName.Buffer(), resolution->mResolutionMode.Buffer(),
                                   resolution->mResolutionW, resolution->mResolutionH);
    return opened;
}

bool Zev5SceneReader::FileOpen(const char* fileName)
{
    if (!fileName) {
        mStatus->SetCode(ZevStatus::kInvalidParameter, "No file name");
        return false;
    }
    ZevStreamFieldFile& file = OwnFieldFile();
    // The name is joined to the current folder before the field file sees it.
    const ZevString path = ZevPathUtils::Join(ZevPathUtils::GetCurrentFolder().Buffer(), fileName);
    ZevFileHeaderInfo header;
    const bool opened = file.OpenFile(path.Buffer(), nullptr, false, false, &header);
    return OpenedWith(opened, &header.mDefaultRenderResolution);
}

bool Zev5SceneReader::FileOpen(const char* fileName, int /*openFlags*/) { return FileOpen(fileName); }

bool Zev5SceneReader::FileOpen(const char* fileName, void* /*extra*/) { return FileOpen(fileName); }

bool Zev5SceneReader::FileOpen(ZevFile* file)
{
    ZevFileHeaderInfo header;
    const bool opened = OwnFieldFile().OpenZevFile(file, nullptr, false, false, &header);
    return OpenedWith(opened, &header.mDefaultRenderResolution);
}

bool Zev5SceneReader::FileOpen(ZevStream* stream, void* streamData)
{
    ZevFileHeaderInfo header;
    const bool opened = OwnFieldFile().OpenStream(stream, streamData, nullptr, false, false, &header);
    return OpenedWith(opened, &header.mDefaultRenderResolution);
}

// Closing without a field file is an error, not a no-op. When the field file refuses to close, it
// is kept, so the call can be repeated.
bool Zev5SceneReader::FileClose()
{
    if (!mFieldFile) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Unknown error");
        return false;
    }
    if (!mFieldFile->Close())
        return false;
    delete mFieldFile;
    mFieldFile = nullptr;
    return true;
}

bool Zev5SceneReader::IsFileOpen() { return mFieldFile != nullptr; }

void Zev5SceneReader::SetProgressHandler(ZevProgressReporter* /*progress*/) {}

// The folder is handed straight to the field file and not remembered here, so the call belongs
// after FileOpen.
void Zev5SceneReader::SetEmbeddingExtractionFolder(const char* folder)
{
    if (mFieldFile)
        mFieldFile->SetMediaFolder(folder);
}

bool Zev5SceneReader::SupportsStreams() const { return true; }

int Zev5SceneReader::GetFileStorageKind() const
{
    // 0 is also the answer when there is no field file, so it does not prove that an ASCII file is
    // open. Encryption is tested before the binary flag because an encrypted file reports 2
    // whatever that flag says.
    if (!mFieldFile)
        return 0;
    if (mFieldFile->IsEncrypted())
        return 2;
    return mFieldFile->IsBinary() ? 1 : 0;
}

// Needs an open section: the layout is decided from the version together with the presence of a
// "Definitions" field in it. It has to run before content is read, since the content reader
// branches on the legacy layout.
void Zev5SceneReader::ApplyVersionRule(ZevStreamFieldFile& file)
{
    int major = 0, minor = 0, revision = 0;
    ZevStreamFieldFile::SplitVersionNumber(file.GetSectionVersion(0), major, minor, revision);
    file.SetLegacyLayout(
        Zev5ContentReader::IsLegacyVersion(major, minor, revision, file.FieldGetInstanceCount("Definitions") > 0));
}

namespace {

// A model named "...:~zevexport~" marks a template.
bool Zev5FileIsTemplate(ZevStreamFieldFile& file)
{
    // Walks the "Model" fields and stops at the first match. Only the text after the last colon is
    // compared, or the whole name when it has no colon. The field is ended on a match too, but the
    // position stays behind it, so the caller rewinds before looking for other fields.
    bool found = false;
    while (!found && file.FieldReadBegin("Model")) {
        const char* name = file.FieldReadString();
        const char* colon = std::strrchr(name, ':');
        found = std::strcmp(colon ? colon + 1 : name, "~zevexport~") == 0;
        file.FieldReadEnd();
    }
    return found;
}

// Adds up the "Constraint" fields over all "Group" blocks: groups holding 3 and 2 give 5. Each
// field that was begun is ended even when it has no block, which keeps the begin and end calls
// paired.
int Zev5CountConstraints(ZevStreamFieldFile& file)
{
    int count = 0;
    if (!file.FieldReadBegin("Constraints"))
        return 0;
    if (file.FieldReadBlockBegin()) {
        while (file.FieldReadBegin("Group")) {
            if (file.FieldReadBlockBegin()) {
                count += file.FieldGetInstanceCount("Constraint");
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return count;
}

// Clips sit three levels down: "Media", then one "Video" block, then a "Video" field for each
// item. An item counts only when its "Type" is exactly "Clip"; a missing type reads as an empty
// string and is not counted.
int Zev5CountMediaClips(ZevStreamFieldFile& file)
{
    int count = 0;
    if (!file.FieldReadBegin("Media"))
        return 0;
    if (file.FieldReadBlockBegin()) {
        if (file.FieldReadBegin("Video")) {
            if (file.FieldReadBlockBegin()) {
                while (file.FieldReadBegin("Video")) {
                    if (file.FieldReadBlockBegin()) {
                        count += std::strcmp(file.FieldReadNamedString("Type", ""), "Clip") == 0 ? 1 : 0;
                        file.FieldReadBlockEnd();
                    }
                    file.FieldReadEnd();
                }
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return count;
}

} // namespace

// Expects the main section to be open. Searching for fields moves the read position forward, hence
// the rewinds between the searches. Takes and scene info are stored in the reader even without IO
// settings; the counts are published only through the settings.
void Zev5SceneReader::GatherMainSectionOptions(ZevStreamFieldFile& file)
{
    file.FieldReadRewind();
    Zev5ContentReader content(file, mIOSettings);
    content.SetTakeList(&mTakeInfos);
    content.ReadTakeList();
    file.FieldReadRewind();
    if (file.FieldReadBegin("SceneGenericPersistence")) {
        if (file.FieldReadBlockBegin()) {
            // The reader owns its scene info, so the old one is destroyed before the pointer is
            // replaced.
            if (mSceneInfo)
                mSceneInfo->Destroy();
            mSceneInfo = content.ReadSceneInfo(*mManager, nullptr);
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    if (!mIOSettings)
        return;
    file.FieldReadRewind();
    mIOSettings->SetBoolProp("Import|AdvOptGrp|FileFormat|Zev|Password_Enable", file.IsPasswordProtected());
    mIOSettings->SetIntProp("Import|AdvOptGrp|FileFormat|Zev|Model_Count", file.FieldGetInstanceCount("Model"));
    mIOSettings->SetIntProp("Import|AdvOptGrp|FileFormat|Zev|Device_Count", file.FieldGetInstanceCount("Device"));
    mIOSettings->SetIntProp("Import|AdvOptGrp|FileFormat|Zev|Character_Count",
                            file.FieldGetInstanceCount("CHARACTER"));
    mIOSettings->SetIntProp("Import|AdvOptGrp|FileFormat|Zev|Actor_Count", file.FieldGetInstanceCount("ACTOR"));
    if (Zev5FileIsTemplate(file))
        mIOSettings->SetBoolProp("Import|AdvOptGrp|FileFormat|Zev|Template", true);
    file.FieldReadRewind();
    mIOSettings->SetIntProp("Import|AdvOptGrp|FileFormat|Zev|Constraint_Count", Zev5CountConstraints(file));
    file.FieldReadRewind();
    mIOSettings->SetIntProp("Import|AdvOptGrp|FileFormat|Zev|Media_Count", Zev5CountMediaClips(file));
    file.FieldReadRewind();
}

bool Zev5SceneReader::GetReadOptions(bool parseFileAsNeeded) { return GetReadOptions(nullptr, parseFileAsNeeded); }

bool Zev5SceneReader::GetReadOptions(ZevFieldFile* given, bool parseFileAsNeeded)
{
    // A lent file that is not a ZevStreamFieldFile casts to null and is reported like a file that
    // was never opened.
    ZevStreamFieldFile* file = given ? dynamic_cast<ZevStreamFieldFile*>(given) : mFieldFile;
    if (!file) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not opened");
        return false;
    }
    // With a section already open the summary is not tried: the options come from that section or,
    // when parsing is not allowed, the call returns false. The section stays open, as the caller
    // had it.
    if (file->GetCurrentSectionIndex() != -1) {
        if (parseFileAsNeeded)
            GatherMainSectionOptions(*file);
        return parseFileAsNeeded;
    }
    // What an earlier file published does not carry over.
    if (mSceneInfo) {
        mSceneInfo->Destroy();
        mSceneInfo = nullptr;
    }
    Zev5ContentReader content(*file, mIOSettings);
    content.SetTakeList(&mTakeInfos);
    if (content.ReadSummary(*mManager, mSceneInfo)) {
        // A 5.8.0 file needs its main section to tell its layout.
        if (file->OpenMainSection()) {
            // The summary has already supplied the options, so a main section that does not open
            // is no failure here. It is closed again because Read opens it itself when no section
            // is current.
            ApplyVersionRule(*file);
            file->CloseSection();
        }
        return true;
    }
    if (!parseFileAsNeeded || !file->OpenMainSection())
        return false;
    ApplyVersionRule(*file);
    GatherMainSectionOptions(*file);
    file->CloseSection();
    // Only a lent file gets a summary, and only after its main section had to be parsed for want
    // of one. mLentFile is set just for this call, which is how WriteSummarySection knows that it
    // may write.
    if (given) {
        mLentFile = file;
        WriteSummarySection();
        mLentFile = nullptr;
    }
    return true;
}

void Zev5SceneReader::WriteSummarySection()
{
    // A file this reader opened to import is never written.
    if (!mLentFile)
        return;
    // The status belongs to the lent file, so a failed append must not leave its error there. It
    // is cleared only when there was no error before the append; an earlier one would otherwise be
    // wiped out.
    ZevStatus& status = mLentFile->GetStatus();
    const bool failedBefore = status.IsError();
    const ZevThumbnail* thumbnail = mSceneInfo ? mSceneInfo->GetSceneThumbnail() : nullptr;
    if (!Zev5AppendReaderSummary(*mLentFile, mIOSettings, mSceneInfo, mTakeInfos, thumbnail) && !failedBefore)
        status.Clear();
}

bool Zev5SceneReader::Read(ZevDocument* document)
{
    if (!document) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Invalid document handle");
        return false;
    }
    // The static_cast further down relies on this class check.
    if (!document->GetClassId().Is(ZevScene::ClassId)) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Document not supported");
        return false;
    }
    // Numbers are parsed without the process locale: no switch needed.
    return Read(static_cast<ZevScene*>(document), nullptr);
}

bool Zev5SceneReader::Read(ZevScene* scene, ZevFieldFile* given)
{
    if (!scene) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Invalid document handle");
        return false;
    }
    // A lent file is read where it stands: if its section is open, it is neither rewound nor
    // reopened, because the position is inside the block of the nested scene. The own file is
    // rewound instead, and only the own file is asked for a password.
    const bool borrowed = given != nullptr;
    ZevStreamFieldFile* file = borrowed ? dynamic_cast<ZevStreamFieldFile*>(given) : mFieldFile;
    // A file that cannot be read leaves the caller's scene as it was.
    if (!file) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not opened");
        return false;
    }
    if (file->GetCurrentSectionIndex() == -1) {
        if (!file->OpenMainSection()) {
            // The field file's reason, when it named the place, goes with it.
            const char* reason = file->GetCorruptionReason();
            // The colon appears only with a reason: base name "a" and reason "b" give "File is
            // corrupted a: b", an empty reason gives "File is corrupted a".
            mStatus->SetCode(ZevStatus::kInvalidFile, "File is corrupted %s%s%s", file->GetFileBaseName(),
                             *reason ? ": " : "", reason);
            return false;
        }
        ApplyVersionRule(*file);
    } else if (!borrowed) {
        file->FieldReadRewind();
    }
    if (!borrowed && file->IsPasswordProtected()) {
        const ZevString password =
            mIOSettings ? mIOSettings->GetStringProp("Import|AdvOptGrp|FileFormat|Zev|Password", "") : ZevString("");
        if (!file->CheckPassword(password.Buffer())) {
            mStatus->SetCode(ZevStatus::kInvalidPassword, "Wrong password");
            return false;
        }
    }
    // Cleared only after the file, section and password checks, each of which returns with the
    // scene untouched. From here on a failed read has lost the old content.
    scene->Clear();
    Zev5ContentReader content(*file, mIOSettings);
    bool ok = content.ReadContent(*scene);
    // Without IO settings animation is read. Takes are read after the content, in a second walk
    // from the start, and only if GetReadOptions has filled the take list.
    const bool animation = !mIOSettings || mIOSettings->GetBoolProp("Import|IncludeGrp|Animation", true);
    if (ok && animation && mTakeInfos.GetCount() > 0) {
        file->FieldReadRewind();
        content.SetTakeList(&mTakeInfos);
        ok = content.ReadTakes(*scene);
    }
    const bool relaxed =
        mIOSettings && mIOSettings->GetBoolProp("Import|AdvOptGrp|FileFormat|Zev|RelaxedZevCheck", false);
    if (!relaxed) {
        ZevSceneCheckUtility check(scene, mStatus);
        // Validate stands left of the && so that it runs, and reports to the status, even when
        // reading has already failed.
        ok = check.Validate(ZevSceneCheckUtility::eCheckCycles) && ok;
    }
    if (ok)
        content.FixUpScene(*scene);
    // Runs for failed reads too, so the notes reach the user in either case.
    SayWhatWasReadOtherwise(*file);
    file->PlaceStatusError();
    // A block that could not be read leaves code 7 behind: the read as a
    // whole fails then, unless the caller asked for a relaxed read.
    if (ok && !relaxed && mStatus->GetCode() == ZevStatus::kInvalidFile)
        ok = false;
    return ok;
}

// The notes are taken from the field file first; without a notification object they are then
// dropped. Each note becomes a detail line of its own, ended by a newline.
void Zev5SceneReader::SayWhatWasReadOtherwise(ZevStreamFieldFile& file)
{
    ZevStringList notes;
    file.TakeRecountedArrays(notes);
    ZevUserNotification* notification = mManager ? mManager->GetUserNotification() : nullptr;
    for (int i = 0; notification && i < notes.GetCount(); ++i)
        notification->AddDetail(ZevUserNotification::eFileReadOrWrite,
                                (ZevString(notes.GetStringAt(i)) + "\n").Buffer());
}

ZevFileReader* Zev5CreateSceneReader(const ZevReaderCreation& creation)
{
    return new Zev5SceneReader(creation.manager, &creation.importer, creation.id, creation.status);
}

bool Zev5ReadSceneFromFieldFile(ZevFileReader& zev5Reader, ZevScene& scene, ZevFieldFile& file)
{
    // The cast is unchecked: the reader passed in must be a Zev5SceneReader. Its own field file,
    // if any, is not used for this read.
    return static_cast<Zev5SceneReader&>(zev5Reader).Read(&scene, &file);
}

bool Zev5ReadOptionsFromFieldFile(ZevFileReader& zev5Reader, ZevFieldFile& file)
{
    // Parsing is always allowed here, so a file without a usable summary is read through its main
    // section. The same unchecked cast applies.
    return static_cast<Zev5SceneReader&>(zev5Reader).GetReadOptions(&file, true);
}
