/*
 * Moves the scene's one camera switcher slot to a newly read node and reports the node that loses
 * it. ZevTakeReadCameraSwitcher compares the new node with the holder, writes the note, has the
 * caller forget the old node, and then lets that node be destroyed. The order matters, since the
 * note and forget both use the old node while it still exists. ZevForgetDestroyedWith works out
 * what else goes with an object, and destroys nothing itself.
 */
#include "scene/io/zev_read_camera_switcher.h"

#include "scene/core/zev_manager_interface.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/io/zev_read_connections.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <set>
#include <vector>

namespace {

// Empty when the read recorded no place for the node; the note then does without it.
ZevString PlaceOf(const ZevSwitcherPlaces& places, const ZevNode& node)
{
    const auto found = places.find(&node);
    return found == places.end() ? ZevString() : found->second;
}

} // namespace

void ZevTakeReadCameraSwitcher(ZevScene& scene, ZevNode& node, const ZevSwitcherPlaces& places,
                               const std::function<void(ZevNode&)>& forget, ZevManager* manager)
{
    ZevCameraSwitcher* switcher = node.GetCameraSwitcher();
    if (!switcher)
        return;
    ZevGlobalCameraSettings& cameras = scene.GlobalCameraSettings();
    ZevCameraSwitcher* previous = cameras.GetCameraSwitcher();
    // Two records naming one switcher attribute are two switchers too: the
    // later takes it, as it would take a switcher of its own.
    ZevNode* previousNode = previous ? previous->GetNode(0) : nullptr;
    if (previous == switcher && previousNode == &node)
        return;
    if (previousNode && previousNode != &node) {
        if (manager) {
            const ZevString place = PlaceOf(places, node);
            const ZevString previousPlace = PlaceOf(places, *previousNode);
            const ZevString note =
                "a second camera switcher, " + ZevQuotedInNote(node.GetNameWithPrefix().Buffer()) + "; the first, " +
                ZevQuotedInNote(previousNode->GetNameWithPrefix().Buffer()) +
                (previousPlace.IsEmpty() ? ZevString() : " at " + previousPlace) + ", is replaced and left out";
            ZevSayRead(*manager, place.IsEmpty() ? note : place + ": " + note);
        }
        // The settings hold this very switcher already, so the earlier node goes and the settings
        // are left as they are.
        if (previous == switcher) {
            // The first node lets the shared switcher go before it goes.
            previousNode->RemoveNodeAttribute(switcher);
            forget(*previousNode);
            previousNode->Destroy(false);
            return;
        }
        forget(*previousNode);
    }
    // Destroys the previous switcher's node.
    cameras.SetCameraSwitcher(switcher);
}

void ZevForgetDestroyedWith(ZevObject& object, bool recursive, const std::function<void(ZevObject&)>& forget)
{
    // An object enters seen once, so sources that connect back to one another cannot keep the loop
    // running.
    std::set<ZevObject*> seen{&object};
    std::vector<ZevObject*> pending{&object};
    while (!pending.empty()) {
        ZevObject* current = pending.back();
        pending.pop_back();
        // forget runs before the sources are looked at, so it must leave the object alive and
        // connected.
        forget(*current);
        ZevManagerInterface* manager = current->GetManagerInterface();
        const ZevProperty& sources = current->GetRootProperty();
        for (int i = 0; manager && i < sources.GetSrcObjectCount(); ++i) {
            ZevObject* source = sources.GetSrcObject(i);
            if (source && seen.insert(source).second && manager->ShouldDestroySource(current, source, recursive))
                pending.push_back(source);
        }
    }
}
