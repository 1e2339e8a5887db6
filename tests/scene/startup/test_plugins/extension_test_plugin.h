#pragma once

// What the extension plug-in libraries of the tests share with the tests: a
// plug-in that initialises or refuses as told, counts the ping events of its
// context, and answers the reader and writer calls through its parameters
// object's name. The libraries are built without the toolkit: they resolve
// it from the test program, which exports its symbols.

#include "scene/core/zev_emitter.h"
#include "scene/core/zev_event.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_plugin.h"

// Emitted by a test through the manager; each handler bound to it adds one.
struct PluginPingEvent : public ZevEvent<PluginPingEvent> {
    static const char* EventName() { return "PluginPingEvent"; }
    int* mPings = nullptr;
};

class ExtensionTestPlugin : public ZevPlugin {
public:
    ExtensionTestPlugin(const char* name, const char* version, ZevModule module, bool initializes)
        : ZevPlugin(ZevPluginDefinition{name, version}, module), mInitializes(initializes)
    {
    }

    bool SpecificInitialize() override
    {
        if (!mInitializes)
            return false;
        using Handler = ZevCallbackEventHandler<PluginPingEvent>;
        return AddEventHandler(ZevCreateEventHandler<Handler>(&CountPing, nullptr));
    }
    bool SpecificTerminate() override { return true; }
    // The parameters come back as the name of the object handed in.
    void WriteParameters(ZevObject& parameters) override { parameters.SetName("written by plug-in"); }
    void ReadParameters(ZevObject& parameters) override { parameters.SetName("read by plug-in"); }
    void Destroy() override { delete this; }

private:
    static void CountPing(void*, const PluginPingEvent& event)
    {
        if (event.mPings)
            ++*event.mPings;
    }

    bool mInitializes;
};
