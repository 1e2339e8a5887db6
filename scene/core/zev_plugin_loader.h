#pragma once

// Loaders of extension plug-in libraries: every library of one extension in
// a folder, or one library by path. A loader is the container its libraries
// register their plug-ins into; loading initialises them and drops those
// that fail, unloading terminates them and lets the libraries delete them.
// Libraries are loaded only from the folder or path the caller names.

#include "scene/core/zev_array.h"
#include "scene/core/zev_module.h"
#include "scene/core/zev_plugin.h"
#include "scene/core/zev_string.h"

enum ZevPluginLoadState {
    eZevPluginsAllInitialized = 0,
    eZevPluginsNone = 1,
    eZevPluginsAllFailed = 2,
    eZevPluginsSomeFailed = 3,
};

class ZevPluginLoader : public ZevPluginContainer {
public:
    ~ZevPluginLoader() override = default;

    // A null emitter in the context becomes this loader's own emitter, a
    // null container this loader.
    ZevPluginLoadState Load(const ZevPluginContext& context);
    void Unload();
    ZevPluginLoadState GetLoadState() const { return mLoadState; }

protected:
    ZevPluginLoader() = default;
    // Loads the libraries and lets them register into the context's
    // container; true when at least one registered.
    virtual bool SpecificLoad(ZevPluginContext& context) = 0;
    virtual void SpecificUnload(ZevPluginContext& context) = 0;

private:
    ZevPluginLoadState mLoadState = eZevPluginsNone;
    ZevPluginContext mContext;
};

class ZevPluginFolderLoader : public ZevPluginLoader {
public:
    // The extension is compared exactly (case-sensitive), without its dot.
    ZevPluginFolderLoader(const char* folder, const char* extension);
    ~ZevPluginFolderLoader() override;

protected:
    bool SpecificLoad(ZevPluginContext& context) override;
    void SpecificUnload(ZevPluginContext& context) override;

private:
    ZevString mFolder;
    ZevString mExtension;
    // Only libraries whose registration entry point was called.
    ZevArray<ZevModule> mModules;
};

class ZevPluginFileLoader : public ZevPluginLoader {
public:
    explicit ZevPluginFileLoader(const char* path);
    ~ZevPluginFileLoader() override;

protected:
    // False when a library is already loaded.
    bool SpecificLoad(ZevPluginContext& context) override;
    void SpecificUnload(ZevPluginContext& context) override;

private:
    ZevModule mModule = nullptr;
    ZevString mPath;
};
