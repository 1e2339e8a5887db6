/*
 * Stores one typed array in untyped memory and converts its elements between the stored type and
 * the number type a caller asks for. Allocate sets the type and dimensions first, since the byte
 * count is computed from them. The ownership bits tell Release which pointers to free, so a row
 * made by GetRow can point into its parent's memory. Getters without an index read element 0, and
 * the two SetFrom methods write only element 0.
 */
#include "scene/formats/motion/zev_c3d_value.h"

#include "scene/core/zev_alloc.h"

#include <cstdint>
#include <cstring>

namespace {

// Real codes carry both bits of 0xA0000000, while signed integers such as eInt16 (0x80000002)
// carry only the higher one, so the whole mask must be compared.
bool IsC3dRealType(uint32_t type) { return (type & 0xA0000000u) == 0xA0000000u; }
bool IsC3dSignedType(uint32_t type) { return (type & 0x80000000u) != 0 && !IsC3dRealType(type); }

// Out-of-range reals (and NaN) saturate instead of overflowing the cast.
int64_t C3dRealToInt64(double value)
{
    if (!(value == value))
        return 0;
    // The literal rounds to 2^63 as a double, the first value the cast cannot hold, so the test
    // needs >=.
    if (value >= 9223372036854775807.0)
        return INT64_MAX;
    if (value <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(value);
}

} // namespace

ZevC3dValue::~ZevC3dValue() { Release(); }

void ZevC3dValue::Release()
{
    if (ownership & eOwnsData)
        ZevFree(data);
    if (ownership & eOwnsDimensions)
        ZevFree(dimensions);
    data = nullptr;
    dimensions = nullptr;
    dimensionCount = 0;
    ownership = 0;
}

// newDimensions must not point at this value's own array, because Release frees that before the
// copy.
void ZevC3dValue::Allocate(uint32_t newType, const int32_t* newDimensions, int count)
{
    Release();
    type = newType;
    dimensionCount = count;
    dimensions = static_cast<int32_t*>(ZevMalloc(sizeof(int32_t) * static_cast<size_t>(count + 1)));
    for (int i = 0; i < count; ++i)
        dimensions[i] = newDimensions[i];
    // The extra entry past the count closes rows too: {5, 3} is stored as 5, 3, 1, and a row of it
    // sees 3, 1.
    dimensions[count] = 1;
    ownership = eOwnsDimensions;
    const int64_t elements = GetElementCount();
    const int64_t size = GetElementSize();
    // A saturated count is no size to allocate.
    const int64_t bytes = size > 0 && elements < INT64_MAX / size ? elements * size : 0;
    if (bytes > 0) {
        data = ZevCalloc(static_cast<size_t>(bytes), 1);
        ownership |= eOwnsData;
    }
}

int64_t ZevC3dValue::GetElementCount() const
{
    if (!dimensions || dimensionCount <= 0)
        return 0;
    // A zero dimension empties the value whatever the others hold; the
    // product of the rest saturates rather than overflows.
    for (int i = 0; i < dimensionCount; ++i) {
        if (dimensions[i] <= 0)
            return 0;
    }
    int64_t count = 1;
    for (int i = 0; i < dimensionCount; ++i) {
        // Dividing first detects an overflow before it happens; every dimension is above 0 by now,
        // so the division is valid.
        if (count > INT64_MAX / dimensions[i])
            return INT64_MAX;
        count *= dimensions[i];
    }
    return count;
}

int ZevC3dValue::GetDimension(int index) const
{
    return dimensions && index >= 0 && index < dimensionCount ? dimensions[index] : 0;
}

// The row borrows this value's memory and is valid only until this value is released or allocated
// again. It must be a different object, since it is released before it is filled.
bool ZevC3dValue::GetRow(ZevC3dValue& row, int index) const
{
    if (dimensionCount < 2 || !data || index < 0 || index >= dimensions[0])
        return false;
    row.Release();
    row.type = type;
    // With 5 texts of 8 characters, row 2 starts at byte 1 * 8 * 2 = 16.
    row.data = static_cast<char*>(data) + static_cast<int64_t>(GetElementSize()) * dimensions[1] * index;
    row.dimensions = dimensions + 1;
    row.dimensionCount = dimensionCount - 1;
    row.ownership = 0;
    return true;
}

const char* ZevC3dValue::GetText() const { return type == eText ? static_cast<const char*>(data) : nullptr; }

// count must not exceed the bytes held, as it is not compared with the element count. "AB" with
// count 4 becomes 'A', 'B' and two spaces; a null text gives only spaces, and no terminator is
// written.
void ZevC3dValue::SetText(const char* text, int count)
{
    if (type != eText || !data)
        return;
    char* target = static_cast<char*>(data);
    int i = 0;
    for (; text && i < count && static_cast<signed char>(text[i]) >= 2; ++i)
        target[i] = text[i];
    for (; i < count; ++i)
        target[i] = ' ';
}

int64_t ZevC3dValue::ElementAsInt64(int64_t index) const
{
    if (!data || index < 0 || index >= GetElementCount())
        return 0;
    const char* element = static_cast<const char*>(data) + index * GetElementSize();
    switch (type) {
    case eReal: {
        float value;
        std::memcpy(&value, element, sizeof(value));
        return C3dRealToInt64(value);
    }
    case eDouble: {
        double value;
        std::memcpy(&value, element, sizeof(value));
        return C3dRealToInt64(value);
    }
    default: break;
    }
    switch (GetElementSize()) {
    // Text counts as signed: the byte 0xFF gives -1 as eText or eInt8 but 255 as eByte.
    case 1: return IsC3dSignedType(type) || type == eText ? static_cast<int8_t>(*element) : static_cast<uint8_t>(*element);
    case 2: {
        uint16_t value;
        std::memcpy(&value, element, sizeof(value));
        return IsC3dSignedType(type) ? static_cast<int16_t>(value) : value;
    }
    case 4: {
        uint32_t value;
        std::memcpy(&value, element, sizeof(value));
        return IsC3dSignedType(type) ? static_cast<int32_t>(value) : value;
    }
    case 8: {
        int64_t value;
        std::memcpy(&value, element, sizeof(value));
        // An eUInt64 above INT64_MAX comes out negative here, so ElementAsDouble and GetAsUInt64
        // handle that type themselves.
        return value;
    }
    default: return 0;
    }
}

double ZevC3dValue::ElementAsDouble(int64_t index) const
{
    if (!data || index < 0 || index >= GetElementCount())
        return 0.0;
    const char* element = static_cast<const char*>(data) + index * GetElementSize();
    if (type == eReal) {
        float value;
        std::memcpy(&value, element, sizeof(value));
        return value;
    }
    if (type == eDouble) {
        double value;
        std::memcpy(&value, element, sizeof(value));
        return value;
    }
    if (type == eUInt64) {
        uint64_t value;
        std::memcpy(&value, element, sizeof(value));
        return static_cast<double>(value);
    }
    return static_cast<double>(ElementAsInt64(index));
}

// Keeps only the low bits: 300 becomes 44 and -1 becomes 255.
uint8_t ZevC3dValue::GetAsUInt8() const { return static_cast<uint8_t>(ElementAsInt64(0)); }
uint16_t ZevC3dValue::GetAsUInt16() const { return static_cast<uint16_t>(ElementAsInt64(0)); }
uint32_t ZevC3dValue::GetAsUInt32() const { return static_cast<uint32_t>(ElementAsInt64(0)); }

uint64_t ZevC3dValue::GetAsUInt64() const
{
    if (type == eUInt64 && data) {
        uint64_t value;
        std::memcpy(&value, data, sizeof(value));
        return value;
    }
    if (IsC3dRealType(type)) {
        const double value = ElementAsDouble(0);
        if (value >= 18446744073709551615.0)
            return UINT64_MAX;
        // Values from 2^63 up to 2^64 need the direct cast, since C3dRealToInt64 would cap them.
        // Negative ones wrap through int64_t, so -1.0 gives UINT64_MAX.
        return value >= 9223372036854775808.0 ? static_cast<uint64_t>(value)
                                              : static_cast<uint64_t>(C3dRealToInt64(value));
    }
    return static_cast<uint64_t>(ElementAsInt64(0));
}

int64_t ZevC3dValue::SetFromInt64(int64_t value)
{
    if (IsC3dRealType(type))
        return C3dRealToInt64(SetFromDouble(static_cast<double>(value)));
    if (!data)
        return 0;
    switch (GetElementSize()) {
    case 1: {
        const uint8_t stored = static_cast<uint8_t>(value);
        std::memcpy(data, &stored, sizeof(stored));
        break;
    }
    case 2: {
        const uint16_t stored = static_cast<uint16_t>(value);
        std::memcpy(data, &stored, sizeof(stored));
        break;
    }
    case 4: {
        const uint32_t stored = static_cast<uint32_t>(value);
        std::memcpy(data, &stored, sizeof(stored));
        break;
    }
    case 8: std::memcpy(data, &value, sizeof(value)); break;
    default: return 0;
    }
    // Reading the element back shows the caller what was kept: 300 put in an eByte returns 44.
    return ElementAsInt64(0);
}

double ZevC3dValue::SetFromDouble(double value)
{
    if (!data)
        return 0.0;
    if (type == eReal) {
        const float stored = static_cast<float>(value);
        std::memcpy(data, &stored, sizeof(stored));
        return stored;
    }
    if (type == eDouble) {
        std::memcpy(data, &value, sizeof(value));
        return value;
    }
    // Fractions are cut toward zero before the integer store, so 2.9 stores 2.
    return static_cast<double>(SetFromInt64(C3dRealToInt64(value)));
}
