#pragma once

// What the extension plug-in libraries of the tests share with the tests: a
// plug-in that initialises or refuses as told, counts the ping events of its
// context, and leaves a trace of the reader and writer calls: the scene's
// name grows by each begin and end, the settings object takes the name of
// the parameters object read, and a written parameters object is renamed. The libraries are built without the toolkit: they resolve
// it from the test program, which exports its symbols.

#include "scene/core/zev_emitter.h"
#include "scene/core/zev_event.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_plugin.h"
#include "scene/model/zev_scene.h"

#include <string>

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
    void WriteBegin(ZevScene& scene) override { Trace(scene, "write begin"); }
    void WriteParameters(ZevObject& parameters) override
    {
        parameters.SetName((std::string(parameters.GetName()) + " written").c_str());
    }
    void WriteEnd(ZevScene& scene) override { Trace(scene, "write end"); }
    void ReadBegin(ZevScene& scene) override { Trace(scene, "read begin"); }
    void ReadParameters(ZevObject& parameters) override
    {
        if (GetPluginSettings())
            GetPluginSettings()->SetName(parameters.GetName());
    }
    void ReadEnd(ZevScene& scene) override { Trace(scene, "read end"); }
    void Destroy() override { delete this; }

private:
    void Trace(ZevScene& scene, const char* what)
    {
        const std::string name = std::string(scene.GetName()) + "|" + GetDefinition().mName.Buffer() + " " + what;
        scene.SetName(name.c_str());
    }
    static void CountPing(void*, const PluginPingEvent& event)
    {
        if (event.mPings)
            ++*event.mPings;
    }

    bool mInitializes;
};
