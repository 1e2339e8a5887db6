/*
 * Maps a C++ type to its property value-type code at compile time. A lookup selects the
 * specialization for exactly the type given and reads the constant it inherits from
 * ZevValueTypeCode, so nothing is computed at run time. Matching is exact: a const or reference
 * form of a listed type finds no entry.
 */
#pragma once

// The value-type code that stores a C++ type, for the typed property
// accessors. Only the types listed here have a code.

#include "scene/core/zev_property_types.h"
#include "scene/core/zev_time.h"
#include "scene/core/zev_vector.h"

#include <cstdint>

// Left without a definition, so asking for the code of an unlisted type stops compilation.
template <typename T>
struct ZevValueTypeOf;

template <ZevValueType Code>
struct ZevValueTypeCode {
    static constexpr ZevValueType value = Code;
};

template <> struct ZevValueTypeOf<int8_t> : ZevValueTypeCode<eZevTypeByte> {};
template <> struct ZevValueTypeOf<uint8_t> : ZevValueTypeCode<eZevTypeUByte> {};
template <> struct ZevValueTypeOf<int16_t> : ZevValueTypeCode<eZevTypeShort> {};
template <> struct ZevValueTypeOf<uint16_t> : ZevValueTypeCode<eZevTypeUShort> {};
template <> struct ZevValueTypeOf<uint32_t> : ZevValueTypeCode<eZevTypeUInteger> {};
// long and long long are distinct types even where both have 64 bits, so each needs its own entry;
// int64_t is another name for one of them and is covered either way.
template <> struct ZevValueTypeOf<long> : ZevValueTypeCode<eZevTypeLongLong> {};
template <> struct ZevValueTypeOf<long long> : ZevValueTypeCode<eZevTypeLongLong> {};
template <> struct ZevValueTypeOf<unsigned long> : ZevValueTypeCode<eZevTypeULongLong> {};
template <> struct ZevValueTypeOf<unsigned long long> : ZevValueTypeCode<eZevTypeULongLong> {};
// ZevHalfFloat must be a type of its own: as an alias of uint16_t it would specialize the template
// twice and fail to compile.
template <> struct ZevValueTypeOf<ZevHalfFloat> : ZevValueTypeCode<eZevTypeHalfFloat> {};
template <> struct ZevValueTypeOf<bool> : ZevValueTypeCode<eZevTypeBool> {};
template <> struct ZevValueTypeOf<int32_t> : ZevValueTypeCode<eZevTypeInteger> {};
template <> struct ZevValueTypeOf<float> : ZevValueTypeCode<eZevTypeFloat> {};
template <> struct ZevValueTypeOf<double> : ZevValueTypeCode<eZevTypeDouble> {};
template <> struct ZevValueTypeOf<ZevDouble2> : ZevValueTypeCode<eZevTypeDouble2> {};
template <> struct ZevValueTypeOf<ZevDouble3> : ZevValueTypeCode<eZevTypeDouble3> {};
template <> struct ZevValueTypeOf<ZevDouble4> : ZevValueTypeCode<eZevTypeDouble4> {};
template <> struct ZevValueTypeOf<ZevDouble4x4> : ZevValueTypeCode<eZevTypeDouble4x4> {};
template <> struct ZevValueTypeOf<ZevString> : ZevValueTypeCode<eZevTypeString> {};
template <> struct ZevValueTypeOf<ZevTime> : ZevValueTypeCode<eZevTypeTime> {};
template <> struct ZevValueTypeOf<ZevBlob> : ZevValueTypeCode<eZevTypeBlob> {};
template <> struct ZevValueTypeOf<ZevDistance> : ZevValueTypeCode<eZevTypeDistance> {};
template <> struct ZevValueTypeOf<ZevDateTime> : ZevValueTypeCode<eZevTypeDateTime> {};
