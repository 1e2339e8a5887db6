// The geometry half of the scene check: mesh data, layer elements and
// NURBS modes.

#include "scene/processing/zev_scene_check_utility.h"

#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/model/zev_node.h"

#include <cstdio>

namespace {

// The element prefix: the geometry's prefix and the kind's format filled
// with the element's running index.
ZevString ElementPrefix(const ZevString& prefix, const char* format, int index)
{
    // The format must hold exactly one %d, and text beyond 255 characters is cut off. Index 1 with
    // the UV format turns "Mesh(Cube) " into "Mesh(Cube) [LayerElementUV(1)]: ".
    char text[256];
    std::snprintf(text, sizeof(text), format, index);
    return prefix + text;
}

// The direct array's count; 0 without one or while it cannot be read.
int DirectCount(ZevLayerElement& element)
{
    ZevLayerElementArray* direct = element.DirectArrayOrNull();
    const int count = direct ? direct->GetCount() : 0;
    return count > 0 ? count : 0;
}

} // namespace

// An unnamed geometry held by three nodes, the first called "Cube", is labelled "Cube (3)
// references". A name of its own replaces that whole text, count included. With neither a node nor
// a name the label is empty.
ZevString ZevSceneCheckUtility::GeometryLabel(ZevGeometry& geometry)
{
    ZevString label;
    if (ZevNode* node = geometry.GetNode(0)) {
        label = node->GetName();
        const int holders = geometry.GetNodeCount();
        if (holders > 1)
            label += ZevString(" (") + ZevString(holders) + ") references";
    }
    if (geometry.GetName() && *geometry.GetName())
        label = geometry.GetName();
    return label;
}

bool ZevSceneCheckUtility::HasInvalidMeshData(ZevGeometry* geometry, const ZevString& label)
{
    // A geometry of another class returns before the message is cleared, so an earlier message is
    // still there afterwards.
    if (!geometry->IsRuntime(ZevMesh::ClassId))
        return false;
    ZevMesh& mesh = static_cast<ZevMesh&>(*geometry);
    const ZevString prefix = ZevString("Mesh(") + label + ") ";
    mMessage = "";
    bool invalid = HasInvalidLayerElements(mesh, prefix);
    // The call stands to the left of the "or", so it runs even when a fault was found before, and
    // one pass gathers the reports of all the checks.
    invalid = HasInvalidPolygonVertices(mesh, prefix) || invalid;
    // Group elements hold group numbers, not positions in a direct array.
    for (int j = 0; j < mesh.GetElementPolygonGroupCount(); ++j) {
        ZevLayerElement* group = mesh.GetElementPolygonGroup(j);
        if (!group)
            continue;
        invalid = HasInvalidLayerElementData(*group, mesh.GetPolygonCount(), "polygongroup",
                                             ElementPrefix(prefix, "[LayerElementPolygonGroup(%d)]: ", j),
                                             ReferenceForm::Any, false) ||
                  invalid;
    }
    return invalid;
}

bool ZevSceneCheckUtility::HasInvalidPolygonVertices(ZevMesh& mesh, const ZevString& prefix)
{
    const int controlPoints = mesh.GetControlPointsCount();
    const int* vertices = mesh.GetPolygonVertices();
    for (int i = 0; i < mesh.GetPolygonVertexCount(); ++i) {
        // With 8 control points the valid indices are 0 to 7. The first bad one ends the scan, so
        // a mesh gets at most one such report.
        if (vertices[i] < 0 || vertices[i] >= controlPoints) {
            Report(prefix + "[PolygonVertices]: Invalid index");
            return true;
        }
    }
    return false;
}

bool ZevSceneCheckUtility::HasInvalidLayerElements(ZevMesh& mesh, const ZevString& prefix)
{
    const int controlPoints = mesh.GetControlPointsCount();
    const int polygons = mesh.GetPolygonCount();
    const int polygonVertices = mesh.GetPolygonVertexCount();
    const int edges = mesh.GetMeshEdgeCount();
    const ZevNode* node = mesh.GetNode(0);
    // Only the first node's materials are counted. Without a node the count is 0, which switches
    // off the upper limit in the index check.
    const int materials = node ? node->GetMaterialCount() : 0;

    struct Kind {
        int type;
        const char* format;
        const char* name;
        ReferenceForm form;
    };
    // Each row gives the reference form its kind must have, and the row order is the order of the
    // reports. The format goes to ElementPrefix, so a new row needs exactly one %d in it.
    static const Kind kinds[] = {
        {ZevLayerElement::Material, "[LayerElementMaterial(%d)]: ", "material", ReferenceForm::NotDirect},
        {ZevLayerElement::Normal, "[LayerElementNormal(%d)]: ", "normals", ReferenceForm::Any},
        {ZevLayerElement::VertexColor, "[LayerElementVertexColor(%d)]: ", "vertex color", ReferenceForm::Any},
        {ZevLayerElement::UV, "[LayerElementUV(%d)]: ", "uv", ReferenceForm::Any},
        {ZevLayerElement::Tangent, "[LayerElementTangent(%d)]: ", "tangent", ReferenceForm::Any},
        {ZevLayerElement::Binormal, "[LayerElementBinormal(%d)]: ", "binormal", ReferenceForm::Any},
        {ZevLayerElement::Visibility, "[LayerElementVisibility(%d)]: ", "visibility", ReferenceForm::Any},
        {ZevLayerElement::Smoothing, "[LayerElementSmoothing(%d)]: ", "smoothing", ReferenceForm::Direct},
        {ZevLayerElement::VertexCrease, "[LayerElementVertexCrease(%d)]: ", "vertexcrease", ReferenceForm::Direct},
        {ZevLayerElement::EdgeCrease, "[LayerElementEdgeCrease(%d)]: ", "edgecrease", ReferenceForm::Direct},
        {ZevLayerElement::Hole, "[LayerElementHole(%d)]: ", "hole", ReferenceForm::Direct},
    };

    bool invalid = false;
    for (const Kind& kind : kinds) {
        const bool uv = kind.type == ZevLayerElement::UV;
        // The count and the fetch below must choose the same pair of accessors, or the index could
        // run past the count.
        const int count = uv ? mesh.GetElementUVCount(0) : mesh.GetElementCount(kind.type);
        for (int i = 0; i < count; ++i) {
            ZevLayerElement* element = uv ? mesh.GetElementUV(i, 0) : mesh.GetElement(kind.type, i);
            if (!element)
                continue;
            const bool material = kind.type == ZevLayerElement::Material;
            // Materials index the node's materials: their direct array may be empty.
            const int expected =
                material ? materials
                         : ExpectedCount(element->GetMappingMode(), controlPoints, polygonVertices, polygons, edges, 1);
            // Material indices are held to the node's material count alone: with 2 materials, 0
            // and 1 pass and 2 is reported. The other kinds are bound by their direct array as
            // well.
            invalid = HasInvalidLayerElementData(*element, expected, kind.name, ElementPrefix(prefix, kind.format, i),
                                                 kind.form, !material) ||
                      invalid;
        }
    }
    return invalid;
}

// Checks the modes first, then the data they describe: the array length for direct elements, the
// range of the indices for the others. True means a fault was found.
bool ZevSceneCheckUtility::HasInvalidLayerElementData(ZevLayerElement& element, int expectedCount, const char* name,
                                                      const ZevString& prefix, ReferenceForm form,
                                                      bool boundByDirectArray)
{
    const int mapping = element.GetMappingMode();
    // A bad mapping mode is noted but does not end the check, so faults in the reference mode are
    // still reported.
    bool invalid = !ValidateMappingMode(mapping, prefix);
    if (mapping == ZevLayerElement::None)
        return invalid;
    const int reference = element.GetReferenceMode();
    const bool referenceValid = ValidateReferenceMode(reference, prefix);
    invalid = invalid || !referenceValid;

    // A reference mode outside the valid range also ends here for kinds that must be direct, so
    // such an element gets two reports.
    if (form == ReferenceForm::Direct && reference != ZevLayerElement::Direct) {
        Report(prefix + "Reference mode is not eDirect");
        return true;
    }
    if (form == ReferenceForm::NotDirect && reference == ZevLayerElement::Direct) {
        Report(prefix + "Reference mode is not eIndexToDirect");
        return true;
    }
    const int directCount = DirectCount(element);
    if (reference == ZevLayerElement::Direct) {
        // An empty direct array passes, and so does one longer than needed. With 24 entries
        // expected, counts of 0, 24 and 30 are accepted and 10 is reported.
        if (directCount == 0 || directCount >= expectedCount)
            return invalid;
        Report(prefix + "Reference mode eDirect but " + name + " DirectArray.Count (" + ZevString(directCount) +
               ") < expected count (" + ZevString(expectedCount) + ")");
        return true;
    }
    // An unknown reference mode does not say how the index array is to be read, so the indices are
    // left unchecked.
    if (!referenceValid)
        return invalid;

    ZevLayerElementArrayTemplate<int>* indexArray = element.IndexArrayOrNull();
    const int indexCount = indexArray ? indexArray->GetCount() : 0;
    // Read access is asked for only when there are indices. From here on a successful lock has to
    // reach the Release below, so the loop must not return early.
    int* indices = indexCount > 0 ? indexArray->GetLocked(ZevLayerElementArray::LockRead) : nullptr;
    if (!indices)
        return invalid;
    // For these three mappings an index of -1 is accepted; for the others the lowest valid index
    // is 0.
    const int lowest = mapping == ZevLayerElement::ByPolygonVertex || mapping == ZevLayerElement::ByPolygon ||
                               mapping == ZevLayerElement::ByEdge
                           ? -1
                           : 0;
    for (int i = 0; i < indexCount; ++i) {
        const int index = indices[i];
        // An expected count of 0 sets no limit, but the direct array's count does even at 0, so
        // index 0 into an empty array is outside. With 24 expected and 4 direct entries, a bound
        // element accepts 3 and refuses 4.
        const bool outside = index < lowest || (expectedCount > 0 && index >= expectedCount) ||
                             (boundByDirectArray && index >= directCount);
        if (outside) {
            Report(prefix + "Invalid index");
            invalid = true;
            // One bad index is enough for the report; leaving by break still releases the array.
            break;
        }
    }
    indexArray->Release(&indices);
    return invalid;
}

// Works as the mesh check does: another class returns false with the message untouched, and all
// three modes are tested even after one has failed.
bool ZevSceneCheckUtility::HasInvalidNurbsData(ZevGeometry* geometry, const ZevString& label)
{
    if (!geometry->IsRuntime(ZevNurbs::ClassId))
        return false;
    ZevNurbs& nurbs = static_cast<ZevNurbs&>(*geometry);
    const ZevString prefix = ZevString("Nurbs(") + label + ") ";
    mMessage = "";
    bool invalid = !ValidateSurfaceMode(nurbs.GetSurfaceMode(), prefix);
    invalid = !ValidateNurbsType(static_cast<int>(nurbs.GetNurbsUType()), "U", prefix) || invalid;
    invalid = !ValidateNurbsType(static_cast<int>(nurbs.GetNurbsVType()), "V", prefix) || invalid;
    return invalid;
}

// The validators compare unsigned: a negative value is out of range.

bool ZevSceneCheckUtility::ValidateMappingMode(int mode, const ZevString& prefix)
{
    // Accepts 0 up to AllSame with one comparison. With a 32-bit unsigned, -1 becomes 4294967295
    // and fails.
    if (static_cast<unsigned>(mode) <= ZevLayerElement::AllSame)
        return true;
    Report(prefix + "Invalid mapping mode(" + ZevString(mode) + ")");
    return false;
}

bool ZevSceneCheckUtility::ValidateReferenceMode(int mode, const ZevString& prefix)
{
    if (static_cast<unsigned>(mode) <= ZevLayerElement::IndexToDirect)
        return true;
    Report(prefix + "Invalid reference mode(" + ZevString(mode) + ")");
    return false;
}

bool ZevSceneCheckUtility::ValidateSurfaceMode(int mode, const ZevString& prefix)
{
    // Modes 0 to 4 pass; 5 and -1 are both reported, with the signed value in the text.
    if (static_cast<unsigned>(mode) <= 4)
        return true;
    Report(prefix + "Invalid surface mode(" + ZevString(mode) + ")");
    return false;
}

bool ZevSceneCheckUtility::ValidateNurbsType(int type, const char* letter, const ZevString& prefix)
{
    // Types 0 to 2 pass. The letter serves the message only: type 3 in the U direction reads
    // "Invalid NURBS U type (3)".
    if (static_cast<unsigned>(type) <= 2)
        return true;
    Report(prefix + "Invalid NURBS " + letter + " type (" + ZevString(type) + ")");
    return false;
}
