// Text-to-value conversion: a text converts to every value type with
// storage without reading past it, and an integer read from text writes
// back to a text that converts to the same integer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/support/fuzz_input.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_value_conversion.h"

namespace {

bool IsInteger(ZevValueType type) {
  switch (type) {
    case eZevTypeByte:
    case eZevTypeUByte:
    case eZevTypeShort:
    case eZevTypeUShort:
    case eZevTypeUInteger:
    case eZevTypeInteger:
    case eZevTypeLongLong:
    case eZevTypeULongLong:
    case eZevTypeBool:
      return true;
    default:
      return false;
  }
}

void ConvertTo(ZevValueType type, const ZevString& text) {
  void* value = ZevValueTypeNew(type);
  if (!value) return;
  if (ZevValueConvert(value, type, &text, eZevTypeString)) {
    ZevString written;
    const bool wrote = ZevValueConvert(&written, eZevTypeString, value, type);
    if (wrote && IsInteger(type)) {
      void* again = ZevValueTypeNew(type);
      fuzz::Check(ZevValueConvert(again, type, &written, eZevTypeString), "a written integer is refused");
      fuzz::Check(ZevValueTypeEqual(value, again, type),
                  "an integer written as text reads back differently: " + std::string(written.Buffer()));
      ZevValueTypeDelete(type, again);
    }
  }
  ZevValueTypeDelete(type, value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const ZevString text(bytes.c_str());
  for (int type = eZevTypeUndefined; type <= eZevTypeDateTime; ++type) ConvertTo(static_cast<ZevValueType>(type), text);
  ConvertTo(eZevTypeEnumList, text);
  return 0;
}
