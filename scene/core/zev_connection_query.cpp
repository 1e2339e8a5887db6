/*
 * Answers whether a property satisfies a predicate and lets connection points use that answer as a
 * filter. A point asks the filter embedded in a query; the filter finds the property through the
 * point's owner record and passes it to the query, unless class tests were recorded at
 * construction, in which case it compares class infos itself. References taken on a filter are
 * counted on its query, so the two live and die together. Composite queries hold a reference on
 * each operand they are given and release it in their destructor.
 */
#include "scene/core/zev_connection_query.h"

#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_table.h"

namespace {

// An absent operand takes no part in the decision.
bool Accepts(const ZevQuery* query, const ZevProperty& property)
{
    return !query || query->IsValid(property);
}

bool SameQuery(const ZevQuery* a, const ZevQuery* b)
{
    // Identity has to be tested first: the base ZevQuery::IsEqual returns false even for the query
    // itself. It also makes two absent operands equal.
    if (a == b)
        return true;
    return a && b && a->IsEqual(b);
}

// The object whose root property this is, or null.
ZevObject* RootOwner(const ZevProperty& property)
{
    return property.IsRoot() ? property.GetZevObject() : nullptr;
}

} // namespace

// ---- filter side

ZevConnectionPointFilter* ZevQueryFilter::Ref()
{
    // The filter is a member of the query, so a reference on the query keeps this object alive
    // too.
    mQuery->Ref();
    return this;
}

// The last release destroys the query and this filter with it, so the filter must not be touched
// afterwards.
void ZevQueryFilter::Unref() { mQuery->Unref(); }

int ZevQueryFilter::GetUniqueId() const { return mQuery->GetTypeId(); }

bool ZevQueryFilter::IsValid(ZevConnectionPoint* point) const
{
    if (!point)
        return false;
    // The cast is unchecked: a point that uses this filter must have a ZevPropertyConnection, or
    // null, as its owner.
    const auto* record = static_cast<const ZevPropertyConnection*>(point->GetOwner());
    if (!record)
        return false;
    // Recorded tests replace the query's own IsValid here, so the two must keep giving the same
    // answer.
    if (mClassTestCount > 0)
        return PassesClassTests(*point);
    return mQuery->IsValid(ZevProperty(ZevPropertyHandle(record->table, record->id)));
}

void ZevQueryFilter::SetClassTests(const ClassTest* tests, int count)
{
    // The count is not checked against kMaxClassTests; callers must stay within it.
    mClassTestCount = count;
    for (int i = 0; i < count; ++i)
        mClassTests[i] = tests[i];
}

// What each class query asks, in its order: a root property (a table and
// id 0) of an object whose runtime class is, or derives from, the class
// (exactly the class, and never the null class, for a strict test).
bool ZevQueryFilter::PassesClassTests(const ZevConnectionPoint& point) const
{
    // IsValid has already refused a point without an owner record.
    const auto* record = static_cast<const ZevPropertyConnection*>(point.GetOwner());
    if (!record->table || record->id != 0)
        return false;
    const ZevObject* object = record->table->GetOwner();
    if (!object)
        return false;
    const ZevClassIdInfo* runtime = object->GetRuntimeClassId().GetInfo();
    for (int i = 0; i < mClassTestCount; ++i) {
        const ZevClassIdInfo* wanted = mClassTests[i].classId.GetInfo();
        if (!runtime || !wanted)
            return false;
        if (mClassTests[i].strict) {
            if (runtime != wanted)
                return false;
            continue;
        }
        // The runtime class is the wanted one or derives from it.
        const ZevClassIdInfo* info = runtime;
        // With a runtime class C derived from B derived from A, a wanted A is met on the third
        // class looked at; an unrelated class runs the chain out to null and fails.
        while (info && info != wanted)
            info = info->parent;
        if (!info)
            return false;
    }
    return true;
}

bool ZevQueryFilter::IsEqual(const ZevConnectionPointFilter* filter) const
{
    if (filter == this)
        return true;
    if (!filter)
        return false;
    // Zero is excluded because queries built apart all carry it and may still be equal.
    if (mUniqueGeneration != 0 && filter->GetUniqueGeneration() == mUniqueGeneration)
        return false;
    const auto* other = dynamic_cast<const ZevQueryFilter*>(filter);
    return other && other->GetUniqueId() == GetUniqueId() && mQuery->IsEqual(other->mQuery);
}

// ---- queries

void ZevQuery::Unref()
{
    if (--mRefCount > 0)
        return;
    // The query was built by placement new in a ZevMalloc block, so it is destroyed and freed in
    // two steps. The virtual destructor lets a composite release its operands before the memory
    // goes.
    this->~ZevQuery();
    ZevFree(this);
}

ZevQueryOperator::ZevQueryOperator(ZevQuery* first, ZevQuery* second, int op)
    : mFirst(first), mSecond(second), mOperator(op)
{
    if (mFirst)
        mFirst->Ref();
    if (mSecond)
        mSecond->Ref();
    // Both class tests, first operand's first, as the and evaluates them.
    if (op != eAnd || !first || !second)
        return;
    const auto& a = static_cast<const ZevQueryFilter&>(*first->GetFilter());
    const auto& b = static_cast<const ZevQueryFilter&>(*second->GetFilter());
    // An operand without tests must stop this, or its condition would be lost. Two single tests
    // fit (1 + 1 = 2); a further and on top of them (2 + 1 = 3) does not and is evaluated through
    // IsValid.
    if (a.mClassTestCount == 0 || b.mClassTestCount == 0 ||
        a.mClassTestCount + b.mClassTestCount > ZevQueryFilter::kMaxClassTests)
        return;
    ZevQueryFilter::ClassTest tests[ZevQueryFilter::kMaxClassTests];
    int count = 0;
    for (int i = 0; i < a.mClassTestCount; ++i)
        tests[count++] = a.mClassTests[i];
    for (int i = 0; i < b.mClassTestCount; ++i)
        tests[count++] = b.mClassTests[i];
    static_cast<ZevQueryFilter*>(GetFilter())->SetClassTests(tests, count);
}

ZevQueryOperator::~ZevQueryOperator()
{
    if (mFirst)
        mFirst->Unref();
    if (mSecond)
        mSecond->Unref();
}

bool ZevQueryOperator::IsValid(const ZevProperty& property) const
{
    if (mOperator == eAnd)
        return Accepts(mFirst, property) && Accepts(mSecond, property);
    // Every operator value other than eAnd ends up here.
    return Accepts(mFirst, property) || Accepts(mSecond, property);
}

bool ZevQueryOperator::IsEqual(const ZevQuery* other) const
{
    if (!other || other->GetTypeId() != kTypeId)
        return false;
    const auto* that = static_cast<const ZevQueryOperator*>(other);
    // Operands are compared by position, so "a and b" is not equal to "b and a" although both
    // accept the same properties.
    return mOperator == that->mOperator && SameQuery(mFirst, that->mFirst) && SameQuery(mSecond, that->mSecond);
}

ZevQueryNot::ZevQueryNot(ZevQuery* operand) : mOperand(operand)
{
    if (mOperand)
        mOperand->Ref();
}

ZevQueryNot::~ZevQueryNot()
{
    if (mOperand)
        mOperand->Unref();
}

// An absent operand counts as accepting, so its negation accepts nothing.
bool ZevQueryNot::IsValid(const ZevProperty& property) const { return !Accepts(mOperand, property); }

bool ZevQueryNot::IsEqual(const ZevQuery* other) const
{
    if (!other || other->GetTypeId() != kTypeId)
        return false;
    return SameQuery(mOperand, static_cast<const ZevQueryNot*>(other)->mOperand);
}

ZevQueryObjectType::ZevQueryObjectType(const ZevClassId& classId) : mClassId(classId)
{
    // Gives the filter the same question as IsValid below, to be answered without building a
    // property for each link.
    const ZevQueryFilter::ClassTest test{classId, false};
    static_cast<ZevQueryFilter*>(GetFilter())->SetClassTests(&test, 1);
}

bool ZevQueryObjectType::IsValid(const ZevProperty& property) const
{
    const ZevObject* object = RootOwner(property);
    return object && object->IsRuntime(mClassId);
}

bool ZevQueryObjectType::IsEqual(const ZevQuery* other) const
{
    return other && other->GetTypeId() == kTypeId &&
           static_cast<const ZevQueryObjectType*>(other)->mClassId == mClassId;
}

ZevQueryObjectTypeStrict::ZevQueryObjectTypeStrict(const ZevClassId& classId) : mClassId(classId)
{
    const ZevQueryFilter::ClassTest test{classId, true};
    static_cast<ZevQueryFilter*>(GetFilter())->SetClassTests(&test, 1);
}

bool ZevQueryObjectTypeStrict::IsValid(const ZevProperty& property) const
{
    const ZevObject* object = RootOwner(property);
    // The null check matters because two null ids might otherwise compare as the same class.
    return object && !mClassId.IsNull() && object->GetRuntimeClassId() == mClassId;
}

bool ZevQueryObjectTypeStrict::IsEqual(const ZevQuery* other) const
{
    return other && other->GetTypeId() == kTypeId &&
           static_cast<const ZevQueryObjectTypeStrict*>(other)->mClassId == mClassId;
}

bool ZevQueryIsProperty::IsValid(const ZevProperty& property) const { return !property.IsRoot(); }
