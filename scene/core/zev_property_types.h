#pragma once

#include <cstddef>
#include <cstdint>

#include "scene/core/zev_string.h"
#include "scene/core/zev_system_unit.h"
#include "scene/core/zev_vector.h"

// Value-type code of a property value. Codes are stored in files and tables,
// so any int may arrive; unknown codes have no storage.
enum ZevValueType : int {
    eZevTypeUndefined = 0,
    eZevTypeByte = 1,       // int8_t
    eZevTypeUByte = 2,      // uint8_t
    eZevTypeShort = 3,      // int16_t
    eZevTypeUShort = 4,     // uint16_t
    eZevTypeUInteger = 5,   // uint32_t
    eZevTypeLongLong = 6,   // int64_t
    eZevTypeULongLong = 7,  // uint64_t
    eZevTypeHalfFloat = 8,  // ZevHalfFloat
    eZevTypeBool = 9,       // one byte, 0 or 1
    eZevTypeInteger = 10,   // int32_t
    eZevTypeFloat = 11,     // float
    eZevTypeDouble = 12,    // double
    eZevTypeDouble2 = 13,   // ZevDouble2
    eZevTypeDouble3 = 14,   // ZevDouble3
    eZevTypeDouble4 = 15,   // ZevDouble4
    eZevTypeDouble4x4 = 16, // ZevDouble4x4
    eZevTypeEnum = 17,      // int32_t index
    eZevTypeEnumList = -17, // int32_t index into a list that may repeat texts
    eZevTypeString = 18,    // ZevString
    eZevTypeTime = 19,      // ZevTime
    eZevTypeReference = 20, // void*
    eZevTypeBlob = 21,      // ZevBlob
    eZevTypeDistance = 22,  // ZevDistance
    eZevTypeDateTime = 23,  // ZevDateTime
};

// Bytes of the stored value; 0 for undefined and unknown codes.
size_t ZevValueTypeSize(ZevValueType type);
// Number of numeric components (0 for non-numeric and unknown codes).
int ZevValueTypeComponents(ZevValueType type);
// New default-initialised storage from the toolkit allocator; null when the
// type has no storage.
void* ZevValueTypeNew(ZevValueType type);
// Destroys and frees storage from ZevValueTypeNew. True also for null
// storage; false for codes that never have storage.
bool ZevValueTypeDelete(ZevValueType type, void* storage);
// Default-initialises a value of the type in storage of its size (and
// suitably aligned); returns storage.
void* ZevValueTypeConstruct(ZevValueType type, void* storage);
// Destroys a value in place without freeing its storage.
void ZevValueTypeDestruct(ZevValueType type, void* storage);

// A default-initialised value of a type for the length of one operation:
// small types live inside it, larger ones come from the toolkit allocator.
// Get() is null when the type has no storage.
class ZevScratchValue {
public:
    explicit ZevScratchValue(ZevValueType type);
    ~ZevScratchValue();
    ZevScratchValue(const ZevScratchValue&) = delete;
    ZevScratchValue& operator=(const ZevScratchValue&) = delete;
    void* Get() const { return mStorage; }

private:
    ZevValueType mType;
    void* mStorage = nullptr;
    alignas(16) unsigned char mInline[128];
};

// Equality by type; references and unknown codes never compare equal.
bool ZevValueTypeEqual(const void* a, const void* b, ZevValueType type);

// RGBA colour; every write clamps each component to 0..1 (NaN is kept).
class ZevColor {
public:
    ZevColor(); // opaque white
    ZevColor(double red, double green, double blue, double alpha = 1.0);
    ZevColor(const ZevDouble3& rgb, double alpha);
    explicit ZevColor(const ZevDouble4& rgba);

    void Set(double red, double green, double blue, double alpha = 1.0);
    // Alpha is kept.
    ZevColor& operator=(const ZevDouble3& rgb);

    bool IsValid() const;
    // 0 red, 1 green, 2 blue, 3 alpha. Read-only so the clamp cannot be bypassed.
    double operator[](int index) const { return mData[index]; }

    // All four within 1e-6.
    bool operator==(const ZevColor& other) const;
    bool operator!=(const ZevColor& other) const;

private:
    double mData[4];
};

// IEEE 754 half-precision word. Conversion from float truncates the dropped
// fraction bits (no rounding).
class ZevHalfFloat {
public:
    ZevHalfFloat() : mBits(0) {}
    explicit ZevHalfFloat(float value);

    static ZevHalfFloat FromBits(uint16_t bits);
    uint16_t GetBits() const { return mBits; }
    float ToFloat() const;

    bool operator==(const ZevHalfFloat& other) const { return mBits == other.mBits; }
    bool operator!=(const ZevHalfFloat& other) const { return mBits != other.mBits; }

private:
    uint16_t mBits;
};

// Reference-counted byte block: copies share the bytes until one asks to
// write. Memory comes from the toolkit allocator.
class ZevBlob {
public:
    ZevBlob() = default;
    // Size bytes of uninitialised storage; size <= 0 gives an empty blob.
    explicit ZevBlob(int size);
    ZevBlob(const void* data, int size);
    ZevBlob(const ZevBlob& other);
    ZevBlob& operator=(const ZevBlob& other);
    ~ZevBlob();

    // Private copy of the bytes; size <= 0 or null data empties the blob.
    // The bytes may lie inside this blob's own storage.
    void Assign(const void* data, int size);
    // Unshares first, so writes never show in other copies.
    void* GetWritableData();
    const void* GetData() const { return mData; }
    int GetSize() const { return mSize; }
    void Reset();

    bool operator==(const ZevBlob& other) const;
    bool operator!=(const ZevBlob& other) const;

    // Number of blobs sharing the bytes (0 when empty).
    int GetShareCount() const { return mRefCount ? *mRefCount : 0; }

private:
    int* mRefCount = nullptr;
    char* mData = nullptr;
    int mSize = 0;
};

// Date and time to the millisecond. Any invalid combination clears every
// field; the cleared value is invalid.
class ZevDateTime {
public:
    ZevDateTime() = default;
    ZevDateTime(int day, int month, int year, int hour, int minute, int second, int millisecond);

    // Both keep the other half and clear everything when the result is
    // invalid; they return validity.
    bool SetDate(int day, int month, int year);
    bool SetTime(int hour, int minute, int second, int millisecond);
    void Clear();
    // Month 1..12, day 1..31 (any month), year >= 0, hour <= 23, minute and
    // second <= 59, millisecond <= 999.
    bool IsValid() const;

    int GetDay() const { return mDay; }
    int GetMonth() const { return mMonth; }
    int GetYear() const { return mYear; }
    int GetHour() const { return mHour; }
    int GetMinute() const { return mMinute; }
    int GetSecond() const { return mSecond; }
    int GetMillisecond() const { return mMillisecond; }

    // "DD/MM/YYYY hh:mm:ss.mmm"; "" when invalid.
    ZevString ToString() const;
    // Reads the ToString form; on a short or invalid text returns false and
    // leaves the value unchanged.
    bool FromString(const char* text);

    static ZevDateTime CurrentUtc();

    bool operator==(const ZevDateTime& other) const;
    bool operator!=(const ZevDateTime& other) const;

private:
    static bool IsValid(long long day, long long month, long long year, long long hour, long long minute,
                        long long second, long long millisecond);
    void Store(int day, int month, int year, int hour, int minute, int second, int millisecond);

    uint16_t mMillisecond = 0;
    int16_t mYear = 0;
    uint8_t mMonth = 0;
    uint8_t mDay = 0;
    uint8_t mHour = 0;
    uint8_t mMinute = 0;
    uint8_t mSecond = 0;
};

// A length with its unit.
class ZevDistance {
public:
    ZevDistance() = default; // 0 cm
    ZevDistance(float value, const ZevSystemUnit& unit);
    // Unit names such as "mm", "Feet", "metres" or "\"" (inches), any case;
    // an unknown or null name gives centimetres.
    ZevDistance(float value, const char* unitName);

    float GetValue() const { return mValue; }
    const ZevSystemUnit& GetUnit() const { return mUnit; }
    // Abbreviated unit name ("ft"), or "custom unit".
    ZevString GetUnitName() const;

    float ValueInInches() const;
    float ValueAs(const ZevSystemUnit& unit) const;

    bool operator==(const ZevDistance& other) const;
    bool operator!=(const ZevDistance& other) const;

private:
    float mValue = 0.0f;
    ZevSystemUnit mUnit;
};
