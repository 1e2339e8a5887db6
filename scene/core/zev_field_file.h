#pragma once

// A tree of named fields, each with a list of typed values and an optional
// child block, as the toolkit's scene files store objects. Objects write
// and read themselves through this interface; the encodings (binary or
// ASCII) belong to its implementations, so object code never depends on
// the file layer.
//
// Value type characters: 'C' character, 'I' int32, 'L' int64 (times),
// 'F' float, 'D' double, 'S' text; arrays 'i' int32, 'l' int64, 'f' float,
// 'd' double.

#include "scene/core/zev_status.h"
#include "scene/core/zev_time.h"

#include <cstdint>

class ZevFieldFile {
public:
    virtual ~ZevFieldFile() = default;

    virtual bool IsBinary() const = 0;
    // Failures met while objects read themselves are reported here.
    virtual ZevStatus& GetStatus() = 0;

    // ---- writing: values are appended to the field begun last
    virtual void FieldWriteBegin(const char* name) = 0;
    virtual void FieldWriteEnd() = 0;
    virtual void FieldWriteBlockBegin() = 0;
    virtual void FieldWriteBlockEnd() = 0;
    virtual void FieldWriteCharacter(char value) = 0;
    virtual void FieldWriteNamedCharacter(const char* name, char value) = 0;
    virtual void FieldWriteNamedInt(const char* name, int32_t value) = 0;
    virtual void FieldWriteDouble(double value) = 0;
    virtual void FieldWriteNamedDouble(const char* name, double value) = 0;
    virtual void FieldWriteTime(ZevTime time) = 0;
    virtual void FieldWriteArrayInt64(int count, const int64_t* data, int components = 1, int stride = 0) = 0;
    virtual void FieldWriteArrayFloat(int count, const float* data, int components = 1, int stride = 0) = 0;
    virtual void FieldWriteArrayInt(int count, const int32_t* data, int components = 1, int stride = 0) = 0;
    virtual void FieldWriteArrayUInt(int count, const uint32_t* data, int components = 1, int stride = 0) = 0;
    // ASCII files only; binary files ignore comments.
    virtual void WriteComment(const char* text) = 0;

    // ---- reading
    // Makes the next unread field of that name in the current block
    // current; false when there is none.
    virtual bool FieldReadBegin(const char* name) = 0;
    virtual void FieldReadEnd() = 0;
    virtual bool FieldReadBlockBegin() = 0;
    virtual void FieldReadBlockEnd() = 0;
    virtual int32_t FieldReadNamedInt(const char* name, int32_t defaultValue) = 0;
    virtual char FieldReadNamedCharacter(const char* name, char defaultValue) = 0;
    // 0 when the field has no value left.
    virtual char FieldReadCharacter() = 0;
    virtual double FieldReadDouble() = 0;
    virtual ZevTime FieldReadTime() = 0;
    // 'S' when the current field has no value left.
    virtual char FieldReadGetValueType() = 0;
    virtual int FieldReadGetRemainingCount() = 0;
    // The next value as an array. A value of another type gives count 0
    // and an empty area. The data belongs to the file until the field ends.
    virtual const int64_t* FieldReadArrayInt64(int& count) = 0;
    virtual const float* FieldReadArrayFloat(int& count) = 0;
    virtual const double* FieldReadArrayDouble(int& count) = 0;
    virtual const int32_t* FieldReadArrayInt(int& count) = 0;
    virtual const uint32_t* FieldReadArrayUInt(int& count) = 0;
};
