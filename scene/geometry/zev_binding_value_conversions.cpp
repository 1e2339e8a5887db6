// How binding-operator functions read their inputs, whatever value type
// the bound property or constant has.

#include "scene/core/zev_property_types.h"
#include "scene/core/zev_vector.h"
#include "scene/geometry/zev_binding_operator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Whole-number types as a 64-bit value; false for the others.
bool ReadWhole(int type, const void* value, long long& out, bool& isUnsigned)
{
    // Reset on each call, because only the eZevTypeULongLong case turns it on and callers use it
    // to choose how the 64 bits are read back.
    isUnsigned = false;
    switch (type) {
    case eZevTypeByte: out = *static_cast<const int8_t*>(value); return true;
    case eZevTypeUByte: out = *static_cast<const uint8_t*>(value); return true;
    // Any non-zero byte counts as 1, so a stored 2 still reads as 1.
    case eZevTypeBool: out = *static_cast<const uint8_t*>(value) != 0; return true;
    case eZevTypeShort: out = *static_cast<const int16_t*>(value); return true;
    case eZevTypeUShort: out = *static_cast<const uint16_t*>(value); return true;
    // Fits a signed 64-bit value without change (4294967295 stays positive), so the unsigned flag
    // is needed for 64-bit unsigned values alone.
    case eZevTypeUInteger: out = *static_cast<const uint32_t*>(value); return true;
    case eZevTypeLongLong: out = *static_cast<const int64_t*>(value); return true;
    case eZevTypeULongLong:
        // The bits are kept, not the value: 18446744073709551615 becomes -1 here, and the flag
        // tells the caller to cast it back.
        out = static_cast<long long>(*static_cast<const uint64_t*>(value));
        isUnsigned = true;
        return true;
    case eZevTypeInteger:
    case eZevTypeEnum:
    case eZevTypeEnumList: out = *static_cast<const int32_t*>(value); return true;
    default: return false;
    }
}

// Undoes the signed storage of ReadWhole: -1 with the flag set gives about 1.8e19, without it
// -1.0.
double WholeAsDouble(long long value, bool isUnsigned)
{
    return isUnsigned ? static_cast<double>(static_cast<unsigned long long>(value)) : static_cast<double>(value);
}

// Texts of booleans as the description files and the property layer write
// them.
bool ParseBool(const char* text, bool& out)
{
    // Whole words are compared without regard to case, so "On" matches but "on " with a trailing
    // blank does not.
    for (const char* word : {"true", "on", "yes", "enabled", "1"}) {
        if (strcasecmp(text, word) == 0) {
            out = true;
            return true;
        }
    }
    for (const char* word : {"false", "off", "no", "disabled", "0"}) {
        if (strcasecmp(text, word) == 0) {
            out = false;
            return true;
        }
    }
    // An unknown word, such as "2", is a failure and leaves the output as it was.
    return false;
}

} // namespace

// Reads a whole number, float, double or string as an int. Other types, half floats and distances
// among them, return false and leave the output alone.
bool ZevTypeCopyToInt(int& out, int type, const void* value)
{
    if (!value)
        return false;
    long long whole = 0;
    bool isUnsigned = false;
    if (ReadWhole(type, value, whole, isUnsigned)) {
        // Keeps the low 32 bits instead of clamping: 4294967301 becomes 5, and an unsigned
        // 4294967295 becomes -1.
        out = static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(whole)));
        return true;
    }
    switch (type) {
    // The cast cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
    case eZevTypeFloat: out = static_cast<int>(*static_cast<const float*>(value)); return true;
    case eZevTypeDouble: out = static_cast<int>(*static_cast<const double*>(value)); return true;
    // atoi takes the leading number, so "12abc" gives 12 and text without a number gives 0. The
    // result is true in both cases, so a caller cannot tell a bad text from a real zero.
    case eZevTypeString: out = std::atoi(static_cast<const ZevString*>(value)->Buffer()); return true;
    default: return false;
    }
}

bool ZevTypeCopyToFloat(float& out, int type, const void* value)
{
    // The 64-bit types are refused before ReadWhole, which would otherwise accept them.
    if (!value || type == eZevTypeLongLong || type == eZevTypeULongLong)
        return false;
    long long whole = 0;
    bool isUnsigned = false;
    if (ReadWhole(type, value, whole, isUnsigned)) {
        // At most 32 bits arrive here, so the unsigned flag can be ignored. Large values round to
        // the nearest float: 16777217 becomes 16777216.
        out = static_cast<float>(whole);
        return true;
    }
    switch (type) {
    case eZevTypeHalfFloat: out = static_cast<const ZevHalfFloat*>(value)->ToFloat(); return true;
    case eZevTypeFloat: out = *static_cast<const float*>(value); return true;
    case eZevTypeDouble: out = static_cast<float>(*static_cast<const double*>(value)); return true;
    // Distances are turned into inches, whatever unit they are held in, so the plain float has one
    // fixed meaning.
    case eZevTypeDistance: out = static_cast<const ZevDistance*>(value)->ValueInInches(); return true;
    default: return false;
    }
}

// A single number fills all three components, so 2 becomes (2, 2, 2). Two-component values,
// strings and distances are refused.
bool ZevTypeCopyToDouble3(ZevDouble3& out, int type, const void* value)
{
    if (!value)
        return false;
    double scalar = 0.0;
    long long whole = 0;
    bool isUnsigned = false;
    if (ReadWhole(type, value, whole, isUnsigned))
        scalar = WholeAsDouble(whole, isUnsigned);
    else if (type == eZevTypeHalfFloat)
        scalar = static_cast<const ZevHalfFloat*>(value)->ToFloat();
    else if (type == eZevTypeFloat)
        scalar = *static_cast<const float*>(value);
    else if (type == eZevTypeDouble)
        scalar = *static_cast<const double*>(value);
    else if (type == eZevTypeDouble3 || type == eZevTypeDouble4) {
        // Both vector types start with the three wanted doubles; the fourth of a Double4 is
        // dropped, so (1, 2, 3, 4) gives (1, 2, 3).
        const double* components = static_cast<const double*>(value);
        out = ZevDouble3(components[0], components[1], components[2]);
        return true;
    } else
        return false;
    out = ZevDouble3(scalar, scalar, scalar);
    return true;
}

bool ZevTypeCopyToDistance(ZevDistance& out, int type, const void* value)
{
    // No number is taken as a distance, since it carries no unit.
    if (!value || type != eZevTypeDistance)
        return false;
    out = *static_cast<const ZevDistance*>(value);
    return true;
}

bool ZevTypeCopyToBool(bool& out, int type, const void* value)
{
    if (!value)
        return false;
    long long whole = 0;
    bool isUnsigned = false;
    if (ReadWhole(type, value, whole, isUnsigned)) {
        out = whole != 0;
        return true;
    }
    switch (type) {
    // NaN compares unequal to zero: true.
    case eZevTypeFloat: out = *static_cast<const float*>(value) != 0.0f; return true;
    case eZevTypeDouble: out = *static_cast<const double*>(value) != 0.0; return true;
    // Unlike the numeric cases this can fail: a text that is none of the known words returns
    // false.
    case eZevTypeString: return ParseBool(static_cast<const ZevString*>(value)->Buffer(), out);
    default: return false;
    }
}

bool ZevTypeCopyToString(ZevString& out, int type, const void* value)
{
    if (!value)
        return false;
    // Enough for four %g numbers of at most 13 characters each with three commas, 55 in all.
    char text[128] = "";
    long long whole = 0;
    bool isUnsigned = false;
    // Must come before ReadWhole, which also accepts booleans and would give "1" or "0" instead of
    // words.
    if (type == eZevTypeBool) {
        out = *static_cast<const uint8_t*>(value) ? "true" : "false";
        return true;
    }
    if (ReadWhole(type, value, whole, isUnsigned)) {
        if (isUnsigned)
            std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(whole));
        else
            std::snprintf(text, sizeof(text), "%lld", whole);
        out = text;
        return true;
    }
    // Formed for every type, but read only in the cases whose value really is made of doubles.
    const double* d = static_cast<const double*>(value);
    switch (type) {
    case eZevTypeHalfFloat:
        // %g keeps six significant digits, so 0.1234567 is written as 0.123457 and does not read
        // back exactly.
        std::snprintf(text, sizeof(text), "%g", static_cast<const ZevHalfFloat*>(value)->ToFloat());
        break;
    case eZevTypeFloat: std::snprintf(text, sizeof(text), "%g", *static_cast<const float*>(value)); break;
    case eZevTypeDouble: std::snprintf(text, sizeof(text), "%g", *d); break;
    case eZevTypeDouble2: std::snprintf(text, sizeof(text), "%g,%g", d[0], d[1]); break;
    case eZevTypeDouble3: std::snprintf(text, sizeof(text), "%g,%g,%g", d[0], d[1], d[2]); break;
    case eZevTypeDouble4: std::snprintf(text, sizeof(text), "%g,%g,%g,%g", d[0], d[1], d[2], d[3]); break;
    // Sixteen numbers can need more than the 128 characters of the buffer, so each is printed
    // alone and appended to a growing string.
    case eZevTypeDouble4x4: {
        ZevString joined;
        for (int i = 0; i < 16; ++i) {
            std::snprintf(text, sizeof(text), i ? ",%g" : "%g", d[i]);
            joined += ZevString(text);
        }
        out = joined;
        return true;
    }
    case eZevTypeString: out = *static_cast<const ZevString*>(value); return true;
    case eZevTypeBlob: out = "<blob>"; return true;
    case eZevTypeDistance: {
        const ZevDistance& distance = *static_cast<const ZevDistance*>(value);
        // The number is written in the distance's own unit with the unit name right behind it,
        // without the conversion to inches done for floats.
        std::snprintf(text, sizeof(text), "%g%s", distance.GetValue(), distance.GetUnitName().Buffer());
        break;
    }
    default: return false;
    }
    out = text;
    return true;
}
