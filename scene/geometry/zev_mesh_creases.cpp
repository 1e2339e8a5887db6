// Edge and vertex creases and polygon holes: direct per-item values on the
// first layer that holds each element.

#include "scene/geometry/zev_mesh.h"

#include "scene/geometry/zev_layer.h"

namespace {

using LE = ZevLayerElement;

// Reads and writes crease values and polygon hole flags, singly or as whole arrays. Each public
// method asks DirectElement for the element of its type and mapping, then hands it to a template
// helper that does the bounds checks and the copying. A null element passes through the helpers as
// a missing array, which gives a default value or false. None of these calls creates an element or
// changes the length of its array, so both must be set up beforehand.
template <typename T>
ZevLayerElementArrayTemplate<T>* DirectValues(ZevLayerElement* element)
{
    // The cast is unchecked, so T has to be the value type of the element asked for: double for
    // creases, bool for holes.
    return element ? &static_cast<ZevLayerElementTemplate<T>*>(element)->GetDirectArray() : nullptr;
}

// The default T() stands for a missing value, so a caller cannot tell an absent crease from a
// stored 0.0, or an absent flag from false.
template <typename T>
T ValueAt(ZevLayerElement* element, int item, int limit)
{
    ZevLayerElementArrayTemplate<T>* values = DirectValues<T>(element);
    if (!values || item < 0 || item >= limit || item >= values->GetCount())
        return T();
    return values->GetAt(item);
}

template <typename T>
bool ArrayOf(ZevLayerElement* element, ZevLayerElementArrayTemplate<T>** out)
{
    if (!out)
        return false;
    *out = DirectValues<T>(element);
    // The output is overwritten even on failure, when it becomes null.
    return *out != nullptr;
}

template <typename T>
bool StoreAt(ZevLayerElement* element, int item, int limit, T value)
{
    ZevLayerElementArrayTemplate<T>* values = DirectValues<T>(element);
    // The limit is the mesh's own item count and is tested apart from the array length. With 12
    // edges but 8 stored values, edge 9 passes here and is refused by the count below.
    if (!values || item < 0 || item >= limit)
        return false;
    const int count = values->GetCount();
    if (count <= 0 || item >= count)
        return false;
    values->SetAt(item, value);
    return values->GetStatus() == ZevLayerElementArray::Success;
}

template <typename T>
bool StoreAll(ZevLayerElement* element, const ZevArray<T>* given)
{
    ZevLayerElementArrayTemplate<T>* values = DirectValues<T>(element);
    if (!values || !given)
        return false;
    const int count = values->GetCount();
    if (count <= 0)
        return false;
    // Never read past the caller's array.
    const int n = count < given->GetCount() ? count : given->GetCount();
    // A shorter input is accepted: with 8 stored values and 5 given, 0 to 4 are written, 5 to 7
    // keep their values and the result is true.
    for (int i = 0; i < n; ++i)
        values->SetAt(i, (*given)[i]);
    return true;
}

} // namespace

// Both modes must match exactly. An element of the right type with another mapping or with indexed
// values is treated as absent, since its slots would not line up with item numbers.
ZevLayerElement* ZevMesh::DirectElement(int type, int mapping)
{
    ZevLayer* layer = GetLayer(0, type);
    ZevLayerElement* element = layer ? layer->GetLayerElementOfType(type) : nullptr;
    if (!element || element->GetMappingMode() != mapping || element->GetReferenceMode() != LE::Direct)
        return nullptr;
    return element;
}

double ZevMesh::GetEdgeCreaseInfo(int edge)
{
    // The limit is the length of mEdgeArray, so edges have to be built or set before creases can
    // be read or stored by number.
    return ValueAt<double>(DirectElement(LE::EdgeCrease, LE::ByEdge), edge, mEdgeArray.GetCount());
}

bool ZevMesh::GetEdgeCreaseInfoArray(ZevLayerElementArrayTemplate<double>** values)
{
    return ArrayOf(DirectElement(LE::EdgeCrease, LE::ByEdge), values);
}

bool ZevMesh::SetEdgeCreaseInfo(int edge, double value)
{
    return StoreAt(DirectElement(LE::EdgeCrease, LE::ByEdge), edge, mEdgeArray.GetCount(), value);
}

bool ZevMesh::SetEdgeCreaseInfoArray(const ZevArray<double>* values)
{
    return StoreAll(DirectElement(LE::EdgeCrease, LE::ByEdge), values);
}

double ZevMesh::GetVertexCreaseInfo(int controlPoint)
{
    return ValueAt<double>(DirectElement(LE::VertexCrease, LE::ByControlPoint), controlPoint, GetControlPointsCount());
}

bool ZevMesh::GetVertexCreaseInfoArray(ZevLayerElementArrayTemplate<double>** values)
{
    return ArrayOf(DirectElement(LE::VertexCrease, LE::ByControlPoint), values);
}

bool ZevMesh::SetVertexCreaseInfo(int controlPoint, double value)
{
    return StoreAt(DirectElement(LE::VertexCrease, LE::ByControlPoint), controlPoint, GetControlPointsCount(), value);
}

bool ZevMesh::SetVertexCreaseInfoArray(const ZevArray<double>* values)
{
    return StoreAll(DirectElement(LE::VertexCrease, LE::ByControlPoint), values);
}

bool ZevMesh::GetPolygonHoleInfo(int polygon)
{
    return ValueAt<bool>(DirectElement(LE::Hole, LE::ByPolygon), polygon, mPolygons.GetCount());
}

bool ZevMesh::GetPolygonHoleInfoArray(ZevLayerElementArrayTemplate<bool>** flags)
{
    return ArrayOf(DirectElement(LE::Hole, LE::ByPolygon), flags);
}

bool ZevMesh::SetPolygonHoleInfo(int polygon, bool hole)
{
    return StoreAt(DirectElement(LE::Hole, LE::ByPolygon), polygon, mPolygons.GetCount(), hole);
}

bool ZevMesh::SetPolygonHoleInfoArray(const ZevArray<bool>* flags)
{
    return StoreAll(DirectElement(LE::Hole, LE::ByPolygon), flags);
}
