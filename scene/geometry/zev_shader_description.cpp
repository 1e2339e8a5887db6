// Shader description files: an implementation's language and API, root
// table name, constants, binding tables with their entries and file
// lists, and binding operators with theirs.

#include "scene/core/zev_data_type.h"
#include "scene/core/zev_external_ref_resolver.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_xml_document_helper.h"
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
    // The resolver belongs to the manager, so an object without one gets the name back unchanged.
    ZevManager* manager = object.GetZevManager();
    if (!manager)
        return name;
    ZevString resolved;
    manager->GetExternalRefResolver().ResolveUrl(name.Buffer(), resolved);
    return resolved;
}

// Creates the constant as a child of the implementation's constants property, named by the
// element's "name" attribute. If the property cannot be created the value is dropped without a
// report, and the reading goes on with the next constant.
template <typename T>
void SetConstant(ZevImplementation& implementation, const xmlNode* element, Type type, const T& value)
{
    const ZevString name = XmlDocumentHelper::GetStringAttribute(element, "name");
    ZevProperty constant =
        ZevProperty::Create(implementation.GetConstants(), ZevGetBuiltInDataType(type), name.Buffer(), "", true);
    if (constant.IsValid())
        constant.Set(value);
}

// The element's own name selects the property type, and an element of another name is passed over.
// Values come from "val", with 0, 0.0 or false as the fallback; a color instead spreads its value
// over three attributes.
void ReadConstants(ZevImplementation& implementation, const xmlNode* constants)
{
    for (const xmlNode* child = XmlDocumentHelper::FirstChildElement(constants); child; child = XmlDocumentHelper::NextElement(child)) {
        if (XmlDocumentHelper::IsNamed(child, "float"))
            SetConstant(implementation, child, Type::Float, XmlDocumentHelper::GetFloatAttribute(child, "val", 0.0f));
        else if (XmlDocumentHelper::IsNamed(child, "integer"))
            SetConstant(implementation, child, Type::Integer, XmlDocumentHelper::GetIntAttribute(child, "val", 0));
        else if (XmlDocumentHelper::IsNamed(child, "boolean"))
            SetConstant(implementation, child, Type::Bool, XmlDocumentHelper::GetBoolAttribute(child, "val", false));
        else if (XmlDocumentHelper::IsNamed(child, "color")) {
            // Each channel is read on its own and clamped to 0..1. With valR="1.5", valG="0.25"
            // and no valB, the channels become 1.0, 0.25 and 0.0, and the fourth component is
            // fixed at 1.0.
            double rgb[3];
            const char* names[3] = {"valR", "valG", "valB"};
            for (int i = 0; i < 3; ++i)
                rgb[i] = std::clamp(static_cast<double>(XmlDocumentHelper::GetFloatAttribute(child, names[i], 0.0f)), 0.0, 1.0);
            // Written as four components; the property keeps three.
            SetConstant(implementation, child, Type::Color, ZevDouble4{rgb[0], rgb[1], rgb[2], 1.0});
        } else if (XmlDocumentHelper::IsNamed(child, "string"))
            SetConstant(implementation, child, Type::KString, XmlDocumentHelper::GetStringAttribute(child, "val"));
    }
}

// One mapping child: the destination is a semantic, the source typed by
// the element's kind. Tables map to other tables, operators to constants.
// False for an element that is not a mapping here.
bool ReadMapping(ZevBindingTableBase& table, const xmlNode* element, bool forOperator)
{
    // The kind is settled before the table is touched, so an element that is not a mapping returns
    // false without leaving an empty entry behind. map_bindings counts only for tables and
    // map_constant only for operators; the other two serve both.
    enum { kNone, kProperty, kBindings, kOperator, kConstant } kind = kNone;
    if (XmlDocumentHelper::IsNamed(element, "map_interface"))
        kind = kProperty;
    else if (!forOperator && XmlDocumentHelper::IsNamed(element, "map_bindings"))
        kind = kBindings;
    else if (XmlDocumentHelper::IsNamed(element, "map_operator"))
        kind = kOperator;
    else if (forOperator && XmlDocumentHelper::IsNamed(element, "map_constant"))
        kind = kConstant;
    if (kind == kNone)
        return false;
    // One entry carries both halves of the mapping. The semantic view is opened on it with false
    // as its first flag and the source view with true, which keeps the destination and the source
    // apart within the same entry.
    ZevBindingTableEntry& entry = table.AddNewEntry();
    ZevSemanticEntryView(&entry, false, true).SetSemantic(XmlDocumentHelper::GetStringAttribute(element, "destination").Buffer());
    const ZevString source = XmlDocumentHelper::GetStringAttribute(element, "source");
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
    // Empty names vanish, along with their separators: "a.fx||b.fx|" gives just the two resolved
    // names with one '|' between them. The bar is added only when something has been joined
    // already, so a first name that resolves to nothing leaves no leading bar.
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
        // Steps over the bar, or stays on the terminator so that the outer loop ends instead of
        // running past the string.
        text = *end ? end + 1 : end;
    }
    return joined;
}

// Fills the file properties of a table from one "desc" or "code" element. The relative and
// absolute properties receive the same resolved list. An absent attribute leaves its properties
// untouched, so when an element is repeated, a later one replaces only what it states.
void ReadFileList(ZevObject& object, const xmlNode* element, ZevTypedProperty<ZevString>& relative,
                  ZevTypedProperty<ZevString>& absolute, ZevTypedProperty<ZevString>& tag)
{
    if (XmlDocumentHelper::HasAttribute(element, "val")) {
        const ZevString names = ResolvedList(object, XmlDocumentHelper::GetStringAttribute(element, "val"));
        relative.Set(names);
        absolute.Set(names);
    }
    if (XmlDocumentHelper::HasAttribute(element, "tag"))
        tag.Set(XmlDocumentHelper::GetStringAttribute(element, "tag"));
}

// A missing target falls back to "default". When the table cannot be added, the whole element is
// skipped with its children, while the rest of the description is still read.
void ReadTable(ZevImplementation& implementation, const xmlNode* bindings)
{
    const ZevString target = XmlDocumentHelper::GetStringAttribute(bindings, "target", "default");
    const ZevString name = XmlDocumentHelper::GetStringAttribute(bindings, "name");
    ZevBindingTable* table = implementation.AddNewTable(name.Buffer(), target.Buffer());
    if (!table)
        return;
    for (const xmlNode* child = XmlDocumentHelper::FirstChildElement(bindings); child; child = XmlDocumentHelper::NextElement(child)) {
        // Mappings are tried first, and ReadMapping has already stored the entry when it returns
        // true. Only what it turns down is looked at as a file list; anything else, such as a
        // map_constant inside a table, is ignored.
        if (ReadMapping(*table, child, false))
            continue;
        if (XmlDocumentHelper::IsNamed(child, "desc"))
            ReadFileList(implementation, child, table->DescRelativeURL, table->DescAbsoluteURL, table->DescTAG);
        else if (XmlDocumentHelper::IsNamed(child, "code"))
            ReadFileList(implementation, child, table->CodeRelativeURL, table->CodeAbsoluteURL, table->CodeTAG);
    }
}

void ReadOperator(ZevImplementation& implementation, const xmlNode* element)
{
    const ZevString function = XmlDocumentHelper::GetStringAttribute(element, "function");
    const ZevString name = XmlDocumentHelper::GetStringAttribute(element, "name");
    ZevBindingOperator* op = implementation.AddNewBindingOperator(name.Buffer(), function.Buffer());
    if (!op)
        return;
    // The result is not needed: an operator has no file lists, so a child that is not a mapping is
    // simply passed over.
    for (const xmlNode* child = XmlDocumentHelper::FirstChildElement(element); child; child = XmlDocumentHelper::NextElement(child))
        ReadMapping(*op, child, true);
}

// A rejected description leaves nothing behind in the manager.
void DestroyWithParts(ZevImplementation* implementation)
{
    // Tables and operators are both handled through ZevBindingTableBase, so one criterion is meant
    // to cover both. Index 0 is asked for every time because the list shrinks as parts are
    // destroyed; counting upwards would skip parts. The loop relies on Destroy removing the part
    // from the sources.
    const ZevCriteria parts = ZevCriteria::ObjectType(ZevBindingTableBase::ClassId);
    while (ZevObject* part = implementation->GetRootProperty().GetSrcObject(parts, 0))
        part->Destroy();
    implementation->Destroy();
}

} // namespace

// Creates the implementation in the object's manager, fills it child by child in document order,
// lets the filter judge it and only then connects it to the object. Null comes back for a missing
// root or object, a failed creation or a rejection by the filter. A repeated language, api or
// root_bindings element overwrites the values of the earlier one.
ZevImplementation* ZevBuildImplementationFromDescription(const xmlNode* root, const ZevImplementationFilter* filter,
                                                         ZevObject* object)
{
    if (!root || !object)
        return nullptr;
    const ZevString render = XmlDocumentHelper::GetStringAttribute(root, "render");
    ZevImplementation* implementation = ZevImplementation::Create(object->GetManagerInterface(), render.Buffer());
    if (!implementation)
        return nullptr;
    implementation->RenderName = render;
    for (const xmlNode* child = XmlDocumentHelper::FirstChildElement(root); child; child = XmlDocumentHelper::NextElement(child)) {
        if (XmlDocumentHelper::IsNamed(child, "language")) {
            implementation->Language.Set(XmlDocumentHelper::GetStringAttribute(child, "name"));
            implementation->LanguageVersion.Set(XmlDocumentHelper::GetStringAttribute(child, "version"));
        } else if (XmlDocumentHelper::IsNamed(child, "api")) {
            implementation->RenderAPI.Set(XmlDocumentHelper::GetStringAttribute(child, "name"));
            implementation->RenderAPIVersion.Set(XmlDocumentHelper::GetStringAttribute(child, "version"));
        } else if (XmlDocumentHelper::IsNamed(child, "root_bindings"))
            implementation->RootBindingName.Set(XmlDocumentHelper::GetStringAttribute(child, "name"));
        else if (XmlDocumentHelper::IsNamed(child, "constants"))
            ReadConstants(*implementation, child);
        else if (XmlDocumentHelper::IsNamed(child, "bindings"))
            ReadTable(*implementation, child);
        else if (XmlDocumentHelper::IsNamed(child, "operator"))
            ReadOperator(*implementation, child);
    }
    // The filter runs after every child has been read, so it can test any part of the description.
    // It also runs before the connection below, so the object never has a rejected implementation
    // among its sources. A null filter accepts everything.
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
    // Tested before the file is read, so that a call that could not succeed does not parse
    // anything.
    if (!object)
        return nullptr;
    // The holder must outlive the build call, which walks the element tree through plain pointers.
    // A file that yields no root gives null.
    const XmlDocumentHolder root(XmlDocumentHelper::ReadFile(fileName));
    return root.Get() ? ZevBuildImplementationFromDescription(root.Get(), filter, object) : nullptr;
}
