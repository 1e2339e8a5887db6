// Shader description files: an implementation's language and API, root
// table name, constants, binding tables with their entries and file
// lists, and binding operators with theirs.

#include "scene/core/zev_data_type.h"
#include "scene/core/zev_external_ref_resolver.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_xml_reader.h"
#include "scene/geometry/zev_binding_operator.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_entry_view.h"
#include "scene/geometry/zev_implementation.h"
#include "scene/geometry/zev_implementation_lookup.h"

#include <algorithm>

namespace {

using Type = ZevBuiltInDataType;

// The resolver's output is used whether or not it found the file.
ZevString Resolved(ZevObject& object, const ZevString& name)
{
    ZevManager* manager = object.GetZevManager();
    if (!manager)
        return name;
    ZevString resolved;
    manager->GetExternalRefResolver().ResolveUrl(name.Buffer(), resolved);
    return resolved;
}

template <typename T>
void SetConstant(ZevImplementation& implementation, const xmlNode* element, Type type, const T& value)
{
    const ZevString name = ZevXmlGetAttribute(element, "name");
    ZevProperty constant =
        ZevProperty::Create(implementation.GetConstants(), ZevGetBuiltInDataType(type), name.Buffer(), "", true);
    if (constant.IsValid())
        constant.Set(value);
}

void ReadConstants(ZevImplementation& implementation, const xmlNode* constants)
{
    for (const xmlNode* child = ZevXmlFirstChildElement(constants); child; child = ZevXmlNextElement(child)) {
        if (ZevXmlIsElement(child, "float"))
            SetConstant(implementation, child, Type::Float, ZevXmlGetAttributeFloat(child, "val", 0.0f));
        else if (ZevXmlIsElement(child, "integer"))
            SetConstant(implementation, child, Type::Integer, ZevXmlGetAttributeInt(child, "val", 0));
        else if (ZevXmlIsElement(child, "boolean"))
            SetConstant(implementation, child, Type::Bool, ZevXmlGetAttributeBool(child, "val", false));
        else if (ZevXmlIsElement(child, "color")) {
            double rgb[3];
            const char* names[3] = {"valR", "valG", "valB"};
            for (int i = 0; i < 3; ++i)
                rgb[i] = std::clamp(static_cast<double>(ZevXmlGetAttributeFloat(child, names[i], 0.0f)), 0.0, 1.0);
            // Written as four components; the property keeps three.
            SetConstant(implementation, child, Type::Color, ZevDouble4{rgb[0], rgb[1], rgb[2], 1.0});
        } else if (ZevXmlIsElement(child, "string"))
            SetConstant(implementation, child, Type::KString, ZevXmlGetAttribute(child, "val"));
    }
}

// One mapping child: the destination is a semantic, the source typed by
// the element's kind. Tables map to other tables, operators to constants.
// False for an element that is not a mapping here.
bool ReadMapping(ZevBindingTableBase& table, const xmlNode* element, bool forOperator)
{
    enum { kNone, kProperty, kBindings, kOperator, kConstant } kind = kNone;
    if (ZevXmlIsElement(element, "map_interface"))
        kind = kProperty;
    else if (!forOperator && ZevXmlIsElement(element, "map_bindings"))
        kind = kBindings;
    else if (ZevXmlIsElement(element, "map_operator"))
        kind = kOperator;
    else if (forOperator && ZevXmlIsElement(element, "map_constant"))
        kind = kConstant;
    if (kind == kNone)
        return false;
    ZevBindingTableEntry& entry = table.AddNewEntry();
    ZevSemanticEntryView(&entry, false, true).SetSemantic(ZevXmlGetAttribute(element, "destination").Buffer());
    const ZevString source = ZevXmlGetAttribute(element, "source");
    switch (kind) {
    case kProperty: ZevPropertyEntryView(&entry, true, true).SetProperty(source.Buffer()); break;
    case kBindings: ZevBindingsEntryView(&entry, true, true).SetBindingTableName(source.Buffer()); break;
    case kOperator: ZevOperatorEntryView(&entry, true, true).SetOperatorName(source.Buffer()); break;
    case kConstant: ZevConstantEntryView(&entry, true, true).SetConstantName(source.Buffer()); break;
    default: break;
    }
    return true;
}

// "a.fx|b.fx": every non-empty name resolved, joined again with '|'.
ZevString ResolvedList(ZevObject& object, const ZevString& list)
{
    ZevString joined;
    const char* text = list.Buffer();
    while (*text) {
        const char* end = text;
        while (*end && *end != '|')
            ++end;
        if (end > text) {
            if (!joined.IsEmpty())
                joined += ZevString("|");
            joined += Resolved(object, ZevString(text, static_cast<size_t>(end - text)));
        }
        text = *end ? end + 1 : end;
    }
    return joined;
}

void ReadFileList(ZevObject& object, const xmlNode* element, ZevTypedProperty<ZevString>& relative,
                  ZevTypedProperty<ZevString>& absolute, ZevTypedProperty<ZevString>& tag)
{
    if (ZevXmlHasAttribute(element, "val")) {
        const ZevString names = ResolvedList(object, ZevXmlGetAttribute(element, "val"));
        relative.Set(names);
        absolute.Set(names);
    }
    if (ZevXmlHasAttribute(element, "tag"))
        tag.Set(ZevXmlGetAttribute(element, "tag"));
}

void ReadTable(ZevImplementation& implementation, const xmlNode* bindings)
{
    const ZevString target = ZevXmlGetAttribute(bindings, "target", "default");
    const ZevString name = ZevXmlGetAttribute(bindings, "name");
    ZevBindingTable* table = implementation.AddNewTable(name.Buffer(), target.Buffer());
    if (!table)
        return;
    for (const xmlNode* child = ZevXmlFirstChildElement(bindings); child; child = ZevXmlNextElement(child)) {
        if (ReadMapping(*table, child, false))
            continue;
        if (ZevXmlIsElement(child, "desc"))
            ReadFileList(implementation, child, table->DescRelativeURL, table->DescAbsoluteURL, table->DescTAG);
        else if (ZevXmlIsElement(child, "code"))
            ReadFileList(implementation, child, table->CodeRelativeURL, table->CodeAbsoluteURL, table->CodeTAG);
    }
}

void ReadOperator(ZevImplementation& implementation, const xmlNode* element)
{
    const ZevString function = ZevXmlGetAttribute(element, "function");
    const ZevString name = ZevXmlGetAttribute(element, "name");
    ZevBindingOperator* op = implementation.AddNewBindingOperator(name.Buffer(), function.Buffer());
    if (!op)
        return;
    for (const xmlNode* child = ZevXmlFirstChildElement(element); child; child = ZevXmlNextElement(child))
        ReadMapping(*op, child, true);
}

// A rejected description leaves nothing behind in the manager.
void DestroyWithParts(ZevImplementation* implementation)
{
    const ZevCriteria parts = ZevCriteria::ObjectType(ZevBindingTableBase::ClassId);
    while (ZevObject* part = implementation->GetRootProperty().GetSrcObject(parts, 0))
        part->Destroy();
    implementation->Destroy();
}

} // namespace

ZevImplementation* ZevBuildImplementationFromDescription(const xmlNode* root, const ZevImplementationFilter* filter,
                                                         ZevObject* object)
{
    if (!root || !object)
        return nullptr;
    const ZevString render = ZevXmlGetAttribute(root, "render");
    ZevImplementation* implementation = ZevImplementation::Create(object->GetManagerInterface(), render.Buffer());
    if (!implementation)
        return nullptr;
    implementation->RenderName = render;
    for (const xmlNode* child = ZevXmlFirstChildElement(root); child; child = ZevXmlNextElement(child)) {
        if (ZevXmlIsElement(child, "language")) {
            implementation->Language.Set(ZevXmlGetAttribute(child, "name"));
            implementation->LanguageVersion.Set(ZevXmlGetAttribute(child, "version"));
        } else if (ZevXmlIsElement(child, "api")) {
            implementation->RenderAPI.Set(ZevXmlGetAttribute(child, "name"));
            implementation->RenderAPIVersion.Set(ZevXmlGetAttribute(child, "version"));
        } else if (ZevXmlIsElement(child, "root_bindings"))
            implementation->RootBindingName.Set(ZevXmlGetAttribute(child, "name"));
        else if (ZevXmlIsElement(child, "constants"))
            ReadConstants(*implementation, child);
        else if (ZevXmlIsElement(child, "bindings"))
            ReadTable(*implementation, child);
        else if (ZevXmlIsElement(child, "operator"))
            ReadOperator(*implementation, child);
    }
    if (filter && !filter->IsValid(implementation)) {
        DestroyWithParts(implementation);
        return nullptr;
    }
    object->GetRootProperty().ConnectSrcObject(implementation);
    return implementation;
}

ZevImplementation* ZevLoadImplementationFromDescription(const char* fileName, const ZevImplementationFilter* filter,
                                                        ZevObject* object)
{
    if (!object)
        return nullptr;
    ZevXmlReader reader;
    const xmlNode* root = reader.ReadFile(fileName);
    return root ? ZevBuildImplementationFromDescription(root, filter, object) : nullptr;
}
