// Reads arbitrary bytes through the XML document helper, walks every node
// and reads every attribute of every element in each typed form: nothing
// may crash, reach the network or a file, or expand an entity.
#include <cstddef>
#include <cstdint>

#include "fuzz/support/fuzz_input.h"
#include "scene/core/zev_xml_document_helper.h"

namespace {

bool ReadEveryAttribute(xmlNode* node, void* count)
{
  if (node->type != XML_ELEMENT_NODE) return true;
  for (xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
    const char* name = reinterpret_cast<const char*>(attribute->name);
    fuzz::Check(XmlDocumentHelper::HasAttribute(node, name), "a listed attribute exists");
    XmlDocumentHelper::GetStringAttribute(node, name, "default");
    XmlDocumentHelper::GetIntAttribute(node, name, 7);
    XmlDocumentHelper::GetFloatAttribute(node, name, 0.5f);
    XmlDocumentHelper::GetBoolAttribute(node, name, true);
    ++*static_cast<size_t*>(count);
  }
  XmlDocumentHelper::FindSelfOrChild(node, reinterpret_cast<const char*>(node->name));
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const XmlDocumentHolder document(XmlDocumentHelper::ReadMemory(reinterpret_cast<const char*>(data), size));
  if (!document.Get()) return 0;
  size_t attributes = 0;
  XmlDocumentHelper::Walk(document.Get(), ReadEveryAttribute, &attributes);
  return 0;
}
