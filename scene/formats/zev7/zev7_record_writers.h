#pragma once

// Records the ZEV 7 and ZEV 6 writers give the same body: selection nodes,
// selection sets, control-set plugs, containers and bind or rest poses.
// Writer is either writer class: it opens the record
// (WriteObjectHeader(object, kind), the type name as subtype) and writes
// the property block (WriteObjectPropertiesReportingProgress); poses take
// their entries from the writer's WritePoseNodes, as the two forms differ
// there.

#include "scene/core/zev_field_file.h"
#include "scene/formats/zev7/zev7_selection_fields.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_container.h"
#include "scene/model/zev_control_set_plug.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_selection.h"

// One "Content" field per template file of the container: its template,
// then each template it extends; empty for a file that cannot be read.
void Zev7WriteContainerTemplateFields(ZevStreamFieldFile& file, ZevContainer& container);

template <typename Writer>
bool Zev7WriteSelectionNodeRecord(Writer& writer, ZevFieldFile& file, ZevSelectionNode& selectionNode)
{
    if (!writer.WriteObjectHeader(&selectionNode, "SelectionNode"))
        return false;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("SelectionNode", 100);
    writer.WriteObjectPropertiesReportingProgress(&selectionNode);
    Zev7WriteSelectionNodeFields(file, selectionNode);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

template <typename Writer>
bool Zev7WriteSelectionSetRecord(Writer& writer, ZevFieldFile& file, ZevSelectionSet& selectionSet)
{
    if (!writer.WriteObjectHeader(&selectionSet, "Collection"))
        return false;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    writer.WriteObjectPropertiesReportingProgress(&selectionSet);
    Zev7WriteSelectionSetMemberFields(file, selectionSet);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

template <typename Writer>
bool Zev7WriteControlSetPlugRecord(Writer& writer, ZevFieldFile& file, ZevControlSetPlug& plug)
{
    if (!writer.WriteObjectHeader(&plug, "ControlSetPlug"))
        return false;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Type", plug.GetTypeName());
    file.FieldWriteNamedInt("MultiLayer", 0);
    writer.WriteObjectPropertiesReportingProgress(&plug);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

// embedTemplates: whether the template files travel in "Content" fields.
template <typename Writer>
bool Zev7WriteContainerRecord(Writer& writer, ZevStreamFieldFile& file, ZevContainer& container,
                              bool embedTemplates)
{
    if (!writer.WriteObjectHeader(&container, "Container"))
        return false;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    writer.WriteObjectPropertiesReportingProgress(&container);
    if (embedTemplates)
        Zev7WriteContainerTemplateFields(file, container);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

template <typename Writer>
bool Zev7WritePoseRecord(Writer& writer, ZevFieldFile& file, ZevPose& pose)
{
    if (!writer.WriteObjectHeader(&pose, "Pose"))
        return false;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Type", pose.GetTypeName());
    file.FieldWriteNamedInt("Version", 100);
    writer.WriteObjectPropertiesReportingProgress(&pose);
    writer.WritePoseNodes(&pose);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}
