#pragma once

// A tree of named fields, each with a list of typed values and an optional
// child block, as the toolkit's scene files store objects. Objects write
// and read themselves through this interface; the encodings (binary or
// ASCII) belong to its implementations, so object code never depends on
// the file layer. The file-backed implementation lives with the file
// layer; ZevMemoryFieldFile keeps a tree in memory.
//
// Value type characters: 'C' character, 'Z' 8-bit, 'Y' 16-bit, 'I' int32,
// 'L' int64 (times), 'F' float, 'D' double, 'S' text, 'R' raw data; arrays
// 'c' 8-bit, 'h' 16-bit, 'i' int32, 'l' int64, 'f' float, 'd' double,
// 'b' boolean bytes.
//
// The named forms, the multi-value forms and the object helpers are built
// here on the single-value operations; an implementation may replace them.

#include "scene/core/zev_status.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_time.h"

#include <cstdint>

class ZevFieldFile {
public:
    virtual ~ZevFieldFile() = default;

    virtual bool IsBinary() const = 0;
    // Failures met while objects read themselves are reported here.
    virtual ZevStatus& GetStatus() = 0;
    // The file version of the current section; 0 when there is none.
    virtual int GetCurrentSectionVersion() const { return 0; }
    // True while a nested scene is read or written.
    virtual bool IsNestedSceneMode() const { return false; }

    // ---- writing: values are appended to the field begun last
    virtual void FieldWriteBegin(const char* name) = 0;
    virtual void FieldWriteEnd() = 0;
    virtual void FieldWriteBlockBegin() = 0;
    virtual void FieldWriteBlockEnd() = 0;
    virtual void FieldWriteCharacter(char value) = 0;
    virtual void FieldWriteBool(bool value) = 0;
    virtual void FieldWriteByte(int8_t value) = 0;
    virtual void FieldWriteUByte(uint8_t value) = 0;
    virtual void FieldWriteShort(int16_t value) = 0;
    virtual void FieldWriteUShort(uint16_t value) = 0;
    virtual void FieldWriteInt(int32_t value) = 0;
    virtual void FieldWriteUInt(uint32_t value) = 0;
    virtual void FieldWriteInt64(int64_t value) = 0;
    virtual void FieldWriteUInt64(uint64_t value) = 0;
    virtual void FieldWriteFloat(float value) = 0;
    virtual void FieldWriteDouble(double value) = 0;
    virtual void FieldWriteTime(ZevTime time) = 0;
    // A null text is refused.
    virtual void FieldWriteString(const char* value) = 0;
    virtual void FieldWriteRawData(const void* data, int size) = 0;
    virtual void FieldWriteArrayChar(int count, const int8_t* data, int components = 1, int stride = 0) = 0;
    virtual void FieldWriteArrayUChar(int count, const uint8_t* data, int components = 1, int stride = 0) = 0;
    virtual void FieldWriteArrayShort(int count, const int16_t* data, int components = 1, int stride = 0) = 0;
    virtual void FieldWriteArrayUShort(int count, const uint16_t* data, int components = 1, int stride = 0) = 0;
    virtual void FieldWriteArrayInt(int count, const int32_t* data, int components = 1, int stride = 0) = 0;
    virtual void FieldWriteArrayUInt(int count, const uint32_t* data, int components = 1, int stride = 0) = 0;
    virtual void FieldWriteArrayInt64(int count, const int64_t* data, int components = 1, int stride = 0) = 0;
    virtual void FieldWriteArrayUInt64(int count, const uint64_t* data, int components = 1, int stride = 0) = 0;
    virtual void FieldWriteArrayFloat(int count, const float* data, int components = 1, int stride = 0) = 0;
    virtual void FieldWriteArrayDouble(int count, const double* data, int components = 1, int stride = 0) = 0;
    virtual void FieldWriteArrayBool(int count, const bool* data, int components = 1, int stride = 0) = 0;
    // ASCII files only; binary files ignore comments.
    virtual void WriteComment(const char* text) = 0;

    virtual void FieldWriteTimeSpan(ZevTime start, ZevTime stop);
    void FieldWriteStringValue(const char* value) { FieldWriteString(value); }
    void FieldWriteZevString(const ZevString& value) { FieldWriteString(value.Buffer()); }
    void FieldWriteFloatValues(int count, const float* values);
    void FieldWriteFloat3(const float* values) { FieldWriteFloatValues(3, values); }
    void FieldWriteFloat4(const float* values) { FieldWriteFloatValues(4, values); }
    void FieldWriteDoubleValues(int count, const double* values);
    void FieldWriteDouble3(const double* values) { FieldWriteDoubleValues(3, values); }
    void FieldWriteDouble4(const double* values) { FieldWriteDoubleValues(4, values); }
    // Begin, the name, the block; a "Type" child when a type is given.
    void FieldWriteObjectBegin(const char* name, const char* objectName, const char* type = nullptr);
    void FieldWriteObjectEnd();

    virtual void FieldWriteNamedCharacter(const char* name, char value);
    virtual void FieldWriteNamedInt(const char* name, int32_t value);
    virtual void FieldWriteNamedDouble(const char* name, double value);
    void FieldWriteNamedBool(const char* name, bool value);
    void FieldWriteNamedByte(const char* name, int8_t value);
    void FieldWriteNamedUByte(const char* name, uint8_t value);
    void FieldWriteNamedShort(const char* name, int16_t value);
    void FieldWriteNamedUShort(const char* name, uint16_t value);
    void FieldWriteNamedUInt(const char* name, uint32_t value);
    void FieldWriteNamedInt64(const char* name, int64_t value);
    void FieldWriteNamedUInt64(const char* name, uint64_t value);
    void FieldWriteNamedFloat(const char* name, float value);
    void FieldWriteNamedTime(const char* name, ZevTime value);
    void FieldWriteNamedTimeSpan(const char* name, ZevTime start, ZevTime stop);
    void FieldWriteNamedString(const char* name, const char* value);
    void FieldWriteNamedStringValue(const char* name, const char* value) { FieldWriteNamedString(name, value); }
    void FieldWriteNamedZevString(const char* name, const ZevString& value);
    void FieldWriteNamedFloatValues(const char* name, int count, const float* values);
    void FieldWriteNamedFloat3(const char* name, const float* values) { FieldWriteNamedFloatValues(name, 3, values); }
    void FieldWriteNamedFloat4(const char* name, const float* values) { FieldWriteNamedFloatValues(name, 4, values); }
    void FieldWriteNamedDoubleValues(const char* name, int count, const double* values);
    void FieldWriteNamedDouble3(const char* name, const double* values) { FieldWriteNamedDoubleValues(name, 3, values); }
    void FieldWriteNamedDouble4(const char* name, const double* values) { FieldWriteNamedDoubleValues(name, 4, values); }
    void FieldWriteNamedRawData(const char* name, const void* data, int size);

    // ---- reading
    // Makes the next unread field of that name in the current block
    // current; false when there is none.
    virtual bool FieldReadBegin(const char* name) = 0;
    virtual void FieldReadEnd() = 0;
    virtual bool FieldReadBlockBegin() = 0;
    virtual void FieldReadBlockEnd() = 0;
    // Whether the current field has a child block.
    virtual bool FieldReadIsBlock() = 0;
    // Number of fields of that name in the current block.
    virtual int FieldGetInstanceCount(const char* name) = 0;
    virtual int FieldReadGetValueCount() = 0;
    // Every read of a value past the last one gives the type's zero.
    virtual char FieldReadCharacter() = 0;
    virtual bool FieldReadBool() { return FieldReadInt() != 0; }
    virtual int8_t FieldReadByte() = 0;
    virtual uint8_t FieldReadUByte() = 0;
    virtual int16_t FieldReadShort() = 0;
    virtual uint16_t FieldReadUShort() = 0;
    virtual int32_t FieldReadInt() = 0;
    virtual uint32_t FieldReadUInt() = 0;
    virtual int64_t FieldReadInt64() = 0;
    virtual uint64_t FieldReadUInt64() = 0;
    virtual float FieldReadFloat() = 0;
    virtual double FieldReadDouble() = 0;
    virtual ZevTime FieldReadTime() = 0;
    // Never null; valid until the next string read of the field or the
    // end of its block.
    virtual const char* FieldReadString() = 0;
    // Null with size 0 when there is none.
    virtual const void* FieldReadRawData(int& size) = 0;
    // 'S' when the current field has no value left.
    virtual char FieldReadGetValueType() = 0;
    virtual int FieldReadGetRemainingCount() = 0;
    int FieldReadGetRemainingValueCount() { return FieldReadGetRemainingCount(); }
    // The next value as an array. A value of another type gives count 0
    // and an empty area. The data belongs to the file until the field ends.
    virtual const int8_t* FieldReadArrayChar(int& count) = 0;
    virtual const uint8_t* FieldReadArrayUChar(int& count) = 0;
    virtual const int16_t* FieldReadArrayShort(int& count) = 0;
    virtual const uint16_t* FieldReadArrayUShort(int& count) = 0;
    virtual const int32_t* FieldReadArrayInt(int& count) = 0;
    virtual const uint32_t* FieldReadArrayUInt(int& count) = 0;
    virtual const int64_t* FieldReadArrayInt64(int& count) = 0;
    virtual const uint64_t* FieldReadArrayUInt64(int& count) = 0;
    virtual const float* FieldReadArrayFloat(int& count) = 0;
    virtual const double* FieldReadArrayDouble(int& count) = 0;
    virtual const bool* FieldReadArrayBool(int& count) = 0;

    void FieldReadTimeSpan(ZevTime& start, ZevTime& stop);
    const char* FieldReadStringValue() { return FieldReadString(); }
    void FieldReadFloatValues(float* values, int count);
    void FieldReadFloat3(float* values) { FieldReadFloatValues(values, 3); }
    void FieldReadFloat4(float* values) { FieldReadFloatValues(values, 4); }
    void FieldReadDoubleValues(double* values, int count);
    void FieldReadDouble3(double* values) { FieldReadDoubleValues(values, 3); }
    void FieldReadDouble4(double* values) { FieldReadDoubleValues(values, 4); }

    // Named reads: the first value of the next field of that name, the
    // default when there is no such field (a field without values gives
    // the type's zero).
    virtual int32_t FieldReadNamedInt(const char* name, int32_t defaultValue);
    virtual char FieldReadNamedCharacter(const char* name, char defaultValue);
    bool FieldReadNamedBool(const char* name, bool defaultValue);
    int8_t FieldReadNamedByte(const char* name, int8_t defaultValue);
    uint8_t FieldReadNamedUByte(const char* name, uint8_t defaultValue);
    int16_t FieldReadNamedShort(const char* name, int16_t defaultValue);
    uint16_t FieldReadNamedUShort(const char* name, uint16_t defaultValue);
    uint32_t FieldReadNamedUInt(const char* name, uint32_t defaultValue);
    int64_t FieldReadNamedInt64(const char* name, int64_t defaultValue);
    uint64_t FieldReadNamedUInt64(const char* name, uint64_t defaultValue);
    float FieldReadNamedFloat(const char* name, float defaultValue);
    double FieldReadNamedDouble(const char* name, double defaultValue);
    ZevTime FieldReadNamedTime(const char* name);
    void FieldReadNamedTimeSpan(const char* name, ZevTime& start, ZevTime& stop);
    const char* FieldReadNamedString(const char* name, const char* defaultValue);
    const char* FieldReadNamedStringValue(const char* name, const char* defaultValue)
    {
        return FieldReadNamedString(name, defaultValue);
    }
    const void* FieldReadNamedRawData(const char* name, int& size);
    // The defaults are copied when the field is absent (nothing for null).
    void FieldReadNamedFloatValues(const char* name, float* values, int count, const float* defaults);
    void FieldReadNamedFloat3(const char* name, float* values, const float* defaults)
    {
        FieldReadNamedFloatValues(name, values, 3, defaults);
    }
    void FieldReadNamedFloat4(const char* name, float* values, const float* defaults)
    {
        FieldReadNamedFloatValues(name, values, 4, defaults);
    }
    void FieldReadNamedDoubleValues(const char* name, double* values, int count, const double* defaults);
    void FieldReadNamedDouble3(const char* name, double* values, const double* defaults)
    {
        FieldReadNamedDoubleValues(name, values, 3, defaults);
    }
    void FieldReadNamedDouble4(const char* name, double* values, const double* defaults)
    {
        FieldReadNamedDoubleValues(name, values, 4, defaults);
    }

private:
    template <typename Write>
    void WriteNamed(const char* name, Write write);
    // Begin, read one value with read, end; the default when absent.
    template <typename T, typename Read>
    T ReadNamed(const char* name, T defaultValue, Read read);
};
