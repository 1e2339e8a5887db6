/*
 * Renames a scene's objects for writing and restores them after reading, by passing each visited
 * object's name through a shared encoding or decoding step and storing the result. The two scene
 * methods differ only in the string method they hand to the common helper. Encoding remembers
 * names in the base class, so names from an earlier scene still count as repeats until CleanUp is
 * called.
 */
#include "scene/processing/zev_renaming_strategy_zev5.h"

#include "scene/core/zev_object.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_media_clip.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"

namespace {

// Each object takes its name, then its namespace, from the renamed record.
template <typename Rename>
bool RenameZev5HandledObjects(ZevScene* scene, Rename rename)
{
    return ZevVisitZevNamedObjects(
        scene,
        [&rename](ZevObject* object) {
            ZevObjectName name(object->GetName());
            const bool changed = rename(name);
            // Stored even when the rename answered false, because encoding can set a namespace
            // without changing the name.
            object->SetName(name.GetCurrentName());
            object->SetNameSpace(name.GetNameSpace());
            return changed;
        });
}

} // namespace

ZevRenamingStrategyZev5::ZevRenamingStrategyZev5() : ZevRenamingStrategy(':') {}

ZevRenamingStrategyZev5::~ZevRenamingStrategyZev5() = default;

void ZevRenamingStrategyZev5::CleanUp() { ZevRenamingStrategy::CleanUp(); }

bool ZevRenamingStrategyZev5::EncodeString(ZevObjectName& name, bool /*flag*/) { return EncodeRepeatedName(name); }

bool ZevRenamingStrategyZev5::DecodeString(ZevObjectName& name) { return DecodeNameTags(name); }

bool ZevRenamingStrategyZev5::EncodeScene(ZevScene* scene)
{
    return RenameZev5HandledObjects(scene, [this](ZevObjectName& name) { return EncodeString(name, false); });
}

bool ZevRenamingStrategyZev5::DecodeScene(ZevScene* scene)
{
    return RenameZev5HandledObjects(scene, [this](ZevObjectName& name) { return DecodeString(name); });
}
