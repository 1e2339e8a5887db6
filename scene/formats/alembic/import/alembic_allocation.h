#pragma once

// Objects of the import live in blocks from the toolkit's allocation hooks,
// like the rest of the toolkit's own records.

#include "scene/core/zev_alloc.h"

#include <new>
#include <utility>

template <typename T, typename... Args>
T* AlembicNew(Args&&... args)
{
    void* block = ZevMalloc(sizeof(T));
    if (!block)
        return nullptr;
    return new (block) T(std::forward<Args>(args)...);
}

template <typename T>
void AlembicDelete(T* object)
{
    if (!object)
        return;
    object->~T();
    ZevFree(object);
}
