/*
 * Writes the common frame of element records, then the "Layer" records that refer to those
 * elements by number. The element's own data goes between Zev7BeginElementRecord and
 * Zev7EndElementRecord, and Zev7EnterTypedIndex notes its number in a map keyed by the element's
 * address. Zev7WriteLayerRecords has to run after those numbers are entered, because it decides
 * from the map which entries to write and with what index.
 */
#include "scene/formats/zev7/zev7_layer_records.h"

#include "scene/core/zev_field_file.h"
#include "scene/core/zev_sorted_map.h"
#include "scene/formats/zev7/zev7_layer_names.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_container.h"

#include <cstdint>

namespace {

void Zev7WriteLayerEntry(ZevFieldFile& file, const char* typeName, int typedIndex)
{
    file.FieldWriteBegin("LayerElement");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Type", typeName);
    file.FieldWriteNamedInt("TypedIndex", typedIndex);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Returns the item, not the number, so a caller can tell an element without a record (null) from
// one whose number is 0.
const ZevSortedPointerMap::Item* Zev7FindTypedIndex(ZevSortedPointerMap& typedIndices, const ZevLayerElement* element)
{
    return typedIndices.FindItem(ZevSortedPointerMap::KeyOf(element));
}

// Undoes the cast made in Zev7EnterTypedIndex. A missing item also yields 0, so callers that must
// tell the two apart test the item first.
int Zev7TypedIndexValue(const ZevSortedPointerMap::Item* item)
{
    return item ? static_cast<int>(reinterpret_cast<intptr_t>(item->value)) : 0;
}

} // namespace

void Zev7EnterTypedIndex(ZevSortedPointerMap& typedIndices, const ZevLayerElement* element, int number)
{
    // The number itself is stored in the pointer value, widened through intptr_t; it must never be
    // dereferenced or freed.
    typedIndices.Add(element, reinterpret_cast<void*>(static_cast<intptr_t>(number)));
}

void Zev7BeginElementRecord(ZevFieldFile& file, const char* recordName, int number, int version,
                            const ZevLayerElement& element)
{
    // Field and block are left open for the kind's own data, so each call needs a matching
    // Zev7EndElementRecord.
    file.FieldWriteBegin(recordName);
    file.FieldWriteInt(number);
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", version);
    file.FieldWriteNamedZevString("Name", element.GetName());
    file.FieldWriteNamedString("MappingInformationType", MappingModeName(element.GetMappingMode()));
    file.FieldWriteNamedString("ReferenceInformationType", ReferenceModeName(element.GetReferenceMode()));
}

void Zev7EndElementRecord(ZevFieldFile& file)
{
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void Zev7WriteLayerRecords(ZevFieldFile& file, ZevLayerContainer* geometry, ZevSortedPointerMap& typedIndices)
{
    static const int kFixedOrder[] = {
        ZevLayerElement::Normal,      ZevLayerElement::Binormal,     ZevLayerElement::Tangent,
        ZevLayerElement::Material,    ZevLayerElement::PolygonGroup, ZevLayerElement::VertexColor,
        ZevLayerElement::Smoothing,   ZevLayerElement::VertexCrease, ZevLayerElement::EdgeCrease,
        ZevLayerElement::Hole,        ZevLayerElement::UserData,     ZevLayerElement::Visibility,
    };
    // Settled over the layers before any is written, since whether a material without a record
    // gets an entry depends on the whole geometry, not on the layer at hand.
    const bool anyMaterialRecord = [&] {
        for (int k = 0; k < geometry->GetLayerCount(ZevLayerElement::Material); ++k) {
            const ZevLayerElement* material =
                geometry->GetLayer(k, ZevLayerElement::Material)->GetLayerElementOfType(ZevLayerElement::Material);
            if (Zev7FindTypedIndex(typedIndices, material))
                return true;
        }
        return false;
    }();
    // Counts the records written, not the layers visited: if the second of three layers is empty,
    // the third is written as number 1.
    int written = 0;
    for (int i = 0; i < geometry->GetLayerCount(); ++i) {
        ZevLayer* layer = geometry->GetLayer(i);
        bool holdsAny = false;
        // A channel can hold a texture and a UV element under the same type; passing true asks for
        // the UV one, so a layer with only UVs still counts.
        for (int type = ZevLayerElement::Normal; type <= ZevLayerElement::kLastChannel && !holdsAny; ++type)
            holdsAny = layer->GetLayerElementOfType(type) != nullptr ||
                       (ZevLayerElement::IsChannel(type) && layer->GetLayerElementOfType(type, true) != nullptr);
        if (!holdsAny)
            continue;
        file.FieldWriteBegin("Layer");
        file.FieldWriteInt(written++);
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedInt("Version", 100);
        for (int type : kFixedOrder) {
            const ZevLayerElement* element = layer->GetLayerElementOfType(type);
            if (!element)
                continue;
            const ZevSortedPointerMap::Item* item = Zev7FindTypedIndex(typedIndices, element);
            // If one layer's material has a record and another's has none, the second gets no
            // entry; if neither has one, both are written with index 0. The name table starts at
            // type 1, hence the subtraction.
            if (item || (type == ZevLayerElement::Material && !anyMaterialRecord))
                Zev7WriteLayerEntry(file, ZevLayerElement::ElementNames[type - 1], Zev7TypedIndexValue(item));
        }
        for (int channel = ZevLayerElement::kFirstChannel; channel <= ZevLayerElement::kLastChannel; ++channel) {
            const int position = channel - ZevLayerElement::kFirstChannel;
            // The texture is written without testing the item, so one without a record goes out
            // with index 0, whereas a UV element below is then left out.
            if (const ZevLayerElement* texture = layer->GetLayerElementOfType(channel))
                Zev7WriteLayerEntry(file, ZevLayerElement::TextureElementNames[position],
                                    Zev7TypedIndexValue(Zev7FindTypedIndex(typedIndices, texture)));
            const ZevLayerElement* uv = layer->GetLayerElementOfType(channel, true);
            if (!uv)
                continue;
            if (const ZevSortedPointerMap::Item* item = Zev7FindTypedIndex(typedIndices, uv))
                Zev7WriteLayerEntry(file, ZevLayerElement::UVElementNames[position], Zev7TypedIndexValue(item));
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}
