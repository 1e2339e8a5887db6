/*
 * Wraps dlopen, dlsym and dlclose with checks on their arguments.
 */
#include "scene/core/zev_module.h"

#include "scene/core/zev_path.h"
#include "scene/core/zev_path_text.h"

#include <dlfcn.h>

ZevModule ZevLoadModule(const char* path)
{
    // Tested on the path as given, because making it full would hide that it was a bare name.
    if (!path || !*path || zev_path_detail::LastSeparator(path) < 0)
        return nullptr;
    // A full path keeps the loader from consulting its search list.
    const ZevString full = ZevPathUtils::ToPlatformPath(ZevPathUtils::GetFullPath(path));
    if (full.IsEmpty() || full[0] != '/')
        return nullptr;
    // RTLD_LOCAL keeps the module's symbols from resolving references in modules loaded later.
    return dlopen(full, RTLD_NOW | RTLD_LOCAL);
}

void* ZevGetModuleProc(ZevModule module, const char* name)
{
    if (!module || !name || !*name)
        return nullptr;
    return dlsym(module, name);
}

bool ZevFreeModule(ZevModule module)
{
    return module && dlclose(module) == 0;
}
