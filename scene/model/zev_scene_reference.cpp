/*
 * Sets up the ten properties of a scene reference, each created under its string name and kept in
 * the member of the same name, once the base class has built its own. Texts default to empty, the
 * depth to 0 and the flags to false.
 */
#include "scene/model/zev_scene_reference.h"

#include "scene/model/zev_class_property.h"

using Type = ZevBuiltInDataType;

// The force flag goes unchanged to the base class and to each property.
void ZevSceneReference::ConstructProperties(bool force)
{
    ZevObject::ConstructProperties(force);
    const ZevString empty;
    ReferenceFilePath = ZevInitClassProperty(*this, Type::KString, "ReferenceFilePath", force, empty);
    ReferenceNameSpace = ZevInitClassProperty(*this, Type::KString, "ReferenceNameSpace", force, empty);
    ReferenceNodeName = ZevInitClassProperty(*this, Type::KString, "ReferenceNodeName", force, empty);
    ReferenceDepth = ZevInitClassProperty(*this, Type::Integer, "ReferenceDepth", force, 0);
    IsLoaded = ZevInitClassProperty(*this, Type::Bool, "IsLoaded", force, false);
    IsLocked = ZevInitClassProperty(*this, Type::Bool, "IsLocked", force, false);
    IsOriginalProxy = ZevInitClassProperty(*this, Type::Bool, "IsOriginalProxy", force, false);
    IsActiveProxy = ZevInitClassProperty(*this, Type::Bool, "IsActiveProxy", force, false);
    ProxyManagerName = ZevInitClassProperty(*this, Type::KString, "ProxyManagerName", force, empty);
    ProxyTag = ZevInitClassProperty(*this, Type::KString, "ProxyTag", force, empty);
}
