#pragma once

// Reader of Wavefront OBJ files with MTL material libraries: positions,
// texture coordinates, normals and polygon faces gathered into one mesh node
// per "g" group (per "o" object in a file without groups), materials from the libraries, B-spline and Bezier curves
// and surfaces as NURBS nodes. Other statements are reported and skipped.

#include "scene/core/zev_array.h"
#include "scene/core/zev_sorted_map.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_vector.h"
#include "scene/io/zev_file_reader.h"
#include "scene/io/zev_name_renamer.h"

class ZevMesh;
class ZevNurbs;
class ZevNurbsCurve;
class ZevSurfaceMaterial;
class ZevTexture;
struct ZevReaderCreation;
class ObjMaterialLibrary;

// One accepted "f" statement; its vertex indices live in the group's arrays
// from firstVertex on (0-based; -1 for no UV or normal).
// Members ordered to pack into 32 bytes: big files hold millions of these.
struct ObjFace {
    ZevSurfaceMaterial* material = nullptr;
    ZevTexture* texture = nullptr;
    int vertexCount = 0;
    int firstVertex = 0;
    int smoothingGroup = 0;
    bool allNormals = true;
    bool allUVs = true;
    bool hasTexture = false;
};

// The faces of one group name, by smoothing group.
struct ObjGroup {
    ObjGroup();
    ~ObjGroup();
    ObjGroup(const ObjGroup&) = delete;
    ObjGroup& operator=(const ObjGroup&) = delete;

    // Smoothing group (sign-extended, ordered unsigned) to a ZevArray<int>
    // of face numbers in file order.
    ZevSortedPointerMap facesBySmoothing;
    ZevArray<ObjFace> faces;
    // Per face vertex. UV and normal numbers are kept only from the first
    // real one on (files without them hold no arrays of -1), normals only
    // while every face has them (only then are they used).
    ZevArray<int> positions;
    ZevArray<int> uvs;
    ZevArray<int> normals;
    // Inline: faces add millions of vertices.
    void AddVertex(int position, int uv, int normal)
    {
        const int vertex = positions.GetCount();
        if (positions.SetCountForOverwrite(vertex + 1))
            positions[vertex] = position;
        AddVertexNumber(uvs, vertex, uv);
        if (allNormals)
            AddVertexNumber(normals, vertex, normal);
    }
    // Drops the face vertices from first on.
    void CutVertices(int first);
    // Frees the face lists and per-vertex arrays once the group's mesh is
    // built, so that later groups' meshes reuse the memory; the group then
    // counts no faces.
    void ReleaseArrays();
    int UVAt(int vertex) const { return vertex < uvs.GetCount() ? uvs[vertex] : -1; }
    int NormalAt(int vertex) const { return vertex < normals.GetCount() ? normals[vertex] : -1; }
    bool allNormals = true;
    bool allUVs = true;
    bool allTextured = true;
    bool anyTextured = false;
    int faceCount = 0;
    // Named by an "o" statement: a node even without faces.
    bool named = false;

private:
    // Appends value to a lazily kept per-vertex array once it is real or the
    // array has started, filling earlier vertices with -1.
    static void AddVertexNumber(ZevArray<int>& numbers, int vertex, int value)
    {
        int count = numbers.GetCount();
        if (value < 0 && count == 0)
            return;
        if (!numbers.SetCountForOverwrite(vertex + 1 > count + 1 ? vertex + 1 : count + 1))
            return;
        int* values = numbers.GetArray();
        while (count < vertex)
            values[count++] = -1;
        values[count] = value;
    }
};

// One "curv" or "surf" block; a curve uses the u direction alone.
struct ObjSurface {
    int type = 0;
    bool rational = false;
    int degreeU = 0;
    int degreeV = 0;
    ZevSurfaceMaterial* material = nullptr;
    ZevTexture* texture = nullptr;
    double range[4] = {0.0, 0.0, 0.0, 0.0};
    ZevArray<int> controlPoints;
    ZevArray<double> knotsU;
    ZevArray<double> knotsV;
};

class ObjFileReader : public ZevFileReader {
public:
    ObjFileReader(ZevManager& manager, int id, ZevStatus& status);
    ~ObjFileReader() override;

    static ZevFileReader* Create(const ZevReaderCreation& creation);

    using ZevFileReader::FileOpen;
    bool FileOpen(const char* fileName) override;
    bool FileOpen(ZevStream* stream, void* streamData) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetReadOptions(bool parseFileAsNeeded = true) override;
    bool Read(ZevDocument* document) override;
    bool GetAxisInfo(ZevAxisSystem* axisSystem, ZevSystemUnit* systemUnit) override;
    bool GetStatistics(ZevNameCountList* statistics) override;
    ZevDocumentInfo* GetSceneInfo() override;
    ZevArray<ZevTakeInfo*>* GetTakeInfo() override;
    void SetProgressHandler(ZevProgressReporter* progress) override;
    void SetEmbeddingExtractionFolder(const char* folder) override;
    bool SupportsStreams() const override;

    // Line buffer size of the running read: the longest logical line plus 2,
    // at least 1026 (lines longer still grow their buffer).
    static int GetLineBufferSize();
    void MeasureLineLength();

    // Material libraries.
    bool LoadMaterialLibraries(const char* names);
    bool ReadMaterial(const char* name, ZevSurfaceMaterial** material, ZevTexture** texture);
    void CloseMaterialLibraries();
    // Bytes taken from material library files by the reads of this reader.
    long long GetMaterialLibraryBytesRead() const { return mLibraryBytesRead; }

    // Scene building.
    bool BuildNodes(ZevScene* scene);
    ZevMesh* BuildGroupMesh(ObjGroup* group, ZevNode* node);
    // Of a block whose knots FitObjFreeFormKnots fitted; null otherwise.
    ZevNurbs* BuildSurfaceNurbs(ObjSurface* surface, ZevNode* node);
    ZevNurbsCurve* BuildCurveNurbs(ObjSurface* curve);

private:
    friend class ObjStatementReader;

    void ResetReadState();
    void ReleaseWholeFile();
    void FreeGroups();
    void Notify(const char* detail);
    ZevScene* mScene = nullptr;

    ZevFile* mFile = nullptr;
    ZevString mFileName;
    ZevUniqueNameRenamer mRenamer;
    bool mReferenceNode = true;
    bool mLibraryLoaded = false;
    bool mTextured = false;
    ZevSortedNameMap mGroups{20};
    ZevSortedNameMap mMaterials{20};
    ZevSortedNameMap mTextures{20};
    ZevArray<ObjMaterialLibrary*> mLibraries;
    long long mLibraryBytesRead = 0;
    ZevArray<ZevVector4> mPositions;
    ZevArray<ZevVector2> mUVs;
    ZevArray<ZevVector4> mNormals;
    ZevArray<ZevVector4> mParameterVertices;
    // Control points handed to group meshes so far.
    long long mRangeTotal = 0;
    // Statement lines by kind, counted by the line-measuring pass: room is
    // reserved from them so big files do not grow their arrays step by
    // step. Hints only; they change no result.
    struct StatementCounts {
        int positions = 0;
        int uvs = 0;
        int normals = 0;
        int faces = 0;
        // "g" and "o" lines: each may start a group.
        int groups = 0;
    };
    StatementCounts mCounts;
    // The file's bytes when the line-measuring pass read them in one block
    // (ZevMalloc'd, of the line reader's block size), handed to the
    // statement loop; null otherwise.
    unsigned char* mWholeFile = nullptr;
    int mWholeFileSize = 0;
    void NoteLineHead(const unsigned char* head);
    // Room for a new group's faces: the faces per group on average.
    void ReserveGroup(ObjGroup& group) const;
};
