/*
 * Builds compound fields out of the single-value primitives of ZevFieldFile. Every named writer
 * opens a field, appends its values and closes it; every named reader opens the field by name,
 * reads and closes it, or falls back on a default when the field cannot be opened. WriteNamed and
 * ReadNamed carry that pattern for single values, while spans and arrays spell it out. Neither
 * arrays nor spans store a count here, so reader and writer must agree on the number and order of
 * values.
 */
#include "scene/core/zev_field_file.h"

#include <cstring>

// ---- writing

void ZevFieldFile::FieldWriteTimeSpan(ZevTime start, ZevTime stop)
{
    // Start goes first; FieldReadTimeSpan takes the two back in this order.
    FieldWriteTime(start);
    FieldWriteTime(stop);
}

void ZevFieldFile::FieldWriteFloatValues(int count, const float* values)
{
    // A null array or a count of zero or less writes nothing. The count itself is not written.
    for (int i = 0; values && i < count; ++i)
        FieldWriteFloat(values[i]);
}

void ZevFieldFile::FieldWriteDoubleValues(int count, const double* values)
{
    for (int i = 0; values && i < count; ++i)
        FieldWriteDouble(values[i]);
}

// Leaves both the field and its block open so that the caller can write the object's contents.
// Each call needs a matching FieldWriteObjectEnd.
void ZevFieldFile::FieldWriteObjectBegin(const char* name, const char* objectName, const char* type)
{
    FieldWriteBegin(name);
    FieldWriteString(objectName);
    // The object name is a value of the field, so it must be written before the block opens.
    // "Type" then comes first inside the block, and a null type leaves it out.
    FieldWriteBlockBegin();
    if (type)
        FieldWriteNamedString("Type", type);
}

void ZevFieldFile::FieldWriteObjectEnd()
{
    // Closes in the reverse order of FieldWriteObjectBegin: the block, then the field around it.
    FieldWriteBlockEnd();
    FieldWriteEnd();
}

// One field holding what write appends.
template <typename Write>
void ZevFieldFile::WriteNamed(const char* name, Write write)
{
    // write runs before this returns, so the callers' lambdas may safely capture their parameters
    // by reference.
    FieldWriteBegin(name);
    write();
    FieldWriteEnd();
}

// Like the single-value writers that follow, this only picks the primitive for its type;
// WriteNamed does the opening and closing.
void ZevFieldFile::FieldWriteNamedCharacter(const char* name, char value)
{
    WriteNamed(name, [&] { FieldWriteCharacter(value); });
}

void ZevFieldFile::FieldWriteNamedInt(const char* name, int32_t value)
{
    WriteNamed(name, [&] { FieldWriteInt(value); });
}

void ZevFieldFile::FieldWriteNamedDouble(const char* name, double value)
{
    WriteNamed(name, [&] { FieldWriteDouble(value); });
}

void ZevFieldFile::FieldWriteNamedBool(const char* name, bool value)
{
    WriteNamed(name, [&] { FieldWriteBool(value); });
}

// The signed and unsigned forms of each width have their own primitive, so the value is passed on
// without being widened to int.
void ZevFieldFile::FieldWriteNamedByte(const char* name, int8_t value)
{
    WriteNamed(name, [&] { FieldWriteByte(value); });
}

void ZevFieldFile::FieldWriteNamedUByte(const char* name, uint8_t value)
{
    WriteNamed(name, [&] { FieldWriteUByte(value); });
}

void ZevFieldFile::FieldWriteNamedShort(const char* name, int16_t value)
{
    WriteNamed(name, [&] { FieldWriteShort(value); });
}

void ZevFieldFile::FieldWriteNamedUShort(const char* name, uint16_t value)
{
    WriteNamed(name, [&] { FieldWriteUShort(value); });
}

void ZevFieldFile::FieldWriteNamedUInt(const char* name, uint32_t value)
{
    WriteNamed(name, [&] { FieldWriteUInt(value); });
}

void ZevFieldFile::FieldWriteNamedInt64(const char* name, int64_t value)
{
    WriteNamed(name, [&] { FieldWriteInt64(value); });
}

void ZevFieldFile::FieldWriteNamedUInt64(const char* name, uint64_t value)
{
    WriteNamed(name, [&] { FieldWriteUInt64(value); });
}

void ZevFieldFile::FieldWriteNamedFloat(const char* name, float value)
{
    WriteNamed(name, [&] { FieldWriteFloat(value); });
}

void ZevFieldFile::FieldWriteNamedTime(const char* name, ZevTime value)
{
    WriteNamed(name, [&] { FieldWriteTime(value); });
}

void ZevFieldFile::FieldWriteNamedString(const char* name, const char* value)
{
    WriteNamed(name, [&] { FieldWriteString(value); });
}

void ZevFieldFile::FieldWriteNamedZevString(const char* name, const ZevString& value)
{
    WriteNamed(name, [&] { FieldWriteZevString(value); });
}

// One field holds both times, so it must be read with FieldReadNamedTimeSpan or two time reads
// within the same field.
void ZevFieldFile::FieldWriteNamedTimeSpan(const char* name, ZevTime start, ZevTime stop)
{
    FieldWriteBegin(name);
    FieldWriteTimeSpan(start, stop);
    FieldWriteEnd();
}

// A null array or a count of zero or less still produces the field, with no values in it.
void ZevFieldFile::FieldWriteNamedFloatValues(const char* name, int count, const float* values)
{
    FieldWriteBegin(name);
    FieldWriteFloatValues(count, values);
    FieldWriteEnd();
}

void ZevFieldFile::FieldWriteNamedDoubleValues(const char* name, int count, const double* values)
{
    FieldWriteBegin(name);
    FieldWriteDoubleValues(count, values);
    FieldWriteEnd();
}

// Unlike the float and double arrays, the data goes out in a single call that is also given its
// size.
void ZevFieldFile::FieldWriteNamedRawData(const char* name, const void* data, int size)
{
    FieldWriteBegin(name);
    FieldWriteRawData(data, size);
    FieldWriteEnd();
}

// ---- reading

void ZevFieldFile::FieldReadTimeSpan(ZevTime& start, ZevTime& stop)
{
    // The two reads each take the next value, so swapping these lines would swap the ends of the
    // span.
    start = FieldReadTime();
    stop = FieldReadTime();
}

// Fills exactly count entries, so values must have room for them. A null array reads nothing,
// which leaves the read position where it was.
void ZevFieldFile::FieldReadFloatValues(float* values, int count)
{
    for (int i = 0; values && i < count; ++i)
        values[i] = FieldReadFloat();
}

void ZevFieldFile::FieldReadDoubleValues(double* values, int count)
{
    for (int i = 0; values && i < count; ++i)
        values[i] = FieldReadDouble();
}

template <typename T, typename Read>
T ZevFieldFile::ReadNamed(const char* name, T defaultValue, Read read)
{
    // FieldReadEnd is called only after a successful FieldReadBegin; a field that could not be
    // opened must not be closed.
    if (!FieldReadBegin(name))
        return defaultValue;
    // The value has to be fetched while the field is open, so it is held in a local until the
    // field is closed. T comes from the default value, and the result of read is converted to it.
    const T value = read();
    FieldReadEnd();
    return value;
}

// This and the readers below differ only in the primitive they call. The default is returned just
// when the field cannot be opened, so a result equal to it does not show that the field was
// missing.
int32_t ZevFieldFile::FieldReadNamedInt(const char* name, int32_t defaultValue)
{
    return ReadNamed(name, defaultValue, [this] { return FieldReadInt(); });
}

char ZevFieldFile::FieldReadNamedCharacter(const char* name, char defaultValue)
{
    return ReadNamed(name, defaultValue, [this] { return FieldReadCharacter(); });
}

bool ZevFieldFile::FieldReadNamedBool(const char* name, bool defaultValue)
{
    return ReadNamed(name, defaultValue, [this] { return FieldReadBool(); });
}

int8_t ZevFieldFile::FieldReadNamedByte(const char* name, int8_t defaultValue)
{
    return ReadNamed(name, defaultValue, [this] { return FieldReadByte(); });
}

uint8_t ZevFieldFile::FieldReadNamedUByte(const char* name, uint8_t defaultValue)
{
    return ReadNamed(name, defaultValue, [this] { return FieldReadUByte(); });
}

int16_t ZevFieldFile::FieldReadNamedShort(const char* name, int16_t defaultValue)
{
    return ReadNamed(name, defaultValue, [this] { return FieldReadShort(); });
}

uint16_t ZevFieldFile::FieldReadNamedUShort(const char* name, uint16_t defaultValue)
{
    return ReadNamed(name, defaultValue, [this] { return FieldReadUShort(); });
}

uint32_t ZevFieldFile::FieldReadNamedUInt(const char* name, uint32_t defaultValue)
{
    return ReadNamed(name, defaultValue, [this] { return FieldReadUInt(); });
}

int64_t ZevFieldFile::FieldReadNamedInt64(const char* name, int64_t defaultValue)
{
    return ReadNamed(name, defaultValue, [this] { return FieldReadInt64(); });
}

uint64_t ZevFieldFile::FieldReadNamedUInt64(const char* name, uint64_t defaultValue)
{
    return ReadNamed(name, defaultValue, [this] { return FieldReadUInt64(); });
}

float ZevFieldFile::FieldReadNamedFloat(const char* name, float defaultValue)
{
    return ReadNamed(name, defaultValue, [this] { return FieldReadFloat(); });
}

double ZevFieldFile::FieldReadNamedDouble(const char* name, double defaultValue)
{
    return ReadNamed(name, defaultValue, [this] { return FieldReadDouble(); });
}

// The caller cannot choose a default here: a missing field gives time 0, the same as a stored 0.
ZevTime ZevFieldFile::FieldReadNamedTime(const char* name)
{
    return ReadNamed(name, ZevTime(0), [this] { return FieldReadTime(); });
}

void ZevFieldFile::FieldReadNamedTimeSpan(const char* name, ZevTime& start, ZevTime& stop)
{
    // Both ends are set before the lookup, so a missing field gives the span 0 to 0 and not the
    // caller's old values.
    start = ZevTime(0);
    stop = ZevTime(0);
    if (!FieldReadBegin(name))
        return;
    FieldReadTimeSpan(start, stop);
    FieldReadEnd();
}

// Nothing is copied here: the result is either the caller's own default pointer or the one
// FieldReadString returned.
const char* ZevFieldFile::FieldReadNamedString(const char* name, const char* defaultValue)
{
    return ReadNamed(name, defaultValue, [this] { return FieldReadString(); });
}

const void* ZevFieldFile::FieldReadNamedRawData(const char* name, int& size)
{
    // Set first so that a missing field gives null together with size 0. The cast below is needed
    // because ReadNamed deduces its return type from the default, and a plain nullptr would make
    // that nullptr_t.
    size = 0;
    return ReadNamed(name, static_cast<const void*>(nullptr), [this, &size] { return FieldReadRawData(size); });
}

void ZevFieldFile::FieldReadNamedFloatValues(const char* name, float* values, int count, const float* defaults)
{
    // Returns before the field is opened, so a null array consumes nothing.
    if (!values)
        return;
    if (!FieldReadBegin(name)) {
        // defaults must hold count entries and must not overlap values; a count of 3 copies 12
        // bytes. A negative count becomes 0, since converted to size_t it would be a huge length.
        // With null defaults the array keeps what it held.
        if (defaults)
            std::memcpy(values, defaults, sizeof(float) * static_cast<size_t>(count > 0 ? count : 0));
        return;
    }
    FieldReadFloatValues(values, count);
    FieldReadEnd();
}

void ZevFieldFile::FieldReadNamedDoubleValues(const char* name, double* values, int count, const double* defaults)
{
    if (!values)
        return;
    // Same fallback as for floats, with 8 bytes an entry: a count of 3 copies 24 bytes, and a
    // count of -1 copies none.
    if (!FieldReadBegin(name)) {
        if (defaults)
            std::memcpy(values, defaults, sizeof(double) * static_cast<size_t>(count > 0 ? count : 0));
        return;
    }
    // Once the field is open the defaults play no part; they do not fill in for single values.
    FieldReadDoubleValues(values, count);
    FieldReadEnd();
}
