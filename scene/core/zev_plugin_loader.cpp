/*
 * Brings plug-in libraries in and out of the process around the plug-ins they register. Load lets
 * the subclass load its libraries, whose entry points fill the container, then initialises each
 * registered plug-in and unlinks those that fail. Unload goes the other way: terminate the
 * plug-ins, let each library unregister its own, then free the library. The context completed in
 * Load is kept, since Unload must reach the same container.
 */
#include "scene/core/zev_plugin_loader.h"

#include "scene/core/zev_folder_iterator.h"

#include <cstring>

namespace {

// Calls the library's entry point of that name when it exports one.
bool CallPluginEntryPoint(ZevModule module, const char* name, ZevPluginContainer* container)
{
    void* symbol = ZevGetModuleProc(module, name);
    if (!symbol || !container)
        return false;
    // Both entry point types have the same signature, so this one cast serves registration and
    // unregistration alike.
    reinterpret_cast<ZevPluginRegistrationEntry>(symbol)(*container, module);
    return true;
}

} // namespace

ZevPluginLoadState ZevPluginLoader::Load(const ZevPluginContext& context)
{
    mLoadState = eZevPluginsNone;
    mContext = context;
    // The gaps are filled in the stored copy; the caller's context stays as it was.
    if (!mContext.mEmitter)
        mContext.mEmitter = &GetEmitter();
    if (!mContext.mContainer)
        mContext.mContainer = this;
    SpecificLoad(mContext);

    ZevPluginContainer& container = *mContext.mContainer;
    // Failures are unlinked only after the walk: Unregister clears mNext, so dropping a plug-in
    // inside the loop would end it early. With three plug-ins and one failure, count is 3 and
    // failed holds 1, which gives eZevPluginsSomeFailed.
    ZevArray<ZevPlugin*> failed;
    int count = 0;
    for (ZevPlugin* plugin = container.GetFirstPlugin(); plugin; plugin = ZevPluginContainer::GetNextPlugin(*plugin)) {
        ++count;
        if (!plugin->Initialize(mContext))
            failed.Add(plugin);
    }
    if (count == 0)
        mLoadState = eZevPluginsNone;
    else if (failed.IsEmpty())
        mLoadState = eZevPluginsAllInitialized;
    else if (failed.GetCount() == count)
        mLoadState = eZevPluginsAllFailed;
    else
        mLoadState = eZevPluginsSomeFailed;
    for (ZevPlugin* plugin : failed)
        container.Unregister(*plugin);
    return mLoadState;
}

void ZevPluginLoader::Unload()
{
    // Must come before SpecificUnload, where the libraries delete their plug-ins and their code
    // goes away.
    if (mContext.mContainer) {
        for (ZevPlugin* plugin = mContext.mContainer->GetFirstPlugin(); plugin;
             plugin = ZevPluginContainer::GetNextPlugin(*plugin))
            plugin->Terminate();
    }
    SpecificUnload(mContext);
    mLoadState = eZevPluginsNone;
}

ZevPluginFolderLoader::ZevPluginFolderLoader(const char* folder, const char* extension)
    : mFolder(folder ? folder : ""), mExtension(extension ? extension : "")
{
}

ZevPluginFolderLoader::~ZevPluginFolderLoader() = default;

bool ZevPluginFolderLoader::SpecificLoad(ZevPluginContext& context)
{
    bool registered = false;
    if (mFolder.IsEmpty())
        return false;
    ZevFolderIterator entries;
    const ZevString pattern = mFolder + "/*.*";
    for (bool valid = entries.Open(pattern); valid; valid = entries.Next()) {
        // With the extension "dll", an entry "a.DLL" is skipped, as is a folder named "a.dll".
        if (entries.IsFolder() || std::strcmp(entries.GetEntryExtension(), mExtension) != 0)
            continue;
        const ZevString path = mFolder + "/" + entries.GetEntryName();
        ZevModule module = ZevLoadModule(path);
        if (!module)
            continue;
        if (CallPluginEntryPoint(module, kZevPluginRegistrationName, context.mContainer)) {
            mModules.Add(module);
            registered = true;
        } else {
            // Never called, never recorded: unloading will not touch it.
            ZevFreeModule(module);
        }
    }
    return registered;
}

void ZevPluginFolderLoader::SpecificUnload(ZevPluginContext& context)
{
    for (ZevModule module : mModules) {
        // The entry point is code inside the library, so it has to run before the module is freed.
        CallPluginEntryPoint(module, kZevPluginUnregistrationName, context.mContainer);
        ZevFreeModule(module);
    }
    mModules.Clear();
}

ZevPluginFileLoader::ZevPluginFileLoader(const char* path) : mPath(path ? path : "") {}

ZevPluginFileLoader::~ZevPluginFileLoader() = default;

bool ZevPluginFileLoader::SpecificLoad(ZevPluginContext& context)
{
    if (mModule)
        return false;
    mModule = ZevLoadModule(mPath);
    // A library without the entry point gives false but stays in mModule, so SpecificUnload still
    // frees it.
    return mModule && CallPluginEntryPoint(mModule, kZevPluginRegistrationName, context.mContainer);
}

void ZevPluginFileLoader::SpecificUnload(ZevPluginContext& context)
{
    if (!mModule)
        return;
    CallPluginEntryPoint(mModule, kZevPluginUnregistrationName, context.mContainer);
    // The handle is dropped only once the library is really freed; until then SpecificLoad keeps
    // refusing.
    if (ZevFreeModule(mModule))
        mModule = nullptr;
}
