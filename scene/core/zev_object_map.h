#pragma once

// Ordered maps keyed by an object's address, as the scene's teardown and
// clone code keep them: each object at most once, keys compared as unsigned
// 64-bit numbers, nodes from the allocation hooks.

#include "scene/core/zev_map.h"

#include <cstdint>

class ZevObject;

struct ZevObjectAddressLess {
    bool operator()(const ZevObject* a, const ZevObject* b) const
    {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(a)) <
               static_cast<uint64_t>(reinterpret_cast<uintptr_t>(b));
    }
};

// Find-or-insert keeps the first value of an object and reports whether the
// node is new.
template <typename Value>
using ZevObjectMap = ZevRedBlackTree<ZevObject*, Value, ZevObjectAddressLess>;

// The key-and-64-bit-value layout: a pointer, or a count in the low half.
using ZevObjectValueMap = ZevObjectMap<uint64_t>;
