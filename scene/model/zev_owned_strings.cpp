/*
 * Builds each string in ZevMalloc memory, so the list's owner must release it through
 * ZevReleaseOwnedStrings.
 */
#include "scene/model/zev_owned_strings.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_string_list.h"

#include <new>

int ZevAppendOwnedString(ZevArray<ZevString*>& list, const char* text)
{
    void* block = ZevMalloc(sizeof(ZevString));
    if (!block)
        return -1;
    ZevString* copy = new (block) ZevString(text ? text : "");
    const int position = list.Add(copy);
    // Without a place in the list nobody would own the copy, so it is destroyed here.
    if (position < 0) {
        copy->~ZevString();
        ZevFree(copy);
    }
    return position;
}

const char* ZevOwnedStringAt(const ZevArray<ZevString*>& list, int index)
{
    ZevString* const* text = list.GetAt(index);
    return text && *text ? (*text)->Buffer() : nullptr;
}

void ZevReleaseOwnedStrings(ZevArray<ZevString*>& list)
{
    // Must come first: Clear drops the pointers.
    ZevArrayDeleteAll(list);
    list.Clear();
}
