#pragma once

// What the ZEV readers share when the scene's camera settings take a camera
// switcher read among the models. The settings hold one switcher: taking a
// second destroys the node of the one they held, so every list a read
// keeps of the nodes it made must lose that node first; the replacement is
// said with the places of both records.

#include "scene/core/zev_string.h"

#include <functional>
#include <map>

class ZevManager;
class ZevNode;
class ZevObject;
class ZevScene;

// The place ("line 16", "byte 412") of each camera switcher record a read
// met, by the node it made.
using ZevSwitcherPlaces = std::map<const ZevNode*, ZevString>;

// The scene's camera settings take the switcher of node. When they hold
// another, forget runs with that one's node before it is destroyed, and
// the read says so ("line 21: a second camera switcher, "Model::B"; the
// first, "Model::A" at line 16, is replaced and left out").
void ZevTakeReadCameraSwitcher(ZevScene& scene, ZevNode& node, const ZevSwitcherPlaces& places,
                               const std::function<void(ZevNode&)>& forget, ZevManager* manager);

// Calls forget with object and with every source its destruction would take
// along (as its manager decides, recursive or not), depth first: a reader
// forgets what it is about to destroy.
void ZevForgetDestroyedWith(ZevObject& object, bool recursive, const std::function<void(ZevObject&)>& forget);
