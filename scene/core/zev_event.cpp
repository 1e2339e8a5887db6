#include "scene/core/zev_event.h"

#include "scene/core/zev_map.h"
#include "scene/core/zev_string.h"

#include <mutex>

namespace {

struct EventTypeRegistry {
    std::mutex mutex;
    ZevRedBlackTree<ZevString, int> ids;
    int nextId = 2;
};

EventTypeRegistry& Registry()
{
    // Created on first use; safe when several threads make the first call.
    static EventTypeRegistry registry;
    return registry;
}

}  // namespace

int ZevEventTypeRegistry::GetTypeId(const char* eventName)
{
    EventTypeRegistry& registry = Registry();
    // Ids are asked rarely (once per event class), so a lock costs nothing
    // and keeps two threads from handing out the same number.
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto result = registry.ids.Insert(ZevString(eventName), registry.nextId);
    if (result.inserted)
        ++registry.nextId;
    return result.node->value;
}
