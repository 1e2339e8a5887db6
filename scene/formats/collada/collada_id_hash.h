#pragma once

// Element ids as keys of a hash map: the same keys as the ordered maps
// (ZevString's comparison, which stops at the first zero), found in one
// step instead of a comparison per tree level.

#include "scene/core/zev_string.h"

#include <functional>
#include <string_view>

struct ColladaIdHash {
    size_t operator()(const ZevString& id) const
    {
        const char* text = id.Buffer();
        return std::hash<std::string_view>{}(text ? std::string_view(text) : std::string_view());
    }
};
