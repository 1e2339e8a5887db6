/*
 * Stores control points and works on the elements held in the layers. Point edits go to
 * mControlPoints, while element calls walk the layers in order and read or fill the slot for a
 * type or UV channel. Normals, tangents and binormals share helpers that take the type as an
 * argument, and the public calls pick that type and the layer. Vector arrays take their default
 * size from the current point count, so points are set up before them. Writing and reading content
 * use one field order and have to change together.
 */
#include "scene/geometry/zev_geometry_base.h"

#include "scene/geometry/zev_content_stream.h"
#include "scene/model/zev_class_property.h"

#include <cfloat>
#include <cstring>

namespace {

using LE = ZevLayerElement;

ZevLayerElement* CreateVectorElement(int type, ZevLayerContainer* owner, const char* name)
{
    switch (type) {
    case LE::Normal:
        return ZevLayerElementNormal::Create(owner, name);
    case LE::Tangent:
        return ZevLayerElementTangent::Create(owner, name);
    case LE::Binormal:
        return ZevLayerElementBinormal::Create(owner, name);
    default:
        return nullptr;
    }
}

// Normals, tangents and binormals share one layout.
ZevLayerElementTemplate<ZevVector4>* VectorsOf(ZevLayer* layer, int type)
{
    // The cast is unchecked, so type must be Normal, Tangent or Binormal. A null layer gives null,
    // which lets callers pass GetLayer's result straight in.
    return layer ? static_cast<ZevLayerElementTemplate<ZevVector4>*>(layer->GetLayerElementOfType(type)) : nullptr;
}

} // namespace

void ZevGeometryBase::ConstructProperties(bool forceSet)
{
    ZevLayerContainer::ConstructProperties(forceSet);
    BBoxMin = ZevInitClassProperty(*this, ZevBuiltInDataType::Vector, "BBoxMin", forceSet, ZevDouble3(0.0, 0.0, 0.0));
    BBoxMax = ZevInitClassProperty(*this, ZevBuiltInDataType::Vector, "BBoxMax", forceSet, ZevDouble3(0.0, 0.0, 0.0));
    PrimaryVisibility = ZevInitClassProperty(*this, ZevBuiltInDataType::Bool, "Primary Visibility", forceSet, true);
    CastShadow = ZevInitClassProperty(*this, ZevBuiltInDataType::Bool, "Casts Shadows", forceSet, true);
    ReceiveShadow = ZevInitClassProperty(*this, ZevBuiltInDataType::Bool, "Receive Shadows", forceSet, true);
}

// ---- control points

void ZevGeometryBase::InitControlPoints(int count)
{
    // Resize keeps points already there, so without this clear old values would survive where
    // zeros are expected.
    mControlPoints.Clear();
    if (count > 0)
        mControlPoints.Resize(count);
}

void ZevGeometryBase::InitControlPointsForOverwrite(int count)
{
    mControlPoints.Clear();
    // Reserved first so that the storage is exactly count, as Resize leaves it.
    if (count > 0 && mControlPoints.Reserve(count))
        mControlPoints.SetCountForOverwrite(count);
}

void ZevGeometryBase::SetControlPointCount(int count)
{
    if (count >= 0)
        mControlPoints.Resize(count);
}

void ZevGeometryBase::SetControlPointAt(const ZevVector4& point, int index)
{
    if (index < 0)
        return;
    // Only an index past the end grows the array: with 4 points, index 6 makes 7, and points 4 and
    // 5 stay zero until set. If the array cannot grow, the point is dropped.
    if (index >= mControlPoints.GetCount() && !mControlPoints.Resize(index + 1))
        return;
    mControlPoints[index] = point;
}

ZevVector4 ZevGeometryBase::GetControlPointAt(int index) const
{
    const ZevVector4* point = mControlPoints.GetAt(index);
    return point ? *point : ZevVector4(0.0, 0.0, 0.0, 0.0);
}

// Does nothing unless layer 0 already has normals. In Direct mode index is a place in the direct
// array; otherwise it is a place in the index array, whose entry says where the normal lies.
void ZevGeometryBase::SetControlPointNormalAt(const ZevVector4& normal, int index, bool search)
{
    ZevLayer* layer = GetLayer(0);
    ZevLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
    if (!normals || index < 0)
        return;
    ZevLayerElementArrayTemplate<ZevVector4>& direct = normals->GetDirectArray();
    if (normals->GetReferenceMode() == LE::Direct) {
        if (index >= direct.GetCount())
            direct.SetCount(index + 1);
        direct.SetAt(index, normal);
        return;
    }
    // With search, an equal normal already stored is shared. If the direct array holds A and B,
    // setting B at index 5 stores 1 in indices[5]; without search B is added again as entry 2 and
    // indices[5] becomes 2. The entry used before stays, since other indices may point to it.
    int position = search ? direct.Find(normal) : -1;
    if (position < 0)
        position = direct.Add(normal);
    ZevLayerElementArrayTemplate<int>& indices = normals->GetIndexArray();
    if (index >= indices.GetCount())
        indices.SetCount(index + 1);
    indices.SetAt(index, position);
}

void ZevGeometryBase::SetControlPointAt(const ZevVector4& point, const ZevVector4& normal, int index, bool search)
{
    ZevLayer* layer = GetLayer(0);
    // Tested before the point is stored, so without layer 0 the call changes nothing, not even the
    // point.
    if (!layer)
        return;
    SetControlPointAt(point, index);
    if (layer->GetNormals())
        SetControlPointNormalAt(normal, index, search);
}

// ---- elements over all layers

ZevLayerElement* ZevGeometryBase::CreateElement(int type)
{
    ZevLayerElement* created = nullptr;
    // With three layers where only layer 0 has the type, elements are made in 1 and 2, and layer
    // 2's is returned.
    for (int i = 0; i < GetLayerCount(); ++i) {
        ZevLayer* layer = GetLayer(i);
        if (!layer->GetLayerElementOfType(type, true)) {
            if (ZevLayerElement* element = layer->CreateLayerElementOfType(type, true))
                created = element;
        }
    }
    // Still null when no existing layer received an element, for example because each already had
    // the type or there were no layers. A new layer then takes it.
    if (!created) {
        ZevLayer* layer = GetLayer(CreateLayer());
        created = layer ? layer->CreateLayerElementOfType(type, true) : nullptr;
    }
    return created;
}

bool ZevGeometryBase::RemoveElement(int type, ZevLayerElement* element)
{
    for (int i = 0; i < GetLayerCount(); ++i) {
        ZevLayer* layer = GetLayer(i);
        // The null test matters: an empty slot also yields null, so a null element would match it
        // and be reported as removed.
        if (element && layer->GetLayerElementOfType(type, true) == element) {
            layer->SetLayerElementOfType(nullptr, type, true);
            return true;
        }
    }
    return false;
}

ZevLayerElement* ZevGeometryBase::GetElement(int type, int n)
{
    return const_cast<ZevLayerElement*>(static_cast<const ZevGeometryBase*>(this)->GetElement(type, n));
}

const ZevLayerElement* ZevGeometryBase::GetElement(int type, int n) const
{
    for (int i = 0; i < GetLayerCount(); ++i) {
        const ZevLayerElement* element = GetLayer(i)->GetLayerElementOfType(type, true);
        // n drops only on a layer that has the type, because && stops at a null element. With the
        // type in layers 0 and 2, n = 1 gives layer 2's element. A negative n gives null.
        if (element && n-- == 0)
            return element;
    }
    return nullptr;
}

int ZevGeometryBase::GetElementCount(int type) const
{
    int count = 0;
    for (int i = 0; i < GetLayerCount(); ++i)
        count += GetLayer(i)->GetLayerElementOfType(type, true) != nullptr;
    return count;
}

// ---- UV sets

ZevLayerElementUV* ZevGeometryBase::CreateElementUV(const char* name, int channel)
{
    // A name already used in any layer or channel makes the call fail before anything is added.
    if (GetElementUVByName(name))
        return nullptr;
    if (!LE::IsChannel(channel)) {
        CreateLayer();
        return nullptr;
    }
    ZevLayerElementUV* created = nullptr;
    for (int i = 0; i < GetLayerCount(); ++i) {
        ZevLayer* layer = GetLayer(i);
        if (!layer->GetUVs(channel)) {
            if (ZevLayerElement* element = layer->CreateLayerElementOfType(channel, true))
                created = static_cast<ZevLayerElementUV*>(element);
        }
    }
    if (!created) {
        ZevLayer* layer = GetLayer(CreateLayer());
        created = layer ? static_cast<ZevLayerElementUV*>(layer->CreateLayerElementOfType(channel, true)) : nullptr;
    }
    if (created)
        created->SetName(name);
    return created;
}

bool ZevGeometryBase::RemoveElementUV(ZevLayerElementUV* element)
{
    if (!element)
        return false;
    for (int i = 0; i < GetLayerCount(); ++i) {
        ZevLayer* layer = GetLayer(i);
        for (int channel = LE::kFirstChannel; channel <= LE::kLastChannel; ++channel) {
            if (layer->GetUVs(channel) == element) {
                layer->SetUVs(nullptr, channel);
                return true;
            }
        }
    }
    return false;
}

ZevLayerElementUV* ZevGeometryBase::GetElementUV(int n, int channel)
{
    return const_cast<ZevLayerElementUV*>(static_cast<const ZevGeometryBase*>(this)->GetElementUV(n, channel));
}

const ZevLayerElementUV* ZevGeometryBase::GetElementUV(int n, int channel) const
{
    if (channel != 0 && !LE::IsChannel(channel))
        return nullptr;
    // Channel 0 widens the range to every UV channel. Counting goes layer by layer, and inside a
    // layer by rising channel: with channels 14 and 16 in layer 0 and 14 in layer 1, n = 2 gives
    // layer 1's set.
    const int first = channel == 0 ? LE::kFirstChannel : channel;
    const int last = channel == 0 ? LE::kLastChannel : channel;
    for (int i = 0; i < GetLayerCount(); ++i) {
        for (int c = first; c <= last; ++c) {
            const ZevLayerElementUV* uv = GetLayer(i)->GetUVs(c);
            if (uv && n-- == 0)
                return uv;
        }
    }
    return nullptr;
}

int ZevGeometryBase::GetElementUVCount(int channel) const
{
    if (channel != 0 && !LE::IsChannel(channel))
        return 0;
    int count = 0;
    // Asks for set 0, 1, 2 and so on until none is left. Each step searches again from layer 0, so
    // callers do better to keep the result than to call this in a loop condition.
    while (GetElementUV(count, channel))
        ++count;
    return count;
}

ZevLayerElementUV* ZevGeometryBase::GetElementUVByName(const char* name)
{
    return const_cast<ZevLayerElementUV*>(static_cast<const ZevGeometryBase*>(this)->GetElementUVByName(name));
}

const ZevLayerElementUV* ZevGeometryBase::GetElementUVByName(const char* name) const
{
    // strcmp must not be given null, so a null name is replaced before the search.
    const char* wanted = name ? name : "";
    for (int i = 0; i < GetLayerCount(); ++i) {
        for (int c = LE::kFirstChannel; c <= LE::kLastChannel; ++c) {
            const ZevLayerElementUV* uv = GetLayer(i)->GetUVs(c);
            if (uv && std::strcmp(uv->GetName().Buffer(), wanted) == 0)
                return uv;
        }
    }
    return nullptr;
}

void ZevGeometryBase::GetUVSetNames(ZevStringList& names) const
{
    names.Clear();
    for (int i = 0; i < GetLayerCount(); ++i) {
        for (int c = LE::kFirstChannel; c <= LE::kLastChannel; ++c) {
            if (const ZevLayerElementUV* uv = GetLayer(i)->GetUVs(c))
                names.Add(uv->GetName().Buffer());
        }
    }
}

// ---- normals, tangents, binormals

ZevLayer* ZevGeometryBase::LayerOrAppend(int index)
{
    // A new layer goes at the end, whatever index was asked for: with 2 layers, index 5 gives a
    // new layer at index 2, and later calls have to use that index.
    ZevLayer* layer = GetLayer(index);
    return layer ? layer : GetLayer(CreateLayer());
}

void ZevGeometryBase::InitVectors(int type, int count, int layerIndex, const char* name, bool zeroed)
{
    ZevLayer* layer = LayerOrAppend(layerIndex);
    if (!layer)
        return;
    auto* element = VectorsOf(layer, type);
    if (!element) {
        element = static_cast<ZevLayerElementTemplate<ZevVector4>*>(CreateVectorElement(type, this, name));
        if (!element)
            return;
        layer->SetLayerElementOfType(element, type);
    }
    const int points = GetControlPointsCount();
    // Mapping follows from the count. With 8 points, a count of 24 means one vector per polygon
    // vertex, while 0 or 8 means one per point and a size of 8. Polygon vertices that happen to
    // equal the points in number are therefore mapped by control point.
    element->SetMappingMode(count > 0 && count != points ? LE::ByPolygonVertex : LE::ByControlPoint);
    const int size = count > 0 ? count : points;
    // Indices are dropped while the element is still in an indexed mode; once it is Direct they
    // have no meaning.
    if (element->GetReferenceMode() != LE::Direct)
        element->GetIndexArray().Clear();
    element->SetReferenceMode(LE::Direct);
    element->GetDirectArray().Clear();
    if (zeroed)
        element->GetDirectArray().SetCount(size);
    else
        element->GetDirectArray().SetCountForOverwrite(size);
}

void ZevGeometryBase::InitVectorsFrom(int type, const ZevGeometryBase* from, int layerIndex)
{
    const ZevLayer* source = from ? from->GetLayer(layerIndex) : nullptr;
    auto* other = source ? VectorsOf(const_cast<ZevLayer*>(source), type) : nullptr;
    // Checked before LayerOrAppend, so a call with nothing to copy adds no layer.
    if (!other || from == this)
        return;
    ZevLayer* layer = LayerOrAppend(layerIndex);
    if (!layer)
        return;
    auto* element = VectorsOf(layer, type);
    if (!element) {
        const char* name = type == LE::Normal ? "" : other->GetName().Buffer();
        element = static_cast<ZevLayerElementTemplate<ZevVector4>*>(CreateVectorElement(type, this, name));
        if (!element)
            return;
        layer->SetLayerElementOfType(element, type);
    }
    *element = *other;
}

void ZevGeometryBase::InitNormals(int count) { InitVectors(LE::Normal, count, 0, ""); }
void ZevGeometryBase::InitNormalsForOverwrite(int count) { InitVectors(LE::Normal, count, 0, "", false); }
void ZevGeometryBase::InitNormals(const ZevGeometryBase* from) { InitVectorsFrom(LE::Normal, from, 0); }
void ZevGeometryBase::InitTangents(int count, int layer, const char* name) { InitVectors(LE::Tangent, count, layer, name); }
void ZevGeometryBase::InitTangents(const ZevGeometryBase* from, int layer) { InitVectorsFrom(LE::Tangent, from, layer); }
void ZevGeometryBase::InitBinormals(int count, int layer, const char* name)
{
    InitVectors(LE::Binormal, count, layer, name);
}
void ZevGeometryBase::InitBinormals(const ZevGeometryBase* from, int layer)
{
    InitVectorsFrom(LE::Binormal, from, layer);
}

// Hands out a pointer to the element's own array, not a copy, so writes through it change the
// geometry. The output is set to null before the lookup, so a failed call leaves no stale pointer.
bool ZevGeometryBase::GetVectors(int type, int layer, ZevLayerElementArrayTemplate<ZevVector4>** values)
{
    if (!values)
        return false;
    *values = nullptr;
    auto* element = VectorsOf(GetLayer(layer), type);
    if (!element)
        return false;
    *values = &element->GetDirectArray();
    return true;
}

bool ZevGeometryBase::GetVectorIndices(int type, int layer, ZevLayerElementArrayTemplate<int>** indices)
{
    if (!indices)
        return false;
    *indices = nullptr;
    auto* element = VectorsOf(GetLayer(layer), type);
    // Direct vectors are found by position, so false here does not mean that the vectors are
    // missing; GetVectors tells that.
    if (!element || element->GetReferenceMode() == LE::Direct)
        return false;
    *indices = &element->GetIndexArray();
    return true;
}

bool ZevGeometryBase::GetNormals(ZevLayerElementArrayTemplate<ZevVector4>** normals)
{
    return GetVectors(LE::Normal, 0, normals);
}
bool ZevGeometryBase::GetNormalsIndices(ZevLayerElementArrayTemplate<int>** indices)
{
    return GetVectorIndices(LE::Normal, 0, indices);
}
bool ZevGeometryBase::GetTangents(ZevLayerElementArrayTemplate<ZevVector4>** tangents, int layer)
{
    return GetVectors(LE::Tangent, layer, tangents);
}
bool ZevGeometryBase::GetTangentsIndices(ZevLayerElementArrayTemplate<int>** indices, int layer)
{
    return GetVectorIndices(LE::Tangent, layer, indices);
}
bool ZevGeometryBase::GetBinormals(ZevLayerElementArrayTemplate<ZevVector4>** binormals, int layer)
{
    return GetVectors(LE::Binormal, layer, binormals);
}
bool ZevGeometryBase::GetBinormalsIndices(ZevLayerElementArrayTemplate<int>** indices, int layer)
{
    return GetVectorIndices(LE::Binormal, layer, indices);
}

// ---- whole-object operations

void ZevGeometryBase::ComputeBBox()
{
    // Unloaded content may have no points, and going on would replace the stored box with zeros.
    if (!IsContentLoaded())
        return;
    ZevDouble3 low(0.0, 0.0, 0.0);
    ZevDouble3 high(0.0, 0.0, 0.0);
    if (mControlPoints.GetCount() > 0) {
        // Starting from the opposite extremes lets the first point set both ends. The lowest
        // double is -DBL_MAX; DBL_MIN is a small positive number.
        low = ZevDouble3(DBL_MAX, DBL_MAX, DBL_MAX);
        high = ZevDouble3(-DBL_MAX, -DBL_MAX, -DBL_MAX);
        for (const ZevVector4& point : mControlPoints) {
            for (int axis = 0; axis < 3; ++axis) {
                if (point[axis] < low[axis])
                    low[axis] = point[axis];
                // Not an else, as the first point has to set low and high alike. Points (1, 5, 0)
                // and (-2, 3, 4) give low (-2, 3, 0) and high (1, 5, 4). The fourth component is
                // not used.
                if (point[axis] > high[axis])
                    high[axis] = point[axis];
            }
        }
    }
    BBoxMin.Set(low);
    BBoxMax.Set(high);
}

ZevObject& ZevGeometryBase::Copy(const ZevObject& other)
{
    // Has to come before the static_cast, which does not check that other is a ZevGeometryBase.
    if (CanCopyFrom(other)) {
        ZevLayerContainer::Copy(other);
        mControlPoints = static_cast<const ZevGeometryBase&>(other).mControlPoints;
    }
    return *this;
}

void ZevGeometryBase::Compact() { mControlPoints.Resize(mControlPoints.GetCount()); }

void ZevGeometryBase::ClearContent()
{
    // Points and layers go together, as vectors mapped by control point would not fit an emptied
    // point array. The properties are not reset.
    mControlPoints.Clear();
    ClearLayers();
}

int ZevGeometryBase::MemorySize() const
{
    int size = static_cast<int>(sizeof(ZevGeometryBase)) +
               mControlPoints.GetCount() * static_cast<int>(sizeof(ZevVector4));
    for (int i = 0; i < GetLayerCount(); ++i)
        size += GetLayer(i)->MemorySize();
    return size;
}

bool ZevGeometryBase::ContentWriteTo(ZevStream& stream) const
{
    const int count = mControlPoints.GetCount();
    // The order is point count, points, layer count, then each layer. Points are written as
    // ZevVector4 lies in memory, so a change to that type changes the format. The 64-bit cast
    // keeps the byte count from wrapping where size_t has 32 bits.
    if (!ZevContentWriteInt32(stream, count) ||
        !ZevContentWriteBytes(stream, mControlPoints.GetArray(), static_cast<uint64_t>(count) * sizeof(ZevVector4)) ||
        !ZevContentWriteInt32(stream, GetLayerCount()))
        return false;
    for (int i = 0; i < GetLayerCount(); ++i) {
        if (!GetLayer(i)->ContentWriteTo(stream))
            return false;
    }
    return true;
}

bool ZevGeometryBase::ContentReadFrom(ZevStream& stream)
{
    int32_t count = 0;
    if (!ZevContentReadInt32(stream, count))
        return false;
    bool ok = false;
    unsigned char* points = ZevContentReadBlock(stream, count, static_cast<int>(sizeof(ZevVector4)), ok);
    if (!ok)
        return false;
    const bool resized = mControlPoints.Resize(count);
    if (resized && count > 0)
        std::memcpy(static_cast<void*>(mControlPoints.GetArray()), points, static_cast<size_t>(count) * sizeof(ZevVector4));
    // Freed before the result of Resize is tested, so that a failed resize does not leak the
    // buffer.
    ZevFree(points);
    int32_t layers = 0;
    if (!resized || !ZevContentReadInt32(stream, layers) || layers < 0)
        return false;
    for (int32_t i = 0; i < layers; ++i) {
        // Layers are taken in order from 0, so one that has to be appended lands at index i, and
        // those already there are read into. A failure part way leaves the new points and earlier
        // layers in place.
        ZevLayer* layer = LayerOrAppend(i);
        if (!layer || !layer->ContentReadFrom(stream))
            return false;
    }
    return true;
}
