// Meshes as "geometry": positions, the layer elements' direct arrays as
// sources, "vertices" and one polygon group per material, with index lists
// that follow each element's mapping and reference modes.

#include "scene/formats/collada/collada_file_writer.h"

#include "scene/formats/collada/collada_sources.h"
#include "scene/formats/collada/collada_text_builder.h"

#include "scene/core/zev_xml_text.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_polygon_materials.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_node.h"

#include <cstring>

namespace {

// The direct array of a layer element as plain values; false when the
// array's type is not T's.
template <typename T>
bool ColladaCopyDirectArray(ZevLayerElementArrayTemplate<T>& direct, ZevArray<T>& values)
{
    values.Clear();
    if (direct.GetDataType() != ZevLayerElementArrayTemplate<T>::kValueType)
        return false;
    const int count = direct.GetCount();
    for (int i = 0; i < count; ++i)
        values.Add(direct.GetAt(i));
    return true;
}

// The direct array's values in place under a read lock, for one call;
// a copy where the lock is refused. False when the array's type is not T's.
template <typename T, typename Use>
bool ColladaWithDirectValues(ZevLayerElementArrayTemplate<T>& direct, Use use)
{
    if (direct.GetDataType() != ZevLayerElementArrayTemplate<T>::kValueType)
        return false;
    const int count = direct.GetCount();
    if (T* values = direct.GetLocked(ZevLayerElementArray::LockRead)) {
        use(static_cast<const T*>(values), count);
        direct.Release(&values);
        return true;
    }
    ZevArray<T> copy;
    ColladaCopyDirectArray(direct, copy);
    use(copy.GetArray(), copy.GetCount());
    return true;
}

// Whether the element's index lists read only inside its arrays.
template <typename Element>
bool ColladaElementIndicesFit(Element* element, int polygonVertexCount, int controlPointCount)
{
    if (!element)
        return true;
    const int directCount = element->GetDirectArray().GetCount();
    const int mapping = element->GetMappingMode();
    const int reference = element->GetReferenceMode();
    if (mapping == ZevLayerElement::ByControlPoint)
        return reference != ZevLayerElement::Direct || directCount >= controlPointCount;
    if (mapping != ZevLayerElement::ByPolygonVertex)
        return true;
    if (reference == ZevLayerElement::Direct)
        return directCount >= polygonVertexCount;
    auto& indices = element->GetIndexArray();
    if (indices.GetCount() < polygonVertexCount)
        return false;
    for (int i = 0; i < polygonVertexCount; ++i) {
        const int index = indices.GetAt(i);
        if (index < 0 || index >= directCount)
            return false;
    }
    return true;
}

// The index a polygon vertex reads from a source of the element.
template <typename Element>
int ColladaPolygonVertexIndex(Element* element, int polygonVertex)
{
    if (element->GetReferenceMode() == ZevLayerElement::Direct)
        return polygonVertex;
    return element->GetIndexArray().GetAt(polygonVertex);
}

void ColladaAppendIndex(ColladaTextBuilder& text, int index) { text.AppendAfterBlank(index); }

} // namespace

xmlNode* ColladaFileWriter::ExportGeometry(ZevNode* node)
{
    const ZevString name = node->GetNameAsString();
    xmlNode* geometry = xmlNewNode(nullptr, ZevXmlText("geometry"));
    ColladaSupport::SetAttribute(geometry, "id", (name + "-lib").Buffer());
    ColladaSupport::SetAttribute(geometry, "name", (name + "Mesh").Buffer());
    xmlNode* mesh = ExportMesh(node);
    if (!mesh) {
        xmlFreeNode(geometry);
        return nullptr;
    }
    xmlAddChild(geometry, mesh);
    AddToLibrary(mGeometries, geometry);
    return geometry;
}

bool ColladaFileWriter::CheckMeshIndices(ZevMesh* mesh, const ZevString& owner)
{
    const int controlPoints = mesh->GetControlPointsCount();
    const int polygonVertices = mesh->GetPolygonVertexCount();
    bool fits = true;
    const int* vertices = mesh->GetPolygonVertices();
    for (int i = 0; i < polygonVertices && fits; ++i)
        fits = vertices[i] >= 0 && vertices[i] < controlPoints;
    for (int p = 0; p < mesh->GetPolygonCount() && fits; ++p) {
        const int first = mesh->GetPolygonVertexIndex(p);
        fits = first >= 0 && first + mesh->GetPolygonSize(p) <= polygonVertices;
    }
    for (int n = 0; n < mesh->GetLayerCount() && fits; ++n) {
        ZevLayer* layer = mesh->GetLayer(n);
        fits = ColladaElementIndicesFit(layer->GetNormals(), polygonVertices, controlPoints) &&
               ColladaElementIndicesFit(layer->GetUVs(), polygonVertices, controlPoints) &&
               ColladaElementIndicesFit(layer->GetVertexColors(), polygonVertices, controlPoints);
    }
    if (!fits)
        ReportError(ZevString("Mesh indices out of range for node ") + owner + ": the geometry is not written");
    return fits;
}

xmlNode* ColladaFileWriter::ExportMesh(ZevNode* node)
{
    const ZevString name = node->GetNameAsString();
    ZevMesh* mesh = node->GetMesh();
    if (!mesh) {
        ReportError(ZevString("Could not get mesh for node ") + name);
        return nullptr;
    }
    if (!CheckMeshIndices(mesh, name))
        return nullptr;
    xmlNode* meshElement = xmlNewNode(nullptr, ZevXmlText("mesh"));
    if (!ExportPositionSource(meshElement, mesh, name) || !ExportLayerElementSources(meshElement, mesh, name) ||
        !ExportVertices(meshElement, mesh, name)) {
        xmlFreeNode(meshElement);
        return nullptr;
    }
    ZevLayer* layer = mesh->GetLayer(0);
    if (ZevLayerElementTexture* textures = layer ? layer->GetTextures(ZevLayerElement::TextureDiffuse) : nullptr) {
        const int count = textures->GetDirectArray().GetCount();
        for (int i = 0; i < count; ++i) {
            auto* object = static_cast<ZevObject*>(textures->GetDirectArray().GetAt(i));
            if (!HasOwnTextureMaterial(object, mesh))
                continue;
            ExportPolygons(meshElement, mesh, object->GetNameAsString() + "-diffuse-Material", 0, name, false);
        }
    }
    const int materialCount = node->GetMaterialCount();
    if (!layer || !layer->GetMaterials() || materialCount == 0) {
        ExportPolygons(meshElement, mesh, ZevString(), 0, name, false);
    } else {
        for (int i = 0; i < materialCount; ++i) {
            ZevSurfaceMaterial* material = node->GetMaterial(i);
            ExportPolygons(meshElement, mesh, material ? material->GetNameAsString() : ZevString(), i, name, false);
            if (material)
                ExportMaterial(material);
        }
        // Polygons whose index names none of the materials are kept too.
        ExportPolygons(meshElement, mesh, ZevString(), -1, name, false);
    }
    mSuccess = ExportMeshTextures(mesh);
    if (!mSuccess) {
        xmlFreeNode(meshElement);
        return nullptr;
    }
    int clusters = 0;
    for (int i = 0; i < mesh->GetDeformerCount(ZevDeformer::eSkin); ++i) {
        if (auto* skin = static_cast<ZevSkin*>(mesh->GetDeformer(i, ZevDeformer::eSkin)))
            clusters += skin->GetClusterCount();
    }
    if (clusters > 0) {
        mSuccess = ExportSkinController(mesh);
        if (mSuccess && mesh->GetShapeCount() > 0)
            mSuccess = ExportMorphController(mesh);
    } else if (mesh->GetShapeCount() > 0) {
        mSuccess = ExportMorphController(mesh);
    }
    if (!mSuccess) {
        xmlFreeNode(meshElement);
        return nullptr;
    }
    return meshElement;
}

xmlNode* ColladaFileWriter::ExportPositionSource(xmlNode* meshElement, ZevMesh* mesh, const ZevString& base)
{
    return ColladaSupport::AddVector3Source(meshElement, (base + "-POSITION").Buffer(), mesh->GetControlPoints(),
                                            mesh->GetControlPointsCount());
}

xmlNode* ColladaFileWriter::ExportNormalSource(xmlNode* meshElement, ZevMesh* mesh, const ZevString& base, int n)
{
    xmlNode* source = nullptr;
    ColladaWithDirectValues(mesh->GetLayer(n)->GetNormals()->GetDirectArray(), [&](const ZevVector4* values, int count) {
        source = ColladaSupport::AddVector3Source(meshElement, (base + "-Normal" + n).Buffer(), values, count);
    });
    return source;
}

xmlNode* ColladaFileWriter::ExportUVSource(xmlNode* meshElement, ZevMesh* mesh, const ZevString& base, int n)
{
    xmlNode* source = nullptr;
    ColladaWithDirectValues(mesh->GetLayer(n)->GetUVs()->GetDirectArray(), [&](const ZevVector2* values, int count) {
        source = ColladaSupport::AddVector2Source(meshElement, (base + "-UV" + n).Buffer(), values, count);
    });
    return source;
}

xmlNode* ColladaFileWriter::ExportVertexColorSource(xmlNode* meshElement, ZevMesh* mesh, const ZevString& base,
                                                    int n)
{
    ZevArray<ZevColor> colors;
    if (!ColladaCopyDirectArray(mesh->GetLayer(n)->GetVertexColors()->GetDirectArray(), colors))
        return nullptr;
    ZevArray<ColladaColor> values;
    for (int i = 0; i < colors.GetCount(); ++i)
        values.Add({colors[i][0], colors[i][1], colors[i][2], colors[i][3]});
    return ColladaSupport::AddColorSource(meshElement, (base + "-VERTEX_COLOR" + n).Buffer(), values);
}

bool ColladaFileWriter::ExportLayerElementSources(xmlNode* meshElement, ZevMesh* mesh, const ZevString& base)
{
    const int layers = mesh->GetLayerCount();
    for (int n = 0; n < layers; ++n) {
        if (mesh->GetLayer(n)->GetNormals() && !ExportNormalSource(meshElement, mesh, base, n))
            return false;
    }
    for (int n = 0; n < layers; ++n) {
        if (mesh->GetLayer(n)->GetUVs() && !ExportUVSource(meshElement, mesh, base, n))
            return false;
    }
    for (int n = 0; n < layers; ++n) {
        if (mesh->GetLayer(n)->GetVertexColors() && !ExportVertexColorSource(meshElement, mesh, base, n))
            return false;
    }
    for (int n = 0; n < layers; ++n) {
        if (mesh->GetLayer(n)->GetPolygonGroups())
            ReportWarning(ZevString("Polygon groups are not supported (node ") + base + ")");
    }
    for (int n = 0; n < layers; ++n) {
        if (mesh->GetLayer(n)->GetLayerElementOfType(ZevLayerElement::Unknown))
            ReportWarning(ZevString("Layer elements of undefined type are not supported (node ") + base + ")");
    }
    return true;
}

xmlNode* ColladaFileWriter::ExportVertices(xmlNode* meshElement, ZevMesh* mesh, const ZevString& base)
{
    xmlNode* vertices = ColladaSupport::NewChild(meshElement, "vertices");
    ColladaSupport::SetAttribute(vertices, "id", (base + "-VERTEX").Buffer());
    ColladaSupport::AddInput(vertices, "POSITION", (base + "-POSITION").Buffer(), -1, -1);
    for (int n = 0; n < mesh->GetLayerCount(); ++n) {
        ZevLayer* layer = mesh->GetLayer(n);
        if (layer->GetNormals() && layer->GetNormals()->GetMappingMode() == ZevLayerElement::ByControlPoint)
            ColladaSupport::AddInput(vertices, "NORMAL", (base + "-Normal" + n).Buffer(), -1, -1);
        if (layer->GetUVs() && layer->GetUVs()->GetMappingMode() == ZevLayerElement::ByControlPoint)
            ColladaSupport::AddInput(vertices, "TEXCOORD", (base + "-UV" + n).Buffer(), -1, -1);
        if (layer->GetVertexColors() && layer->GetVertexColors()->GetMappingMode() == ZevLayerElement::ByControlPoint)
            ColladaSupport::AddInput(vertices, "COLOR", (base + "-VERTEX_COLOR" + n).Buffer(), -1, -1);
    }
    return vertices;
}

xmlNode* ColladaFileWriter::ExportPolygons(xmlNode* meshElement, ZevMesh* mesh, const ZevString& materialName,
                                           int materialNumber, const ZevString& base, bool morph)
{
    ZevNode* node = mesh ? mesh->GetNode() : nullptr;
    if (!mesh || (!node && !morph))
        return nullptr;
    ZevLayer* layer0 = mesh->GetLayer(0);
    ZevLayerElementMaterial* materials = layer0 ? layer0->GetMaterials() : nullptr;
    // The polygons of this material when the mesh has several (a number
    // below 0: those whose index names none); otherwise every polygon, in
    // order, without a list.
    ZevArray<int> listed;
    const int polygonCount = mesh->GetPolygonCount();
    const bool byMaterial = !morph && materials && node && node->GetMaterialCount() > 1;
    if (!byMaterial && materialNumber < 0)
        return nullptr;
    if (byMaterial) {
        const ZevPolygonMaterials numbers(materials, *node);
        for (int p = 0; p < polygonCount; ++p) {
            if (numbers.OfPolygon(*mesh, p) == materialNumber)
                listed.Add(p);
        }
    }
    const int written = byMaterial ? listed.GetCount() : polygonCount;
    // No polygon, no element: an empty list would only name its material.
    if (written == 0)
        return nullptr;
    auto writtenPolygon = [&](int i) { return byMaterial ? listed[i] : i; };
    // "triangles" holds triangles only: a polygon the triangulation left
    // whole (one that repeats a corner is refused) goes as a polygon list,
    // so its surface reads back as it was.
    bool allTriangles = true;
    for (int i = 0; i < written && allTriangles; ++i)
        allTriangles = mesh->GetPolygonSize(writtenPolygon(i)) == 3;
    const bool asTriangles = mTriangulate && allTriangles;
    xmlNode* polygons = ColladaSupport::NewChild(meshElement, asTriangles ? "triangles" : "polylist", "");
    ColladaSupport::SetAttribute(polygons, "count", ZevString(written).Buffer());
    if (!materialName.IsEmpty())
        ColladaSupport::SetAttribute(polygons, "material", materialName.Buffer());

    int offset = 0;
    ColladaSupport::AddInput(polygons, "VERTEX", (base + "-VERTEX").Buffer(), offset++, -1);
    const int layers = mesh->GetLayerCount();
    for (int n = 0; n < layers; ++n) {
        ZevLayer* layer = mesh->GetLayer(n);
        if (layer->GetNormals() && layer->GetNormals()->GetMappingMode() != ZevLayerElement::ByControlPoint)
            ColladaSupport::AddInput(polygons, "NORMAL", (base + "-Normal" + n).Buffer(), offset++, -1);
        if (layer->GetUVs() && layer->GetUVs()->GetMappingMode() != ZevLayerElement::ByControlPoint)
            ColladaSupport::AddInput(polygons, "TEXCOORD", (base + "-UV" + n).Buffer(), offset++, n);
        if (layer->GetVertexColors() && layer->GetVertexColors()->GetMappingMode() != ZevLayerElement::ByControlPoint)
            ColladaSupport::AddInput(polygons, "COLOR", (base + "-VERTEX_COLOR" + n).Buffer(), offset++, n);
    }
    if (!asTriangles) {
        ColladaTextBuilder counts(2 * static_cast<size_t>(written));
        for (int i = 0; i < written; ++i) {
            counts.Append(mesh->GetPolygonSize(writtenPolygon(i)));
            counts.Append(' ');
        }
        counts.MoveIntoElement(ColladaSupport::NewChild(polygons, "vcount"));
    }
    // About three corners of eight bytes per input.
    ColladaTextBuilder text(static_cast<size_t>(written) * 3 * 8 * static_cast<size_t>(offset));
    // A polygon-vertex element's index; other mappings than by control
    // point (whose index is the vertex's own) write the control point.
    auto appendIndex = [&](auto* element, int pv, int controlPoint, const char* what) {
        if (!element)
            return;
        const int mapping = element->GetMappingMode();
        if (mapping == ZevLayerElement::ByPolygonVertex) {
            ColladaAppendIndex(text, ColladaPolygonVertexIndex(element, pv));
        } else if (mapping != ZevLayerElement::ByControlPoint) {
            ReportWarning(ZevString("layer element type not supported for ") + what + ": " + mapping);
            ColladaAppendIndex(text, controlPoint);
        }
    };
    // Every polygon's corners lie inside this array (checked before the write).
    const int* corners = mesh->GetPolygonVertices();
    for (int i = 0; i < written; ++i) {
        const int polygon = writtenPolygon(i);
        const int size = mesh->GetPolygonSize(polygon);
        const int first = mesh->GetPolygonVertexIndex(polygon);
        for (int v = 0; v < size; ++v) {
            const int pv = first + v;
            const int controlPoint = corners[pv];
            ColladaAppendIndex(text, controlPoint);
            for (int n = 0; n < layers; ++n) {
                ZevLayer* layer = mesh->GetLayer(n);
                appendIndex(layer->GetNormals(), pv, controlPoint, "normals");
                appendIndex(layer->GetUVs(), pv, controlPoint, "UVs");
                appendIndex(layer->GetVertexColors(), pv, controlPoint, "vertex colors");
            }
        }
    }
    text.MoveIntoElement(ColladaSupport::NewChild(polygons, "p"));
    return polygons;
}

xmlNode* ColladaFileWriter::ExportShapeGeometry(ZevMesh* mesh, const ZevString& id)
{
    const char* text = id.Buffer();
    const char* suffix = std::strstr(text, "-lib");
    const ZevString base = suffix ? ZevString(text, static_cast<size_t>(suffix - text)) : id;
    if (!CheckMeshIndices(mesh, base))
        return nullptr;
    xmlNode* geometry = xmlNewNode(nullptr, ZevXmlText("geometry"));
    ColladaSupport::SetAttribute(geometry, "id", text);
    ColladaSupport::SetAttribute(geometry, "name", (base + "Mesh").Buffer());
    xmlNode* meshElement = ColladaSupport::NewChild(geometry, "mesh");
    if (!ExportPositionSource(meshElement, mesh, base) || !ExportLayerElementSources(meshElement, mesh, base) ||
        !ExportVertices(meshElement, mesh, base)) {
        xmlFreeNode(geometry);
        return nullptr;
    }
    // A target without polygons gets no polygon element.
    ExportPolygons(meshElement, mesh, ZevString(), 0, base, true);
    return geometry;
}
