#pragma once

// A typed, possibly multi-dimensional value of a C3D parameter. The type
// code holds the element size in its low four bits and the kind in its high
// bits. Dimensions run outermost first and end with an entry of 1.

#include <cstdint>

class ZevC3dValue {
public:
    enum Type : uint32_t {
        eText = 0x40000001u,
        eByte = 0x00000001u,
        eInt16 = 0x80000002u,
        eReal = 0xA0000004u,
        eUInt16 = 0x00000002u,
        eUInt32 = 0x00000004u,
        eUInt64 = 0x00000008u,
        eInt8 = 0x80000001u,
        eInt32 = 0x80000004u,
        eInt64 = 0x80000008u,
        eDouble = 0xA0000008u,
    };
    enum Ownership { eOwnsDimensions = 1, eOwnsData = 2 };

    ZevC3dValue() = default;
    ~ZevC3dValue();
    ZevC3dValue(const ZevC3dValue&) = delete;
    ZevC3dValue& operator=(const ZevC3dValue&) = delete;

    // Owned zeroed storage for the given dimensions (outermost first); a
    // scalar is one dimension of 1.
    void Allocate(uint32_t type, const int32_t* dimensions, int dimensionCount);
    void Release();

    int GetElementSize() const { return static_cast<int>(type & 0xFu); }
    int64_t GetElementCount() const;
    // 0 past the dimension count.
    int GetDimension(int index) const;
    // Row a of a two-dimensional value, sharing its data; false when the
    // value has no such row.
    bool GetRow(ZevC3dValue& row, int index) const;
    // The data of a text value; null otherwise.
    const char* GetText() const;
    // At most n characters; the rest of the n positions become spaces from
    // the first character whose signed value is below 2.
    void SetText(const char* text, int count);

    uint8_t GetAsUInt8() const;
    uint16_t GetAsUInt16() const;
    uint32_t GetAsUInt32() const;
    int64_t GetAsInt64() const { return ElementAsInt64(0); }
    uint64_t GetAsUInt64() const;
    float GetAsFloat() const { return static_cast<float>(ElementAsDouble(0)); }
    double GetAsDouble() const { return ElementAsDouble(0); }
    // Element i converted by plain casts; 0 past the data.
    int64_t ElementAsInt64(int64_t index) const;
    double ElementAsDouble(int64_t index) const;
    // The first element stored with the value's own type; the value as stored.
    int64_t SetFromInt64(int64_t value);
    double SetFromDouble(double value);

    void* data = nullptr;
    int32_t* dimensions = nullptr;
    uint32_t type = 0;
    int dimensionCount = 0;
    int ownership = 0;
};
