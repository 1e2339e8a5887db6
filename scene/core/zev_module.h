#pragma once

// Loadable modules (plug-in libraries, ".so" files). A module is loaded only
// from a folder the caller names: a bare file name is refused, since the
// loader would otherwise search system and environment-given folders for it.
// A relative path is taken from the working folder.

using ZevModule = void*;

// Null for a null or empty path, a bare name, or a module that cannot be
// loaded with every symbol resolved.
ZevModule ZevLoadModule(const char* path);
// Null when the module is null or the name null or empty.
void* ZevGetModuleProc(ZevModule module, const char* name);
// False for null; else whether the module was released.
bool ZevFreeModule(ZevModule module);
