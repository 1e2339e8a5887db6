/*
 * Supplies the generic element array with the operations it needs to hold CacheWideString objects,
 * and builds the list's construction, copying and destruction on them. The array sees elements as
 * untyped memory, so the descriptor's functions cast back to the string type. A copied element
 * owns its own record, which a matching destroy call must release.
 */
#include "scene/formats/cache/cache_wide_string_list.h"

#include <new>

namespace {

void CopyOneCacheWideString(void* destination, const void* source)
{
    // The destination is raw storage, so the string is constructed there; assigning would use a
    // record pointer that was never set.
    if (destination)
        new (destination) CacheWideString(*static_cast<const CacheWideString*>(source));
}

void CopyCacheWideStrings(void* destination, const void* source, int count)
{
    if (!destination)
        return;
    for (int i = 0; i < count; ++i)
        CopyOneCacheWideString(static_cast<CacheWideString*>(destination) + i,
                               static_cast<const CacheWideString*>(source) + i);
}

void DestroyOneCacheWideString(void* element)
{
    // Releases the string's record only; the element's storage stays with the array.
    static_cast<CacheWideString*>(element)->~CacheWideString();
}

void DestroyCacheWideStrings(void* first, int count)
{
    for (int i = 0; i < count; ++i)
        DestroyOneCacheWideString(static_cast<CacheWideString*>(first) + i);
}

// The later element comes first and the result counts elements, not bytes: elements 5 and 2 give
// 3.
int CacheWideStringDistance(const void* last, const void* first)
{
    return static_cast<int>(static_cast<const CacheWideString*>(last) - static_cast<const CacheWideString*>(first));
}

// The strings are a handle on a separate record, so they move as bytes.
const ZevGenericArrayDescriptor kCacheWideStringListDescriptor = {
    CopyOneCacheWideString,  CopyCacheWideStrings,    DestroyOneCacheWideString,
    DestroyCacheWideStrings, CacheWideStringDistance, sizeof(CacheWideString)};

} // namespace

CacheWideStringList::CacheWideStringList() : mArray(&kCacheWideStringListDescriptor) {}

CacheWideStringList::~CacheWideStringList()
{
    mArray.Destroy();
}

CacheWideStringList::CacheWideStringList(const CacheWideStringList& other) : mArray(&kCacheWideStringListDescriptor)
{
    mArray.Assign(other.mArray);
}

CacheWideStringList& CacheWideStringList::operator=(const CacheWideStringList& other)
{
    mArray.Assign(other.mArray);
    return *this;
}
