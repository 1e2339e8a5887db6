/*
 * Writes a scene to a ZEV 5 field file, either one the writer creates or one a caller lends it.
 * FileCreate makes the field file, Write prepares the scene, calls WriteToFieldFile and undoes the
 * texture move, and FileClose ends and frees the file. WriteToFieldFile does the work in a fixed
 * order of steps, asking StepSucceeded after each so that the first failure stops the rest. Errors
 * gather in the shared mStatus, and mFieldFile is the file all steps write to, swapped for the
 * lent one during a nested write.
 */
#include "scene/formats/zev5/zev5_writer.h"
#include "scene/formats/zev5/zev5_unique_node_names.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_path.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zev_creation_failure.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zevfile/zev_file_header_info.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_geometry_converter.h"
#include "scene/processing/zev_material_converter.h"
#include "scene/processing/zev_renaming_strategy_zev5.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace {

const char* const kZev5WriteLegacyVersionName = "ZEV53_RM55";
constexpr int kZev5WriteFileVersion = 5800;

} // namespace

Zev5SceneWriter::Zev5SceneWriter(ZevManager& manager, ZevExporter* exporter, int pluginId, ZevStatus& status)
    : ZevFileWriter(manager, pluginId, status), mExporter(exporter)
{
    // Without an exporter no settings are taken here, and as long as mIOSettings is null Option
    // answers with each caller's default.
    if (exporter)
        mIOSettings = exporter->GetIOSettings();
}

Zev5SceneWriter::~Zev5SceneWriter()
{
    // Only a file made by CreateFieldFile is closed here; one that is not owned is left to its
    // owner.
    if (mFieldFile && mOwnsFieldFile)
        FileClose();
}

bool Zev5SceneWriter::Option(const char* name, bool defaultValue) const
{
    return mIOSettings ? mIOSettings->GetBoolProp(name, defaultValue) : defaultValue;
}

bool Zev5SceneWriter::CreateFieldFile()
{
    // A field file that already exists is used again, with its cache size and layout as they are.
    if (mFieldFile)
        return true;
    // The object is built in memory from ZevMalloc, so it must be ended by an explicit destructor
    // call and ZevFree, as FileClose does, and not by delete.
    void* memory = ZevMalloc(sizeof(ZevStreamFieldFile));
    if (!memory) {
        mStatus->SetCode(ZevStatus::kInsufficientMemory);
        return false;
    }
    mFieldFile = new (memory) ZevStreamFieldFile(false, mStatus);
    mOwnsFieldFile = true;
    const int cacheSize = mIOSettings ? mIOSettings->GetIntProp("Export|AdvOptGrp|Cache|CacheSize", 8) : 8;
    mFieldFile->SetCacheSize(cacheSize);
    mFieldFile->SetLegacyLayout(true);
    return true;
}

// The exporter's header information (a local one without an exporter),
// marked with this writer's file version and no given time stamp.
ZevFileHeaderInfo* Zev5SceneWriter::HeaderInfo(ZevFileHeaderInfo& fallback) const
{
    // The result may point at the caller's fallback, which must therefore outlive its use.
    // Otherwise the exporter's own header is changed in place.
    ZevFileHeaderInfo* header = mExporter && mExporter->GetFileHeaderInfo() ? mExporter->GetFileHeaderInfo() : &fallback;
    header->mFileVersion = kZev5WriteFileVersion;
    header->mCreationTimeStampPresent = false;
    return header;
}

bool Zev5SceneWriter::FileCreate(const char* fileName)
{
    if (!fileName || !*fileName) {
        mStatus->SetCode(ZevStatus::kInvalidParameter, "Invalid file name");
        return false;
    }
    if (!CreateFieldFile())
        return false;
    ZevFileHeaderInfo fallback;
    ZevFileHeaderInfo* header = HeaderInfo(fallback);
    const ZevString path = ZevPathUtils::Join(ZevPathUtils::GetCurrentFolder().Buffer(), fileName, true);
    // The name is kept as the caller gave it for error texts, while the file itself is opened by
    // the joined path.
    mGivenFileName = fileName;
    // Cleared so that a value found after a failed Create comes from that call. It is copied
    // straight after the failure, before another library call can change it.
    errno = 0;
    if (mFieldFile->Create(path.Buffer(), this, mFileMode == 1 || mFileMode == 2, mFileMode == 2, header))
        return true;
    // A file that cannot be made is told as every writer tells it, with the
    // system's reason.
    const int error = errno;
    mStatus->SetCode(ZevStatus::kUnknownError, "%s", ZevCannotWriteText(fileName, error).c_str());
    return false;
}

// No name is recorded for a stream, and failure texts that name the file are used only when
// mGivenFileName is not empty.
bool Zev5SceneWriter::FileCreate(ZevStream* stream, void* streamData)
{
    if (!CreateFieldFile())
        return false;
    ZevFileHeaderInfo fallback;
    ZevFileHeaderInfo* header = HeaderInfo(fallback);
    return mFieldFile->CreateStream(stream, streamData, this, mFileMode == 1 || mFileMode == 2, mFileMode == 2,
                                    header);
}

bool Zev5SceneWriter::FileClose()
{
    if (!mFieldFile) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not opened");
        return false;
    }
    // The file has to be closed while the object still exists, because the write error is asked of
    // it afterwards.
    const bool closed = mFieldFile->Close();
    // What the file's end could not write, told as a failed write.
    if (!closed && mFieldFile->GetWriteError() != 0 && !mGivenFileName.IsEmpty())
        mStatus->SetCode(ZevStatus::kUnknownError, "%s",
                         ZevCannotWriteText(mGivenFileName.Buffer(), mFieldFile->GetWriteError()).c_str());
    // Runs even when closing failed. With the pointer null again, IsFileOpen is false and a later
    // FileCreate builds a new field file.
    mFieldFile->~ZevStreamFieldFile();
    ZevFree(mFieldFile);
    mFieldFile = nullptr;
    mOwnsFieldFile = false;
    return closed;
}

bool Zev5SceneWriter::IsFileOpen() { return mFieldFile != nullptr; }

namespace {

// Whether some texture of the scene is connected to a material's property.
bool Zev5MaterialsHoldTextures(const ZevScene& scene)
{
    for (int i = 0; i < scene.GetTextureCount(); ++i) {
        const ZevTexture* texture = scene.GetTexture(i);
        // Goes through the properties the texture is connected to until the first invalid one. A
        // null texture skips the loop, and one material is enough for the answer.
        for (int d = 0; texture; ++d) {
            const ZevProperty property = texture->GetDstProperty(d);
            if (!property.IsValid())
                break;
            if (ZevIsOf(property.GetZevObject(), ZevSurfaceMaterial::ClassId))
                return true;
        }
    }
    return false;
}

} // namespace

bool Zev5SceneWriter::Write(ZevDocument* document)
{
    if (!document) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Invalid document handle");
        return false;
    }
    // The casts to ZevScene below rely on this check.
    if (!ZevIsOf(document, ZevScene::ClassId)) {
        mStatus->SetCode(ZevStatus::kUnknownError, "Document not supported");
        return false;
    }
    // No locale switch: the field layer formats numbers locale-free.
    ZevScene& scene = *static_cast<ZevScene*>(document);
    PreprocessScene(scene);
    // The file keeps textures on the model's layers alone: those the scene
    // hangs on materials go there for the write, as the other writers hand
    // them, and back after it.
    ZevMaterialConverter converter(&GetManager());
    // Asked before the move and remembered, so that textures are handed back to materials only if
    // they were taken from them.
    const bool moveTextures = Zev5MaterialsHoldTextures(scene);
    if (moveTextures)
        converter.AssignTexturesToLayerElements(&scene);
    // The result is held rather than returned at once, so the textures go back to the materials
    // after a failed write too.
    const bool result = WriteToFieldFile(document, nullptr);
    if (moveTextures)
        converter.ConnectTexturesToMaterials(&scene);
    PostprocessScene(scene);
    return result;
}

bool Zev5SceneWriter::PreprocessScene(ZevScene& scene)
{
    // Only this one export version has its scene changed; for all others the function does
    // nothing.
    if (mFileExportVersion != kZev5WriteLegacyVersionName)
        return false;
    ZevNode* root = scene.GetRootNode();
    if (!root)
        return false;
    // Every node gets transform curve nodes and both pivot sets active, so
    // the whole tree's pivot animation can move onto the destination set.
    ZevArray<ZevNode*> pending;
    // An explicit stack replaces recursion, so a deep tree cannot exhaust the call stack.
    pending.Add(root);
    while (pending.GetCount() > 0) {
        ZevNode* node = pending[pending.GetCount() - 1];
        pending.RemoveLast();
        node->LclTranslation.GetCurveNode(true);
        node->LclRotation.GetCurveNode(true);
        node->LclScaling.GetCurveNode(true);
        node->SetPivotState(0, 0);
        node->SetPivotState(1, 0);
        // Children are pushed last to first, so they are popped in their own order: for children A
        // and B, B is pushed first and A is handled next.
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            pending.Add(node->GetChild(i));
    }
    // Runs only after the loop has prepared every node. A resampling rate that is zero or negative
    // is replaced by 30.
    root->ConvertPivotAnimationRecursive(nullptr, 1, mResamplingRate > 0.0 ? mResamplingRate : 30.0, true);
    ZevGeometryConverter converter(&GetManager());
    const int nodeCount = scene.GetSrcObjectCount<ZevNode>();
    for (int i = 0; i < nodeCount; ++i) {
        ZevNode* node = scene.GetSrcObject<ZevNode>(i);
        // Nodes without an attribute are passed over, and only NURBS surfaces are converted.
        const ZevNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
        if (attribute && attribute->GetAttributeType() == ZevNodeAttribute::eNurbsSurface)
            converter.ConvertNurbsSurfaceToNurbs(node);
    }
    // Repeated names get counts and a name holding ':' takes its namespace,
    // so every name is unique in the file.
    ZevRenamingStrategyZev5 renaming;
    renaming.EncodeScene(&scene);
    return false;
}

bool Zev5SceneWriter::PostprocessScene(ZevScene& scene)
{
    (void)scene;
    return mFileExportVersion == kZev5WriteLegacyVersionName;
}

bool Zev5SceneWriter::StreamFailed() const
{
    // Errors can sit in the writer's status or in the field file's own, so both are asked.
    return mStatus->IsError() || (mFieldFile && mFieldFile->GetStatus().IsError());
}

bool Zev5SceneWriter::StepSucceeded()
{
    if (!StreamFailed())
        return true;
    // A copy is needed because mStatus is overwritten below while the text pointer still refers to
    // the copy. The writer's own error goes before the file's.
    const ZevStatus failed = mStatus->IsError() ? *mStatus : mFieldFile->GetStatus();
    // A step's own code and text stand; a bare stream failure carries only
    // the default text of its code.
    const char* text = failed.GetErrorText();
    const char* plain = ZevStatus::DefaultMessage(ZevStatus::kUnknownError);
    // Decides the message when no named write error applies: an unknown error with empty or
    // default text becomes "Out of disk space", and anything more specific is passed on. A
    // recorded write error on a named file outranks both.
    const bool streamFailure =
        failed.GetCode() == ZevStatus::kUnknownError && (!*text || (plain && std::strcmp(text, plain) == 0));
    // A write the file system stopped is told in the one form of a failed
    // write, the file named as the caller gave it.
    if (mFieldFile && mFieldFile->GetWriteError() != 0 && !mGivenFileName.IsEmpty())
        mStatus->SetCode(ZevStatus::kUnknownError, "%s",
                         ZevCannotWriteText(mGivenFileName.Buffer(), mFieldFile->GetWriteError()).c_str());
    else if (streamFailure)
        mStatus->SetCode(ZevStatus::kUnknownError, "Out of disk space");
    else
        *mStatus = failed;
    return false;
}

bool Zev5SceneWriter::WriteToFieldFile(ZevDocument* document, ZevFieldFile* fieldFile)
{
    if (!document || !ZevIsOf(document, ZevScene::ClassId))
        return false;
    ZevScene& scene = *static_cast<ZevScene*>(document);
    // Must be a named local: its destructor restores the node names on every return, early ones
    // included. Models, constraints and the summary are all written while the unique names hold.
    const Zev5UniqueNodeNames uniqueNames(scene);

    // Remembered so that the writer's own file can be put back after a nested write.
    ZevStreamFieldFile* ownFile = mFieldFile;
    const bool nested = fieldFile != nullptr;
    if (nested) {
        // Checked before mFieldFile is replaced, so a refusal leaves the writer's file in place.
        ZevStreamFieldFile* given = dynamic_cast<ZevStreamFieldFile*>(fieldFile);
        if (!given) {
            mStatus->SetCode(ZevStatus::kInvalidParameter, "Field file not supported");
            return false;
        }
        mFieldFile = given;
    } else if (!mFieldFile) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not created");
        return false;
    }
    // An error left from an earlier call must not fail this write.
    mStatus->Clear();

    ZevNode* root = scene.GetRootNode();
    // Paired with ReleaseLegacyShapeChannels near the end. No return may be added between the two,
    // or the scene would keep the prepared channels.
    if (root)
        PrepareLegacyShapeChannels(*root);

    bool result = true;
    int mediaCount = 0;
    // The loop body runs once; it exists so that break can leave the steps early and still reach
    // ReleaseAnimatedChannels.
    do {
        // The count is needed again by WriteSummary at the end and stays 0 when textures are
        // switched off.
        if (Option("Export|AdvOptGrp|Zev|Texture", true))
            mediaCount = WriteMedia(scene, Option("Export|AdvOptGrp|Zev|EMBEDDED", false));
        if (!(result = StepSucceeded()))
            break;
        WriteCameraSwitcher(scene);
        if (!(result = StepSucceeded()))
            break;
        // Collected ahead of the models and held until the takes are done, then released whether
        // or not a step failed.
        CollectAnimatedChannels(scene);
        if (root)
            WriteModels(*root);
        if (!(result = StepSucceeded()))
            break;
        WritePassword();
        if (!(result = StepSucceeded()))
            break;
        if (Option("Export|AdvOptGrp|Zev|Animation", true))
            WriteTakes(scene);
        result = StepSucceeded();
    } while (false);
    ReleaseAnimatedChannels();

    const bool character = Option("Export|AdvOptGrp|Zev|Character", true);
    // Skipped when the first group of steps failed. Otherwise it runs once, since each way through
    // ends in a break, and result carries the outcome of the last step.
    while (result) {
        if (Option("Export|AdvOptGrp|Zev|Gobo", true))
            WriteGoboManager(scene);
        if (!(result = StepSucceeded()))
            break;
        if (character)
            WriteCharacters(scene);
        if (!(result = StepSucceeded()))
            break;
        WriteSceneGenericPersistence(scene);
        if (!(result = StepSucceeded()))
            break;
        if (character)
            WriteConstraints(scene);
        if (!(result = StepSucceeded()))
            break;
        // The light and renderer settings share one option and one check, so a failure in the
        // first does not keep the second from being called.
        if (Option("Export|AdvOptGrp|Zev|Global_Settings", true)) {
            WriteGlobalLightSettings(scene);
            WriteRendererSettings(scene);
        }
        result = StepSucceeded();
        break;
    }

    // A lent file gets no section end and no summary, which leaves it open for its owner to
    // continue. The writer's own file has its section closed before the summary is written.
    if (nested) {
        mFieldFile = ownFile;
    } else {
        mFieldFile->CloseSection();
        WriteSummary(scene, mediaCount);
    }
    if (root)
        ReleaseLegacyShapeChannels(*root);
    return result;
}

ZevFileWriter* Zev5CreateSceneWriter(const ZevWriterCreation& creation)
{
    // With nothrow, a failed allocation gives null instead of an exception, so the caller has to
    // test the result.
    return new (std::nothrow) Zev5SceneWriter(creation.manager, &creation.exporter, creation.id, creation.status);
}

bool Zev5WriteSceneToFieldFile(ZevFileWriter& writer, ZevDocument* document, ZevFieldFile& file)
{
    // The cast is unchecked, so writer must be a Zev5SceneWriter. Passing a file makes this the
    // nested case, which skips the scene preparation and texture move that Write performs.
    return static_cast<Zev5SceneWriter&>(writer).WriteToFieldFile(document, &file);
}
