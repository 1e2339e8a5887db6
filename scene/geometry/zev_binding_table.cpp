#include "scene/geometry/zev_binding_table.h"

#include "scene/model/zev_class_property.h"

void ZevBindingTable::ConstructProperties(bool forceSet)
{
    ZevBindingTableBase::ConstructProperties(forceSet);
    const ZevString empty;
    DescRelativeURL = ZevInitClassProperty(*this, ZevBuiltInDataType::XRefUrl, "DescRelativeURL", forceSet, empty);
    DescAbsoluteURL = ZevInitClassProperty(*this, ZevBuiltInDataType::XRefUrl, "DescAbsoluteURL", forceSet, empty);
}
