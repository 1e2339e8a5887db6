/*
 * Turns a null object, a null path or an unresolved option into the caller's default, so callers
 * need no checks.
 */
#include "scene/animation/zev_io_option_read.h"

#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"

double ZevReadDoubleOption(const ZevObject* settings, const char* path, double defaultValue)
{
    if (!settings || !path)
        return defaultValue;
    const ZevProperty option = settings->FindPropertyHierarchical(path, true);
    return option.IsValid() ? option.Get<double>() : defaultValue;
}
