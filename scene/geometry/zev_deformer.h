#pragma once

// Deformers change a geometry's vertices: skins with their clusters,
// blend shapes with their channels, and vertex caches. A geometry counts
// and finds its deformers by type; sub-deformers carry the parts of one.

#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_string_list.h"

class ZevDeformer : public ZevRegisteredClass<ZevDeformer, ZevObject> {
public:
    enum EDeformerType {
        eUnknown = 0,
        eSkin = 1,
        eBlendShape = 2,
        eVertexCache = 3,
    };

    using ZevRegisteredClass::ZevRegisteredClass;
    // A clone starts without the flag too.
    void Construct(const ZevObject* cloneSource) override
    {
        ZevObject::Construct(cloneSource);
        mMultiLayer = false;
    }

    ZevStringList GetTypeFlags() const override
    {
        ZevStringList flags;
        flags.Add("Deformer");
        return flags;
    }
    virtual int GetDeformerType() const { return eUnknown; }

    // Older files' "MultiLayer" field, kept and not interpreted.
    void SetMultiLayer(bool multiLayer) { mMultiLayer = multiLayer; }
    bool GetMultiLayer() const { return mMultiLayer; }

private:
    bool mMultiLayer = false;
};

class ZevSubDeformer : public ZevRegisteredClass<ZevSubDeformer, ZevObject> {
public:
    enum ESubDeformerType {
        eUnknown = 0,
        eCluster = 1,
        eBlendShapeChannel = 2,
    };

    using ZevRegisteredClass::ZevRegisteredClass;
    void Construct(const ZevObject* cloneSource) override
    {
        ZevObject::Construct(cloneSource);
        mMultiLayer = false;
    }

    ZevStringList GetTypeFlags() const override
    {
        ZevStringList flags;
        flags.Add("SubDeformer");
        return flags;
    }
    virtual int GetSubDeformerType() const { return eUnknown; }

    void SetMultiLayer(bool multiLayer) { mMultiLayer = multiLayer; }
    bool GetMultiLayer() const { return mMultiLayer; }

private:
    bool mMultiLayer = false;
};
