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
    mQuery->Ref();
    return this;
}

void ZevQueryFilter::Unref() { mQuery->Unref(); }

int ZevQueryFilter::GetUniqueId() const { return mQuery->GetTypeId(); }

bool ZevQueryFilter::IsValid(ZevConnectionPoint* point) const
{
    if (!point)
        return false;
    const auto* record = static_cast<const ZevPropertyConnection*>(point->GetOwner());
    if (!record)
        return false;
    return mQuery->IsValid(ZevProperty(ZevPropertyHandle(record->table, record->id)));
}

bool ZevQueryFilter::IsEqual(const ZevConnectionPointFilter* filter) const
{
    if (filter == this)
        return true;
    if (!filter)
        return false;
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
    return Accepts(mFirst, property) || Accepts(mSecond, property);
}

bool ZevQueryOperator::IsEqual(const ZevQuery* other) const
{
    if (!other || other->GetTypeId() != kTypeId)
        return false;
    const auto* that = static_cast<const ZevQueryOperator*>(other);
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

bool ZevQueryNot::IsValid(const ZevProperty& property) const { return !Accepts(mOperand, property); }

bool ZevQueryNot::IsEqual(const ZevQuery* other) const
{
    if (!other || other->GetTypeId() != kTypeId)
        return false;
    return SameQuery(mOperand, static_cast<const ZevQueryNot*>(other)->mOperand);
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

bool ZevQueryObjectTypeStrict::IsValid(const ZevProperty& property) const
{
    const ZevObject* object = RootOwner(property);
    return object && !mClassId.IsNull() && object->GetRuntimeClassId() == mClassId;
}

bool ZevQueryObjectTypeStrict::IsEqual(const ZevQuery* other) const
{
    return other && other->GetTypeId() == kTypeId &&
           static_cast<const ZevQueryObjectTypeStrict*>(other)->mClassId == mClassId;
}

bool ZevQueryIsProperty::IsValid(const ZevProperty& property) const { return !property.IsRoot(); }
