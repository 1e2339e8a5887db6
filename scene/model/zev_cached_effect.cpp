/*
 * Keeps a cached effect as an enum category plus a ZevCache connected as a source object of the
 * root property, so the connection, not a pointer member, holds the cache.
 */
#include "scene/geometry/zev_cache.h"
#include "scene/model/zev_class_property.h"
#include "scene/model/zev_node_attribute.h"

void ZevCachedEffect::ConstructProperties(bool forceSet)
{
    ZevNodeAttribute::ConstructProperties(forceSet);
    Category = ZevInitClassProperty(*this, ZevBuiltInDataType::Enum, "Category", forceSet, 3);
}

ZevObject& ZevCachedEffect::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    ZevObject::Copy(other);
    const auto& effect = static_cast<const ZevCachedEffect&>(other);
    SetCache(effect.GetCache(), effect.GetCategory());
    return *this;
}

const char* ZevCachedEffect::GetTypeName() const
{
    return GetObjectFlags(eZevObjectSavable) ? "CachedEffect" : "Null";
}

ZevStringList ZevCachedEffect::GetTypeFlags() const
{
    ZevStringList flags;
    flags.Add(GetObjectFlags(eZevObjectSavable) ? "Cached_Effect" : "Null");
    return flags;
}

bool ZevCachedEffect::SetCache(ZevCache* cache, int category)
{
    // The category is stored even for a null cache, and its result is then the return value.
    const bool set = Category.Set(category);
    if (!cache)
        return set;
    // Old caches go first, so that GetCache, which reads source index 0, finds the new one.
    DisconnectCaches();
    return GetRootProperty().ConnectSrcObject(cache);
}

ZevCache* ZevCachedEffect::GetCache() const { return GetSrcObject<ZevCache>(0); }

void ZevCachedEffect::DisconnectCaches()
{
    GetRootProperty().DisconnectAllSrcObject(ZevCriteria::ObjectType(ZevCache::ClassId));
}
