// A library registering two plug-ins, "Working" and "Refusing" (both
// "2.0"); the second refuses to initialise, so the loader drops it from the
// container without destroying it: the library keeps its own list.

#include "extension_test_plugin.h"

namespace {

ExtensionTestPlugin* gCreated[2] = {nullptr, nullptr};

} // namespace

extern "C" {

__attribute__((visibility("default"))) void ZEVPluginRegistration(ZevPluginContainer& container, ZevModule module)
{
    gCreated[0] = new ExtensionTestPlugin("Working", "2.0", module, true);
    gCreated[1] = new ExtensionTestPlugin("Refusing", "2.0", module, false);
    container.Register(*gCreated[0]);
    container.Register(*gCreated[1]);
}

__attribute__((visibility("default"))) void ZEVPluginUnregistration(ZevPluginContainer&, ZevModule)
{
    for (ExtensionTestPlugin*& plugin : gCreated) {
        if (plugin)
            plugin->Destroy();
        plugin = nullptr;
    }
}
}
