#pragma once

// Writer of Wavefront OBJ files: every mesh node as one "g" group of
// world-space vertices, texture coordinates, normals and triangles, with an
// MTL library beside the file when the geometry has materials or textures.
// Files are written beside their path and renamed over it when complete.

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"
#include "scene/formats/export/atomic_text_file.h"
#include "scene/formats/export/renamed_texts.h"
#include "scene/io/zev_file_writer.h"
#include "scene/io/zev_name_renamer.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class ZevMesh;
class ZevNode;
class ZevSurfaceMaterial;
class ZevTexture;
struct ZevWriterCreation;

struct ObjMaterialEntry {
    ZevSurfaceMaterial* material;
    ZevTexture* texture;
    ZevString* mtlName;
};

// The MTL library the writer puts beside an OBJ file of this path.
ZevString ObjMaterialLibraryPath(const char* objPath);

class ObjFileWriter : public ZevFileWriter {
public:
    ObjFileWriter(ZevManager& manager, int id, ZevStatus& status);
    ~ObjFileWriter() override;

    static ZevFileWriter* Create(const ZevWriterCreation& creation);

    using ZevFileWriter::FileCreate;
    bool FileCreate(const char* fileName) override;
    bool FileCreate(ZevStream* stream, void* streamData) override;
    // Puts the written file in place; a write that failed leaves the old one
    // and takes the pictures it copied away.
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetWriteOptions() override;
    void SetProgressHandler(ZevProgressReporter* progress) override;
    bool SupportsStreams() const override;
    // False when the document is refused or any output failed.
    bool Write(ZevDocument* document) override;
    bool PreprocessScene(ZevScene& scene) override;
    bool PostprocessScene(ZevScene& scene) override;

    // MTL side.
    void WriteMaterial(const char* mtlName, ZevSurfaceMaterial* material, ZevTexture* texture);
    bool CopyTextureFile(const char* sourcePath);
    // The name a texture file gets beside the OBJ file: its own, or with a
    // number added when a texture from another folder took that name.
    std::string TextureCopyName(const char* sourcePath);

private:
    void PrepareNodes(ZevNode* node);
    void WriteMeshNode(ZevNode* node);
    void WriteMesh(ZevNode& node, ZevMesh& mesh);
    bool OpenMaterialFile();
    bool CloseMaterialFile();
    // The entry's MTL name; null when the material is missing.
    const char* FindOrMakeEntry(ZevSurfaceMaterial* material, ZevTexture* texture);
    void ClearEntries();
    void Notify(const char* detail);
    // A file the OBJ file needs beside it (its library, a picture) cannot
    // be made at the path: the write fails, saying which file and why, the
    // reason the file system gives for the path, else `otherwise`. The
    // first refusal stands.
    void RefuseBesideFile(const char* what, const char* path, const char* otherwise);
    // Says what the write left out of the scene.
    void NoteLeftOut(ZevScene& scene);

    ZevAtomicTextFile mObjFile;
    ZevAtomicTextFile mMtlFile;
    ZevString mObjFileName;
    ZevString mMtlFileName;
    bool mTriangulate = true;
    bool mDeformation = true;
    bool mMaterialsUsed = false;
    // NURBS surfaces and patches the write triangulated.
    int mSurfacesAsTriangles = 0;
    bool mWriteFailed = false;
    // The status text of a write refused for a file beside the OBJ file.
    std::string mRefusal;
    int mVertexBase = 1;
    int mUVBase = 1;
    int mNormalBase = 1;
    ZevSurfaceMaterial* mDefaultMaterial = nullptr;
    ZevArray<ObjMaterialEntry> mEntries;
    // Position in mEntries by material and texture: scenes with a material
    // per mesh would otherwise scan every entry for every mesh.
    std::map<std::pair<const void*, const void*>, int> mEntryIndex;
    ZevUniqueNameRenamer mRenamer;
    // Texture copies of one write: source path to the copy's name.
    std::map<std::string, std::string> mTextureCopies;
    // The picture files this file's write made beside it, removed when the
    // write fails.
    std::vector<std::string> mCopiedTextures;
    // The textures a "map_Kd" line of this write names; the others are
    // said to be left out.
    std::set<const ZevTexture*> mWrittenTextures;
    // The materials a "usemtl" line of this write names; the others of the
    // written meshes are said to be left out.
    std::set<const ZevSurfaceMaterial*> mWrittenMaterials;
    // Material names as the scene held them before the write renamed them,
    // and the MTL names written that differ from them, in writing order.
    std::map<const ZevSurfaceMaterial*, std::string> mNamesBeforeWrite;
    ZevRenamedTexts mRenamedMaterials{"material", "materials"};
    // The mesh nodes written, each a "g" line of its name.
    std::vector<const ZevNode*> mWrittenNodes;
    ZevScene* mScene = nullptr;
};
