#pragma once

// Arrays that carry their element count in front of the elements, in one
// block from the allocation hooks: the count travels with the pointer, so
// a receiver can destroy the elements one by one when it frees them.
// The header is padded to the elements' alignment, so the count sits just
// in front of the first element without misaligning it.

#include "scene/core/zev_alloc.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace zev_new_array_detail {

template <typename T>
constexpr size_t HeaderSize()
{
    return alignof(T) > sizeof(int32_t) ? alignof(T) : sizeof(int32_t);
}

} // namespace zev_new_array_detail

// count value-initialised elements (zeroed vectors for ZevVector4); null
// for a count below 1 or a failed allocation.
template <typename T>
T* ZevNewArray(int count)
{
    constexpr size_t header = zev_new_array_detail::HeaderSize<T>();
    if (count < 1 || static_cast<size_t>(count) > (SIZE_MAX - header) / sizeof(T))
        return nullptr;
    auto* block = static_cast<unsigned char*>(ZevMalloc(header + sizeof(T) * static_cast<size_t>(count)));
    if (!block)
        return nullptr;
    T* elements = reinterpret_cast<T*>(block + header);
    new (block + header - sizeof(int32_t)) int32_t(count);
    for (int i = 0; i < count; ++i)
        new (elements + i) T();
    return elements;
}

// The count stored in front of an array from ZevNewArray; 0 for null.
template <typename T>
int ZevArrayCount(const T* elements)
{
    if (!elements)
        return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(elements);
    return *reinterpret_cast<const int32_t*>(bytes - sizeof(int32_t));
}

// Destroys the elements and frees the block; null is ignored.
template <typename T>
void ZevDeleteArray(T* elements)
{
    if (!elements)
        return;
    const int count = ZevArrayCount(elements);
    for (int i = 0; i < count; ++i)
        elements[i].~T();
    ZevFree(reinterpret_cast<unsigned char*>(elements) - zev_new_array_detail::HeaderSize<T>());
}
