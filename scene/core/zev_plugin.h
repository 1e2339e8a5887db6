#pragma once

// Extension plug-ins: objects that a separate library creates and registers
// into a container when the toolkit loads it. Every scene file reader and
// writer calls the loaded plug-ins around a scene and hands each one its own
// parameters block. A library exports two entry points with C names,
// ZevPluginRegistrationEntry and ZevPluginUnregistrationEntry below: the
// first creates its plug-ins and registers them, the second unregisters and
// deletes them.

#include "scene/core/zev_array.h"
#include "scene/core/zev_emitter.h"
#include "scene/core/zev_module.h"
#include "scene/core/zev_string.h"

class ZevManager;
class ZevObject;
class ZevPlugin;
class ZevPluginContainer;
class ZevScene;

// A plug-in is known by both texts, compared exactly.
struct ZevPluginDefinition {
    ZevString mName;
    ZevString mVersion;
};

struct ZevPluginContext {
    // Events from the manager to the plug-ins.
    ZevEmitter* mEmitter = nullptr;
    ZevManager* mManager = nullptr;
    ZevPluginContainer* mContainer = nullptr;
};

// The exported names and the form of the two library entry points.
inline constexpr const char* kZevPluginRegistrationName = "ZEVPluginRegistration";
inline constexpr const char* kZevPluginUnregistrationName = "ZEVPluginUnregistration";
using ZevPluginRegistrationEntry = void (*)(ZevPluginContainer& container, ZevModule module);
using ZevPluginUnregistrationEntry = void (*)(ZevPluginContainer& container, ZevModule module);

class ZevPlugin {
public:
    ZevPlugin(const ZevPluginDefinition& definition, ZevModule module);
    ZevPlugin(const ZevPlugin&) = delete;
    ZevPlugin& operator=(const ZevPlugin&) = delete;

    const ZevPluginDefinition& GetDefinition() const { return mDefinition; }
    ZevModule GetModuleHandle() const { return mModule; }
    const ZevPluginContext& GetContext() const { return mContext; }
    // "PluginSettings", made in the context's manager at initialisation and
    // destroyed at termination; null outside that span.
    ZevObject* GetPluginSettings() const { return mSettings; }

    // Once: a second call answers true without calling the plug-in again.
    bool Initialize(const ZevPluginContext& context);
    // False (and nothing called) when the plug-in was never initialised.
    bool Terminate();
    bool IsInitialized() const { return mInitialized; }

    // Binds a handler (from ZevMalloc) to the context's emitter; the plug-in
    // deletes it when it goes. False before the context is set (at
    // initialisation) or when the emitter refuses it (the caller keeps it
    // then).
    bool AddEventHandler(ZevEventHandler* handler);

    virtual bool SpecificInitialize() = 0;
    virtual bool SpecificTerminate() = 0;
    virtual void WriteBegin(ZevScene& scene);
    virtual void WriteParameters(ZevObject& parameters);
    virtual void WriteEnd(ZevScene& scene);
    virtual void ReadBegin(ZevScene& scene);
    virtual void ReadParameters(ZevObject& parameters);
    virtual void ReadEnd(ZevScene& scene);
    // How the library deletes a plug-in it created; the toolkit never calls
    // it (the library's unregistration entry point does).
    virtual void Destroy() = 0;
    // Leaves its container; deletes its bound handlers.
    virtual ~ZevPlugin();

private:
    friend class ZevPluginContainer;

    ZevArray<ZevEventHandler*> mHandlers;
    ZevPluginContainer* mContainer = nullptr;
    ZevPlugin* mPrevious = nullptr;
    ZevPlugin* mNext = nullptr;
    bool mInitialized = false;
    ZevPluginContext mContext;
    ZevPluginDefinition mDefinition;
    ZevModule mModule;
    ZevObject* mSettings = nullptr;
};

// An emitter for the manager's plug-in events and the plug-ins registered
// into it, in registration order. It does not own them: going away only
// unlinks them.
class ZevPluginContainer {
public:
    ZevPluginContainer() = default;
    virtual ~ZevPluginContainer();
    ZevPluginContainer(const ZevPluginContainer&) = delete;
    ZevPluginContainer& operator=(const ZevPluginContainer&) = delete;

    // Appends; a plug-in in another container leaves that one first.
    void Register(ZevPlugin& plugin);
    // Nothing when the plug-in is not in this container.
    void Unregister(ZevPlugin& plugin);

    ZevPlugin* GetFirstPlugin() const { return mFirst; }
    static ZevPlugin* GetNextPlugin(const ZevPlugin& plugin) { return plugin.mNext; }
    int GetPluginCount() const;
    ZevEmitter& GetEmitter() { return mEmitter; }

private:
    ZevEmitter mEmitter;
    ZevPlugin* mFirst = nullptr;
    ZevPlugin* mLast = nullptr;
};
