#include "scene/formats/obj/obj_file_writer.h"

#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_status.h"
#include "scene/formats/export/beside_file_refusal.h"
#include "scene/formats/export/format_notification.h"
#include "scene/formats/export/held_transform_values.h"
#include "scene/formats/export/scene_document.h"
#include "scene/formats/export/scene_name_converter.h"
#include "scene/formats/export/write_left_out.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/io/zev_creation_failure.h"
#include "scene/io/zev_io_format_creators.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_geometry_converter.h"
#include "scene/processing/zev_material_converter.h"

#include <string>

ObjFileWriter::ObjFileWriter(ZevManager& manager, int id, ZevStatus& status) : ZevFileWriter(manager, id, status) {}

ObjFileWriter::~ObjFileWriter()
{
    // The exporter deletes its writer without closing it first.
    FileClose();
    ClearEntries();
    mMtlFile.Abandon();
}

ZevFileWriter* ObjFileWriter::Create(const ZevWriterCreation& creation)
{
    return new ObjFileWriter(creation.manager, creation.id, creation.status);
}

bool ObjFileWriter::FileCreate(const char* fileName)
{
    mObjFile.Abandon();
    mMtlFile.Abandon();
    const ZevString folder = fileName ? ZevPathUtils::GetFolderName(fileName) : ZevString();
    if (!folder.IsEmpty())
        ZevPathUtils::CreateFolder(folder.Buffer());
    if (!fileName || !mObjFile.Open(fileName)) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not opened");
        return false;
    }
    mObjFileName = fileName;
    mWriteFailed = false;
    mRefusal.clear();
    mCopiedTextures.clear();
    // Numbers count from 1 in every file.
    mVertexBase = 1;
    mUVBase = 1;
    mNormalBase = 1;
    return true;
}

bool ObjFileWriter::FileCreate(ZevStream*, void*)
{
    return false;
}

bool ObjFileWriter::FileClose()
{
    // The OBJ file and the library it names go in place together or not
    // at all: a new library must not stand beside an old OBJ file.
    bool placed = true;
    if (mWriteFailed) {
        placed = !mObjFile.IsOpen() && !mObjFile.IsPrepared();
        mObjFile.Abandon();
        mMtlFile.Abandon();
    } else {
        placed = ZevPlaceTogether(mObjFile, mMtlFile);
    }
    if (mWriteFailed || !placed) {
        for (const std::string& copy : mCopiedTextures)
            ZevFileUtils::Delete(copy.c_str());
    }
    mCopiedTextures.clear();
    mObjFileName = "";
    return placed;
}

bool ObjFileWriter::IsFileOpen()
{
    return mObjFile.IsOpen();
}

bool ObjFileWriter::GetWriteOptions()
{
    return true;
}

void ObjFileWriter::SetProgressHandler(ZevProgressReporter*) {}

bool ObjFileWriter::SupportsStreams() const
{
    return false;
}

void ObjFileWriter::Notify(const char* detail)
{
    ZevAddFileNotification(*mManager, detail);
}

void ObjFileWriter::RefuseBesideFile(const char* what, const char* path, const char* otherwise)
{
    mWriteFailed = true;
    if (!mRefusal.empty())
        return;
    // The OBJ file is put in place only with everything beside it.
    mRefusal = ZevBesideFileRefusal(what, path, "OBJ", mObjFileName.Buffer(), otherwise);
}

bool ObjFileWriter::PreprocessScene(ZevScene& scene)
{
    SceneNameConverter::ConvertNames(&scene, 3);
    ZevMaterialConverter converter(mManager, nullptr);
    converter.AssignTexturesToLayerElements(&scene);
    return true;
}

bool ObjFileWriter::PostprocessScene(ZevScene& scene)
{
    ZevMaterialConverter converter(mManager, nullptr);
    return converter.ConnectTexturesToMaterials(&scene);
}

void ObjFileWriter::PrepareNodes(ZevNode* node)
{
    if (!node)
        return;
    ZevNodeAttribute* attribute = node->GetNodeAttribute();
    const int type = attribute ? attribute->GetAttributeType() : 0;
    if (type == 4 || type == 5 || type == 6) {
        ZevGeometryConverter converter(mManager);
        ZevNodeAttribute* converted = converter.Triangulate(attribute, true, false);
        if (type != 4 && converted && converted->GetAttributeType() == 4)
            ++mSurfacesAsTriangles;
        ZevMesh* mesh = node->GetMesh();
        if (mesh && (mesh->GetMaterialCount(0, node) > 0 || mesh->GetTextureCount(0, ZevLayerElement::TextureDiffuse) > 0))
            mMaterialsUsed = true;
    }
    for (int i = 0; i < node->GetChildCount(); ++i)
        PrepareNodes(node->GetChild(i));
}

bool ObjFileWriter::Write(ZevDocument* document)
{
    // A refused write leaves any earlier file in place.
    ZevScene* scene = ZevSceneOfDocument(document, *mStatus);
    mWriteFailed = scene == nullptr;
    if (!scene)
        return false;
    if (!mObjFile.IsOpen()) {
        mStatus->SetCode(ZevStatus::kUnknownError, "File not opened");
        return false;
    }
    // Meshes are placed by their nodes' rest pose, read from the
    // properties: there they stand where the take holds each still channel.
    const ZevHeldTransformValues held(*scene);
    mScene = scene;
    mNamesBeforeWrite.clear();
    mRenamedMaterials.Clear();
    mWrittenNodes.clear();
    for (int i = 0; i < scene->GetMaterialCount(); ++i) {
        const ZevSurfaceMaterial* material = scene->GetMaterial(i);
        mNamesBeforeWrite.emplace(material, material->GetName());
    }
    const ZevNamesBefore nodeNames(*scene);
    PreprocessScene(*scene);
    mTriangulate = mIOSettings ? mIOSettings->GetBoolProp("Export|AdvOptGrp|FileFormat|Obj|Triangulate", true) : true;
    mDeformation = mIOSettings ? mIOSettings->GetBoolProp("Export|AdvOptGrp|FileFormat|Obj|Deformation", true) : true;
    mRenamer.Clear();
    mSurfacesAsTriangles = 0;
    mWrittenTextures.clear();
    mWrittenMaterials.clear();
    PrepareNodes(scene->GetRootNode());

    mObjFile.Print("# \n# Wavefront OBJ file\n# Created with Divirod ZEV\n# \n");
    if (mMaterialsUsed) {
        if (!OpenMaterialFile())
            mWriteFailed = true;
        mObjFile.Print("mtllib %s\n\n", mMtlFileName.Buffer());
        ZevObjectName name("default");
        mRenamer.Rename(name);
        mDefaultMaterial = ZevSurfaceMaterial::Create(mManager, name.GetCurrentName());
    }
    // A library that cannot be made leaves nothing to write for.
    if (!mWriteFailed)
        WriteMeshNode(scene->GetRootNode());
    if (mDefaultMaterial) {
        mDefaultMaterial->Destroy();
        mDefaultMaterial = nullptr;
    }
    if (!CloseMaterialFile())
        mWriteFailed = true;
    if (mObjFile.HasFailed())
        mWriteFailed = true;
    // What is left out is read off the scene as it was written: putting the
    // textures back on the materials replaces those and drops the ones no
    // polygon uses.
    if (!mWriteFailed) {
        NoteLeftOut(*scene);
        // A group name holds no blanks nor signs the name pass replaces.
        ZevRenamedTexts renamedNodes("node", "nodes");
        nodeNames.AddRenamed(mWrittenNodes, renamedNodes);
        renamedNodes.Note(*mManager);
    }
    PostprocessScene(*scene);
    if (mWriteFailed && !mRefusal.empty())
        mStatus->SetCode(ZevStatus::kUnknownError, "%s", mRefusal.c_str());
    else if (mWriteFailed)
        mStatus->SetCode(
            ZevStatus::kUnknownError, "%s",
            ZevCannotWriteText(mObjFileName.Buffer(),
                               mObjFile.GetError() != 0 ? mObjFile.GetError() : mMtlFile.GetError())
                .c_str());
    return !mWriteFailed;
}

void ObjFileWriter::NoteLeftOut(ZevScene& scene)
{
    // A library holds one diffuse texture per material: the textures of
    // other channels and layers are not written. A face names one material
    // and one set of texture coordinates.
    ZevWrittenContent content = ZevMeshesOnlyContent();
    content.dropsTexture = [this](const ZevTexture& texture) { return mWrittenTextures.count(&texture) == 0; };
    content.dropsMaterial = [this](const ZevSurfaceMaterial& material) {
        return mWrittenMaterials.count(&material) == 0;
    };
    content.uvSetsHeld = ZevWrittenContent::UVSets::kFirst;
    content.surfacesAsTriangles = mSurfacesAsTriangles;
    ZevNoteLeftOut(*this, scene, content);
    // MTL names allow no blanks or other signs: a material read back comes
    // with the name written, which is said with what is left out.
    mRenamedMaterials.Note(*mManager);
}

void ObjFileWriter::WriteMeshNode(ZevNode* node)
{
    if (!node)
        return;
    ZevNodeAttribute* attribute = node->GetNodeAttribute();
    if (attribute && attribute->GetAttributeType() == 4) {
        WriteMesh(*node, *static_cast<ZevMesh*>(attribute));
        mWrittenNodes.push_back(node);
    }
    for (int i = 0; i < node->GetChildCount(); ++i)
        WriteMeshNode(node->GetChild(i));
}

ZevString ObjMaterialLibraryPath(const char* objPath)
{
    // Its own extension replaced and its case kept; "mtllib" names several
    // libraries split at blanks, so the library's name has none.
    const ZevString mtlPath = ZevPathUtils::ChangeExtension(objPath ? objPath : "", ".mtl");
    std::string name = ZevPathUtils::GetFileName(mtlPath.Buffer(), true).Buffer();
    for (char& c : name) {
        if (c == ' ' || c == '\t')
            c = '_';
    }
    return ZevPathUtils::Join(ZevPathUtils::GetFolderName(mtlPath.Buffer()).Buffer(), name.c_str(), true);
}

bool ObjFileWriter::OpenMaterialFile()
{
    const ZevString path = ObjMaterialLibraryPath(mObjFileName.Buffer());
    mMtlFileName = ZevPathUtils::GetFileName(path.Buffer(), true);
    // Its temporary file can be made where the library itself cannot be
    // put (a folder of its name): that is known before anything is written.
    if (!ZevCreationFailureReason(path.Buffer(), 0).empty()) {
        RefuseBesideFile("material library", path.Buffer(), "");
        return false;
    }
    if (!mMtlFile.Open(path.Buffer()))
        return false;
    mMtlFile.Print("# \n# Wavefront material file\n# Created with Divirod ZEV\n# \n");
    return true;
}

bool ObjFileWriter::CloseMaterialFile()
{
    ClearEntries();
    mMtlFileName = "";
    // Put in place with the OBJ file when that is closed.
    return !mMtlFile.HasFailed();
}

void ObjFileWriter::ClearEntries()
{
    mTextureCopies.clear();
    mEntryIndex.clear();
    for (ObjMaterialEntry& entry : mEntries)
        delete entry.mtlName;
    mEntries.Clear();
}

const char* ObjFileWriter::FindOrMakeEntry(ZevSurfaceMaterial* material, ZevTexture* texture)
{
    if (!material)
        return nullptr;
    mWrittenMaterials.insert(material);
    const auto known = mEntryIndex.find({material, texture});
    if (known != mEntryIndex.end())
        return mEntries[known->second].mtlName->Buffer();
    ZevString base = material->GetName();
    if (material != mDefaultMaterial)
        base.FindAndReplace(" ", "_");
    ZevObjectName name(base.Buffer());
    mRenamer.Rename(name);
    ObjMaterialEntry entry{material, texture, new ZevString(name.GetCurrentName())};
    const auto before = mNamesBeforeWrite.find(material);
    if (material != mDefaultMaterial && before != mNamesBeforeWrite.end())
        mRenamedMaterials.Add(before->second, entry.mtlName->Buffer());
    const int at = mEntries.Add(entry);
    if (at >= 0)
        mEntryIndex[{material, texture}] = at;
    WriteMaterial(entry.mtlName->Buffer(), material, texture);
    return entry.mtlName->Buffer();
}
