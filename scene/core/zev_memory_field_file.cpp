/*
 * Keeps a tree of named fields in memory, written through nested begin and end calls and read back
 * by name. A block is a chain of fields, a field is a chain of values with an optional child
 * block, and array and text bytes share one buffer. Records refer to each other by index, so the
 * links hold while their arrays grow. Writing appends to the innermost open block; reading has its
 * own cursor and a stack of outer positions, and finishing a field marks it as read. Rewind makes
 * the content readable again, while Reset drops it.
 */
#include "scene/core/zev_memory_field_file.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Handed out with a count of 0 when there is no array to read, so callers get a non-null pointer
// that is aligned for the element types used here.
alignas(8) const unsigned char kEmptyArea[8] = {};

// Lower-case letters mark arrays; single values, text and raw data use upper-case ones. Zero means
// the letter is no array type.
size_t ArrayElementSize(char type)
{
    switch (type) {
    case 'l':
    case 'd':
        return 8;
    case 'i':
    case 'f':
        return 4;
    case 'h':
        return 2;
    case 'c':
    case 'b':
        return 1;
    default:
        return 0;
    }
}

} // namespace

ZevMemoryFieldFile::ZevMemoryFieldFile(bool binary) : mBinary(binary) { Reset(); }

ZevMemoryFieldFile::~ZevMemoryFieldFile() = default;

void ZevMemoryFieldFile::Reset()
{
    mStatus.Clear();
    mValues.SetCount(0);
    mFields.SetCount(0);
    mBlocks.SetCount(0);
    mNames.SetCount(0);
    mArrayBytes.SetCount(0);
    mComments.Clear();
    mWriteBlocks.SetCount(0);
    mWriteField = -1;
    mReadStack.SetCount(0);
    mRead = Cursor{0, -1, -1, 0};
    // With the arrays just emptied, this block gets index 0. It is the root, where both the write
    // stack and the read cursor start.
    NewBlock(-1);
    mWriteBlocks.Add(0);
}

int ZevMemoryFieldFile::NewBlock(int parentField)
{
    Block block{-1, -1, parentField, -1};
    return mBlocks.Add(block);
}

// ---- writing

void ZevMemoryFieldFile::FieldWriteBegin(const char* name)
{
    const int block = mWriteBlocks[mWriteBlocks.GetCount() - 1];
    // The name's offset is taken before its characters are appended, so it marks the first of
    // them.
    Field field{mNames.GetCount(), -1, -1, 0, -1, -1, false};
    for (const char* c = name ? name : ""; *c; ++c)
        mNames.Add(*c);
    mNames.Add('\0');
    const int index = mFields.Add(field);
    // Linking at the tail keeps fields in the order written, including several with the same name.
    if (mBlocks[block].lastField >= 0)
        mFields[mBlocks[block].lastField].next = index;
    else
        mBlocks[block].firstField = index;
    // Either the block was empty or its fields have all been read, so the search for unread fields
    // has to start at the new one.
    if (mBlocks[block].firstUnread < 0)
        mBlocks[block].firstUnread = index;
    mBlocks[block].lastField = index;
    mWriteField = index;
}

// FieldWriteBegin has already linked the field into its block, so there is nothing left to close.
void ZevMemoryFieldFile::FieldWriteEnd() {}

void ZevMemoryFieldFile::FieldWriteBlockBegin()
{
    if (mWriteField < 0)
        return;
    const int block = NewBlock(mWriteField);
    mFields[mWriteField].child = block;
    mWriteBlocks.Add(block);
    // No field is open inside the new block yet, and AddValue drops values until FieldWriteBegin
    // opens one.
    mWriteField = -1;
}

void ZevMemoryFieldFile::FieldWriteBlockEnd()
{
    // The root block stays on the stack, so a surplus end call has no effect.
    if (mWriteBlocks.GetCount() <= 1)
        return;
    const int block = mWriteBlocks[mWriteBlocks.GetCount() - 1];
    mWriteBlocks.RemoveLast();
    // The owning field becomes current again, so it can take more values after its block.
    mWriteField = mBlocks[block].parentField;
}

void ZevMemoryFieldFile::AddValue(const Value& value)
{
    if (mWriteField < 0)
        return;
    const int index = mValues.Add(value);
    Field& field = mFields[mWriteField];
    if (field.lastValue >= 0)
        mValues[field.lastValue].next = index;
    else
        field.firstValue = index;
    field.lastValue = index;
    ++field.valueCount;
}

namespace {

// A single value: integers and characters in the integer, reals in the real.
template <typename V>
V SingleValue(char type, int64_t integer, double real)
{
    // The type letter tells which member holds the value, so readers check it before touching
    // either.
    V value{};
    if (type == 'F' || type == 'D')
        value.real = real;
    else
        value.integer = integer;
    value.next = -1;
    value.type = type;
    return value;
}

} // namespace

void ZevMemoryFieldFile::FieldWriteCharacter(char value) { AddValue(SingleValue<Value>('C', value, 0.0)); }
// Booleans share the letter of integers, so FieldReadNamedInt returns them as 1 or 0.
void ZevMemoryFieldFile::FieldWriteBool(bool value) { AddValue(SingleValue<Value>('I', value ? 1 : 0, 0.0)); }
void ZevMemoryFieldFile::FieldWriteByte(int8_t value) { AddValue(SingleValue<Value>('Z', value, 0.0)); }
// Signed and unsigned bytes share a letter, but the wider integer keeps them apart: -1 is stored
// as -1 and 255 as 255.
void ZevMemoryFieldFile::FieldWriteUByte(uint8_t value) { AddValue(SingleValue<Value>('Z', value, 0.0)); }
void ZevMemoryFieldFile::FieldWriteShort(int16_t value) { AddValue(SingleValue<Value>('Y', value, 0.0)); }
void ZevMemoryFieldFile::FieldWriteUShort(uint16_t value) { AddValue(SingleValue<Value>('Y', value, 0.0)); }
void ZevMemoryFieldFile::FieldWriteInt(int32_t value) { AddValue(SingleValue<Value>('I', value, 0.0)); }
void ZevMemoryFieldFile::FieldWriteUInt(uint32_t value) { AddValue(SingleValue<Value>('I', value, 0.0)); }
void ZevMemoryFieldFile::FieldWriteUInt64(uint64_t value)
{
    // The bits are kept: the largest unsigned value is stored as -1, and casting it back to
    // uint64_t restores it.
    AddValue(SingleValue<Value>('L', static_cast<int64_t>(value), 0.0));
}
void ZevMemoryFieldFile::FieldWriteInt64(int64_t value) { AddValue(SingleValue<Value>('L', value, 0.0)); }
void ZevMemoryFieldFile::FieldWriteFloat(float value) { AddValue(SingleValue<Value>('F', 0, value)); }
void ZevMemoryFieldFile::FieldWriteDouble(double value) { AddValue(SingleValue<Value>('D', 0, value)); }
void ZevMemoryFieldFile::FieldWriteTime(ZevTime time) { FieldWriteInt64(time.Get()); }

// Arrays are kept packed, each starting on an 8-byte boundary so the
// pointers handed out when reading are aligned for their type.
void ZevMemoryFieldFile::AddArray(char type, int count, const void* data, size_t elementSize, int components,
                                  int stride)
{
    // Bad input becomes an empty array, which is still recorded, so the values after it keep their
    // positions in the field.
    if (count < 0 || (count > 0 && !data))
        count = 0;
    if (components < 1)
        components = 1;
    const size_t itemBytes = elementSize * static_cast<size_t>(components);
    // stride is the distance in bytes between items in the source, and zero or less means tightly
    // packed. Two items of three floats with stride 16 are read from bytes 0 and 16 and stored as
    // 24 contiguous bytes with a count of 6.
    const size_t strideBytes = stride > 0 ? static_cast<size_t>(stride) : itemBytes;
    // Rounds up to a multiple of 8: 13 becomes 16, and 16 stays 16.
    const int offset = (mArrayBytes.GetCount() + 7) & ~7;
    const int64_t total = static_cast<int64_t>(count) * components;
    const int64_t end = offset + total * static_cast<int64_t>(elementSize);
    // Offsets are ints, so the end is worked out in 64 bits and tested first. 300 million doubles
    // need 2.4 billion bytes, which is above INT_MAX, so no value is added.
    if (end > INT_MAX || !mArrayBytes.SetCount(static_cast<int>(end)))
        return;
    const auto* source = static_cast<const unsigned char*>(data);
    for (int i = 0; i < count; ++i)
        std::memcpy(mArrayBytes.GetArray() + offset + static_cast<size_t>(i) * itemBytes, source + i * strideBytes,
                    itemBytes);
    Value value{};
    value.array.offset = offset;
    // Counts single elements, not items; the grouping into components is not stored.
    value.array.count = static_cast<int32_t>(total);
    value.next = -1;
    value.type = type;
    AddValue(value);
}

void ZevMemoryFieldFile::FieldWriteArrayInt64(int count, const int64_t* data, int components, int stride)
{
    AddArray('l', count, data, sizeof(int64_t), components, stride);
}

void ZevMemoryFieldFile::FieldWriteArrayFloat(int count, const float* data, int components, int stride)
{
    AddArray('f', count, data, sizeof(float), components, stride);
}

void ZevMemoryFieldFile::FieldWriteArrayInt(int count, const int32_t* data, int components, int stride)
{
    AddArray('i', count, data, sizeof(int32_t), components, stride);
}

void ZevMemoryFieldFile::FieldWriteArrayUInt(int count, const uint32_t* data, int components, int stride)
{
    AddArray('i', count, data, sizeof(uint32_t), components, stride);
}

void ZevMemoryFieldFile::FieldWriteArrayDouble(int count, const double* data, int components, int stride)
{
    AddArray('d', count, data, sizeof(double), components, stride);
}

void ZevMemoryFieldFile::FieldWriteArrayChar(int count, const int8_t* data, int components, int stride)
{
    AddArray('c', count, data, 1, components, stride);
}

void ZevMemoryFieldFile::FieldWriteArrayUChar(int count, const uint8_t* data, int components, int stride)
{
    AddArray('c', count, data, 1, components, stride);
}

void ZevMemoryFieldFile::FieldWriteArrayShort(int count, const int16_t* data, int components, int stride)
{
    AddArray('h', count, data, sizeof(int16_t), components, stride);
}

void ZevMemoryFieldFile::FieldWriteArrayUShort(int count, const uint16_t* data, int components, int stride)
{
    AddArray('h', count, data, sizeof(uint16_t), components, stride);
}

void ZevMemoryFieldFile::FieldWriteArrayUInt64(int count, const uint64_t* data, int components, int stride)
{
    AddArray('l', count, data, sizeof(uint64_t), components, stride);
}

void ZevMemoryFieldFile::FieldWriteArrayBool(int count, const bool* data, int components, int stride)
{
    AddArray('b', count, data, sizeof(bool), components, stride);
}

// The bytes and a terminating zero, so text reads back in place.
void ZevMemoryFieldFile::AddBytes(char type, const void* data, int size)
{
    // Unlike in AddArray, bad input is reported in the status and adds no value. A null pointer
    // with size 0 passes as empty data.
    if (size < 0 || (size > 0 && !data)) {
        mStatus.SetCode(ZevStatus::kInvalidParameter, "Write field error : NULL value");
        return;
    }
    const int offset = (mArrayBytes.GetCount() + 7) & ~7;
    const int64_t end = static_cast<int64_t>(offset) + size + 1;
    if (end > INT_MAX || !mArrayBytes.SetCount(static_cast<int>(end)))
        return;
    if (size > 0)
        std::memcpy(mArrayBytes.GetArray() + offset, data, static_cast<size_t>(size));
    mArrayBytes[offset + size] = 0;
    Value value{};
    value.array.offset = offset;
    // The terminating zero is left out of the count.
    value.array.count = size;
    value.next = -1;
    value.type = type;
    AddValue(value);
}

void ZevMemoryFieldFile::FieldWriteString(const char* value)
{
    if (!value) {
        mStatus.SetCode(ZevStatus::kInvalidParameter, "Write field error : NULL value");
        return;
    }
    AddBytes('S', value, static_cast<int>(std::strlen(value)));
}

void ZevMemoryFieldFile::FieldWriteRawData(const void* data, int size) { AddBytes('R', data, size); }

void ZevMemoryFieldFile::WriteComment(const char* text)
{
    // Comments are kept in text mode only. They are gathered apart from the fields, so the read
    // calls do not meet them.
    if (mBinary)
        return;
    mComments += "; ";
    mComments += text ? text : "";
    mComments += '\n';
}

// ---- reading

void ZevMemoryFieldFile::Rewind()
{
    for (Field& field : mFields)
        field.read = false;
    // Clearing the flags is not enough, because FindUnread starts at firstUnread and would miss
    // the fields before it.
    for (Block& block : mBlocks)
        block.firstUnread = block.firstField;
    mReadStack.SetCount(0);
    mRead = Cursor{0, -1, -1, 0};
}

int ZevMemoryFieldFile::FindUnread(const char* name) const
{
    // Fields after firstUnread may have been read out of order, hence the test of the flag. Among
    // fields with the same name, each finished read uncovers the next one.
    for (int f = mBlocks[mRead.block].firstUnread; f >= 0; f = mFields[f].next)
        if (!mFields[f].read && std::strcmp(FieldName(f), name ? name : "") == 0)
            return f;
    return -1;
}

int ZevMemoryFieldFile::CountFields(const char* name) const
{
    int count = 0;
    // Starts at the first field, so those already read are counted too.
    for (int f = mBlocks[mRead.block].firstField; f >= 0; f = mFields[f].next)
        if (std::strcmp(FieldName(f), name ? name : "") == 0)
            ++count;
    return count;
}

bool ZevMemoryFieldFile::FieldReadBegin(const char* name)
{
    const int field = FindUnread(name);
    if (field < 0)
        return false;
    // The field is marked as read by FieldReadEnd, not here, so beginning it again before that
    // starts over at its first value. When no field matches, the cursor stays as it was.
    mRead.field = field;
    mRead.value = mFields[field].firstValue;
    mRead.remaining = mFields[field].valueCount;
    return true;
}

void ZevMemoryFieldFile::FieldReadEnd()
{
    if (mRead.field >= 0)
        MarkRead(mRead.field);
    mRead.field = -1;
    mRead.value = -1;
    mRead.remaining = 0;
}

void ZevMemoryFieldFile::MarkRead(int field)
{
    mFields[field].read = true;
    Block& block = mBlocks[mRead.block];
    // Skips the whole run of read fields: with A, B and C where B was read first, finishing A
    // moves firstUnread to C.
    while (block.firstUnread >= 0 && mFields[block.firstUnread].read)
        block.firstUnread = mFields[block.firstUnread].next;
}

bool ZevMemoryFieldFile::FieldReadBlockBegin()
{
    if (mRead.field < 0 || mFields[mRead.field].child < 0)
        return false;
    // The whole cursor is saved, so after the block the owning field goes on with its next value
    // and FieldReadEnd can still mark it.
    mReadStack.Add(mRead);
    mRead = Cursor{mFields[mRead.field].child, -1, -1, 0};
    return true;
}

void ZevMemoryFieldFile::FieldReadBlockEnd()
{
    if (mReadStack.IsEmpty())
        return;
    // A field still open inside the block is dropped here without being marked as read.
    mRead = mReadStack[mReadStack.GetCount() - 1];
    mReadStack.RemoveLast();
}

bool ZevMemoryFieldFile::FieldReadIsBlock() { return mRead.field >= 0 && mFields[mRead.field].child >= 0; }

int ZevMemoryFieldFile::FieldReadGetValueCount() { return mRead.field < 0 ? 0 : mFields[mRead.field].valueCount; }

const ZevMemoryFieldFile::Value* ZevMemoryFieldFile::Next()
{
    if (mRead.field < 0 || mRead.value < 0)
        return nullptr;
    const Value* value = &mValues[mRead.value];
    // The value is consumed before the caller looks at its type, so a read of the wrong type still
    // moves past it.
    mRead.value = value->next;
    --mRead.remaining;
    return value;
}

namespace {

// A stored real read as an integer: out of range is clamped, NaN is the
// default (converting either directly is undefined).
int32_t RealToInt32(double real, int32_t defaultValue)
{
    if (std::isnan(real))
        return defaultValue;
    // The limits are tested as doubles before converting: 3e9 gives 2147483647. Values in between
    // lose their fraction toward zero, so -2.9 gives -2.
    if (real <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    if (real >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(real);
}

} // namespace

int32_t ZevMemoryFieldFile::FieldReadNamedInt(const char* name, int32_t defaultValue)
{
    if (!FieldReadBegin(name))
        return defaultValue;
    const Value* value = Next();
    int32_t result = defaultValue;
    // Integers are narrowed while reals are clamped: 4294967295 written by FieldWriteUInt comes
    // back as -1.
    if (value && (value->type == 'I' || value->type == 'L' || value->type == 'C'))
        result = static_cast<int32_t>(value->integer);
    else if (value && (value->type == 'D' || value->type == 'F'))
        result = RealToInt32(value->real, defaultValue);
    // The field is finished even if its type did not fit, so the next call with this name looks at
    // a later field.
    FieldReadEnd();
    return result;
}

char ZevMemoryFieldFile::FieldReadNamedCharacter(const char* name, char defaultValue)
{
    if (!FieldReadBegin(name))
        return defaultValue;
    const Value* value = Next();
    const char result = value && value->type == 'C' ? static_cast<char>(value->integer) : defaultValue;
    FieldReadEnd();
    return result;
}

int64_t ZevMemoryFieldFile::NextInteger()
{
    const Value* value = Next();
    if (!value)
        return 0;
    switch (value->type) {
    case 'C':
    case 'Z':
    case 'Y':
    case 'I':
    case 'L':
        return value->integer;
    case 'F':
    case 'D':
        // Reals pass through the same 32-bit clamp as in FieldReadNamedInt, with NaN read as 0.
        return RealToInt32(value->real, 0);
    default:
        return 0;
    }
}

const char* ZevMemoryFieldFile::FieldReadString()
{
    const Value* value = Next();
    if (!value || value->type != 'S')
        return "";
    // Points into the shared buffer, where AddBytes put the terminating zero. Later array or text
    // writes resize that buffer and Reset empties it, so use or copy the text before then.
    return reinterpret_cast<const char*>(mArrayBytes.GetArray() + value->array.offset);
}

const void* ZevMemoryFieldFile::FieldReadRawData(int& size)
{
    size = 0;
    const Value* value = Next();
    // Empty data gives null and size 0, just like a missing value or one of another type.
    if (!value || value->type != 'R' || value->array.count == 0)
        return nullptr;
    size = value->array.count;
    return mArrayBytes.GetArray() + value->array.offset;
}

char ZevMemoryFieldFile::FieldReadCharacter()
{
    const Value* value = Next();
    return value && value->type == 'C' ? static_cast<char>(value->integer) : '\0';
}

double ZevMemoryFieldFile::FieldReadDouble()
{
    const Value* value = Next();
    if (!value)
        return 0.0;
    if (value->type == 'D' || value->type == 'F')
        return value->real;
    // Integers beyond 2 to the power 53 may be rounded in this conversion.
    if (value->type == 'I' || value->type == 'L')
        return static_cast<double>(value->integer);
    return 0.0;
}

ZevTime ZevMemoryFieldFile::FieldReadTime()
{
    const Value* value = Next();
    if (!value)
        return ZevTime(0);
    // Integers are taken as the time's own stored value, as FieldWriteTime wrote it, and reals as
    // seconds.
    if (value->type == 'L' || value->type == 'I')
        return ZevTime(value->integer);
    if (value->type == 'D' || value->type == 'F') {
        ZevTime time;
        time.SetSeconds(value->real);
        return time;
    }
    return ZevTime(0);
}

char ZevMemoryFieldFile::FieldReadGetValueType()
{
    // Peeks at the next value without consuming it. 'S' is also the answer when no value is left,
    // so the remaining count is needed to tell the two apart.
    if (mRead.field < 0 || mRead.value < 0)
        return 'S';
    return mValues[mRead.value].type;
}

int ZevMemoryFieldFile::FieldReadGetRemainingCount()
{
    // Falls by one with each value taken, whereas FieldReadGetValueCount keeps giving the field's
    // total.
    return mRead.field < 0 ? 0 : mRead.remaining;
}

const void* ZevMemoryFieldFile::NextArray(char type, int& count)
{
    count = 0;
    const Value* value = Next();
    // The letter must match exactly: a float array is not converted for a caller asking for
    // doubles, and it has been consumed by then.
    if (!value || value->type != type || ArrayElementSize(type) == 0 || value->array.count == 0)
        return kEmptyArea;
    count = value->array.count;
    // A direct pointer into the shared buffer, with the same limited lifetime as the text from
    // FieldReadString.
    return mArrayBytes.GetArray() + value->array.offset;
}

const int64_t* ZevMemoryFieldFile::FieldReadArrayInt64(int& count)
{
    return static_cast<const int64_t*>(NextArray('l', count));
}

const float* ZevMemoryFieldFile::FieldReadArrayFloat(int& count)
{
    return static_cast<const float*>(NextArray('f', count));
}

const double* ZevMemoryFieldFile::FieldReadArrayDouble(int& count)
{
    return static_cast<const double*>(NextArray('d', count));
}

const int32_t* ZevMemoryFieldFile::FieldReadArrayInt(int& count)
{
    return static_cast<const int32_t*>(NextArray('i', count));
}

const uint32_t* ZevMemoryFieldFile::FieldReadArrayUInt(int& count)
{
    // Also accepts arrays written as signed, since both writers use 'i'; a stored -1 then reads as
    // 4294967295.
    return static_cast<const uint32_t*>(NextArray('i', count));
}

const int8_t* ZevMemoryFieldFile::FieldReadArrayChar(int& count)
{
    return static_cast<const int8_t*>(NextArray('c', count));
}

const uint8_t* ZevMemoryFieldFile::FieldReadArrayUChar(int& count)
{
    return static_cast<const uint8_t*>(NextArray('c', count));
}

const int16_t* ZevMemoryFieldFile::FieldReadArrayShort(int& count)
{
    return static_cast<const int16_t*>(NextArray('h', count));
}

const uint16_t* ZevMemoryFieldFile::FieldReadArrayUShort(int& count)
{
    return static_cast<const uint16_t*>(NextArray('h', count));
}

const uint64_t* ZevMemoryFieldFile::FieldReadArrayUInt64(int& count)
{
    return static_cast<const uint64_t*>(NextArray('l', count));
}

const bool* ZevMemoryFieldFile::FieldReadArrayBool(int& count)
{
    // Byte arrays carry 'c', not 'b', so asking for them as bool gives the empty area and a count
    // of 0.
    return static_cast<const bool*>(NextArray('b', count));
}
