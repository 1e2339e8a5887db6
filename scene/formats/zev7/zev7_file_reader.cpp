/*
 * Drives a ZEV 7 import from opening the file to the repaired document. Opening tries two record
 * widths, keeps the header's document info and may peek at global settings and object counts;
 * GetReadOptions() can then look through the models and takes before the real read. Read() ends in
 * ReadDriver(), which runs the stages in a fixed order: settings, documents, references,
 * definitions, objects, connections, takes and embedded data, then the scene check and the
 * repairs. The stages share their tables, the open field file and the status through mImpl, and a
 * stage that fails keeps the later reading stages from running.
 */
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_reader_fixups.h"

#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_name_count_list.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_progress.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_events.h"
#include "scene/formats/zev7/zev7_numeric_locale.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_property_block_reader.h"
#include "scene/formats/zev7/zev7_reader_statistics.h"
#include "scene/formats/zev7/zev7_reader_state.h"
#include "scene/io/zev_read_connections.h"
#include "scene/io/zev_read_unplaced_content.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/geometry/zev_cache.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_vertex_cache_deformer.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"
#include "scene/processing/zev_scene_check_utility.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// ---- header information

namespace {

// Calls the visitor for every member of the scene of class T.
template <typename T, typename Visitor>
void Zev7ForEachSceneMember(ZevScene& scene, Visitor&& visit)
{
    // The count is asked for again on each round, so a visitor must not remove members of class T:
    // the next one would move into the freed index and be passed over.
    const ZevCriteria criteria = ZevCriteria::ObjectType(T::ClassId);
    const ZevProperty& members = scene.GetRootProperty();
    for (int i = 0; i < members.GetSrcObjectCount(criteria); ++i)
        visit(*static_cast<T*>(members.GetSrcObject(criteria, i)));
}

} // namespace

// Whatever TakeDocumentInfo() has not taken out by now is still owned here and goes with the
// header.
Zev7FileHeaderInfo::~Zev7FileHeaderInfo()
{
    if (mDocumentInfo)
        mDocumentInfo->Destroy();
}

void Zev7FileHeaderInfo::Reset()
{
    ZevFileHeaderInfo::Reset();
    if (mDocumentInfo)
        mDocumentInfo->Destroy();
    // Cleared so that the destructor does not destroy the same object a second time.
    mDocumentInfo = nullptr;
}

// The info comes through the reader that owns this header, not through the file argument. It is
// fetched before the old one is destroyed and may be null. The result is true even then, so a
// missing document info does not count as a failure.
bool Zev7FileHeaderInfo::ReadExtendedHeaderInformation(ZevStreamFieldFile*)
{
    ZevDocumentInfo* info = mReader ? mReader->ReadSceneInfo() : nullptr;
    if (mDocumentInfo)
        mDocumentInfo->Destroy();
    mDocumentInfo = info;
    return true;
}

// Passes ownership to the caller: with the field set to null, neither Reset() nor the destructor
// touches the object any more.
ZevDocumentInfo* Zev7FileHeaderInfo::TakeDocumentInfo()
{
    ZevDocumentInfo* info = mDocumentInfo;
    mDocumentInfo = nullptr;
    return info;
}

// ---- the reader

Zev7FileReader::Zev7FileReader(ZevManager& manager, ZevImporter* importer, int id, ZevStatus& status)
    : ZevFileReader(manager, id, status), mImpl(new Zev7FileReaderImpl)
{
    mImpl->manager = &manager;
    mImpl->importer = importer;
    mImpl->reader = this;
    mImpl->status = &status;
    // The import options (the password among them) are the importer's.
    if (importer) {
        mImpl->ioSettings = importer->GetIOSettings();
        mIOSettings = mImpl->ioSettings;
    }
}

// Made on first use: most readers (the version probes among them) never
// peek at the global settings, and making them cost more than opening a
// small file.
ZevGlobalSettings* Zev7FileReader::GetOpenTimeGlobalSettings() const
{
    if (!mImpl->openTimeGlobalSettings) {
        mImpl->openTimeGlobalSettings = ZevGlobalSettings::Create(mImpl->manager, "TempGlobalSettings");
        // Once it is removed from the manager, the reader's own destructor is what destroys it.
        // When the creation fails, null is returned and the next call tries again.
        if (mImpl->openTimeGlobalSettings)
            mImpl->manager->RemoveObject(mImpl->openTimeGlobalSettings);
    }
    return mImpl->openTimeGlobalSettings;
}

Zev7FileReader::~Zev7FileReader()
{
    // FileClose() sets an error status when no file is open, so it is called only when there is
    // one.
    if (mImpl->fieldFile)
        FileClose();
    for (ZevTakeInfo* take : mImpl->takeInfos)
        delete take;
    mImpl->takeInfos.Clear();
    // Still set only when no read has handed it to a document; ReadDriver() clears the pointer
    // when it does.
    if (mImpl->headerDocumentInfo)
        mImpl->headerDocumentInfo->Destroy();
    if (mImpl->sceneInfoCopy)
        mImpl->sceneInfoCopy->Destroy();
    if (mImpl->openTimeGlobalSettings)
        mImpl->openTimeGlobalSettings->Destroy();
    delete mImpl->statistics;
    delete mImpl;
}

void Zev7FileReader::GetVersion(int& major, int& minor, int& revision)
{
    // The version is that of section 0; without an open file the number 0 is split instead.
    const int version = mImpl->fieldFile ? mImpl->fieldFile->GetSectionVersion(0) : 0;
    ZevStreamFieldFile::SplitVersionNumber(version, major, minor, revision);
}


bool Zev7FileReader::FileOpen(const char* fileName) { return FileOpenAny(fileName, nullptr, nullptr, -1); }

bool Zev7FileReader::FileOpen(const char* fileName, int openFlags)
{
    return FileOpenAny(fileName, nullptr, nullptr, openFlags);
}

bool Zev7FileReader::FileOpen(ZevStream* stream, void* streamData)
{
    return FileOpenAny(nullptr, stream, streamData, -1);
}

bool Zev7FileReader::OpenWithWidth(const char* fileName, ZevStream* stream, void* streamData, bool wide)
{
    // The width counts only when the field file is made here. To try the other width the caller
    // has to call FileClose() first, or the existing field file would be used again with its old
    // width.
    if (!mImpl->fieldFile) {
        mImpl->fieldFile = new ZevStreamFieldFile(wide, mStatus);
        mImpl->fieldFile->SetCacheSize(Zev7OptionInt(mIOSettings, "Import|AdvOptGrp|Cache|CacheSize", 8));
        mImpl->fieldFile->SetArrayMode(true);
    }
    Zev7FileHeaderInfo header(this);
    bool opened = false;
    if (stream) {
        opened = mImpl->fieldFile->OpenStream(stream, streamData, nullptr, false, false, &header);
    } else {
        const ZevString path = ZevPathUtils::Join(ZevPathUtils::GetCurrentFolder().Buffer(), fileName);
        opened = mImpl->fieldFile->OpenFile(path.Buffer(), nullptr, false, false, &header);
    }
    if (!opened)
        return false;
    // A reader that opens a second file still holds the info of the first one, unless a read has
    // passed it on.
    if (mImpl->headerDocumentInfo)
        mImpl->headerDocumentInfo->Destroy();
    // Taken out before the local header goes out of scope, since its destructor would otherwise
    // destroy the info that the reader now keeps.
    mImpl->headerDocumentInfo = header.TakeDocumentInfo();
    // The importer keeps the header of the file it opened.
    if (ZevFileHeaderInfo* importerHeader = mImpl->importer ? mImpl->importer->GetFileHeaderInfo() : nullptr)
        *importerHeader = header;
    return true;
}

bool Zev7FileReader::FileOpenAny(const char* fileName, ZevStream* stream, void* streamData, int openFlags)
{
    // Either source will do, and when both are given the stream is the one opened.
    if (!stream && !fileName) {
        mStatus->SetCode(ZevStatus::kInvalidParameter);
        return false;
    }
    // The overloads without flags pass -1, which leaves the choices of an earlier call as they
    // were. A value of 0 turns both peeks off.
    if (openFlags >= 0) {
        mImpl->peekGlobalSettings = (openFlags & eParseForGlobalSettings) != 0;
        mImpl->collectStatistics = (openFlags & eParseForStatistics) != 0;
    }
    if (!OpenWithWidth(fileName, stream, streamData, true)) {
        // The 32-bit record form is tried once more on a fresh field file;
        // a file of the other form refuses it without a word, and then the
        // first attempt's reason (a damaged header extension) is the answer.
        const ZevStatus wideStatus = *mStatus;
        // Deletes the field file, which makes OpenWithWidth() build a new one with the other
        // width.
        FileClose();
        // With the status cleared, an error found after the second attempt is known to come from
        // that attempt. If there is none, the first attempt's status is put back.
        mStatus->Clear();
        if (!OpenWithWidth(fileName, stream, streamData, false)) {
            if (!mStatus->IsError())
                *mStatus = wideStatus;
            return false;
        }
    }
    PeekOpenTimeData(mImpl->peekGlobalSettings, mImpl->collectStatistics);
    return true;
}

// Each of the two peeks opens the main section, looks up one field and then rewinds and closes the
// section again. A later GetReadOptions() or ReadDriver() can therefore open it for itself and
// start at the beginning.
void Zev7FileReader::PeekOpenTimeData(bool globalSettings, bool statistics)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    if (globalSettings && GetOpenTimeGlobalSettings() && file.OpenMainSection()) {
        int major = 0, minor = 0, revision = 0;
        ZevStreamFieldFile::SplitVersionNumber(file.GetCurrentSectionVersion(), major, minor, revision);
        // In sections whose minor version is 0 the settings are looked for inside the "Objects"
        // block, otherwise at the top level. If such a section has no "Objects" field, inObjects
        // is false and the top level is searched as well.
        const bool inObjects = minor == 0 && file.FieldReadBegin("Objects");
        // Without an enclosing "Objects" field there is no block to enter. With one, the settings
        // can be reached only if its block opens, and the matching ends below follow the same
        // flag.
        if (!inObjects || file.FieldReadBlockBegin()) {
            if (file.FieldReadBegin("GlobalSettings")) {
                if (file.FieldReadBlockBegin()) {
                    ReadGlobalSettings(mImpl->openTimeGlobalSettings);
                    file.FieldReadBlockEnd();
                }
                file.FieldReadEnd();
            }
            if (inObjects)
                file.FieldReadBlockEnd();
        }
        if (inObjects)
            file.FieldReadEnd();
        file.FieldReadRewind();
        file.CloseSection();
    }
    if (statistics && file.OpenMainSection()) {
        if (!mImpl->statistics)
            mImpl->statistics = new ZevReaderStatistics;
        if (file.FieldReadBegin("Definitions")) {
            if (file.FieldReadBlockBegin()) {
                // The numbers are the ones the definitions declare in "Count"; no object is
                // counted. A type without a block, or without a "Count" in it, is added with 0.
                const int types = file.FieldGetInstanceCount("ObjectType");
                for (int i = 0; i < types; ++i) {
                    if (!file.FieldReadBegin("ObjectType"))
                        break;
                    const ZevString typeName(file.FieldReadString());
                    int count = 0;
                    if (file.FieldReadBlockBegin()) {
                        count = file.FieldReadNamedInt("Count", 0);
                        file.FieldReadBlockEnd();
                    }
                    mImpl->statistics->Add(typeName, count);
                    file.FieldReadEnd();
                }
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
        file.FieldReadRewind();
        file.CloseSection();
    }
}

bool Zev7FileReader::FileClose()
{
    if (!mImpl->fieldFile) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not opened");
        return false;
    }
    // The field file is deleted whether or not closing succeeds, and the result only reports how
    // the closing went. After a failure there is nothing left to close again.
    const bool closed = mImpl->fieldFile->Close();
    delete mImpl->fieldFile;
    mImpl->fieldFile = nullptr;
    RemoveTemporaryCopy();
    return closed;
}

bool Zev7FileReader::IsFileOpen() { return mImpl->fieldFile != nullptr; }

bool Zev7FileReader::GetStatistics(ZevNameCountList* statistics)
{
    if (!statistics)
        return false;
    // The caller's list is emptied even when there is nothing to give. Statistics exist only if a
    // file was opened with eParseForStatistics and its main section could be read.
    statistics->Clear();
    if (!mImpl->statistics)
        return false;
    *statistics = *mImpl->statistics;
    return true;
}

// Null until GetReadOptions() has made the copy. The reader owns it and replaces it on a later
// call, so callers should not hold on to the pointer.
ZevDocumentInfo* Zev7FileReader::GetSceneInfo() { return mImpl->sceneInfoCopy; }

// Points at the reader's own array; the destructor deletes the take infos in it.
ZevArray<ZevTakeInfo*>* Zev7FileReader::GetTakeInfo() { return &mImpl->takeInfos; }

void Zev7FileReader::SetProgressHandler(ZevProgressReporter* progress) { mImpl->progress = progress; }

void Zev7FileReader::PluginReadParameters(ZevObject& parameters) { ReadProperties(&parameters); }

bool Zev7FileReader::GetReadOptions(bool parseFileAsNeeded) { return GetReadOptions(nullptr, parseFileAsNeeded); }

bool Zev7FileReader::GetReadOptions(ZevStreamFieldFile* file, bool parseFileAsNeeded)
{
    // A given file stands in for the reader's own until the end of the call. The early return
    // below needs no restoring, because it can be reached only when no file was given.
    ZevStreamFieldFile* previous = mImpl->fieldFile;
    if (file)
        mImpl->fieldFile = file;
    if (!mImpl->fieldFile) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not opened");
        return false;
    }
    // Callers get a copy because ReadDriver() gives the original to the document it reads into.
    if (mImpl->headerDocumentInfo) {
        if (mImpl->sceneInfoCopy)
            mImpl->sceneInfoCopy->Destroy();
        mImpl->sceneInfoCopy = ZevDocumentInfo::Create(mManager, "");
        if (mImpl->sceneInfoCopy)
            mImpl->sceneInfoCopy->Copy(*mImpl->headerDocumentInfo);
    }
    bool result = false;
    // With no section open, the main one is opened for the look and closed again. A section that
    // is already open is used and left open. Without parseFileAsNeeded nothing is parsed and the
    // result is false, though the copy above has been made.
    if (mImpl->fieldFile->GetCurrentSectionIndex() < 0) {
        if (parseFileAsNeeded && mImpl->fieldFile->OpenMainSection()) {
            ReadOptions();
            mImpl->fieldFile->CloseSection();
            result = true;
        }
    } else if (parseFileAsNeeded) {
        ReadOptions();
        result = true;
    }
    if (file)
        mImpl->fieldFile = previous;
    return result;
}

void Zev7ReadModelOptions(ZevStreamFieldFile& file, ZevIOSettings* settings)
{
    file.FieldReadRewind();
    Zev7SetOptionBool(settings, "Import|AdvOptGrp|FileFormat|Zev|Password_Enable", file.IsPasswordProtected());
    const int models = file.FieldGetInstanceCount("Model");
    Zev7SetOptionInt(settings, "Import|AdvOptGrp|FileFormat|Zev|Model_Count", models);
    for (int i = 0; i < models; ++i) {
        if (!file.FieldReadBegin("Model"))
            break;
        const char* name = file.FieldReadString();
        // Only the part after the last colon counts: "Model::~zevexport~" is compared as
        // "~zevexport~", and a name without a colon is compared whole.
        const char* colon = std::strrchr(name, ':');
        const bool isTemplate = std::strcmp(colon ? colon + 1 : name, "~zevexport~") == 0;
        file.FieldReadEnd();
        if (isTemplate) {
            Zev7SetOptionBool(settings, "Import|AdvOptGrp|FileFormat|Zev|Template", true);
            // One such model settles the question, so the names of the rest are not read.
            break;
        }
    }
    // The loop has moved through the "Model" fields, so the position goes back to the start before
    // the devices are counted.
    file.FieldReadRewind();
    Zev7SetOptionInt(settings, "Import|AdvOptGrp|FileFormat|Zev|Device_Count", file.FieldGetInstanceCount("Device"));
}

void Zev7FileReader::ReadOptions()
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    Zev7ReadModelOptions(file, mIOSettings);
    PreReadTakes();
    // Leaves the position at the start for whoever reads the section next, since the section may
    // stay open after GetReadOptions().
    file.FieldReadRewind();
}

bool Zev7FileReader::Read(ZevDocument* document)
{
    if (!document) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Invalid document handle");
        return false;
    }
    ZevScene* scene = ZevScene::Cast(document);
    // The plugins are told of the beginning and the end in pairs, even when the read between them
    // fails. Documents that are not scenes skip both calls.
    if (scene)
        PluginsReadBegin(*scene);
    bool result = false;
    {
        // Lives in a block of its own so that it covers the read alone and has ended before the
        // plugins are called again.
        const Zev7ClassicNumericLocale classic;
        result = Read(document, nullptr);
    }
    if (scene)
        PluginsReadEnd(*scene);
    return result;
}

// Goes straight to the driver, without the plugin calls and the numeric locale that the overload
// with one argument adds. A null file means the reader's own.
bool Zev7FileReader::Read(ZevDocument* document, ZevStreamFieldFile* file)
{
    if (!document) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Invalid document handle");
        return false;
    }
    return ReadDriver(document, file);
}

bool Zev7FileReader::ReadDriver(ZevDocument* document, ZevStreamFieldFile* givenFile)
{
    Zev7FileReaderImpl& state = *mImpl;
    state.scene = ZevScene::Cast(document);
    state.document = document;
    // What an earlier read left behind is cleared here, so one reader can fill several documents
    // without finding ids or places that belong to the last one.
    state.runtimeClasses = Zev7RuntimeClassBudget();
    state.aborted = false;
    // Raised before anything is checked, so listeners also hear of reads that fail. The matching
    // event at the end is raised only when ok still holds.
    document->GetEmitter().Emit(ZevEventPreImport(document));
    state.propertyTemplates.Clear();
    state.dataTypes.Clear();
    state.objectsById.clear();
    state.idsByObject.clear();
    state.recordIds.clear();
    state.linkPlaces.Clear();
    state.shapePlaces.clear();

    ZevStreamFieldFile* previousFile = state.fieldFile;
    bool ok = true;
    if (givenFile)
        state.fieldFile = givenFile;
    if (!state.fieldFile) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not opened");
        ok = false;
    }
    ZevStreamFieldFile* file = state.fieldFile;
    if (ok) {
        bool checkPassword = false;
        // A section that is not open yet is opened. One already open in the reader's own file is
        // rewound, because GetReadOptions() or an earlier read may have moved the position. One
        // open in a given file is read from where it stands. The password is checked only for the
        // reader's own file.
        if (file->GetCurrentSectionIndex() < 0) {
            if (!file->OpenMainSection()) {
                // The field file's reason, when it named the place, goes with it.
                const char* reason = file->GetCorruptionReason();
                // With the reason "bad record" and the base name "a.zev" the text is "File is
                // corrupted a.zev: bad record"; with an empty reason it ends after the name.
                mStatus->SetCode(ZevStatus::kInvalidFile, "File is corrupted %s%s%s", file->GetFileBaseName(),
                                 *reason ? ": " : "", reason);
                ok = false;
            } else {
                checkPassword = !givenFile;
            }
        } else if (!givenFile) {
            file->FieldReadRewind();
            checkPassword = true;
        }
        if (ok && checkPassword && file->IsPasswordProtected()) {
            const ZevString password =
                Zev7OptionString(mIOSettings, "Import|AdvOptGrp|FileFormat|Zev|Password", "");
            if (!file->CheckPassword(password.Buffer())) {
                mStatus->SetCode(ZevStatus::kInvalidPassword, "Wrong password");
                ok = false;
            }
        }
    }
    // Not tied to ok: a scene is emptied even when the file could not be opened or the password
    // was wrong. The node tables point into the old scene and have to be cleared with it.
    if (state.scene) {
        state.scene->Clear();
        state.readNodes.clear();
        state.switcherPlaces.clear();
        state.modelKinds.clear();
    }
    if (state.headerDocumentInfo) {
        document->SetDocumentInfo(state.headerDocumentInfo);
        // The document has the info now, and the destructor must not destroy it as well.
        state.headerDocumentInfo = nullptr;
    }

    // Both lists are handed to ReadReferences() and ReadDefinitions() and then on to
    // ReadObjects(), which is why those two stages come first.
    Zev7TypeNameList typeNames;
    Zev7ReferenceList references;
    if (ok && state.scene && file->FieldReadBegin("GlobalSettings")) {
        if (file->FieldReadBlockBegin()) {
            ReadGlobalSettings(state.scene->GetGlobalSettings());
            file->FieldReadBlockEnd();
        }
        file->FieldReadEnd();
    }
    if (ok)
        ok = ReadDocuments(document);
    if (ok)
        ok = ReadReferences(document, references);
    if (ok)
        ok = ReadDefinitions(document, typeNames);
    if (ok && state.scene)
        ReadGlobalCameraSwitcher(state.scene);
    // Steps are reported only while the objects are read; ProgressStep() stays silent again once
    // the flag is set back below.
    state.progressSuppressed = false;
    if (ok) {
        file->FieldReadRewind();
        state.objectOptions.shapes = Zev7OptionBool(mIOSettings, kZev7ShapeOption, true);
        state.objectOptions.links = Zev7OptionBool(mIOSettings, kZev7LinkOption, true);
        // Holds the two options looked up above for the length of ReadObjects(). The flag is
        // dropped right after it, so they do not outlive this read.
        state.objectOptions.cached = true;
        ok = ReadObjects(document, typeNames, references);
        state.objectOptions.cached = false;
    }
    state.progressSuppressed = true;
    if (ok) {
        // Connections can be made only between objects that exist, so they follow ReadObjects().
        // SetCurveNodeKinds() in turn looks at what the curve nodes are connected to and has to
        // come after both this and the takes.
        ReadConnections(document);
        if (Zev7OptionBool(mIOSettings, "Import|AdvOptGrp|FileFormat|Zev|Animation", true) &&
            state.takeInfos.GetCount() > 0) {
            // Takes are read only if the take list has entries and the animation option is on;
            // otherwise the read goes on without animation and is no failure.
            ok = ReadTakes(document);
            if (ok && state.scene)
                SetCurveNodeKinds(*state.scene);
        }
        if (ok)
            ok = ReadEmbedding();
    }
    SayRecountedArrays(nullptr);
    const bool relaxed = Zev7OptionBool(mIOSettings, "Import|AdvOptGrp|FileFormat|Zev|RelaxedZevCheck", false);
    // The check for cycles also runs after a failed stage. The relaxed option skips it, together
    // with the status check at the end.
    if (!relaxed && state.scene) {
        ZevSceneCheckUtility check(state.scene, mStatus);
        if (!check.Validate(ZevSceneCheckUtility::eCheckCycles))
            ok = false;
    }
    if (ok && state.scene) {
        RunRepairs();
        // Has to come before the unplaced nodes are dealt with: the camera nodes it adopts are
        // destroyed and taken out of readNodes, and would otherwise be kept as unplaced nodes.
        AdoptProducerCameras();
        ZevKeepUnplacedNodes(*state.scene, state.readNodes.data(), state.readNodes.size(), *mManager);
        SayUnplacedContent();
        state.scene->FixInheritType(state.scene->GetRootNode());
        ConvertCameraSwitcherIndices(state.scene);
        RebuildTrimSurfaceRegions(state.scene);
        if (Zev7OptionBool(mIOSettings, "Import|AdvOptGrp|FileFormat|Zev|Shape", true))
            CompleteShapes(state.scene);
        ApplyLayeredTextureAlphas(state.scene);
        RepairOlderVersions(file->GetCurrentSectionVersion());
        SetVertexCacheChannelTypes();
        ShareProducerCameraPositions();
    }
    if (ok) {
        // These two apply to plain documents too, not just to scenes.
        WriteMediaFolder(document);
        StripDocumentPrefixes(document);
    }
    if (file)
        file->PlaceStatusError();
    // The given file belongs to the caller, so the reader goes back to its own, which may be none.
    if (givenFile)
        state.fieldFile = previousFile;
    if (ok)
        document->GetEmitter().Emit(ZevEventPostImport(document));
    state.scene = nullptr;
    state.document = nullptr;
    // An invalid-file status left by some stage turns an otherwise finished read into a failure,
    // unless the check is relaxed.
    if (!relaxed && ok && mStatus->GetCode() == ZevStatus::kInvalidFile)
        ok = false;
    return ok;
}

void Zev7FileReader::RunRepairs()
{
    ZevScene& scene = *mImpl->scene;
    // Every animation stack needs a layer to hold its curves.
    Zev7ForEachSceneMember<ZevAnimStack>(scene, [&scene](ZevAnimStack& stack) {
        // A stack that has a layer is left as it is; only one without any gets the new "Base
        // Layer".
        if (stack.GetMemberCount(ZevCriteria::ObjectType(ZevAnimLayer::ClassId)) > 0)
            return;
        if (ZevAnimLayer* layer = ZevAnimLayer::Create(&scene, "Base Layer"))
            stack.ConnectMember(layer);
    });
}

// A curve node animating one property takes its transform kind from it.
void Zev7FileReader::SetCurveNodeKinds(ZevScene& scene)
{
    Zev7ForEachSceneMember<ZevAnimCurveNode>(scene, [](ZevAnimCurveNode& curveNode) {
        const ZevProperty& node = curveNode.GetRootProperty();
        // With several animated properties there is no single kind to take, and with none there is
        // nothing to take it from, so the curve node is left alone.
        if (node.GetDstPropertyCount() == 1)
            curveNode.SetTransformKindFromDataType(node.GetDstProperty(0));
    });
}

// Producer cameras and the camera switcher are written as nodes outside the
// tree: their settings go to the scene's own, and the camera nodes go.
void Zev7FileReader::AdoptProducerCameras()
{
    ZevGlobalCameraSettings& cameras = mImpl->scene->GlobalCameraSettings();
    // The nodes outside the tree, by name (case counts).
    std::vector<ZevNode*> outside;
    // Gathered into a list of their own because ForgetReadNode() erases from readNodes, which
    // would upset a loop running over it.
    for (ZevNode* node : mImpl->readNodes)
        if (node && !node->GetParent())
            outside.push_back(node);
    // The sort is stable, so nodes of the same name keep the order they were read in. A null name
    // sorts as an empty one.
    std::stable_sort(outside.begin(), outside.end(),
                     [](ZevNode* a, ZevNode* b) {
                         const char* left = a->GetName();
                         const char* right = b->GetName();
                         return std::strcmp(left ? left : "", right ? right : "") < 0;
                     });
    std::vector<ZevNode*> removals;
    const auto forget = [this](ZevNode& node) { ForgetReadNode(&node); };
    for (ZevNode* node : outside) {
        if (ZevCamera* camera = node->GetCamera()) {
            // Only a node whose camera was taken over as a producer camera is removed; any other
            // camera outside the tree stays. The removal waits until the loop is done, while the
            // pointers in the list are still in use.
            if (cameras.CopyProducerCamera(node->GetName(), camera))
                removals.push_back(node);
        } else if (node->GetCameraSwitcher()) {
            ZevTakeReadCameraSwitcher(*mImpl->scene, *node, mImpl->switcherPlaces, forget, mManager);
        }
    }
    for (auto node = removals.rbegin(); node != removals.rend(); ++node) {
        // Forgetting comes first, as it needs the living node to find the objects that are
        // destroyed with it.
        ForgetReadNode(*node);
        (*node)->Destroy();
    }
}

void Zev7FileReader::SayUnplacedContent()
{
    // In the order of the ids, as the notes come.
    std::vector<std::pair<int64_t, ZevObject*>> byId;
    // The id table gives no order of its own to rely on, so its pairs are copied and sorted: ids
    // 30, 10, 20 lead to the objects of 10, 20 and 30.
    byId.reserve(mImpl->objectsById.size());
    mImpl->objectsById.ForEach([&byId](int64_t id, ZevObject* object) { byId.emplace_back(id, object); });
    std::sort(byId.begin(), byId.end(),
              [](const std::pair<int64_t, ZevObject*>& a, const std::pair<int64_t, ZevObject*>& b) {
                  return a.first < b.first;
              });
    std::vector<ZevObject*> objects;
    objects.reserve(byId.size());
    for (const auto& [id, object] : byId)
        objects.push_back(object);
    ZevSayUnplacedContent(objects.data(), objects.size(), *mManager, &mImpl->modelKinds);
}

// Takes a node out of the tables that hold its pointer, to be called just before the node is
// destroyed. A table that missed it would keep a pointer to a dead object, and the later repairs
// still walk these tables. A node that is not listed is no error.
void Zev7FileReader::ForgetReadNode(ZevNode* node)
{
    const auto found = std::find(mImpl->readNodes.begin(), mImpl->readNodes.end(), node);
    if (found != mImpl->readNodes.end())
        mImpl->readNodes.erase(found);
    mImpl->switcherPlaces.erase(node);
    mImpl->modelKinds.erase(node);
    // Its attribute and deformers go with it.
    ZevForgetDestroyedWith(*node, false, [this](ZevObject& object) { ForgetObject(&object); });
}

// The channel type a cache interprets its channel as; -1 for none known.
static int Zev7ChannelTypeOfInterpretation(std::string interpretation)
{
    // Works on its own copy of the text, so case does not matter. The character is taken as
    // unsigned because std::tolower() is undefined for negative values other than EOF.
    std::transform(interpretation.begin(), interpretation.end(), interpretation.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto has = [&](const char* word) { return interpretation.find(word) != std::string::npos; };
    if (has("position"))
        return 0;
    // "binormal" contains "normal", hence the second test: "Binormal" fails here, has neither "uv"
    // nor "tangent" in it and ends up as 4. The first match wins, so the order of the tests
    // counts.
    if (has("normal") && !has("binormal"))
        return 1;
    if (has("uv"))
        return 2;
    if (has("tangent"))
        return 3;
    if (has("binormal"))
        return 4;
    return -1;
}

// Vertex cache deformers take their channel type from what the cache file
// says its channel holds.
void Zev7FileReader::SetVertexCacheChannelTypes()
{
    Zev7ForEachSceneMember<ZevVertexCacheDeformer>(*mImpl->scene, [](ZevVertexCacheDeformer& deformer) {
        ZevCache* cache = deformer.GetCache();
        // The cache's own failures are no failures of the read.
        ZevStatus cacheStatus;
        // A deformer without a cache, or with one that cannot be opened, keeps the channel type it
        // was read with.
        if (!cache || !cache->OpenFileForRead(&cacheStatus))
            return;
        const ZevString channelName = deformer.ChannelName.Get();
        const int channel = cache->GetChannelIndex(channelName.Buffer(), &cacheStatus);
        ZevString interpretation;
        // A negative index means the channel was not found. Then, as with an unknown
        // interpretation, the type stays as it is, but the cache is still closed below.
        if (channel >= 0 && cache->GetChannelInterpretation(channel, interpretation, &cacheStatus)) {
            const int type = Zev7ChannelTypeOfInterpretation(interpretation.Buffer());
            // Written only when it differs, so a property that is already right is not set again.
            if (type >= 0 && deformer.ChannelType.Get() != type)
                deformer.ChannelType.Set(type);
        }
        cache->CloseFile(&cacheStatus);
    });
}

// A producer camera's node moves with its camera unless it is animated.
void Zev7FileReader::ShareProducerCameraPositions()
{
    mImpl->scene->GlobalCameraSettings().ShareProducerCameraPositions();
}

void Zev7FileReader::RepairOlderVersions(int sectionVersion)
{
    ZevScene& scene = *mImpl->scene;
    const ZevProperty& members = scene.GetRootProperty();
    // The limits include their own version and add up: a section of version 7100 gets all the
    // repairs, one of 7300 only the turned connections, one of 7500 none.
    if (sectionVersion <= 7200) {
        // Older lights kept their angles in other properties.
        const ZevCriteria lights = ZevCriteria::ObjectType(ZevLight::ClassId);
        for (int i = 0; i < members.GetSrcObjectCount(lights); ++i) {
            ZevObject* light = members.GetSrcObject(lights, i);
            for (const auto& pair : {std::make_pair("InnerAngle", "HotSpot"), std::make_pair("OuterAngle", "Cone angle")}) {
                ZevProperty target = light->FindProperty(pair.first);
                const ZevProperty source = light->FindProperty(pair.second);
                // "HotSpot" goes to "InnerAngle" and "Cone angle" to "OuterAngle", each on its own
                // and only if the light has both properties of the pair. A target whose inherit
                // type is 0 keeps its value.
                if (target.IsValid() && source.IsValid() && target.GetValueInheritType() != 0)
                    target.Set(source.Get<double>());
            }
        }
        const ZevCriteria characters = ZevCriteria::ObjectType(ZevCharacter::ClassId);
        for (int i = 0; i < members.GetSrcObjectCount(characters); ++i)
            static_cast<ZevCharacter*>(members.GetSrcObject(characters, i))->RestoreCurrentVersion();
    }
    if (sectionVersion <= 7400) {
        // Older files connected the constrained object the other way round.
        Zev7TurnConstrainedObjectConnectionsOf(scene);
    }
}

void Zev7FileReader::WriteMediaFolder(ZevDocument* document)
{
    const ZevString extractFolder =
        Zev7OptionString(mIOSettings, "Import|IncludeGrp|EmbedTexture|ExtractFolder", "");
    // An empty option is passed as null, not as an empty folder name.
    const char* media =
        mImpl->fieldFile->GetMediaFolder(false, extractFolder.IsEmpty() ? nullptr : extractFolder.Buffer());
    // With no media folder the document is left untouched, and no document info is made just to
    // hold an empty value.
    if (!media || media[0] == '\0')
        return;
    ZevDocumentInfo* info = document->GetDocumentInfo();
    if (!info) {
        info = ZevDocumentInfo::Create(mManager, "");
        if (!info)
            return;
        document->SetDocumentInfo(info);
    }
    info->DocumentEmbeddedUrl.Set(ZevString(media));
}

void Zev7FileReader::StripDocumentPrefixes(ZevDocument* document)
{
    if (!document)
        return;
    ZevProperty& root = document->GetRootProperty();
    const ZevCriteria documents = ZevCriteria::ObjectType(ZevDocument::ClassId);
    // Inner documents go first: their prefix is built from their own name, which the loop below
    // may shorten when it reaches them as members of this document.
    for (int i = 0; i < root.GetSrcObjectCount(documents); ++i)
        StripDocumentPrefixes(static_cast<ZevDocument*>(root.GetSrcObject(documents, i)));
    // A document that lies in no other document is the outermost one, and its members keep their
    // names.
    if (!document->GetDocument())
        return;
    ZevString prefix = document->GetNameWithoutNameSpace();
    // The separator is part of the prefix, so in a document "Doc" the member "Doc::Cube" becomes
    // "Cube" while "Docs::Cube" stays. Only one prefix is removed: "Doc::Doc::A" becomes "Doc::A".
    prefix += "::";
    const size_t length = std::strlen(prefix.Buffer());
    for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
        ZevObject* object = root.GetSrcObject(i);
        const ZevString name = object->GetNameWithoutNameSpace();
        if (std::strncmp(name.Buffer(), prefix.Buffer(), length) == 0) {
            // The initial name is changed along with the current one, so the two do not differ by
            // the prefix.
            object->SetInitialName(name.Buffer() + length);
            object->SetName(name.Buffer() + length);
        }
    }
}

void Zev7FileReader::ProgressStep(const char* label)
{
    if (mImpl->progressSuppressed || !mImpl->progress)
        return;
    // Each call counts as one step, whatever the size of the object.
    mImpl->progress->Update(1.0f, label);
}

bool Zev7FileReader::ReadProperties(ZevObject* object)
{
    // A block reader is made for each call on whichever field file is current. The data type table
    // is shared between the calls and lasts until ReadDriver() clears it for the next document.
    Zev7PropertyBlockReader reader(*mImpl->fieldFile, *mStatus, &mImpl->dataTypes);
    return reader.ReadProperties(object);
}

void Zev7FileReader::ReadObjectProperties(ZevObject* object)
{
    // A null object has no name to report, but the call below is made all the same.
    if (object)
        ProgressStep(object->GetName());
    ReadProperties(object);
}

bool Zev7FileReader::ReadBinaryData(Zev7BinaryDataSink& sink)
{
    // Binary data needs no data type table, so none is passed.
    Zev7PropertyBlockReader reader(*mImpl->fieldFile, *mStatus);
    return reader.ReadBinaryData(sink);
}
