/*
 * Reports whether an environment provides lighting; a missing property counts as no.
 */
#include "scene/model/zev_scene_settings.h"

bool ZevEnvironment::GetProvidesLighting() const
{
    const ZevProperty property = FindProperty("ProvidesLighting", true);
    return property.IsValid() && property.Get<bool>();
}
