#pragma once

// Reading the element records of one kind, as the ZEV 7 and ZEV 6 readers
// share it: each record creates its element before its block is read, so a
// malformed record still keeps its place in the list.

#include "scene/core/zev_field_file.h"
#include "scene/core/zev_object.h"
#include "scene/formats/zev7/zev7_layer_names.h"
#include "scene/geometry/zev_layer_container.h"
#include "scene/geometry/zev_layer_element.h"

#include <vector>

// What differs between the element records of one kind.
struct Zev7ElementRecordKind {
    const char* recordName;
    int nameMinimumVersion; // the "Name" is read from this version on
    bool keepsReferenceMode;
};

// Reads every record of one kind into list, each through readData inside
// its block (the version read is handed over).
template <typename Element, typename ReadData>
void Zev7ReadElementRecords(ZevFieldFile& file, ZevLayerContainer* geometry, const Zev7ElementRecordKind& kind,
                            std::vector<ZevLayerElement*>& list, ReadData readData)
{
    while (file.FieldReadBegin(kind.recordName)) {
        Element* element = Element::Create(geometry, "");
        file.FieldReadInt();
        if (element && file.FieldReadBlockBegin()) {
            const int version = file.FieldReadNamedInt("Version", 0);
            if (version >= kind.nameMinimumVersion)
                element->SetName(ZevObject::StripPrefix(file.FieldReadNamedString("Name", "")).Buffer());
            element->SetMappingMode(static_cast<ZevLayerElement::EMappingMode>(
                MappingModeFromName(file.FieldReadNamedString("MappingInformationType", ""))));
            const int reference = ReferenceModeFromName(file.FieldReadNamedString("ReferenceInformationType", ""));
            if (!kind.keepsReferenceMode)
                element->SetReferenceMode(static_cast<ZevLayerElement::EReferenceMode>(reference));
            readData(*element, version);
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
        list.push_back(element);
    }
}
