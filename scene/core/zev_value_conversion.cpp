/*
 * Converts one property value between storage types, with ZevValueConvert as the entry point.
 * Common same-type copies leave early; otherwise enum codes are folded into integers and the
 * source type picks a converter, which switches on the destination type and returns false for
 * pairs it does not support. Integers and bools first become an IntegerSource, widened to 64 bits
 * with a mask of permitted destinations, so one function serves them all. Integers and doubles are
 * stored by memcpy, but texts, blobs, times and distances are assigned to objects that must
 * already be constructed.
 */
#include "scene/core/zev_value_conversion.h"
#include "scene/core/zev_classic_locale.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "scene/core/zev_time.h"

namespace {

// The shift is defined only for codes 0 to 31, so ZevValueConvert checks the range of both types
// before any run-time type gets here.
constexpr uint32_t Bit(ZevValueType type) { return 1u << static_cast<int>(type); }

// Integers are split by width so that MakeIntegerSource can leave out the narrow destinations for
// wider sources.
constexpr uint32_t kNarrowIntegers = Bit(eZevTypeByte) | Bit(eZevTypeUByte) | Bit(eZevTypeShort) | Bit(eZevTypeUShort);
constexpr uint32_t kWideIntegers =
    Bit(eZevTypeUInteger) | Bit(eZevTypeInteger) | Bit(eZevTypeLongLong) | Bit(eZevTypeULongLong);
// Half, bool, float, double, two and three doubles, text and blob.
constexpr uint32_t kScalarTargets = Bit(eZevTypeHalfFloat) | Bit(eZevTypeBool) | Bit(eZevTypeFloat) |
                                    Bit(eZevTypeDouble) | Bit(eZevTypeDouble2) | Bit(eZevTypeDouble3) |
                                    Bit(eZevTypeString) | Bit(eZevTypeBlob);

// Applied to source and destination alike, so an enum converts to and from whatever a 32-bit
// integer does.
ZevValueType AsStoredType(ZevValueType type)
{
    return type == eZevTypeEnum || type == eZevTypeEnumList ? eZevTypeInteger : type;
}

// memcpy lets the value be read from any address, with no alignment or aliasing requirement.
template <typename T>
T Load(const void* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// Writes exactly sizeof(T) bytes, so T must have the destination's width. Callers cast the value
// or name T where the deduced type would differ.
template <typename T>
void Store(void* p, T value)
{
    std::memcpy(p, &value, sizeof(T));
}

// Bool is not counted as an integer here; ZevValueConvert tests for it separately.
bool IsIntegerType(ZevValueType type) { return (Bit(type) & (kNarrowIntegers | kWideIntegers)) != 0; }

// Keeps the low-order bits that fit the destination (two's complement).
void StoreIntegerBits(void* destination, ZevValueType type, uint64_t bits)
{
    // Signed and unsigned types of one width share a case because the stored bits are the same.
    // For example, 300 into a byte keeps 44, and -1 into an unsigned short gives 65535.
    switch (type) {
    case eZevTypeByte:
    case eZevTypeUByte: Store(destination, static_cast<uint8_t>(bits)); break;
    case eZevTypeShort:
    case eZevTypeUShort: Store(destination, static_cast<uint16_t>(bits)); break;
    case eZevTypeUInteger:
    case eZevTypeInteger: Store(destination, static_cast<uint32_t>(bits)); break;
    // Writes eight bytes, so callers must let only the 64-bit integer types reach this case.
    default: Store(destination, bits); break;
    }
}

void FillComponents(void* destination, int count, double value)
{
    // A scalar fills each component: 2 into three doubles gives 2, 2, 2.
    for (int i = 0; i < count; ++i)
        Store(static_cast<double*>(destination) + i, value);
}

void AssignText(void* destination, const ZevString& text) { *static_cast<ZevString*>(destination) = text; }

void AssignBlob(void* destination, const void* bytes, size_t count)
{
    static_cast<ZevBlob*>(destination)->Assign(bytes, static_cast<int>(count));
}

ZevString SignedText(int64_t value)
{
    // The longest results, the lowest signed and the highest unsigned 64-bit values, take 20
    // characters. to_chars adds no terminator, so the length is passed along.
    char text[24];
    return ZevString(text, static_cast<size_t>(std::to_chars(text, text + sizeof(text), value).ptr - text));
}

ZevString UnsignedText(uint64_t value)
{
    char text[24];
    return ZevString(text, static_cast<size_t>(std::to_chars(text, text + sizeof(text), value).ptr - text));
}

// Truncation toward zero. Out-of-range values saturate and NaN gives 0, so the
// result is always defined.
int64_t TruncateTo64(double value)
{
    // NaN compares false with both bounds below and would otherwise reach the cast, which is
    // undefined for it.
    if (std::isnan(value))
        return 0;
    // The bound is 2 to the 63rd, which a double holds exactly, unlike INT64_MAX. Hence >= here,
    // but a strict < below, where the negative bound itself still fits.
    if (value >= 9223372036854775808.0)
        return INT64_MAX;
    if (value < -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(value);
}

int32_t TruncateTo32(double value)
{
    // Goes through 64 bits and then clamps, so 3e9 gives INT32_MAX instead of wrapping to a
    // negative number.
    const int64_t wide = TruncateTo64(value);
    return wide > INT32_MAX ? INT32_MAX : (wide < INT32_MIN ? INT32_MIN : static_cast<int32_t>(wide));
}

uint64_t TruncateToU64(double value)
{
    constexpr double kTopBit = 9223372036854775808.0;
    // Values from 2 to the 63rd up do not fit the signed path, so that amount is taken off and put
    // back as the top bit. From 2 to the 64th up, the remainder saturates to INT64_MAX and the
    // result is UINT64_MAX.
    if (value >= kTopBit)
        return static_cast<uint64_t>(TruncateTo64(value - kTopBit)) | (uint64_t{1} << 63);
    // Negative values wrap: -1.0 gives UINT64_MAX. NaN also comes this way and gives 0.
    return static_cast<uint64_t>(TruncateTo64(value));
}

// ---- number parsing with the C library's rules, in the C locale ----

struct ParsedInteger {
    bool negative = false;
    uint64_t magnitude = 0;
    bool overflow = false;
};

// Reads optional white space, one optional sign and then digits, stopping at the first other
// character. " -12px" gives negative with magnitude 12; a text without digits gives 0.
ParsedInteger ParseInteger(const char* text)
{
    ParsedInteger parsed;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    if (*p == '+' || *p == '-')
        parsed.negative = *p++ == '-';
    for (; *p >= '0' && *p <= '9'; ++p) {
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        // Tests before multiplying, since the product itself could wrap. Once overflow is set it
        // stays set and the magnitude means nothing, so callers look at the flag first.
        if (parsed.magnitude > (UINT64_MAX - digit) / 10)
            parsed.overflow = true;
        else
            parsed.magnitude = parsed.magnitude * 10 + digit;
    }
    return parsed;
}

// Out-of-range texts give the nearest representable value.
int64_t TextToSigned(const char* text, int64_t lowest, int64_t highest)
{
    const ParsedInteger parsed = ParseInteger(text);
    if (parsed.negative) {
        // Negating the lowest value directly would overflow, so one is added before and after. For
        // INT32_MIN the limit is 2147483648.
        const uint64_t limit = static_cast<uint64_t>(-(lowest + 1)) + 1;
        // A magnitude equal to the limit returns lowest directly, because for 64 bits it could not
        // be cast to a positive int64_t.
        return parsed.overflow || parsed.magnitude >= limit ? lowest : -static_cast<int64_t>(parsed.magnitude);
    }
    return parsed.overflow || parsed.magnitude > static_cast<uint64_t>(highest)
               ? highest
               : static_cast<int64_t>(parsed.magnitude);
}

// Unsigned reading: too large gives the maximum, a minus sign negates modulo
// the type's range.
uint64_t TextToUnsigned(const char* text, uint64_t highest)
{
    const ParsedInteger parsed = ParseInteger(text);
    // The size check comes before the sign, so a negative number of too large magnitude also gives
    // the maximum.
    if (parsed.overflow || parsed.magnitude > highest)
        return highest;
    // highest doubles as a bit mask, so it must be all ones. With UINT32_MAX, "-1" gives
    // 4294967295.
    return (parsed.negative ? 0 - parsed.magnitude : parsed.magnitude) & highest;
}

// ---- sources ----

// An integer or bool source, widened to 64 bits.
struct IntegerSource {
    // One bit for each destination type that this source may be converted to.
    uint32_t targets;
    uint64_t bits;          // sign- or zero-extended
    bool isUnsigned;        // how the value reads as a number
    const void* bytes;      // the source as stored
    size_t byteCount;
    const char* fixedText;  // bool only
};

bool ConvertInteger(void* destination, ZevValueType type, const IntegerSource& source)
{
    // Must stay ahead of the switch: its default case takes whatever is left to be an integer
    // type.
    if (!(source.targets & Bit(type)))
        return false;
    // Reading the bits back as signed restores the sign. A byte of -1 arrives as 64 one bits and
    // must give -1.0, not a huge positive number.
    const double value = source.isUnsigned ? static_cast<double>(source.bits)
                                           : static_cast<double>(static_cast<int64_t>(source.bits));
    // Taken from the integer itself, since going through double could round a 64-bit value twice.
    const float floatValue = source.isUnsigned ? static_cast<float>(source.bits)
                                               : static_cast<float>(static_cast<int64_t>(source.bits));
    switch (type) {
    case eZevTypeBool: Store<uint8_t>(destination, source.bits != 0); break;
    case eZevTypeHalfFloat: *static_cast<ZevHalfFloat*>(destination) = ZevHalfFloat(floatValue); break;
    case eZevTypeFloat: Store(destination, floatValue); break;
    case eZevTypeDouble: Store(destination, value); break;
    case eZevTypeDouble2: FillComponents(destination, 2, value); break;
    case eZevTypeDouble3: FillComponents(destination, 3, value); break;
    case eZevTypeString:
        // The fixed text is tested first so that a bool gives "true" or "false" and not "1" or
        // "0".
        if (source.fixedText)
            AssignText(destination, ZevString(source.fixedText));
        else if (source.isUnsigned)
            AssignText(destination, UnsignedText(source.bits));
        else
            AssignText(destination, SignedText(static_cast<int64_t>(source.bits)));
        break;
    // The blob gets the source as stored, not the widened bits: a short gives two bytes.
    case eZevTypeBlob: AssignBlob(destination, source.bytes, source.byteCount); break;
    default: StoreIntegerBits(destination, type, source.bits); break;
    }
    return true;
}

// Serves float and double sources. A float comes widened in value, while bytes still points at the
// original four bytes for the blob case.
bool ConvertReal(void* destination, ZevValueType type, double value, const void* bytes, size_t byteCount)
{
    switch (type) {
    case eZevTypeByte:
    case eZevTypeShort:
    case eZevTypeInteger:
        // Saturates to 32 bits and then keeps the low bits that fit. 1e10 into an integer gives
        // INT32_MAX; 300.7 into a byte gives 44.
        StoreIntegerBits(destination, type, static_cast<uint64_t>(static_cast<int64_t>(TruncateTo32(value))));
        return true;
    case eZevTypeUByte:
    case eZevTypeUShort:
    case eZevTypeUInteger:
    case eZevTypeLongLong:
        // The 64-bit route keeps unsigned values above INT32_MAX: 3e9 into an unsigned integer
        // stays 3000000000, and -1.0 wraps to 4294967295.
        StoreIntegerBits(destination, type, static_cast<uint64_t>(TruncateTo64(value)));
        return true;
    // Needs its own truncation, because TruncateTo64 would stop at INT64_MAX.
    case eZevTypeULongLong: Store(destination, TruncateToU64(value)); return true;
    case eZevTypeHalfFloat:
        *static_cast<ZevHalfFloat*>(destination) = ZevHalfFloat(static_cast<float>(value));
        return true;
    case eZevTypeBool: Store<uint8_t>(destination, value != 0.0); return true; // NaN is true
    case eZevTypeFloat: Store(destination, static_cast<float>(value)); return true;
    case eZevTypeDouble: Store(destination, value); return true;
    case eZevTypeDouble2: FillComponents(destination, 2, value); return true;
    case eZevTypeDouble3: FillComponents(destination, 3, value); return true;
    case eZevTypeString: AssignText(destination, ZevString(value)); return true;
    case eZevTypeBlob: AssignBlob(destination, bytes, byteCount); return true;
    default: return false;
    }
}

// Half sources have no integer or bool destinations, unlike float and double.
bool ConvertHalf(void* destination, ZevValueType type, const void* source)
{
    const float value = static_cast<const ZevHalfFloat*>(source)->ToFloat();
    switch (type) {
    case eZevTypeHalfFloat:
        *static_cast<ZevHalfFloat*>(destination) = *static_cast<const ZevHalfFloat*>(source);
        return true;
    case eZevTypeFloat: Store(destination, value); return true;
    // Naming double widens the value first; with the deduced type only the four bytes of a float
    // would be written.
    case eZevTypeDouble: Store<double>(destination, value); return true;
    case eZevTypeDouble2: FillComponents(destination, 2, value); return true;
    case eZevTypeDouble3: FillComponents(destination, 3, value); return true;
    case eZevTypeString: AssignText(destination, ZevString(value)); return true;
    case eZevTypeBlob: AssignBlob(destination, source, sizeof(ZevHalfFloat)); return true;
    default: return false;
    }
}

// Two, three or four doubles, or the 16 of a matrix.
bool ConvertComponents(void* destination, ZevValueType type, const void* source, ZevValueType sourceType)
{
    // Gives 2, 3, 4 or 16, according to the source type.
    const int count = ZevValueTypeComponents(sourceType);
    const double* values = static_cast<const double*>(source);
    switch (type) {
    // A single double takes the first component, or the first element of a matrix.
    case eZevTypeDouble: Store(destination, values[0]); return true;
    case eZevTypeString: {
        ZevString text;
        // Writes at most four components, so the text of a matrix holds only its first four
        // elements.
        for (int i = 0; i < count && i < 4; ++i) {
            if (i > 0)
                text += ",";
            text += values[i];
        }
        AssignText(destination, text);
        return true;
    }
    // The blob holds the complete source, all 16 doubles for a matrix.
    case eZevTypeBlob: AssignBlob(destination, source, ZevValueTypeSize(sourceType)); return true;
    default: break;
    }
    if (type == sourceType) {
        std::memcpy(destination, source, ZevValueTypeSize(type));
        return true;
    }
    // Three into four keeps the fourth; four into three takes the first three.
    if ((sourceType == eZevTypeDouble3 && type == eZevTypeDouble4) ||
        (sourceType == eZevTypeDouble4 && type == eZevTypeDouble3)) {
        std::memcpy(destination, source, 3 * sizeof(double));
        return true;
    }
    // Other sizes do not mix: two doubles into three, or a matrix into four, is refused.
    return false;
}

bool ConvertText(void* destination, ZevValueType type, const ZevString& source)
{
    const char* text = source.Buffer();
    switch (type) {
    case eZevTypeByte:
    case eZevTypeUByte:
    case eZevTypeShort:
    case eZevTypeUShort:
    case eZevTypeInteger:
        // All of these read the text as a 32-bit signed number and then keep the low bits that
        // fit. "300" into an unsigned byte gives 44, and "3000000000" into an integer gives
        // 2147483647.
        StoreIntegerBits(destination, type, static_cast<uint64_t>(TextToSigned(text, INT32_MIN, INT32_MAX)));
        return true;
    // Read apart from the group above, so that "3000000000" keeps its value.
    case eZevTypeUInteger: Store(destination, static_cast<uint32_t>(TextToUnsigned(text, UINT32_MAX))); return true;
    case eZevTypeLongLong: Store(destination, TextToSigned(text, INT64_MIN, INT64_MAX)); return true;
    case eZevTypeULongLong: Store(destination, TextToUnsigned(text, UINT64_MAX)); return true;
    // The match is exact and case-sensitive. "True" and "1" store false, and the conversion still
    // reports success.
    case eZevTypeBool: Store<uint8_t>(destination, std::strcmp(text, "true") == 0); return true;
    case eZevTypeDouble: Store(destination, ZevTextToDouble(text)); return true;
    case eZevTypeString: AssignText(destination, source); return true;
    // The terminator is not included, so an empty text gives zero bytes.
    case eZevTypeBlob: AssignBlob(destination, text, std::strlen(text)); return true;
    // Here the result depends on the content and not just on the pair of types: it is whatever
    // FromString returns.
    case eZevTypeDateTime: return static_cast<ZevDateTime*>(destination)->FromString(text);
    default: return false;
    }
}

// A time converts to seconds, text, another time or a blob; integer and float destinations are
// refused.
bool ConvertTime(void* destination, ZevValueType type, const ZevTime& source)
{
    switch (type) {
    case eZevTypeDouble: Store(destination, source.GetSeconds()); return true;
    case eZevTypeString: {
        char text[128];
        source.GetTimeString(text, sizeof(text), 5, 0, eZevTimeDefaultProtocol);
        AssignText(destination, ZevString(text));
        return true;
    }
    case eZevTypeTime: *static_cast<ZevTime*>(destination) = source; return true;
    // Copies the object's bytes as they lie in memory.
    case eZevTypeBlob: AssignBlob(destination, &source, sizeof(ZevTime)); return true;
    default: return false;
    }
}

// Numbers come out in inches, whatever the unit of the distance: one foot gives 12. Text instead
// keeps the stored number followed by its own unit name.
bool ConvertDistance(void* destination, ZevValueType type, const ZevDistance& source)
{
    switch (type) {
    case eZevTypeHalfFloat:
        *static_cast<ZevHalfFloat*>(destination) = ZevHalfFloat(source.ValueInInches());
        return true;
    // The width written follows the return type of ValueInInches, which has to be float to fit
    // this destination.
    case eZevTypeFloat: Store(destination, source.ValueInInches()); return true;
    case eZevTypeDouble: Store<double>(destination, source.ValueInInches()); return true;
    case eZevTypeString: {
        ZevString text(static_cast<double>(source.GetValue()));
        text += " ";
        text += source.GetUnitName();
        AssignText(destination, text);
        return true;
    }
    case eZevTypeDistance: *static_cast<ZevDistance*>(destination) = source; return true;
    default: return false;
    }
}

// Widens the value and picks the permitted destinations. The result keeps a pointer to the source
// for blobs, so the source must outlive it.
IntegerSource MakeIntegerSource(const void* source, ZevValueType type)
{
    constexpr uint32_t kAllIntegers = kNarrowIntegers | kWideIntegers;
    switch (type) {
    case eZevTypeByte:
        // The cast through int64_t extends the sign; the later cast to uint64_t keeps those bits.
        return {kAllIntegers | kScalarTargets, static_cast<uint64_t>(static_cast<int64_t>(Load<int8_t>(source))), false,
                source, 1, nullptr};
    case eZevTypeUByte: return {kAllIntegers | kScalarTargets, Load<uint8_t>(source), true, source, 1, nullptr};
    case eZevTypeShort:
        // A short may not go into either byte type.
        return {(kAllIntegers & ~(Bit(eZevTypeByte) | Bit(eZevTypeUByte))) | kScalarTargets,
                static_cast<uint64_t>(static_cast<int64_t>(Load<int16_t>(source))), false, source, 2, nullptr};
    case eZevTypeUShort:
        // An unsigned short may not go into a signed short or either byte type.
        return {Bit(eZevTypeUShort) | kWideIntegers | kScalarTargets, Load<uint16_t>(source), true, source, 2, nullptr};
    case eZevTypeInteger:
        // Unlike the short types, a 32-bit integer may go into the narrow ones, where its high
        // bits are dropped. Enum codes arrive here too and follow the same rule.
        return {kAllIntegers | kScalarTargets, static_cast<uint64_t>(static_cast<int64_t>(Load<int32_t>(source))),
                false, source, 4, nullptr};
    case eZevTypeUInteger: return {kWideIntegers | kScalarTargets, Load<uint32_t>(source), true, source, 4, nullptr};
    case eZevTypeLongLong:
        // Float is left out for 64-bit sources, while half and double stay permitted.
        return {kWideIntegers | (kScalarTargets & ~Bit(eZevTypeFloat)), static_cast<uint64_t>(Load<int64_t>(source)),
                false, source, 8, nullptr};
    case eZevTypeULongLong:
        return {kWideIntegers | (kScalarTargets & ~Bit(eZevTypeFloat)), Load<uint64_t>(source), true, source, 8,
                nullptr};
    // Only bool can get here, since ZevValueConvert calls this for integer types and bool alone.
    default: { // bool
        // Any nonzero byte counts as true and becomes 1, so a stored 5 converts to the number 1.
        const bool on = Load<uint8_t>(source) != 0;
        return {kAllIntegers | kScalarTargets, on ? 1u : 0u, true, source, 1, on ? "true" : "false"};
    }
    }
}

} // namespace

bool ZevValueConvert(void* destination, ZevValueType destinationType, const void* source, ZevValueType sourceType)
{
    if (!destination || !source)
        return false;
    // Most reads and writes keep the type: copied as the conversions below
    // would copy them, without their dispatch.
    if (destinationType == sourceType) {
        switch (sourceType) {
        // Not a plain copy: a nonzero byte is stored as 1, just as ConvertInteger does it.
        case eZevTypeBool: Store<uint8_t>(destination, Load<uint8_t>(source) != 0); return true;
        case eZevTypeInteger:
        case eZevTypeDouble:
        case eZevTypeDouble2:
        case eZevTypeDouble3:
        case eZevTypeDouble4:
        case eZevTypeDouble4x4: std::memcpy(destination, source, ZevValueTypeSize(sourceType)); return true;
        // Remaining types, such as text and blob, need assignment or are refused, so they go on to
        // the dispatch below.
        default: break;
        }
    }
    const ZevValueType to = AsStoredType(destinationType);
    const ZevValueType from = AsStoredType(sourceType);
    if (to < eZevTypeUndefined || to > eZevTypeDateTime || from < eZevTypeUndefined || from > eZevTypeDateTime)
        return false;

    // Handled before the switch, which therefore has no integer or bool cases.
    if (IsIntegerType(from) || from == eZevTypeBool)
        return ConvertInteger(destination, to, MakeIntegerSource(source, from));

    switch (from) {
    case eZevTypeHalfFloat: return ConvertHalf(destination, to, source);
    // Widening float to double is exact, so both share ConvertReal; the size passed keeps a blob
    // at four bytes.
    case eZevTypeFloat: return ConvertReal(destination, to, Load<float>(source), source, sizeof(float));
    case eZevTypeDouble: return ConvertReal(destination, to, Load<double>(source), source, sizeof(double));
    case eZevTypeDouble2:
    case eZevTypeDouble3:
    case eZevTypeDouble4:
    case eZevTypeDouble4x4: return ConvertComponents(destination, to, source, from);
    case eZevTypeString: return ConvertText(destination, to, *static_cast<const ZevString*>(source));
    case eZevTypeTime: return ConvertTime(destination, to, *static_cast<const ZevTime*>(source));
    case eZevTypeBlob:
        if (to == eZevTypeString) {
            // A fixed text stands for the blob; its bytes are not shown.
            AssignText(destination, ZevString("<blob>"));
            return true;
        }
        if (to == eZevTypeBlob) {
            *static_cast<ZevBlob*>(destination) = *static_cast<const ZevBlob*>(source);
            return true;
        }
        // A blob is not read back into numbers or other types.
        return false;
    case eZevTypeDistance: return ConvertDistance(destination, to, *static_cast<const ZevDistance*>(source));
    case eZevTypeDateTime:
        if (to == eZevTypeString) {
            AssignText(destination, static_cast<const ZevDateTime*>(source)->ToString());
            return true;
        }
        if (to == eZevTypeDateTime) {
            *static_cast<ZevDateTime*>(destination) = *static_cast<const ZevDateTime*>(source);
            return true;
        }
        return false;
    default: return false; // undefined, references, unknown codes
    }
}
