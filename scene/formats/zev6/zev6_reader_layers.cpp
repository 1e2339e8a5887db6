// The layer elements of a geometry record on reading: element fields found
// by name with their data as plain value lists, then the "Layer" records
// placing them by typed index.

#include "scene/core/zev_manager.h"
#include "scene/core/zev_property_types.h"
#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/formats/zev7/zev7_layer_names.h"
#include "scene/formats/zev7/zev7_layer_record_reader.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_container.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_layer_element_user_data.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Sizes the array once to the whole entries the field holds (its value
// count, never more) and lets fill(values, entries) set them.
template <typename T, typename Fill>
void Zev6FillDirectEntries(ZevFieldFile& file, const char* field, int perEntry,
                           ZevLayerElementArrayTemplate<T>& array, Fill fill)
{
    // An absent field leaves the array as it is, and so does one with fewer values than a single
    // entry, since the resize below is then skipped.
    if (!file.FieldReadBegin(field))
        return;
    // Integer division drops an incomplete last entry: 10 values at 3 per entry make 3 entries.
    const int entries = file.FieldReadGetValueCount() / perEntry;
    if (entries > 0) {
        array.Resize(entries);
        // fill runs only while the array is locked, and the lock is given back before the field
        // ends. If no pointer is given, the values are passed over and the array keeps its new
        // size.
        if (T* values = array.GetLocked(ZevLayerElementArray::LockWrite)) {
            fill(values, entries);
            array.Release(&values);
        }
    }
    file.FieldReadEnd();
}

// Entry i set through read(), value by value.
template <typename T, typename Read>
void Zev6ReadDirectEntries(ZevFieldFile& file, const char* field, int perEntry,
                           ZevLayerElementArrayTemplate<T>& array, Read read)
{
    // read() is called once per entry, so it has to take perEntry values from the field itself.
    // The callers here all use one value per entry.
    Zev6FillDirectEntries(file, field, perEntry, array, [&](T* values, int entries) {
        for (int i = 0; i < entries; ++i)
            values[i] = read();
    });
}

// Entries of perEntry doubles, read a chunk at a time, entry i made by
// make(values).
template <typename T, typename Make>
void Zev6ReadDirectDoubleEntries(ZevStreamFieldFile& file, const char* field, int perEntry,
                                 ZevLayerElementArrayTemplate<T>& array, Make make)
{
    // make gets a pointer to perEntry doubles and returns the finished entry; the index i runs
    // over the whole field, not over a chunk.
    Zev6FillDirectEntries(file, field, perEntry, array, [&](T* values, int entries) {
        file.FieldReadDoubleItems(entries, perEntry, [&](int i, const double* entry) { values[i] = make(entry); });
    });
}

// Every int of the field appended to the index array.
void Zev6ReadIndexValues(ZevStreamFieldFile& file, const char* field, ZevLayerElementArrayTemplate<int>& indices)
{
    // The array is resized to the field's value count and filled from its start, so it ends up
    // holding the values of this one field. An absent or empty field leaves it untouched.
    if (!file.FieldReadBegin(field))
        return;
    const int count = file.FieldReadGetValueCount();
    if (count > 0) {
        indices.Resize(count);
        if (int* values = indices.GetLocked(ZevLayerElementArray::LockWrite)) {
            file.FieldReadIntList(values, count);
            indices.Release(&values);
        }
    }
    file.FieldReadEnd();
}

// True for both modes that go through an index array. Vectors and textures use this test, while
// vertex colors, UVs and user data ask for IndexToDirect alone.
bool Zev6IndexedReference(const ZevLayerElement& element)
{
    return element.GetReferenceMode() == ZevLayerElement::Index ||
           element.GetReferenceMode() == ZevLayerElement::IndexToDirect;
}

// Shared by normals, binormals and tangents, which differ in element class and field names. The
// index field's name is built from the data field's, so "Normals" is paired with "NormalsIndex".
// Three doubles make an entry, with 0 as the fourth component.
template <typename Element>
void Zev6ReadVectorElements(ZevStreamFieldFile& file, ZevLayerContainer* geometry, const char* recordName,
                            const std::string& field, Zev6LayerElementList& list)
{
    // Kept in a named string for the whole call, because the record kind below holds just a
    // pointer to its characters.
    const std::string indexField = field + "Index";
    Zev7ReadElementRecords<Element>(file, geometry, {recordName, 101, false, indexField.c_str()}, list,
                                    [&](Element& element, int) {
        Zev6ReadDirectDoubleEntries(file, field.c_str(), 3, element.GetDirectArray(),
                                    [](const double* v) { return ZevVector4(v[0], v[1], v[2], 0.0); });
        // The indices depend on the reference mode, so the mode must already be set on the element
        // when this function is called for it.
        if (Zev6IndexedReference(element))
            Zev6ReadIndexValues(file, indexField.c_str(), element.GetIndexArray());
    });
}

// For elements with one plain value per entry and no index field: readOne chooses how that value
// is read, which lets bool and double elements share the same path.
template <typename Element, typename ReadOne>
void Zev6ReadPlainElements(ZevStreamFieldFile& file, ZevLayerContainer* geometry, const Zev7ElementRecordKind& kind,
                           const char* field, Zev6LayerElementList& list, ReadOne readOne)
{
    Zev7ReadElementRecords<Element>(file, geometry, kind, list, [&](Element& element, int) {
        Zev6ReadDirectEntries(file, field, 1, element.GetDirectArray(), readOne);
    });
}

// These are the types Zev6ReadUserDataColumn can store. Its switch treats whatever is not bool,
// integer or float as double, so a type added here needs its own case there as well.
bool Zev6IsUserDataValueType(int valueType)
{
    return valueType == eZevTypeBool || valueType == eZevTypeInteger || valueType == eZevTypeFloat ||
           valueType == eZevTypeDouble;
}

// The column's "UserData" values read one by one with its type; every
// column is first sized to that count (0 without the field).
void Zev6ReadUserDataColumn(ZevFieldFile& file, ZevLayerElementUserData& element, int column, int valueType)
{
    const bool present = file.FieldReadBegin("UserData");
    const int count = present ? file.FieldReadGetValueCount() : 0;
    // The resize covers all columns together, so they share one length, and it comes before the
    // lock so that the pointer refers to storage of the final size. An absent field sizes them to
    // 0.
    element.ResizeAllDirectArrays(count);
    ZevLayerElementArray* values = element.GetColumnArray(column);
    // Stays null for a missing column or an empty field, and then there is nothing to fill or
    // release.
    void* target = values && count > 0 ? values->GetLocked(ZevLayerElementArray::LockWrite, valueType) : nullptr;
    if (target) {
        for (int i = 0; i < count; ++i) {
            switch (valueType) {
            case eZevTypeBool: static_cast<bool*>(target)[i] = file.FieldReadBool(); break;
            case eZevTypeInteger: static_cast<int32_t*>(target)[i] = file.FieldReadInt(); break;
            case eZevTypeFloat: static_cast<float*>(target)[i] = file.FieldReadFloat(); break;
            default: static_cast<double*>(target)[i] = file.FieldReadDouble(); break;
            }
        }
        // Released with the same value type it was locked with.
        values->Release(&target, valueType);
    }
    // Ends the field only if it was begun; ending an absent one would upset the nesting of the
    // block around it.
    if (present)
        file.FieldReadEnd();
}

} // namespace

// The leading :: selects the free function of the same name. Without it the member would call
// itself without end.
int Zev6FileReader::MappingModeFromName(const char* text) { return ::MappingModeFromName(text); }

// Forwards to the free function in the same way; ReadLayerElementTexture reaches the blend names
// through this member.
int Zev6FileReader::BlendModeFromName(const char* text) { return ::BlendModeFromName(text); }

// Like the other element readers it uses mFieldFile unchecked, so it must be called with a field
// file in place, which ReadLayerElements tests before calling any of them. Elements go to the list
// in reading order, and a layer's typed index later counts along that list.
bool Zev6FileReader::ReadLayerElementNormal(ZevLayerContainer* geometry, Zev6LayerElementList& list)
{
    Zev6ReadVectorElements<ZevLayerElementNormal>(*mFieldFile, geometry, "LayerElementNormal", "Normals", list);
    return true;
}

// Same path as the normals; the indices are looked for under "BinormalsIndex".
bool Zev6FileReader::ReadLayerElementBinormal(ZevLayerContainer* geometry, Zev6LayerElementList& list)
{
    Zev6ReadVectorElements<ZevLayerElementBinormal>(*mFieldFile, geometry, "LayerElementBinormal", "Binormals", list);
    return true;
}

// Same path as the normals; the indices are looked for under "TangentsIndex".
bool Zev6FileReader::ReadLayerElementTangent(ZevLayerContainer* geometry, Zev6LayerElementList& list)
{
    Zev6ReadVectorElements<ZevLayerElementTangent>(*mFieldFile, geometry, "LayerElementTangent", "Tangents", list);
    return true;
}

// The record carries material indices but no direct data, so "Materials" goes to the index array
// whatever the reference mode is.
bool Zev6FileReader::ReadLayerElementMaterial(ZevLayerContainer* geometry, Zev6LayerElementList& list)
{
    ZevStreamFieldFile& file = *mFieldFile;
    Zev7ReadElementRecords<ZevLayerElementMaterial>(
        file, geometry, {"LayerElementMaterial", 101, false, "Materials"}, list,
        [&](ZevLayerElementMaterial& element, int) { Zev6ReadIndexValues(file, "Materials", element.GetIndexArray()); });
    return true;
}

// As with materials, the values are indices and are stored without asking for the mode; the record
// kind also names Index as a reference mode.
bool Zev6FileReader::ReadLayerElementPolygonGroup(ZevLayerContainer* geometry, Zev6LayerElementList& list)
{
    ZevStreamFieldFile& file = *mFieldFile;
    Zev7ReadElementRecords<ZevLayerElementPolygonGroup>(
        file, geometry, {"LayerElementPolygonGroup", 101, false, "PolygonGroup", ZevLayerElement::Index}, list,
        [&](ZevLayerElementPolygonGroup& element, int) {
            Zev6ReadIndexValues(file, "PolygonGroup", element.GetIndexArray());
        });
    return true;
}

// Colors are added one at a time, four doubles each, instead of filling an array sized beforehand.
// The indices are read only in IndexToDirect mode.
bool Zev6FileReader::ReadLayerElementVertexColor(ZevLayerContainer* geometry, Zev6LayerElementList& list)
{
    ZevStreamFieldFile& file = *mFieldFile;
    Zev7ReadElementRecords<ZevLayerElementVertexColor>(
        file, geometry, {"LayerElementColor", 101, false, "ColorIndex"}, list, [&](ZevLayerElementVertexColor& element, int) {
            if (file.FieldReadBegin("Colors")) {
                // An incomplete last color is dropped: 10 values give 2 colors.
                const int entries = file.FieldReadGetValueCount() / 4;
                for (int i = 0; i < entries; ++i) {
                    double rgba[4];
                    for (double& component : rgba)
                        component = file.FieldReadDouble();
                    element.GetDirectArray().Add(ZevColor(rgba[0], rgba[1], rgba[2], rgba[3]));
                }
                file.FieldReadEnd();
            }
            if (element.GetReferenceMode() == ZevLayerElement::IndexToDirect)
                Zev6ReadIndexValues(file, "ColorIndex", element.GetIndexArray());
        });
    return true;
}

// Each channel has a record name of its own, and its elements go to the list given for that
// channel. A number that is no channel reads nothing and still returns true, which also keeps the
// name lookup below within its table.
bool Zev6FileReader::ReadLayerElementUV(ZevLayerContainer* geometry, Zev6LayerElementList& list, int channel)
{
    if (!ZevLayerElement::IsChannel(channel))
        return true;
    ZevStreamFieldFile& file = *mFieldFile;
    // The name table starts at the first channel, hence the subtraction.
    const char* recordName = ZevLayerElement::UVElementNames[channel - ZevLayerElement::kFirstChannel];
    Zev7ReadElementRecords<ZevLayerElementUV>(
        file, geometry, {recordName, 101, false, "UVIndex"}, list, [&](ZevLayerElementUV& element, int) {
            Zev6ReadDirectDoubleEntries(file, "UV", 2, element.GetDirectArray(),
                                        [](const double* uv) { return ZevVector2(uv[0], uv[1]); });
            if (element.GetReferenceMode() == ZevLayerElement::IndexToDirect)
                Zev6ReadIndexValues(file, "UVIndex", element.GetIndexArray());
        });
    return true;
}

// The record's version decides how a value is kept, so the same number can end up different: a 4
// becomes 1 in version 101 and stays 4 in version 102.
bool Zev6FileReader::ReadLayerElementSmoothing(ZevLayerContainer* geometry, Zev6LayerElementList& list)
{
    ZevStreamFieldFile& file = *mFieldFile;
    Zev7ReadElementRecords<ZevLayerElementSmoothing>(
        file, geometry, {"LayerElementSmoothing", 101, true}, list, [&](ZevLayerElementSmoothing& element, int version) {
            // Up to 101 the values are bools.
            Zev6ReadDirectEntries(file, "Smoothing", 1, element.GetDirectArray(), [&] {
                const int value = file.FieldReadInt();
                return version > 101 ? value : (value != 0 ? 1 : 0);
            });
        });
    return true;
}

// One bool per entry, through the shared plain path.
bool Zev6FileReader::ReadLayerElementVisibility(ZevLayerContainer* geometry, Zev6LayerElementList& list)
{
    ZevStreamFieldFile& file = *mFieldFile;
    Zev6ReadPlainElements<ZevLayerElementVisibility>(file, geometry, {"LayerElementVisibility", 101, false},
                                                     "Visibility", list, [&] { return file.FieldReadBool(); });
    return true;
}

// Edge and vertex creases use the same element class; the record name, the field name and the list
// they go to are what keep them apart.
bool Zev6FileReader::ReadLayerElementEdgeCrease(ZevLayerContainer* geometry, Zev6LayerElementList& list)
{
    ZevStreamFieldFile& file = *mFieldFile;
    Zev6ReadPlainElements<ZevLayerElementCrease>(file, geometry, {"LayerElementEdgeCrease", 0, true}, "EdgeCrease",
                                                 list, [&] { return file.FieldReadDouble(); });
    return true;
}

// Twin of the edge crease reader; its elements must go to the VertexCrease list, as the class
// alone would not tell the two kinds apart.
bool Zev6FileReader::ReadLayerElementVertexCrease(ZevLayerContainer* geometry, Zev6LayerElementList& list)
{
    ZevStreamFieldFile& file = *mFieldFile;
    Zev6ReadPlainElements<ZevLayerElementCrease>(file, geometry, {"LayerElementVertexCrease", 0, true}, "VertexCrease",
                                                 list, [&] { return file.FieldReadDouble(); });
    return true;
}

// One bool per entry, like visibility, under its own record and field names.
bool Zev6FileReader::ReadLayerElementHole(ZevLayerContainer* geometry, Zev6LayerElementList& list)
{
    ZevStreamFieldFile& file = *mFieldFile;
    Zev6ReadPlainElements<ZevLayerElementHole>(file, geometry, {"LayerElementHole", 0, true}, "Hole", list,
                                               [&] { return file.FieldReadBool(); });
    return true;
}

// Reads the records of one channel into a local list first and then passes on the elements a layer
// can use. Typed indices count along what is passed on: with a direct element followed by one that
// has ids, typed index 0 finds the second.
bool Zev6FileReader::ReadLayerElementTexture(ZevLayerContainer* geometry, Zev6LayerElementList& list, int channel)
{
    if (!ZevLayerElement::IsChannel(channel))
        return true;
    ZevStreamFieldFile& file = *mFieldFile;
    const char* recordName = ZevLayerElement::TextureElementNames[channel - ZevLayerElement::kFirstChannel];
    Zev6LayerElementList read;
    Zev7ReadElementRecords<ZevLayerElementTexture>(
        file, geometry, {recordName, 101, false, "TextureId"}, read, [&](ZevLayerElementTexture& element, int) {
            element.SetBlendMode(BlendModeFromName(file.FieldReadNamedString("BlendMode", "")));
            double alpha = file.FieldReadNamedDouble("TextureAlpha", 0.0);
            // Held to the range 0 to 1: 1.5 becomes 1 and -0.2 becomes 0. A missing "TextureAlpha"
            // gives 0.
            element.SetAlpha(alpha < 0.0 ? 0.0 : alpha > 1.0 ? 1.0 : alpha);
            if (Zev6IndexedReference(element))
                Zev6ReadIndexValues(file, "TextureId", element.GetIndexArray());
        });
    // Direct elements and elements without ids take no place in the list.
    for (ZevLayerElement* element : read) {
        // Casting a null entry keeps it null, so places without an element are dropped by the test
        // below as well.
        auto* texture = static_cast<ZevLayerElementTexture*>(element);
        if (texture && Zev6IndexedReference(*texture) && texture->GetIndexArray().GetCount() > 0)
            list.push_back(texture);
    }
    return true;
}

// Goes through each record twice: the first pass collects the column types and names, which Create
// needs together, and the second fills the columns of the element made from them.
bool Zev6FileReader::ReadLayerElementUserData(ZevLayerContainer* geometry, Zev6LayerElementList& list)
{
    ZevStreamFieldFile& file = *mFieldFile;
    while (file.FieldReadBegin("LayerElementUserData")) {
        // The number after the record name is read and dropped; an element's place is its position
        // in the list.
        file.FieldReadInt();
        if (!file.FieldReadBlockBegin()) {
            // Without a block it keeps its place, with no element.
            file.FieldReadEnd();
            list.push_back(nullptr);
            continue;
        }
        ZevArray<ZevDataType> types;
        std::vector<std::string> names;
        bool usable = true;
        while (file.FieldReadBegin("UserDataArray")) {
            if (file.FieldReadBlockBegin()) {
                const ZevDataType type = GetManager().GetDataTypeFromName(file.FieldReadNamedString("UserDataType", ""));
                names.push_back(file.FieldReadNamedString("UserDataName", ""));
                // Once a column has a type that cannot be stored, the flag stays false and no
                // element is made for the whole record.
                usable = usable && Zev6IsUserDataValueType(type.GetType());
                types.Add(type);
                file.FieldReadBlockEnd();
            }
            file.FieldReadEnd();
        }
        ZevLayerElementUserData* element = nullptr;
        ZevLayerModeNotes notes;
        if (usable) {
            // These pointers refer to the strings in names, which must stay unchanged until Create
            // has returned.
            ZevArray<const char*> namePointers;
            for (const std::string& name : names)
                namePointers.Add(name.c_str());
            element = ZevLayerElementUserData::Create(geometry, "", file.FieldReadNamedInt("UserDataId", 0), types,
                                                      namePointers);
        }
        if (element) {
            const int version = file.FieldReadNamedInt("Version", 0);
            // The name is taken only from records above version 100, with its prefix stripped.
            if (version > 100)
                element->SetName(ZevObject::StripPrefix(file.FieldReadNamedString("Name", "")).Buffer());
            notes = Zev7ReadElementModes(file, {"LayerElementUserData", 101, false, "UserDataIndex"}, *element);
            // The first pass has already gone past the "UserDataArray" fields. Without going back
            // to the start of the block, the second pass would find none of them.
            file.FieldReadRewind();
            for (int column = 0; file.FieldReadBegin("UserDataArray"); ++column) {
                if (file.FieldReadBlockBegin()) {
                    // Guards the lookup in types, which has one entry for each column block seen
                    // in the first pass.
                    if (column < types.GetCount())
                        Zev6ReadUserDataColumn(file, *element, column, types[column].GetType());
                    file.FieldReadBlockEnd();
                }
                file.FieldReadEnd();
            }
            if (element->GetReferenceMode() == ZevLayerElement::IndexToDirect)
                Zev6ReadIndexValues(file, "UserDataIndex", element->GetIndexArray());
            list.push_back(element);
        }
        // Closing goes from the inside out: the block first, then the record's field. Both are
        // ended even if no element was made, so that the next record can be found.
        file.FieldReadBlockEnd();
        ZevSayLayerModeNotes(file, &GetManager(), notes);
        file.FieldReadEnd();
    }
    return true;
}

// Works in two steps: element records are gathered in lists by kind, then the "Layer" records pick
// from these lists by type name and typed index. The gathering has to be complete before the first
// layer is read. The result is true even without a geometry or field file, and the results of the
// single readers are not looked at.
bool Zev6FileReader::ReadLayerElements(ZevLayerContainer* geometry)
{
    if (!geometry || !mFieldFile)
        return true;
    ZevStreamFieldFile& file = *mFieldFile;
    // Indexed directly by element type or texture channel, so the arrays reach up to the last
    // channel. UVs need their own set, because a texture and a UV element of the same channel
    // share one number.
    Zev6LayerElementList lists[ZevLayerElement::kLastChannel + 1];
    Zev6LayerElementList uvLists[ZevLayerElement::kLastChannel + 1];
    ReadLayerElementMaterial(geometry, lists[ZevLayerElement::Material]);
    ReadLayerElementNormal(geometry, lists[ZevLayerElement::Normal]);
    ReadLayerElementBinormal(geometry, lists[ZevLayerElement::Binormal]);
    ReadLayerElementTangent(geometry, lists[ZevLayerElement::Tangent]);
    ReadLayerElementVertexColor(geometry, lists[ZevLayerElement::VertexColor]);
    ReadLayerElementPolygonGroup(geometry, lists[ZevLayerElement::PolygonGroup]);
    ReadLayerElementSmoothing(geometry, lists[ZevLayerElement::Smoothing]);
    ReadLayerElementUserData(geometry, lists[ZevLayerElement::UserData]);
    ReadLayerElementVisibility(geometry, lists[ZevLayerElement::Visibility]);
    ReadLayerElementEdgeCrease(geometry, lists[ZevLayerElement::EdgeCrease]);
    ReadLayerElementVertexCrease(geometry, lists[ZevLayerElement::VertexCrease]);
    ReadLayerElementHole(geometry, lists[ZevLayerElement::Hole]);
    for (int channel = ZevLayerElement::kFirstChannel; channel <= ZevLayerElement::kLastChannel; ++channel) {
        ReadLayerElementTexture(geometry, lists[channel], channel);
        ReadLayerElementUV(geometry, uvLists[channel], channel);
    }

    while (file.FieldReadBegin("Layer")) {
        // The number written after "Layer" says which layer of the geometry its entries belong to;
        // layers missing at that point are made below.
        const int index = file.FieldReadInt();
        if (file.FieldReadBlockBegin()) {
            while (file.FieldReadBegin("LayerElement")) {
                if (file.FieldReadBlockBegin()) {
                    // At most one layer appended per entry.
                    if (index >= geometry->GetLayerCount())
                        geometry->CreateLayer();
                    // A large index in the file thus cannot make the layer list grow in one go.
                    // While the layer is not there, or if the index is negative, the pointer is
                    // null and the entry is read but places nothing.
                    ZevLayer* layer = index >= 0 && index < geometry->GetLayerCount() ? geometry->GetLayer(index)
                                                                                      : nullptr;
                    const std::string type = file.FieldReadNamedString("Type", "");
                    // Negative values are stopped below, before PlaceLayerElement, whose own
                    // lookup checks just the upper end of the list.
                    const int typed = file.FieldReadNamedInt("TypedIndex", 0);
                    if (layer && typed >= 0)
                        PlaceLayerElement(geometry, layer, type.c_str(), typed, lists, uvLists);
                    file.FieldReadBlockEnd();
                }
                file.FieldReadEnd();
            }
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    return true;
}

// Compares the type name with the fixed element names first, then with the texture and UV names of
// each channel. The first match ends the search, and a name that matches nothing places nothing.
// typedIndex must not be negative.
void Zev6FileReader::PlaceLayerElement(ZevLayerContainer* geometry, ZevLayer* layer, const char* typeName,
                                       int typedIndex, Zev6LayerElementList* lists, Zev6LayerElementList* uvLists)
{
    // Gives null both for an index past the end and for a place held by a record without an
    // element, so the branches below treat the two alike.
    auto listed = [&](const Zev6LayerElementList& list) -> ZevLayerElement* {
        return typedIndex < static_cast<int>(list.size()) ? list[typedIndex] : nullptr;
    };
    // The name table has its first entry for type 1, hence type - 1. UV is left out because its
    // elements lie in the channel lists and are found further down.
    for (int type = ZevLayerElement::Normal; type <= ZevLayerElement::kLastFixedType; ++type) {
        if (type == ZevLayerElement::UV || std::strcmp(typeName, ZevLayerElement::ElementNames[type - 1]) != 0)
            continue;
        if (ZevLayerElement* element = listed(lists[type])) {
            layer->SetLayerElementOfType(element, type);
        } else if (type == ZevLayerElement::Material && lists[type].empty() && typedIndex == 0) {
            // With no material elements in the record, a layer asking for number 0 gets a new one
            // that maps all the same. If the list has elements, an index that misses places
            // nothing.
            if (ZevLayerElementMaterial* material = ZevLayerElementMaterial::Create(geometry, "")) {
                material->SetMappingMode(ZevLayerElement::AllSame);
                material->SetReferenceMode(ZevLayerElement::Direct);
                layer->SetMaterials(material);
            }
        }
        // The name has been matched, so the search stops here even when nothing was placed.
        return;
    }
    for (int channel = ZevLayerElement::kFirstChannel; channel <= ZevLayerElement::kLastChannel; ++channel) {
        const int position = channel - ZevLayerElement::kFirstChannel;
        if (std::strcmp(typeName, ZevLayerElement::TextureElementNames[position]) == 0) {
            // The list holds only indexed textures that have ids, so the cast suits what
            // ReadLayerElementTexture put there.
            if (ZevLayerElement* texture = listed(lists[channel])) {
                layer->SetTextures(channel, static_cast<ZevLayerElementTexture*>(texture));
            } else if (lists[channel].empty() && typedIndex == 0) {
                // As with materials, index 0 on an empty list gets a new element. The list is also
                // empty when the channel had nothing but direct textures, since those were left
                // out on reading.
                if (ZevLayerElementTexture* fresh = ZevLayerElementTexture::Create(geometry, "")) {
                    fresh->SetMappingMode(ZevLayerElement::AllSame);
                    fresh->SetReferenceMode(ZevLayerElement::Direct);
                    layer->SetTextures(channel, fresh);
                }
            }
            return;
        }
        if (std::strcmp(typeName, ZevLayerElement::UVElementNames[position]) == 0) {
            // A UV element that is not found is simply left out; unlike materials and textures, no
            // new one is made for it.
            if (ZevLayerElement* uv = listed(uvLists[channel]))
                layer->SetUVs(static_cast<ZevLayerElementUV*>(uv), channel);
            return;
        }
    }
}
