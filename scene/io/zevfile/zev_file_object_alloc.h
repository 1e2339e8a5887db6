#pragma once

// The file layer's file and stream objects live in blocks from the toolkit's
// allocation hooks, like every other toolkit block.

#include "scene/core/zev_alloc.h"

#include <new>
#include <utility>

template <typename T, typename... Args>
T* ZevNewFileObject(Args&&... args)
{
    return new (ZevMalloc(sizeof(T))) T(std::forward<Args>(args)...);
}

// Runs the object's (virtual) destructor and releases its block; null is
// ignored.
template <typename T>
void ZevDeleteFileObject(T* object)
{
    if (!object)
        return;
    object->~T();
    ZevFree(object);
}
