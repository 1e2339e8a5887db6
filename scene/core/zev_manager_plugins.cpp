/*
 * Loads plug-in libraries through loader objects and serves queries and events over all of them.
 * Both load calls build a loader and pass it to KeepPluginLoader, which stores it before loading.
 * Searches and events then walk the loaders in the order they were added, until UnloadAllPlugins
 * frees them.
 */
#include "scene/core/zev_manager.h"
#include "scene/core/zev_plugin_loader.h"

#include <new>

bool ZevManager::KeepPluginLoader(ZevPluginLoader* loader)
{
    if (!loader)
        return false;
    // A loader that could not be stored would never be unloaded, so it is freed here before it
    // loads anything.
    if (mPluginLoaders.Add(loader) < 0) {
        loader->~ZevPluginLoader();
        ZevFree(loader);
        return false;
    }
    ZevPluginContext context;
    context.mManager = this;
    // A false result does not drop the loader; it stays listed until UnloadAllPlugins.
    return loader->Load(context) != eZevPluginsAllFailed;
}

bool ZevManager::LoadPluginsDirectory(const char* folder, const char* extension)
{
    void* block = ZevMalloc(sizeof(ZevPluginFolderLoader));
    return KeepPluginLoader(block ? new (block) ZevPluginFolderLoader(folder, extension ? extension : "so") : nullptr);
}

bool ZevManager::LoadPlugin(const char* path)
{
    void* block = ZevMalloc(sizeof(ZevPluginFileLoader));
    return KeepPluginLoader(block ? new (block) ZevPluginFileLoader(path) : nullptr);
}

bool ZevManager::UnloadAllPlugins()
{
    for (ZevPluginLoader* loader : mPluginLoaders) {
        loader->Unload();
        loader->~ZevPluginLoader();
        ZevFree(loader);
    }
    // Emptied so that a second call, such as the destructor's, finds no freed loaders.
    mPluginLoaders.Clear();
    return true;
}

int ZevManager::GetPlugins(ZevArray<ZevPlugin*>& plugins) const
{
    // Earlier contents of the caller's array are discarded.
    plugins.Clear();
    for (const ZevPluginLoader* loader : mPluginLoaders) {
        for (ZevPlugin* plugin = loader->GetFirstPlugin(); plugin; plugin = ZevPluginContainer::GetNextPlugin(*plugin))
            plugins.Add(plugin);
    }
    return plugins.GetCount();
}

ZevPlugin* ZevManager::FindPlugin(const char* name, const char* version) const
{
    if (!name || !version)
        return nullptr;
    for (const ZevPluginLoader* loader : mPluginLoaders) {
        for (ZevPlugin* plugin = loader->GetFirstPlugin(); plugin;
             plugin = ZevPluginContainer::GetNextPlugin(*plugin)) {
            const ZevPluginDefinition& definition = plugin->GetDefinition();
            if (definition.mName == name && definition.mVersion == version)
                return plugin;
        }
    }
    return nullptr;
}

bool ZevManager::EmitPluginsEvent(const ZevEventBase& event)
{
    for (ZevPluginLoader* loader : mPluginLoaders)
        loader->GetEmitter().Emit(event);
    return true;
}
