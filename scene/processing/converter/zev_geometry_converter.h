#pragma once

// The toolkit's geometry-processing service: a small object bound to one
// manager, through which everything it creates is made. It keeps nothing
// else between calls, so one converter may serve any number of operations
// in sequence. Callers make it on the stack.

#include "scene/core/zev_array.h"
#include "scene/core/zev_vector.h"

class ZevManager;
class ZevMesh;
class ZevNode;
class ZevNodeAttribute;
class ZevCluster;
class ZevGeometry;
class ZevGeometryBase;
class ZevLayerElement;
class ZevLayerElementMaterial;
class ZevLayerElementNormal;
class ZevNurbs;
class ZevNurbsCurve;
class ZevNurbsSurface;
class ZevObject;
class ZevPatch;
class ZevScene;
class ZevSurfaceEvaluator;
class ZevWeightedMapping;

class ZevGeometryConverter {
public:
    explicit ZevGeometryConverter(ZevManager* manager) : mManager(manager) {}
    ~ZevGeometryConverter() = default;
    ZevGeometryConverter(const ZevGeometryConverter&) = delete;
    ZevGeometryConverter& operator=(const ZevGeometryConverter&) = delete;

    ZevManager* GetManager() const { return mManager; }

    // ---- mesh triangulation, layer-element transfer, smoothing, deformer
    // transfer
    // True when every node attribute of the scene gave a result; false for
    // a null scene. Attributes made on the way are not visited.
    bool TriangulateScene(ZevScene* scene, bool replace, bool legacy);
    // The new attribute, the attribute itself when there is nothing to do
    // (all triangles, not a mesh or surface), or null: a null attribute, a
    // mesh with a bad polygon or without control points, and for now every
    // NURBS, patch and NURBS surface. With replace the result takes the
    // source's place on its nodes and the source goes.
    ZevNodeAttribute* TriangulateAttribute(ZevNodeAttribute* attribute, bool replace, bool legacy);
    // The name the writers know it by.
    ZevNodeAttribute* Triangulate(ZevNodeAttribute* attribute, bool replace, bool legacy = false)
    {
        return TriangulateAttribute(attribute, replace, legacy);
    }
    // Each returns a new mesh not attached to any node; the source must
    // have no bad polygon.
    ZevMesh* TriangulateMeshByProjection(ZevMesh* source);
    ZevMesh* TriangulateMeshByStrip(ZevMesh* source);
    // 3(n - 2) corner offsets of the fixed strip cut of an n-gon (n >= 3).
    static void FillStripTriangleIndices(int* indices, int polygonSize);
    // The first Direct material element, turned IndexToDirect with identity
    // indices; null when there is none.
    ZevLayerElementMaterial* IndexDirectMaterials(ZevMesh* mesh);
    void RestoreDirectMaterials(ZevLayerElementMaterial* material);

    // Layer elements following the triangles that replace a polygon.
    void ResizeLayerElementsForTriangles(ZevMesh* mesh, int cornerCount, int triangleCount, bool clear);
    void ResizeElementForTriangles(ZevLayerElement* element, int cornerCount, int triangleCount, bool clear);
    void CopyLayerElementsByControlPoints(ZevMesh* mesh, ZevMesh* source, int polygon, const int* triangles,
                                          int* cornerCounter, int* polygonCounter, int triangleCount);
    void CopyLayerElementsByCorners(ZevMesh* mesh, ZevMesh* source, int polygon, const int* triangles,
                                    int* cornerCounter, int* polygonCounter);
    // One instance per value kind: ZevVector4, void*, ZevColor, int,
    // ZevVector2.
    template <typename T>
    void CopyElementByControlPoints(ZevLayerElement* destination, ZevLayerElement* source, int polygonSize,
                                    int firstCorner, int polygon, const int* triangles, const int* polygonVertices,
                                    int cornerCounter, int polygonCounter, int triangleCount);
    template <typename T>
    void CopyElementByCorners(ZevLayerElement* destination, ZevLayerElement* source, int polygonSize, int firstCorner,
                              int polygon, const int* triangles, int cornerCounter, int polygonCounter);
    void CreateShapeNormalTemps(ZevMesh* mesh, ZevArray<ZevLayerElementNormal*>& shapeNormals,
                                ZevArray<ZevLayerElementNormal*>& temporaries, int cornerCount);

    // Smoothing: the layer index counts the layers holding a smoothing
    // element. Each answers false, changing nothing, when its element is
    // missing or not in the expected modes.
    // One control point per polygon vertex, with corner normals becoming
    // per-point normals; shapes and the first skin follow.
    bool SplitControlPointsPerPolygonVertex(ZevMesh* mesh);
    // A new edge smoothing element: an edge of two polygon sides is smooth
    // when the normals agree at both its ends.
    bool BuildEdgeSmoothingFromNormals(ZevMesh* mesh);
    // Point i becomes the old point at indices[i]; zero for an index
    // outside the points.
    void ReorderControlPoints(ZevArray<ZevVector4>& controlPoints, const ZevArray<int>& indices);
    bool BuildPolygonSmoothingFromEdges(ZevMesh* mesh, int smoothingLayer);
    bool BuildEdgeSmoothingFromPolygons(ZevMesh* mesh, int smoothingLayer);
    // The name other callers know it by.
    bool ComputeEdgeSmoothingFromPolygonSmoothing(ZevMesh* mesh, int smoothingLayer)
    {
        return BuildEdgeSmoothingFromPolygons(mesh, smoothingLayer);
    }

    // Deformers following a geometry to its converted form. A mapping's
    // source side is the control points of the geometry the deformers come
    // from, its destination side those of the receiving geometry; the
    // caller sizes it. The builders answer whether every destination
    // control point is on the mapping's destination side.
    // Mesh and NURBS-surface sources onto a mesh; then skin and shapes
    // follow. Other sources give false here.
    bool BuildControlPointMapping(ZevGeometry* source, ZevGeometry* destination, ZevWeightedMapping* mapping,
                                  bool scaleUVs);
    // Through an intermediate NURBS surface built from the patch; false
    // for a patch type that has no NURBS form.
    bool BuildPatchToMeshMapping(ZevPatch* patch, ZevMesh* mesh, ZevWeightedMapping* mapping, bool scaleUVs);
    // Each mesh point through its channel-14 UV onto the surface's bases.
    bool BuildSurfaceToMeshMapping(ZevNurbsSurface* surface, ZevMesh* mesh, ZevWeightedMapping* mapping, bool scaleUVs,
                                   bool swapUVs);
    // Each destination point along its normal onto the first source
    // triangle hit; false at a source polygon that is not a triangle.
    bool BuildMeshToMeshMapping(ZevMesh* source, ZevMesh* destination, ZevWeightedMapping* mapping);
    // The destination's skins replaced by a clone of the source's first
    // skin with rebuilt clusters.
    void TransferSkin(ZevGeometry* source, ZevGeometry* destination, ZevWeightedMapping* mapping);
    // Normalises the mapping's destination side; the destination count is
    // the mapping's own.
    void RebuildClusters(const ZevArray<ZevCluster*>& clusters, int sourceCount, ZevArray<ZevCluster*>& rebuilt,
                         int destinationCount, ZevWeightedMapping* mapping);
    void ComputeClusterWeights(int clusterIndex, const ZevWeightedMapping& clusterMapping,
                               const ZevWeightedMapping& mapping, ZevCluster* cluster);
    const ZevArray<ZevCluster*>& FillClusterMapping(const ZevArray<ZevCluster*>& clusters,
                                                    ZevWeightedMapping* mapping);
    double GetLastRelationSum(double start, const ZevWeightedMapping& mapping);
    void TransferShapes(ZevGeometry* source, ZevGeometry* destination, ZevWeightedMapping* mapping);
    bool AttachAlternateGeometry(ZevNode* node, ZevGeometry* source, ZevGeometry* alternate,
                                 const ZevWeightedMapping* mapping, bool convertDeformers);
    bool ConvertDeformersToAlternate(ZevNode* node, ZevGeometry* source, ZevGeometry* alternate);
    // The source's blend-shape deform-percent curves (or values) in every
    // stack and layer of the scene copied to the destination.
    void CopyDeformPercentAnimation(ZevScene* scene, ZevGeometry* source, ZevGeometry* destination);
    // Every blend shape with its channels and their deform-percent curve
    // nodes; curves nobody else uses go too when asked.
    void RemoveBlendShapes(ZevGeometry* geometry, bool destroyCurves);

    // Surfaces (conversion, tessellation), recentring, clean-up, merging.
    // ---- surface tessellation
    // A new unattached triangle mesh sampled at the surface's steps, with
    // its blend-shape targets and first skin carried over; null for a null
    // surface or one the evaluators cannot sample.
    ZevMesh* TessellateNurbs(ZevNurbs* surface);
    ZevMesh* TessellatePatch(ZevPatch* patch);
    // The node's default NURBS or patch sampled at stepFactor times its
    // steps, added to the node beside it as an alternate geometry with the
    // mapping and the surface's deformers; false for a non-positive factor,
    // another default geometry or a surface the evaluators refuse.
    bool AddTessellatedMesh(ZevNode* node, int stepFactor);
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
    // Bezier, B-spline and linear patch directions only (null otherwise);
    // weights 1. The Make forms also fix the shape targets' weights.
    ZevNurbs* BuildNurbsFromPatch(ZevPatch* patch);
    ZevNurbsSurface* BuildNurbsSurfaceFromPatch(ZevPatch* patch);
    ZevNurbs* MakeNurbsFromPatch(ZevPatch* patch);
    ZevNurbsSurface* MakeNurbsSurfaceFromPatch(ZevPatch* patch);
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
    // The names the file writers know the transposed copies by; the caller
    // destroys the copy.
    ZevNurbs* FlipNurbs(ZevNurbs* source, bool swapUV, bool swapLinks)
    {
        return CopyNurbsTransposed(source, swapUV, swapLinks);
    }
    ZevNurbsSurface* FlipNurbsSurface(ZevNurbsSurface* source, bool swapUV, bool swapLinks)
    {
        return CopyNurbsSurfaceTransposed(source, swapUV, swapLinks);
    }
    // The node's default geometry of the named class converted and put in
    // its place (every node sharing it gets the result); false, changing
    // nothing, for another class or a conversion that gives null.
    bool ReplacePatchByNurbs(ZevNode* node);
    bool ReplacePatchByNurbsSurface(ZevNode* node);
    bool ReplaceNurbsByNurbsSurface(ZevNode* node);
    bool ReplaceNurbsSurfaceByNurbs(ZevNode* node);
    // The name other callers know it by.
    bool ConvertNurbsSurfaceToNurbs(ZevNode* node) { return ReplaceNurbsSurfaceByNurbs(node); }
    // Deform-percent animation of the node's default geometry copied to the
    // new one, which then takes its place; true once it is in place.
    bool ReplaceNodeGeometry(ZevNode* node, ZevGeometry* geometry);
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

    // ---- splitting by material
    // Every mesh of the scene (collected first); true when each was accepted.
    bool SplitSceneMeshesByMaterial(ZevScene* scene, bool replace);
    // One mesh per material the polygons use, named "<node>_Material<k>",
    // on every node of the mesh (in its place with replace). False for a
    // mesh without node or node geometry, or with two material layers;
    // true, changing nothing, when there is nothing to split. Polygons of
    // invalid material indices share one extra sub-mesh of material -1.
    bool SplitMeshByMaterial(ZevMesh* mesh, bool replace);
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
