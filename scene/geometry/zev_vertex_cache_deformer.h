#pragma once

// Feeds a geometry from a point cache: names the cache (its source) and
// the channel holding the geometry's per-point data. Copies and clones
// share the cache.

#include "scene/core/zev_property_types.h"
#include "scene/core/zev_string.h"
#include "scene/geometry/zev_deformer.h"

class ZevCache;

class ZevVertexCacheDeformer : public ZevRegisteredClass<ZevVertexCacheDeformer, ZevDeformer> {
public:
    enum EChannelType { ePositions = 0, eNormals = 1, eUVs = 2, eUserDefined = 3 };

    using ZevRegisteredClass::ZevRegisteredClass;
    int GetDeformerType() const override { return eVertexCache; }
    // A copy of a deformer without cache keeps this one's.
    ZevObject& Copy(const ZevObject& other) override;
    void ConstructProperties(bool forceSet) override;

    // Null leaves the current cache.
    void SetCache(ZevCache* cache);
    ZevCache* GetCache() const;

    ZevTypedProperty<ZevString> ChannelName;
    ZevTypedProperty<bool> Active;
    ZevTypedProperty<ZevString> CacheSet;
    ZevTypedProperty<int> ChannelType;
};
