/*
 * Saves a scene as a 3DS file by filling a toolkit database in memory and writing it out in one
 * go. After FileCreate has opened the target, Write renames nodes and materials to fit the format,
 * BeginExport reads the options and prepares the database, ExportNode is started at the root, and
 * FinishExport saves and closes. Refused content is marked in mMeshRefused and toolkit trouble in
 * its list of pending errors, and both are checked before saving. A failure in any of these stages
 * ends in one cleanup that drops the database, the file and the textures copied so far.
 */
#include "scene/formats/3ds/plugins/tds_file_writer.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_time_span.h"
#include "scene/formats/3ds/tds_database.h"
#include "scene/formats/3ds/tds_records.h"
#include "scene/formats/3ds/tds_scene_settings.h"
#include "scene/formats/3ds/tds_toolkit.h"
#include "scene/formats/export/beside_file_refusal.h"
#include "scene/formats/export/renamed_texts.h"
#include "scene/formats/export/scene_document.h"
#include "scene/formats/export/scene_name_converter.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/io/zev_creation_failure.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/io/zev_io_option_rows.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_material_converter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr char kThreeDsExportGroup[] = "Export|AdvOptGrp|FileFormat|Max_3ds";
// The reciprocal of the reader's 2.54, so a file with this master scale is read back at a factor
// of about 1 when the reader rescales too.
constexpr double kThreeDsInchesPerUnit = 0.393700787;

// clang-format off
constexpr ZevIOOptionRows::Row kThreeDsExportRows[] = {
    ZevIOOptionRows::Group("Export|AdvOptGrp|FileFormat", "Max_3ds", "3ds Max", true, true, true),
    ZevIOOptionRows::Option(kThreeDsExportGroup, "ReferenceNode", "Bool", "Reference node", ZevIOOptionRows::Bool(true), true, true, true),
    ZevIOOptionRows::Option(kThreeDsExportGroup, "AmbientLight", "Bool", "Ambiant light", ZevIOOptionRows::Bool(true), true, true, true),
    ZevIOOptionRows::Option(kThreeDsExportGroup, "Texture", "Bool", "Texture", ZevIOOptionRows::Bool(true), true, true, true),
    ZevIOOptionRows::Option(kThreeDsExportGroup, "Material", "Bool", "Material", ZevIOOptionRows::Bool(true), true, true, true),
    ZevIOOptionRows::Option(kThreeDsExportGroup, "Animation", "Bool", "Animation", ZevIOOptionRows::Bool(true), true, true, true),
    ZevIOOptionRows::Option(kThreeDsExportGroup, "Mesh", "Bool", "Mesh", ZevIOOptionRows::Bool(true), true, true, true),
    ZevIOOptionRows::Option(kThreeDsExportGroup, "Light", "Bool", "Light", ZevIOOptionRows::Bool(true), true, true, true),
    ZevIOOptionRows::Option(kThreeDsExportGroup, "Camera", "Bool", "Camera", ZevIOOptionRows::Bool(true), true, true, true),
    ZevIOOptionRows::Option(kThreeDsExportGroup, "Rescaling", "Bool", "Rescaling light", ZevIOOptionRows::Bool(true), true, true, true),
    ZevIOOptionRows::Option(kThreeDsExportGroup, "Filter", "Bool", "Filter", ZevIOOptionRows::Bool(true), true, true, true),
    ZevIOOptionRows::Option(kThreeDsExportGroup, "Smoothgroup", "Bool", "Smoothgroup", ZevIOOptionRows::Bool(true), true, true, true),
    ZevIOOptionRows::Option(kThreeDsExportGroup, "TexuvbyPoly", "Bool", "Texture UV by Polygon", ZevIOOptionRows::Bool(true), true, true, true),
};
// clang-format on

} // namespace

// A group that is already declared is left alone, along with any values set in it.
void ThreeDsDeclareExportOptions(ZevIOSettings& settings)
{
    if (settings.GetProperty(kThreeDsExportGroup).IsValid())
        return;
    ZevIOOptionRows::AddRows(settings, kThreeDsExportRows);
}

// ---- names

void ThreeDsStripNameSpace(ZevString& name)
{
    const char* text = name.Buffer();
    // Cuts at the first separator only: "a::b::c" becomes "b::c". The new string is built before
    // name is assigned, as separator points into name's own buffer.
    if (const char* separator = std::strstr(text, "::"))
        name = ZevString(separator + 2);
}

// The length is in bytes, not characters. A negative length leaves the name whole.
void ThreeDsCutName(ZevString& name, int length)
{
    if (length >= 0 && int(std::strlen(name.Buffer())) > length)
        name = ZevString(name.Buffer(), size_t(length));
}

ThreeDsNameRenamer::~ThreeDsNameRenamer()
{
    Clear();
}

// The counters mean something only beside the names they were counted against, so both are emptied
// together.
void ThreeDsNameRenamer::Clear()
{
    mNames.clear();
    mNextCounts.clear();
    ZevUniqueNameRenamer::Clear();
}

// Applies the limit of 10 that BeginExport uses for nodes, taking a null name as empty. The answer
// is true only when a number was added, not when the name was merely cut or lost its namespace.
bool ThreeDsNameRenamer::Rename(ZevObjectName& name)
{
    ZevString current(name.GetCurrentName() ? name.GetCurrentName() : "");
    const bool renamed = RenameToLimit(current, 10);
    name.SetCurrentName(current.Buffer());
    return renamed;
}

// The clone starts empty; names recorded here are not carried over.
ZevNameRenamer* ThreeDsNameRenamer::Clone()
{
    return new ThreeDsNameRenamer();
}

bool ThreeDsNameRenamer::IsRecorded(const ZevString& name) const
{
    return mNames.count(name.Buffer()) != 0;
}

// Makes a name fit the limit and differ from those recorded. With limit 10, "Cylinder_Left"
// becomes "Cylinder_L". "Cylinder_Lower" is cut to the same text, so it is cut again to 7 and
// becomes "Cylinde". "Cylinder_Last" finds both taken and becomes "Cylinde1", the only one of the
// three to return true.
bool ThreeDsNameRenamer::RenameToLimit(ZevString& name, int limit)
{
    ThreeDsStripNameSpace(name);
    if (int(std::strlen(name.Buffer())) > limit) {
        ThreeDsCutName(name, limit);
        if (IsRecorded(name))
            ThreeDsCutName(name, limit > 3 ? limit - 3 : 0);
    }
    bool suffixed = false;
    if (IsRecorded(name)) {
        // The suffix replaces the name's tail where the limit needs it, and
        // counts on until the result is new.
        const ZevString base = name;
        // The limit is part of the key because it decides how much of the base a suffix replaces.
        // The zero byte keeps the parts apart: without it "Box" with limit 15 and "Box1" with
        // limit 5 would share the key "Box15".
        std::string key(base.Buffer());
        key += '\0';
        key += std::to_string(limit);
        // Starts at 1 and is kept between calls, so many nodes of one name do not each try the
        // numbers from 1 again. The reference stays valid because the loop adds nothing to the
        // map.
        int& next = mNextCounts.emplace(key, 1).first->second;
        for (int count = next;; ++count) {
            char suffix[16];
            std::snprintf(suffix, sizeof(suffix), "%d", count);
            ZevString candidate = base;
            // Makes room for the digits. A second "Cylinder01" with limit 10 is cut to
            // "Cylinder0"; adding 1 gives the recorded name again, so 2 is tried and "Cylinder02"
            // is taken.
            ThreeDsCutName(candidate, limit - int(std::strlen(suffix)));
            candidate += suffix;
            if (!IsRecorded(candidate)) {
                name = candidate;
                next = count + 1;
                break;
            }
        }
        suffixed = true;
    }
    // Recorded whether changed or not, so that later names are checked against it.
    mNames.insert(name.Buffer());
    return suffixed;
}

// ---- the writer

ThreeDsFileWriter::ThreeDsFileWriter(ZevManager& manager, int id, ZevStatus& status)
    : ZevFileWriter(manager, id, status)
{
}

// mFile is still set here when a file was created but no Write got far enough to close it.
ThreeDsFileWriter::~ThreeDsFileWriter()
{
    if (mFile)
        ThreeDsCloseFile(mFile);
    ThreeDsReleaseMeshSettings(&mMeshSettings);
    ThreeDsReleaseDatabase(&mDatabase);
    for (ZevString* text : mTextureSources)
        delete text;
    for (ZevString* text : mTextureShortNames)
        delete text;
    for (KFCurve* curve : mSpareFixedCurves)
        curve->Destroy();
}

ZevFileWriter* ThreeDsFileWriter::Create(const ZevWriterCreation& creation)
{
    auto* writer = new ThreeDsFileWriter(creation.manager, creation.id, creation.status);
    return writer;
}

bool ThreeDsFileWriter::FileCreate(const char* fileName)
{
    if (!fileName)
        return false;
    if (mFile)
        ThreeDsCloseFile(mFile);
    // Each write starts from a clean error list.
    ThreeDsClearErrors();
    mFileName = fileName;
    // Zeroed so that a failure without a system reason does not report one left by an earlier
    // call.
    errno = 0;
    mFile = ThreeDsOpenFile(fileName, "wb");
    if (!mFile) {
        // Told as every writer tells a file it cannot make, with the
        // system's reason.
        const int error = errno;
        // Passing the text through "%s" keeps a per cent sign in the path from being read as a
        // format.
        mStatus->SetCode(ZevStatus::kUnknownError, "%s", ZevCannotWriteText(fileName, error).c_str());
        return false;
    }
    return true;
}

// Closes nothing: the file is closed at the end of Write, by the next FileCreate or in the
// destructor.
bool ThreeDsFileWriter::FileClose()
{
    return true;
}

bool ThreeDsFileWriter::IsFileOpen()
{
    return mFile != nullptr;
}

bool ThreeDsFileWriter::GetWriteOptions()
{
    return true;
}

// Works on the caller's scene, not on a copy. PostprocessScene connects the textures to the
// materials again but does not restore the names.
bool ThreeDsFileWriter::PreprocessScene(ZevScene& scene)
{
    SceneNameConverter::ConvertNames(&scene, 3);
    ZevMaterialConverter converter(mManager, nullptr);
    converter.AssignTexturesToLayerElements(&scene);
    return true;
}

bool ThreeDsFileWriter::PostprocessScene(ZevScene& scene)
{
    ZevMaterialConverter converter(mManager, nullptr);
    converter.ConnectTexturesToMaterials(&scene);
    return false;
}

bool ThreeDsFileWriter::Write(ZevDocument* document)
{
    ZevScene* scene = ZevSceneOfDocument(document, *mStatus);
    if (!scene)
        return false;
    if (!mFile) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not created");
        return false;
    }
    // Names hold only letters, digits and "_", and are cut to the format's
    // lengths: what was written instead is said.
    const ZevNamesBefore nodeNames(*scene);
    // Keeps each material's name as given. It must be filled before PreprocessScene and
    // BeginExport change the names, or the notes below would have nothing to compare with.
    std::vector<std::pair<const ZevSurfaceMaterial*, std::string>> materialNames;
    for (int i = 0; i < scene->GetSrcObjectCount<ZevSurfaceMaterial>(); ++i) {
        const ZevSurfaceMaterial* material = scene->GetSrcObject<ZevSurfaceMaterial>(i);
        materialNames.emplace_back(material, material->GetName());
    }
    PreprocessScene(*scene);
    mScene = scene;
    mMeshRefused = false;
    mCopiedTextures.clear();
    mWrittenMaterials.clear();

    const ZevString active = scene->ActiveAnimStackName.Get();
    mAnimStack = static_cast<ZevAnimStack*>(
        scene->GetRootProperty().FindSrcObject(ZevCriteria::ObjectType(ZevAnimStack::ClassId), active.Buffer()));
    // Without a stack of the active name the first one is used. A scene with no stacks leaves both
    // the stack and the layer null.
    if (!mAnimStack)
        mAnimStack = scene->GetSrcObject<ZevAnimStack>(0);
    mAnimLayer = mAnimStack ? mAnimStack->GetSrcObject<ZevAnimLayer>(0) : nullptr;

    bool written = BeginExport();
    if (written) {
        std::vector<const ZevNode*> nodes;
        for (int i = 0; i < scene->GetNodeCount(); ++i) {
            if (scene->GetNode(i) != scene->GetRootNode())
                nodes.push_back(scene->GetNode(i));
        }
        ZevRenamedTexts renamedNodes("node", "nodes");
        nodeNames.AddRenamed(nodes, renamedNodes);
        renamedNodes.Note(*mManager);
        // The outcome is judged below by the pending errors and mMeshRefused, not by a return
        // value.
        ExportNode(mRootNode);
        // Each material under the names its records took, or the one the
        // renaming gave it where no mesh wrote it.
        ZevRenamedTexts renamedMaterials("material", "materials");
        for (const auto& [material, given] : materialNames) {
            // A material may have been written under several names, and each is noted against the
            // one it was given.
            const auto records = mWrittenMaterials.find(material);
            if (records == mWrittenMaterials.end()) {
                renamedMaterials.Add(given, material->GetName());
                continue;
            }
            for (const std::string& name : records->second)
                renamedMaterials.Add(given, name);
        }
        renamedMaterials.Note(*mManager);
        ZevColor ambient(0.0, 0.0, 0.0, 1.0);
        if (mAmbientLight && scene->GetGlobalSettings())
            ambient = scene->GetGlobalSettings()->GetAmbientColor();
        mMeshSettings->ambientLight = ThreeDsColor{float(ambient[0]), float(ambient[1]), float(ambient[2])};
        mMeshSettings->masterScale = mRescaling ? float(mMasterScaleFactor) : 1.0f;
        mMeshSettings->shadowMapSize = 500;
        mMeshSettings->rayBias = 3.0f;
        mMeshSettings->shadowFilter = 3.0f;
        ThreeDsPutMeshSettings(mDatabase, mMeshSettings);
        // Checked before anything is saved, so a refused mesh or texture stops the write while
        // only the database has been filled.
        written = !ThreeDsErrorsPending() && !mMeshRefused;
    }
    if (written) {
        ThreeDsKeyframeSettings* settings = nullptr;
        ThreeDsInitKeyframeSettings(&settings);
        if (settings) {
            // The stop time in whole frames. BeginExport has already replaced the infinite stop of
            // a scene without animation, which would have no usable frame count.
            settings->animationLength = int32_t(mAnimationStop.GetFrameCount(0));
            ThreeDsPutKeyframeSettings(mDatabase, settings);
            ThreeDsFreeKeyframeSettings(&settings);
        }
        written = FinishExport();
    }
    mSubtreeIntervals.clear();
    if (!written) {
        // Released on the failure paths too; the old file stays in place.
        // A write the file system stopped is told in the one form of a
        // failed write; the toolkit's own words otherwise.
        if (ThreeDsSystemError() != 0 && !mMeshRefused)
            mStatus->SetCode(ZevStatus::kUnknownError, "%s",
                             ZevCannotWriteText(mFileName.Buffer(), ThreeDsSystemError()).c_str());
        else if (mStatus->GetCode() == 0)
            mStatus->SetCodeText(ZevStatus::kUnknownError,
                             ThreeDsErrorsPending() ? ThreeDsLastErrorText() : "File not written");
        // A pending error makes the toolkit drop the half-written file.
        if (!ThreeDsErrorsPending())
            ThreeDsPushError(ERR_INVALID_DATA);
        // The error has to stay pending until the files are closed, so the list is cleared only
        // afterwards. The status took its text above, before that clearing would lose it.
        ThreeDsReleaseMeshSettings(&mMeshSettings);
        ThreeDsReleaseDatabase(&mDatabase);
        ThreeDsCloseAllFiles();
        mFile = nullptr;
        ThreeDsClearErrors();
        // Texture copies made for this write go with it. After a success the list is just emptied
        // and the copies stay.
        for (const std::string& copy : mCopiedTextures)
            ZevFileUtils::Delete(copy.c_str());
    }
    mCopiedTextures.clear();
    return written;
}

// Returns false at the first toolkit error and leaves what was set up so far to the cleanup in
// Write.
bool ThreeDsFileWriter::BeginExport()
{
    mRootNode = mScene->GetRootNode();
    // Entry i of flags belongs to entry i of names, and the loop's 10 must match both lengths.
    // Without settings each option counts as on.
    bool* const flags[] = {&mTexture, &mMaterial,     &mAnimation,     &mMesh,      &mLight,
                           &mCamera,  &mAmbientLight, &mReferenceNode, &mRescaling, &mTextureUVByPolygon};
    const char* const names[] = {"Texture", "Material",     "Animation",     "Mesh",      "Light",
                                 "Camera",  "AmbientLight", "ReferenceNode", "Rescaling", "TexuvbyPoly"};
    for (int i = 0; i < 10; ++i) {
        ZevString path(kThreeDsExportGroup);
        path += "|";
        path += names[i];
        *flags[i] = mIOSettings ? mIOSettings->GetBoolProp(path.Buffer(), true) : true;
    }
    mMasterScaleFactor = mRescaling ? kThreeDsInchesPerUnit : 1.0;

    ThreeDsInitDatabase(&mDatabase);
    if (ThreeDsErrorsPending())
        return false;
    ThreeDsCreateDatabase(mDatabase, 1);
    if (ThreeDsErrorsPending())
        return false;
    ThreeDsInitMeshSettings(&mMeshSettings);
    if (ThreeDsErrorsPending())
        return false;

    {
        // One renamer serves both loops, so a material cannot take a node's name: with a node
        // "Box" written first, a material "Box" becomes "Box1". Nodes are cut to 10 characters and
        // materials to 15.
        ThreeDsNameRenamer renamer;
        for (int i = 0; i < mScene->GetSrcObjectCount<ZevNode>(); ++i) {
            ZevNode* node = mScene->GetSrcObject<ZevNode>(i);
            ZevString name = node->GetName();
            renamer.RenameToLimit(name, 10);
            node->SetName(name.Buffer());
        }
        for (int i = 0; i < mScene->GetSrcObjectCount<ZevSurfaceMaterial>(); ++i) {
            ZevSurfaceMaterial* material = mScene->GetSrcObject<ZevSurfaceMaterial>(i);
            ZevString name = material->GetName();
            renamer.RenameToLimit(name, 15);
            material->SetName(name.Buffer());
        }
    }
    // Frees the texts left by an earlier write with the same writer.
    for (ZevString* text : mTextureSources)
        delete text;
    for (ZevString* text : mTextureShortNames)
        delete text;
    mTextureSources.Clear();
    mTextureShortNames.Clear();

    mAnimationFlag = mAnimation;
    GatherSubtreeIntervals();
    // Starts inverted, with the start after the stop. If no intervals are gathered it stays so,
    // and the test below recognises it as empty.
    ZevTimeSpan span{ZevTime(ZevTime::kInfinite), ZevTime(ZevTime::kMinusInfinite)};
    if (!mSubtreeIntervals.empty())
        span = mSubtreeIntervals[mRootNode];
    mAnimationStart = span.GetStart();
    mAnimationStop = span.GetStop();
    // An empty interval (nothing animated) counts as one of zero length.
    if (mAnimationStart.Get() == ZevTime::kInfinite || mAnimationStop.Get() == ZevTime::kMinusInfinite ||
        mAnimationStop.Get() - mAnimationStart.Get() == 0) {
        mAnimationStart = ZevTime(0);
        mAnimationStop.SetTime(0, 0, 0, 100, 0, 0);
    }
    return true;
}

// Each step is checked before the next, and whatever a failure leaves is released by Write.
// Success leaves mFile null, so another Write needs another FileCreate first.
bool ThreeDsFileWriter::FinishExport()
{
    ThreeDsWriteDatabase(mFile, mDatabase);
    if (ThreeDsErrorsPending())
        return false;
    ThreeDsReleaseMeshSettings(&mMeshSettings);
    if (ThreeDsErrorsPending())
        return false;
    ThreeDsReleaseDatabase(&mDatabase);
    if (ThreeDsErrorsPending())
        return false;
    ThreeDsCloseAllFiles();
    mFile = nullptr;
    return !ThreeDsErrorsPending();
}

// The first refusal stands; later ones return without touching its text. It sets mMeshRefused
// although a texture file is concerned, because that is the flag Write checks before saving.
void ThreeDsFileWriter::RefuseBesideFile(const char* path, const char* otherwise)
{
    if (mMeshRefused)
        return;
    // The file goes in place when the write ends well, so whatever stands
    // at its path now stays.
    mStatus->SetCode(ZevStatus::kUnknownError, "%s",
                     ZevBesideFileRefusal("texture file", path, "3DS", mFileName.Buffer(), otherwise).c_str());
    mMeshRefused = true;
}

// Unlike RefuseBesideFile, a later call replaces the earlier text. A message too long for the
// buffer is cut off by snprintf, not written past its end.
void ThreeDsFileWriter::RefuseMesh(const char* name, const char* what)
{
    char text[160];
    std::snprintf(text, sizeof(text), "Mesh \"%s\" has more than 65535 %s: the 3DS format cannot hold it", name,
                  what);
    mStatus->SetCodeText(ZevStatus::kUnknownError, text);
    mMeshRefused = true;
}
