// Reads arbitrary bytes as a shader description file: any input must end
// in an implementation (or none) whose tables and operators can be walked
// and evaluated, never in a crash, network or file access, entity
// expansion or an evaluation that does not end.
#include <cstddef>
#include <cstdint>

#include "fuzz/support/scene_manager.h"
#include "scene/core/zev_xml_document_helper.h"
#include "scene/geometry/zev_binding_operator.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_entry_view.h"
#include "scene/geometry/zev_implementation.h"
#include "scene/geometry/zev_implementation_lookup.h"
#include "scene/geometry/zev_surface_material.h"

namespace {

// One material for the whole run, as there is one manager.
ZevSurfacePhong* Material()
{
    static ZevSurfacePhong* material = ZevSurfacePhong::Create(fuzz::SceneManager(), "fuzz");
    return material;
}

void Walk(const ZevBindingTableBase& table)
{
    for (uint64_t i = 0; i < table.GetEntryCount(); ++i) {
        const ZevBindingTableEntry& entry = table.GetEntry(i);
        if (!entry.GetSource() || !entry.GetDestination() || !entry.GetEntryType(true))
            __builtin_trap();
        ZevSemanticEntryView semantic(const_cast<ZevBindingTableEntry*>(&entry), false);
        semantic.GetIndex();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZevSurfacePhong* material = Material();
  const fuzz::InputObjects inputObjects;
  const XmlDocumentHolder root(XmlDocumentHelper::ReadMemory(reinterpret_cast<const char*>(data), size));
  ZevImplementation* implementation = ZevBuildImplementationFromDescription(root.Get(), nullptr, material);
  if (!implementation) return 0;
  for (int i = 0; i < implementation->GetTableCount(); ++i)
    if (const ZevBindingTable* table = implementation->GetTable(i)) Walk(*table);
  const ZevCriteria operators = ZevCriteria::ObjectType(ZevBindingOperator::ClassId);
  for (int i = 0; i < implementation->GetBindingOperatorCount(); ++i) {
    auto* op = static_cast<ZevBindingOperator*>(implementation->GetRootProperty().GetSrcObject(operators, i));
    Walk(*op);
    int type = 0;
    void* value = nullptr;
    op->Evaluate(material, &type, &value);
    ZevBindingOperator::FreeEvaluationResult(type, value);
  }
  // Nothing from one input stays for the next.
  const ZevCriteria parts = ZevCriteria::ObjectType(ZevBindingTableBase::ClassId);
  while (ZevObject* part = implementation->GetRootProperty().GetSrcObject(parts, 0)) part->Destroy();
  implementation->Destroy();
  return 0;
}
