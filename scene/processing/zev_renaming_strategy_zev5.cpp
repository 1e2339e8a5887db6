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

// Every source object of the scene of the handled classes, class by class,
// takes its name and namespace from the record the renaming leaves; true
// when a name changed.
template <typename Rename>
bool RenameHandledObjects(ZevScene* scene, Rename rename)
{
    if (!scene)
        return false;
    const ZevClassId classes[] = {
        ZevNode::ClassId,           ZevNodeAttribute::ClassId, ZevPose::ClassId,    ZevGlobalSettings::ClassId,
        ZevSurfaceMaterial::ClassId, ZevTexture::ClassId,      ZevVideo::ClassId,   ZevDeformer::ClassId,
        ZevSubDeformer::ClassId,    ZevConstraint::ClassId,
    };
    bool changed = false;
    const ZevProperty& root = scene->GetRootProperty();
    for (const ZevClassId& classId : classes) {
        const ZevCriteria criteria = ZevCriteria::ObjectType(classId);
        const int count = root.GetSrcObjectCount(criteria);
        for (int i = 0; i < count; ++i) {
            ZevObject* object = root.GetSrcObject(criteria, i);
            if (!object)
                continue;
            ZevObjectName name(object->GetName());
            changed = rename(name) || changed;
            object->SetName(name.GetCurrentName());
            object->SetNameSpace(name.GetNameSpace());
        }
    }
    return changed;
}

} // namespace

ZevRenamingStrategyZev5::ZevRenamingStrategyZev5() : ZevRenamingStrategy(':') {}

ZevRenamingStrategyZev5::~ZevRenamingStrategyZev5() = default;

void ZevRenamingStrategyZev5::CleanUp() { ZevRenamingStrategy::CleanUp(); }

bool ZevRenamingStrategyZev5::EncodeString(ZevObjectName& name, bool /*flag*/)
{
    SetNamesCaseSensitive(true);
    bool changed = false;
    ZevString current = name.GetCurrentName();
    if (NameEntry* entry = FindName(current)) {
        entry->count += 1;
        current = entry->name;
        EncodeDuplicate(current, entry->count);
        name.SetCurrentName(current);
        changed = true;
    }
    const int separator = current.ReverseFind(NameSpaceCharacter());
    if (separator >= 0)
        name.SetNameSpace(current.Left(static_cast<size_t>(separator)));
    AddName(current, 0);
    return changed;
}

bool ZevRenamingStrategyZev5::DecodeString(ZevObjectName& name)
{
    ZevString current = name.GetCurrentName();
    const bool duplicate = DecodeDuplicate(current);
    const bool letterCase = DecodeCaseInsensitive(current);
    if (duplicate || letterCase)
        name.SetCurrentName(current);
    return duplicate || letterCase;
}

bool ZevRenamingStrategyZev5::EncodeScene(ZevScene* scene)
{
    return RenameHandledObjects(scene, [this](ZevObjectName& name) { return EncodeString(name, false); });
}

bool ZevRenamingStrategyZev5::DecodeScene(ZevScene* scene)
{
    return RenameHandledObjects(scene, [this](ZevObjectName& name) { return DecodeString(name); });
}
