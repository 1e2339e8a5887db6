#pragma once

// Predicates over properties that the connection layer uses as filters when
// it counts and indexes the links of a property. Queries are reference
// counted, allocated through the toolkit hooks and never changed after
// creation; ZevCriteria interns them so that each predicate exists once.

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_class_id.h"
#include "scene/core/zev_connection_point.h"

#include <new>

class ZevProperty;
class ZevQuery;

// The connection-point side of a query: the filter a point stores.
class ZevQueryFilter : public ZevConnectionPointFilter {
public:
    explicit ZevQueryFilter(ZevQuery* query) : mQuery(query) {}

    ZevConnectionPointFilter* Ref() override;
    void Unref() override;
    int GetUniqueId() const;
    // The property that holds the point must satisfy the query.
    bool IsValid(ZevConnectionPoint* point) const override;
    // Called directly: asked for every link a question walks.
    bool IsValidConnection(ZevConnectionPoint* point, int /*type*/) const override
    {
        return ZevQueryFilter::IsValid(point);
    }
    bool IsEqual(const ZevConnectionPointFilter* filter) const override;

    ZevQuery* GetQuery() const { return mQuery; }

private:
    friend class ZevQuery;
    friend class ZevQueryObjectType;
    friend class ZevQueryObjectTypeStrict;
    friend class ZevQueryOperator;

    // The common queries by class come down to one or two tests of the
    // object whose root property is at the other end; those are made here,
    // without walking the query's operands for each link.
    struct ClassTest {
        ZevClassId classId;
        bool strict;
    };
    static constexpr int kMaxClassTests = 2;
    void SetClassTests(const ClassTest* tests, int count);
    bool PassesClassTests(const ZevConnectionPoint& point) const;

    ZevQuery* mQuery;
    ClassTest mClassTests[kMaxClassTests] = {};
    // Zero when the query is not such a test.
    int mClassTestCount = 0;
};

class ZevQuery {
public:
    static constexpr int kTypeId = 335544320;

    ZevQuery() : mFilter(this) {}
    ZevQuery(const ZevQuery&) = delete;
    ZevQuery& operator=(const ZevQuery&) = delete;

    virtual int GetTypeId() const { return kTypeId; }
    virtual bool IsValid(const ZevProperty& /*property*/) const { return true; }
    virtual bool IsEqual(const ZevQuery* /*other*/) const { return false; }
    virtual ~ZevQuery() = default;

    void Ref() { ++mRefCount; }
    // The last release destroys and frees the query.
    void Unref();
    int GetRefCount() const { return mRefCount; }
    ZevConnectionPointFilter* GetFilter() { return &mFilter; }
    // Set once by the registry that interns the query: no other query of
    // that generation is equal to it. Zero for queries built apart.
    void SetInternGeneration(unsigned generation) { mFilter.mUniqueGeneration = generation; }
    unsigned GetInternGeneration() const { return mFilter.GetUniqueGeneration(); }

    // In a block from ZevMalloc, with one reference for the caller.
    template <typename Query, typename... Args>
    static Query* New(Args... args);

private:
    ZevQueryFilter mFilter;
    int mRefCount = 1;
};

// And (0) or or (1) of two queries, evaluated left to right with an early
// stop. Holds a reference on each operand.
class ZevQueryOperator : public ZevQuery {
public:
    static constexpr int kTypeId = 335544321;
    enum Operator : int { eAnd = 0, eOr = 1 };

    ZevQueryOperator(ZevQuery* first, ZevQuery* second, int op);
    ~ZevQueryOperator() override;

    int GetTypeId() const override { return kTypeId; }
    bool IsValid(const ZevProperty& property) const override;
    bool IsEqual(const ZevQuery* other) const override;

private:
    ZevQuery* mFirst;
    ZevQuery* mSecond;
    int mOperator;
};

class ZevQueryNot : public ZevQuery {
public:
    static constexpr int kTypeId = 335544322;

    explicit ZevQueryNot(ZevQuery* operand);
    ~ZevQueryNot() override;

    int GetTypeId() const override { return kTypeId; }
    bool IsValid(const ZevProperty& property) const override;
    bool IsEqual(const ZevQuery* other) const override;

private:
    ZevQuery* mOperand;
};

// Root properties of objects of the class or of a derived class.
class ZevQueryObjectType : public ZevQuery {
public:
    static constexpr int kTypeId = 335544323;

    explicit ZevQueryObjectType(const ZevClassId& classId);

    int GetTypeId() const override { return kTypeId; }
    const ZevClassId& GetClassId() const { return mClassId; }
    bool IsValid(const ZevProperty& property) const override;
    bool IsEqual(const ZevQuery* other) const override;

private:
    ZevClassId mClassId;
};

// Root properties of objects created as exactly the class.
class ZevQueryObjectTypeStrict : public ZevQuery {
public:
    static constexpr int kTypeId = 335544324;

    explicit ZevQueryObjectTypeStrict(const ZevClassId& classId);

    int GetTypeId() const override { return kTypeId; }
    const ZevClassId& GetClassId() const { return mClassId; }
    bool IsValid(const ZevProperty& property) const override;
    bool IsEqual(const ZevQuery* other) const override;

private:
    ZevClassId mClassId;
};

// Everything that is not a root property (the invalid property included).
class ZevQueryIsProperty : public ZevQuery {
public:
    static constexpr int kTypeId = 335544325;

    int GetTypeId() const override { return kTypeId; }
    bool IsValid(const ZevProperty& property) const override;
    // There is only one such predicate.
    bool IsEqual(const ZevQuery* /*other*/) const override { return true; }
};

template <typename Query, typename... Args>
Query* ZevQuery::New(Args... args)
{
    return new (ZevMalloc(sizeof(Query))) Query(args...);
}
