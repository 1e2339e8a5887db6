#pragma once

// Polygon meshes: control points joined into polygons of any size. Readers
// build them polygon by polygon; converters walk the polygons and read the
// layer-element value of each polygon vertex.

#include "scene/core/zev_array.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_vector.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_layer_element.h"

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

    // ---- polygon queries (-1 out of range)
    int GetPolygonCount() const { return mPolygons.GetCount(); }
    int GetPolygonVertexCount() const { return mPolygonVertices.GetCount(); }
    int GetPolygonSize(int polygon) const;
    int GetPolygonVertex(int polygon, int position) const;
    int GetPolygonVertexIndex(int polygon) const;
    int* GetPolygonVertices() { return mPolygonVertices.GetArray(); }
    const int* GetPolygonVertices() const { return mPolygonVertices.GetArray(); }
    int GetPolygonGroup(int polygon) const;
    bool IsTriangleMesh() const;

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
    // Sizes an indexed ByPolygon element's index array to the polygon
    // count and stores the value for the newest polygon.
    void StorePolygonIndex(ZevLayerElement* element, ZevLayerElementArrayTemplate<int>& indices, int value);
    void BeginTexture(int channel, int textureIndex, bool firstPolygon);
    void InitIndices(ZevLayerElement& element, ZevLayerElementArrayTemplate<int>& indices, int mapping);
    ZevLayer* FirstLayer();
    ZevLayerElementUV* LayerZeroUV(int channel);
    // The UV element of the channel when it maps ByPolygonVertex through
    // IndexToDirect, and the polygon vertex is in range.
    ZevLayerElementUV* IndexedUV(int polygon, int position, int channel);
    void ResetSubdivision();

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
};
