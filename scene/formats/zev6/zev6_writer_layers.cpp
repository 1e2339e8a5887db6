// The layer elements of a geometry record on writing, every data list as
// plain values of its field, then the "Layer" records (shared with the
// ZEV 7 writer).

#include "scene/core/zev_property_types.h"
#include "scene/core/zev_sorted_map.h"
#include "scene/formats/zev6/zev6_file_writer.h"
#include "scene/formats/zev7/zev7_layer_names.h"
#include "scene/formats/zev7/zev7_layer_records.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_container.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_layer_element_user_data.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_polygon_materials.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_node.h"
#include "scene/processing/converter/zev_geometry_converter.h"

#include <cstring>
#include <string>

namespace {

// The version names whose smoothing is written as bools, per edge.
const char* const kZev6BoolSmoothingVersions[] = {"ZEV60_RM60", "ZEV200508_RM70", "ZEV200602_RM75", "ZEV200608",
                                                  "ZEV200611"};

// The field with every value of the array, each through write; the field
// stands also when the array is empty or refuses the lock.
template <typename T, typename WriteOne>
void Zev6WriteValuesField(ZevFieldFile& file, const char* field, ZevLayerElementArrayTemplate<T>& array,
                          WriteOne writeOne)
{
    file.FieldWriteBegin(field);
    const int count = array.GetCount();
    if (count > 0) {
        // The pointer is valid only between lock and release, so the values are written inside
        // that span. A refused lock skips the release too, as there is nothing to give back.
        if (T* values = array.GetLocked(ZevLayerElementArray::LockRead)) {
            for (int i = 0; i < count; ++i)
                writeOne(values[i]);
            array.Release(&values);
        }
    }
    file.FieldWriteEnd();
}

void Zev6WriteIndexField(ZevFieldFile& file, const char* field, ZevLayerElementArrayTemplate<int>& indices)
{
    Zev6WriteValuesField(file, field, indices, [&](int value) { file.FieldWriteInt(value); });
}

// The values of an untyped user-data column, read as T.
template <typename T, typename WriteOne>
void Zev6WriteColumnValues(ZevLayerElementArray& column, int valueType, WriteOne writeOne)
{
    // Unlike Zev6WriteValuesField this begins no field: the caller has one open and closes it,
    // also when this returns early. T must be the C++ type that valueType stands for, because the
    // locked memory is cast, not converted.
    const int count = column.GetCount();
    if (count <= 0)
        return;
    void* locked = column.GetLocked(ZevLayerElementArray::LockRead, valueType);
    if (!locked)
        return;
    const T* values = static_cast<const T*>(locked);
    for (int i = 0; i < count; ++i)
        writeOne(values[i]);
    // Released with the same valueType it was locked with.
    column.Release(&locked, valueType);
}

// Here k counts only the layers that hold the type. With normals on layers 0 and 2, k = 1 means
// layer 2. It must stay below GetLayerCount(type), since the layer is dereferenced unchecked, and
// Element must be the class stored under that type.
template <typename Element>
Element* Zev6ElementOfLayer(ZevLayerContainer* geometry, int k, int type)
{
    return static_cast<Element*>(geometry->GetLayer(k, type)->GetLayerElementOfType(type));
}

// Every layer holding the type in order; the element's typed index is its
// layer's position among them, also when an earlier one got no record.
template <typename Element, typename Accept, typename WriteData>
void Zev6WriteElementsOfType(ZevFieldFile& file, ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices,
                             int type, const char* fieldName, int version, Accept accept, WriteData writeData)
{
    // Because k advances for refused elements too, numbers can have gaps: if accept refuses the
    // second of three elements, the records are numbered 0 and 2.
    for (int k = 0; k < geometry->GetLayerCount(type); ++k) {
        Element* element = Zev6ElementOfLayer<Element>(geometry, k, type);
        if (!element || !accept(*element))
            continue;
        // The map gets the same k as the record begun next; if the two differed, a layer would
        // point at the wrong record.
        Zev7EnterTypedIndex(typedIndices, element, k);
        Zev7BeginElementRecord(file, fieldName, k, version, *element);
        writeData(*element);
        Zev7EndElementRecord(file);
    }
}

// Serves normals, binormals and tangents. The name table starts at 0 while types start at 1, hence
// type - 1. The index field takes the data field's name plus "Index", so "Normals" is joined by
// "NormalsIndex".
template <typename Element>
void Zev6WriteVectorElements(ZevFieldFile& file, ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices,
                             int type, const std::string& field)
{
    Zev6WriteElementsOfType<Element>(
        file, geometry, typedIndices, type, ZevLayerElement::ElementNames[type - 1], 101,
        [](Element&) { return true; },
        [&](Element& element) {
            // The fourth component is dropped: two normals give six numbers.
            Zev6WriteValuesField(file, field.c_str(), element.GetDirectArray(), [&](const ZevVector4& vector) {
                file.FieldWriteDouble(vector[0]);
                file.FieldWriteDouble(vector[1]);
                file.FieldWriteDouble(vector[2]);
            });
            // The index field is left out when its array is empty, unlike the data field, which is
            // written regardless.
            if (element.GetReferenceMode() != ZevLayerElement::Direct && element.GetIndexArray().GetCount() > 0)
                Zev6WriteIndexField(file, (field + "Index").c_str(), element.GetIndexArray());
        });
}

// The whole version name must match, case included. A name outside the table selects integer
// smoothing values.
bool Zev6WritesBoolSmoothing(const ZevString& version)
{
    for (const char* name : kZev6BoolSmoothingVersions)
        if (std::strcmp(version.Buffer(), name) == 0)
            return true;
    return false;
}

// The layer index of the k-th layer holding the type.
int Zev6LayerIndexOf(ZevLayerContainer* geometry, int k, int type)
{
    // Converts a position among layers holding the type into a plain layer index by comparing
    // pointers. With smoothing on layers 1 and 2 only, k = 0 gives 1. The result is -1 when no
    // layer matches.
    ZevLayer* wanted = geometry->GetLayer(k, type);
    for (int i = 0; i < geometry->GetLayerCount(); ++i)
        if (geometry->GetLayer(i) == wanted)
            return i;
    return -1;
}

// The node being written, else the geometry's first one.
ZevNode* Zev6NodeForLayers(ZevLayerContainer* geometry, ZevNode* current)
{
    // The current node takes precedence because materials and textures are numbered per node. The
    // result can be null when the geometry has no node, so callers test it.
    return current ? current : geometry->GetNode(0);
}

} // namespace

// The leading :: reaches the free function; without it the member would call itself without end.
const char* Zev6FileWriter::BlendModeName(int mode) { return ::BlendModeName(mode); }

// Translates an index into the element's own texture array into a position among the textures
// connected to the node. If the element holds {B, A} and the node holds A then B, k = 0 gives 1. A
// missing node, element or texture, an index out of range and a texture not on the node all give
// -1.
int Zev6FileWriter::FindTextureIndexOnNode(ZevNode* node, ZevLayerElementTexture* textureElement, int k)
{
    if (!node || !textureElement)
        return -1;
    auto& direct = textureElement->GetDirectArray();
    if (k < 0 || k >= direct.GetCount())
        return -1;
    // Only the address is compared, so two distinct textures with equal contents do not match.
    const void* texture = direct.GetAt(k);
    if (!texture)
        return -1;
    const int count = node->GetSrcObjectCount<ZevTexture>();
    for (int i = 0; i < count; ++i)
        if (node->GetSrcObject<ZevTexture>(i) == texture)
            return i;
    return -1;
}

bool Zev6FileWriter::WriteLayerElementNormal(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    Zev6WriteVectorElements<ZevLayerElementNormal>(*mFieldFile, geometry, typedIndices, ZevLayerElement::Normal,
                                                   "Normals");
    return true;
}

bool Zev6FileWriter::WriteLayerElementBinormal(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    Zev6WriteVectorElements<ZevLayerElementBinormal>(*mFieldFile, geometry, typedIndices, ZevLayerElement::Binormal,
                                                     "Binormals");
    return true;
}

bool Zev6FileWriter::WriteLayerElementTangent(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    Zev6WriteVectorElements<ZevLayerElementTangent>(*mFieldFile, geometry, typedIndices, ZevLayerElement::Tangent,
                                                    "Tangents");
    return true;
}

bool Zev6FileWriter::WriteLayerElementPolygonGroup(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    ZevFieldFile& file = *mFieldFile;
    // Only the index array is written, so an element in Direct mode gets no record, though it
    // still uses up its number.
    Zev6WriteElementsOfType<ZevLayerElementPolygonGroup>(
        file, geometry, typedIndices, ZevLayerElement::PolygonGroup, "LayerElementPolygonGroup", 101,
        [](ZevLayerElementPolygonGroup& element) { return element.GetReferenceMode() != ZevLayerElement::Direct; },
        [&](ZevLayerElementPolygonGroup& element) {
            Zev6WriteIndexField(file, "PolygonGroup", element.GetIndexArray());
        });
    return true;
}

bool Zev6FileWriter::WriteLayerElementVertexColor(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    ZevFieldFile& file = *mFieldFile;
    // Index mode is refused because the record is built around the direct colours. Direct mode
    // writes "Colors" alone; IndexToDirect adds "ColorIndex".
    Zev6WriteElementsOfType<ZevLayerElementVertexColor>(
        file, geometry, typedIndices, ZevLayerElement::VertexColor, "LayerElementColor", 101,
        [](ZevLayerElementVertexColor& element) { return element.GetReferenceMode() != ZevLayerElement::Index; },
        [&](ZevLayerElementVertexColor& element) {
            Zev6WriteValuesField(file, "Colors", element.GetDirectArray(), [&](const ZevColor& color) {
                // Reads the colour as four consecutive doubles, so this depends on the memory
                // layout of ZevColor; a change of its member types or order would change the file.
                const double* rgba = reinterpret_cast<const double*>(&color);
                for (int c = 0; c < 4; ++c)
                    file.FieldWriteDouble(rgba[c]);
            });
            if (element.GetReferenceMode() == ZevLayerElement::IndexToDirect)
                Zev6WriteIndexField(file, "ColorIndex", element.GetIndexArray());
        });
    return true;
}

// Numbers its records itself instead of using Zev6WriteElementsOfType: the count restarts at 0 for
// each channel and advances only for elements written. If the second of three is in Index mode,
// the records are 0 and 1, with no gap.
bool Zev6FileWriter::WriteLayerElementUV(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    ZevFieldFile& file = *mFieldFile;
    for (int channel = ZevLayerElement::kFirstChannel; channel <= ZevLayerElement::kLastChannel; ++channel) {
        int number = 0;
        for (int i = 0; i < geometry->GetLayerCount(); ++i) {
            ZevLayerElementUV* element = geometry->GetLayer(i)->GetUVs(channel);
            if (!element || element->GetReferenceMode() == ZevLayerElement::Index)
                continue;
            // Uses number, not the layer index i, so that the map agrees with the record begun on
            // the next line.
            Zev7EnterTypedIndex(typedIndices, element, number);
            Zev7BeginElementRecord(file, ZevLayerElement::UVElementNames[channel - ZevLayerElement::kFirstChannel],
                                   number, 101, *element);
            Zev6WriteValuesField(file, "UV", element->GetDirectArray(), [&](const ZevVector2& uv) {
                file.FieldWriteDouble(uv[0]);
                file.FieldWriteDouble(uv[1]);
            });
            if (element->GetReferenceMode() == ZevLayerElement::IndexToDirect)
                Zev6WriteIndexField(file, "UVIndex", element->GetIndexArray());
            Zev7EndElementRecord(file);
            ++number;
        }
    }
    return true;
}

bool Zev6FileWriter::WriteLayerElementSmoothing(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    ZevFieldFile& file = *mFieldFile;
    // Decided once from the export version. It governs the conversion, the record version and the
    // form of the values, which have to agree.
    const bool asBools = Zev6WritesBoolSmoothing(GetFileExportVersion());
    ZevMesh* mesh = ZevMesh::Cast(geometry);
    const int type = ZevLayerElement::Smoothing;
    for (int k = 0; k < geometry->GetLayerCount(type); ++k) {
        ZevLayerElementSmoothing* element = Zev6ElementOfLayer<ZevLayerElementSmoothing>(geometry, k, type);
        const int mapping = element ? element->GetMappingMode() : ZevLayerElement::None;
        // Only directly stored values per polygon or per edge are written. A null element is given
        // the mapping None above, so nothing is read through it. Skipped elements keep their k,
        // which can leave a gap in the numbers.
        if (!element || (mapping != ZevLayerElement::ByPolygon && mapping != ZevLayerElement::ByEdge) ||
            element->GetReferenceMode() != ZevLayerElement::Direct)
            continue;
        // Bool smoothing is per edge, so per-polygon groups are converted first. This has to
        // precede the record, whose mapping and values are read from the element afterwards.
        if (asBools && mesh && mapping == ZevLayerElement::ByPolygon) {
            auto& groups = element->GetDirectArray();
            // Counts elements, not polygons: groups {0, 0, 3, 5} add one, and all zeros add none.
            // It has to happen before the conversion, while the array still holds polygon groups.
            for (int i = 0; i < groups.GetCount(); ++i) {
                if (groups.GetAt(i) != 0) {
                    ++mSmoothingGroupsAsEdges;
                    break;
                }
            }
            ZevGeometryConverter converter(&GetManager());
            // The converter is given a plain layer index, not k, which counts only layers with
            // smoothing.
            converter.ComputeEdgeSmoothingFromPolygonSmoothing(mesh, Zev6LayerIndexOf(geometry, k, type));
        }
        Zev7EnterTypedIndex(typedIndices, element, k);
        // The record version tells the two forms apart: 101 for bools, 102 for integers.
        Zev7BeginElementRecord(file, "LayerElementSmoothing", k, asBools ? 101 : 102, *element);
        Zev6WriteValuesField(file, "Smoothing", element->GetDirectArray(), [&](int value) {
            if (asBools)
                file.FieldWriteBool(value != 0);
            else
                file.FieldWriteInt(value);
        });
        Zev7EndElementRecord(file);
    }
    return true;
}

bool Zev6FileWriter::WriteLayerElementUserData(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    ZevFieldFile& file = *mFieldFile;
    // Each column becomes its own "UserDataArray" block with type, name and values, so columns of
    // different types can sit in one element. The id comes before the columns.
    Zev6WriteElementsOfType<ZevLayerElementUserData>(
        file, geometry, typedIndices, ZevLayerElement::UserData, "LayerElementUserData", 101,
        [](ZevLayerElementUserData&) { return true; },
        [&](ZevLayerElementUserData& element) {
            file.FieldWriteNamedInt("UserDataId", element.GetId());
            for (int column = 0; column < element.GetColumnCount(); ++column) {
                const ZevDataType type = element.GetColumnDataType(column);
                const char* name = element.GetColumnName(column);
                file.FieldWriteBegin("UserDataArray");
                file.FieldWriteBlockBegin();
                file.FieldWriteNamedString("UserDataType", type.GetName());
                file.FieldWriteNamedString("UserDataName", name ? name : "");
                file.FieldWriteBegin("UserData");
                // A missing column array or a type outside the four cases leaves "UserData"
                // without values. The field is still begun and ended, so the column keeps its
                // place, type and name.
                if (ZevLayerElementArray* values = element.GetColumnArray(column)) {
                    switch (type.GetType()) {
                    case eZevTypeBool:
                        Zev6WriteColumnValues<bool>(*values, eZevTypeBool, [&](bool v) { file.FieldWriteBool(v); });
                        break;
                    case eZevTypeInteger:
                        Zev6WriteColumnValues<int32_t>(*values, eZevTypeInteger,
                                                       [&](int32_t v) { file.FieldWriteInt(v); });
                        break;
                    case eZevTypeFloat:
                        Zev6WriteColumnValues<float>(*values, eZevTypeFloat, [&](float v) { file.FieldWriteFloat(v); });
                        break;
                    case eZevTypeDouble:
                        Zev6WriteColumnValues<double>(*values, eZevTypeDouble,
                                                      [&](double v) { file.FieldWriteDouble(v); });
                        break;
                    default: break;
                    }
                }
                // Closes from the inside out: "UserData", the column's block, then
                // "UserDataArray".
                file.FieldWriteEnd();
                file.FieldWriteBlockEnd();
                file.FieldWriteEnd();
            }
            // One index list serves all columns of the element, so it follows the column loop
            // instead of standing inside it.
            if (element.GetReferenceMode() == ZevLayerElement::IndexToDirect)
                Zev6WriteIndexField(file, "UserDataIndex", element.GetIndexArray());
        });
    return true;
}

bool Zev6FileWriter::WriteLayerElementVisibility(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    ZevFieldFile& file = *mFieldFile;
    Zev6WriteElementsOfType<ZevLayerElementVisibility>(
        file, geometry, typedIndices, ZevLayerElement::Visibility, "LayerElementVisibility", 101,
        [](ZevLayerElementVisibility&) { return true; },
        [&](ZevLayerElementVisibility& element) {
            // Only the direct array is written; the reference mode is not consulted, and no index
            // field follows.
            Zev6WriteValuesField(file, "Visibility", element.GetDirectArray(),
                                 [&](bool value) { file.FieldWriteBool(value); });
        });
    return true;
}

bool Zev6FileWriter::WriteLayerElementEdgeCrease(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    ZevFieldFile& file = *mFieldFile;
    // Edge and vertex creases share one element class; the type passed here is what selects the
    // edge ones, so type, record name and data field must be changed together.
    Zev6WriteElementsOfType<ZevLayerElementCrease>(
        file, geometry, typedIndices, ZevLayerElement::EdgeCrease, "LayerElementEdgeCrease", 100,
        [](ZevLayerElementCrease&) { return true; },
        [&](ZevLayerElementCrease& element) {
            Zev6WriteValuesField(file, "EdgeCrease", element.GetDirectArray(),
                                 [&](double value) { file.FieldWriteDouble(value); });
        });
    return true;
}

bool Zev6FileWriter::WriteLayerElementVertexCrease(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    ZevFieldFile& file = *mFieldFile;
    // The vertex counterpart of the edge crease writer, with the same element class and record
    // version but its own type and names.
    Zev6WriteElementsOfType<ZevLayerElementCrease>(
        file, geometry, typedIndices, ZevLayerElement::VertexCrease, "LayerElementVertexCrease", 100,
        [](ZevLayerElementCrease&) { return true; },
        [&](ZevLayerElementCrease& element) {
            Zev6WriteValuesField(file, "VertexCrease", element.GetDirectArray(),
                                 [&](double value) { file.FieldWriteDouble(value); });
        });
    return true;
}

bool Zev6FileWriter::WriteLayerElementHole(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    ZevFieldFile& file = *mFieldFile;
    Zev6WriteElementsOfType<ZevLayerElementHole>(
        file, geometry, typedIndices, ZevLayerElement::Hole, "LayerElementHole", 100,
        [](ZevLayerElementHole&) { return true; },
        [&](ZevLayerElementHole& element) {
            // Like visibility, one bool per entry of the direct array, but under record version
            // 100.
            Zev6WriteValuesField(file, "Hole", element.GetDirectArray(), [&](bool value) { file.FieldWriteBool(value); });
        });
    return true;
}

bool Zev6FileWriter::WriteLayerElementMaterial(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    // The node defines the material numbering, so without one there is nothing to number against.
    // This returns false in that case, whereas the texture writer returns true;
    // WriteGeometryLayers uses neither result.
    ZevNode* node = Zev6NodeForLayers(geometry, mCurrentNode);
    if (!node)
        return false;
    ZevFieldFile& file = *mFieldFile;
    // Elements in Direct mode get no record, since the record consists of the index array's
    // values.
    Zev6WriteElementsOfType<ZevLayerElementMaterial>(
        file, geometry, typedIndices, ZevLayerElement::Material, "LayerElementMaterial", 101,
        [](ZevLayerElementMaterial& element) { return element.GetReferenceMode() != ZevLayerElement::Direct; },
        [&](ZevLayerElementMaterial& element) {
            auto& indices = element.GetIndexArray();
            // Files number materials as the node holds them; the element's
            // own array may be in another order.
            const ZevPolygonMaterials numbers(&element, *node);
            // When the element's numbering already agrees with the node's, values pass through
            // unchanged; otherwise each goes through OfIndexValue.
            const bool kept = numbers.KeepsNodeNumbers();
            const auto number = [&](int value) { return kept ? value : numbers.OfIndexValue(value); };
            // With AllSame mapping an index array of {2, 2, 2} writes a single number, the
            // translation of 2, not three.
            if (element.GetMappingMode() == ZevLayerElement::AllSame) {
                // One value whatever the array holds; 0 for an empty array.
                file.FieldWriteBegin("Materials");
                file.FieldWriteInt(indices.GetCount() > 0 ? number(indices.GetAt(0)) : 0);
                file.FieldWriteEnd();
            } else {
                Zev6WriteValuesField(file, "Materials", indices, [&](int value) { file.FieldWriteInt(number(value)); });
            }
        });
    return true;
}

bool Zev6FileWriter::WriteLayerElementTextures(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    ZevNode* node = Zev6NodeForLayers(geometry, mCurrentNode);
    if (!node)
        return true;
    ZevFieldFile& file = *mFieldFile;
    // Each texture channel is an element type of its own and is passed as such, so record numbers
    // start again from 0 for every channel.
    for (int channel = ZevLayerElement::kFirstChannel; channel <= ZevLayerElement::kLastChannel; ++channel) {
        const char* fieldName = ZevLayerElement::TextureElementNames[channel - ZevLayerElement::kFirstChannel];
        Zev6WriteElementsOfType<ZevLayerElementTexture>(
            file, geometry, typedIndices, channel, fieldName, 101,
            [](ZevLayerElementTexture& element) { return element.GetReferenceMode() != ZevLayerElement::Direct; },
            [&](ZevLayerElementTexture& element) {
                file.FieldWriteNamedString("BlendMode", BlendModeName(element.GetBlendMode()));
                file.FieldWriteNamedDouble("TextureAlpha", element.GetAlpha());
                // Only in IndexToDirect mode does an index point into the element's own texture
                // array and need translating to the node's order. In the other accepted modes it
                // is written as it stands. If the element holds {B} and the node holds A then B,
                // index 0 is written as 1.
                const bool toDirect = element.GetReferenceMode() == ZevLayerElement::IndexToDirect;
                Zev6WriteValuesField(file, "TextureId", element.GetIndexArray(), [&](int index) {
                    // Ids outside the node's textures write -1.
                    file.FieldWriteInt(!toDirect ? index
                                       : index == -1 ? -1
                                                     : FindTextureIndexOnNode(node, &element, index));
                });
            });
    }
    return true;
}

bool Zev6FileWriter::WriteLayers(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    // Takes the map the element writers filled, so calling this before them would leave the layer
    // records without those indices.
    Zev7WriteLayerRecords(*mFieldFile, geometry, typedIndices);
    return true;
}
