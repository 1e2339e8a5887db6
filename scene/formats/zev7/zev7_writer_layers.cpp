// The layer block of a geometry record on writing: element records
// straight from the locked arrays, then the "Layer" records.

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_sorted_map.h"
#include "scene/formats/zev7/zev7_array_writers.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/formats/zev7/zev7_layer_names.h"
#include "scene/formats/zev7/zev7_layer_records.h"
#include "scene/formats/zev7/zev7_write_state.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_container.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_layer_element_user_data.h"
#include "scene/geometry/zev_polygon_materials.h"
#include "scene/io/zevfile/zev_array_item_source.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace {

// x, y, z of the vectors gathered for the file, w set aside as it passes:
// the w values then go out from there instead of another pass over all the
// vectors.
class Zev7VectorGather : public ZevArrayItemSource {
public:
    // Both pointers are borrowed. w needs room for one double per vector; it may be null only as
    // long as Gather is never called, which is how Zev7WriteVectorArrays uses it.
    Zev7VectorGather(const ZevVector4* vectors, double* w) : mVectors(vectors), mW(w) {}

    // Fills to with count packed triples, starting at vector number first. With first 2 and count
    // 3 it writes 9 doubles from vectors 2 to 4 and stores their w values at mW[2] to mW[4].
    void Gather(void* to, int64_t first, int64_t count) override
    {
        auto* bytes = static_cast<uint8_t*>(to);
        for (int64_t i = 0; i < count; ++i) {
            // Relies on a ZevVector4 being four doubles in a row, with w as the last one.
            const double* vector = reinterpret_cast<const double*>(mVectors + first + i);
            std::memcpy(bytes + i * 3 * sizeof(double), vector, 3 * sizeof(double));
            mW[first + i] = vector[3];
        }
        // Only a range that starts where the run so far ended makes it longer. After ranges 0 to
        // 99 and 200 to 249 the run is still 100, so the caller sees that w is not known to be
        // complete.
        if (first == mGathered)
            mGathered = first + count;
    }

    // Every vector from the first on was gathered, in order.
    int64_t GetGathered() const { return mGathered; }

private:
    // Points into the locked array, so it must not be used once the lock is released.
    const ZevVector4* mVectors;
    // Indexed by vector number and not by position in the current range, so successive ranges fill
    // one continuous array.
    double* mW;
    // Length of the unbroken run of gathered vectors, counted from vector 0.
    int64_t mGathered = 0;
};

// x, y, z of every 4-D vector, then the w values when the version carries
// them: both straight from the locked vectors (w through a copy set aside
// while the x, y, z are written, when there is memory for one).
void Zev7WriteVectorArrays(ZevStreamFieldFile& file, const std::string& field,
                           ZevLayerElementArrayTemplate<ZevVector4>& direct, bool withW)
{
    // An empty array leaves out both the field and its W companion.
    const int count = direct.GetCount();
    if (count <= 0)
        return;
    // The lock has to last until the W field is finished, since that field may also be read
    // straight from the vectors.
    ZevVector4* vectors = direct.GetLocked(ZevLayerElementArray::LockRead);
    if (!vectors)
        return;
    // A failed allocation is no error: w stays null and both fields are then read from the locked
    // vectors with a stride.
    auto* w = withW ? static_cast<double*>(ZevTryMalloc(sizeof(double) * static_cast<size_t>(count))) : nullptr;
    Zev7VectorGather gather(vectors, w);
    file.FieldWriteBegin(field.c_str());
    // The gathered form packs the triples and collects w on the way. The other form takes 3
    // doubles from every ZevVector4 and steps over the fourth, so the same values reach the file.
    if (w)
        file.FieldWriteArrayDoubleGathered(count, 3, gather);
    else
        file.FieldWriteArrayDouble(count, reinterpret_cast<const double*>(vectors), 3, sizeof(ZevVector4));
    file.FieldWriteEnd();
    if (withW) {
        // The companion field takes the name with a W added, so "Normals" is followed by
        // "NormalsW".
        file.FieldWriteBegin((field + "W").c_str());
        // The copy is used only when the gathered run covers all the vectors. Otherwise the values
        // are read from the fourth double of each vector, one per stride.
        if (w && gather.GetGathered() == count)
            file.FieldWriteArrayDouble(count, w);
        else
            file.FieldWriteArrayDouble(count, reinterpret_cast<const double*>(vectors) + 3, 1, sizeof(ZevVector4));
        file.FieldWriteEnd();
    }
    ZevFree(w);
    direct.Release(&vectors);
}

// Values of a plain-value array as one field.
template <typename T, typename Write>
void Zev7WriteLockedField(ZevFieldFile& file, const char* field, ZevLayerElementArrayTemplate<T>& array, Write write)
{
    // With no values, or no lock, the field is left out altogether rather than written empty.
    const int count = array.GetCount();
    if (count <= 0)
        return;
    T* values = array.GetLocked(ZevLayerElementArray::LockRead);
    if (!values)
        return;
    file.FieldWriteBegin(field);
    // The pointer is valid only during this call; the lock is given back right after the field is
    // closed.
    write(count, values);
    file.FieldWriteEnd();
    array.Release(&values);
}

} // namespace

// Turns the name of the export version into a number that can be compared, as WriteVectorElements
// does to decide on the W fields.
int Zev7FileWriter::GetExportVersionNumber() const
{
    return ZevStreamFieldFile::ExportVersionFromName(GetFileExportVersion().Buffer());
}

// Normals, binormals and tangents do not use WriteElementsOfType: no element is refused here, so
// the layer number k is also the position of the record and serves as both.
template <typename Element>
bool Zev7FileWriter::WriteVectorElements(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices, int type,
                                         const char* field)
{
    ZevStreamFieldFile& file = *mState->fieldFile;
    // From 201400 on the w values are written and the record is marked version 102. Earlier
    // targets get version 101 and x, y, z alone. The two must change together, since the version
    // tells which fields to expect.
    const bool withW = GetExportVersionNumber() >= 201400;
    const std::string name = field;
    for (int k = 0; k < geometry->GetLayerCount(type); ++k) {
        Element* element = static_cast<Element*>(geometry->GetLayer(k, type)->GetLayerElementOfType(type));
        Zev7EnterTypedIndex(typedIndices, element, k);
        // Type numbers start at 1 while the name table starts at 0, hence type - 1.
        Zev7BeginElementRecord(file, ZevLayerElement::ElementNames[type - 1], k, withW ? 102 : 101, *element);
        Zev7WriteVectorArrays(file, name, element->GetDirectArray(), withW);
        // A Direct element needs no indices. In other modes the field name gets Index added, as in
        // "NormalsIndex".
        if (element->GetReferenceMode() != ZevLayerElement::Direct)
            Zev7WriteIntArrayField(file, (name + "Index").c_str(), element->GetIndexArray());
        Zev7EndElementRecord(file);
    }
    return true;
}

// The field name also forms the names of the companion fields, "NormalsW" and "NormalsIndex".
bool Zev7FileWriter::WriteLayerElementNormal(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    return WriteVectorElements<ZevLayerElementNormal>(geometry, typedIndices, ZevLayerElement::Normal, "Normals");
}

bool Zev7FileWriter::WriteLayerElementBinormal(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    return WriteVectorElements<ZevLayerElementBinormal>(geometry, typedIndices, ZevLayerElement::Binormal, "Binormals");
}

bool Zev7FileWriter::WriteLayerElementTangent(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    return WriteVectorElements<ZevLayerElementTangent>(geometry, typedIndices, ZevLayerElement::Tangent, "Tangents");
}

// The walk shared by every kind but UVs: the k-th layer holding the type;
// write decides whether the element gets a record.
template <typename Element, typename Accept, typename WriteData>
bool Zev7FileWriter::WriteElementsOfType(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices, int type,
                                         int version, Accept accept, WriteData writeData)
{
    ZevFieldFile& file = *mState->fieldFile;
    // Readers pick records by their position among the records of the
    // type, so that position is the typed index; the record keeps its
    // layer's number k.
    int written = 0;
    for (int k = 0; k < geometry->GetLayerCount(type); ++k) {
        Element* element = static_cast<Element*>(geometry->GetLayer(k, type)->GetLayerElementOfType(type));
        // A refused element gets neither a record nor a map entry, and does not use up a position.
        if (!element || !accept(*element))
            continue;
        // The entry takes the count before it is raised. If the second of three elements is
        // refused, the other two get typed indices 0 and 1 while their records are numbered 0 and
        // 2.
        Zev7EnterTypedIndex(typedIndices, element, written++);
        Zev7BeginElementRecord(file, ZevLayerElement::ElementNames[type - 1], k, version, *element);
        writeData(*element);
        Zev7EndElementRecord(file);
    }
    return true;
}

// Material elements are written for every layered geometry, not just meshes. Only the index array
// goes out, so elements in Direct mode are refused.
bool Zev7FileWriter::WriteLayerElementMaterial(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    ZevFieldFile& file = *mState->fieldFile;
    return WriteElementsOfType<ZevLayerElementMaterial>(
        geometry, typedIndices, ZevLayerElement::Material, 101,
        [](ZevLayerElementMaterial& element) { return element.GetReferenceMode() != ZevLayerElement::Direct; },
        [&](ZevLayerElementMaterial& element) {
            auto& indices = element.GetIndexArray();
            // Files number materials as the node holds them; the element's
            // own array may be in another order.
            ZevNode* node = geometry->GetNode(0);
            // Stays empty when the geometry hangs on no node; the indices are then written as the
            // element holds them.
            std::optional<ZevPolygonMaterials> numbers;
            if (node)
                numbers.emplace(&element, *node);
            // True also without a node, which is what keeps the lambda below from reaching into an
            // empty optional.
            const bool kept = !numbers || numbers->KeepsNodeNumbers();
            const auto number = [&](int32_t value) { return kept ? value : numbers->OfIndexValue(value); };
            // With AllSame mapping exactly one number is written, however long the index array is.
            // An array of 2 2 2 gives a single 2, renumbered first if the node's order differs.
            if (element.GetMappingMode() == ZevLayerElement::AllSame) {
                // One value whatever the array holds; 0 for an empty array.
                const int32_t first = indices.GetCount() > 0 ? number(indices.GetAt(0)) : 0;
                file.FieldWriteBegin("Materials");
                file.FieldWriteArrayInt(1, &first);
                file.FieldWriteEnd();
            } else if (kept) {
                // The numbers already agree with the node's, so the array goes out without
                // converting each value.
                Zev7WriteIntArrayField(file, "Materials", indices);
            } else {
                // Passes number along so that every index is converted to the node's numbering as
                // it is written.
                Zev7WriteIntArrayField(file, "Materials", indices, number);
            }
        });
}

// Groups are stored as indices alone, so an element in Direct mode gets no record.
bool Zev7FileWriter::WriteLayerElementPolygonGroup(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    ZevFieldFile& file = *mState->fieldFile;
    return WriteElementsOfType<ZevLayerElementPolygonGroup>(
        geometry, typedIndices, ZevLayerElement::PolygonGroup, 101,
        [](ZevLayerElementPolygonGroup& element) { return element.GetReferenceMode() != ZevLayerElement::Direct; },
        [&](ZevLayerElementPolygonGroup& element) {
            Zev7WriteIntArrayField(file, "PolygonGroup", element.GetIndexArray());
        });
}

// The reverse of the material rule: the colours themselves are needed, so an element in Index
// mode, which has none to write, is refused.
bool Zev7FileWriter::WriteLayerElementColor(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    ZevFieldFile& file = *mState->fieldFile;
    return WriteElementsOfType<ZevLayerElementVertexColor>(
        geometry, typedIndices, ZevLayerElement::VertexColor, 101,
        [](ZevLayerElementVertexColor& element) { return element.GetReferenceMode() != ZevLayerElement::Index; },
        [&](ZevLayerElementVertexColor& element) {
            Zev7WriteLockedField(file, "Colors", element.GetDirectArray(), [&](int count, const ZevColor* colors) {
                // Each colour counts as four consecutive doubles, so 8 colours are written as 32
                // values.
                file.FieldWriteArrayDouble(count * 4, reinterpret_cast<const double*>(colors));
            });
            if (element.GetReferenceMode() == ZevLayerElement::IndexToDirect)
                Zev7WriteIntArrayField(file, "ColorIndex", element.GetIndexArray());
        });
}

// UV elements are found per channel rather than by one type number, so this walk is separate from
// WriteElementsOfType. Channels form the outer loop, which keeps the records of one channel
// together.
bool Zev7FileWriter::WriteLayerElementUV(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    ZevFieldFile& file = *mState->fieldFile;
    for (int channel = ZevLayerElement::kFirstChannel; channel <= ZevLayerElement::kLastChannel; ++channel) {
        // Starts again for each channel, because records of different channels have different
        // names. If layers 0 and 2 hold UVs for a channel, their records are numbered 0 and 1;
        // here the number is both record number and typed index.
        int number = 0;
        // Goes through all layers, including those without UVs in this channel, which is why the
        // element is tested for null.
        for (int i = 0; i < geometry->GetLayerCount(); ++i) {
            ZevLayerElementUV* element = geometry->GetLayer(i)->GetUVs(channel);
            if (!element || element->GetReferenceMode() == ZevLayerElement::Index)
                continue;
            Zev7EnterTypedIndex(typedIndices, element, number);
            // The name table begins with the first channel, so the channel is shifted to start at
            // 0.
            Zev7BeginElementRecord(file, ZevLayerElement::UVElementNames[channel - ZevLayerElement::kFirstChannel],
                                   number, 101, *element);
            Zev7WriteLockedField(file, "UV", element->GetDirectArray(), [&](int count, const ZevVector2* uvs) {
                // Two doubles per UV, so the number of values is twice the number of UVs.
                file.FieldWriteArrayDouble(count * 2, reinterpret_cast<const double*>(uvs));
            });
            if (element->GetReferenceMode() == ZevLayerElement::IndexToDirect)
                Zev7WriteIntArrayField(file, "UVIndex", element->GetIndexArray());
            Zev7EndElementRecord(file);
            // Raised only after a record is written, so skipped layers leave no gap.
            ++number;
        }
    }
    return true;
}

// Accepts smoothing only when it is mapped by polygon or by edge and held directly. Anything else
// gets no record and so no typed index.
bool Zev7FileWriter::WriteLayerElementSmoothing(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    ZevFieldFile& file = *mState->fieldFile;
    return WriteElementsOfType<ZevLayerElementSmoothing>(
        geometry, typedIndices, ZevLayerElement::Smoothing, 102,
        [](ZevLayerElementSmoothing& element) {
            const int mapping = element.GetMappingMode();
            return (mapping == ZevLayerElement::ByPolygon || mapping == ZevLayerElement::ByEdge) &&
                   element.GetReferenceMode() == ZevLayerElement::Direct;
        },
        [&](ZevLayerElementSmoothing& element) {
            Zev7WriteIntArrayField(file, "Smoothing", element.GetDirectArray());
        });
}

// Every user data element gets a record: its id, one "UserDataArray" block for each column, then
// the indices if there are any.
bool Zev7FileWriter::WriteLayerElementUserData(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    ZevFieldFile& file = *mState->fieldFile;
    return WriteElementsOfType<ZevLayerElementUserData>(
        geometry, typedIndices, ZevLayerElement::UserData, 101, [](ZevLayerElementUserData&) { return true; },
        [&](ZevLayerElementUserData& element) {
            file.FieldWriteNamedInt("UserDataId", element.GetId());
            for (int column = 0; column < element.GetColumnCount(); ++column) {
                const ZevDataType type = element.GetColumnDataType(column);
                const char* name = element.GetColumnName(column);
                file.FieldWriteBegin("UserDataArray");
                file.FieldWriteBlockBegin();
                file.FieldWriteNamedString("UserDataType", type.GetName());
                // A column without a name is written with an empty one, so the field is present in
                // every block.
                file.FieldWriteNamedString("UserDataName", name ? name : "");
                ZevLayerElementArray* values = element.GetColumnArray(column);
                // A column without values keeps its block with type and name, so the columns that
                // follow keep their positions.
                if (values && values->GetCount() > 0) {
                    file.FieldWriteBegin("UserData");
                    // The column arrives as the untyped base array, so the data type decides which
                    // writer reads its values.
                    switch (type.GetType()) {
                    case eZevTypeBool: Zev7WriteBoolArrayValue(file, *values); break;
                    case eZevTypeInteger: Zev7WriteIntArrayValue(file, *values); break;
                    case eZevTypeFloat: Zev7WriteFloatArrayValue(file, *values); break;
                    case eZevTypeDouble: Zev7WriteDoubleArrayValue(file, *values); break;
                    default: break;
                    }
                    file.FieldWriteEnd();
                }
                file.FieldWriteBlockEnd();
                file.FieldWriteEnd();
            }
            // One index array serves all the columns, so it stands after their blocks and not
            // inside them.
            if (element.GetReferenceMode() == ZevLayerElement::IndexToDirect)
                Zev7WriteIntArrayField(file, "UserDataIndex", element.GetIndexArray());
        });
}

// Visibility, creases and holes: one direct array each, always a record.
template <typename Element, typename T>
bool Zev7FileWriter::WritePlainElements(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices, int type,
                                        const char* field)
{
    ZevFieldFile& file = *mState->fieldFile;
    return WriteElementsOfType<Element>(
        geometry, typedIndices, type, 101, [](Element&) { return true; },
        [&](Element& element) {
            // T must be the value type of the element's direct array, since the lambda receives
            // the locked values as a pointer to T.
            Zev7WriteLockedField(file, field, element.GetDirectArray(), [&](int count, const T* values) {
                // Decided at compile time: only the branch that fits T is compiled, as a bool
                // pointer could not be passed to the double writer or the other way round.
                if constexpr (std::is_same_v<T, bool>)
                    file.FieldWriteArrayBool(count, values);
                else
                    file.FieldWriteArrayDouble(count, values);
            });
        });
}

bool Zev7FileWriter::WriteLayerElementVisibility(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    return WritePlainElements<ZevLayerElementVisibility, bool>(geometry, typedIndices, ZevLayerElement::Visibility,
                                                               "Visibility");
}

bool Zev7FileWriter::WriteLayerElementEdgeCrease(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    return WritePlainElements<ZevLayerElementCrease, double>(geometry, typedIndices, ZevLayerElement::EdgeCrease,
                                                             "EdgeCrease");
}

// Edge and vertex creases share one element class; the type number and the field name are what
// tell them apart.
bool Zev7FileWriter::WriteLayerElementVertexCrease(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    return WritePlainElements<ZevLayerElementCrease, double>(geometry, typedIndices, ZevLayerElement::VertexCrease,
                                                             "VertexCrease");
}

bool Zev7FileWriter::WriteLayerElementHole(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    return WritePlainElements<ZevLayerElementHole, bool>(geometry, typedIndices, ZevLayerElement::Hole, "Hole");
}

// Needs the same map the element writers filled, after the last of them has run, because the layer
// records refer to elements through its entries.
bool Zev7FileWriter::WriteLayers(ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    Zev7WriteLayerRecords(*mState->fieldFile, geometry, typedIndices);
    return true;
}
