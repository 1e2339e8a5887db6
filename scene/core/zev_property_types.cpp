/*
 * Gives each property value type its storage: a size table and the construct, destroy and compare
 * functions that switch on a ZevValueType, followed by classes stored that way (half float, blob,
 * date-time, distance) and ZevColor. InfoOf is the base: a size of 0 means the type has no
 * storage, and ZevValueTypeNew and ZevScratchValue stop on it. Storage from ZevValueTypeNew goes
 * back through ZevValueTypeDelete with the same type, while storage the caller owns pairs
 * Construct with Destruct. Blob copies share their bytes by a count, so writers go through
 * GetWritableData.
 */
#include "scene/core/zev_property_types.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_time.h"

// InfoOf returns these sizes as literals and ZevValueTypeNew allocates by them, so a changed
// layout must fail the build here rather than overrun its storage.
static_assert(sizeof(ZevHalfFloat) == 2);
static_assert(sizeof(ZevString) == 8);
static_assert(sizeof(ZevTime) == 8);
static_assert(sizeof(ZevBlob) == 24);
static_assert(sizeof(ZevDistance) == 24);
static_assert(sizeof(ZevDateTime) == 10);

namespace {

struct TypeInfo {
    size_t size;
    int components;
};

TypeInfo InfoOf(ZevValueType type)
{
    switch (type) {
    case eZevTypeByte:
    case eZevTypeUByte:
    case eZevTypeBool: return {1, 1};
    case eZevTypeShort:
    case eZevTypeUShort:
    case eZevTypeHalfFloat: return {2, 1};
    case eZevTypeUInteger:
    case eZevTypeInteger:
    case eZevTypeFloat:
    case eZevTypeEnum:
    case eZevTypeEnumList: return {4, 1};
    case eZevTypeLongLong:
    case eZevTypeULongLong:
    case eZevTypeDouble: return {8, 1};
    case eZevTypeDouble2: return {16, 2};
    case eZevTypeDouble3: return {24, 3};
    case eZevTypeDouble4: return {32, 4};
    case eZevTypeDouble4x4: return {128, 16};
    case eZevTypeString:
    case eZevTypeTime:
    case eZevTypeReference: return {8, 0};
    case eZevTypeBlob:
    case eZevTypeDistance: return {24, 0};
    case eZevTypeDateTime: return {10, 0};
    default: return {0, 0};
    }
}

template <typename T>
bool SameBytes(const void* a, const void* b)
{
    return std::memcmp(a, b, sizeof(T)) == 0;
}

// memcpy removes any alignment need, and == on the copies makes -0.0 equal 0.0 and NaN differ from
// itself, which a byte compare would not.
template <typename T>
bool SameValue(const void* a, const void* b)
{
    T x, y;
    std::memcpy(&x, a, sizeof(T));
    std::memcpy(&y, b, sizeof(T));
    return x == y;
}

bool SameComponents(const void* a, const void* b, int count)
{
    const double* x = static_cast<const double*>(a);
    const double* y = static_cast<const double*>(b);
    for (int i = 0; i < count; ++i) {
        if (!(x[i] == y[i]))
            return false;
    }
    return true;
}

double ClampUnit(double value)
{
    if (value < 0.0)
        return 0.0;
    if (value > 1.0)
        return 1.0;
    return value; // NaN passes through unchanged
}

bool EqualsNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    // The loop ends with the shorter text, so equality needs both to be at their end: "in" against
    // "inch" stops with 'c' left over and fails.
    return *a == *b;
}

// Scales are centimetres per unit. Matching ignores case, so two units in the table must not
// differ only in case. A null or unknown name falls back to 1.0, a centimetre.
double ScaleOfUnitName(const char* name)
{
    struct UnitName {
        const char* name;
        double scale;
    };
    static constexpr UnitName kNames[] = {
        {"mm", 0.1},        {"millimeter", 0.1},      {"millimetre", 0.1},      {"millimeters", 0.1},
        {"millimetres", 0.1}, {"cm", 1.0},            {"centimeter", 1.0},      {"centimetre", 1.0},
        {"centimeters", 1.0}, {"centimetres", 1.0},   {"dm", 10.0},             {"decimeter", 10.0},
        {"decimetre", 10.0},  {"decimeters", 10.0},   {"decimetres", 10.0},     {"m", 100.0},
        {"meter", 100.0},     {"metre", 100.0},       {"meters", 100.0},        {"metres", 100.0},
        {"km", 100000.0},     {"kilometer", 100000.0}, {"kilometre", 100000.0}, {"kilometers", 100000.0},
        {"kilometres", 100000.0}, {"in", 2.54},       {"inch", 2.54},           {"inches", 2.54},
        {"\"", 2.54},         {"ft", 30.48},          {"foot", 30.48},          {"feet", 30.48},
        {"'", 30.48},         {"yd", 91.44},          {"yard", 91.44},          {"yards", 91.44},
        {"mi", 160934.4},     {"mile", 160934.4},     {"miles", 160934.4},
    };
    if (!name)
        return 1.0;
    for (const UnitName& entry : kNames) {
        if (EqualsNoCase(name, entry.name))
            return entry.scale;
    }
    return 1.0;
}

// One number of the date-time text, read the way scanf's "%d" reads it:
// leading white space, an optional sign, then digits.
bool ReadNumber(const char*& p, long long& value)
{
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    long long magnitude = 0;
    // Digits past the cap are consumed but not added: 12345678901 gives 1234567890, and p still
    // ends after the whole run, where the separator is expected.
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Anything this long is out of range for every field anyway.
        if (magnitude < 1000000000LL)
            magnitude = magnitude * 10 + (*p - '0');
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

} // namespace

// ---- value-type operations ----

size_t ZevValueTypeSize(ZevValueType type) { return InfoOf(type).size; }

int ZevValueTypeComponents(ZevValueType type) { return InfoOf(type).components; }

void* ZevValueTypeNew(ZevValueType type)
{
    const size_t size = ZevValueTypeSize(type);
    if (size == 0)
        return nullptr;
    void* storage = ZevMalloc(size);
    if (!storage)
        return nullptr;
    return ZevValueTypeConstruct(type, storage);
}

// storage must hold at least ZevValueTypeSize(type) bytes. Types with a case run their
// constructor, a reference starts as null, and the rest, such as integers and enums, are filled
// with zeros.
void* ZevValueTypeConstruct(ZevValueType type, void* storage)
{
    switch (type) {
    case eZevTypeHalfFloat: return new (storage) ZevHalfFloat();
    case eZevTypeDouble2: return new (storage) ZevDouble2();
    case eZevTypeDouble3: return new (storage) ZevDouble3();
    case eZevTypeDouble4: return new (storage) ZevDouble4();
    case eZevTypeDouble4x4: return new (storage) ZevDouble4x4();
    case eZevTypeString: return new (storage) ZevString();
    case eZevTypeTime: return new (storage) ZevTime();
    case eZevTypeReference: return new (storage) void*(nullptr);
    case eZevTypeBlob: return new (storage) ZevBlob();
    case eZevTypeDistance: return new (storage) ZevDistance();
    case eZevTypeDateTime: return new (storage) ZevDateTime();
    default: std::memset(storage, 0, ZevValueTypeSize(type)); return storage;
    }
}

namespace {

bool HasStorage(ZevValueType type)
{
    // Lets through eZevTypeEnumList and the types above eZevTypeUndefined up to eZevTypeDateTime.
    // The enum list is named apart so that the test against eZevTypeUndefined cannot shut it out.
    return !(type < eZevTypeEnumList || type > eZevTypeDateTime || (type <= eZevTypeUndefined && type != eZevTypeEnumList));
}

} // namespace

void ZevValueTypeDestruct(ZevValueType type, void* storage)
{
    if (!storage || !HasStorage(type))
        return;
    switch (type) {
    case eZevTypeString: static_cast<ZevString*>(storage)->~ZevString(); break;
    case eZevTypeBlob: static_cast<ZevBlob*>(storage)->~ZevBlob(); break;
    case eZevTypeDistance: static_cast<ZevDistance*>(storage)->~ZevDistance(); break;
    case eZevTypeDouble4x4: static_cast<ZevDouble4x4*>(storage)->~ZevDouble4x4(); break;
    default: break;
    }
}

// False means that the type has no storage, and the pointer is then left unfreed; null for a type
// with storage counts as done.
bool ZevValueTypeDelete(ZevValueType type, void* storage)
{
    if (!HasStorage(type))
        return false;
    if (!storage)
        return true;
    ZevValueTypeDestruct(type, storage);
    ZevFree(storage);
    return true;
}

ZevScratchValue::ZevScratchValue(ZevValueType type) : mType(type)
{
    const size_t size = ZevValueTypeSize(type);
    if (size == 0)
        return;
    // Small types live in mInline and skip the heap. For a type of size 0 mStorage keeps its
    // initial value, which is why users test Get() first.
    if (size <= sizeof(mInline))
        mStorage = ZevValueTypeConstruct(type, mInline);
    else
        mStorage = ZevValueTypeNew(type);
}

ZevScratchValue::~ZevScratchValue()
{
    // The address tells the two cases apart: inline bytes are only destructed, since ZevFree must
    // not be given memory that did not come from ZevMalloc.
    if (mStorage == static_cast<void*>(mInline))
        ZevValueTypeDestruct(mType, mStorage);
    else
        ZevValueTypeDelete(mType, mStorage);
}

// Both pointers must hold the named type; no conversion happens here. Null is never equal, not
// even to null.
bool ZevValueTypeEqual(const void* a, const void* b, ZevValueType type)
{
    if (!a || !b)
        return false;
    switch (type) {
    case eZevTypeByte:
    case eZevTypeUByte:
    case eZevTypeBool: return SameBytes<uint8_t>(a, b);
    case eZevTypeShort:
    case eZevTypeUShort:
    // Half floats are compared as bits, unlike float and double, so minus zero (0x8000) differs
    // from zero (0x0000).
    case eZevTypeHalfFloat: return SameBytes<uint16_t>(a, b);
    case eZevTypeUInteger:
    case eZevTypeInteger:
    case eZevTypeEnum:
    case eZevTypeEnumList: return SameBytes<uint32_t>(a, b);
    case eZevTypeLongLong:
    case eZevTypeULongLong:
    case eZevTypeTime: return SameBytes<uint64_t>(a, b);
    case eZevTypeFloat: return SameValue<float>(a, b);
    case eZevTypeDouble: return SameValue<double>(a, b);
    case eZevTypeDouble2:
    case eZevTypeDouble3:
    case eZevTypeDouble4:
    case eZevTypeDouble4x4: return SameComponents(a, b, ZevValueTypeComponents(type));
    case eZevTypeString: return *static_cast<const ZevString*>(a) == *static_cast<const ZevString*>(b);
    case eZevTypeBlob: return *static_cast<const ZevBlob*>(a) == *static_cast<const ZevBlob*>(b);
    case eZevTypeDistance: return *static_cast<const ZevDistance*>(a) == *static_cast<const ZevDistance*>(b);
    case eZevTypeDateTime: return *static_cast<const ZevDateTime*>(a) == *static_cast<const ZevDateTime*>(b);
    default: return false;
    }
}

// ---- ZevColor ----

ZevColor::ZevColor() : mData{1.0, 1.0, 1.0, 1.0} {}

ZevColor::ZevColor(double red, double green, double blue, double alpha) { Set(red, green, blue, alpha); }

ZevColor::ZevColor(const ZevDouble3& rgb, double alpha) { Set(rgb[0], rgb[1], rgb[2], alpha); }

ZevColor::ZevColor(const ZevDouble4& rgba) { Set(rgba[0], rgba[1], rgba[2], rgba[3]); }

// The constructors with arguments and the assignment come through here, so their channels end up
// within 0 to 1 unless NaN: 1.5 becomes 1.0 and -0.2 becomes 0.0.
void ZevColor::Set(double red, double green, double blue, double alpha)
{
    mData[0] = ClampUnit(red);
    mData[1] = ClampUnit(green);
    mData[2] = ClampUnit(blue);
    mData[3] = ClampUnit(alpha);
}

ZevColor& ZevColor::operator=(const ZevDouble3& rgb)
{
    Set(rgb[0], rgb[1], rgb[2], mData[3]);
    return *this;
}

bool ZevColor::IsValid() const
{
    for (double value : mData) {
        // Written as a negated range test so that NaN, which ClampUnit lets through, is rejected.
        if (!(value >= 0.0 && value <= 1.0))
            return false;
    }
    return true;
}

bool ZevColor::operator==(const ZevColor& other) const
{
    for (int i = 0; i < 4; ++i) {
        if (std::fabs(mData[i] - other.mData[i]) > 1e-6)
            return false;
    }
    return true;
}

bool ZevColor::operator!=(const ZevColor& other) const { return !(*this == other); }

// ---- ZevHalfFloat ----

ZevHalfFloat::ZevHalfFloat(float value)
{
    // A float has 8 exponent bits biased by 127 and 23 fraction bits, a half has 5 biased by 15
    // and 10. Rebiasing therefore subtracts 112, and dropping 13 fraction bits cuts towards zero
    // instead of rounding.
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    const uint32_t fraction = bits & 0x7FFFFFu;

    if (exponent >= 143) { // 65536 and above, infinity, NaN
        const bool isNaN = exponent == 255 && fraction != 0;
        mBits = static_cast<uint16_t>(sign | 0x7C00u | (isNaN ? 0x3FFu : 0u));
    } else if (exponent > 112) {
        // 1.0f has exponent 127 and fraction 0, so (127 - 112) << 10 gives 0x3C00. 65535.0f has
        // exponent 142 and its top ten fraction bits set, which gives 0x7BFF, or 65504.
        mBits = static_cast<uint16_t>(sign | ((exponent - 112) << 10) | (fraction >> 13));
    } else {
        // Below the smallest normal half, the implicit leading 1 is put back and the whole
        // fraction is shifted down. 2^-15 has exponent 112, so 0x800000 >> 14 gives 0x200, which
        // is 512 steps of 2^-24.
        const uint32_t shift = 126 - exponent;
        // From a shift of 24 on no bit would be left; the test also keeps the shift below 32,
        // where it would be undefined for a 32-bit value.
        const uint32_t subnormal = shift >= 24 ? 0u : ((fraction | 0x800000u) >> shift);
        mBits = static_cast<uint16_t>(sign | subnormal);
    }
}

ZevHalfFloat ZevHalfFloat::FromBits(uint16_t bits)
{
    ZevHalfFloat half;
    half.mBits = bits;
    return half;
}

float ZevHalfFloat::ToFloat() const
{
    const uint32_t sign = static_cast<uint32_t>(mBits & 0x8000u) << 16;
    const uint32_t exponent = (mBits >> 10) & 0x1Fu;
    uint32_t fraction = mBits & 0x3FFu;

    uint32_t bits;
    if (exponent == 31) {
        bits = sign | (fraction != 0 ? 0x7FFFFFFFu : 0x7F800000u);
    } else if (exponent > 0) {
        bits = sign | ((exponent + 112) << 23) | (fraction << 13);
    } else if (fraction == 0) {
        bits = sign;
    } else {
        // A subnormal half is a normal float, so the fraction is shifted until its leading 1
        // reaches bit 10, and the exponent drops by one for each step. 0x200 takes one shift and
        // ends at exponent 112, which is 2^-15 again.
        uint32_t floatExponent = 113;
        while ((fraction & 0x400u) == 0) {
            fraction <<= 1;
            --floatExponent;
        }
        bits = sign | (floatExponent << 23) | ((fraction & 0x3FFu) << 13);
    }
    return std::bit_cast<float>(bits);
}

// ---- ZevBlob ----

ZevBlob::ZevBlob(int size)
{
    if (size <= 0)
        return;
    // The count and the bytes are allocated apart but kept or dropped together, so a non-null
    // mRefCount means that the data is there too. A failed allocation leaves an empty blob, the
    // same state as a size of 0 or less.
    mRefCount = static_cast<int*>(ZevMalloc(sizeof(int)));
    mData = static_cast<char*>(ZevMalloc(static_cast<size_t>(size)));
    if (!mRefCount || !mData) {
        ZevFree(mRefCount);
        ZevFree(mData);
        mRefCount = nullptr;
        mData = nullptr;
        return;
    }
    *mRefCount = 1;
    mSize = size;
}

ZevBlob::ZevBlob(const void* data, int size) { Assign(data, size); }

ZevBlob::ZevBlob(const ZevBlob& other) : mRefCount(other.mRefCount), mData(other.mData), mSize(other.mSize)
{
    if (mRefCount)
        ++*mRefCount;
}

ZevBlob& ZevBlob::operator=(const ZevBlob& other)
{
    if (this == &other)
        return *this;
    // Take the new share before dropping the old one: both may be the same bytes.
    if (other.mRefCount)
        ++*other.mRefCount;
    Reset();
    mRefCount = other.mRefCount;
    mData = other.mData;
    mSize = other.mSize;
    return *this;
}

ZevBlob::~ZevBlob() { Reset(); }

void ZevBlob::Assign(const void* data, int size)
{
    // Copy before releasing: the source may be this blob's own bytes.
    ZevBlob copy(data ? size : 0);
    if (copy.mData)
        std::memcpy(copy.mData, data, static_cast<size_t>(size));
    *this = copy;
}

// Detaches from the other copies before writing: with a count of 2, Assign gives this blob private
// bytes with a count of 1, and the old count drops to 1. A copy made after this call shares the
// bytes again, so fetch the pointer anew for each round of writes.
void* ZevBlob::GetWritableData()
{
    if (mRefCount && *mRefCount > 1)
        Assign(mData, mSize);
    return mData;
}

void ZevBlob::Reset()
{
    if (mRefCount && --*mRefCount == 0) {
        ZevFree(mData);
        ZevFree(mRefCount);
    }
    // Cleared even while other copies still hold the bytes, so that a second Reset or the
    // destructor cannot lower the count twice.
    mRefCount = nullptr;
    mData = nullptr;
    mSize = 0;
}

bool ZevBlob::operator==(const ZevBlob& other) const
{
    return mSize == other.mSize && (mSize == 0 || std::memcmp(mData, other.mData, static_cast<size_t>(mSize)) == 0);
}

bool ZevBlob::operator!=(const ZevBlob& other) const { return !(*this == other); }

// ---- ZevDateTime ----

ZevDateTime::ZevDateTime(int day, int month, int year, int hour, int minute, int second, int millisecond)
{
    // Checked before narrowing, so month 257 cannot wrap into a valid 1.
    if (IsValid(day, month, year, hour, minute, second, millisecond))
        Store(day, month, year, hour, minute, second, millisecond);
}

// Takes long long so that parsed numbers can be checked before they are narrowed. Each field is
// tested alone: day 31 passes in any month.
bool ZevDateTime::IsValid(long long day, long long month, long long year, long long hour, long long minute,
                          long long second, long long millisecond)
{
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 0 && year <= INT16_MAX && hour >= 0 &&
           hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 && millisecond >= 0 &&
           millisecond <= 999;
}

// Narrows without checking, so callers must have passed the same values through IsValid first.
void ZevDateTime::Store(int day, int month, int year, int hour, int minute, int second, int millisecond)
{
    mDay = static_cast<uint8_t>(day);
    mMonth = static_cast<uint8_t>(month);
    mYear = static_cast<int16_t>(year);
    mHour = static_cast<uint8_t>(hour);
    mMinute = static_cast<uint8_t>(minute);
    mSecond = static_cast<uint8_t>(second);
    mMillisecond = static_cast<uint16_t>(millisecond);
}

// The date is checked together with the time already held, and a failure clears both, not just the
// date. SetTime mirrors this.
bool ZevDateTime::SetDate(int day, int month, int year)
{
    if (IsValid(day, month, year, mHour, mMinute, mSecond, mMillisecond))
        Store(day, month, year, mHour, mMinute, mSecond, mMillisecond);
    else
        Clear();
    return IsValid();
}

bool ZevDateTime::SetTime(int hour, int minute, int second, int millisecond)
{
    if (IsValid(mDay, mMonth, mYear, hour, minute, second, millisecond))
        Store(mDay, mMonth, mYear, hour, minute, second, millisecond);
    else
        Clear();
    return IsValid();
}

void ZevDateTime::Clear() { *this = ZevDateTime(); }

bool ZevDateTime::IsValid() const { return IsValid(mDay, mMonth, mYear, mHour, mMinute, mSecond, mMillisecond); }

ZevString ZevDateTime::ToString() const
{
    if (!IsValid())
        return ZevString();
    char text[40]; // room for any field values, so nothing is cut
    snprintf(text, sizeof(text), "%02d/%02d/%04d %02d:%02d:%02d.%03d", mDay, mMonth, mYear, mHour, mMinute,
             mSecond, mMillisecond);
    return ZevString(text);
}

// Nothing is stored before all seven fields pass, so unlike SetDate a failure leaves the object
// unchanged. The last field is a plain count of milliseconds: "05/03/2024 07:08:09.5" is day 5,
// month 3, and ends with 5 ms, not 500.
bool ZevDateTime::FromString(const char* text)
{
    if (!text)
        return false;
    // Field, then the separator that must follow it (' ' matches any run of
    // white space, as in scanf); trailing text is ignored.
    static constexpr char kSeparators[7] = {'/', '/', ' ', ':', ':', '.', '\0'};
    long long fields[7];
    const char* p = text;
    for (int i = 0; i < 7; ++i) {
        if (!ReadNumber(p, fields[i]))
            return false;
        if (kSeparators[i] == ' ') {
            while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
                ++p;
        } else if (kSeparators[i] != '\0') {
            // The separator must follow the digits directly; white space is skipped only before a
            // number.
            if (*p != kSeparators[i])
                return false;
            ++p;
        }
    }
    if (!IsValid(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]))
        return false;
    Store(static_cast<int>(fields[0]), static_cast<int>(fields[1]), static_cast<int>(fields[2]),
          static_cast<int>(fields[3]), static_cast<int>(fields[4]), static_cast<int>(fields[5]),
          static_cast<int>(fields[6]));
    return true;
}

ZevDateTime ZevDateTime::CurrentUtc()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    // tm counts months from 0 and years from 1900, and the nanoseconds are cut down to whole
    // milliseconds. A leap second of 60 would fail IsValid and leave the default state, so it is
    // held at 59.
    return ZevDateTime(utc.tm_mday, utc.tm_mon + 1, utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                       utc.tm_sec > 59 ? 59 : utc.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
}

bool ZevDateTime::operator==(const ZevDateTime& other) const
{
    // Compared field by field rather than with memcmp, so that any padding within the 10 bytes
    // cannot matter.
    return mMillisecond == other.mMillisecond && mYear == other.mYear && mMonth == other.mMonth &&
           mDay == other.mDay && mHour == other.mHour && mMinute == other.mMinute && mSecond == other.mSecond;
}

bool ZevDateTime::operator!=(const ZevDateTime& other) const { return !(*this == other); }

// ---- ZevDistance ----

ZevDistance::ZevDistance(float value, const ZevSystemUnit& unit) : mValue(value), mUnit(unit) {}

// Only the scale is passed on, not the name: "feet" and "FT" both give 30.48, and an unknown name
// counts as centimetres.
ZevDistance::ZevDistance(float value, const char* unitName)
    : mValue(value), mUnit(ScaleOfUnitName(unitName), 1.0)
{
}

ZevString ZevDistance::GetUnitName() const { return mUnit.GetUnitName(true); }

float ZevDistance::ValueInInches() const { return ValueAs(ZevSystemUnit(2.54, 1.0)); }

float ZevDistance::ValueAs(const ZevSystemUnit& unit) const
{
    return static_cast<float>(mValue * mUnit.GetConversionFactorTo(unit));
}

bool ZevDistance::operator==(const ZevDistance& other) const
{
    // No unit conversion takes place: 12 inches and 1 foot are different because 12 is not 1.
    return mValue == other.mValue && mUnit == other.mUnit;
}

bool ZevDistance::operator!=(const ZevDistance& other) const { return !(*this == other); }
