// The layer preparation and per-corner value copies of splitting a mesh by
// material: each sub-mesh gets the source's normal, material, vertex-colour,
// user-data and UV elements (empty), then values appended corner by corner
// and polygon by polygon as the polygons are distributed.

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_layer_element_user_data.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/processing/converter/zev_geometry_converter.h"
#include "scene/processing/converter/zev_user_data_copy.h"

namespace {

using LE = ZevLayerElement;

// UV channels carried into sub-meshes: diffuse to displacement (the
// vector-displacement channel is left out).
const int kLastSplitUVChannel = LE::TextureDisplacement;

bool IsIndexedReference(const ZevLayerElement& element)
{
    return element.GetReferenceMode() == LE::Index || element.GetReferenceMode() == LE::IndexToDirect;
}

// Which source value a call copies: the polygon's for a per-polygon call
// with both "ByPolygon"; the control point's for a new corner with both
// mapped by control point; the polygon vertex's with both
// "ByPolygonVertex". -1 for none, or when the source's index array has no
// entry there.
int SplitSourcePosition(const ZevLayerElement& source, ZevLayerElement& target, int polygon, int controlPoint,
                        int polygonVertex, bool cornerExisted, bool perPolygon)
{
    const int mapping = source.GetMappingMode();
    if (mapping != target.GetMappingMode())
        return -1;
    int at = -1;
    if (perPolygon) {
        if (mapping == LE::ByPolygon)
            at = polygon;
    } else if (mapping == LE::ByControlPoint) {
        if (!cornerExisted)
            at = controlPoint;
    } else if (mapping == LE::ByPolygonVertex) {
        at = polygonVertex;
    }
    if (at < 0 || source.GetReferenceMode() != LE::IndexToDirect)
        return at;
    auto* indices = const_cast<ZevLayerElement&>(source).IndexArrayOrNull();
    auto* typed = static_cast<ZevLayerElementArrayTemplate<int>*>(indices);
    return typed && at < typed->GetCount() ? typed->GetAt(at) : -1;
}

// Appends the chosen value to the target (and its position to the target's
// index array when the target is indexed). Values are never shared.
template <typename T>
void AppendSplitValue(ZevLayerElementTemplate<T>* source, ZevLayerElementTemplate<T>* target, int polygon,
                      int controlPoint, int polygonVertex, bool cornerExisted, bool perPolygon)
{
    if (!source || !target)
        return;
    const int at =
        SplitSourcePosition(*source, *target, polygon, controlPoint, polygonVertex, cornerExisted, perPolygon);
    if (at < 0 || at >= source->GetDirectArray().GetCount())
        return;
    const int position = target->GetDirectArray().Add(source->GetDirectArray().GetAt(at));
    if (position >= 0 && IsIndexedReference(*target))
        target->GetIndexArray().Add(position);
}

// Every column of one user-data value; the value's position goes once to
// the target's index array (one entry per copied value, not per column).
void AppendSplitUserData(ZevLayerElementUserData* source, ZevLayerElementUserData* target, int polygon,
                         int controlPoint, int polygonVertex, bool cornerExisted, bool perPolygon)
{
    if (!source || !target)
        return;
    const int at =
        SplitSourcePosition(*source, *target, polygon, controlPoint, polygonVertex, cornerExisted, perPolygon);
    if (at < 0)
        return;
    int position = -1;
    for (int column = 0; column < source->GetColumnCount(); ++column) {
        const int copied = CopyUserDataValue(source, target, column, at);
        if (position < 0)
            position = copied;
    }
    if (position >= 0 && IsIndexedReference(*target))
        target->GetIndexArray().Add(position);
}

void CopySplitModes(const ZevLayerElement& source, ZevLayerElement& target)
{
    target.SetMappingMode(source.GetMappingMode());
    target.SetReferenceMode(source.GetReferenceMode());
    target.SetName(source.GetName().Buffer());
}

} // namespace

bool ZevGeometryConverter::PrepareSplitLayers(ZevMesh* subMesh, ZevMesh* source)
{
    if (!subMesh || !source)
        return false;
    for (int i = 0; i < source->GetLayerCount(); ++i) {
        while (subMesh->GetLayerCount() <= i)
            if (subMesh->CreateLayer() < 0)
                return false;
        const ZevLayer* from = source->GetLayer(i);
        ZevLayer* to = subMesh->GetLayer(i);
        if (!from || !to)
            return false;
        if (const ZevLayerElementNormal* normals = from->GetNormals()) {
            ZevLayerElementNormal* created = ZevLayerElementNormal::Create(subMesh, "");
            CopySplitModes(*normals, *created);
            to->SetNormals(created);
        }
        if (const ZevLayerElementMaterial* materials = from->GetMaterials()) {
            ZevLayerElementMaterial* created = ZevLayerElementMaterial::Create(subMesh, "");
            CopySplitModes(*materials, *created);
            // One material per sub-mesh.
            created->SetMappingMode(LE::AllSame);
            created->SetReferenceMode(LE::IndexToDirect);
            created->GetIndexArray().Add(0);
            to->SetMaterials(created);
        }
        if (const ZevLayerElementVertexColor* colors = from->GetVertexColors()) {
            ZevLayerElementVertexColor* created = ZevLayerElementVertexColor::Create(subMesh, "");
            CopySplitModes(*colors, *created);
            to->SetVertexColors(created);
        }
        if (const ZevLayerElementUserData* userData = from->GetUserData()) {
            ZevLayerElementUserData* created = ZevLayerElementUserData::Create(subMesh, userData);
            if (created) {
                created->ResizeAllDirectArrays(0);
                created->GetIndexArray().Clear();
                CopySplitModes(*userData, *created);
                to->SetUserData(created);
            }
        }
        for (int channel = LE::kFirstChannel; channel <= kLastSplitUVChannel; ++channel) {
            const ZevLayerElementUV* uvs = from->GetUVs(channel);
            if (!uvs)
                continue;
            ZevLayerElementUV* created = ZevLayerElementUV::Create(subMesh, "");
            CopySplitModes(*uvs, *created);
            to->SetUVs(created, channel);
        }
    }
    return true;
}

bool ZevGeometryConverter::CopySplitNormal(ZevGeometryBase* target, ZevGeometryBase* source, int polygon,
                                           int controlPoint, int polygonVertex, bool cornerExisted, bool perPolygon)
{
    if (!target || !source)
        return false;
    ZevLayer* from = source->GetLayer(0);
    ZevLayer* to = target->GetLayer(0);
    if (from && to)
        AppendSplitValue<ZevVector4>(from->GetNormals(), to->GetNormals(), polygon, controlPoint, polygonVertex,
                                     cornerExisted, perPolygon);
    return true;
}

bool ZevGeometryConverter::CopySplitElementValues(ZevMesh* subMesh, ZevMesh* source, int polygon, int position,
                                                  int polygonVertex, bool cornerExisted, bool perPolygon)
{
    if (!subMesh || !source)
        return false;
    const int controlPoint = source->GetPolygonVertex(polygon, position);
    const int layers = subMesh->GetLayerCount() < source->GetLayerCount() ? subMesh->GetLayerCount()
                                                                          : source->GetLayerCount();
    for (int i = 0; i < layers; ++i) {
        ZevLayer* from = source->GetLayer(i);
        ZevLayer* to = subMesh->GetLayer(i);
        if (i == 0)
            CopySplitNormal(subMesh, source, polygon, controlPoint, polygonVertex, cornerExisted, perPolygon);
        AppendSplitValue<ZevColor>(from->GetVertexColors(), to->GetVertexColors(), polygon, controlPoint,
                                   polygonVertex, cornerExisted, perPolygon);
        for (int channel = LE::kFirstChannel; channel <= kLastSplitUVChannel; ++channel)
            AppendSplitValue<ZevVector2>(from->GetUVs(channel), to->GetUVs(channel), polygon, controlPoint,
                                         polygonVertex, cornerExisted, perPolygon);
        AppendSplitUserData(from->GetUserData(), to->GetUserData(), polygon, controlPoint, polygonVertex,
                            cornerExisted, perPolygon);
    }
    return true;
}
