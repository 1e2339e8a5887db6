#pragma once

// Clones a group of connected objects as one unit and rebuilds the links
// between the copies. The clone set maps each object to how it is cloned
// and how its connections carry over; the manager fills it with an
// object's dependents (everything reachable through source connections),
// leaves out deformers bound to a geometry, clones every object into a
// container, points the cloned geometries' material and texture elements
// at the clones and reconnects the clones to each other and to the rest.

#include "scene/core/zev_connection_criteria.h"

#include <map>
#include <set>

class ZevObject;
class ZevProperty;

class ZevCloneManager {
public:
    struct CloneSetElement {
        CloneSetElement(int sourcePolicy = 0, int externalDestinationPolicy = 0, int cloneType = 0)
            : mType(cloneType), mSrcPolicy(sourcePolicy), mExternalDstPolicy(externalDestinationPolicy)
        {
        }
        // 0 an independent copy, 1 a copy reading through to the object.
        int mType;
        // Bit 1: the object's own sources feed the clone too; bit 2: sources
        // in the set feed the clone through their clones.
        int mSrcPolicy;
        // Bit 1: the clone joins the object's destinations outside the set.
        int mExternalDstPolicy;
        ZevObject* mObjectClone = nullptr;
        bool mLayerElementProcessed = false;
        bool mConnectionsProcessed = false;
    };
    // Ordered by object identity; fixed during one run.
    using CloneSet = std::map<ZevObject*, CloneSetElement>;
    using ObjectSet = std::set<ZevObject*>;

    ZevCloneManager() = default;
    virtual ~ZevCloneManager() = default;

    // The clone of the object with its dependents in the container; null
    // when cloning fails or the object itself stays out of the set (a
    // deformer bound to a geometry). A null set uses a local one.
    static ZevObject* CloneObject(ZevObject* object, CloneSet* set, ZevObject* container);
    static ZevObject* CloneObject(ZevObject* object, ZevObject* container = nullptr)
    {
        return CloneObject(object, nullptr, container);
    }
    // Objects reached through source connections, to the depth (at most
    // 255); the number added to the set.
    static int CollectDependents(ObjectSet& set, ZevObject* object, const ZevCriteria& criteria, int depth);

    // Clones every object of the set into the container; false when a
    // clone or a connection failed (the rest is still processed).
    virtual bool Clone(CloneSet& set, ZevObject* container);
    // An object already in the set keeps its element.
    virtual void AddDependents(CloneSet& set, ZevObject* object, const CloneSetElement& element,
                               const ZevCriteria& criteria, int depth);
    // Characters pointing at the object, for the set.
    virtual void AddCharacterReferrers(ZevObject* object, CloneSet& set, ObjectSet& list);
    // Deformers bound to a geometry stay out of clone sets.
    virtual bool IsBoundToGeometry(ZevObject* object);

    // The names other code uses.
    bool IsDeformer(ZevObject* object) { return IsBoundToGeometry(object); }
    void CheckCharacter(ZevObject* object, CloneSet& set, ObjectSet& list) { AddCharacterReferrers(object, set, list); }
    static int AddDependents(ObjectSet& set, ZevObject* object, const ZevCriteria& criteria, int depth)
    {
        return CollectDependents(set, object, criteria, depth);
    }

    void UpdateSameDocument(ZevObject* object, ZevObject* container);
    bool IsSameDocument() const { return mSameDocument; }

private:
    // The cloned geometry's material and texture elements still hold the
    // objects they were copied from; they get the clones instead.
    bool FixLayerElementReferences(CloneSet& set, ZevObject* object, CloneSetElement& element);
    bool CloneConnections(CloneSet& set, ZevObject* object, CloneSetElement& element);
    bool ConnectPropertyPair(CloneSet& set, const ZevProperty& original, ZevProperty& copy,
                             const CloneSetElement& element);

    bool mSameDocument = false;
};
