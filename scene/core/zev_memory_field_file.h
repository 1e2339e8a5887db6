#pragma once

// A field tree held in memory: what an object writes can be read straight
// back, in either encoding's rules (binary or ASCII), without a file.
// Used to copy objects through their persistent form and by tests.

#include "scene/core/zev_array.h"
#include "scene/core/zev_field_file.h"
#include "scene/core/zev_string.h"

class ZevMemoryFieldFile : public ZevFieldFile {
public:
    explicit ZevMemoryFieldFile(bool binary = true);
    ~ZevMemoryFieldFile() override;
    ZevMemoryFieldFile(const ZevMemoryFieldFile&) = delete;
    ZevMemoryFieldFile& operator=(const ZevMemoryFieldFile&) = delete;

    bool IsBinary() const override { return mBinary; }
    ZevStatus& GetStatus() override { return mStatus; }

    void FieldWriteBegin(const char* name) override;
    void FieldWriteEnd() override;
    void FieldWriteBlockBegin() override;
    void FieldWriteBlockEnd() override;
    void FieldWriteCharacter(char value) override;
    void FieldWriteBool(bool value) override;
    void FieldWriteByte(int8_t value) override;
    void FieldWriteUByte(uint8_t value) override;
    void FieldWriteShort(int16_t value) override;
    void FieldWriteUShort(uint16_t value) override;
    void FieldWriteInt(int32_t value) override;
    void FieldWriteUInt(uint32_t value) override;
    void FieldWriteInt64(int64_t value) override;
    void FieldWriteUInt64(uint64_t value) override;
    void FieldWriteFloat(float value) override;
    void FieldWriteDouble(double value) override;
    void FieldWriteTime(ZevTime time) override;
    void FieldWriteString(const char* value) override;
    void FieldWriteRawData(const void* data, int size) override;
    void FieldWriteArrayChar(int count, const int8_t* data, int components = 1, int stride = 0) override;
    void FieldWriteArrayUChar(int count, const uint8_t* data, int components = 1, int stride = 0) override;
    void FieldWriteArrayShort(int count, const int16_t* data, int components = 1, int stride = 0) override;
    void FieldWriteArrayUShort(int count, const uint16_t* data, int components = 1, int stride = 0) override;
    void FieldWriteArrayInt(int count, const int32_t* data, int components = 1, int stride = 0) override;
    void FieldWriteArrayUInt(int count, const uint32_t* data, int components = 1, int stride = 0) override;
    void FieldWriteArrayInt64(int count, const int64_t* data, int components = 1, int stride = 0) override;
    void FieldWriteArrayUInt64(int count, const uint64_t* data, int components = 1, int stride = 0) override;
    void FieldWriteArrayFloat(int count, const float* data, int components = 1, int stride = 0) override;
    void FieldWriteArrayDouble(int count, const double* data, int components = 1, int stride = 0) override;
    void FieldWriteArrayBool(int count, const bool* data, int components = 1, int stride = 0) override;
    void WriteComment(const char* text) override;

    bool FieldReadBegin(const char* name) override;
    void FieldReadEnd() override;
    bool FieldReadBlockBegin() override;
    void FieldReadBlockEnd() override;
    bool FieldReadIsBlock() override;
    int FieldGetInstanceCount(const char* name) override { return CountFields(name); }
    int FieldReadGetValueCount() override;
    int32_t FieldReadNamedInt(const char* name, int32_t defaultValue) override;
    char FieldReadNamedCharacter(const char* name, char defaultValue) override;
    char FieldReadCharacter() override;
    int8_t FieldReadByte() override { return static_cast<int8_t>(NextInteger()); }
    uint8_t FieldReadUByte() override { return static_cast<uint8_t>(NextInteger()); }
    int16_t FieldReadShort() override { return static_cast<int16_t>(NextInteger()); }
    uint16_t FieldReadUShort() override { return static_cast<uint16_t>(NextInteger()); }
    int32_t FieldReadInt() override { return static_cast<int32_t>(NextInteger()); }
    uint32_t FieldReadUInt() override { return static_cast<uint32_t>(NextInteger()); }
    int64_t FieldReadInt64() override { return NextInteger(); }
    uint64_t FieldReadUInt64() override { return static_cast<uint64_t>(NextInteger()); }
    float FieldReadFloat() override { return static_cast<float>(FieldReadDouble()); }
    double FieldReadDouble() override;
    ZevTime FieldReadTime() override;
    const char* FieldReadString() override;
    const void* FieldReadRawData(int& size) override;
    char FieldReadGetValueType() override;
    int FieldReadGetRemainingCount() override;
    const int8_t* FieldReadArrayChar(int& count) override;
    const uint8_t* FieldReadArrayUChar(int& count) override;
    const int16_t* FieldReadArrayShort(int& count) override;
    const uint16_t* FieldReadArrayUShort(int& count) override;
    const int32_t* FieldReadArrayInt(int& count) override;
    const uint32_t* FieldReadArrayUInt(int& count) override;
    const int64_t* FieldReadArrayInt64(int& count) override;
    const uint64_t* FieldReadArrayUInt64(int& count) override;
    const float* FieldReadArrayFloat(int& count) override;
    const double* FieldReadArrayDouble(int& count) override;
    const bool* FieldReadArrayBool(int& count) override;

    // Back to the root block with every field unread, for reading again.
    void Rewind();
    // Empty again, as newly made, but the storage stays for the next tree:
    // large trees then skip fresh memory on every reuse.
    void Reset();
    // The comments written, each followed by a line end.
    const char* GetComments() const { return mComments.Buffer(); }
    // Number of fields of that name in the current block.
    int CountFields(const char* name) const;

private:
    // 16 bytes: trees of millions of values stay compact.
    struct Value {
        union {
            int64_t integer;
            double real;
            struct {
                int32_t offset;
                int32_t count;
            } array;
        };
        int32_t next;
        char type;
    };
    struct Field {
        int nameOffset;
        int firstValue;
        int lastValue;
        int valueCount;
        int child;
        int next;
        bool read;
    };
    struct Block {
        int firstField;
        int lastField;
        int parentField;
        // Fields are mostly read in order: searches start here.
        int firstUnread;
    };
    struct Cursor {
        int block;
        int field;
        int value;
        int remaining;
    };

    int NewBlock(int parentField);
    void AddValue(const Value& value);
    void AddArray(char type, int count, const void* data, size_t elementSize, int components, int stride);
    const char* FieldName(int field) const { return mNames.GetArray() + mFields[field].nameOffset; }
    int FindUnread(const char* name) const;
    void MarkRead(int field);
    // The next value of the current field, moving past it; null at the end.
    const Value* Next();
    const void* NextArray(char type, int& count);
    // The next value as an integer (reals truncated, clamped); 0 past the end.
    int64_t NextInteger();
    // Text and raw data are kept with the arrays' bytes.
    void AddBytes(char type, const void* data, int size);

    bool mBinary;
    ZevStatus mStatus;
    ZevArray<Value> mValues;
    ZevArray<Field> mFields;
    ZevArray<Block> mBlocks;
    ZevArray<char> mNames;
    ZevArray<unsigned char> mArrayBytes;
    ZevString mComments;
    // Writing: the open blocks and the field begun last in each.
    ZevArray<int> mWriteBlocks;
    int mWriteField = -1;
    // Reading: the block path, current field and value cursor.
    ZevArray<Cursor> mReadStack;
    Cursor mRead{0, -1, -1, 0};
};
