#pragma once

// The toolkit's geometry-processing service: a small object bound to one
// manager, through which everything it creates is made. It keeps nothing
// else between calls, so one converter may serve any number of operations
// in sequence. Callers make it on the stack.

#include "scene/core/zev_array.h"

class ZevGeometry;
class ZevGeometryBase;
class ZevManager;
class ZevMesh;
class ZevNode;
class ZevNodeAttribute;
class ZevNurbs;
class ZevNurbsCurve;
class ZevNurbsSurface;
class ZevObject;
class ZevScene;
class ZevSurfaceEvaluator;

class ZevGeometryConverter {
public:
    explicit ZevGeometryConverter(ZevManager* manager) : mManager(manager) {}
    ~ZevGeometryConverter() = default;
    ZevGeometryConverter(const ZevGeometryConverter&) = delete;
    ZevGeometryConverter& operator=(const ZevGeometryConverter&) = delete;

    ZevManager* GetManager() const { return mManager; }

    // Surfaces (conversion, tessellation), recentring, clean-up, merging.
    // ---- surface tessellation
    // An empty mesh with an empty name, copies of the surface's layers and
    // its pivot; null for a null surface.
    ZevMesh* CreateMeshForSurface(ZevGeometry* surface);
    // Two triangles per grid cell (wrap and corner cells where the
    // evaluator is closed), four new diffuse UVs per cell.
    void BuildGridPolygons(ZevMesh* mesh, ZevSurfaceEvaluator* evaluator, int uPointCount, int vPointCount,
                           bool flip);
    // Fourth component of every normal of the first layer with normals to 1.
    void ResetNormalWeights(ZevGeometryBase* geometry);
    // Samples every blend-shape target of the surface onto the mesh's
    // blend shapes (made where missing).
    void TessellateShapes(ZevGeometry* surface, ZevMesh* mesh, ZevSurfaceEvaluator* evaluator, int uCount,
                          int vCount);

    // ---- conversions between the surface classes
    // The two NURBS classes store one surface with U and V exchanged.
    ZevNurbsSurface* MakeNurbsSurfaceFromNurbs(ZevNurbs* source);
    // Transposed unless the source's "FlipNormals" is set; weights 1.
    ZevNurbs* MakeNurbsFromNurbsSurface(ZevNurbsSurface* source);
    // A copy with U and V exchanged (swapUV) and skin indices remapped
    // (swapLinks); shape targets follow when either is set.
    ZevNurbs* CopyNurbsTransposed(ZevNurbs* source, bool swapUV, bool swapLinks);
    // As above, named like the source, 2-D curves on the surface swap x and
    // y, and the copy is connected to the source's first node.
    ZevNurbsSurface* CopyNurbsSurfaceTransposed(ZevNurbsSurface* source, bool swapUV, bool swapLinks);
    // The new attribute on every node using the node's default attribute,
    // which is then destroyed.
    void SwapAttributeOnNodes(ZevNode* node, ZevNodeAttribute* attribute);
    // Weight of every control point to 1.
    void ResetControlPointWeights(ZevGeometryBase* geometry);
    // Shape targets: weights 1, normals with w <= 0 get w = 1.
    void FixShapeWeights(ZevGeometry* geometry);
    // Grid read as V rows of U points: new i * U + j = old i + j * V.
    void TransposeControlPoints(ZevGeometryBase* geometry, int uCount, int vCount);
    // x and y of every control point of a 2-D curve.
    void SwapCurveCoordinates(ZevNurbsCurve* curve);

    // ---- splitting by material: the per-sub-mesh steps
    // Empty normal, material (one "AllSame" index 0), vertex-colour,
    // user-data and UV elements for each kind the source's layers hold;
    // false when either mesh is null or a layer cannot be made.
    bool PrepareSplitLayers(ZevMesh* subMesh, ZevMesh* source);
    // Appends the values of one corner (or, per polygon, of one polygon) of
    // the source to the sub-mesh's elements; false when a mesh is null.
    bool CopySplitElementValues(ZevMesh* subMesh, ZevMesh* source, int polygon, int position, int polygonVertex,
                                bool cornerExisted, bool perPolygon);
    // The same for layer 0's normals of two geometries (true when either
    // has none).
    bool CopySplitNormal(ZevGeometryBase* target, ZevGeometryBase* source, int polygon, int controlPoint,
                         int polygonVertex, bool cornerExisted, bool perPolygon);

    // ---- recentring and clean-up
    // Puts a "Re-center Root Node" translated by minus the bounding-box
    // centre between the root and its children; false (nothing changed)
    // when the centre lies nearer the origin than the threshold.
    bool RecenterScene(ZevScene* scene, double threshold);
    // Removes bad polygons from every mesh of the scene; the array, emptied
    // first, lists the nodes whose mesh lost some.
    void RemoveBadPolygonsFromScene(ZevScene* scene, ZevArray<ZevNode*>* nodes = nullptr);
    // First index in [start, end) holding the key; -1 when none or start < 0.
    static int FindIntInRange(int key, int start, const ZevArray<int>& values, int end);

    // ---- merging
    // One new node (not placed in the tree) holding one new mesh made of
    // the nodes' meshes in world space, all created in the container. Null,
    // creating nothing, for an empty list or a node without a mesh.
    ZevNode* MergeMeshes(const ZevArray<ZevNode*>& nodes, const char* name, ZevObject* container);

private:
    ZevManager* mManager;
};
