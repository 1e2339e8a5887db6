/*
 * Stores pairs in two parallel arrays: entry i of the names belongs to entry i of the counts, so
 * both must grow and shrink together. Names are heap copies owned by the list, which Clear
 * releases.
 */
#include "scene/core/zev_name_count_list.h"

#include "scene/core/zev_alloc.h"

#include <new>

ZevNameCountList::ZevNameCountList(const ZevNameCountList& other) { *this = other; }

ZevNameCountList& ZevNameCountList::operator=(const ZevNameCountList& other)
{
    // Without this test, Clear would empty the source before it is copied.
    if (this == &other)
        return *this;
    Clear();
    for (int i = 0; i < other.GetCount(); ++i)
        AppendPair(*other.mNames[i], other.mCounts[i]);
    return *this;
}

ZevNameCountList::~ZevNameCountList() { Clear(); }

bool ZevNameCountList::Add(const ZevString&, int) { return false; }

bool ZevNameCountList::GetAt(int index, ZevString& name, int& count) const
{
    if (index < 0 || index >= GetCount())
        return false;
    name = *mNames[index];
    count = mCounts[index];
    return true;
}

void ZevNameCountList::Clear()
{
    for (ZevString* name : mNames) {
        // Built by placement new in ZevMalloc storage, so destructor and ZevFree are called
        // separately.
        name->~ZevString();
        ZevFree(name);
    }
    mNames.Clear();
    mCounts.Clear();
}

bool ZevNameCountList::AppendPair(const ZevString& name, int count)
{
    ZevString* copy = new (ZevMalloc(sizeof(ZevString))) ZevString(name);
    if (mNames.Add(copy) < 0) {
        copy->~ZevString();
        ZevFree(copy);
        return false;
    }
    if (mCounts.Add(count) < 0) {
        // Takes the name back out to keep both arrays equally long.
        mNames.RemoveLast();
        copy->~ZevString();
        ZevFree(copy);
        return false;
    }
    return true;
}
