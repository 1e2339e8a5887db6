// The layer block of a geometry record on reading: one record per layer
// element, numbered per type, and "Layer" records placing them.

#include "scene/core/zev_manager.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_array_run_reader.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_layer_names.h"
#include "scene/formats/zev7/zev7_layer_record_reader.h"
#include "scene/formats/zev7/zev7_reader_state.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_container.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_layer_element_user_data.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Sizes the array to count and hands its storage to fill, which writes
// every value: the storage is neither zeroed first nor cleared by the lock
// (a big mesh's arrays would be written three times over).
template <typename T, typename Fill>
void Zev7FillLayerArray(ZevLayerElementArrayTemplate<T>& array, int count, Fill fill)
{
    // With nothing to store, the array is only resized and fill is never called, so a caller's
    // source pointer is not touched for an empty field.
    if (count <= 0) {
        array.Resize(count);
        return;
    }
    array.SetCountForOverwrite(count);
    // SetCountForOverwrite returns nothing that is looked at here, so the count is read back to
    // learn whether the array took the size. If it did not, fill must not run, since it writes
    // count values without a bound of its own.
    if (array.GetCount() != count)
        return;
    T* values = array.GetLocked(ZevLayerElementArray::LockReadWrite);
    if (!values)
        return;
    fill(values);
    array.Release(&values);
}

void Zev7FillIndexArray(ZevLayerElementArrayTemplate<int>& array, int count, const int32_t* source)
{
    // A plain byte copy, which relies on int and int32_t having the same size. The source must
    // hold at least count values.
    Zev7FillLayerArray(array, count, [&](int* values) { std::memcpy(values, source, sizeof(int) * count); });
}

// Fills the array from the current field's next array of T, one value per
// item of itemElements values, made by convert(item's values, item's
// index); sized once and each value written once, taken from the file as
// it is read. Empty when the read fails.
template <typename T, typename V, typename Convert>
void Zev7ReadLayerArray(ZevStreamFieldFile& file, ZevLayerElementArrayTemplate<V>& array, int itemElements,
                        Convert convert)
{
    V* values = nullptr;
    int64_t items = 0;
    // Called with the number of file values before they arrive. Leftover values that make no whole
    // item are dropped by the division: 8 doubles at 3 per item give 2 items, and the last 2
    // doubles are ignored.
    auto begin = [&](int64_t elements) {
        items = elements / itemElements;
        if (items <= 0) {
            // Fewer values than one item counts as a successful read of an empty array. The values
            // pointer stays null here, which take can bear because its item count then comes out
            // as 0.
            array.Resize(0);
            return true;
        }
        array.SetCountForOverwrite(static_cast<int>(items));
        // The comparison is made in 64 bits, so an item count too large for int cannot match after
        // the cast above and the read is refused rather than cut short.
        if (array.GetCount() != items)
            return false;
        values = array.GetLocked(ZevLayerElementArray::LockReadWrite);
        return values != nullptr;
    };
    // Handles one run of file values; first is the run's offset in values, not items. At 3 per
    // item, a run starting at value 6 writes from item 2 on. The run has to start on an item
    // boundary, which is why itemElements is also passed to Zev7ReadArrayRuns.
    auto take = [&](const T* run, int64_t first, int64_t count) {
        const int64_t firstItem = first / itemElements;
        // Clamped to the items still free, so neither a partial item at the end nor a longer run
        // can write past the locked storage.
        const int64_t runItems = count / itemElements < items - firstItem ? count / itemElements : items - firstItem;
        V* to = values + firstItem;
        for (int64_t i = 0; i < runItems; ++i)
            to[i] = convert(run + i * itemElements, firstItem + i);
        return true;
    };
    const bool read = Zev7ReadArrayRuns<T>(file, itemElements, begin, take);
    // The lock is given back before the array may be emptied below, and also when the read failed
    // halfway. A null pointer means begin never got a lock, so there is nothing to release.
    if (values)
        array.Release(&values);
    if (!read)
        array.Resize(0);
}

// A lambda, not a function, so that the copy is inlined.
constexpr auto Zev7SameInt = [](const int32_t* value, int64_t) { return *value; };

// Indices below -1 or at or past the direct array's end.
bool Zev7IndicesFit(const int32_t* values, int count, int directCount)
{
    // The value -1 is let through as the one negative entry. With a directCount of 4, the values
    // -1 to 3 fit, while -2 and 4 do not; with a directCount of 0 only -1 fits. An empty list
    // fits.
    for (int i = 0; i < count; ++i) {
        if (values[i] < -1 || values[i] >= directCount)
            return false;
    }
    return true;
}

// Only records the error in the status. The callers carry on, so one bad field does not stop the
// rest of the geometry from being read.
void Zev7ReportInvalidField(ZevStatus& status, const char* field)
{
    status.SetCodeText(ZevStatus::kInvalidParameter, (std::string("Invalid parameter while reading ") + field).c_str());
}

// The index field of an element whose entries point into its direct array;
// entries that do not are refused and the index array stays empty.
// (Read into the index array, then checked there.)
template <typename T>
void Zev7ReadCheckedIndex(ZevStreamFieldFile& file, ZevStatus& status, const char* field,
                          ZevLayerElementTemplate<T>& element)
{
    // The field may be missing, which is not an error here; the index array is then left as it
    // was.
    if (!file.FieldReadBegin(field))
        return;
    auto& indices = element.GetIndexArray();
    Zev7ReadLayerArray<int32_t>(file, indices, 1, Zev7SameInt);
    const int count = indices.GetCount();
    // The check compares against the direct array's present size, so the caller has to read the
    // direct values first. Were the order turned round, every index but -1 would be measured
    // against an empty array and refused.
    if (count > 0) {
        int* values = indices.GetLocked(ZevLayerElementArray::LockRead);
        // A failed lock counts as a misfit too, because indices that could not be looked at must
        // not be kept.
        const bool fit = values && Zev7IndicesFit(values, count, element.GetDirectArray().GetCount());
        indices.Release(&values);
        // One bad entry discards the whole index array, not just that entry. The resize comes
        // after the release, since the storage may not change while it is locked.
        if (!fit) {
            indices.Resize(0);
            Zev7ReportInvalidField(status, field);
        }
    }
    file.FieldReadEnd();
}

// Stores the entries as read, with no range test. It serves the material and polygon group
// readers, which fill no direct array that the entries could be measured against.
void Zev7ReadPlainIndex(ZevStreamFieldFile& file, const char* field, ZevLayerElementArrayTemplate<int>& indices)
{
    if (!file.FieldReadBegin(field))
        return;
    Zev7ReadLayerArray<int32_t>(file, indices, 1, Zev7SameInt);
    file.FieldReadEnd();
}

// Names alike but for the case of ASCII letters, as the file layer finds
// fields by name.
bool Zev7SameFieldName(const char* a, const char* b, size_t length)
{
    // Both names must have at least length characters, so the caller compares the lengths first.
    // The exact comparison settles the usual case without the folding loop.
    if (std::memcmp(a, b, length) == 0)
        return true;
    // Folds A to Z by hand, so the result does not depend on the locale as tolower would. Other
    // bytes must match exactly.
    const auto folded = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
    for (size_t i = 0; i < length; ++i) {
        if (folded(a[i]) != folded(b[i]))
            return false;
    }
    return true;
}

constexpr int kZev7UVChannelCount = ZevLayerElement::kChannelCount;
// Zev7HeldUVChannels shifts 1u by the channel position into a uint32_t, so a channel past the 32nd
// would have no bit.
static_assert(kZev7UVChannelCount <= 32, "one bit per UV channel");

// The UV channels the current block holds a record of, one bit each from
// the first channel: the reader of a channel the block holds none of would
// only look for it (each of the many channels a look-up per geometry).
uint32_t Zev7HeldUVChannels(ZevStreamFieldFile& file)
{
    // The lengths are worked out once, on the first call, and kept for all later geometries.
    // Comparing them first rules out most channels without looking at a character of the name.
    static const std::array<size_t, kZev7UVChannelCount> lengths = [] {
        std::array<size_t, kZev7UVChannelCount> each{};
        for (int channel = 0; channel < kZev7UVChannelCount; ++channel)
            each[channel] = std::strlen(ZevLayerElement::UVElementNames[channel]);
        return each;
    }();
    uint32_t held = 0;
    const int groups = file.FieldGetCount();
    // One pass over the fields of the block answers for all the channels. A repeated name just
    // sets its bit again; ReadLayerElementUV later finds the records themselves.
    for (int group = 0; group < groups; ++group) {
        const char* name = file.FieldGetName(group);
        const size_t length = std::strlen(name);
        for (int channel = 0; channel < kZev7UVChannelCount; ++channel) {
            if (length == lengths[channel] && Zev7SameFieldName(name, ZevLayerElement::UVElementNames[channel], length))
                held |= 1u << channel;
        }
    }
    return held;
}

} // namespace

// Normals, binormals, tangents: x, y, z per element, w from version 102.
template <typename Element>
static void Zev7ReadVectorRecords(ZevStreamFieldFile& file, ZevStatus& status, ZevLayerContainer* geometry,
                                  const char* recordName, const std::string& field, Zev7LayerElementList& list)
{
    const std::string wField = field + "W";
    const std::string indexField = field + "Index";
    Zev7ReadElementRecords<Element>(
        file, geometry, {recordName, 101, false, indexField.c_str()}, list, [&](Element& element, int version) {
            // The w values first, read where they lie, so that every vector
            // is written once, whole.
            const double* w = nullptr;
            int wCount = 0;
            // The version is tested first, so an older record never has its W field opened, even
            // if it holds one.
            const bool withW = version >= 102 && file.FieldReadBegin(wField.c_str());
            if (withW) {
                w = file.FieldReadArrayDouble(wCount);
                file.FieldReadEnd();
            }
            if (file.FieldReadBegin(field.c_str())) {
                Zev7ReadLayerArray<double>(file, element.GetDirectArray(), 3, [&](const double* xyz, int64_t item) {
                    // Vectors beyond the end of the w values, or all of them when no w was read,
                    // get a w of 0. With 4 vectors and 3 w values the fourth ends in 0, and the
                    // mismatch is reported below while the vectors are kept.
                    return ZevVector4(xyz[0], xyz[1], xyz[2], item < wCount ? w[item] : 0.0);
                });
                file.FieldReadEnd();
            }
            if (withW && wCount != element.GetDirectArray().GetCount())
                status.SetCodeText(ZevStatus::kInvalidParameter, ("Data array size mismatch (" + wField + ")").c_str());
            // Comes after the direct array is filled, because the index check needs its final
            // size. A Direct element has no use for indices, so the field is not looked for.
            if (element.GetReferenceMode() != ZevLayerElement::Direct)
                Zev7ReadCheckedIndex(file, status, indexField.c_str(), element);
        });
}

// The three vector readers differ only in element type and names. The field name also yields the
// two companion fields: "Normals" leads to "NormalsW" and "NormalsIndex".
bool Zev7FileReader::ReadLayerElementNormal(ZevLayerContainer* geometry, Zev7LayerElementList& list)
{
    Zev7ReadVectorRecords<ZevLayerElementNormal>(*mImpl->fieldFile, *mStatus, geometry, "LayerElementNormal", "Normals",
                                                 list);
    return true;
}

bool Zev7FileReader::ReadLayerElementBinormal(ZevLayerContainer* geometry, Zev7LayerElementList& list)
{
    Zev7ReadVectorRecords<ZevLayerElementBinormal>(*mImpl->fieldFile, *mStatus, geometry, "LayerElementBinormal",
                                                   "Binormals", list);
    return true;
}

bool Zev7FileReader::ReadLayerElementTangent(ZevLayerContainer* geometry, Zev7LayerElementList& list)
{
    Zev7ReadVectorRecords<ZevLayerElementTangent>(*mImpl->fieldFile, *mStatus, geometry, "LayerElementTangent",
                                                  "Tangents", list);
    return true;
}

// Only the index array is read. When a file has no such record at all, PlaceLayerElement may still
// make a default material for a layer that asks for the first one.
bool Zev7FileReader::ReadLayerElementMaterial(ZevLayerContainer* geometry, Zev7LayerElementList& list)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    Zev7ReadElementRecords<ZevLayerElementMaterial>(
        file, geometry, {"LayerElementMaterial", 101, false, "Materials"}, list,
        [&](ZevLayerElementMaterial& element, int) { Zev7ReadPlainIndex(file, "Materials", element.GetIndexArray()); });
    return true;
}

bool Zev7FileReader::ReadLayerElementPolygonGroup(ZevLayerContainer* geometry, Zev7LayerElementList& list)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    Zev7ReadElementRecords<ZevLayerElementPolygonGroup>(
        file, geometry, {"LayerElementPolygonGroup", 101, false, "PolygonGroup", ZevLayerElement::Index}, list,
        [&](ZevLayerElementPolygonGroup& element, int) {
            Zev7ReadPlainIndex(file, "PolygonGroup", element.GetIndexArray());
        });
    return true;
}

bool Zev7FileReader::ReadLayerElementColor(ZevLayerContainer* geometry, Zev7LayerElementList& list)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    Zev7ReadElementRecords<ZevLayerElementVertexColor>(
        file, geometry, {"LayerElementColor", 101, false, "ColorIndex"}, list, [&](ZevLayerElementVertexColor& element, int) {
            if (file.FieldReadBegin("Colors")) {
                int count = 0;
                const double* values = file.FieldReadArrayDouble(count);
                auto& direct = element.GetDirectArray();
                // New colours go after those the direct array already holds, so the writes below
                // start at first and not at 0.
                const int first = direct.GetCount();
                // Four doubles make a colour, and a remainder is dropped: 10 values give 2
                // colours, and values 8 and 9 are left out.
                const int added = count / 4;
                direct.Resize(first + added);
                if (added > 0) {
                    ZevColor* colors = direct.GetLocked(ZevLayerElementArray::LockReadWrite);
                    if (colors) {
                        for (int i = 0; i < added; ++i)
                            colors[first + i] =
                                ZevColor(values[4 * i], values[4 * i + 1], values[4 * i + 2], values[4 * i + 3]);
                        direct.Release(&colors);
                    }
                }
                file.FieldReadEnd();
            }
            // The index is read after the colours so that it is checked against the full direct
            // array, including any entries that were there before.
            if (element.GetReferenceMode() == ZevLayerElement::IndexToDirect)
                Zev7ReadCheckedIndex(file, *mStatus, "ColorIndex", element);
        });
    return true;
}

bool Zev7FileReader::ReadLayerElementUV(ZevLayerContainer* geometry, Zev7LayerElementList& list, int channel)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    // The name table starts at 0 while channels start at kFirstChannel, so channel must lie
    // between kFirstChannel and kLastChannel. With a first channel of 14, channel 16 takes the
    // third name.
    const char* recordName = ZevLayerElement::UVElementNames[channel - ZevLayerElement::kFirstChannel];
    Zev7ReadElementRecords<ZevLayerElementUV>(
        file, geometry, {recordName, 101, false, "UVIndex"}, list, [&](ZevLayerElementUV& element, int) {
            if (file.FieldReadBegin("UV")) {
                Zev7ReadLayerArray<double>(file, element.GetDirectArray(), 2,
                                           [](const double* uv, int64_t) { return ZevVector2(uv[0], uv[1]); });
                file.FieldReadEnd();
            }
            if (element.GetReferenceMode() == ZevLayerElement::IndexToDirect)
                Zev7ReadCheckedIndex(file, *mStatus, "UVIndex", element);
        });
    return true;
}

bool Zev7FileReader::ReadLayerElementSmoothing(ZevLayerContainer* geometry, Zev7LayerElementList& list)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    Zev7ReadElementRecords<ZevLayerElementSmoothing>(
        file, geometry, {"LayerElementSmoothing", 101, true}, list, [&](ZevLayerElementSmoothing& element, int version) {
            if (!file.FieldReadBegin("Smoothing"))
                return;
            int count = 0;
            // From version 102 the field holds integers, which are stored unchanged. Older records
            // hold bools, which are widened to 1 or 0 because the direct array is of int.
            if (version >= 102) {
                Zev7ReadLayerArray<int32_t>(file, element.GetDirectArray(), 1, Zev7SameInt);
            } else {
                const bool* values = file.FieldReadArrayBool(count);
                Zev7FillLayerArray(element.GetDirectArray(), count, [&](int* smoothing) {
                    for (int i = 0; i < count; ++i)
                        smoothing[i] = values[i] ? 1 : 0;
                });
            }
            file.FieldReadEnd();
        });
    return true;
}

// Bool and double direct arrays read as they are.
template <typename Element, typename T, typename ReadArray>
static void Zev7ReadPlainDirectRecords(ZevStreamFieldFile& file, ZevLayerContainer* geometry,
                                       const Zev7ElementRecordKind& kind, const char* field, Zev7LayerElementList& list,
                                       ReadArray readArray)
{
    Zev7ReadElementRecords<Element>(file, geometry, kind, list, [&](Element& element, int) {
        // A record without the field still yields its element, with the direct array untouched, so
        // later records of the type keep their numbers.
        if (!file.FieldReadBegin(field))
            return;
        int count = 0;
        const T* values = readArray(count);
        // The bytes are copied without conversion, so T must be both the type readArray returns
        // and the type of the element's direct array.
        Zev7FillLayerArray(element.GetDirectArray(), count,
                           [&](T* target) { std::memcpy(target, values, sizeof(T) * count); });
        file.FieldReadEnd();
    });
}

bool Zev7FileReader::ReadLayerElementVisibility(ZevLayerContainer* geometry, Zev7LayerElementList& list)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    Zev7ReadPlainDirectRecords<ZevLayerElementVisibility, bool>(
        file, geometry, {"LayerElementVisibility", 101, false}, "Visibility", list,
        [&](int& count) { return file.FieldReadArrayBool(count); });
    return true;
}

bool Zev7FileReader::ReadLayerElementEdgeCrease(ZevLayerContainer* geometry, Zev7LayerElementList& list)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    Zev7ReadPlainDirectRecords<ZevLayerElementCrease, double>(
        file, geometry, {"LayerElementEdgeCrease", 0, true}, "EdgeCrease", list,
        [&](int& count) { return file.FieldReadArrayDouble(count); });
    return true;
}

// Shares the element class with edge creases but goes into a list of its own, so the two kinds are
// numbered separately.
bool Zev7FileReader::ReadLayerElementVertexCrease(ZevLayerContainer* geometry, Zev7LayerElementList& list)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    Zev7ReadPlainDirectRecords<ZevLayerElementCrease, double>(
        file, geometry, {"LayerElementVertexCrease", 0, true}, "VertexCrease", list,
        [&](int& count) { return file.FieldReadArrayDouble(count); });
    return true;
}

bool Zev7FileReader::ReadLayerElementHole(ZevLayerContainer* geometry, Zev7LayerElementList& list)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    Zev7ReadPlainDirectRecords<ZevLayerElementHole, bool>(file, geometry, {"LayerElementHole", 0, true}, "Hole", list,
                                                         [&](int& count) { return file.FieldReadArrayBool(count); });
    return true;
}

// One column's "UserData" values into its array; the number read.
static int Zev7ReadUserDataColumn(ZevFieldFile& file, ZevLayerElementArray* column, int valueType)
{
    if (!file.FieldReadBegin("UserData"))
        return 0;
    int count = 0;
    const void* values = nullptr;
    size_t size = 0;
    switch (valueType) {
    case eZevTypeBool: values = file.FieldReadArrayBool(count), size = sizeof(bool); break;
    case eZevTypeInteger: values = file.FieldReadArrayInt(count), size = sizeof(int32_t); break;
    case eZevTypeFloat: values = file.FieldReadArrayFloat(count), size = sizeof(float); break;
    // The caller lets through only bool, integer, float and double columns, and passes double for
    // a column it has no type for, so double can stand as the default.
    default: values = file.FieldReadArrayDouble(count), size = sizeof(double); break;
    }
    if (column && count > 0) {
        column->Resize(count);
        // The lock names the value type because the column is handled through the untyped array
        // base. That type and the size chosen above must agree, or the copy would cover the wrong
        // number of bytes.
        void* target = column->GetLocked(ZevLayerElementArray::LockWrite, valueType);
        if (target) {
            std::memcpy(target, values, size * count);
            column->Release(&target, valueType);
        }
    }
    file.FieldReadEnd();
    // The count is returned even if the column was missing or could not be locked, since the
    // caller sizes all the columns by it.
    return count;
}

bool Zev7FileReader::ReadLayerElementUserData(ZevLayerContainer* geometry, Zev7LayerElementList& list)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    while (file.FieldReadBegin("LayerElementUserData")) {
        // The number written in the record is read and dropped. What counts is the position in the
        // list, which a layer's TypedIndex refers to.
        file.FieldReadInt();
        ZevLayerElementUserData* element = nullptr;
        bool usable = true;
        ZevLayerModeNotes notes;
        if (file.FieldReadBlockBegin()) {
            const int id = file.FieldReadNamedInt("UserDataId", 0);
            ZevArray<ZevDataType> types;
            std::vector<std::string> names;
            // The first of two passes over the columns. Create wants every type and name at once,
            // so these are gathered before any values are read.
            while (file.FieldReadBegin("UserDataArray")) {
                if (file.FieldReadBlockBegin()) {
                    names.push_back(file.FieldReadNamedString("UserDataName", ""));
                    const ZevDataType type = mManager->GetDataTypeFromName(file.FieldReadNamedString("UserDataType", ""));
                    const int valueType = type.GetType();
                    // A single column of another type rules out the whole element, as usable never
                    // turns true again within the record.
                    usable = usable && (valueType == eZevTypeBool || valueType == eZevTypeInteger ||
                                        valueType == eZevTypeFloat || valueType == eZevTypeDouble);
                    types.Add(type);
                    file.FieldReadBlockEnd();
                }
                file.FieldReadEnd();
            }
            if (usable) {
                // The pointers lead into the strings of names, so names must not grow or change
                // between here and Create.
                ZevArray<const char*> namePointers;
                for (const std::string& name : names)
                    namePointers.Add(name.c_str());
                element = ZevLayerElementUserData::Create(geometry, "", id, types, namePointers);
            }
            if (element) {
                const int version = file.FieldReadNamedInt("Version", 0);
                if (version >= 101)
                    element->SetName(ZevObject::StripPrefix(file.FieldReadNamedString("Name", "")).Buffer());
                notes = Zev7ReadElementModes(file, {"LayerElementUserData", 101, false, "UserDataIndex"}, *element);
                // The first pass has moved past the "UserDataArray" fields, so the block is
                // rewound for the second pass, which reads the values. Without it the loop below
                // would find no columns.
                file.FieldReadRewind();
                // Fields without a block still count as columns.
                for (int column = 0; file.FieldReadBegin("UserDataArray"); ++column) {
                    if (file.FieldReadBlockBegin()) {
                        const int valueType = column < types.GetCount() ? types[column].GetType() : eZevTypeDouble;
                        const int read = Zev7ReadUserDataColumn(file, element->GetColumnArray(column), valueType);
                        // Runs after each column with the number just read, so the columns are
                        // kept at one common length and the last column block settles it.
                        element->ResizeAllDirectArrays(read);
                        file.FieldReadBlockEnd();
                    }
                    file.FieldReadEnd();
                }
                if (element->GetReferenceMode() == ZevLayerElement::IndexToDirect &&
                    file.FieldReadBegin("UserDataIndex")) {
                    int count = 0;
                    const int32_t* values = file.FieldReadArrayInt(count);
                    ZevLayerElementArray* first = element->GetColumnArray(0);
                    // The first column stands for the row count, which holds because the loop
                    // above brought the columns to one length. The index is tested before it is
                    // stored, so a bad one never reaches the element.
                    const int rows = first ? first->GetCount() : 0;
                    if (Zev7IndicesFit(values, count, rows))
                        Zev7FillIndexArray(element->GetIndexArray(), count, values);
                    else
                        Zev7ReportInvalidField(*mStatus, "UserDataIndex");
                    file.FieldReadEnd();
                }
            }
            file.FieldReadBlockEnd();
            ZevSayLayerModeNotes(file, mManager, notes);
        }
        file.FieldReadEnd();
        // A null element is pushed too, for instance when the record has no block or Create fails.
        // It holds the place so that later records keep their numbers, and PlaceLayerElement skips
        // it.
        if (usable)
            list.push_back(element);
    }
    return true;
}

bool Zev7FileReader::ReadLayers(ZevLayerContainer* geometry)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    // Index by element type; channels 14..30 hold UV lists.
    Zev7LayerElementList lists[ZevLayerElement::kLastChannel + 1];
    // Every element list has to be complete before the "Layer" records are read, since those refer
    // to elements only by type name and position. Each reader picks out its own records by name.
    ReadLayerElementMaterial(geometry, lists[ZevLayerElement::Material]);
    ReadLayerElementNormal(geometry, lists[ZevLayerElement::Normal]);
    ReadLayerElementBinormal(geometry, lists[ZevLayerElement::Binormal]);
    ReadLayerElementTangent(geometry, lists[ZevLayerElement::Tangent]);
    ReadLayerElementColor(geometry, lists[ZevLayerElement::VertexColor]);
    ReadLayerElementPolygonGroup(geometry, lists[ZevLayerElement::PolygonGroup]);
    ReadLayerElementSmoothing(geometry, lists[ZevLayerElement::Smoothing]);
    ReadLayerElementUserData(geometry, lists[ZevLayerElement::UserData]);
    ReadLayerElementVisibility(geometry, lists[ZevLayerElement::Visibility]);
    ReadLayerElementEdgeCrease(geometry, lists[ZevLayerElement::EdgeCrease]);
    ReadLayerElementVertexCrease(geometry, lists[ZevLayerElement::VertexCrease]);
    ReadLayerElementHole(geometry, lists[ZevLayerElement::Hole]);
    // The bits count from the first channel, so channel 16 is bit 2 when the first is 14. Channels
    // without a bit keep an empty list.
    const uint32_t uvChannels = Zev7HeldUVChannels(file);
    for (int channel = ZevLayerElement::kFirstChannel; channel <= ZevLayerElement::kLastChannel; ++channel) {
        if (uvChannels & (1u << (channel - ZevLayerElement::kFirstChannel)))
            ReadLayerElementUV(geometry, lists[channel], channel);
    }

    while (file.FieldReadBegin("Layer")) {
        const int index = file.FieldReadInt();
        if (file.FieldReadBlockBegin()) {
            while (file.FieldReadBegin("LayerElement")) {
                if (file.FieldReadBlockBegin()) {
                    // A layer is made only once a "LayerElement" block is found for it, so a
                    // "Layer" record without one adds nothing. The new layer goes at the end, so
                    // GetLayer may still find none at this index, which is tested before placing.
                    if (index >= 0 && index >= geometry->GetLayerCount())
                        geometry->CreateLayer();
                    ZevLayer* layer = index >= 0 ? geometry->GetLayer(index) : nullptr;
                    const std::string type = file.FieldReadNamedString("Type", "");
                    const int typed = file.FieldReadNamedInt("TypedIndex", 0);
                    // PlaceLayerElement checks typed against the upper end of the list only, so
                    // negative values have to be stopped here.
                    if (layer && typed >= 0)
                        PlaceLayerElement(geometry, layer, type.c_str(), typed, lists);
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

void Zev7FileReader::PlaceLayerElement(ZevLayerContainer* geometry, ZevLayer* layer, const char* typeName, int typed,
                                       Zev7LayerElementList* lists)
{
    for (int type = ZevLayerElement::Normal; type <= ZevLayerElement::kLastFixedType; ++type) {
        // ElementNames starts with the first type at 0, hence the step back by one. Plain UV is
        // passed over because UV sets are told apart by channel in the second loop. The comparison
        // is exact, with case counting.
        if (type == ZevLayerElement::UV || std::strcmp(typeName, ZevLayerElement::ElementNames[type - 1]) != 0)
            continue;
        const Zev7LayerElementList& list = lists[type];
        if (typed < static_cast<int>(list.size())) {
            // A null entry marks a record that gave no element. The layer is then left as it is.
            if (list[typed])
                layer->SetLayerElementOfType(list[typed], type);
        } else if (type == ZevLayerElement::Material && list.empty() && typed == 0) {
            // The layer asks for the first material though the file has no material record, so one
            // is made that covers the whole geometry. With TypedIndex 1, or with any record
            // present, nothing is made up.
            ZevLayerElementMaterial* material = ZevLayerElementMaterial::Create(geometry, "");
            if (material) {
                material->SetMappingMode(ZevLayerElement::AllSame);
                material->SetReferenceMode(ZevLayerElement::Direct);
                layer->SetMaterials(material);
            }
        }
        // The type name has been matched, so the search ends here even if nothing was placed.
        return;
    }
    for (int channel = ZevLayerElement::kFirstChannel; channel <= ZevLayerElement::kLastChannel; ++channel) {
        const int position = channel - ZevLayerElement::kFirstChannel;
        if (std::strcmp(typeName, ZevLayerElement::UVElementNames[position]) == 0) {
            const Zev7LayerElementList& list = lists[channel];
            // The cast holds because a channel's list is filled only by ReadLayerElementUV, which
            // reads nothing but UV elements.
            if (typed < static_cast<int>(list.size()) && list[typed])
                layer->SetUVs(static_cast<ZevLayerElementUV*>(list[typed]), channel);
            return;
        }
        if (std::strcmp(typeName, ZevLayerElement::TextureElementNames[position]) == 0) {
            // No texture records are read in the layer block, so there is no list to look into. A
            // new element is made for TypedIndex 0, and other numbers place nothing.
            if (typed != 0)
                return;
            ZevLayerElementTexture* texture = ZevLayerElementTexture::Create(geometry, "");
            if (texture) {
                texture->SetMappingMode(ZevLayerElement::AllSame);
                texture->SetReferenceMode(ZevLayerElement::Direct);
                layer->SetTextures(channel, texture);
            }
            return;
        }
    }
}
