#pragma once

// Objects of the geometry-cache library live in blocks of the toolkit's
// allocation hooks: made in place, destroyed, then given back to ZevFree.

#include "scene/core/zev_alloc.h"

#include <new>
#include <utility>

template <typename Object, typename... Arguments>
Object* CacheCreate(Arguments&&... arguments)
{
    void* block = ZevMalloc(sizeof(Object));
    return new (block) Object(std::forward<Arguments>(arguments)...);
}

template <typename Object>
void CacheDestroy(Object* object)
{
    if (object) {
        object->~Object();
        ZevFree(object);
    }
}
