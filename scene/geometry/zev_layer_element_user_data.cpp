/*
 * Builds, copies, resizes and frees the columns of user data. The direct array stores untyped
 * pointers, one per column, each to a value array made here or null for a type without values.
 * Types and names are recorded before the columns are allocated, since the type list decides how
 * many columns there are and what each one holds. A copy goes through the same two steps and then
 * assigns values column by column. Clear takes everything down again and also serves as the
 * destructor's body.
 */
#include "scene/geometry/zev_layer_element_user_data.h"

#include "scene/core/zev_property_types.h"

#include <cstring>

namespace {

// Constructs the array in memory from ZevMalloc, so it must be ended by an explicit destructor
// call and ZevFree, as Clear does, and not by delete. Null stands both for failed memory and for a
// type without values; callers treat the two alike.
ZevLayerElementArray* NewColumnArray(int valueType)
{
    void* memory = nullptr;
    switch (valueType) {
    case eZevTypeBool:
        memory = ZevMalloc(sizeof(ZevLayerElementArrayTemplate<bool>));
        return memory ? new (memory) ZevLayerElementArrayTemplate<bool>() : nullptr;
    case eZevTypeInteger:
        memory = ZevMalloc(sizeof(ZevLayerElementArrayTemplate<int>));
        return memory ? new (memory) ZevLayerElementArrayTemplate<int>() : nullptr;
    case eZevTypeFloat:
        memory = ZevMalloc(sizeof(ZevLayerElementArrayTemplate<float>));
        return memory ? new (memory) ZevLayerElementArrayTemplate<float>() : nullptr;
    case eZevTypeDouble:
        memory = ZevMalloc(sizeof(ZevLayerElementArrayTemplate<double>));
        return memory ? new (memory) ZevLayerElementArrayTemplate<double>() : nullptr;
    default:
        return nullptr;
    }
}

// The casts are unchecked: both arrays must have been made for the same T. CopyFrom ensures this
// by choosing T from the type list that it has just copied from the source.
template <typename T>
void CopyColumn(ZevLayerElementArray* target, ZevLayerElementArray* source)
{
    *static_cast<ZevLayerElementArrayTemplate<T>*>(target) = *static_cast<ZevLayerElementArrayTemplate<T>*>(source);
}

} // namespace

ZevLayerElementUserData* ZevLayerElementUserData::Create(ZevLayerContainer* owner, const char* name, int id,
                                                         const ZevArray<ZevDataType>& dataTypes,
                                                         const ZevArray<const char*>& dataNames)
{
    ZevLayerElementUserData* element = Allocate<ZevLayerElementUserData>();
    if (!element)
        return nullptr;
    element->SetColumns(id, dataTypes, dataNames);
    element->Initialise(owner, name, ZevGetBuiltInDataType(ZevBuiltInDataType::LayerElementUserData));
    // Needs the types stored by SetColumns above.
    element->AllocateColumns();
    return element;
}

ZevLayerElementUserData* ZevLayerElementUserData::Create(ZevLayerContainer* owner, const ZevLayerElementUserData* other)
{
    if (!other)
        return nullptr;
    ZevLayerElementUserData* element = Allocate<ZevLayerElementUserData>();
    if (!element)
        return nullptr;
    // The copy starts with an empty name, and CopyFrom does not bring over the other element's
    // name.
    element->Initialise(owner, "", ZevGetBuiltInDataType(ZevBuiltInDataType::LayerElementUserData));
    element->CopyFrom(*other);
    return element;
}

// Types are replaced but names are appended, so this expects an element that has no names yet.
// Each name is copied into a string the element owns until Clear. The column count comes from the
// types alone.
void ZevLayerElementUserData::SetColumns(int id, const ZevArray<ZevDataType>& dataTypes,
                                         const ZevArray<const char*>& dataNames)
{
    mId = id;
    mDataTypes = dataTypes;
    for (const char* name : dataNames) {
        void* memory = ZevMalloc(sizeof(ZevString));
        if (!memory)
            continue;
        ZevString* copy = new (memory) ZevString(name);
        mDataNames.InsertAt(mDataNames.GetCount(), &copy);
    }
}

void ZevLayerElementUserData::AllocateColumns()
{
    const int columns = mDataTypes.GetCount();
    mDirectArray->Resize(columns);
    for (int i = 0; i < columns; ++i) {
        void* values = mDirectArray->GetLocked(ZevLayerElementArray::LockReadWrite, eZevTypeReference);
        if (!values)
            continue;
        // The slot is written even when there is no array, so columns keep their positions: an
        // Integer, an unsupported type and a Double give array, null, array.
        static_cast<void**>(values)[i] = NewColumnArray(mDataTypes[i].GetType());
        mDirectArray->Release(&values, eZevTypeReference);
    }
}

void ZevLayerElementUserData::CopyFrom(const ZevLayerElementUserData& other)
{
    // Borrows the other element's text just for this call; SetColumns makes its own copies.
    ZevArray<const char*> names;
    for (const ZevString* name : other.mDataNames) {
        const char* text = name->Buffer();
        names.InsertAt(names.GetCount(), &text);
    }
    SetColumns(other.mId, other.mDataTypes, names);
    AllocateColumns();
    // GetColumnArray is not const, hence the cast; the source's arrays are only assigned from.
    auto& source = const_cast<ZevLayerElementUserData&>(other);
    for (int i = 0; i < GetColumnCount(); ++i) {
        ZevLayerElementArray* target = GetColumnArray(i);
        ZevLayerElementArray* from = source.GetColumnArray(i);
        // Either side may lack an array, through an unsupported type or failed memory; that column
        // is then left without copied values.
        if (!target || !from)
            continue;
        switch (mDataTypes[i].GetType()) {
        case eZevTypeBool:
            CopyColumn<bool>(target, from);
            break;
        case eZevTypeInteger:
            CopyColumn<int>(target, from);
            break;
        case eZevTypeFloat:
            CopyColumn<float>(target, from);
            break;
        case eZevTypeDouble:
            CopyColumn<double>(target, from);
            break;
        default:
            break;
        }
    }
    mMappingMode = other.mMappingMode;
    mReferenceMode = other.mReferenceMode;
    // Only these two modes look values up through indices, so in the others the index array is not
    // copied.
    if (mReferenceMode == Index || mReferenceMode == IndexToDirect)
        *mIndexArray = *other.mIndexArray;
}

ZevDataType ZevLayerElementUserData::GetColumnDataType(int column) const
{
    const ZevDataType* type = mDataTypes.GetAt(column);
    return type ? *type : ZevGetUndefinedDataType();
}

// A negative n counts as 0, so -3 empties the columns. The answer includes the columns that were
// skipped: two Float columns and one unsupported column give 3.
int ZevLayerElementUserData::ResizeAllDirectArrays(int n)
{
    for (int i = 0; i < GetColumnCount(); ++i) {
        switch (mDataTypes[i].GetType()) {
        case eZevTypeBool:
        case eZevTypeInteger:
        case eZevTypeFloat:
        case eZevTypeDouble:
            if (ZevLayerElementArray* column = GetColumnArray(i))
                column->Resize(n > 0 ? n : 0);
            break;
        default:
            break;
        }
    }
    return GetColumnCount();
}

const char* ZevLayerElementUserData::GetColumnName(int column) const
{
    ZevString* const* name = mDataNames.GetAt(column);
    // The list holds pointers, so GetAt gives a pointer to a pointer, and null only when the
    // column has no entry in the list.
    return name ? (*name)->Buffer() : nullptr;
}

// Reads the slot straight from the storage without taking a lock. The result is borrowed: the
// element keeps ownership, and Clear ends the array.
ZevLayerElementArray* ZevLayerElementUserData::GetColumnArray(int column)
{
    if (!mDirectArray || column < 0 || column >= GetColumnCount())
        return nullptr;
    ZevLayerElementArrayStorage* storage = mDirectArray->GetStorage();
    // The storage can have fewer slots than there are types, for instance before AllocateColumns
    // has run, so its own count is checked as well.
    if (!storage || column >= storage->GetCount())
        return nullptr;
    ZevLayerElementArray* array = nullptr;
    std::memcpy(&array, storage->At(column), sizeof(array));
    return array;
}

int ZevLayerElementUserData::GetArrayCount(int column)
{
    // A column out of range gets the undefined type and ends in the default case, so no separate
    // range check is needed.
    switch (GetColumnDataType(column).GetType()) {
    case eZevTypeBool:
    case eZevTypeInteger:
    case eZevTypeFloat:
    case eZevTypeDouble: {
        ZevLayerElementArray* array = GetColumnArray(column);
        return array ? array->GetCount() : -1;
    }
    default:
        return -1;
    }
}

// The value arrays go first, while the direct array still holds the pointers that own them;
// emptying it earlier would leak each column. Afterwards the lists are empty, so a second call,
// such as the destructor's after an explicit Clear, finds nothing more to free.
bool ZevLayerElementUserData::Clear()
{
    void* values = mDirectArray ? mDirectArray->GetLocked(ZevLayerElementArray::LockReadWrite, eZevTypeReference)
                                : nullptr;
    if (values) {
        const int count = mDirectArray->GetStorage()->GetCount();
        for (int i = 0; i < count; ++i) {
            // A reference to the slot itself, so the null written below lands in the array and no
            // freed pointer stays there.
            auto*& column = reinterpret_cast<ZevLayerElementArray*&>(static_cast<void**>(values)[i]);
            if (column) {
                column->~ZevLayerElementArray();
                ZevFree(column);
                column = nullptr;
            }
        }
        mDirectArray->Release(&values, eZevTypeReference);
    }
    for (ZevString* name : mDataNames) {
        name->~ZevString();
        ZevFree(name);
    }
    mDataNames.Clear();
    mDataTypes.Clear();
    if (mDirectArray)
        mDirectArray->Clear();
    if (mIndexArray)
        mIndexArray->Clear();
    return true;
}

// Counts the slots, indices, types and name objects, not the values inside the column arrays, so
// resizing the columns leaves the result unchanged.
int ZevLayerElementUserData::MemorySize() const
{
    return Count(*mDirectArray) * 8 + Count(*mIndexArray) * 4 + 4 +
           mDataTypes.GetCount() * static_cast<int>(sizeof(ZevDataType)) +
           mDataNames.GetCount() * static_cast<int>(sizeof(ZevString));
}
