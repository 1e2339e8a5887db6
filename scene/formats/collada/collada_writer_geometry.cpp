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
#include "scene/io/zev_read_connections.h"
#include "scene/model/zev_node.h"

#include <cstring>

namespace {

// The values of a layer element's array in place under a read lock, or a
// copy where the lock is refused (or the array holds another type).
template <typename T>
class ColladaHeldValues {
public:
    explicit ColladaHeldValues(ZevLayerElementArrayTemplate<T>& array) : mArray(array), mCount(array.GetCount())
    {
        if (array.GetDataType() == ZevLayerElementArrayTemplate<T>::kValueType)
            mLocked = array.GetLocked(ZevLayerElementArray::LockRead);
        if (mLocked)
            return;
        for (int i = 0; i < mCount; ++i)
            mCopy.Add(array.GetAt(i));
    }
    ~ColladaHeldValues()
    {
        if (mLocked)
            mArray.Release(&mLocked);
    }
    ColladaHeldValues(const ColladaHeldValues&) = delete;
    ColladaHeldValues& operator=(const ColladaHeldValues&) = delete;

    const T* Values() const { return mLocked ? mLocked : mCopy.GetArray(); }
    int Count() const { return mLocked ? mCount : mCopy.GetCount(); }

private:
    ZevLayerElementArrayTemplate<T>& mArray;
    int mCount;
    T* mLocked = nullptr;
    ZevArray<T> mCopy;
};

// Whether the direct array holds T's type, as its source is written from.
template <typename T>
bool ColladaHoldsType(ZevLayerElementArrayTemplate<T>& direct)
{
    return direct.GetDataType() == ZevLayerElementArrayTemplate<T>::kValueType;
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

// A source of `count` items of 2 (texture coordinates), 3 (vectors) or 4
// (colours) numbers, its array's text made by make(text) from the mesh of
// the owner as the document is saved.
template <typename Make>
xmlNode* ColladaAddMeshSource(ColladaLateTexts& late, xmlNode* parent, const ZevString& owner, const ZevString& id,
                              int count, int components, Make make)
{
    xmlNode* source = ColladaSupport::NewChild(parent, "source");
    ColladaSupport::SetAttribute(source, "id", id.Buffer());
    const ZevString array = id + "-array";
    late.Add(ColladaSupport::AddArrayElement(source, "float", nullptr, array.Buffer(), components * count), owner,
             static_cast<long long>(components) * count, std::move(make));
    const ZevString reference = "#" + array;
    if (components == 2)
        ColladaSupport::AddSTAccessor(source, reference.Buffer(), count);
    else if (components == 3)
        ColladaSupport::AddXYZAccessor(source, reference.Buffer(), count);
    else
        ColladaSupport::AddRGBAAccessor(source, reference.Buffer(), count);
    return source;
}

// The source of a layer element's direct array of T (vectors, texture
// coordinates or colours); null when the array holds another type.
template <typename T>
xmlNode* ColladaAddDirectSource(ColladaLateTexts& late, xmlNode* parent, const ZevString& owner, const ZevString& id,
                                ZevLayerElementArrayTemplate<T>& direct, int components)
{
    if (!ColladaHoldsType(direct))
        return nullptr;
    ZevLayerElementArrayTemplate<T>* array = &direct;
    return ColladaAddMeshSource(late, parent, owner, id, direct.GetCount(), components, [array, components](auto& text) {
        const ColladaHeldValues<T> values(*array);
        ColladaAppendItemLines(text, values.Values(), values.Count(), components,
                               [](const T& value, int c) { return value[c]; });
    });
}

// The polygons a group writes: those listed, or every polygon in order.
struct ColladaGroupPolygons {
    ZevArray<int> listed;
    bool byList = false;
    int count = 0;
    int At(int i) const { return byList ? listed[i] : i; }
};

// What a polygon vertex writes after its control point, per input of the
// group: the index its element reads (its own number when the element is
// direct), or the control point (a mapping the format has no form for).
// The counts of the element's arrays when the group was written: an index
// stays within the direct array's.
struct ColladaIndexColumn {
    ZevLayerElementArrayTemplate<int>* indices = nullptr;
    ZevLayerElementArray* direct = nullptr;
    int directCount = 0;
    int indexCount = 0;
    bool controlPoint = false;
};

// The mesh's counts a group's lists were announced with.
struct ColladaMeshCounts {
    int polygons = 0;
    int polygonVertices = 0;
    int controlPoints = 0;
    static ColladaMeshCounts Of(const ZevMesh& mesh)
    {
        return {mesh.GetPolygonCount(), mesh.GetPolygonVertexCount(), mesh.GetControlPointsCount()};
    }
    bool operator==(const ColladaMeshCounts&) const = default;
};

// A group's "p": per polygon vertex its control point and an index per
// column. Refused, and left there, when the mesh or an array is no longer
// what the group was announced with, or an index falls outside it.
template <typename Text>
void ColladaWritePolygonList(Text& text, ZevMesh& mesh, const ColladaGroupPolygons& group,
                             const ZevArray<ColladaIndexColumn>& columns, const ColladaMeshCounts& counts)
{
    if (!(ColladaMeshCounts::Of(mesh) == counts)) {
        text.Refuse();
        return;
    }
    for (const ColladaIndexColumn& column : columns) {
        if (column.direct->GetCount() != column.directCount ||
            (column.indices && column.indices->GetCount() != column.indexCount)) {
            text.Refuse();
            return;
        }
    }
    ZevArray<ColladaHeldValues<int>*> held;
    ZevArray<const int*> indices;
    for (const ColladaIndexColumn& column : columns) {
        held.Add(column.indices ? new ColladaHeldValues<int>(*column.indices) : nullptr);
        indices.Add(column.indices ? held[held.GetCount() - 1]->Values() : nullptr);
    }
    const int* corners = mesh.GetPolygonVertices();
    for (int i = 0; i < group.count && !text.Refused(); ++i) {
        const int polygon = group.At(i);
        const int size = mesh.GetPolygonSize(polygon);
        const int first = mesh.GetPolygonVertexIndex(polygon);
        if (size < 0 || first < 0 || first + size > counts.polygonVertices) {
            text.Refuse();
            break;
        }
        for (int pv = first; pv < first + size; ++pv) {
            const int controlPoint = corners[pv];
            if (controlPoint < 0 || controlPoint >= counts.controlPoints) {
                text.Refuse();
                break;
            }
            text.AppendAfterBlank(controlPoint);
            for (int k = 0; k < columns.GetCount(); ++k) {
                const ColladaIndexColumn& column = columns[k];
                if (column.controlPoint) {
                    text.AppendAfterBlank(controlPoint);
                    continue;
                }
                const int index = indices[k] ? (pv < column.indexCount ? indices[k][pv] : -1) : pv;
                if (index < 0 || index >= column.directCount) {
                    text.Refuse();
                    break;
                }
                text.AppendAfterBlank(index);
            }
        }
    }
    for (ColladaHeldValues<int>* values : held)
        delete values;
}

} // namespace

xmlNode* ColladaFileWriter::ExportGeometry(ZevNode* node)
{
    const ZevString name = node->GetNameAsString();
    xmlNode* geometry = xmlNewNode(nullptr, ZevXmlText("geometry"));
    ColladaSupport::SetAttribute(geometry, "id", (name + "-lib").Buffer());
    // The mesh keeps its own name; one without takes its node's (none when
    // that has none either: the id then reads back as no name).
    const ZevMesh* mesh = node->GetMesh();
    const ZevString meshName = mesh ? ZevString(GivenName(mesh)) : ZevString();
    const ZevString nodeName = GivenName(node);
    SetNameAttribute(geometry, (meshName.IsEmpty() && !nodeName.IsEmpty() ? nodeName + "Mesh" : meshName).Buffer());
    xmlNode* meshElement = ExportMesh(node);
    if (!meshElement) {
        xmlFreeNode(geometry);
        return nullptr;
    }
    xmlAddChild(geometry, meshElement);
    AddToLibrary(mGeometries, geometry);
    return geometry;
}

const char* ColladaFileWriter::MeshOwnerName(ZevMesh* mesh) const
{
    ZevNode* node = mesh->GetNode();
    return node ? GivenName(node) : GivenName(mesh);
}

ZevString ColladaFileWriter::MeshOwnerSaid(ZevMesh* mesh) const { return ZevQuotedInNote(MeshOwnerName(mesh)); }

bool ColladaFileWriter::CheckMeshIndices(ZevMesh* mesh)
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
        ReportError(ZevString("Mesh indices out of range for node ") + MeshOwnerSaid(mesh) +
                    ": the geometry is not written");
    return fits;
}

xmlNode* ColladaFileWriter::ExportMesh(ZevNode* node)
{
    const ZevString name = node->GetNameAsString();
    ZevMesh* mesh = node->GetMesh();
    if (!mesh) {
        ReportError(ZevString("Could not get mesh for node ") + SaidName(node));
        return nullptr;
    }
    if (!CheckMeshIndices(mesh))
        return nullptr;
    xmlNode* meshElement = xmlNewNode(nullptr, ZevXmlText("mesh"));
    // A mesh not written takes its texts along.
    const int firstText = mLateTexts.Mark();
    const auto notWritten = [&] {
        xmlFreeNode(meshElement);
        mLateTexts.DropFrom(firstText);
        return nullptr;
    };
    if (!ExportPositionSource(meshElement, mesh, name) || !ExportLayerElementSources(meshElement, mesh, name) ||
        !ExportVertices(meshElement, mesh, name))
        return notWritten();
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
    if (!mSuccess)
        return notWritten();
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
    if (!mSuccess)
        return notWritten();
    return meshElement;
}

xmlNode* ColladaFileWriter::ExportPositionSource(xmlNode* meshElement, ZevMesh* mesh, const ZevString& base)
{
    return ColladaAddMeshSource(mLateTexts, meshElement, base, base + "-POSITION", mesh->GetControlPointsCount(), 3,
                                [mesh](auto& text) {
                                    ColladaAppendItemLines(text, mesh->GetControlPoints(),
                                                           mesh->GetControlPointsCount(), 3,
                                                           [](const ZevVector4& v, int c) { return v[c]; });
                                });
}

xmlNode* ColladaFileWriter::ExportNormalSource(xmlNode* meshElement, ZevMesh* mesh, const ZevString& base, int n)
{
    return ColladaAddDirectSource(mLateTexts, meshElement, base, base + "-Normal" + n,
                                  mesh->GetLayer(n)->GetNormals()->GetDirectArray(), 3);
}

xmlNode* ColladaFileWriter::ExportUVSource(xmlNode* meshElement, ZevMesh* mesh, const ZevString& base, int n)
{
    return ColladaAddDirectSource(mLateTexts, meshElement, base, base + "-UV" + n,
                                  mesh->GetLayer(n)->GetUVs()->GetDirectArray(), 2);
}

xmlNode* ColladaFileWriter::ExportVertexColorSource(xmlNode* meshElement, ZevMesh* mesh, const ZevString& base,
                                                    int n)
{
    return ColladaAddDirectSource(mLateTexts, meshElement, base, base + "-VERTEX_COLOR" + n,
                                  mesh->GetLayer(n)->GetVertexColors()->GetDirectArray(), 4);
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
            ReportWarning(ZevString("Polygon groups are not supported (node ") + MeshOwnerSaid(mesh) + ")");
    }
    for (int n = 0; n < layers; ++n) {
        if (mesh->GetLayer(n)->GetLayerElementOfType(ZevLayerElement::Unknown))
            ReportWarning(ZevString("Layer elements of undefined type are not supported (node ") +
                          MeshOwnerSaid(mesh) + ")");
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
    ColladaGroupPolygons group;
    const int polygonCount = mesh->GetPolygonCount();
    group.byList = !morph && materials && node && node->GetMaterialCount() > 1;
    if (!group.byList && materialNumber < 0)
        return nullptr;
    if (group.byList) {
        const ZevPolygonMaterials numbers(materials, *node);
        for (int p = 0; p < polygonCount; ++p) {
            if (numbers.OfPolygon(*mesh, p) == materialNumber)
                group.listed.Add(p);
        }
    }
    group.count = group.byList ? group.listed.GetCount() : polygonCount;
    // No polygon, no element: an empty list would only name its material.
    if (group.count == 0)
        return nullptr;
    // "triangles" holds triangles only: a polygon the triangulation left
    // whole (one that repeats a corner is refused) goes as a polygon list,
    // so its surface reads back as it was.
    bool allTriangles = true;
    for (int i = 0; i < group.count && allTriangles; ++i)
        allTriangles = mesh->GetPolygonSize(group.At(i)) == 3;
    const bool asTriangles = mTriangulate && allTriangles;
    xmlNode* polygons = ColladaSupport::NewChild(meshElement, asTriangles ? "triangles" : "polylist", "");
    ColladaSupport::SetAttribute(polygons, "count", ZevString(group.count).Buffer());
    if (!materialName.IsEmpty())
        ColladaSupport::SetAttribute(polygons, "material", materialName.Buffer());

    int offset = 0;
    ColladaSupport::AddInput(polygons, "VERTEX", (base + "-VERTEX").Buffer(), offset++, -1);
    // After the control point, per input its index, in the inputs' order;
    // a mapping other than by control point or polygon vertex writes the
    // control point, with a warning per polygon vertex.
    ZevArray<ColladaIndexColumn> columns;
    ZevStringList unsupported;
    const auto addColumn = [&](ZevLayerElement* element, auto& direct, auto& indices, const char* what) {
        const int mapping = element->GetMappingMode();
        ColladaIndexColumn column;
        column.direct = &direct;
        column.directCount = direct.GetCount();
        column.indexCount = indices.GetCount();
        if (mapping == ZevLayerElement::ByPolygonVertex) {
            if (element->GetReferenceMode() != ZevLayerElement::Direct)
                column.indices = &indices;
        } else {
            column.controlPoint = true;
            unsupported.Add((ZevString("layer element type not supported for ") + what + ": " + mapping).Buffer());
        }
        columns.Add(column);
    };
    const int layers = mesh->GetLayerCount();
    for (int n = 0; n < layers; ++n) {
        ZevLayer* layer = mesh->GetLayer(n);
        if (auto* normals = layer->GetNormals(); normals && normals->GetMappingMode() != ZevLayerElement::ByControlPoint) {
            ColladaSupport::AddInput(polygons, "NORMAL", (base + "-Normal" + n).Buffer(), offset++, -1);
            addColumn(normals, normals->GetDirectArray(), normals->GetIndexArray(), "normals");
        }
        if (auto* uvs = layer->GetUVs(); uvs && uvs->GetMappingMode() != ZevLayerElement::ByControlPoint) {
            ColladaSupport::AddInput(polygons, "TEXCOORD", (base + "-UV" + n).Buffer(), offset++, n);
            addColumn(uvs, uvs->GetDirectArray(), uvs->GetIndexArray(), "UVs");
        }
        if (auto* colors = layer->GetVertexColors();
            colors && colors->GetMappingMode() != ZevLayerElement::ByControlPoint) {
            ColladaSupport::AddInput(polygons, "COLOR", (base + "-VERTEX_COLOR" + n).Buffer(), offset++, n);
            addColumn(colors, colors->GetDirectArray(), colors->GetIndexArray(), "vertex colors");
        }
    }
    if (unsupported.GetCount() > 0) {
        for (int i = 0; i < group.count; ++i) {
            for (int v = mesh->GetPolygonSize(group.At(i)); v > 0; --v) {
                for (int k = 0; k < unsupported.GetCount(); ++k)
                    ReportWarning(ZevString(unsupported.GetStringAt(k)));
            }
        }
    }
    // What the lists announce: one size per polygon, and per polygon vertex
    // its control point and an index per input; the indices stay within
    // the arrays as they are now (checked before the write).
    const ColladaMeshCounts counts = ColladaMeshCounts::Of(*mesh);
    long long listed = 0;
    for (int i = 0; i < group.count; ++i)
        listed += mesh->GetPolygonSize(group.At(i));
    if (!asTriangles) {
        mLateTexts.Add(ColladaSupport::NewChild(polygons, "vcount"), MeshOwnerName(mesh), group.count,
                       [mesh, group, counts](auto& text) {
                           if (!(ColladaMeshCounts::Of(*mesh) == counts)) {
                               text.Refuse();
                               return;
                           }
                           for (int i = 0; i < group.count; ++i) {
                               text.Append(mesh->GetPolygonSize(group.At(i)));
                               text.Append(' ');
                           }
                       });
    }
    const long long numbers = listed * (1 + columns.GetCount());
    mLateTexts.Add(ColladaSupport::NewChild(polygons, "p"), MeshOwnerName(mesh), numbers,
                   [mesh, group = std::move(group), columns = std::move(columns), counts](auto& text) {
                       ColladaWritePolygonList(text, *mesh, group, columns, counts);
                   });
    return polygons;
}

xmlNode* ColladaFileWriter::ExportShapeGeometry(ZevMesh* mesh, const ZevString& id)
{
    // The id is the shape's name and "-lib": the name is the base of the
    // other ids, unique as the shape's name is.
    const char* text = id.Buffer();
    const size_t length = id.GetLength();
    const bool suffixed = length >= 4 && std::strcmp(text + length - 4, "-lib") == 0;
    const ZevString base = suffixed ? ZevString(text, length - 4) : id;
    if (!CheckMeshIndices(mesh))
        return nullptr;
    xmlNode* geometry = xmlNewNode(nullptr, ZevXmlText("geometry"));
    ColladaSupport::SetAttribute(geometry, "id", text);
    // Named as the scene named the shape, so the target reads back so.
    SetNameAttribute(geometry, mesh->GetName());
    xmlNode* meshElement = ColladaSupport::NewChild(geometry, "mesh");
    const int firstText = mLateTexts.Mark();
    if (!ExportPositionSource(meshElement, mesh, base) || !ExportLayerElementSources(meshElement, mesh, base) ||
        !ExportVertices(meshElement, mesh, base)) {
        xmlFreeNode(geometry);
        mLateTexts.DropFrom(firstText);
        return nullptr;
    }
    // A target without polygons gets no polygon element.
    ExportPolygons(meshElement, mesh, ZevString(), 0, base, true);
    return geometry;
}
