// A library registering one plug-in, "OnePlugin" "1.0", that initialises.

#include "extension_test_plugin.h"

extern "C" {

__attribute__((visibility("default"))) void ZEVPluginRegistration(ZevPluginContainer& container, ZevModule module)
{
    container.Register(*new ExtensionTestPlugin("OnePlugin", "1.0", module, true));
}

__attribute__((visibility("default"))) void ZEVPluginUnregistration(ZevPluginContainer& container, ZevModule module)
{
    for (ZevPlugin* plugin = container.GetFirstPlugin(); plugin;) {
        // Read before Destroy, which deletes the plug-in and would leave nothing to step on from.
        // The handle check leaves plug-ins of other modules in the container.
        ZevPlugin* next = ZevPluginContainer::GetNextPlugin(*plugin);
        if (plugin->GetModuleHandle() == module)
            plugin->Destroy();
        plugin = next;
    }
}
}
