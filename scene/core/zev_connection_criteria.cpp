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

// The last queries interned, found by their key without a tree walk: the
// hot counting paths build the same few criteria on every call. Entries
// hold no reference; the registry's maps keep every query alive as long as
// the memo that names it.
class InternMemo {
public:
    ZevQuery* Find(const void* first, const void* second) const
    {
        const Slot& slot = mSlots[SlotOf(first, second)];
        return slot.first == first && slot.second == second ? slot.query : nullptr;
    }
    void Remember(const void* first, const void* second, ZevQuery* query)
    {
        mSlots[SlotOf(first, second)] = {first, second, query};
    }

private:
    static constexpr int kSlotBits = 6;
    struct Slot {
        const void* first;
        const void* second;
        ZevQuery* query;
    };
    static int SlotOf(const void* first, const void* second)
    {
        const uint64_t bits = (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(first)) * 0x9E3779B97F4A7C15ull) ^
                              (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(second)) * 0xC2B2AE3D27D4EB4Full);
        return static_cast<int>(bits >> (64 - kSlotBits));
    }
    Slot mSlots[1 << kSlotBits] = {};
};

// Each registry made in the process has its own generation, never zero.
unsigned gLastRegistryGeneration = 0;

// Every stored query carries one reference held by its map.
struct QueryRegistryState {
    unsigned generation = ++gLastRegistryGeneration != 0 ? gLastRegistryGeneration : ++gLastRegistryGeneration;
    InternMemo memo[5];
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

QueryRegistryState& MakeQueryRegistryState()
{
    gQueryRegistryState = new (ZevMalloc(sizeof(QueryRegistryState))) QueryRegistryState();
    return *gQueryRegistryState;
}

// Asked several times for every criteria built: the common case stays inline.
inline QueryRegistryState& GetQueryRegistryState()
{
    return gQueryRegistryState ? *gQueryRegistryState : MakeQueryRegistryState();
}

// One reference for the map and one for the new criteria.
ZevCriteria Share(ZevQuery* query)
{
    query->Ref();
    return ZevCriteria(query);
}

// Which memo of the registry a kind of query uses.
enum MemoKind { kObjectTypeMemo = 0, kStrictMemo = 1, kAndMemo = 2, kOrMemo = 3, kNotMemo = 4 };

// An operand built apart or by an earlier registry may equal one of this
// registry's: a query made of it is not known unique.
bool IsOfGeneration(const ZevQuery* operand, unsigned generation)
{
    return !operand || operand->GetInternGeneration() == generation;
}

// Keys are class records or interned operands, so a query found by its key
// is the only one of this registry equal to it.
template <typename Query, typename Map, typename Key, typename... Args>
ZevCriteria Intern(Map& map, const Key& key, bool unique, Args... args)
{
    if (auto* node = map.Find(key))
        return Share(node->value);
    Query* query = ZevQuery::New<Query>(args...);
    if (unique)
        query->SetInternGeneration(GetQueryRegistryState().generation);
    map.Insert(key, query);
    return Share(query);
}

// Intern through the memo first; what the maps answer is remembered.
template <typename Query, typename Map, typename Key, typename... Args>
ZevCriteria InternMemoized(int kind, const void* second, Map& map, const Key& key, bool unique, Args... args)
{
    InternMemo& memo = GetQueryRegistryState().memo[kind];
    if (ZevQuery* known = memo.Find(key, second))
        return Share(known);
    ZevCriteria criteria = Intern<Query>(map, key, unique, args...);
    memo.Remember(key, second, criteria.GetQuery());
    return criteria;
}

ZevCriteria InternOperator(int op, ZevQuery* first, ZevQuery* second)
{
    InternMemo& memo = GetQueryRegistryState().memo[op == ZevQueryOperator::eAnd ? kAndMemo : kOrMemo];
    if (ZevQuery* known = memo.Find(first, second))
        return Share(known);
    PairMap& outer = GetQueryRegistryState().operators[op];
    QueryMap* inner = nullptr;
    if (auto* node = outer.Find(first)) {
        inner = node->value;
    } else {
        inner = new (ZevMalloc(sizeof(QueryMap))) QueryMap();
        outer.Insert(first, inner);
    }
    const unsigned generation = GetQueryRegistryState().generation;
    const bool unique = IsOfGeneration(first, generation) && IsOfGeneration(second, generation);
    ZevCriteria criteria =
        Intern<ZevQueryOperator>(*inner, static_cast<const ZevQuery*>(second), unique, first, second, op);
    memo.Remember(first, second, criteria.GetQuery());
    return criteria;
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
    return InternMemoized<ZevQueryObjectType>(kObjectTypeMemo, nullptr, GetQueryRegistryState().objectTypes,
                                              static_cast<const ZevClassIdInfo*>(classId.GetInfo()), true, classId);
}

ZevCriteria ZevCriteria::ObjectTypeStrict(const ZevClassId& classId)
{
    return InternMemoized<ZevQueryObjectTypeStrict>(kStrictMemo, nullptr, GetQueryRegistryState().strictObjectTypes,
                                                    static_cast<const ZevClassIdInfo*>(classId.GetInfo()), true,
                                                    classId);
}

ZevCriteria ZevCriteria::IsProperty()
{
    QueryRegistryState& registry = GetQueryRegistryState();
    if (!registry.isProperty) {
        registry.isProperty = ZevQuery::New<ZevQueryIsProperty>();
        registry.isProperty->SetInternGeneration(registry.generation);
    }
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
    QueryRegistryState& registry = GetQueryRegistryState();
    return InternMemoized<ZevQueryNot>(kNotMemo, nullptr, registry.negations, static_cast<const ZevQuery*>(mQuery),
                                       IsOfGeneration(mQuery, registry.generation), mQuery);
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
