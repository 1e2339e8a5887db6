/*
 * Ties a deformer to the cache connected as its source and declares the properties that select a
 * channel in it. The cache is held purely as a connection, so SetCache, GetCache and Copy all work
 * through the sources.
 */
#include "scene/geometry/zev_vertex_cache_deformer.h"

#include "scene/geometry/zev_cache.h"
#include "scene/model/zev_class_property.h"

namespace {

const char* const kChannelTypes[] = {"Positions", "Normals", "UVs", "UserDefined"};

} // namespace

void ZevVertexCacheDeformer::ConstructProperties(bool forceSet)
{
    ZevDeformer::ConstructProperties(forceSet);
    ChannelName = ZevInitClassProperty(*this, ZevBuiltInDataType::KString, "ChannelName", forceSet, ZevString(""));
    Active = ZevInitClassProperty(*this, ZevBuiltInDataType::Bool, "Active", forceSet, true);
    CacheSet =
        ZevInitClassProperty(*this, ZevBuiltInDataType::KString, "CacheSet", forceSet, ZevString("ZevCacheExport"));
    ChannelType = ZevInitClassProperty(*this, ZevBuiltInDataType::Enum, "ChannelType", forceSet, 0);
    // The count must match the length of kChannelTypes.
    ZevAddEnumValues(ChannelType, kChannelTypes, 4);
}

void ZevVertexCacheDeformer::SetCache(ZevCache* cache)
{
    // Null does not detach: the present cache stays connected.
    if (!cache)
        return;
    // Old caches go first, because GetCache returns source 0.
    GetRootProperty().DisconnectAllSrcObject(ZevCriteria::ObjectType(ZevCache::ClassId));
    GetRootProperty().ConnectSrcObject(cache);
}

ZevCache* ZevVertexCacheDeformer::GetCache() const { return GetSrcObject<ZevCache>(0); }

ZevObject& ZevVertexCacheDeformer::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    ZevDeformer::Copy(other);
    // Both deformers then share one cache object; it is not cloned. If the source has none, this
    // step changes nothing.
    SetCache(static_cast<const ZevVertexCacheDeformer&>(other).GetCache());
    return *this;
}
