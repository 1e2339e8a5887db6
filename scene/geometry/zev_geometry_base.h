/*
 * Declares the point and element interface that geometry kinds build on. The typed element calls
 * are thin wrappers: each passes one type constant to CreateElement, RemoveElement, GetElement or
 * GetElementCount and, where an element comes back, casts it to the matching class. UV sets are
 * addressed by channel and have calls of their own, while the vector calls lead to protected
 * helpers that take a type. Points live in one protected array behind the virtual point calls.
 */
#pragma once

// The layer container with control points: the common base of meshes,
// NURBS, patches, lines, subdivision surfaces and shapes. It carries the
// visibility, shadow and bounding-box properties, gives per-type access to
// the elements of all its layers, initialises normals, tangents and
// binormals, and writes its content in the off-load stream form.

#include "scene/core/zev_array.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_string_list.h"
#include "scene/core/zev_vector.h"
#include "scene/geometry/zev_layer_container.h"

// A derived class that overrides only one SetControlPointAt hides the other by name, unless a
// using declaration brings it back. InitControlPointsForOverwrite is not virtual and fills
// mControlPoints directly, so it does not pass through an override of InitControlPoints.
class ZevGeometryBase : public ZevRegisteredClass<ZevGeometryBase, ZevLayerContainer> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    // If other cannot be copied from, this object stays unchanged and no error is reported: the
    // result is *this in both cases.
    ZevObject& Copy(const ZevObject& other) override;
    // A null stream counts as a failed write. ContentWriteTo is not virtual, so a class with
    // content of its own overrides this call to have it written.
    bool WriteContent(ZevStream* stream) override { return stream && ContentWriteTo(*stream); }
    bool ReadContent(ZevStream* stream) override { return stream && ContentReadFrom(*stream); }
    // Resizes the points to their own count, which keeps every point and gives back spare storage.
    void Compact() override;
    // Has to run before the five properties below are used, since it binds each member to its
    // named property. The three flags default to true and the box to zeros.
    void ConstructProperties(bool forceSet) override;
    void ClearContent() override;

    // ---- control points, overridden by the concrete kinds
    // Exactly count zero points.
    virtual void InitControlPoints(int count);
    // Exactly count points left unset, for a caller that writes every one
    // before anything reads them: big files skip a zero pass.
    void InitControlPointsForOverwrite(int count);
    // An index at or past the count first grows the points to index + 1.
    virtual void SetControlPointAt(const ZevVector4& point, int index);
    // The point, then its normal when layer 0 has normals.
    virtual void SetControlPointAt(const ZevVector4& point, const ZevVector4& normal, int index, bool search = false);
    // (0, 0, 0, 0) outside the points.
    virtual ZevVector4 GetControlPointAt(int index) const;
    // Changes normals that layer 0 already has and does not create them, so InitNormals or
    // CreateElementNormal comes first. search matters only for indexed normals. C++ takes default
    // arguments from the static type of the call, so overrides should repeat the same default.
    virtual void SetControlPointNormalAt(const ZevVector4& normal, int index, bool search = false);
    // InitVectors sizes its arrays by this virtual count, while ComputeBBox and the content stream
    // use mControlPoints itself, so an override that returns another number affects the former but
    // not the latter.
    virtual int GetControlPointsCount() const { return mControlPoints.GetCount(); }
    // Null without points.
    virtual ZevVector4* GetControlPoints() { return mControlPoints.GetArray(); }
    // Exactly count points, existing ones kept; negative changes nothing.
    virtual void SetControlPointCount(int count);
    virtual int MemorySize() const;

    // ---- elements over all layers (types 1..13 except 6)
    // One new element in every layer lacking it (a new layer when none
    // does); the last one made.
    ZevLayerElement* CreateElement(int type);
    // Empties the first slot holding it; the element is not released.
    bool RemoveElement(int type, ZevLayerElement* element);
    // n is a rank among the layers that have the type, not a layer index, and it shifts: once
    // element 0 is removed, the former 1 becomes 0. Loops that remove should run from the highest
    // n down.
    ZevLayerElement* GetElement(int type, int n = 0);
    const ZevLayerElement* GetElement(int type, int n = 0) const;
    int GetElementCount(int type) const;

    // static_cast makes no check at run time, here or in the groups below, so constant and class
    // must belong together. A group with the wrong constant would still compile and return a
    // pointer of the wrong class.
    ZevLayerElementNormal* CreateElementNormal() { return static_cast<ZevLayerElementNormal*>(CreateElement(ZevLayerElement::Normal)); }
    bool RemoveElementNormal(ZevLayerElementNormal* element) { return RemoveElement(ZevLayerElement::Normal, element); }
    ZevLayerElementNormal* GetElementNormal(int n = 0) { return static_cast<ZevLayerElementNormal*>(GetElement(ZevLayerElement::Normal, n)); }
    const ZevLayerElementNormal* GetElementNormal(int n = 0) const { return static_cast<const ZevLayerElementNormal*>(GetElement(ZevLayerElement::Normal, n)); }
    int GetElementNormalCount() const { return GetElementCount(ZevLayerElement::Normal); }

    // Unlike InitBinormals, this adds an element to every layer lacking one and does not size its
    // array from the points.
    ZevLayerElementBinormal* CreateElementBinormal() { return static_cast<ZevLayerElementBinormal*>(CreateElement(ZevLayerElement::Binormal)); }
    bool RemoveElementBinormal(ZevLayerElementBinormal* element) { return RemoveElement(ZevLayerElement::Binormal, element); }
    ZevLayerElementBinormal* GetElementBinormal(int n = 0) { return static_cast<ZevLayerElementBinormal*>(GetElement(ZevLayerElement::Binormal, n)); }
    const ZevLayerElementBinormal* GetElementBinormal(int n = 0) const { return static_cast<const ZevLayerElementBinormal*>(GetElement(ZevLayerElement::Binormal, n)); }
    int GetElementBinormalCount() const { return GetElementCount(ZevLayerElement::Binormal); }

    ZevLayerElementTangent* CreateElementTangent() { return static_cast<ZevLayerElementTangent*>(CreateElement(ZevLayerElement::Tangent)); }
    bool RemoveElementTangent(ZevLayerElementTangent* element) { return RemoveElement(ZevLayerElement::Tangent, element); }
    ZevLayerElementTangent* GetElementTangent(int n = 0) { return static_cast<ZevLayerElementTangent*>(GetElement(ZevLayerElement::Tangent, n)); }
    const ZevLayerElementTangent* GetElementTangent(int n = 0) const { return static_cast<const ZevLayerElementTangent*>(GetElement(ZevLayerElement::Tangent, n)); }
    int GetElementTangentCount() const { return GetElementCount(ZevLayerElement::Tangent); }

    // If each layer already has materials, this adds a whole new layer, so try GetElementMaterial
    // first when one element is enough.
    ZevLayerElementMaterial* CreateElementMaterial() { return static_cast<ZevLayerElementMaterial*>(CreateElement(ZevLayerElement::Material)); }
    bool RemoveElementMaterial(ZevLayerElementMaterial* element) { return RemoveElement(ZevLayerElement::Material, element); }
    ZevLayerElementMaterial* GetElementMaterial(int n = 0) { return static_cast<ZevLayerElementMaterial*>(GetElement(ZevLayerElement::Material, n)); }
    const ZevLayerElementMaterial* GetElementMaterial(int n = 0) const { return static_cast<const ZevLayerElementMaterial*>(GetElement(ZevLayerElement::Material, n)); }
    int GetElementMaterialCount() const { return GetElementCount(ZevLayerElement::Material); }

    ZevLayerElementPolygonGroup* CreateElementPolygonGroup() { return static_cast<ZevLayerElementPolygonGroup*>(CreateElement(ZevLayerElement::PolygonGroup)); }
    bool RemoveElementPolygonGroup(ZevLayerElementPolygonGroup* element) { return RemoveElement(ZevLayerElement::PolygonGroup, element); }
    ZevLayerElementPolygonGroup* GetElementPolygonGroup(int n = 0) { return static_cast<ZevLayerElementPolygonGroup*>(GetElement(ZevLayerElement::PolygonGroup, n)); }
    const ZevLayerElementPolygonGroup* GetElementPolygonGroup(int n = 0) const { return static_cast<const ZevLayerElementPolygonGroup*>(GetElement(ZevLayerElement::PolygonGroup, n)); }
    int GetElementPolygonGroupCount() const { return GetElementCount(ZevLayerElement::PolygonGroup); }

    ZevLayerElementVertexColor* CreateElementVertexColor() { return static_cast<ZevLayerElementVertexColor*>(CreateElement(ZevLayerElement::VertexColor)); }
    bool RemoveElementVertexColor(ZevLayerElementVertexColor* element) { return RemoveElement(ZevLayerElement::VertexColor, element); }
    ZevLayerElementVertexColor* GetElementVertexColor(int n = 0) { return static_cast<ZevLayerElementVertexColor*>(GetElement(ZevLayerElement::VertexColor, n)); }
    const ZevLayerElementVertexColor* GetElementVertexColor(int n = 0) const { return static_cast<const ZevLayerElementVertexColor*>(GetElement(ZevLayerElement::VertexColor, n)); }
    int GetElementVertexColorCount() const { return GetElementCount(ZevLayerElement::VertexColor); }

    ZevLayerElementSmoothing* CreateElementSmoothing() { return static_cast<ZevLayerElementSmoothing*>(CreateElement(ZevLayerElement::Smoothing)); }
    bool RemoveElementSmoothing(ZevLayerElementSmoothing* element) { return RemoveElement(ZevLayerElement::Smoothing, element); }
    ZevLayerElementSmoothing* GetElementSmoothing(int n = 0) { return static_cast<ZevLayerElementSmoothing*>(GetElement(ZevLayerElement::Smoothing, n)); }
    const ZevLayerElementSmoothing* GetElementSmoothing(int n = 0) const { return static_cast<const ZevLayerElementSmoothing*>(GetElement(ZevLayerElement::Smoothing, n)); }
    int GetElementSmoothingCount() const { return GetElementCount(ZevLayerElement::Smoothing); }

    // Vertex and edge creases share one class, so only the type constant tells them apart. The
    // compiler accepts an edge crease in RemoveElementVertexCrease, which searches vertex slots
    // alone and returns false if none holds it.
    ZevLayerElementCrease* CreateElementVertexCrease() { return static_cast<ZevLayerElementCrease*>(CreateElement(ZevLayerElement::VertexCrease)); }
    bool RemoveElementVertexCrease(ZevLayerElementCrease* element) { return RemoveElement(ZevLayerElement::VertexCrease, element); }
    ZevLayerElementCrease* GetElementVertexCrease(int n = 0) { return static_cast<ZevLayerElementCrease*>(GetElement(ZevLayerElement::VertexCrease, n)); }
    const ZevLayerElementCrease* GetElementVertexCrease(int n = 0) const { return static_cast<const ZevLayerElementCrease*>(GetElement(ZevLayerElement::VertexCrease, n)); }
    int GetElementVertexCreaseCount() const { return GetElementCount(ZevLayerElement::VertexCrease); }

    ZevLayerElementCrease* CreateElementEdgeCrease() { return static_cast<ZevLayerElementCrease*>(CreateElement(ZevLayerElement::EdgeCrease)); }
    bool RemoveElementEdgeCrease(ZevLayerElementCrease* element) { return RemoveElement(ZevLayerElement::EdgeCrease, element); }
    ZevLayerElementCrease* GetElementEdgeCrease(int n = 0) { return static_cast<ZevLayerElementCrease*>(GetElement(ZevLayerElement::EdgeCrease, n)); }
    const ZevLayerElementCrease* GetElementEdgeCrease(int n = 0) const { return static_cast<const ZevLayerElementCrease*>(GetElement(ZevLayerElement::EdgeCrease, n)); }
    int GetElementEdgeCreaseCount() const { return GetElementCount(ZevLayerElement::EdgeCrease); }

    ZevLayerElementHole* CreateElementHole() { return static_cast<ZevLayerElementHole*>(CreateElement(ZevLayerElement::Hole)); }
    bool RemoveElementHole(ZevLayerElementHole* element) { return RemoveElement(ZevLayerElement::Hole, element); }
    // Null when n is negative or not below GetElementHoleCount, so test the result before use.
    ZevLayerElementHole* GetElementHole(int n = 0) { return static_cast<ZevLayerElementHole*>(GetElement(ZevLayerElement::Hole, n)); }
    const ZevLayerElementHole* GetElementHole(int n = 0) const { return static_cast<const ZevLayerElementHole*>(GetElement(ZevLayerElement::Hole, n)); }
    int GetElementHoleCount() const { return GetElementCount(ZevLayerElement::Hole); }

    ZevLayerElementUserData* CreateElementUserData() { return static_cast<ZevLayerElementUserData*>(CreateElement(ZevLayerElement::UserData)); }
    bool RemoveElementUserData(ZevLayerElementUserData* element) { return RemoveElement(ZevLayerElement::UserData, element); }
    ZevLayerElementUserData* GetElementUserData(int n = 0) { return static_cast<ZevLayerElementUserData*>(GetElement(ZevLayerElement::UserData, n)); }
    const ZevLayerElementUserData* GetElementUserData(int n = 0) const { return static_cast<const ZevLayerElementUserData*>(GetElement(ZevLayerElement::UserData, n)); }
    int GetElementUserDataCount() const { return GetElementCount(ZevLayerElement::UserData); }

    ZevLayerElementVisibility* CreateElementVisibility() { return static_cast<ZevLayerElementVisibility*>(CreateElement(ZevLayerElement::Visibility)); }
    bool RemoveElementVisibility(ZevLayerElementVisibility* element) { return RemoveElement(ZevLayerElement::Visibility, element); }
    ZevLayerElementVisibility* GetElementVisibility(int n = 0) { return static_cast<ZevLayerElementVisibility*>(GetElement(ZevLayerElement::Visibility, n)); }
    const ZevLayerElementVisibility* GetElementVisibility(int n = 0) const { return static_cast<const ZevLayerElementVisibility*>(GetElement(ZevLayerElement::Visibility, n)); }
    int GetElementVisibilityCount() const { return GetElementCount(ZevLayerElement::Visibility); }

    // ---- UV sets (channels 14..30; channel 0 means every channel)
    ZevLayerElementUV* CreateElementUV(const char* name, int channel = ZevLayerElement::TextureDiffuse);
    // Takes no channel: it tries every UV channel of every layer and empties the first slot that
    // holds the element. Null gives false.
    bool RemoveElementUV(ZevLayerElementUV* element);
    ZevLayerElementUV* GetElementUV(int n = 0, int channel = 0);
    const ZevLayerElementUV* GetElementUV(int n = 0, int channel = 0) const;
    int GetElementUVCount(int channel = 0) const;
    // The first match wins, in layer order and then channel order. Upper and lower case differ, as
    // strcmp compares bytes.
    ZevLayerElementUV* GetElementUVByName(const char* name);
    const ZevLayerElementUV* GetElementUVByName(const char* name) const;
    // Replaces what the list held. Names come in the order in which GetElementUV with channel 0
    // counts the sets.
    void GetUVSetNames(ZevStringList& names) const;

    // ---- normals, tangents, binormals
    // Zero normals in layer 0: one per point, or count per polygon vertex.
    void InitNormals(int count = 0);
    // As InitNormals, but the normals are left unset for a caller that
    // writes every one before anything reads them.
    void InitNormalsForOverwrite(int count = 0);
    // InitNormals() and InitNormals(0) pick the count version and size from the points, while
    // InitNormals(nullptr) picks this one and changes nothing. Passing this object itself also
    // changes nothing.
    void InitNormals(const ZevGeometryBase* from);
    // name is used only when the layer has no tangents yet; an existing element is kept and its
    // array replaced.
    void InitTangents(int count = 0, int layer = 0, const char* name = "");
    void InitTangents(const ZevGeometryBase* from, int layer = 0);
    void InitBinormals(int count = 0, int layer = 0, const char* name = "");
    // Needs binormals in the same layer of from; without them nothing changes, not even the number
    // of layers.
    void InitBinormals(const ZevGeometryBase* from, int layer = 0);
    bool GetNormals(ZevLayerElementArrayTemplate<ZevVector4>** normals);
    bool GetNormalsIndices(ZevLayerElementArrayTemplate<int>** indices);
    bool GetTangents(ZevLayerElementArrayTemplate<ZevVector4>** tangents, int layer = 0);
    bool GetTangentsIndices(ZevLayerElementArrayTemplate<int>** indices, int layer = 0);
    bool GetBinormals(ZevLayerElementArrayTemplate<ZevVector4>** binormals, int layer = 0);
    bool GetBinormalsIndices(ZevLayerElementArrayTemplate<int>** indices, int layer = 0);

    // Bounding box of the points into BBoxMin and BBoxMax, while loaded.
    void ComputeBBox();

    // Covers the points and layers but not the properties. It stops at the first failed write, and
    // what was written by then stays in the stream.
    bool ContentWriteTo(ZevStream& stream) const;
    bool ContentReadFrom(ZevStream& stream);

    ZevTypedProperty<bool> PrimaryVisibility;
    ZevTypedProperty<bool> CastShadow;
    ZevTypedProperty<bool> ReceiveShadow;
    // Both hold the box as of the last ComputeBBox. The point setters of this class do not refresh
    // it, so call that after edits. No points gives zeros in both, the same as a single point at
    // the origin.
    ZevTypedProperty<ZevDouble3> BBoxMin;
    ZevTypedProperty<ZevDouble3> BBoxMax;

protected:
    // The layer, or a new one appended when it does not exist.
    ZevLayer* LayerOrAppend(int index);
    // Zero vectors, or unset ones without zeroed.
    void InitVectors(int type, int count, int layer, const char* name, bool zeroed = true);
    void InitVectorsFrom(int type, const ZevGeometryBase* from, int layer);
    bool GetVectors(int type, int layer, ZevLayerElementArrayTemplate<ZevVector4>** values);
    bool GetVectorIndices(int type, int layer, ZevLayerElementArrayTemplate<int>** indices);

    // Copied to and from the content stream as raw bytes, so ZevVector4 must stay a type that
    // memcpy can copy. Vectors mapped ByControlPoint follow the positions in this array, and
    // resizing it does not touch the layers, so those vectors have to be redone after the points
    // change in number or order.
    ZevArray<ZevVector4> mControlPoints;
};
