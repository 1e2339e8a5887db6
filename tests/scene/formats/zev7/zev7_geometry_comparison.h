/*
 * Compares the attributes of an expected node with those of an actual one and appends a line of
 * text to a shared list for each difference found, so an unchanged list means a match.
 * Zev7CompareNodeAttributes pairs attributes by index, and Zev7CompareAttribute checks their kind
 * before going on to control points, layers and the data of the particular geometry. Counts are
 * compared before the contents they bound, and a mismatch there ends that part, because the loops
 * index both sides with the expected side's count. The options relax single checks where a file
 * form cannot keep a value.
 */
#pragma once

// The part of the round-trip comparison that looks at what a node
// carries: its attributes' kinds, the geometry's control points, polygons,
// edges, surface grids, curves and lines, and every layer element with
// its modes and arrays.

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_container.h"
#include "scene/geometry/zev_line.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs_curve.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_patch.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"

#include <cmath>
#include <string>
#include <vector>

// With every flag false the comparison is at its strictest. The functions below consult
// vectorWDropped for four-component layer elements and nullStandsForNone for the attribute count.
struct Zev7ComparisonOptions {
    // Files before ZEV201400 carry no w of normals, binormals, tangents.
    bool vectorWDropped = false;
    // Kinds left out: what a file form cannot hold, or what its reader
    // does not read. Blend shapes with their channels and shapes.
    bool blendShapesSkipped = false;
    // Node materials with their textures and implementations.
    bool materialsSkipped = false;
    // Animation stacks, their layers and curves.
    bool animationSkipped = false;
    // Characters and constraints.
    bool rigsSkipped = false;
    // Skins keep their accuracy and clusters but not their skinning type
    // and blend weights.
    bool skinBlendingSkipped = false;
    // A node without attribute may come back with a null.
    bool nullStandsForNone = false;
    // Keys before key version 4006 keep no time-independent tangent bit.
    bool timeIndependentTangentsDropped = false;
};

inline void Zev7CompareValue(double expected, double actual, const std::string& what,
                             std::vector<std::string>& differences)
{
    // The tolerance is absolute, not relative: for values around 1e9, neighbouring doubles lie
    // further apart than 1e-9, so there it amounts to exact equality. std::to_string prints six
    // decimals, so a reported pair can look identical although it differs further down.
    if (std::fabs(expected - actual) > 1e-9)
        differences.push_back(what + ": " + std::to_string(actual) + " for " + std::to_string(expected));
}

inline void Zev7CompareControlPoints(const ZevGeometryBase& expected, const ZevGeometryBase& actual,
                                     const std::string& path, std::vector<std::string>& differences)
{
    // The loop below reads both geometries up to the expected count, so unequal counts must stop
    // here.
    if (expected.GetControlPointsCount() != actual.GetControlPointsCount()) {
        differences.push_back(path + ": control point count " + std::to_string(actual.GetControlPointsCount()));
        return;
    }
    for (int i = 0; i < expected.GetControlPointsCount(); ++i) {
        const ZevVector4 a = expected.GetControlPointAt(i);
        const ZevVector4 b = actual.GetControlPointAt(i);
        // The fourth component counts as well: a point written with w 0 and read back with w 1 is
        // a difference, whatever vectorWDropped says.
        for (int c = 0; c < 4; ++c)
            Zev7CompareValue(a[c], b[c], path + ": point " + std::to_string(i), differences);
    }
}

// Arrays of the element kinds compared value by value (w of 4-D vectors
// optionally as 0).
template <typename T>
void Zev7CompareElementArrays(ZevLayerElementTemplate<T>& expected, ZevLayerElementTemplate<T>& actual,
                              const std::string& what, const Zev7ComparisonOptions& options,
                              std::vector<std::string>& differences)
{
    // Differences in modes, name or index array are recorded without returning, so one element can
    // add several lines and its direct array is still examined.
    if (expected.GetMappingMode() != actual.GetMappingMode())
        differences.push_back(what + ": mapping " + std::to_string(actual.GetMappingMode()));
    if (expected.GetReferenceMode() != actual.GetReferenceMode())
        differences.push_back(what + ": reference " + std::to_string(actual.GetReferenceMode()));
    // Wrapping one side in std::string makes this compare characters instead of buffer addresses.
    if (std::string(expected.GetName().Buffer()) != actual.GetName().Buffer())
        differences.push_back(what + ": name " + actual.GetName().Buffer());
    if (!expected.GetIndexArray().IsEqual(actual.GetIndexArray()))
        differences.push_back(what + ": index array");
    // Four-component vectors go value by value for two reasons: they get the tolerance of
    // Zev7CompareValue, and their w can be treated apart from x, y and z.
    if constexpr (std::is_same_v<T, ZevVector4>) {
        auto& a = expected.GetDirectArray();
        auto& b = actual.GetDirectArray();
        if (a.GetCount() != b.GetCount()) {
            differences.push_back(what + ": direct count " + std::to_string(b.GetCount()));
            return;
        }
        for (int i = 0; i < a.GetCount(); ++i) {
            const ZevVector4 x = a.GetAt(i);
            const ZevVector4 y = b.GetAt(i);
            // When w was dropped, the expected w is replaced by 0 instead of being skipped, so the
            // actual w still has to be 0. An expected (0, 1, 0, 1) then matches (0, 1, 0, 0) but
            // not (0, 1, 0, 1).
            for (int c = 0; c < 4; ++c)
                Zev7CompareValue(c == 3 && options.vectorWDropped ? 0.0 : x[c], y[c],
                                 what + ": direct " + std::to_string(i), differences);
        }
    } else if constexpr (!std::is_same_v<T, void*>) {
        // Other value types rely on the array's own IsEqual. Elements of void* enter neither
        // branch, since their direct entries are pointers and two scenes hold different objects;
        // their modes, name and index array have been compared by now.
        if (!expected.GetDirectArray().IsEqual(actual.GetDirectArray()))
            differences.push_back(what + ": direct array");
    }
}

// Handles one element type of one layer, where either side may have no element. T has to be the
// value type that belongs to the requested element type, because the casts below are static and
// check nothing at run time.
template <typename T>
void Zev7CompareElementSlot(ZevLayerElement* expected, ZevLayerElement* actual, const std::string& what,
                            const Zev7ComparisonOptions& options, std::vector<std::string>& differences)
{
    if (!expected || !actual) {
        // At least one side is null here, so the pointers are equal exactly when both are, and two
        // absent elements count as a match.
        if (expected != actual)
            differences.push_back(what + (expected ? ": missing" : ": unexpected"));
        return;
    }
    Zev7CompareElementArrays(*static_cast<ZevLayerElementTemplate<T>*>(expected),
                             *static_cast<ZevLayerElementTemplate<T>*>(actual), what, options, differences);
}

inline void Zev7CompareLayers(ZevLayerContainer& expected, ZevLayerContainer& actual, const std::string& path,
                              const Zev7ComparisonOptions& options, std::vector<std::string>& differences)
{
    // Layers are paired by index, and both sides are fetched with the expected count, so a
    // different count ends the comparison of layers.
    if (expected.GetLayerCount() != actual.GetLayerCount()) {
        differences.push_back(path + ": layer count " + std::to_string(actual.GetLayerCount()));
        return;
    }
    using LE = ZevLayerElement;
    for (int i = 0; i < expected.GetLayerCount(); ++i) {
        ZevLayer* a = expected.GetLayer(i);
        ZevLayer* b = actual.GetLayer(i);
        const std::string at = path + ": layer " + std::to_string(i) + " ";
        // The name tables are indexed from zero while these element types start at one, hence type
        // - 1. Types are grouped by their value type, which the template argument must match.
        for (int type : {LE::Normal, LE::Binormal, LE::Tangent})
            Zev7CompareElementSlot<ZevVector4>(a->GetLayerElementOfType(type), b->GetLayerElementOfType(type),
                                               at + LE::ElementNames[type - 1], options, differences);
        // Material references come from the node's materials: indices only.
        Zev7CompareElementSlot<void*>(a->GetLayerElementOfType(LE::Material), b->GetLayerElementOfType(LE::Material),
                                      at + "materials", options, differences);
        for (int type : {LE::PolygonGroup, LE::Smoothing})
            Zev7CompareElementSlot<int>(a->GetLayerElementOfType(type), b->GetLayerElementOfType(type),
                                        at + LE::ElementNames[type - 1], options, differences);
        Zev7CompareElementSlot<ZevColor>(a->GetLayerElementOfType(LE::VertexColor),
                                         b->GetLayerElementOfType(LE::VertexColor), at + "colors", options,
                                         differences);
        for (int type : {LE::VertexCrease, LE::EdgeCrease})
            Zev7CompareElementSlot<double>(a->GetLayerElementOfType(type), b->GetLayerElementOfType(type),
                                           at + LE::ElementNames[type - 1], options, differences);
        for (int type : {LE::Hole, LE::Visibility})
            Zev7CompareElementSlot<bool>(a->GetLayerElementOfType(type), b->GetLayerElementOfType(type),
                                         at + LE::ElementNames[type - 1], options, differences);
        // The texture channels form a closed range, so the last one is included. For each channel,
        // the call with true fetches the UV element and the call without it fetches the texture
        // element, which are separate slots.
        for (int channel = LE::kFirstChannel; channel <= LE::kLastChannel; ++channel) {
            Zev7CompareElementSlot<ZevVector2>(a->GetLayerElementOfType(channel, true),
                                               b->GetLayerElementOfType(channel, true),
                                               at + LE::UVElementNames[channel - LE::kFirstChannel], options,
                                               differences);
            // For textures it matters only whether both sides have an element or both lack one;
            // modes and contents are not looked into.
            if ((a->GetLayerElementOfType(channel) == nullptr) != (b->GetLayerElementOfType(channel) == nullptr))
                differences.push_back(at + LE::TextureElementNames[channel - LE::kFirstChannel]);
        }
    }
}

// One template serves ZevNurbs and ZevNurbsSurface, which offer the same getters for counts,
// orders, types and knots.
template <typename Surface>
void Zev7CompareSurfaceGrid(Surface& a, Surface& b, const std::string& path, std::vector<std::string>& differences)
{
    // Sizes, orders and types must agree before the knots are read, since the knot loops index
    // both surfaces with the counts of the first.
    if (a.GetUCount() != b.GetUCount() || a.GetVCount() != b.GetVCount() || a.GetUOrder() != b.GetUOrder() ||
        a.GetVOrder() != b.GetVOrder() || a.GetNurbsUType() != b.GetNurbsUType() ||
        a.GetNurbsVType() != b.GetNurbsVType()) {
        differences.push_back(path + ": grid");
        return;
    }
    for (int i = 0; i < a.GetUKnotCount(); ++i)
        Zev7CompareValue(a.GetUKnotVector()[i], b.GetUKnotVector()[i], path + ": U knot", differences);
    for (int i = 0; i < a.GetVKnotCount(); ++i)
        Zev7CompareValue(a.GetVKnotVector()[i], b.GetVKnotVector()[i], path + ": V knot", differences);
}

// Compares one pair of attributes from the general to the particular. Kind and class come first,
// then control points and layers where the attribute has them, then the branch for the concrete
// geometry class.
inline void Zev7CompareAttribute(ZevNodeAttribute* a, ZevNodeAttribute* b, const std::string& path,
                                 const Zev7ComparisonOptions& options, std::vector<std::string>& differences)
{
    if (!a || !b) {
        if (a != b)
            differences.push_back(path + ": attribute presence");
        return;
    }
    // This check protects the rest of the function: the casts of b further down are dereferenced
    // without a null test and rely on b being of the same class as a. A differing type name, by
    // contrast, is only noted below.
    if (a->GetAttributeType() != b->GetAttributeType() ||
        std::string(a->GetClassId().GetName()) != b->GetClassId().GetName()) {
        differences.push_back(path + ": attribute " + b->GetClassId().GetName());
        return;
    }
    if (std::string(a->GetTypeName()) != b->GetTypeName())
        differences.push_back(path + ": type name " + b->GetTypeName());
    // An attribute that is not a geometry has nothing more to compare here, so kind, class and
    // type name decide for it.
    const ZevGeometryBase* geometry = ZevGeometryBase::Cast(a);
    if (!geometry)
        return;
    Zev7CompareControlPoints(*geometry, *ZevGeometryBase::Cast(b), path, differences);
    if (ZevLayerContainer::Cast(a))
        Zev7CompareLayers(*ZevLayerContainer::Cast(a), *ZevLayerContainer::Cast(b), path, options, differences);
    if (ZevMesh* mesh = ZevMesh::Cast(a)) {
        ZevMesh* other = ZevMesh::Cast(b);
        // Both totals must match before the loops, which run over the sizes and the flat vertex
        // list of both meshes. Sizes and vertices together fix each polygon: the list 0 1 2 2 3 4
        // 5 with sizes 3 and 4 can be split in one way.
        if (mesh->GetPolygonCount() != other->GetPolygonCount() ||
            mesh->GetPolygonVertexCount() != other->GetPolygonVertexCount()) {
            differences.push_back(path + ": polygon counts");
            return;
        }
        for (int p = 0; p < mesh->GetPolygonCount(); ++p)
            if (mesh->GetPolygonSize(p) != other->GetPolygonSize(p))
                differences.push_back(path + ": polygon size " + std::to_string(p));
        for (int v = 0; v < mesh->GetPolygonVertexCount(); ++v)
            if (mesh->GetPolygonVertices()[v] != other->GetPolygonVertices()[v])
                differences.push_back(path + ": polygon vertex " + std::to_string(v));
        // Edges are compared by number; their end points are not.
        if (mesh->GetMeshEdgeCount() != other->GetMeshEdgeCount())
            differences.push_back(path + ": edge count");
    } else if (ZevNurbs* nurbs = ZevNurbs::Cast(a)) {
        Zev7CompareSurfaceGrid(*nurbs, *ZevNurbs::Cast(b), path, differences);
    } else if (ZevNurbsSurface* surface = ZevNurbsSurface::Cast(a)) {
        Zev7CompareSurfaceGrid(*surface, *ZevNurbsSurface::Cast(b), path, differences);
    } else if (ZevPatch* patch = ZevPatch::Cast(a)) {
        ZevPatch* other = ZevPatch::Cast(b);
        // Control points were compared above, so this branch only adds settings of the grid that
        // the points do not show.
        if (patch->GetUCount() != other->GetUCount() || patch->GetPatchUType() != other->GetPatchUType() ||
            patch->GetVClosed() != other->GetVClosed() || patch->GetUCappedTop() != other->GetUCappedTop())
            differences.push_back(path + ": patch");
    } else if (ZevNurbsCurve* curve = ZevNurbsCurve::Cast(a)) {
        ZevNurbsCurve* other = ZevNurbsCurve::Cast(b);
        // The knots are compared only once the counts agree, because the loop reads the other
        // curve's knots with this curve's count.
        if (curve->GetOrder() != other->GetOrder() || curve->GetForm() != other->GetForm() ||
            curve->GetKnotCount() != other->GetKnotCount())
            differences.push_back(path + ": curve");
        else
            for (int i = 0; i < curve->GetKnotCount(); ++i)
                Zev7CompareValue(curve->GetKnotVector()[i], other->GetKnotVector()[i], path + ": knot", differences);
    } else if (ZevLine* line = ZevLine::Cast(a)) {
        ZevLine* other = ZevLine::Cast(b);
        // The index array and the end point array have separate lengths, and either one being
        // different would let a loop below run past the other line's data.
        if (line->GetIndexArraySize() != other->GetIndexArraySize() ||
            line->GetEndPointCount() != other->GetEndPointCount()) {
            differences.push_back(path + ": line indices");
            return;
        }
        for (int i = 0; i < line->GetIndexArraySize(); ++i)
            if (line->GetPointIndexAt(i) != other->GetPointIndexAt(i))
                differences.push_back(path + ": line index " + std::to_string(i));
        for (int i = 0; i < line->GetEndPointCount(); ++i)
            if (line->GetEndPointAt(i) != other->GetEndPointAt(i))
                differences.push_back(path + ": line end " + std::to_string(i));
    }
}

inline void Zev7CompareNodeAttributes(ZevNode* expected, ZevNode* actual, const std::string& path,
                                      const Zev7ComparisonOptions& options, std::vector<std::string>& differences)
{
    // The exception is narrow and works in one direction: the expected node has no attribute and
    // the actual one has exactly one, of type eNull. An expected null that went missing is still
    // reported as a count difference.
    if (options.nullStandsForNone && expected->GetNodeAttributeCount() == 0 &&
        actual->GetNodeAttributeCount() == 1 &&
        actual->GetNodeAttributeByIndex(0)->GetAttributeType() == ZevNodeAttribute::eNull)
        return;
    if (expected->GetNodeAttributeCount() != actual->GetNodeAttributeCount()) {
        differences.push_back(path + ": attribute count " + std::to_string(actual->GetNodeAttributeCount()));
        return;
    }
    // Attributes of a node are matched by position and share the node's path, so the same
    // attributes in another order are reported as differences.
    for (int i = 0; i < expected->GetNodeAttributeCount(); ++i)
        Zev7CompareAttribute(expected->GetNodeAttributeByIndex(i), actual->GetNodeAttributeByIndex(i), path,
                             options, differences);
}
