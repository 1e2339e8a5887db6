#include "scene/geometry/zev_light.h"

#include "scene/model/zev_class_property.h"

void ZevLight::ConstructProperties(bool forceSet)
{
    ZevNodeAttribute::ConstructProperties(forceSet);
    FileName = ZevInitClassProperty(*this, ZevBuiltInDataType::KString, "FileName", forceSet, ZevString());
}
