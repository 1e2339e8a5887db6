#pragma once

// Polygon meshes: control points joined into polygons of any size. Readers
// build them polygon by polygon; converters walk the polygons and read the
// layer-element value of each polygon vertex.

#include "scene/core/zev_array.h"
#include "scene/core/zev_map.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_vector.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_layer_element.h"

#include <cstdint>

struct ZevMeshPolygon {
    int firstPolygonVertex;
    int size;
    int group;
};

class ZevMesh : public ZevRegisteredClass<ZevMesh, ZevGeometry> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    ~ZevMesh() override;
    int GetAttributeType() const override { return 4; }

    ZevObject& Copy(const ZevObject& other) override;
    void Compact() override;
    void Construct(const ZevObject* cloneSource) override;
    void Destruct(bool recursive) override;
    void ClearContent() override;
    // Polygons, edges, points, layers and subdivision settings emptied.
    void Reset();

    // ---- building
    void BeginPolygon(int materialIndex = -1, int textureIndex = -1, int group = -1, bool legacy = true);
    // textureIndices is indexed by element type; entries 14..30 are read.
    void BeginPolygonExt(int materialIndex, const int* textureIndices);
    // Ignored while no polygon is open.
    void AddPolygon(int controlPointIndex, int uvIndex = -1);
    void EndPolygon() {}
    // Appends count polygons of the given sizes (each at least 1) in one
    // step, as BeginPolygon(materialIndex, textureIndex, group) and
    // AddPolygon per vertex would, and gives the position of their first
    // vertex in GetPolygonVertices(): the caller writes every control point
    // index from there on (they are left unset, not zeroed). -1 (nothing
    // added) for a bad size or count.
    int AddPolygons(const int* sizes, int count, int materialIndex = -1, int textureIndex = -1, int group = -1);
    // Room for polygons more polygons and polygonVertices more polygon
    // vertices, growing as repeated appends do; everything stored stays,
    // also values written past GetPolygonVertexCount() into the room, which
    // a later AddPolygons counts as they are. False when memory runs out.
    bool ReservePolygons(int polygons, int polygonVertices);
    // Polygon table and polygon-vertex array emptied, with room reserved
    // for the given counts; points, layers and edges stay, for a rebuild
    // of the polygons over the same elements.
    void ClearPolygons(int polygonCapacity = 0, int polygonVertexCapacity = 0);

    // ---- polygon queries (-1 out of range)
    int GetPolygonCount() const { return mPolygons.GetCount(); }
    int GetPolygonVertexCount() const { return mPolygonVertices.GetCount(); }
    // Inline: writers and converters walk every polygon through these.
    int GetPolygonSize(int polygon) const
    {
        return polygon >= 0 && polygon < mPolygons.GetCount() ? mPolygons[polygon].size : -1;
    }
    int GetPolygonVertex(int polygon, int position) const;
    int GetPolygonVertexIndex(int polygon) const
    {
        return polygon >= 0 && polygon < mPolygons.GetCount() ? mPolygons[polygon].firstPolygonVertex : -1;
    }
    int* GetPolygonVertices() { return mPolygonVertices.GetArray(); }
    const int* GetPolygonVertices() const { return mPolygonVertices.GetArray(); }
    int GetPolygonGroup(int polygon) const;
    bool IsTriangleMesh() const;
    // Same control-point count, polygon count, polygon sizes and polygon
    // vertices; false for a null mesh.
    bool HasSameTopology(const ZevMesh* other) const;

    // ---- the value one polygon vertex takes from an element
    // A position in the element's direct array (may be -1 from the index
    // array); false with -1 when it does not resolve.
    template <typename T>
    bool GetPolygonVertexElementIndex(const ZevLayerElementTemplate<T>* element, int polygon, int position, int& index) const
    {
        index = -1;
        if (!element)
            return false;
        return ResolvePolygonVertex(element->GetMappingMode(), element->GetReferenceMode(),
                                    const_cast<ZevLayerElementTemplate<T>*>(element)->GetIndexArray(), polygon, position,
                                    index);
    }
    bool GetPolygonVertexNormal(int polygon, int position, ZevVector4& normal) const;
    bool GetPolygonVertexNormals(ZevArray<ZevVector4>& normals) const;
    bool GetPolygonVertexUV(int polygon, int position, const char* uvSetName, ZevVector2& uv, bool& unmapped) const;
    bool GetPolygonVertexUVs(const char* uvSetName, ZevArray<ZevVector2>& uvs,
                             ZevArray<int>* unmappedPolygonVertices = nullptr) const;

    // ---- UV coordinates and indices (layer 0)
    void InitTextureUVCount(int count, int channel = ZevLayerElement::TextureDiffuse);
    // The UV direct array of layer 0 (created when missing) sized to count,
    // the values it held kept.
    void ResizeTextureUV(int count, int channel = ZevLayerElement::TextureDiffuse);
    void AddTextureUV(ZevVector2 uv, int channel = ZevLayerElement::TextureDiffuse);
    int GetTextureUVCount(int channel = ZevLayerElement::TextureDiffuse);
    bool InitTextureUV(int mapping, int channel = ZevLayerElement::TextureDiffuse);
    int GetTextureUVIndex(int polygon, int position, int channel = ZevLayerElement::TextureDiffuse);
    void SetTextureUVIndex(int polygon, int position, int uvIndex, int channel = ZevLayerElement::TextureDiffuse);
    bool GetTextureUV(ZevLayerElementArrayTemplate<ZevVector2>** uvs, int channel = ZevLayerElement::TextureDiffuse);
    int GetUVLayerCount() const;
    ZevArray<int> GetAllChannelUV(int layer) const;

    // ---- material and texture indices (layer 0)
    void InitMaterialIndices(int mapping);
    void InitTextureIndices(int mapping, int channel);
    template <typename T>
    void InitLayerElementIndices(ZevLayerElementTemplate<T>* element, int mapping)
    {
        if (element)
            InitIndices(*element, element->GetIndexArray(), mapping);
    }
    bool GetMaterialIndices(ZevLayerElementArrayTemplate<int>** indices);
    bool GetTextureIndices(ZevLayerElementArrayTemplate<int>** indices, int channel);
    int GetSmoothingIndexCount();

    // ---- edges: each edge is the polygon vertex where it starts and ends at
    // the next vertex of the same polygon
    // Offsets over a flat list: item i owns mData[mOffsets[i] .. mOffsets[i+1]).
    struct ComponentMap {
        ZevArray<int> mData;
        ZevArray<int> mOffsets;
        int GetCount(int item) const { return mOffsets[item + 1] - mOffsets[item]; }
        int GetValue(int item, int n) const { return mData[mOffsets[item] + n]; }
    };
    void BuildMeshEdgeArray();
    int GetMeshEdgeCount() const { return mEdgeArray.GetCount(); }
    // The edge array itself, GetMeshEdgeCount entries.
    int* GetMeshEdgeArray() { return mEdgeArray.GetArray(); }
    void SetMeshEdgeCount(int count);
    int GetMeshEdgeIndex(int startControlPoint, int endControlPoint, bool& reversed, int existingEdgeCount = -1) const;
    int GetMeshEdgeIndexForPolygon(int polygon, int position) const;
    void GetMeshEdgeVertices(int edge, int& startControlPoint, int& endControlPoint) const;
    void BeginGetMeshEdgeVertices();
    void EndGetMeshEdgeVertices();
    // -1 when present already (checked) or no polygon joins the points.
    int AddMeshEdgeIndex(int startControlPoint, int endControlPoint, bool checkExisting);
    // The edge, -1 invalid or not joinable, -2 present already (checked).
    int SetMeshEdgeIndex(int edge, int startControlPoint, int endControlPoint, bool checkExisting,
                         int existingEdgeCount = -1);
    int AddMeshEdgeIndexForPolygon(int polygon, int position);
    bool SetMeshEdgeIndexForPolygon(int edge, int polygon, int position);
    void BeginAddMeshEdgeIndex();
    void EndAddMeshEdgeIndex();
    void BeginGetMeshEdgeIndexForPolygon();
    void EndGetMeshEdgeIndexForPolygon();
    int GetMeshEdgePolygon(int edge) const;
    void ComputeComponentMaps(ComponentMap& edgeToPolygons, ComponentMap& polygonToEdges);

    // ---- normals
    struct NormalAccumulator {
        ZevVector4 sum;
        int count;
    };
    // False only without layer 0.
    bool GenerateNormals(bool overwrite = false, bool byControlPoint = false, bool clockwise = false);
    void GenerateControlPointNormals(bool clockwise);
    // Area-weighted corner-normal sums per control point.
    void ComputeControlPointNormalSums(ZevArray<NormalAccumulator>& accumulators, bool clockwise) const;
    // The unit corner normal of every polygon vertex.
    void ComputeCornerNormals(ZevArray<NormalAccumulator>& accumulators, bool clockwise) const;
    // True when some stored control-point normal matches the
    // counter-clockwise average there.
    bool CheckIfVertexNormalsCCW();
    // Where the other mesh (same topology and normal layout) has equal
    // normals at several vertices of a control point used by more than
    // two, this mesh's normals there become their normalised average.
    bool AverageSharedNormals(const ZevMesh* other);

    // ---- tangents and binormals per polygon vertex from a UV set
    bool GenerateTangentsData(const char* uvSetName, bool overwrite = false, bool ignoreTangentFlip = false);
    bool GenerateTangentsData(int uvLayerIndex, bool overwrite = false, bool ignoreTangentFlip = false);
    bool GenerateTangentsDataForAllUVSets(bool overwrite = false, bool ignoreTangentFlip = false);
    bool GenerateTangentsDataForUVElement(ZevLayerElementUV* uvElement, int layerIndex, bool overwrite,
                                          bool ignoreTangentFlip);
    // Tangent (w: handedness) and binormal of each corner of a triangle.
    static void ComputeTriangleTangentFrame(ZevVector4 tangents[3], ZevVector4 binormals[3], const ZevVector4 positions[3],
                                            const ZevVector4 normals[3], const ZevVector2 uvs[3]);

    // ---- removal and repair
    // The polygon, or -1 outside the polygons. Edges only it used go, and
    // its entries leave the layer elements.
    int RemovePolygon(int polygon);
    // edges ascending; their number, or -1 (nothing changes) when the last
    // is past the edges or there is no layer 0.
    int RemoveMeshEdges(const ZevArray<int>& edges);
    // Fewer than 3 vertices, a -1 point, or a point twice.
    bool FindBadPolygons(ZevArray<int>& badPolygons, bool stopAtFirst) const;
    bool HasBadPolygons() const;
    int RemoveBadPolygons();
    // map[i]: the first point within 0.0001 of point i.
    bool FindDuplicateControlPoints(ZevArray<int>& map) const;
    // Every polygon vertex after the first of a control point gets a point
    // of its own; normals and the channel's UVs become per control point.
    // False without layer 0.
    bool SplitPoints(int textureChannel = ZevLayerElement::TextureDiffuse);
    // Undoes a split with the map of FindDuplicateControlPoints. Refuses
    // (false, nothing changed) a mesh not in the split state: a point used
    // by other than one polygon vertex, per-point normals or UVs missing,
    // or a map that does not point each entry at an earlier kept point.
    bool MergeDuplicateControlPoints(const ZevArray<int>& map);

    // ---- creases and holes, on the first layer holding each element; the
    // element must be Direct and map ByEdge, ByControlPoint or ByPolygon.
    // Setters never resize the element and refuse positions past it.
    double GetEdgeCreaseInfo(int edge);
    bool GetEdgeCreaseInfoArray(ZevLayerElementArrayTemplate<double>** values);
    bool SetEdgeCreaseInfo(int edge, double value);
    bool SetEdgeCreaseInfoArray(const ZevArray<double>* values);
    double GetVertexCreaseInfo(int controlPoint);
    bool GetVertexCreaseInfoArray(ZevLayerElementArrayTemplate<double>** values);
    bool SetVertexCreaseInfo(int controlPoint, double value);
    bool SetVertexCreaseInfoArray(const ZevArray<double>* values);
    bool GetPolygonHoleInfo(int polygon);
    bool GetPolygonHoleInfoArray(ZevLayerElementArrayTemplate<bool>** flags);
    bool SetPolygonHoleInfo(int polygon, bool hole);
    bool SetPolygonHoleInfoArray(const ZevArray<bool>* flags);

    // ---- subdivision settings: stored and copied, never interpreted here
    int GetMeshSmoothness() const { return mSmoothness; }
    void SetMeshSmoothness(int value) { mSmoothness = value; }
    int GetMeshPreviewDivisionLevels() const { return mPreviewDivisionLevels; }
    void SetMeshPreviewDivisionLevels(int value) { mPreviewDivisionLevels = value < 0 ? 0 : value; }
    int GetMeshRenderDivisionLevels() const { return mRenderDivisionLevels; }
    void SetMeshRenderDivisionLevels(int value) { mRenderDivisionLevels = value < 0 ? 0 : value; }
    bool GetDisplaySubdivisions() const { return mDisplaySubdivisions; }
    void SetDisplaySubdivisions(bool value) { mDisplaySubdivisions = value; }
    int GetBoundaryRule() const { return mBoundaryRule; }
    void SetBoundaryRule(int value) { mBoundaryRule = value; }
    bool GetPreserveBorders() const { return mPreserveBorders; }
    void SetPreserveBorders(bool value) { mPreserveBorders = value; }
    bool GetPreserveHardEdges() const { return mPreserveHardEdges; }
    void SetPreserveHardEdges(bool value) { mPreserveHardEdges = value; }
    bool GetPropagateEdgeHardness() const { return mPropagateEdgeHardness; }
    void SetPropagateEdgeHardness(bool value) { mPropagateEdgeHardness = value; }

protected:
    bool ResolvePolygonVertex(int mapping, int reference, ZevLayerElementArrayTemplate<int>& indices, int polygon,
                              int position, int& index) const;
    bool InRange(int polygon, int position) const;
    // Every polygon vertex's value, in order; with unmappedAllowed a -1
    // index gives a zero value and is listed. False (values emptied) when
    // one does not resolve.
    template <typename T>
    bool ReadPolygonVertexValues(ZevLayerElementTemplate<T>* element, ZevArray<T>& values,
                                 ZevArray<int>* unmappedPolygonVertices, bool unmappedAllowed) const;
    // Sizes an indexed ByPolygon element's index array to the polygon
    // count and stores the value for the newest polygon.
    void StorePolygonIndex(ZevLayerElement* element, ZevLayerElementArrayTemplate<int>& indices, int value);
    // The same for the polygons from first on.
    void StorePolygonIndices(ZevLayerElement* element, ZevLayerElementArrayTemplate<int>& indices, int first,
                             int value);
    void BeginTexture(int channel, int textureIndex, bool firstPolygon, int firstNew = -1);
    void InitIndices(ZevLayerElement& element, ZevLayerElementArrayTemplate<int>& indices, int mapping);
    ZevLayer* FirstLayer();
    ZevLayerElementUV* LayerZeroUV(int channel);
    // As LayerZeroUV, created when missing (and layer 0 with it).
    ZevLayerElementUV* MakeLayerZeroUV(int channel);
    // The UV element of the channel when it maps ByPolygonVertex through
    // IndexToDirect, and the polygon vertex is in range.
    ZevLayerElementUV* IndexedUV(int polygon, int position, int channel);
    void ResetSubdivision();
    // The first layer's element of the type when its modes are (mapping,
    // Direct).
    ZevLayerElement* DirectElement(int type, int mapping);

    struct PolygonPosition {
        int polygon;
        int position;
    };
    // Control point at a polygon vertex, -1 outside the vertices or the
    // control points.
    int PointAt(int polygonVertex) const;
    // Polygon vertex of the next / previous position in the same polygon.
    int NextVertex(int polygon, int position) const;
    int PreviousVertex(int polygon, int position) const;
    int NextPointOf(int polygonVertex) const;
    int GetMeshEdgePolygonOfVertex(int polygonVertex) const;
    static int64_t PairKey(int a, int b) { return (static_cast<int64_t>(a) << 32) | static_cast<uint32_t>(b); }
    bool HasTarget(int a, int b) const { return mEdgeTargets.Find(PairKey(a, b)) != nullptr; }
    // Start vertices of one edge per distinct point pair, first traversal
    // first; numbering instead writes the edge number of each such vertex.
    void WalkMeshEdges(bool numbering);
    void ReleaseEdgeLookup();
    void ReleaseNextControlPoint();
    // Entries of one polygon or of removed edges leave every element.
    void RemovePolygonEntries(ZevLayerElement& element, int type, int polygon, int first, int size,
                              const ZevArray<int>& removedEdges);
    template <typename Store>
    void ForEachFlatNormal(bool clockwise, Store store) const;
    // Unnormalised; false when a corner's point lies outside the points.
    bool CornerNormal(int polygon, int position, bool clockwise, ZevVector4& normal) const;
    // splitFrom[k] is the point that new point pointCount + k was split
    // from: the first skin's clusters list the copies with their origin's
    // weights, and target shapes give them their origin's values.
    void SplitDeformerPoints(const ZevArray<int>& splitFrom, int pointCount);
    // Clusters and target shapes drop or move the entries of merged points
    // (map[i] != i) and renumber the rest (renumbered[i], keptCount kept).
    void MergeDeformerPoints(const ZevArray<int>& map, const ZevArray<int>& renumbered, int keptCount);
    // Polygon vertices that a smoothing element marks smooth.
    void CollectSmoothVertices(ZevLayerElementSmoothing& smoothing, ZevArray<char>& smooth);

    ZevArray<ZevMeshPolygon> mPolygons;
    ZevArray<int> mPolygonVertices;
    ZevArray<int> mEdgeArray;

    int mSmoothness = 0;
    int mPreviewDivisionLevels = 0;
    int mRenderDivisionLevels = 0;
    bool mDisplaySubdivisions = false;
    int mBoundaryRule = 0;
    bool mPreserveBorders = false;
    bool mPreserveHardEdges = false;
    bool mPropagateEdgeHardness = false;

    bool mEdgeLookupBuilt = false;
    ZevArray<PolygonPosition> mControlPointPairs;
    ZevArray<int> mControlPointFirstPair;
    ZevArray<int> mControlPointPairCount;
    // The ordered point pairs (a, b) of the stored edges, both directions
    // as stored.
    ZevRedBlackTree<int64_t, bool> mEdgeTargets;
    ZevArray<int> mPolygonVertexEdges;
    ZevArray<int> mNextControlPoint;
    bool mNextControlPointBuilt = false;
};
