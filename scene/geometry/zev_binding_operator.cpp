/*
 * Keeps a table of operator functions by name and evaluates a binding operator through the
 * function it names. Evaluate makes the function on first use and calls it; the function can ask
 * EvaluateEntry for an input, which reads a property or a constant or evaluates another operator,
 * so the two can call each other in turn. Values read here come back in new buffers, to be
 * released through FreeEvaluationResult. A creator must be registered before an evaluation can
 * find it.
 */
#include "scene/geometry/zev_binding_operator.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_property_types.h"
#include "scene/geometry/zev_entry_view.h"
#include "scene/geometry/zev_implementation.h"
#include "scene/model/zev_class_property.h"

#include <cstring>

// ---- function registry

namespace {

// Names are static texts of the creators; a fixed table needs no
// allocation and outlives every manager.
constexpr int kMaxCreators = 32;
// Not owned: a creator has to live until it is unregistered. The slots below gCreatorCount are
// filled, without gaps.
ZevBindingOperator::FunctionCreator* gCreators[kMaxCreators];
int gCreatorCount = 0;

constexpr int kMaxOperatorChain = 64;
constexpr int kMaxNestedEvaluations = 4096;

int IndexOf(const char* name)
{
    for (int i = 0; i < gCreatorCount; ++i) {
        if (std::strcmp(gCreators[i]->GetFunctionName(), name) == 0)
            return i;
    }
    return -1;
}

// Function objects come from the allocation hooks (see the creators).
void DestroyFunction(ZevBindingOperator::Function* function)
{
    if (!function)
        return;
    // Destructor and release are separate steps, since delete would return the memory to another
    // allocator.
    function->~Function();
    ZevFree(function);
}

bool IsReference(const ZevProperty& property)
{
    return std::strcmp(property.GetPropertyDataType().GetName(), "Reference") == 0;
}

} // namespace

void ZevBindingOperator::FunctionRegistry::RegisterFunctionCreator(FunctionCreator& creator)
{
    if (IndexOf(creator.GetFunctionName()) >= 0 || gCreatorCount == kMaxCreators)
        return;
    gCreators[gCreatorCount++] = &creator;
}

void ZevBindingOperator::FunctionRegistry::UnregisterFunctionCreator(FunctionCreator& creator)
{
    const int at = IndexOf(creator.GetFunctionName());
    if (at < 0)
        return;
    // Closes the gap and keeps the order: removing index 1 of 4 moves 2 to 1 and 3 to 2, leaving
    // 3.
    for (int i = at + 1; i < gCreatorCount; ++i)
        gCreators[i - 1] = gCreators[i];
    --gCreatorCount;
}

const ZevBindingOperator::FunctionCreator* ZevBindingOperator::FunctionRegistry::FindCreator(const char* name)
{
    const int at = name ? IndexOf(name) : -1;
    return at < 0 ? nullptr : gCreators[at];
}

// ---- object

ZevBindingOperator::~ZevBindingOperator()
{
    // Destruct normally went first; this covers objects that skip it.
    DestroyFunction(mFunction);
    mFunction = nullptr;
}

void ZevBindingOperator::Construct(const ZevObject* cloneSource)
{
    ZevBindingTableBase::Construct(cloneSource);
    // A clone does not take over its source's function but makes its own on first use, so no two
    // operators free the same one.
    mFunction = nullptr;
}

void ZevBindingOperator::ConstructProperties(bool forceSet)
{
    ZevBindingTableBase::ConstructProperties(forceSet);
    using Type = ZevBuiltInDataType;
    FunctionName = ZevInitClassProperty(*this, Type::KString, "FunctionName", forceSet, ZevString());
    TargetName = ZevInitClassProperty(*this, Type::KString, "TargetName", forceSet, ZevString());
}

void ZevBindingOperator::Destruct(bool recursive)
{
    DestroyFunction(mFunction);
    mFunction = nullptr;
    ZevBindingTableBase::Destruct(recursive);
}

void ZevBindingOperator::InstanciateFunction() const
{
    const ZevString name = FunctionName.Get();
    // An unregistered name leaves mFunction null, so the next call looks it up again; once made, a
    // function stays even if FunctionName changes.
    if (const FunctionCreator* creator = FunctionRegistry::FindCreator(name.Buffer()))
        mFunction = creator->CreateFunction();
}

bool ZevBindingOperator::Evaluate(const ZevObject* object, int* outType, void** outValue) const
{
    if (!object || !outType || !outValue)
        return false;
    if (!mFunction)
        InstanciateFunction();
    return mFunction && mFunction->Evaluate(this, object, outType, outValue);
}

bool ZevBindingOperator::ReverseEvaluate(const ZevObject* target, const void* in, void** outValue, int* outType,
                                         bool setObj, int index) const
{
    if (!target || !in)
        return false;
    if (!mFunction)
        InstanciateFunction();
    return mFunction && mFunction->ReverseEvaluate(this, target, in, outValue, outType, setObj, index);
}

bool ZevBindingOperator::ReadProperty(const ZevProperty& property, int* outType, void** outValue)
{
    if (!property.IsValid() || IsReference(property))
        return false;
    const int type = property.GetPropertyDataType().GetType();
    // The buffer is typed by the property itself and belongs to the caller on success. The outputs
    // are set last, so a refusal leaves them untouched.
    void* buffer = ZevValueTypeNew(static_cast<ZevValueType>(type));
    if (!buffer)
        return false;
    property.Get(buffer, type);
    *outType = type;
    *outValue = buffer;
    return true;
}

ZevObject* ZevBindingOperator::OwningImplementation() const
{
    return GetRootProperty().GetDstObject(ZevCriteria::ObjectType(ZevImplementation::ClassId), 0);
}

bool ZevBindingOperator::EvaluateEntry(const ZevObject* object, const char* entryName, int* outType,
                                       void** outValue) const
{
    if (!object || !outType || !outValue)
        return false;
    const ZevBindingTableEntry* entry = GetEntryForDestination(entryName);
    if (!entry)
        return false;
    const char* type = entry->GetEntryType(true);
    // Properties are read from the object and need no implementation; the other two kinds are
    // looked up in the owning implementation and fail without one.
    if (std::strcmp(type, ZevPropertyEntryView::sEntryType) == 0)
        return ReadProperty(object->FindPropertyHierarchical(entry->GetSource()), outType, outValue);
    const bool isOperator = std::strcmp(type, ZevOperatorEntryView::sEntryType) == 0;
    const bool isConstant = std::strcmp(type, ZevConstantEntryView::sEntryType) == 0;
    if (!isOperator && !isConstant)
        return false;
    const ZevImplementation* implementation = static_cast<const ZevImplementation*>(OwningImplementation());
    if (!implementation)
        return false;
    if (isOperator) {
        // Operators may name each other in cycles or in chains that fan
        // out; one evaluation visits a bounded number of them.
        struct Chain {
            int depth = 0;
            int budget = 0;
        };
        static thread_local Chain chain;
        // Refilled at the outermost call, so each operator input of the first operator gets its
        // own 4096 visits. With two operator inputs apiece, 12 full levels take 1 + 2 + 4 and so
        // on up to 2048, 4095 visits in sum, and a thirteenth runs out. A cycle through single
        // inputs stops at depth 64 instead.
        if (chain.depth == 0)
            chain.budget = kMaxNestedEvaluations;
        if (chain.depth >= kMaxOperatorChain || chain.budget <= 0)
            return false;
        --chain.budget;
        const ZevBindingOperator* other = implementation->GetOperatorByTargetName(entry->GetSource());
        // Nothing may return between the two steps, or the thread's depth would stay raised and
        // the budget would not be refilled.
        ++chain.depth;
        const bool evaluated = other && other->Evaluate(object, outType, outValue);
        --chain.depth;
        return evaluated;
    }
    return ReadProperty(implementation->GetConstants().FindHierarchical(entry->GetSource()), outType, outValue);
}

bool ZevBindingOperator::GetEntryProperty(const ZevObject* object, const char* entryName,
                                          ZevProperty& outProperty) const
{
    if (!object)
        return false;
    const ZevBindingTableEntry* entry = GetEntryForDestination(entryName);
    if (!entry || std::strcmp(entry->GetEntryType(true), ZevPropertyEntryView::sEntryType) != 0)
        return false;
    const ZevProperty property = object->FindPropertyHierarchical(entry->GetSource());
    if (!property.IsValid() || IsReference(property))
        return false;
    outProperty = property;
    return true;
}

void ZevBindingOperator::FreeEvaluationResult(int type, void* value)
{
    // The type must be the one reported with the value, since ReadProperty allocated the buffer
    // for that type.
    if (value)
        ZevValueTypeDelete(static_cast<ZevValueType>(type), value);
}
