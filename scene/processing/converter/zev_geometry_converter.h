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
class ZevScene;
class ZevSurfaceEvaluator;

class ZevGeometryConverter {
public:
    explicit ZevGeometryConverter(ZevManager* manager) : mManager(manager) {}
    ~ZevGeometryConverter() = default;
    ZevGeometryConverter(const ZevGeometryConverter&) = delete;
    ZevGeometryConverter& operator=(const ZevGeometryConverter&) = delete;

    ZevManager* GetManager() const { return mManager; }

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
    // Weight of every control point to 1.
    void ResetControlPointWeights(ZevGeometryBase* geometry);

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

private:
    ZevManager* mManager;
};
