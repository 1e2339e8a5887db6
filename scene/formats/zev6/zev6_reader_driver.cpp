// The ZEV 6 reader's opening, option queries and read driver: the order in
// which the sections are read and the scene is finished afterwards.

#include "scene/core/zev_manager.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_string_list.h"
#include "scene/formats/export/format_notification.h"
#include "scene/formats/zev5/zev5_scene_fixups.h"
#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/formats/zev6/zev6_reader_guards.h"
#include "scene/formats/zev6/zev6_reference_list.h"
#include "scene/formats/zev7/zev7_events.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_numeric_locale.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_reader_state.h"
#include "scene/io/zev_file_renaming_strategy.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_read_connections.h"
#include "scene/io/zev_read_material_copies.h"
#include "scene/io/zev_read_unplaced_content.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_library.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_material_converter.h"
#include "scene/processing/zev_scene_check_utility.h"

#include <algorithm>
#include <string>

// Opens a ZEV 6 file and reads it into a document in a fixed order: references and definitions,
// objects, connections, takes, then the check and the finishing of the scene. The FileOpen
// overloads meet in OpenFieldFile and the Read overloads in ReadDriver. They share mFieldFile as
// the reading position, and mFieldFileBorrowed tells that it belongs to a caller and must not be
// closed or deleted here. FinishScene works from mModelList and mObjectTable, which the driver
// empties before a scene's objects are read. The version is 0.0.0 while no file is attached.
void Zev6FileReader::GetVersion(int& major, int& minor, int& revision)
{
    major = minor = revision = 0;
    if (mFieldFile)
        ZevStreamFieldFile::SplitVersionNumber(mFieldFile->GetCurrentSectionVersion(), major, minor, revision);
}

bool Zev6FileReader::OpenFieldFile(const char* fileName, ZevFile* zevFile, ZevStream* stream, void* streamData)
{
    if (!fileName && !zevFile && !stream) {
        mStatus->SetCode(ZevStatus::kInvalidParameter);
        return false;
    }
    // A borrowed field file is only let go of, and a new one is made below. One the reader owns is
    // kept and used again for this open.
    if (mFieldFile && mFieldFileBorrowed) {
        mFieldFile = nullptr;
        mFieldFileBorrowed = false;
    }
    if (!mFieldFile) {
        mFieldFile = new ZevStreamFieldFile(false, mStatus);
        mFieldFile->SetCacheSize(Zev7OptionInt(mIOSettings, "Import|AdvOptGrp|Cache|CacheSize", 8));
    }
    ZevFileHeaderInfo localHeader;
    ZevFileHeaderInfo* header = mImporter ? mImporter->GetFileHeaderInfo() : nullptr;
    bool opened = false;
    if (zevFile) {
        opened = mFieldFile->OpenZevFile(zevFile, nullptr, false, true, header);
    } else if (stream) {
        opened = mFieldFile->OpenStream(stream, streamData, nullptr, false, true, header);
    } else {
        // The open by name always has a header to fill, a local one if there is no importer; the
        // other two ways of opening pass null in that case.
        if (!header)
            header = &localHeader;
        const ZevString path = ZevPathUtils::Join(ZevPathUtils::GetCurrentFolder().Buffer(), fileName);
        opened = mFieldFile->OpenFile(ZevPathUtils::Normalize(path.Buffer()).Buffer(), nullptr, false, true, header);
    }
    if (!opened) {
        // A reader whose open failed holds no file.
        delete mFieldFile;
        mFieldFile = nullptr;
        return false;
    }
    if (mReadGlobalSettingsOnOpen)
        PeekGlobalSettings();
    if (mGatherStatistics)
        CollectStatistics();
    return true;
}

bool Zev6FileReader::FileOpen(const char* fileName) { return OpenFieldFile(fileName, nullptr, nullptr, nullptr); }

bool Zev6FileReader::FileOpen(const char* fileName, int openFlags)
{
    // Bit 0 asks for the global settings and bit 1 for statistics, so 3 asks for both and 2 for
    // statistics alone. The other overloads leave these two members as they are.
    mReadGlobalSettingsOnOpen = (openFlags & 1) != 0;
    mGatherStatistics = (openFlags & 2) != 0;
    return FileOpen(fileName);
}

bool Zev6FileReader::FileOpen(ZevFile* file) { return OpenFieldFile(nullptr, file, nullptr, nullptr); }

bool Zev6FileReader::FileOpen(ZevStream* stream, void* streamData)
{
    return OpenFieldFile(nullptr, nullptr, stream, streamData);
}

bool Zev6FileReader::FileClose()
{
    if (!mFieldFile) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not opened");
        return false;
    }
    bool closed = true;
    // A borrowed file is detached but stays open, and the call reports success. An owned one is
    // deleted even when Close fails, so the reader holds no file afterwards either way.
    if (!mFieldFileBorrowed) {
        closed = mFieldFile->Close();
        delete mFieldFile;
    }
    mFieldFile = nullptr;
    mFieldFileBorrowed = false;
    return closed;
}

bool Zev6FileReader::IsFileOpen() { return mFieldFile != nullptr; }

bool Zev6FileReader::GetAxisInfo(ZevAxisSystem* axisSystem, ZevSystemUnit* systemUnit)
{
    if (!axisSystem || !systemUnit)
        return false;
    *axisSystem = mAxisSystem;
    *systemUnit = mSystemUnit;
    return true;
}

bool Zev6FileReader::GetFrameRate(int& timeMode)
{
    // A time mode of 0 counts as no answer, and the caller's value is then left untouched.
    if (mTimeMode == 0)
        return false;
    timeMode = mTimeMode;
    return true;
}

void Zev6FileReader::SetEmbeddingExtractionFolder(const char* folder)
{
    if (mFieldFile)
        mFieldFile->SetMediaFolder(folder);
}

void Zev6FileReader::PluginReadParameters(ZevObject& parameters)
{
    if (mFieldFile)
        ReadObjectProperties(&parameters, *mFieldFile, false);
}

bool Zev6FileReader::GetReadOptions(bool parseFileAsNeeded) { return GetReadOptions(nullptr, parseFileAsNeeded); }

// Takes the options from the section already open, else from the summary, else by opening the main
// section. Without parseFileAsNeeded only the summary is tried, so an open section gives false.
bool Zev6FileReader::GetReadOptions(ZevStreamFieldFile* file, bool parseFileAsNeeded)
{
    ZevStreamFieldFile* own = mFieldFile;
    const bool ownBorrowed = mFieldFileBorrowed;
    // A given file stands in for the reader's own until the end of the method, where both members
    // are put back. An early return in between would leave the reader holding the caller's file.
    if (file) {
        mFieldFile = file;
        mFieldFileBorrowed = true;
    }
    bool result = false;
    if (!mFieldFile) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not opened");
    } else if (mFieldFile->GetCurrentSectionIndex() != -1) {
        if (parseFileAsNeeded) {
            ReadOptions();
            result = true;
        }
    } else if (ReadSummary()) {
        result = true;
    } else if (parseFileAsNeeded) {
        result = mFieldFile->OpenMainSection();
        if (result) {
            ReadOptions();
            mFieldFile->CloseSection();
            // Appends only to a file opened for update; a refusal is no error.
            const ZevStatus before = *mStatus;
            WriteSummary();
            // The status is cleared only if it was a success before the summary was written, so an
            // error from earlier is not wiped out.
            if (before.GetCode() == ZevStatus::kSuccess)
                mStatus->Clear();
        }
    }
    if (file) {
        mFieldFile = own;
        mFieldFileBorrowed = ownBorrowed;
    }
    return result;
}

bool Zev6FileReader::Read(ZevDocument* document)
{
    if (!document) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Invalid document handle");
        return false;
    }
    // Only a scene gets the plugins' begin and end calls, and the end call follows a failed read
    // too. The overload that takes a field file makes neither call.
    ZevScene* scene = ZevScene::Cast(document);
    if (scene)
        PluginsReadBegin(*scene);
    const bool result = Read(document, nullptr);
    if (scene)
        PluginsReadEnd(*scene);
    return result;
}

bool Zev6FileReader::Read(ZevDocument* document, ZevStreamFieldFile* file)
{
    if (!document) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Invalid document handle");
        return false;
    }
    // The named object lives until ReadDriver has returned; an unnamed temporary would be gone
    // before the read began.
    const Zev7ClassicNumericLocale classic;
    return ReadDriver(document, file);
}

// Offers the manager's other documents to the list of references. One under another root always
// takes part; one under the same root does so only if both are libraries and its name is not one
// of the three below, and its objects are then marked external.
void Zev6FileReader::ResolveAgainstManagerDocuments(ZevDocument* document, Zev6ReferenceList& references)
{
    const bool readingLibrary = ZevIsOf(document, ZevLibrary::ClassId);
    for (int i = 0; i < mManager->GetDocumentCount(); ++i) {
        ZevDocument* other = mManager->GetDocument(i);
        if (!other || other == document)
            continue;
        if (other->GetRootDocument() != document->GetRootDocument()) {
            ResolveReferences(references, document, other, false);
            continue;
        }
        if (!readingLibrary || !ZevIsOf(other, ZevLibrary::ClassId))
            continue;
        const ZevString name = other->GetName();
        const bool builtIn = name == "Zev Libraries" || name == "Zev System Libraries" ||
                             name == "Zev User   Libraries";
        if (!builtIn)
            ResolveReferences(references, document, other, true);
    }
    // References left over only set the status. The driver goes on reading, since its last test
    // looks for kInvalidFile and not for this code.
    if (!references.AllResolved())
        mStatus->SetCode(ZevStatus::kUnknownError, "Unresolved external references");
}

// Runs all stages of one read. A failure is carried in result, so later stages are skipped while
// the code at the end still reports and puts the reader's own field file back; returning early
// would miss both.
bool Zev6FileReader::ReadDriver(ZevDocument* document, ZevStreamFieldFile* givenFile)
{
    ZevScene* scene = ZevScene::Cast(document);
    document->GetEmitter().Emit(ZevEventPreImport(document));
    // What an earlier read gathered goes first, so its names and types cannot be taken for those
    // of this file.
    mPropertyTemplates.Clear();
    mDataTypes.Clear();
    mObjectTable.clear();
    mRecordNames.clear();
    mLinkPlaces.Clear();
    mRuntimeClasses = Zev7RuntimeClassBudget();

    ZevStreamFieldFile* ownFile = mFieldFile;
    const bool ownBorrowed = mFieldFileBorrowed;
    if (givenFile) {
        mFieldFile = givenFile;
        mFieldFileBorrowed = true;
    }
    bool result = true;
    if (!mFieldFile) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not opened");
        result = false;
    }
    ZevStreamFieldFile* file = mFieldFile;
    ZevFieldFileResolverGuard resolverGuard(file);
    if (file)
        file->SetExternalRefResolver(&mManager->GetExternalRefResolver());
    if (result) {
        // An index of -1 means that no section is open yet. A section already open in the reader's
        // own file is rewound, as reading the options may have moved the position; a given file is
        // not rewound at this point.
        if (file->GetCurrentSectionIndex() == -1) {
            if (!file->OpenMainSection()) {
                // The field file's reason, when it named the place, goes with it.
                const char* reason = file->GetCorruptionReason();
                // The colon appears only with a reason, as in "File is corrupted scene: reason"
                // against "File is corrupted scene".
                mStatus->SetCode(ZevStatus::kInvalidFile, "File is corrupted %s%s%s", file->GetFileBaseName(),
                                 *reason ? ": " : "", reason);
                result = false;
            }
        } else if (!givenFile) {
            file->FieldReadRewind();
        }
        if (result && !givenFile) {
            const ZevString password = Zev7OptionString(mIOSettings, "Import|AdvOptGrp|FileFormat|Zev|Password", "");
            if (!CheckPassword(password.Buffer())) {
                mStatus->SetCode(ZevStatus::kInvalidPassword, "Wrong password");
                result = false;
            }
        }
    }
    // A failed open or password leaves the caller's scene as it was.
    if (result && scene) {
        scene->Clear();
        // Both containers refer to nodes of an earlier read, so they are emptied together with the
        // scene.
        mModelList.clear();
        mSwitcherPlaces.clear();
    }
    if (result) {
        ZevString documentName;
        if (file->FieldReadBegin("Document")) {
            if (file->FieldReadBlockBegin()) {
                documentName = file->FieldReadNamedString("Name", "");
                file->FieldReadBlockEnd();
            }
            file->FieldReadEnd();
        }
        // Without a "Document" field the name is empty, and the document is given that empty name.
        document->SetInitialName(documentName.Buffer());
        document->SetName(documentName.Buffer());
    }
    Zev6ReferenceList references;
    Zev7TypeNameList typeNames;
    if (result) {
        // References are matched against loaded documents before any object is read, because
        // ReadObjects is handed the list and needs the entries filled in. The type names from the
        // definitions are passed on to it in the same way.
        result = ReadReferences(document, references);
        if (result)
            ResolveAgainstManagerDocuments(document, references);
    }
    if (result)
        result = ReadDefinitions(document, typeNames);
    if (result) {
        if (scene)
            ReadSwitcherSection(scene);
        // The stages above have moved the reading position, so the objects are looked for from the
        // start of the section.
        file->FieldReadRewind();
        // Progress is let through for the objects alone and is suppressed again even if reading
        // them fails.
        SetProgressSuppressed(false);
        result = ReadObjects(document, typeNames, references);
        SetProgressSuppressed(true);
    }
    // Whatever a record left under this name gives way to the scene's real root node. This comes
    // before ReadConnections, so that the name leads to the root by then.
    if (scene && scene->GetRootNode()) {
        mObjectTable.erase("Model::Scene");
        mObjectTable["Model::Scene"] = scene->GetRootNode();
    }
    if (result && Zev7OptionBool(mIOSettings, "Import|AdvOptGrp|FileFormat|Zev|Texture", true))
        FixTextureFileNames(document);
    if (result && scene && Zev7OptionBool(mIOSettings, "Import|AdvOptGrp|FileFormat|Zev|Global_Settings", true))
        ReadVersion5Settings(scene);
    // Takes come after the connections and only if take infos were gathered. A failed take fails
    // the read, whereas ReadConnections gives no result to test.
    if (result) {
        ReadConnections(document);
        const bool animation = Zev7OptionBool(mIOSettings, "Import|AdvOptGrp|FileFormat|Zev|Animation", true);
        if (animation && mTakeInfos.GetCount() > 0)
            result = ReadTakes(document);
    }
    // The relaxed option turns off two things: the cycle check below and the last test of the
    // driver, which makes a kInvalidFile status a failure.
    const bool relaxed = Zev7OptionBool(mIOSettings, "Import|AdvOptGrp|FileFormat|Zev|RelaxedZevCheck", false);
    if (result && !relaxed) {
        // The check never turns a failed read into success.
        ZevSceneCheckUtility check(scene, mStatus);
        result = check.Validate(ZevSceneCheckUtility::eCheckCycles);
    }
    // This waits for the check, so that unless the relaxed option is on the steps inside work on a
    // scene already tested for cycles.
    if (result && scene)
        FinishScene(scene);
    if (result && file) {
        const ZevString extractFolder = Zev7OptionString(mIOSettings, "Import|IncludeGrp|EmbedTexture|ExtractFolder", "");
        const char* media = file->GetMediaFolder(false, extractFolder.IsEmpty() ? nullptr : extractFolder.Buffer());
        // The media folder is noted in the document info, which is created if the document has
        // none. A null or empty folder changes nothing.
        if (media && media[0] != '\0') {
            ZevDocumentInfo* info = document->GetDocumentInfo();
            if (!info && (info = ZevDocumentInfo::Create(mManager, "")) != nullptr)
                document->SetDocumentInfo(info);
            if (info)
                info->DocumentEmbeddedUrl.Set(ZevString(media));
        }
    }
    if (result)
        StripDocumentPrefixes(document);
    // Both calls are made after a failed read as well, so the notes and the place of the error are
    // not lost.
    if (file) {
        SayWhatWasReadOtherwise(*file);
        file->PlaceStatusError();
    }
    if (givenFile) {
        mFieldFile = ownFile;
        mFieldFileBorrowed = ownBorrowed;
    }
    if (result)
        document->GetEmitter().Emit(ZevEventPostImport(document));
    // A stage may record an invalid file without failing; the read then fails here. Other codes
    // stay in the status for the caller while the result remains true.
    if (!relaxed && result && mStatus->GetCode() == ZevStatus::kInvalidFile)
        result = false;
    return result;
}

void Zev6FileReader::SayWhatWasReadOtherwise(ZevStreamFieldFile& file)
{
    ZevStringList notes;
    file.TakeRecountedArrays(notes);
    for (int i = 0; i < notes.GetCount(); ++i)
        ZevAddFileNotification(*mManager, (ZevString(notes.GetStringAt(i)) + "\n").Buffer());
}

void Zev6FileReader::SayNodesShortOfMaterials(const std::vector<ZevNodeShortOfMaterials>& nodes)
{
    for (const ZevNodeShortOfMaterials& node : nodes) {
        // Must run after the material converter. A node that held no material when it was counted
        // but has one now was given it since, and the note names that material; other nodes get
        // the general note.
        const ZevSurfaceMaterial* given = node.held == 0 ? node.node->GetMaterial(0) : nullptr;
        if (!given) {
            ZevSayRead(*mManager, ZevShortOfMaterialsNote(node));
            continue;
        }
        ZevSayRead(*mManager, ZevQuotedInNote(node.node->GetNameWithPrefix().Buffer()) +
                                  " holds 0 materials and its mesh names " + std::to_string(node.named).c_str() +
                                  ": its polygons take " +
                                  ZevQuotedInNote(given->GetNameWithPrefix().Buffer()) +
                                  ", made of default values, for the material the connections do not give it");
    }
}

// Nodes that only carry camera settings are dealt with first, then nodes without a place are kept,
// and only then are materials, textures and geometry put in order. Several steps note something
// before the converter runs and report it afterwards, so they cannot be moved freely.
void Zev6FileReader::FinishScene(ZevScene* scene)
{
    ZevGlobalCameraSettings& cameras = scene->GlobalCameraSettings();
    std::vector<ZevNode*> producerCameras;
    // A node about to be destroyed leaves every list of the read; its slot
    // in the model list stays null until the walk is done.
    const auto forget = [this](ZevNode& node) {
        // Its attribute and deformers go with it.
        ZevForgetDestroyedWith(node, false, [this](ZevObject& object) { ForgetObject(&object); });
        std::replace(mModelList.begin(), mModelList.end(), &node, static_cast<ZevNode*>(nullptr));
        mSwitcherPlaces.erase(&node);
    };
    for (size_t i = 0; i < mModelList.size(); ++i) {
        ZevNode* node = mModelList[i];
        // An entry can be null by the time the walk gets here, when forget ran for it while an
        // earlier node was handled.
        if (!node)
            continue;
        if (ZevCamera* camera = node->GetCamera()) {
            // Only cameras the settings accept are listed, so an ordinary camera keeps its node.
            // The accepted ones are destroyed after the walk.
            if (cameras.CopyProducerCamera(node->GetName(), camera))
                producerCameras.push_back(node);
        } else if (node->GetCameraSwitcher()) {
            ZevTakeReadCameraSwitcher(*scene, *node, mSwitcherPlaces, forget, mManager);
        }
    }
    for (auto node = producerCameras.rbegin(); node != producerCameras.rend(); ++node) {
        // The node must be forgotten while it still exists, since forget looks up the attribute
        // and deformers that go with it.
        forget(**node);
        (*node)->Destroy();
    }
    // The list is handed on as a plain array, so the empty slots are taken out first.
    mModelList.erase(std::remove(mModelList.begin(), mModelList.end(), nullptr), mModelList.end());
    ZevKeepUnplacedNodes(*scene, mModelList.data(), mModelList.size(), *mManager);
    // Gathered only now that the destroyed nodes have left the table, so no dangling pointer is
    // passed on.
    std::vector<ZevObject*> objects;
    for (const auto& [name, object] : mObjectTable)
        objects.push_back(object);
    // The converter gives a mesh of texture elements (even empty ones) and
    // no material one of its own: what a node short of materials takes is
    // said once it is known.
    std::vector<ZevNodeShortOfMaterials> shortOfMaterials;
    ZevSayUnplacedContent(objects.data(), objects.size(), *mManager, nullptr, &shortOfMaterials);
    // These nodes are picked before the converter connects textures to materials; the note about
    // material copies is written after it.
    const std::vector<ZevNode*> disagreeingTextures = ZevNodesOfDisagreeingTextures(*scene);
    scene->ReindexMaterialConnections();
    scene->BuildTextureLayersDirectArray();
    scene->FixInheritType(scene->GetRootNode());
    RemapCameraSwitcherIndices(scene);
    RebuildTrimSurfaceRegions(scene);
    ConnectSubdivLevels(scene);
    MoveShapeWeightProperties(scene);
    ZevMaterialConverter converter(mManager);
    converter.ConnectTexturesToMaterials(scene);
    SayNodesShortOfMaterials(shortOfMaterials);
    ZevSayMaterialCopiesOf(disagreeingTextures, *scene, *mManager);
    // Reading a layered texture set each alpha to 1.0; the values from the connected textures can
    // be applied now.
    ApplyLayeredTextureAlphas(scene);
    ZevFileRenamingStrategy().DecodeScene(scene);
    Zev5ApplyLegacyLightAngles(*scene);
    ResetCharacters(scene);
    TurnConstrainedObjectConnections(scene);
    cameras.ShareProducerCameraPositions();
}
