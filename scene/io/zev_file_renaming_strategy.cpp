/*
 * Rewrites object names for the file on export and restores them on import. The scene methods
 * visit the named objects, split each name into a ZevObjectName, pass it through the matching
 * string method and store the resulting name and namespace back. The repeated-name bookkeeping
 * comes from the base class, while the number given to a reserved name comes from one atomic
 * counter shared by all instances.
 */
#include "scene/io/zev_file_renaming_strategy.h"
#include "scene/processing/zev_renaming_strategy_zev5.h"

#include "scene/core/zev_object.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_media_clip.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"

#include <atomic>
#include <cstdio>
#include <strings.h>
#include <unordered_set>

namespace {

// Exports may run on several threads at once; each renamed "SCENE" still
// gets a number of its own.
std::atomic<uint32_t> gReservedSceneNameCounter{1};

constexpr char kReservedSceneName[] = "SCENE";

// The shapes the scene holds as blend-shape targets, gathered once per pass
// so that a scene of many shapes is not walked once per shape.
std::unordered_set<const ZevObject*> SceneShapes(ZevScene* scene)
{
    // Only shapes connected as sources of the scene's root property are found, and the scene must
    // not be null.
    const ZevCriteria shapes = ZevCriteria::ObjectType(ZevShape::ClassId);
    const ZevProperty& root = scene->GetRootProperty();
    const int count = root.GetSrcObjectCount(shapes);
    std::unordered_set<const ZevObject*> found;
    found.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        found.insert(root.GetSrcObject(shapes, i));
    return found;
}

} // namespace

ZevFileRenamingStrategy::ZevFileRenamingStrategy() : ZevRenamingStrategy(':') {}

ZevFileRenamingStrategy::~ZevFileRenamingStrategy() = default;

void ZevFileRenamingStrategy::CleanUp() { ZevRenamingStrategy::CleanUp(); }

// Reads without reserving: another thread may take this number before the caller renames anything.
uint32_t ZevFileRenamingStrategy::PeekSceneCounter() { return gReservedSceneNameCounter.load(); }

bool ZevFileRenamingStrategy::EncodeString(ZevObjectName& name, bool skipSceneCheck)
{
    bool changed = false;
    // The whole name must match, so "Scene" and "scene" are renamed but "Scene1" is not.
    if (!skipSceneCheck && strcasecmp(name.GetCurrentName(), kReservedSceneName) == 0) {
        ZevString renamed = name.GetCurrentName();
        // The atomic add hands out the old value and advances in one step, so two threads cannot
        // get the same number.
        EncodeDuplicate(renamed, static_cast<int>(gReservedSceneNameCounter.fetch_add(1)));
        name.SetCurrentName(renamed);
        changed = true;
    }
    // The call stands before the flag on purpose: with the operands swapped, a name just renamed
    // from "SCENE" would skip the check for repeats.
    return EncodeRepeatedName(name) || changed;
}

bool ZevFileRenamingStrategy::DecodeString(ZevObjectName& name) { return DecodeNameTags(name); }

bool ZevFileRenamingStrategy::EncodeScene(ZevScene* scene)
{
    const std::unordered_set<const ZevObject*> sceneShapes = SceneShapes(scene);
    return ZevVisitZevNamedObjects(scene, [this, &sceneShapes](ZevObject* object) {
        // A blend-shape target returns before EncodeString, so its name is neither changed nor
        // entered in this pass's check for repeats. Shapes that are not in the gathered set are
        // encoded like other objects.
        if (object->GetClassId().Is(ZevNodeAttribute::ClassId) && object->GetClassId().Is(ZevShape::ClassId) &&
            sceneShapes.count(object) != 0)
            return false;
        ZevObjectName name(object->GetName());
        const bool changed = EncodeString(name, false);
        object->SetName(name.GetCurrentName());
        object->SetNameSpace(name.GetNameSpace());
        return changed;
    });
}

// Visits objects as encoding does but has no exception for blend-shape targets; their names are
// decoded too.
bool ZevFileRenamingStrategy::DecodeScene(ZevScene* scene)
{
    return ZevVisitZevNamedObjects(scene, [this](ZevObject* object) {
        ZevObjectName name(object->GetName());
        const bool changed = DecodeString(name);
        object->SetNameSpace(name.GetNameSpace());
        object->SetName(name.GetCurrentName());
        return changed;
    });
}
