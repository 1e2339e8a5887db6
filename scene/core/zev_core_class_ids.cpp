/*
 * Hands out one writable class id slot per enumerator, and a scratch slot for values out of range.
 */
#include "scene/core/zev_core_class_ids.h"

namespace {

ZevClassId gCoreClassIds[static_cast<int>(ZevCoreClass::Count)];

} // namespace

ZevClassId& ZevGetCoreClassId(ZevCoreClass which)
{
    static ZevClassId outOfRange;
    const int index = static_cast<int>(which);
    if (index < 0 || index >= static_cast<int>(ZevCoreClass::Count)) {
        // Clears whatever an earlier caller assigned.
        outOfRange = ZevClassId();
        return outOfRange;
    }
    return gCoreClassIds[index];
}
