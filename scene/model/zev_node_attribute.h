#pragma once

// What a node carries as its content. Every attribute class answers its
// attribute-type code; an attribute finds the nodes that hold it through
// its destination connections, so several nodes may share one.

#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"

class ZevCache;
class ZevNode;

class ZevNodeAttribute : public ZevRegisteredClass<ZevNodeAttribute, ZevObject> {
public:
    // Attribute-type codes; 12 is a second marker kind no class reports.
    enum AttributeType {
        eUnknown = 0,
        eNull = 1,
        eMarker = 2,
        eSkeleton = 3,
        eMesh = 4,
        eNurbs = 5,
        ePatch = 6,
        eCamera = 7,
        eCameraStereo = 8,
        eCameraSwitcher = 9,
        eLight = 10,
        eOpticalReference = 11,
        eOpticalMarker = 12,
        eNurbsCurve = 13,
        eTrimNurbsSurface = 14,
        eBoundary = 15,
        eNurbsSurface = 16,
        eShape = 17,
        eLODGroup = 18,
        eSubDiv = 19,
        eCachedEffect = 20,
        eLine = 21,
    };

    using ZevRegisteredClass::ZevRegisteredClass;

    void ConstructProperties(bool forceSet) override;
    // A set value makes the property's cached evaluation stale.
    bool PropertyNotify(int type, ZevProperty& property) override;
    virtual int GetAttributeType() const { return eUnknown; }

    // Destinations of class node (or derived), in connection order.
    int GetNodeCount() const;
    ZevNode* GetNode(int index = 0) const;

    // The class standing for a code; the base class for unknown codes.
    static ZevClassId GetClassIdOfType(int type);

    // (0.8, 0.8, 0.8) by default.
    ZevTypedProperty<ZevDouble3> Color;
};

// Ties a node to a point cache (its source; copies and clones share it),
// with a numeric category.
class ZevCachedEffect : public ZevRegisteredClass<ZevCachedEffect, ZevNodeAttribute> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    void ConstructProperties(bool forceSet) override;
    ZevObject& Copy(const ZevObject& other) override;
    // "CachedEffect" and {"Cached_Effect"} while savable, else "Null".
    const char* GetTypeName() const override;
    ZevStringList GetTypeFlags() const override;
    int GetAttributeType() const override { return eCachedEffect; }

    int GetCategory() const { return Category.Get(); }
    // Sets the category; a null cache changes no connection and answers
    // the set, another replaces the connected caches and answers the
    // connection.
    bool SetCache(ZevCache* cache, int category);
    ZevCache* GetCache() const;

    ZevTypedProperty<int> Category;

private:
    void DisconnectCaches();
};

// Carries no data of its own.
class ZevOpticalReference : public ZevRegisteredClass<ZevOpticalReference, ZevNodeAttribute> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    ZevStringList GetTypeFlags() const override;
    int GetAttributeType() const override { return eOpticalReference; }
};
