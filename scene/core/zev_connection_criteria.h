#pragma once

// Reference-counted handle on an interned connection query. Building the
// same criteria twice gives the same query object, so filters compare
// cheaply and counting by class allocates nothing after the first time.

#include "scene/core/zev_class_id.h"

class ZevQuery;

class ZevCriteria {
public:
    ZevCriteria() = default;
    // Takes over the caller's reference.
    explicit ZevCriteria(ZevQuery* query) : mQuery(query) {}
    ZevCriteria(const ZevCriteria& other);
    ZevCriteria& operator=(const ZevCriteria& other);
    ~ZevCriteria();

    // Objects of the class or of a derived class.
    static ZevCriteria ObjectType(const ZevClassId& classId);
    // Objects created as exactly the class.
    static ZevCriteria ObjectTypeStrict(const ZevClassId& classId);
    // Links to properties that are not root properties.
    static ZevCriteria IsProperty();

    // Ordered: a && b and b && a are two queries.
    ZevCriteria operator&&(const ZevCriteria& other) const;
    ZevCriteria operator||(const ZevCriteria& other) const;
    ZevCriteria operator!() const;

    ZevQuery* GetQuery() const { return mQuery; }

private:
    ZevQuery* mQuery = nullptr;
};

// The process-wide store of interned queries, made by the first factory
// call. Destroying it drops its references; queries still held by criteria
// live on until those go.
class ZevQueryRegistry {
public:
    static bool Exists();
    static void Destroy();
};
