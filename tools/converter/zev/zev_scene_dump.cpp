/*
 * Writes a node tree as tab-indented text: DumpNode prints a node, passes its attributes to
 * DumpAttribute and then calls itself for the children, and DumpAttribute leaves the property list
 * to DumpProperties. All of them share one indent counter by reference. Each raises it for nested
 * output and must lower it by the same amount, or the siblings that follow would drift.
 */
#include <array>
#include <ostream>
#include <string>

#include "scene/core/zev_data_type.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_string.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "tools/converter/zev/zev_model_converter.h"

namespace {

std::ostream& DumpLineStart(std::ostream& out, int indent) {
  for (int i = 0; i < indent; ++i) out << '\t';
  return out;
}

void DumpTriple(std::ostream& out, int indent, const char* label, const ZevDouble3& value) {
  DumpLineStart(out, indent) << label << " : (" << value[0] << "," << value[1] << "," << value[2] << ")\n";
}

const char* AttributeTypeName(int type) {
  // The position in the table is the attribute type's number, so the order must not change: type 4
  // prints "mesh". Numbers outside 0 to 19 give "unknown", which differs from the "unidentified"
  // of type 0.
  static constexpr std::array<const char*, 20> kNames{
      "unidentified", "null",  "marker",          "skeleton",          "mesh",        "nurbs",    "patch",
      "camera",       "stereo", "camera switcher", "light",             "optical reference", "marker", "nurbs curve",
      "trim nurbs surface", "boundary", "nurbs surface", "shape", "lodgroup", "subdiv"};
  if (type < 0 || type >= static_cast<int>(kNames.size())) return "unknown";
  return kNames[static_cast<std::size_t>(type)];
}

}  // namespace

void ZevModelConverter::DumpNode(int& indent, std::ostream& out, ZevNode* node) {
  const int d = indent;
  // These are the values stored on the node itself, not the evaluated global transform that meshes
  // are placed by.
  const ZevDouble3 translation = node->FindProperty("Lcl Translation", true).Get<ZevDouble3>();
  const ZevDouble3 rotation = node->FindProperty("Lcl Rotation", true).Get<ZevDouble3>();
  const ZevDouble3 scaling = node->FindProperty("Lcl Scaling", true).Get<ZevDouble3>();
  DumpLineStart(out, d) << "__________Node__________\n";
  DumpLineStart(out, d) << "Name : " << node->GetName() << "\n";
  DumpTriple(out, d, "Translation", translation);
  DumpTriple(out, d, "Rotation", rotation);
  DumpTriple(out, d, "Scaling", scaling);

  // Entered at indent 2, the two headings print at 3, the attributes and child nodes at 4, and the
  // counter leaves at 2.
  ++indent;
  DumpLineStart(out, indent) << "Attributes\n\n";
  ++indent;
  // Every attribute of the node is listed, whereas the conversion walk looks only at the one
  // GetNodeAttribute returns.
  for (int i = 0; i < node->GetNodeAttributeCount(); ++i) DumpAttribute(indent, out, node->GetNodeAttributeByIndex(i));
  --indent;
  out << "\n";
  DumpLineStart(out, indent) << "Children\n\n";
  ++indent;
  for (int i = 0; i < node->GetChildCount(); ++i) DumpNode(indent, out, node->GetChild(i));
  --indent;
  out << "\n";
  --indent;
}

void ZevModelConverter::DumpAttribute(int& indent, std::ostream& out, ZevNodeAttribute* attribute) {
  if (!attribute) return;
  DumpLineStart(out, indent) << AttributeTypeName(attribute->GetAttributeType()) << " : " << attribute->GetName()
                             << "\n";
  DumpProperties(indent, out, attribute);
}

bool ZevModelConverter::DumpProperties(int& indent, std::ostream& out, ZevObject* object) {
  DumpLineStart(out, indent) << "Properties\n\n";
  ++indent;
  // The end of the list shows as an invalid property, so an object without properties prints just
  // the heading.
  for (ZevProperty property = object->GetFirstProperty(); property.IsValid(); property = object->GetNextProperty(property)) {
    // Streaming a null character pointer is undefined behaviour, so a type without a name prints
    // as empty brackets.
    const char* typeName = property.GetPropertyDataType().GetName();
    DumpLineStart(out, indent) << "(" << (typeName ? typeName : "") << ") "
                               << property.GetHierarchicalName().Buffer() << " : "
                               << property.Get<ZevString>().Buffer() << "\n";
  }
  --indent;
  return false;
}
