#pragma once

// An ordered list of wide cache strings on the generic element array
// (scene/processing/triangulation): growth by 8 below 32 elements, then
// doubling; elements are copy-constructed in place and destroyed through
// the array's element operations.

#include "scene/formats/cache/cache_wide_string.h"
#include "scene/processing/triangulation/zev_generic_array.h"

// The generic array under the name the cache library's Parts use.
using ZevElementArray = ZevGenericArray;

class CacheWideStringList {
public:
    CacheWideStringList();
    ~CacheWideStringList();
    CacheWideStringList(const CacheWideStringList& other);
    CacheWideStringList& operator=(const CacheWideStringList& other);

    // Destroys the strings; the storage stays.
    void Clear() { mArray.Clear(); }
    // False (the list unchanged) when the storage cannot grow.
    bool Append(const CacheWideString& text) { return mArray.PushBack(&text) != nullptr; }
    int Count() const { return mArray.GetCount(); }
    const CacheWideString& At(int index) const { return mArray.Get<CacheWideString>(index); }
    CacheWideString& At(int index) { return mArray.Get<CacheWideString>(index); }

private:
    ZevElementArray mArray;
};
