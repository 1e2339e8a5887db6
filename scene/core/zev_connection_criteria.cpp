#include "scene/core/zev_connection_criteria.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_connection_query.h"
#include "scene/core/zev_map.h"

#include <cstdint>
#include <new>

namespace {

template <typename T>
struct PointerLess {
    bool operator()(const T* a, const T* b) const
    {
        return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
    }
};

using ClassMap = ZevRedBlackTree<const ZevClassIdInfo*, ZevQuery*, PointerLess<ZevClassIdInfo>>;
using QueryMap = ZevRedBlackTree<const ZevQuery*, ZevQuery*, PointerLess<ZevQuery>>;
using PairMap = ZevRedBlackTree<const ZevQuery*, QueryMap*, PointerLess<ZevQuery>>;

// Every stored query carries one reference held by its map.
struct QueryRegistryState {
    ClassMap objectTypes;
    ClassMap strictObjectTypes;
    ZevQuery* isProperty = nullptr;
    PairMap operators[2];
    QueryMap negations;

    ~QueryRegistryState()
    {
        ReleaseAll(objectTypes);
        ReleaseAll(strictObjectTypes);
        if (isProperty)
            isProperty->Unref();
        for (PairMap& outer : operators) {
            for (auto& node : outer) {
                ReleaseAll(*node.value);
                node.value->~QueryMap();
                ZevFree(node.value);
            }
            outer.Clear();
        }
        ReleaseAll(negations);
    }

    template <typename Map>
    static void ReleaseAll(Map& map)
    {
        for (auto& node : map)
            node.value->Unref();
        map.Clear();
    }
};

QueryRegistryState* gQueryRegistryState = nullptr;

QueryRegistryState& GetQueryRegistryState()
{
    if (!gQueryRegistryState)
        gQueryRegistryState = new (ZevMalloc(sizeof(QueryRegistryState))) QueryRegistryState();
    return *gQueryRegistryState;
}

// One reference for the map and one for the new criteria.
ZevCriteria Share(ZevQuery* query)
{
    query->Ref();
    return ZevCriteria(query);
}

template <typename Query, typename Map, typename Key, typename... Args>
ZevCriteria Intern(Map& map, const Key& key, Args... args)
{
    if (auto* node = map.Find(key))
        return Share(node->value);
    Query* query = ZevQuery::New<Query>(args...);
    map.Insert(key, query);
    return Share(query);
}

ZevCriteria InternOperator(int op, ZevQuery* first, ZevQuery* second)
{
    PairMap& outer = GetQueryRegistryState().operators[op];
    QueryMap* inner = nullptr;
    if (auto* node = outer.Find(first)) {
        inner = node->value;
    } else {
        inner = new (ZevMalloc(sizeof(QueryMap))) QueryMap();
        outer.Insert(first, inner);
    }
    return Intern<ZevQueryOperator>(*inner, static_cast<const ZevQuery*>(second), first, second, op);
}

} // namespace

ZevCriteria::ZevCriteria(const ZevCriteria& other) : mQuery(other.mQuery)
{
    if (mQuery)
        mQuery->Ref();
}

ZevCriteria& ZevCriteria::operator=(const ZevCriteria& other)
{
    if (other.mQuery)
        other.mQuery->Ref();
    if (mQuery)
        mQuery->Unref();
    mQuery = other.mQuery;
    return *this;
}

ZevCriteria::~ZevCriteria()
{
    if (mQuery)
        mQuery->Unref();
}

ZevCriteria ZevCriteria::ObjectType(const ZevClassId& classId)
{
    return Intern<ZevQueryObjectType>(GetQueryRegistryState().objectTypes, static_cast<const ZevClassIdInfo*>(classId.GetInfo()),
                                      classId);
}

ZevCriteria ZevCriteria::ObjectTypeStrict(const ZevClassId& classId)
{
    return Intern<ZevQueryObjectTypeStrict>(GetQueryRegistryState().strictObjectTypes,
                                            static_cast<const ZevClassIdInfo*>(classId.GetInfo()), classId);
}

ZevCriteria ZevCriteria::IsProperty()
{
    QueryRegistryState& registry = GetQueryRegistryState();
    if (!registry.isProperty)
        registry.isProperty = ZevQuery::New<ZevQueryIsProperty>();
    return Share(registry.isProperty);
}

ZevCriteria ZevCriteria::operator&&(const ZevCriteria& other) const
{
    return InternOperator(ZevQueryOperator::eAnd, mQuery, other.mQuery);
}

ZevCriteria ZevCriteria::operator||(const ZevCriteria& other) const
{
    return InternOperator(ZevQueryOperator::eOr, mQuery, other.mQuery);
}

ZevCriteria ZevCriteria::operator!() const
{
    return Intern<ZevQueryNot>(GetQueryRegistryState().negations, static_cast<const ZevQuery*>(mQuery), mQuery);
}

bool ZevQueryRegistry::Exists() { return gQueryRegistryState != nullptr; }

void ZevQueryRegistry::Destroy()
{
    if (!gQueryRegistryState)
        return;
    gQueryRegistryState->~QueryRegistryState();
    ZevFree(gQueryRegistryState);
    gQueryRegistryState = nullptr;
}
