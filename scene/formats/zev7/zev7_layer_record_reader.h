#pragma once

// Reading the element records of one kind, as the ZEV 7 and ZEV 6 readers
// share it: each record creates its element before its block is read, so a
// malformed record still keeps its place in the list.

#include "scene/core/zev_field_file.h"
#include "scene/core/zev_object.h"
#include "scene/formats/zev7/zev7_layer_names.h"
#include "scene/geometry/zev_layer_container.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/io/zev_layer_element_modes.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <cstring>

#include <vector>

// What differs between the element records of one kind.
struct Zev7ElementRecordKind {
    const char* recordName;
    int nameMinimumVersion; // the "Name" is read from this version on
    bool keepsReferenceMode;
    // The field holding the record's indices (none: null), and the mode
    // they are read in when the record names none the reader knows.
    const char* indexField = nullptr;
    int withIndex = ZevLayerElement::IndexToDirect;
};

// The record's two mode names as read, each with whether the table knows it.
inline ZevLayerModeName Zev7MappingModeName(const char* text)
{
    return {text, MappingModeFromName(text) != 0 || std::strcmp(text, MappingModeName(0)) == 0};
}

inline ZevLayerModeName Zev7ReferenceModeName(const char* text)
{
    return {text, ReferenceModeFromName(text) != 0 || std::strcmp(text, ReferenceModeName(0)) == 0};
}

// Reads the record's mapping and reference modes into element (the
// reference mode only where the kind keeps none of its own); indices the
// record holds are kept whatever its names, and what a name the reader does
// not know leaves is noted, to be said once the block is left.
inline ZevLayerModeNotes Zev7ReadElementModes(ZevStreamFieldFile& file, const Zev7ElementRecordKind& kind,
                                              ZevLayerElement& element)
{
    ZevLayerModeNotes notes;
    const ZevLayerModeName mapping = Zev7MappingModeName(file.FieldReadNamedString("MappingInformationType", ""));
    element.SetMappingMode(static_cast<ZevLayerElement::EMappingMode>(MappingModeFromName(mapping.text)));
    ZevNoteMappingMode(file, kind.recordName, mapping, notes);
    const ZevLayerModeName reference = Zev7ReferenceModeName(file.FieldReadNamedString("ReferenceInformationType", ""));
    if (kind.keepsReferenceMode)
        return notes;
    const int mode = ZevSettleReferenceMode(file, kind.recordName, reference, ReferenceModeFromName(reference.text),
                                            kind.indexField, kind.withIndex, notes);
    element.SetReferenceMode(static_cast<ZevLayerElement::EReferenceMode>(mode));
    return notes;
}

// Reads every record of one kind into list, each through readData inside
// its block (the version read is handed over).
template <typename Element, typename ReadData>
void Zev7ReadElementRecords(ZevStreamFieldFile& file, ZevLayerContainer* geometry, const Zev7ElementRecordKind& kind,
                            std::vector<ZevLayerElement*>& list, ReadData readData)
{
    while (file.FieldReadBegin(kind.recordName)) {
        Element* element = Element::Create(geometry, "");
        file.FieldReadInt();
        if (element && file.FieldReadBlockBegin()) {
            const int version = file.FieldReadNamedInt("Version", 0);
            if (version >= kind.nameMinimumVersion)
                element->SetName(ZevObject::StripPrefix(file.FieldReadNamedString("Name", "")).Buffer());
            const ZevLayerModeNotes notes = Zev7ReadElementModes(file, kind, *element);
            readData(*element, version);
            file.FieldReadBlockEnd();
            ZevSayLayerModeNotes(file, geometry ? geometry->GetZevManager() : nullptr, notes);
        }
        file.FieldReadEnd();
        list.push_back(element);
    }
}
