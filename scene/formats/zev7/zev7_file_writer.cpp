/*
 * Saves a document as a ZEV 7 file: it opens the output, writes the sections in a fixed order and
 * closes it again. FileCreate must come first, as it picks the file version and makes the field
 * file that the writing goes through; Write then prepares the scene, runs the section driver and
 * undoes the preparation, and FileClose ends the field file. State is shared through one
 * Zev7WriteState, whose written flag tells FileClose whether a whole document went out. Failures
 * travel in the shared status object, which is checked between sections so that the first error
 * stops those that follow.
 */
#include "scene/formats/zev7/zev7_file_writer.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/core/zev_data_type.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_progress.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_events.h"
#include "scene/formats/zev7/zev7_numeric_locale.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_property_block_writer.h"
#include "scene/formats/zev7/zev7_scene_change_steps.h"
#include "scene/formats/zev7/zev7_write_state.h"
#include "scene/io/zev_creation_failure.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_scene.h"

#include <cstring>

namespace {

// Works on the caller's string: for a result of -1 or 0 the name itself is replaced by ZEV201900,
// so mFileExportVersion afterwards agrees with the version written. A result of 201300 gives 7300
// and leaves the name alone; a result not listed here gives 7500, also with the name kept.
int Zev7VersionFromName(ZevString& versionName)
{
    switch (ZevStreamFieldFile::ExportVersionFromName(versionName.Buffer())) {
    case 201100: return 7100;
    case 201200: return 7200;
    case 201300: return 7300;
    case 201400: return 7400;
    case -1:
    case 0:
        versionName = "ZEV201900";
        return 7500;
    default: return 7500;
    }
}

// Looks the child up before creating it, so a second call with the same name overwrites the value
// instead of adding a duplicate. Without the parent property nothing is stored.
void Zev7AddSkippedPropertyName(ZevIOSettings& settings, const char* name, const char* value)
{
    ZevProperty parent = settings.GetProperty("Export|AdvOptGrp|Zev|Embedded_Skipped_Properties");
    if (!parent.IsValid())
        return;
    ZevProperty child = parent.Find(name);
    if (!child.IsValid())
        child = ZevProperty::Create(parent, ZevGetBuiltInDataType(ZevBuiltInDataType::KString), name, "", false);
    if (child.IsValid())
        child.Set(ZevString(value));
}

} // namespace

Zev7FileWriter::Zev7FileWriter(ZevManager& manager, ZevExporter* exporter, int fileFormat, int id, ZevStatus& status)
    : ZevFileWriter(manager, id, status), mState(new Zev7WriteState)
{
    mState->manager = &manager;
    mState->status = &status;
    mState->exporter = exporter;
    mState->writer = this;
    // A format outside 0 to 2 becomes 1. FileCreate turns the number into two open flags: 0 gives
    // false and false, 1 gives true and false, 2 gives true and true.
    mState->fileFormat = fileFormat < 0 || fileFormat > 2 ? 1 : fileFormat;
}

Zev7FileWriter::~Zev7FileWriter()
{
    // Closing has to come before the state is deleted, because FileClose works on the field file
    // and flags held there.
    if (mState->fieldFile)
        FileClose();
    delete mState->references;
    delete mState;
}

int Zev7FileWriter::GetFileVersion() const { return mState->fileVersion; }

bool Zev7FileWriter::FileCreate(const char* fileName)
{
    // The version is settled before the field file is made, since the constructor takes a flag
    // that is true for 7500 alone.
    mState->fileVersion = Zev7VersionFromName(mFileExportVersion);
    mState->written = false;
    if (!mState->fieldFile) {
        mState->fieldFile = new ZevStreamFieldFile(mState->fileVersion == 7500, mStatus);
        mState->fieldFile->SetCacheSize(Zev7OptionInt(mIOSettings, "Export|AdvOptGrp|Cache|CacheSize", 8));
    }
    const ZevString path = ZevPathUtils::Join(ZevPathUtils::GetCurrentFolder().Buffer(), fileName ? fileName : "");
    // Kept apart from the joined path so that later write errors, in Write and FileClose, can name
    // the file as the caller did.
    mState->givenFileName = fileName ? fileName : "";
    mState->fieldFile->SetArrayMode(true);
    if (mState->fieldFile->OpenFileForWriting(path.Buffer(), this, mState->fileVersion, mState->fileFormat != 0,
                                              mState->fileFormat == 2))
        return true;
    // The message names the file as the caller gave it, not the path made
    // from the current folder.
    const ZevString message(mStatus->GetErrorText());
    // An empty or null name has nothing to put in place of the path, so the message is then left
    // as it is.
    const char* at = fileName && *fileName ? std::strstr(message.Buffer(), path.Buffer()) : nullptr;
    // Rebuilds the message around the path, with the status code unchanged. With path /work/a.zev
    // and name a.zev, "Cannot open /work/a.zev now" becomes "Cannot open a.zev now": the text
    // before the match, the given name, then the text after the path.
    if (at)
        mStatus->SetCode(mStatus->GetCode(), "%.*s%s%s", static_cast<int>(at - message.Buffer()), message.Buffer(),
                         fileName, at + path.GetLength());
    return false;
}

bool Zev7FileWriter::FileCreate(ZevStream* stream, void* streamData)
{
    mState->fileVersion = Zev7VersionFromName(mFileExportVersion);
    mState->written = false;
    if (!mState->fieldFile) {
        mState->fieldFile = new ZevStreamFieldFile(mState->fileVersion == 7500, mStatus);
        mState->fieldFile->SetCacheSize(Zev7OptionInt(mIOSettings, "Export|AdvOptGrp|Cache|CacheSize", 8));
    }
    mState->fieldFile->SetArrayMode(true);
    return mState->fieldFile->OpenStreamForWriting(stream, streamData, this, mState->fileVersion,
                                                   mState->fileFormat != 0, mState->fileFormat == 2);
}

// The result is that of closing the field file alone; a document that was not written shows in the
// status instead. An error already in the status is kept, as it tells more than the general
// message.
bool Zev7FileWriter::FileClose()
{
    if (!mState->fieldFile) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not opened");
        return false;
    }
    // A file that never got a whole document (none was given, the write was
    // cancelled or failed) is a temporary to throw away, not a save.
    if (!mState->written && !mStatus->IsError())
        mStatus->SetCode(ZevStatus::kUnknownError, "%s", "No document was written: the file was left as it was");
    // The field file is closed first and deleted last, because its write error is still asked for
    // in between.
    const bool closed = mState->fieldFile->Close();
    // What the file's end could not write, told as a failed write.
    if (!closed && mState->written && mState->fieldFile->GetWriteError() != 0 && !mState->givenFileName.IsEmpty())
        mStatus->SetCode(ZevStatus::kUnknownError, "%s",
                         ZevCannotWriteText(mState->givenFileName.Buffer(), mState->fieldFile->GetWriteError()).c_str());
    delete mState->fieldFile;
    mState->fieldFile = nullptr;
    return closed;
}

bool Zev7FileWriter::IsFileOpen() { return mState->fieldFile != nullptr; }

bool Zev7FileWriter::GetWriteOptions()
{
    if (!mIOSettings)
        return true;
    // These are set without looking at the present values, so a call replaces what the settings
    // held for them. The driver later reads two of them back, the array compression and the
    // collapsing of externals.
    mIOSettings->SetBoolProp("Export|AdvOptGrp|Zev|EMBEDDED", true);
    mIOSettings->SetBoolProp("Export|AdvOptGrp|Zev|COLLAPSE EXTERNALS", true);
    mIOSettings->SetBoolProp("Export|AdvOptGrp|Zev|Compress_Arrays", true);
    Zev7AddSkippedPropertyName(*mIOSettings, "#0", "thumbnail");
    Zev7AddSkippedPropertyName(*mIOSettings, "#1", "DescAbsoluteURL");
    Zev7AddSkippedPropertyName(*mIOSettings, "#2", "DescRelativeURL");
    return true;
}

void Zev7FileWriter::SetProgressHandler(ZevProgressReporter* progress) { mState->progress = progress; }

// Cancelling is noticed only here, by asking the handler after each step. While progress is
// suppressed, or without a handler, the flag stays as it was.
void Zev7FileWriter::ProgressStep(const char* label)
{
    if (!mState->progress || mState->progressSuppressed)
        return;
    mState->progress->Update(1.0f, label);
    mState->cancelled = mState->progress->IsCancelled();
}

void Zev7FileWriter::PluginWriteParameters(ZevObject& parameters)
{
    ProgressStep(parameters.GetName());
    WriteObjectProperties(&parameters);
}

bool Zev7FileWriter::Write(ZevDocument* document)
{
    mState->written = false;
    if (!document) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Invalid document handle");
        return false;
    }
    // An error left from before, such as a failed FileCreate, ends the write before events are
    // emitted or the scene is changed.
    if (mStatus->IsError())
        return false;
    // Lives until the function returns, so the event handlers, the plugins and the scene changes
    // run under it as well as the sections.
    const Zev7ClassicNumericLocale classic;
    mState->scene = ZevScene::Cast(document);
    mState->document = document;
    document->GetEmitter().Emit(ZevEventPreExport(document));
    // Starts from zero for each write, since the count is used after the driver returns to word
    // the note about left-out geometries.
    mState->shapeTargetGeometriesLeftOut = 0;
    if (mState->scene) {
        PreprocessScene(*mState->scene);
        PluginsWriteBegin(*mState->scene);
    }
    const bool result = Write(document, nullptr);
    // Runs after a failed write too, in the reverse order of the start: plugins end first, then
    // the scene is put through its closing step. An early return between the two blocks would
    // leave the scene preprocessed.
    if (mState->scene) {
        PluginsWriteEnd(*mState->scene);
        PostprocessScene(*mState->scene);
    }
    document->GetEmitter().Emit(ZevEventPostExport(document));
    // A write the file system stopped is told in the one form of a failed
    // write, the file named as the caller gave it.
    if (!result && mState->fieldFile && mState->fieldFile->GetWriteError() != 0 && !mState->givenFileName.IsEmpty())
        mStatus->SetCode(ZevStatus::kUnknownError, "%s",
                         ZevCannotWriteText(mState->givenFileName.Buffer(), mState->fieldFile->GetWriteError()).c_str());
    if (result && mState->scene && mState->shapeTargetGeometriesLeftOut > 0)
        Zev7NoteDroppedByVersion(*this, *mState->scene,
                                 Zev7WordShapeTargetGeometries(mState->shapeTargetGeometriesLeftOut),
                                 "blend-shape targets as their shapes", mFileExportVersion.Buffer());
    // The document belongs to the caller, so no pointer to it is kept once the write is over.
    mState->scene = nullptr;
    mState->document = nullptr;
    mState->written = result;
    return result;
}

bool Zev7FileWriter::SectionFailed()
{
    // The section's own code and text stay: they say what went wrong.
    return mStatus->IsError();
}

// Writes the sections in order, into the given file or else the writer's own. A given file takes
// the place of the state's field file for the length of the call, because the section methods
// reach the file through the state; the own one is put back at the end.
bool Zev7FileWriter::Write(ZevDocument* document, ZevStreamFieldFile* givenFile)
{
    if (!document) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Invalid document handle");
        return false;
    }
    mState->scene = ZevScene::Cast(document);
    mState->document = document;
    ZevStreamFieldFile* ownFile = mState->fieldFile;
    if (givenFile) {
        mState->fieldFile = givenFile;
    } else if (!mState->fieldFile) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not created");
        return false;
    }
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.SetCompression(Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Compress_Arrays", true));
    file.SetCompressionMinimumSize(Zev7OptionInt(mIOSettings, "Export|AdvOptGrp|Zev|Compress_Minsize", 1024));
    file.SetCompressionLevel(Zev7OptionInt(mIOSettings, "Export|AdvOptGrp|Zev|Compress_Level", 1));
    // Ids are numbered afresh for each write, from 1, because the reader takes id 0 for the
    // scene's root node.
    mState->ids.clear();
    mState->nextId = 1;

    bool ok = WriteHeader(document);
    const bool collapse = Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|COLLAPSE EXTERNALS", true);
    if (ok && collapse)
        ok = CollapseExternalDocuments(document);
    if (mState->scene) {
        mState->scene->ConnectMaterials();
        mState->scene->ConnectTextures();
    }
    document->ConnectVideos();
    if (ok)
        ok = WriteDocuments(document);
    // The list outlives the write that made it, so the one from an earlier write is freed here and
    // the last one in the destructor.
    delete mState->references;
    mState->references = new Zev7WriteReferenceList;
    if (ok)
        ok = WriteReferences(document);
    if (ok) {
        WriteDefinitions(document);
        // The outcome of this and the following sections is taken from the status, not from a
        // return value.
        ok = !SectionFailed();
    }
    if (ok) {
        WriteObjects(document);
        // A cancel during the objects or an earlier section stops the write here, so connections
        // and takes are skipped.
        ok = !SectionFailed() && !mState->cancelled;
    }
    const ZevString password = Zev7OptionString(mIOSettings, "Export|AdvOptGrp|Zev|Password", "");
    if (Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Password_Enable", true) && !password.IsEmpty())
        file.SetPassword(password.Buffer());
    if (ok) {
        WriteConnections(document);
        ok = !SectionFailed();
    }
    if (ok && Zev7OptionBool(mIOSettings, "Export|AdvOptGrp|Zev|Animation", true)) {
        WriteTakes(document);
        ok = !SectionFailed();
    }
    // An error that is already set keeps its own text rather than being replaced by the cancel
    // message.
    if (mState->cancelled && !mStatus->IsError())
        mStatus->SetCode(ZevStatus::kUnknownError, "%s", "Export cancelled: the file was left as it was");
    // The section of a given file is left open, and closing it is up to the caller; only the
    // writer's own file has it closed here.
    if (givenFile)
        mState->fieldFile = ownFile;
    else
        file.CloseSection();
    // Depends on the option alone, so it also runs when a failed header kept the collapse from
    // starting, or when a later section failed.
    if (collapse)
        RestoreExternalDocuments();
    return ok;
}

// Tells the block writer whether the object's type has a property template among the definitions;
// a type without an entry counts as having none. A null object is no error and gives true.
bool Zev7FileWriter::WriteObjectProperties(ZevObject* object)
{
    if (!object)
        return true;
    const Zev7DefinitionEntry* entry = mState->definitions.FindDefinition(Zev7ZevTypeNameOf(object));
    Zev7PropertyBlockWriter writer(*mState->fieldFile, Zev7RawChunkSizeOf(*mState->fieldFile));
    return writer.WriteObjectProperties(object, entry && entry->propertyTemplate);
}

// The step comes before the properties, so a cancel noticed there still lets this object's
// properties be written.
void Zev7FileWriter::WriteObjectPropertiesReportingProgress(ZevObject* object)
{
    if (object)
        ProgressStep(object->GetName());
    WriteObjectProperties(object);
}

void Zev7FileWriter::WriteBinaryData(Zev7ChunkSource& source)
{
    Zev7PropertyBlockWriter writer(*mState->fieldFile, Zev7RawChunkSizeOf(*mState->fieldFile));
    writer.WriteBinaryData(source);
}

// Looks for actual keys: a curve node in the layer whose curves are missing or empty does not
// count. With channels holding no curve, an empty curve and a curve of two keys, the third makes
// it true. A null object, or a layer that is not an animation layer, gives false.
bool Zev7HasAnimationInLayer(const ZevObject* object, const ZevObject* layer)
{
    const ZevAnimLayer* animLayer = ZevAnimLayer::Cast(layer);
    if (!object || !animLayer)
        return false;
    for (ZevProperty property = object->GetFirstProperty(); property.IsValid();
         property = object->GetNextProperty(property)) {
        ZevAnimCurveNode* curveNode = property.FindCurveNodeInLayer(const_cast<ZevAnimLayer*>(animLayer));
        if (!curveNode)
            continue;
        for (unsigned channel = 0; channel < curveNode->GetChannelsCount(); ++channel) {
            const ZevAnimCurve* curve = curveNode->GetCurve(channel);
            if (curve && curve->KeyGetCount() > 0)
                return true;
        }
    }
    return false;
}
