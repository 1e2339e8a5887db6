/*
 * Walks the scene's lights and copies two legacy properties, looked up by name, into the inner and
 * outer angles; a light lacking one of them keeps that angle unchanged.
 */
#include "scene/formats/zev5/zev5_scene_fixups.h"

#include "scene/core/zev_property.h"
#include "scene/geometry/zev_light.h"
#include "scene/model/zev_scene.h"

void Zev5ApplyLegacyLightAngles(ZevScene& scene)
{
    for (int i = 0; i < scene.GetSrcObjectCount<ZevLight>(); ++i) {
        ZevLight* light = scene.GetSrcObject<ZevLight>(i);
        const ZevProperty hotSpot = light->FindProperty("HotSpot");
        if (hotSpot.IsValid())
            light->InnerAngle.CopyValue(hotSpot);
        const ZevProperty cone = light->FindProperty("Cone angle");
        if (cone.IsValid())
            light->OuterAngle.CopyValue(cone);
    }
}
