#pragma once

// The growable array of the triangulation code. It is not a template: a
// constant descriptor gives the element size and how elements are copied
// and destroyed, and every operation goes through it. Elements move as raw
// bytes, so they must be relocatable bytewise.
//
// Appending or inserting one element grows the capacity by 8 while it is
// below 32 and doubles it from then on; operations that add several
// elements at once grow it to exactly the new count. Storage comes from
// ZevTryRealloc: when a block cannot grow, the operation changes nothing
// (the slot-returning ones answer null).
//
// An array is born by Init, InitFill or InitCopy, or default-constructed
// and given a descriptor with SetDescriptor; it dies by Destroy. Positions
// are element indices and must lie within the array; PopBack, EraseAt and
// EraseRange expect elements to remove. An array belongs to one thread at
// a time.

#include <cstddef>
#include <cstdint>

struct ZevGenericArrayDescriptor {
    // Copy-constructs one element at destination; a null destination is skipped.
    void (*mCopyOne)(void* destination, const void* source);
    // Copy-constructs count consecutive elements; nothing for count <= 0.
    void (*mCopyN)(void* destination, const void* source, int count);
    // Null when elements need no destruction.
    void (*mDestroyOne)(void* element);
    void (*mDestroyN)(void* first, int count);
    // Elements between two element addresses.
    int (*mDistance)(const void* last, const void* first);
    uint32_t mElementSize;
};

// Operations that do nothing, for descriptors of elements that need no
// destruction.
void ZevNoOp(void* element);
void ZevNoOp(void* first, int count);

// Builds count elements in place, starting at first.
using ZevGenericRangeConstructor = void (*)(void* first, int count);
// Builds one element in place.
using ZevGenericElementConstructor = void (*)(void* element);
// Builds one element in place from an argument.
using ZevGenericArgumentConstructor = void (*)(void* element, void* argument);

// A window on elements held elsewhere.
struct ZevGenericArrayView {
    void* mElements = nullptr;
    int mCount = 0;

    void Set(void* elements, int count)
    {
        mElements = elements;
        mCount = count;
    }
};

class ZevGenericArray {
public:
    ZevGenericArray() = default;
    explicit ZevGenericArray(const ZevGenericArrayDescriptor* descriptor) : mDescriptor(descriptor) {}

    // ---- birth and death
    // Count and capacity n; the constructor, when given, builds all n
    // elements in one call. n <= 0 leaves null storage.
    void Init(int n, ZevGenericRangeConstructor constructor, const ZevGenericArrayDescriptor* descriptor);
    // n elements, each copied from the value.
    void InitFill(int n, const void* value, const ZevGenericArrayDescriptor* descriptor);
    // The other's descriptor and copies of its elements.
    void InitCopy(const ZevGenericArray& other);
    // Destroys the elements and frees the block; the array is then empty
    // with no storage, so a second Destroy does nothing.
    void Destroy();
    // Only for an array without storage.
    void SetDescriptor(const ZevGenericArrayDescriptor* descriptor) { mDescriptor = descriptor; }

    // ---- whole-array changes
    // Destroys every element; the block and the capacity stay.
    void Clear();
    // Growing reserves exactly n and hands the new tail to the constructor
    // (its first element and its length); shrinking destroys the cut tail.
    void Resize(int n, ZevGenericRangeConstructor constructor = nullptr);
    // As Resize, the new tail copied element by element from the value.
    void ResizeFill(int n, const void* value);
    // Capacity exactly n when it is smaller.
    void Reserve(int n);
    // Capacity exactly count + the other's count (reallocated even when it
    // was large enough), then copies of the other's elements at the end.
    void Append(const ZevGenericArray& other);
    // Destroys every element, then appends the other's; nothing for itself.
    void Assign(const ZevGenericArray& other);
    // Exchanges the elements; each keeps its descriptor.
    void Swap(ZevGenericArray& other);
    // Destroys every element, then copies the elements from first up to
    // last (which may lie in this array).
    void AssignRange(const void* first, const void* last);

    // ---- one element at the end
    // The new last slot, unconstructed; null when the block cannot grow.
    void* AppendSlot();
    void* EmplaceBack(ZevGenericElementConstructor constructor = nullptr);
    void* EmplaceBackWith(void* argument, ZevGenericArgumentConstructor constructor);
    // The new last element, a copy of the given one (which may lie in this
    // array).
    void* PushBack(const void* element);
    // For 8-byte elements.
    void PushBackPointer(void* pointer);
    // For 8-byte elements whose count was already raised past the
    // capacity: grows by the growth rule and stores the pointer in the last
    // slot (the count drops back when the block cannot grow).
    void GrowAndStoreLast(void* pointer);
    void PopBack();

    // ---- inside the array
    // Moves the elements from the position up by one and answers the slot
    // there, unconstructed.
    void* OpenSlotAt(int position);
    void* InsertAt(int position) { return OpenSlotAt(position); }
    void* InsertAt(int position, ZevGenericElementConstructor constructor);
    // A copy of the value (which may lie in this array).
    void* InsertAt(int position, const void* value);
    void* InsertAt(int position, void* argument, ZevGenericArgumentConstructor constructor);
    // For 8-byte elements.
    void* InsertPointerAt(int position, void* pointer);
    // n copies of the value at the position; capacity exactly the new count
    // when it is smaller.
    void InsertFillAt(int position, int n, const void* value);
    // Copies of the elements from first up to last (which may lie in this
    // array) at the position.
    void InsertRangeAt(int position, const void* first, const void* last);
    // Destroys the element and moves the later ones down; answers the
    // element now at the position.
    void* EraseAt(int position);
    // Elements first up to (not including) last.
    void* EraseRange(int first, int last);

    // ---- access
    int GetCount() const { return mCount; }
    int GetCapacity() const { return mCapacity; }
    bool IsEmpty() const { return mCount == 0; }
    const ZevGenericArrayDescriptor* GetDescriptor() const { return mDescriptor; }
    void* GetData() { return mStorage; }
    const void* GetData() const { return mStorage; }
    // Address of element i; unchecked.
    void* At(int index) { return static_cast<char*>(mStorage) + Offset(index); }
    const void* At(int index) const { return static_cast<const char*>(mStorage) + Offset(index); }
    template <typename T>
    T& Get(int index)
    {
        return *static_cast<T*>(At(index));
    }
    template <typename T>
    const T& Get(int index) const
    {
        return *static_cast<const T*>(At(index));
    }

private:
    size_t ElementSize() const { return mDescriptor->mElementSize; }
    size_t Offset(int index) const { return static_cast<size_t>(index) * ElementSize(); }
    // Byte offset of an address inside the counted elements, or -1.
    long long OffsetInside(const void* address) const;
    // 0, 8, 16, 24, 32, 64, 128 ...; 0 when the capacity cannot grow.
    static int NextCapacity(int capacity);
    // The block resized to exactly capacity elements; false (nothing
    // changed) when it cannot be.
    bool Reallocate(int capacity);
    // Room for n more elements at the position, the later elements moved
    // up; count raised. False (nothing changed) when the block cannot grow.
    bool MakeRoom(int position, int n, bool growthRule);
    void DestroyRange(int first, int n);
    void CopyOneInto(void* destination, const void* source) const;

    void* mStorage = nullptr;
    int mCount = 0;
    int mCapacity = 0;
    const ZevGenericArrayDescriptor* mDescriptor = nullptr;
};
