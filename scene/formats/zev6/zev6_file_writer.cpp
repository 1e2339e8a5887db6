/*
 * Drives a whole ZEV 6 save, from opening the field file through the ordered sections to closing
 * it. FileCreate has to come before Write(document), which needs mFieldFile, and FileClose deletes
 * that file again. Write(document) puts the events, plugin calls and scene pre- and
 * post-processing around the two-argument Write, which gathers a definition table from the
 * document and hands it to the section writers. Failures travel through the shared mStatus, which
 * SectionFailed reads between sections, and mWritten carries the outcome on to FileClose.
 */
#include "scene/formats/zev6/zev6_file_writer.h"

#include "scene/core/zev_path.h"
#include "scene/core/zev_progress.h"
#include "scene/core/zev_status.h"
#include "scene/formats/export/write_left_out.h"
#include "scene/formats/zev7/zev7_events.h"
#include "scene/formats/zev7/zev7_numeric_locale.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_scene_change_steps.h"
#include "scene/io/zev_creation_failure.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zevfile/zev_file_header_info.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cstring>
#include <string>

namespace {

constexpr int kZev6FileVersion = 6100;

// Header information for the field file: the exporter's, else a local one.
ZevFileHeaderInfo* Zev6PrepareHeaderInfo(ZevExporter* exporter, ZevFileHeaderInfo& local)
{
    // The result may point to the caller's local, so local has to outlive the use of the returned
    // pointer; both FileCreate overloads declare it beside the create call.
    ZevFileHeaderInfo* header = exporter ? exporter->GetFileHeaderInfo() : nullptr;
    if (!header)
        header = &local;
    // Set on whichever header was chosen, so an exporter's own header info is changed in place and
    // keeps these values afterwards.
    header->mFileVersion = kZev6FileVersion;
    header->mCreationTimeStampPresent = false;
    return header;
}

// Classes whose objects have writers of their own: the generic object
// writer leaves them out.
const char* const kZev6NotGenericClasses[] = {
    "ZevSurfaceMaterial", "ZevVideo", "ZevTexture", "ZevImplementation", "ZevBindingTable",
    "ZevLayeredTexture", "ZevCollection", "ZevThumbnail", "ZevCache", "ZevDocument", "ZevGeometry", "ZevMesh",
    "ZevNurbs", "ZevPatch", "ZevNurbsCurve", "ZevBoundary", "ZevNurbsSurface", "ZevGeometryWeightedMap", "ZevSkin",
    "ZevCluster", "ZevVertexCacheDeformer", "ZevConstraint", "ZevNode", "ZevCharacter", "ZevCharacterPose",
    "ZevControlSetPlug", "ZevPose", "ZevNodeAttribute", "ZevLayerContainer", "ZevGenericNode", "ZevGlobalSettings",
    "ZevContainer", "ZevSelectionNode", "ZevBindingOperator",
};

bool Zev6ClassIsOrDerives(const ZevClassId& classId, const char* className)
{
    const ZevClassId named = ZevManager::FindClass(className);
    // A name that resolves to a null id matches nothing, and neither does a null classId.
    return !named.IsNull() && !classId.IsNull() && classId.Is(named);
}

} // namespace

Zev6FileWriter::Zev6FileWriter(ZevManager& manager, ZevExporter* exporter, int id, ZevStatus& status)
    : ZevFileWriter(manager, id, status), mExporter(exporter)
{
    if (exporter)
        mIOSettings = exporter->GetIOSettings();
}

Zev6FileWriter::~Zev6FileWriter()
{
    // FileClose may still set an error in mStatus, so the status has to outlive the writer.
    if (mFieldFile)
        FileClose();
    delete mRenameList;
    delete mReferenceList;
}

void Zev6FileWriter::SetFileFormat(int format)
{
    // An out-of-range value leaves the format as it was. FileCreate hands the format to the field
    // file, so it has to be set before that call to decide how the file is encoded.
    if (format >= 0 && format <= 2)
        mFileFormat = format;
}

bool Zev6FileWriter::CreateFieldFile()
{
    // A field file that already exists is kept, with the cache size it was given when it was made.
    if (mFieldFile)
        return true;
    mFieldFile = new ZevStreamFieldFile(false, mStatus);
    mFieldFile->SetCacheSize(Zev7OptionInt(mIOSettings, "Export|AdvOptGrp|Cache|CacheSize", 8));
    return true;
}

bool Zev6FileWriter::FileCreate(const char* fileName)
{
    // Forgets the success of an earlier save; otherwise FileClose would take this new file for a
    // finished one before any document went into it.
    mWritten = false;
    CreateFieldFile();
    ZevFileHeaderInfo local;
    ZevFileHeaderInfo* header = Zev6PrepareHeaderInfo(mExporter, local);
    const ZevString path = ZevPathUtils::Join(ZevPathUtils::GetCurrentFolder().Buffer(), fileName ? fileName : "");
    // Kept without the current folder joined on, for the failure texts; the joined path is used
    // only to open the file.
    mGivenFileName = fileName ? fileName : "";
    // Two flags carry the format: 0 gives false and false (ASCII), 1 gives true and false
    // (binary), 2 gives true and true (encrypted binary).
    return mFieldFile->Create(path.Buffer(), this, mFileFormat != 0, mFileFormat == 2, header);
}

bool Zev6FileWriter::FileCreate(ZevStream* stream, void* streamData)
{
    mWritten = false;
    CreateFieldFile();
    ZevFileHeaderInfo local;
    ZevFileHeaderInfo* header = Zev6PrepareHeaderInfo(mExporter, local);
    return mFieldFile->CreateStream(stream, streamData, this, mFileFormat != 0, mFileFormat == 2, header);
}

bool Zev6FileWriter::FileClose()
{
    if (!mFieldFile) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not opened");
        return false;
    }
    // A file that never got a whole document (none was given, or none was
    // written) is a temporary to throw away, not a save. One its user
    // closed already was placed by that user.
    if (!mWritten && mFieldFile->IsOpenForWriting() && !mStatus->IsError())
        mStatus->SetCode(ZevStatus::kUnknownError, "%s", "No document was written: the file was left as it was");
    const bool closed = mFieldFile->Close();
    // What the file's end could not write, told as a failed write.
    if (!closed && mWritten && mFieldFile->GetWriteError() != 0 && !mGivenFileName.IsEmpty())
        mStatus->SetCode(ZevStatus::kUnknownError, "%s",
                         ZevCannotWriteText(mGivenFileName.Buffer(), mFieldFile->GetWriteError()).c_str());
    // Deleted only after GetWriteError has been read above. The null pointer makes IsFileOpen
    // false, and a second FileClose then reports "File not opened".
    delete mFieldFile;
    mFieldFile = nullptr;
    return closed;
}

bool Zev6FileWriter::IsFileOpen() { return mFieldFile != nullptr; }

bool Zev6FileWriter::GetWriteOptions() { return true; }

void Zev6FileWriter::SetProgressHandler(ZevProgressReporter* progress) { mProgress = progress; }

void Zev6FileWriter::ProgressStep(const char* label)
{
    // A cancelled reporter does not stop a ZEV 6 write.
    if (mProgress && !mProgressSuppressed)
        mProgress->Update(1.0f, label);
}

void Zev6FileWriter::PluginWriteParameters(ZevObject& parameters)
{
    ProgressStep(parameters.GetName());
    WriteObjectProperties(&parameters);
}

bool Zev6FileWriter::Write(ZevDocument* document)
{
    mWritten = false;
    if (!document) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Invalid document handle");
        return false;
    }
    // A stale error from before the write must not fail its sections.
    mStatus->Clear();
    // The default is stored in the member, so later writes by this writer see it as well.
    if (mFileExportVersion.IsEmpty())
        mFileExportVersion = "ZEV201000";
    // Only this exact version name turns on both flags; with the default "ZEV201000" they are
    // false.
    const bool withTemplates = std::strcmp(mFileExportVersion.Buffer(), "ZEV200900v7") == 0;
    mPropertyTemplates = withTemplates;
    mNewPropertyBlocks = withTemplates;

    // Held until the function returns, so it spans the pre-processing, the sections and the
    // post-processing.
    const Zev7ClassicNumericLocale classic;
    // Counted afresh for each write and read at the end, where a count above 0 adds a note.
    mSmoothingGroupsAsEdges = 0;
    ZevScene* scene = ZevScene::Cast(document);
    document->GetEmitter().Emit(ZevEventPreExport(document));
    if (scene) {
        PreprocessScene(*scene);
        PluginsWriteBegin(*scene);
    }
    const bool result = Write(document, nullptr);
    // Runs after a failed write too, because the pre-processing changed the caller's scene and
    // that has to be undone either way.
    if (scene) {
        mEscapedNames.RestoreNames();
        PluginsWriteEnd(*scene);
        PostprocessScene(*scene);
    }
    document->GetEmitter().Emit(ZevEventPostExport(document));
    mWritten = result;
    // A write the file system stopped is told in the one form of a failed
    // write, the file named as the caller gave it.
    if (!result && mFieldFile && mFieldFile->GetWriteError() != 0 && !mGivenFileName.IsEmpty())
        mStatus->SetCode(ZevStatus::kUnknownError, "%s",
                         ZevCannotWriteText(mGivenFileName.Buffer(), mFieldFile->GetWriteError()).c_str());
    if (scene && result)
        mEscapedNames.Note(*mManager);
    if (scene && result && mShapeTargetGeometriesLeftOut > 0)
        Zev7NoteDroppedByVersion(*this, *scene, Zev7WordShapeTargetGeometries(mShapeTargetGeometriesLeftOut),
                                 "blend-shape targets as their shapes", mFileExportVersion.Buffer());
    if (scene && result && mSmoothingGroupsAsEdges > 0)
        Zev7NoteDroppedByVersion(*this, *scene, ZevWordSmoothingGroups(mSmoothingGroupsAsEdges),
                                 "smoothing by edge", mFileExportVersion.Buffer());
    return result;
}

// Write(document) clears the status before it starts, so an error found here arose during that
// write. The status is not cleared here, so the error also stays for the caller.
bool Zev6FileWriter::SectionFailed()
{
    if (!mStatus->IsError())
        return false;
    const char* text = mStatus->GetErrorText();
    if (!text || text[0] == '\0')
        mStatus->SetCode(ZevStatus::kUnknownError, "Out of disk space");
    return true;
}

// Does not clear mStatus itself: a caller handing in its own file should start with an error-free
// status, or the first SectionFailed takes the old error for a new one.
bool Zev6FileWriter::Write(ZevDocument* document, ZevStreamFieldFile* givenFile)
{
    if (!document) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Invalid document handle");
        return false;
    }
    ZevStreamFieldFile* ownFile = mFieldFile;
    if (givenFile) {
        // The section writers reach the file through mFieldFile, so the borrowed one stands in for
        // the writer's own until the end. A new return between here and the place where ownFile is
        // put back would have to restore it too.
        mFieldFile = givenFile;
    } else if (!mFieldFile) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not created");
        return false;
    }
    mScene = ZevScene::Cast(document);
    mDocument = document;
    ZevStreamFieldFile& file = *mFieldFile;

    delete mRenameList;
    mRenameList = new Zev6DocumentRenameList;
    // From here on a failure only clears ok and skips later sections; control still reaches
    // RestoreSubDocuments, which undoes this step.
    FlattenSubDocuments(document);
    if (mScene) {
        mScene->ConnectMaterials();
        mScene->ConnectTextures();
    }
    document->ConnectVideos();

    bool ok = WriteDocumentDescription(document);
    delete mReferenceList;
    // Made anew for each write and needed before the objects, since WriteObjectHeader fails for a
    // referenced object that is not in this list.
    mReferenceList = new Zev6WriteReferenceList;
    if (ok)
        ok = WriteReferences(document);
    Zev6DefinitionTable definitions;
    if (ok) {
        CollectDefinitions(document, definitions);
        // The total is the sum of the definition counts, matching ProgressStep, which advances by
        // 1 per call.
        if (mProgress)
            mProgress->SetTotal(static_cast<float>(definitions.GetTotalCount()));
        // Needs the collected table, and has to come before WriteObjects receives the definitions
        // with their flags.
        SetGenericDefinitionFlags(definitions);
        WriteDefinitions(document, definitions);
        ok = !SectionFailed();
        if (ok) {
            WriteObjects(document, definitions);
            ok = !SectionFailed();
        }
        if (ok) {
            WritePassword();
            ok = !SectionFailed();
        }
        if (ok) {
            WriteConnections(document);
            ok = !SectionFailed();
        }
    }
    // Takes and the Version5 block are for scenes only, and each has an option that can switch it
    // off.
    if (mScene && ok && Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Animation", true)) {
        WriteTakes(document);
        ok = !SectionFailed();
    }
    if (mScene && ok && Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Global_Settings", true)) {
        file.WriteComment("Version 5 settings");
        file.WriteComment("------------------------------------------------------------------");
        file.WriteComment("");
        WriteVersion5Block(mScene);
        SectionFailed();
    }
    if (givenFile) {
        mFieldFile = ownFile;
    } else {
        // The main section must be closed before the Summary is appended as a section of its own.
        // With a borrowed file neither happens, and its section is left for the caller to close.
        file.CloseSection();
        if (mScene)
            WriteSummary(mScene, 0);
    }
    RestoreSubDocuments(document);
    definitions.Clear();
    mDocument = nullptr;
    return ok;
}

void Zev6FileWriter::WriteVersion5Block(ZevScene* scene)
{
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Version5");
    file.FieldWriteBlockBegin();
    WriteVersion5LightSettings(scene);
    WriteTimeSettings(scene);
    WriteRendererSetting(scene);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// ---- definitions

bool Zev6FileWriter::AddDefinition(Zev6DefinitionTable& table, const char* typeName, const ZevClassId& classId,
                                   bool nativeClass)
{
    return table.AddDefinition(typeName, classId, nativeClass);
}

bool Zev6FileWriter::AddDefinitionForObject(Zev6DefinitionTable& table, const ZevObject* object)
{
    if (!object)
        return false;
    // The entry is named after the runtime class. It counts as native only when that class is the
    // object's own C++ class, so an object of a class registered at run time on top of a built-in
    // one gets false.
    const ZevClassId runtime = object->GetRuntimeClassId();
    return table.AddDefinition(runtime.GetZevTypeName(true), runtime, runtime == object->GetClassId());
}

Zev6DefinitionEntry* Zev6FileWriter::FindDefinition(Zev6DefinitionTable& table, const char* typeName)
{
    return table.FindDefinition(typeName);
}

Zev6DefinitionEntry* Zev6FileWriter::NewDefinitionEntry() { return Zev7NewDefinitionEntry(); }

void Zev6FileWriter::CollectDefinitions(ZevDocument* document, Zev6DefinitionTable& table)
{
    if (!document)
        return;
    if (ZevDocumentInfo* info = document->GetDocumentInfo())
        AddDefinitionForObject(table, info);
    const bool characters = Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Character", true);
    const ZevScene* scene = ZevScene::Cast(document);
    const ZevProperty& root = document->GetRootProperty();
    for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
        ZevObject* object = root.GetSrcObject(i);
        if (!object || (scene && object == scene->GetRootNode()))
            continue;
        // Keeps the counts in step with the records: unsavable objects are left out, and so are
        // attributes that travel inside their node's model record.
        if (!object->GetObjectFlags(ZevObject::eZevObjectSavable) || !HasOwnRecord(object))
            continue;
        const ZevConstraint* constraint = ZevConstraint::Cast(object);
        // With the character option off, a character is still counted, but under its runtime type
        // name like any other object.
        if (constraint && constraint->GetConstraintType() == ZevConstraint::eCharacter && characters)
            AddDefinition(table, "Character", object->GetRuntimeClassId(), true);
        else
            AddDefinitionForObject(table, object);
    }
    const char* const first[] = {"Model", "Material", "Texture", "Video"};
    // Ascending positions matter: Model goes to 0 first, then Material to 1, Texture to 2 and
    // Video to 3, so no move pushes an earlier one out of place.
    for (int position = 0; position < 4; ++position)
        table.MoveEntry(first[position], position);
    // Each name goes to the end in turn, so the list order is the final order, with Folder last.
    for (const char* last : {"Constraint", "TimelineX", "TimelineXTrack", "Clip", "Folder"})
        table.MoveEntry(last, -1);
}

void Zev6FileWriter::SetGenericDefinitionFlags(Zev6DefinitionTable& table)
{
    for (int i = 0; i < table.GetEntryCount(); ++i) {
        Zev6DefinitionEntry& entry = table.GetEntry(i);
        // Tested first and ended with continue, because the list below holds ZevCollection and
        // could otherwise clear the flag again.
        if (Zev6ClassIsOrDerives(entry.classId, "ZevCollectionExclusive")) {
            entry.genericWrite = true;
            continue;
        }
        // Derived classes match too, so one base name covers its whole family. An entry that
        // matches nothing keeps the flag it was created with.
        for (const char* className : kZev6NotGenericClasses) {
            if (Zev6ClassIsOrDerives(entry.classId, className)) {
                entry.genericWrite = false;
                break;
            }
        }
    }
}
