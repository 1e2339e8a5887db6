/*
 * Checks ZevValueConvert, which turns a stored value of one type into a value of another. A table
 * row pairs a source with the expected result; ExpectConversions converts the source into a fresh
 * destination and compares the two as typed values. Cases that need a prepared destination, a
 * bitwise comparison, a look at shared data or a count of allocations have tests of their own.
 * Refused pairs are tried on destinations filled with recognisable values, to show that nothing
 * was written.
 */
#include "scene/core/zev_value_conversion.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "counting_hooks.h"
#include "scene/core/zev_time.h"

namespace {

// Typed storage made and freed the way property values do it.
class Value {
public:
    // Leaves the value as ZevValueTypeNew made it. The pointer can be null for a type code without
    // storage, so code that uses it has to allow for that.
    explicit Value(ZevValueType type) : mType(type), mStorage(ZevValueTypeNew(type)) {}
    // T must be exactly the C++ type that the storage holds, because the cast is unchecked. That
    // is why callers spell out int8_t{-1}: a plain int would write four bytes into a one-byte
    // value.
    template <typename T>
    Value(ZevValueType type, const T& value) : Value(type)
    {
        *static_cast<T*>(mStorage) = value;
    }
    // Gives the copy storage of its own, so that each object frees its own block. The result of
    // the conversion is ignored: a type that refuses it, such as a reference, leaves the copy as
    // newly made.
    Value(const Value& other) : Value(other.mType)
    {
        if (mStorage)
            ZevValueConvert(mStorage, mType, other.mStorage, other.mType);
    }
    Value& operator=(const Value&) = delete;
    ~Value() { ZevValueTypeDelete(mType, mStorage); }

    ZevValueType Type() const { return mType; }
    void* Storage() { return mStorage; }
    const void* Storage() const { return mStorage; }
    template <typename T>
    const T& As() const
    {
        return *static_cast<const T*>(mStorage);
    }

private:
    ZevValueType mType;
    void* mStorage;
};

Value Text(const char* text) { return Value(eZevTypeString, ZevString(text)); }
Value Bool(bool on) { return Value(eZevTypeBool, static_cast<uint8_t>(on)); }
// Takes a byte count instead of stopping at a terminator, so a blob may contain zero bytes, as the
// two-byte "\x00\x3e" does.
Value Blob(const char* bytes, int count) { return Value(eZevTypeBlob, ZevBlob(bytes, count)); }
// Builds the blob from the value's own memory, so size and byte order follow the machine:
// BlobOf(uint16_t{65535}) gives two bytes, BlobOf(2.5) eight.
template <typename T>
Value BlobOf(const T& value)
{
    return Value(eZevTypeBlob, ZevBlob(&value, sizeof(T)));
}

// Makes text for the test messages by converting the value to a string. Strings are handled first
// and quoted, so the text "30" looks different from a time that prints as 30.
std::string Describe(const Value& v)
{
    Value text(eZevTypeString);
    if (v.Type() == eZevTypeString)
        return std::string("\"") + v.As<ZevString>().Buffer() + "\"";
    if (!ZevValueConvert(text.Storage(), eZevTypeString, v.Storage(), v.Type()))
        return "(type " + std::to_string(v.Type()) + ")";
    return text.As<ZevString>().Buffer();
}

struct Case {
    Value source;
    Value expected; // its type is the destination type
};

// Runs a table row by row. The checks are EXPECT rather than ASSERT, so one failing case does not
// hide the ones after it.
void ExpectConversions(const Case* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const Case& c = cases[i];
        Value destination(c.expected.Type());
        const bool converted =
            ZevValueConvert(destination.Storage(), destination.Type(), c.source.Storage(), c.source.Type());
        // The trace lasts to the end of the loop body, so it names the case in both checks below.
        // Its message is built for passing cases too, which means Describe runs on each source.
        SCOPED_TRACE(::testing::Message() << "case " << i << ": " << Describe(c.source) << " (type "
                                          << c.source.Type() << ") -> type " << c.expected.Type());
        EXPECT_TRUE(converted);
        EXPECT_TRUE(ZevValueTypeEqual(destination.Storage(), c.expected.Storage(), c.expected.Type()))
            << "got " << Describe(destination) << ", expected " << Describe(c.expected);
    }
}

// Narrowing keeps the low bits: 0x12345 becomes 0x45 as a byte and 0x2345 as an unsigned short.
// Widening a signed source extends the sign first, so the byte -1 becomes 65535 as an unsigned
// short. A number sent to a pair or triple of doubles fills each component.
TEST(ZevValueConvert, IntegerSources)
{
    // The value 4000000000 lies above INT32_MAX, so it shows whether the source is read as
    // unsigned. It wraps to 4000000000 - 4294967296 = -294967296 in a signed 32-bit integer. As a
    // half float it is beyond the largest finite value, 65504, and becomes infinity, 0x7C00.
    const Case cases[] = {
        // sign extension and low bits
        {Value(eZevTypeByte, int8_t{-1}), Value(eZevTypeUByte, uint8_t{255})},
        {Value(eZevTypeByte, int8_t{-1}), Value(eZevTypeUShort, uint16_t{65535})},
        {Value(eZevTypeByte, int8_t{-1}), Value(eZevTypeUInteger, uint32_t{4294967295u})},
        {Value(eZevTypeByte, int8_t{-1}), Value(eZevTypeULongLong, UINT64_MAX)},
        {Value(eZevTypeByte, int8_t{-1}), Value(eZevTypeDouble3, ZevDouble3(-1, -1, -1))},
        {Value(eZevTypeByte, int8_t{-1}), Value(eZevTypeHalfFloat, ZevHalfFloat::FromBits(0xBC00))},
        {Value(eZevTypeByte, int8_t{-1}), Text("-1")},
        {Value(eZevTypeByte, int8_t{-1}), Bool(true)},
        {Value(eZevTypeByte, int8_t{-1}), Blob("\xff", 1)},
        {Value(eZevTypeUByte, uint8_t{255}), Value(eZevTypeByte, int8_t{-1})},
        {Value(eZevTypeUByte, uint8_t{255}), Value(eZevTypeShort, int16_t{255})},
        {Value(eZevTypeUByte, uint8_t{255}), Value(eZevTypeLongLong, int64_t{255})},
        {Value(eZevTypeUByte, uint8_t{0}), Bool(false)},
        {Value(eZevTypeShort, int16_t{-2}), Value(eZevTypeUInteger, uint32_t{0xFFFFFFFEu})},
        {Value(eZevTypeShort, int16_t{-2}), Value(eZevTypeFloat, -2.0f)},
        {Value(eZevTypeUShort, uint16_t{65535}), Value(eZevTypeInteger, int32_t{65535})},
        {Value(eZevTypeUShort, uint16_t{65535}), BlobOf(uint16_t{65535})},
        {Value(eZevTypeInteger, int32_t{0x12345}), Value(eZevTypeByte, int8_t{0x45})},
        {Value(eZevTypeInteger, int32_t{0x12345}), Value(eZevTypeUShort, uint16_t{0x2345})},
        {Value(eZevTypeInteger, int32_t{-1}), Value(eZevTypeULongLong, UINT64_MAX)},
        {Value(eZevTypeInteger, int32_t{-7}), Value(eZevTypeDouble2, ZevDouble2(-7, -7))},
        {Value(eZevTypeInteger, int32_t{123456}), Text("123456")},
        // enums are 32-bit integers on both sides
        {Value(eZevTypeEnum, int32_t{7}), Value(eZevTypeDouble, 7.0)},
        {Value(eZevTypeEnumList, int32_t{-3}), Value(eZevTypeEnum, int32_t{-3})},
        {Value(eZevTypeShort, int16_t{-3}), Value(eZevTypeEnumList, int32_t{-3})},
        // the unsigned and 64-bit values print their true value
        {Value(eZevTypeUInteger, uint32_t{4000000000u}), Text("4000000000")},
        {Value(eZevTypeUInteger, uint32_t{4000000000u}), Value(eZevTypeInteger, int32_t{-294967296})},
        {Value(eZevTypeUInteger, uint32_t{4000000000u}), Value(eZevTypeLongLong, int64_t{4000000000})},
        {Value(eZevTypeUInteger, uint32_t{4000000000u}), Value(eZevTypeDouble, 4e9)},
        {Value(eZevTypeUInteger, uint32_t{4000000000u}), Value(eZevTypeFloat, 4e9f)},
        {Value(eZevTypeUInteger, uint32_t{4000000000u}), Value(eZevTypeHalfFloat, ZevHalfFloat::FromBits(0x7C00))},
        {Value(eZevTypeLongLong, int64_t{1} << 40), Text("1099511627776")},
        {Value(eZevTypeLongLong, int64_t{1} << 40), Value(eZevTypeInteger, int32_t{0})},
        {Value(eZevTypeLongLong, int64_t{1} << 40), Value(eZevTypeDouble, 1099511627776.0)},
        {Value(eZevTypeLongLong, INT64_MIN), Text("-9223372036854775808")},
        {Value(eZevTypeLongLong, int64_t{-5}), Value(eZevTypeULongLong, uint64_t{0} - 5)},
        {Value(eZevTypeULongLong, UINT64_MAX), Text("18446744073709551615")},
        {Value(eZevTypeULongLong, uint64_t{1} << 63), Value(eZevTypeDouble, 9223372036854775808.0)},
        {Value(eZevTypeULongLong, uint64_t{0x100000005}), Value(eZevTypeUInteger, uint32_t{5})},
        // bool
        {Bool(true), Text("true")},
        {Bool(false), Text("false")},
        {Bool(true), Value(eZevTypeShort, int16_t{1})},
        {Bool(true), Value(eZevTypeDouble2, ZevDouble2(1, 1))},
        {Bool(true), Value(eZevTypeHalfFloat, ZevHalfFloat(1.0f))},
        {Bool(true), Blob("\x01", 1)},
    };
    ExpectConversions(cases, std::size(cases));
}

// Fractions are cut off toward zero, so -3.9 gives -3. What happens beyond the destination's range
// depends on the pair: 300 as a byte keeps the low bits, 300 - 256 = 44, and 5e9 as an unsigned
// integer gives 5000000000 - 4294967296 = 705032704, while 1e10 as a signed integer stops at
// INT32_MAX.
TEST(ZevValueConvert, RealSources)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // For unsigned 64-bit destinations, 1e19 tests the range above INT64_MAX, which a cast through
    // a signed integer could not hold. There -1.0 wraps to UINT64_MAX, and 1e30 reaches the same
    // value by saturation. A NaN float gives true for a bool, as it does not compare equal to
    // zero.
    const Case cases[] = {
        {Value(eZevTypeFloat, 3.9f), Value(eZevTypeInteger, int32_t{3})},
        {Value(eZevTypeFloat, -3.9f), Value(eZevTypeByte, int8_t{-3})},
        {Value(eZevTypeFloat, 300.0f), Value(eZevTypeByte, int8_t{44})}, // low bits of 300
        {Value(eZevTypeFloat, -1.0f), Value(eZevTypeUInteger, uint32_t{0xFFFFFFFFu})},
        {Value(eZevTypeFloat, 1.5f), Text("1.500000")},
        {Value(eZevTypeFloat, 1.5f), Value(eZevTypeHalfFloat, ZevHalfFloat::FromBits(0x3E00))},
        {Value(eZevTypeFloat, 0.0f), Bool(false)},
        {Value(eZevTypeFloat, std::numeric_limits<float>::quiet_NaN()), Bool(true)},
        {Value(eZevTypeFloat, 2.5f), BlobOf(2.5f)},
        {Value(eZevTypeDouble, 1.0e19), Value(eZevTypeULongLong, uint64_t{10000000000000000000u})},
        {Value(eZevTypeDouble, -1.0), Value(eZevTypeULongLong, UINT64_MAX)},
        {Value(eZevTypeDouble, 5e9), Value(eZevTypeUInteger, uint32_t{705032704u})}, // low bits of 5000000000
        {Value(eZevTypeDouble, -2.75), Value(eZevTypeLongLong, int64_t{-2})},
        // out of range and NaN are defined: saturated, NaN gives 0
        {Value(eZevTypeDouble, 1e10), Value(eZevTypeInteger, INT32_MAX)},
        {Value(eZevTypeDouble, -1e300), Value(eZevTypeLongLong, INT64_MIN)},
        {Value(eZevTypeDouble, nan), Value(eZevTypeLongLong, int64_t{0})},
        {Value(eZevTypeDouble, 1e30), Value(eZevTypeULongLong, UINT64_MAX)},
        {Value(eZevTypeDouble, 2.5), Value(eZevTypeDouble3, ZevDouble3(2.5, 2.5, 2.5))},
        {Value(eZevTypeDouble, 0.1), Text("0.100000")},
        {Value(eZevTypeDouble, -1234567.125), Text("-1234567.125000")},
        {Value(eZevTypeDouble, 0.1), Value(eZevTypeFloat, 0.1f)},
        {Value(eZevTypeDouble, 65504.0), Value(eZevTypeHalfFloat, ZevHalfFloat::FromBits(0x7BFF))},
        {Value(eZevTypeDouble, 2.5), BlobOf(2.5)},
        {Value(eZevTypeHalfFloat, ZevHalfFloat::FromBits(0x3E00)), Value(eZevTypeFloat, 1.5f)},
        {Value(eZevTypeHalfFloat, ZevHalfFloat::FromBits(0x3E00)), Value(eZevTypeDouble2, ZevDouble2(1.5, 1.5))},
        {Value(eZevTypeHalfFloat, ZevHalfFloat::FromBits(0x3E00)), Text("1.500000")},
        {Value(eZevTypeHalfFloat, ZevHalfFloat::FromBits(0x3E00)), Blob("\x00\x3e", 2)},
        {Value(eZevTypeHalfFloat, ZevHalfFloat::FromBits(0x8001)),
         Value(eZevTypeHalfFloat, ZevHalfFloat::FromBits(0x8001))},
    };
    ExpectConversions(cases, std::size(cases));
}

// A tuple converted to one double gives its first component, and four doubles converted to three
// lose the last. A matrix printed as text gives four numbers, its first row.
TEST(ZevValueConvert, TupleSources)
{
    ZevDouble4x4 matrix;
    // Fills the matrix with 1 to 16 in row order. As the entries all differ, text taken from the
    // first column would read 1, 5, 9, 13 and not match the expected 1, 2, 3, 4.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            matrix[r][c] = r * 4 + c + 1;
    }
    const Case cases[] = {
        {Value(eZevTypeDouble2, ZevDouble2(1, 2)), Value(eZevTypeDouble, 1.0)},
        {Value(eZevTypeDouble2, ZevDouble2(1, 2)), Text("1.000000,2.000000")},
        {Value(eZevTypeDouble2, ZevDouble2(1, 2)), Value(eZevTypeDouble2, ZevDouble2(1, 2))},
        {Value(eZevTypeDouble3, ZevDouble3(1, 2, 3)), Text("1.000000,2.000000,3.000000")},
        {Value(eZevTypeDouble4, ZevDouble4(1, 2, 3, 4)), Value(eZevTypeDouble3, ZevDouble3(1, 2, 3))},
        {Value(eZevTypeDouble4, ZevDouble4(1, 2, 3, 4)), Text("1.000000,2.000000,3.000000,4.000000")},
        {Value(eZevTypeDouble4, ZevDouble4(1, 2, 3, 4)), BlobOf(ZevDouble4(1, 2, 3, 4))},
        {Value(eZevTypeDouble4x4, matrix), Value(eZevTypeDouble, 1.0)},
        {Value(eZevTypeDouble4x4, matrix), Text("1.000000,2.000000,3.000000,4.000000")},
        {Value(eZevTypeDouble4x4, matrix), Value(eZevTypeDouble4x4, matrix)},
        {Value(eZevTypeDouble4x4, matrix), BlobOf(matrix)},
    };
    ExpectConversions(cases, std::size(cases));
}

// A table row cannot show this, because ExpectConversions starts from a new destination. Here the
// destination starts as four nines, and the 9 left in the fourth place shows that the conversion
// writes three components and no more.
TEST(ZevValueConvert, ThreeDoublesIntoFourKeepTheFourth)
{
    Value destination(eZevTypeDouble4, ZevDouble4(9, 9, 9, 9));
    const Value source(eZevTypeDouble3, ZevDouble3(1, 2, 3));
    ASSERT_TRUE(ZevValueConvert(destination.Storage(), eZevTypeDouble4, source.Storage(), eZevTypeDouble3));
    const ZevDouble4& result = destination.As<ZevDouble4>();
    EXPECT_EQ(result[0], 1.0);
    EXPECT_EQ(result[2], 3.0);
    EXPECT_EQ(result[3], 9.0);
}

// A value read or written in its own type keeps its bits (a negative zero,
// the payload of a not-a-number), save a bool, which reads as 0 or 1 from
// whatever byte it holds.
TEST(ZevValueConvert, SameTypeKeepsTheStoredBits)
{
    uint64_t payloadBits = 0x7ff8dead0000beefull;
    double payloadNan = 0;
    // Copying the bytes gives the double this exact bit pattern; assigning the integer would
    // convert its numeric value instead.
    std::memcpy(&payloadNan, &payloadBits, sizeof(payloadNan));
    ZevDouble4x4 matrix;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            matrix[r][c] = -(r * 4 + c) * 0.5;
    }
    // A null expected pointer means that the destination must match the bytes of the source. The
    // bool rows give their own bytes, since a stored 2 has to come out as 1.
    const struct {
        Value source;
        const void* expected;
        size_t bytes;
    } cases[] = {
        {Value(eZevTypeBool, static_cast<uint8_t>(2)), "\x01", 1},
        {Value(eZevTypeBool, static_cast<uint8_t>(0)), "\x00", 1},
        {Value(eZevTypeInteger, int32_t{-7}), nullptr, 4},
        {Value(eZevTypeDouble, -0.0), nullptr, 8},
        {Value(eZevTypeDouble, payloadNan), nullptr, 8},
        {Value(eZevTypeDouble2, ZevDouble2(-0.0, payloadNan)), nullptr, 16},
        {Value(eZevTypeDouble3, ZevDouble3(1, -0.0, 3)), nullptr, 24},
        {Value(eZevTypeDouble4, ZevDouble4(payloadNan, 2, 3, -0.0)), nullptr, 32},
        {Value(eZevTypeDouble4x4, matrix), nullptr, 128},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(::testing::Message() << "case " << i << " (type " << cases[i].source.Type() << ")");
        Value destination(cases[i].source.Type());
        ASSERT_TRUE(ZevValueConvert(destination.Storage(), destination.Type(), cases[i].source.Storage(),
                                    cases[i].source.Type()));
        const void* expected = cases[i].expected ? cases[i].expected : cases[i].source.Storage();
        // The bytes are compared because == treats -0.0 and 0.0 as equal and a NaN as different
        // from itself.
        EXPECT_EQ(std::memcmp(destination.Storage(), expected, cases[i].bytes), 0);
    }
}

// Number parsing skips leading blanks and stops at the first character that does not belong, so "
// 42xyz" gives 42 and "abc" gives 0. A number too large for a 32-bit integer saturates, but for
// smaller types the parsed integer is cut to its low bits: 70000 - 65536 = 4464, and -129 + 256 =
// 127.
TEST(ZevValueConvert, TextSources)
{
    // For unsigned destinations a minus sign wraps around, so "-1" gives 4294967295, the value
    // that "4294967296" gets by saturation. A bool is true for the exact text "true"; a capital
    // letter or a trailing space makes it false, and the conversion still succeeds.
    const Case cases[] = {
        {Text("abc"), Value(eZevTypeInteger, int32_t{0})},
        {Text("  42xyz"), Value(eZevTypeInteger, int32_t{42})},
        {Text("+17"), Value(eZevTypeShort, int16_t{17})},
        {Text("-129"), Value(eZevTypeByte, int8_t{127})}, // low 8 bits
        {Text("70000"), Value(eZevTypeUShort, uint16_t{4464})},
        {Text("99999999999"), Value(eZevTypeInteger, INT32_MAX)},
        {Text("-99999999999"), Value(eZevTypeEnum, INT32_MIN)},
        {Text("4294967295"), Value(eZevTypeUInteger, uint32_t{4294967295u})},
        {Text("4294967296"), Value(eZevTypeUInteger, uint32_t{4294967295u})},
        {Text("-1"), Value(eZevTypeUInteger, uint32_t{4294967295u})},
        {Text("-9223372036854775808"), Value(eZevTypeLongLong, INT64_MIN)},
        {Text("99999999999999999999"), Value(eZevTypeLongLong, INT64_MAX)},
        {Text("18446744073709551615"), Value(eZevTypeULongLong, UINT64_MAX)},
        {Text("-2"), Value(eZevTypeULongLong, UINT64_MAX - 1)},
        {Text("true"), Bool(true)},
        {Text("True"), Bool(false)},
        {Text("true "), Bool(false)},
        {Text("1.5e3"), Value(eZevTypeDouble, 1500.0)},
        {Text(" -0.25 metres"), Value(eZevTypeDouble, -0.25)},
        {Text("abc"), Value(eZevTypeDouble, 0.0)},
        {Text("copy"), Text("copy")},
        {Text("text"), Blob("text", 4)},
        {Text(""), Value(eZevTypeBlob)},
        {Text("05/11/2019 13:45:07.250"), Value(eZevTypeDateTime, ZevDateTime(5, 11, 2019, 13, 45, 7, 250))},
    };
    ExpectConversions(cases, std::size(cases));
}

// A time prints as a frame count: one second gives 30, and half a frame gives 0 with a star for
// the part that does not fill a frame. A distance converted to a number is expressed in inches, so
// 1 ft gives 12, while its text keeps the unit it was stored with.
TEST(ZevValueConvert, OtherSources)
{
    const int64_t frame = ZevTime::GetTicksPerFrame(6);
    const ZevDateTime date(5, 11, 2019, 13, 45, 7, 250);
    const Case cases[] = {
        {Value(eZevTypeTime, ZevTime(ZevTime::kTicksPerSecond)), Value(eZevTypeDouble, 1.0)},
        {Value(eZevTypeTime, ZevTime(ZevTime::kTicksPerSecond)), Text("30")},
        {Value(eZevTypeTime, ZevTime(frame / 2)), Text("0*")},
        {Value(eZevTypeTime, ZevTime(-3 * frame)), Text("- 3")},
        {Value(eZevTypeTime, ZevTime(12345)), Value(eZevTypeTime, ZevTime(12345))},
        {Value(eZevTypeTime, ZevTime(12345)), BlobOf(int64_t{12345})},
        {Blob("abc", 3), Text("<blob>")},
        {Blob("abc", 3), Blob("abc", 3)},
        {Value(eZevTypeDistance, ZevDistance(1.0f, "ft")), Value(eZevTypeDouble, 12.0)},
        {Value(eZevTypeDistance, ZevDistance(1.0f, "ft")), Value(eZevTypeFloat, 12.0f)},
        {Value(eZevTypeDistance, ZevDistance(1.0f, "ft")), Value(eZevTypeHalfFloat, ZevHalfFloat(12.0f))},
        {Value(eZevTypeDistance, ZevDistance(1.0f, "ft")), Text("1.000000 ft")},
        {Value(eZevTypeDistance, ZevDistance(2.5f, ZevSystemUnit(3.0, 1.0))), Text("2.500000 custom unit")},
        {Value(eZevTypeDistance, ZevDistance(2.5f, "m")), Value(eZevTypeDistance, ZevDistance(2.5f, "m"))},
        {Value(eZevTypeDateTime, date), Text("05/11/2019 13:45:07.250")},
        {Value(eZevTypeDateTime, ZevDateTime()), Text("")},
        {Value(eZevTypeDateTime, date), Value(eZevTypeDateTime, date)},
    };
    ExpectConversions(cases, std::size(cases));
}

// Converting a blob to a blob must not copy the bytes; both values point at the same data
// afterwards.
TEST(ZevValueConvert, BlobToBlobShares)
{
    const Value source = Blob("shared", 6);
    Value destination(eZevTypeBlob);
    ASSERT_TRUE(ZevValueConvert(destination.Storage(), eZevTypeBlob, source.Storage(), eZevTypeBlob));
    EXPECT_EQ(destination.As<ZevBlob>().GetData(), source.As<ZevBlob>().GetData());
    // The temporary ZevBlob that the source was assigned from is gone by now, so the count of 2
    // stands for source and destination.
    EXPECT_EQ(source.As<ZevBlob>().GetShareCount(), 2);
}

// A value of the type unlike anything a refused conversion could write.
Value Sentinel(ZevValueType type)
{
    switch (type) {
    case eZevTypeByte: return Value(type, int8_t{0x5A});
    case eZevTypeUByte: return Value(type, uint8_t{0x5A});
    case eZevTypeShort: return Value(type, int16_t{0x5A5A});
    case eZevTypeUShort: return Value(type, uint16_t{0x5A5A});
    case eZevTypeUInteger: return Value(type, uint32_t{0x5A5A5A5A});
    case eZevTypeInteger: return Value(type, int32_t{0x5A5A5A5A});
    case eZevTypeLongLong: return Value(type, int64_t{0x5A5A5A5A5A});
    case eZevTypeULongLong: return Value(type, uint64_t{0x5A5A5A5A5A});
    case eZevTypeHalfFloat: return Value(type, ZevHalfFloat::FromBits(0x1234));
    case eZevTypeBool: return Bool(true);
    case eZevTypeFloat: return Value(type, 42.5f);
    case eZevTypeDouble: return Value(type, 42.5);
    case eZevTypeDouble2: return Value(type, ZevDouble2(7, 7));
    case eZevTypeDouble3: return Value(type, ZevDouble3(7, 7, 7));
    case eZevTypeDouble4: return Value(type, ZevDouble4(7, 7, 7, 7));
    case eZevTypeString: return Text("untouched");
    case eZevTypeTime: return Value(type, ZevTime(77));
    case eZevTypeBlob: return Blob("keep", 4);
    case eZevTypeDistance: return Value(type, ZevDistance(3.0f, "ft"));
    case eZevTypeDateTime: return Value(type, ZevDateTime(1, 2, 2003, 4, 5, 6, 7));
    // Takes the types without a case above, including undefined and out-of-range codes. Their
    // value is whatever construction gives, and the storage may be null, which the caller checks.
    default: return Value(type);
    }
}

// Value ranges do not tell which pairs are refused: an unsigned short into a short fails even for
// 1, and a double fills two or three components but not four. The two date texts are different, as
// they fail to parse while the type pair itself is accepted.
TEST(ZevValueConvert, RefusedPairsLeaveTheDestinationAlone)
{
    struct Refused {
        Value source;
        ZevValueType destination;
    };
    int anything = 5;
    const Refused cases[] = {
        {Value(eZevTypeUShort, uint16_t{1}), eZevTypeShort},
        {Value(eZevTypeUShort, uint16_t{1}), eZevTypeByte},
        {Value(eZevTypeShort, int16_t{1}), eZevTypeUByte},
        {Value(eZevTypeUInteger, uint32_t{1}), eZevTypeUShort},
        {Value(eZevTypeLongLong, int64_t{1}), eZevTypeFloat},
        {Value(eZevTypeULongLong, uint64_t{1}), eZevTypeFloat},
        {Value(eZevTypeLongLong, int64_t{1}), eZevTypeByte},
        {Value(eZevTypeInteger, int32_t{1}), eZevTypeDouble4},
        {Value(eZevTypeInteger, int32_t{1}), eZevTypeDateTime},
        {Value(eZevTypeInteger, int32_t{1}), eZevTypeTime},
        {Value(eZevTypeDouble, 1.0), eZevTypeDouble4},
        {Value(eZevTypeBool, uint8_t{1}), eZevTypeTime},
        {Value(eZevTypeHalfFloat, ZevHalfFloat(1.0f)), eZevTypeInteger},
        {Value(eZevTypeHalfFloat, ZevHalfFloat(1.0f)), eZevTypeBool},
        // text is parsed only into the integer types, bool and double
        {Text("1.5"), eZevTypeFloat},
        {Text("1.5"), eZevTypeHalfFloat},
        {Text("1,2,3"), eZevTypeDouble3},
        {Text("1,2"), eZevTypeDouble2},
        {Text("30"), eZevTypeTime},
        {Text("3 ft"), eZevTypeDistance},
        {Text("abc"), eZevTypeDateTime},
        {Text("05/11/2019 13:45:07.1000"), eZevTypeDateTime},
        {Value(eZevTypeDouble2, ZevDouble2(1, 2)), eZevTypeDouble3},
        {Value(eZevTypeDouble4, ZevDouble4(1, 2, 3, 4)), eZevTypeFloat},
        {Value(eZevTypeDouble4x4), eZevTypeDouble4},
        {Blob("abc", 3), eZevTypeInteger},
        {Value(eZevTypeTime, ZevTime(1)), eZevTypeLongLong},
        {Value(eZevTypeDistance, ZevDistance(1.0f, "ft")), eZevTypeInteger},
        {Value(eZevTypeDateTime, ZevDateTime(1, 2, 2003, 4, 5, 6, 7)), eZevTypeDouble},
        {Value(eZevTypeReference, &anything), eZevTypeInteger},
        {Value(eZevTypeInteger, int32_t{1}), eZevTypeUndefined},
        {Value(eZevTypeInteger, int32_t{1}), static_cast<ZevValueType>(99)},
        {Value(eZevTypeInteger, int32_t{1}), static_cast<ZevValueType>(-5)},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Refused& c = cases[i];
        Value destination = Sentinel(c.destination);
        const Value before = Sentinel(c.destination);
        // An unknown type code may have no storage. Passing a real address in that case makes sure
        // the refusal comes from the type code and not from a null pointer.
        void* storage = destination.Storage() ? destination.Storage() : &anything;
        EXPECT_FALSE(ZevValueConvert(storage, c.destination, c.source.Storage(), c.source.Type()))
            << "case " << i << " type " << c.source.Type() << " -> " << c.destination;
        if (destination.Storage() && c.destination != eZevTypeReference) {
            EXPECT_TRUE(ZevValueTypeEqual(destination.Storage(), before.Storage(), c.destination)) << "case " << i;
        }
    }

    // Reference values are never converted, not even into a reference.
    void* reference = &anything;
    void* target = nullptr;
    EXPECT_FALSE(ZevValueConvert(&target, eZevTypeReference, &reference, eZevTypeReference));
    EXPECT_EQ(target, nullptr);

    // Unknown source codes and missing storage are refused.
    int32_t out = 3;
    EXPECT_FALSE(ZevValueConvert(&out, eZevTypeInteger, &anything, static_cast<ZevValueType>(-5)));
    EXPECT_FALSE(ZevValueConvert(&out, eZevTypeInteger, &anything, static_cast<ZevValueType>(40)));
    // The type pair would be accepted in these two calls, so the null pointer is what gets
    // refused.
    EXPECT_FALSE(ZevValueConvert(&out, eZevTypeInteger, nullptr, eZevTypeInteger));
    EXPECT_FALSE(ZevValueConvert(nullptr, eZevTypeInteger, &anything, eZevTypeInteger));
    EXPECT_EQ(out, 3);
}

TEST(ZevValueConvert, StringsAndBlobsGoThroughTheHooks)
{
    // Has to exist before the first value and outlive the inner block, so that the values are both
    // allocated and freed while the hooks are in place.
    CountingHooks hooks;
    {
        Value text = Text("some text long enough to need its own block");
        Value blob(eZevTypeBlob);
        Value copy(eZevTypeString);
        ASSERT_TRUE(ZevValueConvert(blob.Storage(), eZevTypeBlob, text.Storage(), eZevTypeString));
        ASSERT_TRUE(ZevValueConvert(copy.Storage(), eZevTypeString, text.Storage(), eZevTypeString));
        const Value number(eZevTypeULongLong, UINT64_MAX);
        // Converts into a string that already holds the long text, so the old block has to be
        // released; otherwise it would count as live below.
        ASSERT_TRUE(ZevValueConvert(copy.Storage(), eZevTypeString, number.Storage(), eZevTypeULongLong));
        EXPECT_STREQ(copy.As<ZevString>().Buffer(), "18446744073709551615");
    }
    // The two zero counts below would also hold if nothing went through the hooks, so this check
    // gives them meaning.
    EXPECT_GT(hooks.Allocations(), 0u);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
    EXPECT_EQ(hooks.ForeignFrees(), 0u);
}

} // namespace
