#pragma once

#include "scene/core/zev_property_types.h"

// Converts the source value into the destination, which must already hold
// storage of its type. False, with the destination untouched, when the pair
// is not supported; never raises. Enum codes behave as 32-bit integers, and
// references are never converted.
bool ZevValueConvert(void* destination, ZevValueType destinationType, const void* source, ZevValueType sourceType);
