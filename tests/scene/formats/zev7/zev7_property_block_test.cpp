// Property blocks both ways: the P record's names and flag letters, values
// of every type through a write and a read, limits and enum lists, child
// properties, templates that keep class defaults out, and blob chunks.

#include "tests/scene/formats/zev7/zev7_test_support.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_vector.h"
#include "scene/formats/zev7/zev7_binary_data.h"
#include "scene/formats/zev7/zev7_property_block_reader.h"
#include "scene/formats/zev7/zev7_property_block_writer.h"
#include "scene/formats/zev7/zev7_property_flags.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using B = ZevBuiltInDataType;

// Most tests write through Zev7PropertyBlockWriter into a memory field file and read the same file
// back, either field by field or through Zev7PropertyBlockReader. Records that the writer would
// not produce are put together by hand, so the reader's rules can be checked apart from the
// writer's.
class Zev7PropertyBlockTest : public Zev7Test {
protected:
    // Writes the object's block into a fresh memory file and reads it back
    // into target.
    void WriteAndRead(ZevObject* source, ZevObject* target, bool binary = true)
    {
        ZevMemoryFieldFile file(binary);
        // The second argument limits the size of blob chunks. The small limit for text files makes
        // a short blob span several chunks, while the binary form gets the largest int and so
        // keeps it in one.
        Zev7PropertyBlockWriter writer(file, binary ? 2147483647 : 5);
        // With false no template stands in for the class defaults, so they are written as well.
        writer.WriteObjectProperties(source, false);
        Zev7PropertyBlockReader reader(file, status);
        EXPECT_TRUE(reader.ReadProperties(target));
    }

    // Readers made by a test report into this one status, so an error from an earlier read is
    // still there at a later check.
    ZevStatus status;
};

// One property to write and the four strings its P record must begin with.
struct WrittenHeadCase {
    B type;
    bool animatable;
    const char* typeName;
    const char* dataTypeName;
    const char* flags;
};

// An animatable Number is named by "Number" alone, while one that is not animatable is written as
// "double" with "Number" as its data type. The flags follow the same setting: "AU" against "U",
// the "U" coming from UserProperty.
TEST_F(Zev7PropertyBlockTest, WritesTypeNamesAndFlagsByAnimatability)
{
    const WrittenHeadCase cases[] = {
        {B::Number, false, "double", "Number", "U"},
        {B::Number, true, "Number", "", "AU"},
        {B::LclTranslation, false, "ColorRGB", "Lcl Translation", "U"},
        {B::Integer, false, "int", "Integer", "U"},
        {B::Bool, false, "bool", "", "U"},
        {B::Real, false, "double", "Real", "U"},
    };
    for (const WrittenHeadCase& c : cases) {
        ZevObject* object = Make<ZevNode>("holder");
        UserProperty(object, c.type, "value", c.animatable);
        // A new file for each case, so the "P" opened below is the record just written.
        ZevMemoryFieldFile file;
        Zev7PropertyBlockWriter writer(file, 64);
        ZevProperty property = object->FindProperty("value");
        // Writes a lone P record without the surrounding block, which is why the test can open "P"
        // directly.
        writer.WriteProperty(property);
        ASSERT_TRUE(file.FieldReadBegin("P"));
        const Zev7RecordHead head = Zev7ReadRecordHead(file);
        EXPECT_EQ(head.name, "value");
        EXPECT_EQ(head.typeName, c.typeName) << ZevGetBuiltInDataTypeName(c.type);
        EXPECT_EQ(head.dataTypeName, c.dataTypeName) << ZevGetBuiltInDataTypeName(c.type);
        EXPECT_EQ(head.flags, c.flags) << ZevGetBuiltInDataTypeName(c.type);
        object->Destroy();
    }
}

TEST_F(Zev7PropertyBlockTest, NumberRecordCarriesItsValue)
{
    ZevObject* object = Make<ZevNode>("holder");
    // Created without the UserProperty helper, so the record has neither "U" nor "A" and its flags
    // are empty.
    ZevProperty property = ZevProperty::Create(object, Type(B::Number), "Weight", "", false);
    property.Set(1.5);
    ZevMemoryFieldFile file;
    Zev7PropertyBlockWriter(file, 64).WriteProperty(property);
    ASSERT_TRUE(file.FieldReadBegin("P"));
    const Zev7RecordHead head = Zev7ReadRecordHead(file);
    EXPECT_EQ(head.typeName, "double");
    EXPECT_EQ(head.dataTypeName, "Number");
    EXPECT_EQ(head.flags, "");
    EXPECT_EQ(file.FieldReadDouble(), 1.5);
    // After the four strings of the head comes one double and nothing more: a property like this
    // one writes no limits.
    EXPECT_EQ(file.FieldReadGetRemainingCount(), 0);
}

// The two numbers are masks with one bit per member, so 15 stands for all four.
struct FlagLetterCase {
    const char* text;
    int locked;
    int muted;
};

// A lower-case hex digit after "L" or "M" is the member mask: "La" gives 10 and "UL9M" gives 9
// locked and 15 muted. A letter without such a digit means all members, which covers "LA", where
// the capital is no digit, and "LM4", where "M" follows at once. "L0" gives 15 too, so text cannot
// say "none" with a zero.
TEST(Zev7PropertyFlagLetters, DecodesMemberDigits)
{
    const FlagLetterCase cases[] = {
        {"L", 15, 0}, {"L3", 3, 0}, {"La", 10, 0}, {"Le", 14, 0}, {"Lf", 15, 0}, {"L0", 15, 0},
        {"LA", 15, 0}, {"M", 0, 15}, {"AM2", 0, 2}, {"UL9M", 9, 15}, {"", 0, 0},
        // The first letter of each gives the members; one letter may follow
        // the other.
        {"L3L5", 3, 0}, {"ML", 15, 15}, {"LM4", 15, 4}, {"M2L", 15, 2}, {"HL2M3L4M5", 2, 3},
    };
    for (const FlagLetterCase& c : cases) {
        const Zev7PropertyFlagLetters letters = Zev7DecodePropertyFlagLetters(c.text);
        EXPECT_EQ(letters.lockedMembers, c.locked) << c.text;
        EXPECT_EQ(letters.mutedMembers, c.muted) << c.text;
    }
    // The locked members take bits 7 to 10 of the property flags and the muted ones bits 11 to 14:
    // 15 << 7 is 0x780 and 15 << 11 is 0x7800.
    EXPECT_EQ((15 << kZev7LockedMembersShift) & kZev7PropertyLockedMembers, 0x780);
    EXPECT_EQ((3 << kZev7LockedMembersShift), 0x180);
    EXPECT_EQ((10 << kZev7LockedMembersShift), 0x500);
    EXPECT_EQ((15 << kZev7MutedMembersShift), 0x7800);
}

// The letters come in the order A, +, U, H, L, M. A full mask of 15 is written without a digit,
// and 11 becomes "b", which gives "L" followed by "Mb".
TEST(Zev7PropertyFlagLetters, EncodesInTheFixedOrderAndRoundTrips)
{
    Zev7PropertyFlagLetters letters;
    letters.animatable = letters.animated = letters.userDefined = letters.hidden = true;
    letters.lockedMembers = 15;
    letters.mutedMembers = 11;
    EXPECT_STREQ(Zev7EncodePropertyFlagLetters(letters).Buffer(), "A+UHLMb");
    letters.animatable = false; // "+" never without "A"
    EXPECT_STREQ(Zev7EncodePropertyFlagLetters(letters).Buffer(), "UHLMb");
    // Covers the two ends as well: 15 must come back from a bare "L", and 0 has to be written
    // without the letter, since both "L" and "L0" would decode to 15.
    for (int bits = 0; bits < 16; ++bits) {
        Zev7PropertyFlagLetters one;
        one.lockedMembers = bits;
        const ZevString text = Zev7EncodePropertyFlagLetters(one);
        EXPECT_EQ(Zev7DecodePropertyFlagLetters(text.Buffer()).lockedMembers, bits) << text.Buffer();
    }
}

// Sets more flags than the record names, then checks that the record's letters win: what it does
// not name is cleared, not kept.
TEST_F(Zev7PropertyBlockTest, ReadingFlagsReplacesLockedBitsAndClearsAbsentLetters)
{
    ZevObject* object = Make<ZevNode>("holder");
    ZevProperty property = UserProperty(object, B::Number, "value", true);
    // 0x780 locks all four members, so the 3 in the record has to remove bits and not just add
    // some.
    property.ModifyFlag(0x780, true);
    property.ModifyFlag(ZevPropertyFlags::kHidden, true);
    ZevMemoryFieldFile file;
    // Builds by hand the layout the reader expects: a "Properties70" field whose block holds the P
    // records.
    file.FieldWriteBegin("Properties70");
    file.FieldWriteBlockBegin();
    file.FieldWriteBegin("P");
    // The order is fixed: name, type name, data type name, flags, and then the value.
    for (const char* text : {"value", "Number", "", "AL3"})
        file.FieldWriteString(text);
    file.FieldWriteDouble(2.0);
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    Zev7PropertyBlockReader(file, status).ReadProperties(object);
    // The mask 0x7F80 covers locked and muted bits together. "L3" leaves 3 << 7, which is 0x180,
    // and no muted bit.
    EXPECT_EQ(property.GetFlags() & 0x7F80u, 0x180u);
    EXPECT_FALSE(property.GetFlag(ZevPropertyFlags::kHidden));
    // UserProperty had set this flag, and the record has no "U", so reading takes it away.
    EXPECT_FALSE(property.GetFlag(ZevPropertyFlags::kUserDefined));
    EXPECT_EQ(property.Get<double>(), 2.0);
}

// One user property of every value type that carries a value, written and
// read into an object that lacks them.
TEST_F(Zev7PropertyBlockTest, UserPropertiesOfEveryValueTypeRoundTrip)
{
    // The text form has to keep the same values, types and flags as the binary one.
    for (bool binary : {true, false}) {
        ZevObject* source = Make<ZevNode>("source");
        UserProperty(source, B::Byte, "byte").Set(static_cast<int8_t>(-7));
        // 200 does not fit a signed byte, and 60000 and 4000000000 below do not fit the signed
        // types of their widths, so a value read with the wrong sign would fail.
        UserProperty(source, B::UByte, "ubyte").Set(static_cast<uint8_t>(200));
        UserProperty(source, B::Short, "short").Set(static_cast<int16_t>(-300));
        UserProperty(source, B::UShort, "ushort").Set(static_cast<uint16_t>(60000));
        UserProperty(source, B::UInteger, "uint").Set(static_cast<uint32_t>(4000000000u));
        // This value and the next need more than 32 bits, so a cut to 32 bits would be noticed.
        UserProperty(source, B::LongLong, "int64").Set(static_cast<int64_t>(-5000000000LL));
        UserProperty(source, B::ULongLong, "uint64").Set(static_cast<uint64_t>(9000000000ULL));
        UserProperty(source, B::HalfFloat, "half").Set(ZevHalfFloat(0.5f));
        UserProperty(source, B::Bool, "bool").Set(true);
        UserProperty(source, B::Integer, "int", true).Set(42);
        UserProperty(source, B::Float, "float").Set(2.25f);
        UserProperty(source, B::Number, "double", true).Set(1.5);
        UserProperty(source, B::Vector2, "vector2").Set(ZevDouble2(1, 2));
        UserProperty(source, B::Vector, "vector3").Set(ZevDouble3(1, 2, 3));
        UserProperty(source, B::Vector4, "vector4").Set(ZevDouble4(1, 2, 3, 4));
        // The elements run from 0 to 15 without repeating, so swapped rows and columns show:
        // [1][2] is 6 and [2][1] is 9.
        ZevDouble4x4 matrix;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                matrix[r][c] = r * 4 + c;
        UserProperty(source, B::Matrix, "matrix").Set(matrix);
        ZevProperty choice = UserProperty(source, B::Enum, "enum");
        // The items are added before the value is set; index 1 then means "High".
        choice.AddEnumValue("Low");
        choice.AddEnumValue("High");
        choice.Set(1);
        // The quotes inside the value test the text form, where strings are themselves written in
        // quotes.
        UserProperty(source, B::KString, "text").Set(ZevString("a \"quoted\" text"));
        UserProperty(source, B::Time, "time").Set(ZevTime(123456789));
        // Twelve bytes, counting the zero in the middle and the closing one. A length taken as for
        // a C string would stop after 6.
        const char bytes[] = "binary\0data";
        UserProperty(source, B::Blob, "blob").Set(ZevBlob(bytes, sizeof(bytes)));
        UserProperty(source, B::Distance, "distance").Set(ZevDistance(2.5f, "m"));
        UserProperty(source, B::DateTime, "date").Set(ZevDateTime(13, 12, 2026, 19, 5, 30, 250));

        ZevObject* target = Make<ZevNode>("target");
        WriteAndRead(source, target, binary);
        EXPECT_FALSE(status.IsError()) << status.GetErrorText();
        int compared = 0;
        for (ZevProperty written = source->GetFirstProperty(); written.IsValid();
             written = source->GetNextProperty(written)) {
            // Class properties exist on the target already, so they would not carry the
            // created-on-read flag checked below.
            if (!written.GetFlag(ZevPropertyFlags::kUserDefined))
                continue;
            const ZevProperty read = target->FindProperty(written.GetNameAsCStr());
            ASSERT_TRUE(read.IsValid()) << written.GetNameAsCStr();
            EXPECT_EQ(read.GetPropertyDataType(), written.GetPropertyDataType()) << written.GetNameAsCStr();
            EXPECT_TRUE(read.CompareValue(written)) << written.GetNameAsCStr() << (binary ? " binary" : " ascii");
            // The reader marks the properties it creates with an extra flag, which the source
            // lacks. It is masked out here and checked on its own in the next line.
            EXPECT_EQ(read.GetFlags() & ~kZev7PropertyCreatedOnRead, written.GetFlags()) << written.GetNameAsCStr();
            EXPECT_TRUE(read.GetFlag(kZev7PropertyCreatedOnRead));
            ++compared;
        }
        // One for each user property set above, so the loop cannot pass by having skipped some of
        // them.
        EXPECT_EQ(compared, 22);
        // The item list is checked apart from the chosen value, since an index alone would not
        // show that the names came back.
        const ZevProperty readChoice = target->FindProperty("enum");
        ASSERT_EQ(readChoice.GetEnumCount(), 2);
        EXPECT_STREQ(readChoice.GetEnumValue(1), "High");
        source->Destroy();
        target->Destroy();
    }
}

// An animated Number is followed in its record by a minimum and a maximum. Without limits of its
// own both places are filled with the value, so 3.5 stands there three times.
TEST_F(Zev7PropertyBlockTest, WritingLimitsLeavesThePropertyWithoutLimits)
{
    ZevObject* object = Make<ZevNode>("holder");
    ZevProperty property = UserProperty(object, B::Number, "value", true);
    property.ModifyFlag(ZevPropertyFlags::kAnimated, true);
    property.Set(3.5);
    ZevMemoryFieldFile file;
    Zev7PropertyBlockWriter(file, 64).WriteProperty(property);
    ASSERT_TRUE(file.FieldReadBegin("P"));
    EXPECT_EQ(Zev7ReadRecordHead(file).flags, "A+U");
    EXPECT_EQ(file.FieldReadDouble(), 3.5);
    EXPECT_EQ(file.FieldReadDouble(), 3.5);
    EXPECT_EQ(file.FieldReadDouble(), 3.5);
    // Filling those places must not give the property itself limits as a side effect.
    EXPECT_FALSE(property.HasMinLimit());
    EXPECT_FALSE(property.HasMaxLimit());
}

// Puts a property without limits next to one that has them, so the reader must decide for each
// record and must not take limits from a record that holds just a value.
TEST_F(Zev7PropertyBlockTest, LimitsAreReadOnlyWhenTheRecordHoldsThem)
{
    ZevObject* source = Make<ZevNode>("source");
    UserProperty(source, B::Integer, "plain").Set(9);
    ZevProperty ranged = UserProperty(source, B::Number, "ranged", true);
    ranged.Set(0.5);
    // The limits lie on both sides of the value 0.5 and differ from each other, so a swap of
    // minimum and maximum would show.
    ranged.SetLimits(-1.0, 2.0);
    ZevObject* target = Make<ZevNode>("target");
    WriteAndRead(source, target);
    const ZevProperty plain = target->FindProperty("plain");
    EXPECT_EQ(plain.Get<int>(), 9);
    EXPECT_FALSE(plain.HasMinLimit());
    EXPECT_FALSE(plain.HasMaxLimit());
    const ZevProperty readRanged = target->FindProperty("ranged");
    EXPECT_EQ(readRanged.GetMinLimit(), -1.0);
    EXPECT_EQ(readRanged.GetMaxLimit(), 2.0);
}

// A P record written by hand: name, type names, flags, then its values.
void Zev7WriteRecord(ZevFieldFile& file, const char* name, const char* typeName, const char* dataTypeName,
                     const char* flags)
{
    // Leaves the record open: the caller adds the values and then calls FieldWriteEnd, also when
    // there are no values.
    file.FieldWriteBegin("P");
    for (const char* text : {name, typeName, dataTypeName, flags})
        file.FieldWriteString(text);
}

// Splitting "~Low~~High~" at each "~" gives five parts, three of them empty. Only "Low" and "High"
// become items, with the indexes 0 and 1.
TEST_F(Zev7PropertyBlockTest, EnumListSkipsEmptyItems)
{
    ZevObject* object = Make<ZevNode>("holder");
    ZevMemoryFieldFile file;
    file.FieldWriteBegin("Properties70");
    file.FieldWriteBlockBegin();
    Zev7WriteRecord(file, "Quality", "enum", "", "U");
    // The value is written before the item list; 1 means "High" once the empty parts are gone.
    file.FieldWriteInt(1);
    file.FieldWriteString("~Low~~High~");
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    Zev7PropertyBlockReader(file, status).ReadProperties(object);
    const ZevProperty quality = object->FindProperty("Quality");
    ASSERT_TRUE(quality.IsValid());
    ASSERT_EQ(quality.GetEnumCount(), 2);
    EXPECT_STREQ(quality.GetEnumValue(0), "Low");
    EXPECT_STREQ(quality.GetEnumValue(1), "High");
    EXPECT_EQ(quality.Get<int>(), 1);
}

// Runs the same file against an object with the parent "a" and one without it. In the second case
// the child is dropped and no parent is made up for it.
TEST_F(Zev7PropertyBlockTest, ChildRecordNeedsItsParent)
{
    for (bool withParent : {true, false}) {
        ZevObject* object = Make<ZevNode>("holder");
        if (withParent)
            ZevProperty::Create(object, Type(B::Compound), "a", "", false);
        ZevMemoryFieldFile file;
        file.FieldWriteBegin("Properties70");
        file.FieldWriteBlockBegin();
        // The "|" separates the parent's name from the child's.
        Zev7WriteRecord(file, "a|b", "double", "Number", "");
        file.FieldWriteDouble(4.0);
        file.FieldWriteEnd();
        // A record whose type is not known adds no property, whether or not the parent of the
        // other record exists.
        Zev7WriteRecord(file, "unknownType", "NoSuchType", "", "");
        file.FieldWriteEnd();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        // Counted after the parent may have been added, so an equal count later means the reading
        // itself added nothing.
        const int before = object->GetPropertyCount();
        Zev7PropertyBlockReader(file, status).ReadProperties(object);
        const ZevProperty child = object->FindPropertyHierarchical("a|b");
        EXPECT_EQ(child.IsValid(), withParent);
        if (withParent) {
            EXPECT_EQ(child.Get<double>(), 4.0);
            // The child must hang under the existing property and not be a top-level one with
            // "a|b" as its name.
            EXPECT_EQ(child.GetParent(), object->FindProperty("a"));
        } else {
            EXPECT_EQ(object->GetPropertyCount(), before);
        }
        EXPECT_FALSE(object->FindProperty("unknownType").IsValid());
        object->Destroy();
    }
}

// A property the file adds, at the top or under another, has no label of
// its own: its label reads empty, or as its name when asked so.
TEST_F(Zev7PropertyBlockTest, PropertiesTheFileAddsHaveNoLabel)
{
    ZevObject* object = Make<ZevNode>("holder");
    ZevMemoryFieldFile file;
    file.FieldWriteBegin("Properties70");
    file.FieldWriteBlockBegin();
    // The parent comes first, because a child record is dropped when its parent does not exist at
    // that moment.
    Zev7WriteRecord(file, "Custom", "Compound", "", "U");
    file.FieldWriteEnd();
    Zev7WriteRecord(file, "Custom|Weight", "double", "Number", "AU");
    file.FieldWriteDouble(0.5);
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    Zev7PropertyBlockReader(file, status).ReadProperties(object);
    ZevObject* again = Make<ZevNode>("again");
    // Sends what was read through the writer and the reader once more, so a label made up on
    // writing would show on the second object.
    WriteAndRead(object, again);
    for (ZevObject* read : {object, again}) {
        for (const char* name : {"Custom", "Custom|Weight"}) {
            SCOPED_TRACE(std::string(read->GetName()) + " " + name);
            const ZevProperty property = read->FindPropertyHierarchical(name);
            ASSERT_TRUE(property.IsValid());
            // The argument decides what an absent label reads as: empty with false, the property's
            // name with true.
            EXPECT_STREQ(property.GetLabel(false).Buffer(), "");
            EXPECT_STREQ(property.GetLabel(true).Buffer(), property.GetName().Buffer());
        }
    }
    EXPECT_EQ(again->FindPropertyHierarchical("Custom|Weight").Get<double>(), 0.5);
    again->Destroy();
    object->Destroy();
}

// With a template the writer leaves out what equals the class defaults, and with nothing left it
// writes no "Properties70" field at all, so code that reads such a file must accept a missing
// block.
TEST_F(Zev7PropertyBlockTest, ClassDefaultsWithATemplateWriteNoBlock)
{
    ZevObject* object = Make<ZevNode>("holder");
    ZevMemoryFieldFile withTemplate;
    Zev7PropertyBlockWriter(withTemplate, 64).WriteObjectProperties(object, true);
    EXPECT_FALSE(withTemplate.FieldReadBegin("Properties70"));

    ZevMemoryFieldFile withoutTemplate;
    // The same untouched object, but without a template the defaults have to go into its own
    // block.
    Zev7PropertyBlockWriter(withoutTemplate, 64).WriteObjectProperties(object, false);
    EXPECT_TRUE(withoutTemplate.FieldReadBegin("Properties70"));

    // A value set on the object, or a locked member, is written.
    object->FindProperty("Visibility").Set(0.5);
    // 0x80 is the lowest of the locked-member bits. The rotation's value stays at its default, so
    // this record is written for the flag alone.
    object->FindProperty("Lcl Rotation").ModifyFlag(0x80, true);
    ZevMemoryFieldFile changed;
    Zev7PropertyBlockWriter(changed, 64).WriteObjectProperties(object, true);
    ASSERT_TRUE(Zev7BeginPropertyBlock(changed));
    // One record for "Visibility" and one for "Lcl Rotation"; the other properties still match the
    // template.
    EXPECT_EQ(changed.FieldGetInstanceCount("P"), 2);
}

// Blobs: several chunks, an empty blob, a refused count, a short count.
TEST_F(Zev7PropertyBlockTest, BlobTravelsInChunks)
{
    ZevMemoryFieldFile file(false);
    char bytes[23];
    for (int i = 0; i < 23; ++i)
        bytes[i] = static_cast<char>(i * 11);
    // The bytes run from 0 up to 22 * 11 = 242, so zero and values above 127 are among them and
    // must come back unaltered.
    ZevBlobChunkSource source{ZevBlob(bytes, sizeof(bytes))};
    // WriteBinaryData writes into a record that is already open, so the test begins and ends the P
    // field around it.
    file.FieldWriteBegin("P");
    Zev7PropertyBlockWriter(file, 5).WriteBinaryData(source);
    file.FieldWriteEnd();
    ASSERT_TRUE(file.FieldReadBegin("P"));
    Zev7BlobSink sink;
    EXPECT_TRUE(Zev7PropertyBlockReader(file, status).ReadBinaryData(sink));
    ASSERT_EQ(sink.GetBlob().GetSize(), 23);
    EXPECT_EQ(std::memcmp(sink.GetBlob().GetData(), bytes, sizeof(bytes)), 0);
}

// An empty blob still writes a block, which lets the reader go the same way as for a filled one
// and report success with size 0.
TEST_F(Zev7PropertyBlockTest, EmptyBlobWritesAnEmptyBlock)
{
    ZevMemoryFieldFile file;
    ZevBlobChunkSource source{ZevBlob()};
    file.FieldWriteBegin("P");
    Zev7PropertyBlockWriter(file, 64).WriteBinaryData(source);
    file.FieldWriteEnd();
    ASSERT_TRUE(file.FieldReadBegin("P"));
    ASSERT_TRUE(file.FieldReadIsBlock());
    Zev7BlobSink sink;
    EXPECT_TRUE(Zev7PropertyBlockReader(file, status).ReadBinaryData(sink));
    EXPECT_EQ(sink.GetBlob().GetSize(), 0);
}

// The size the record announces, the bytes that really follow it, and the error text expected for
// that pair.
struct BadBlobCase {
    int32_t count;
    int bytesPresent;
    const char* message;
};

// A negative count gets the "cannot write" message, as a sink does not accept such a size. A count
// larger than the data that follows, such as 1000000000 with 4 bytes or 5 with none, counts as
// corrupt.
TEST_F(Zev7PropertyBlockTest, BadBlobCountsAreRefused)
{
    const BadBlobCase cases[] = {
        {-1, 4, kZev7BlobCannotWriteMessage},
        {1000000000, 4, kZev7BlobCorruptMessage},
        {5, 0, kZev7BlobCorruptMessage},
    };
    for (const BadBlobCase& c : cases) {
        // Each case has its own status, so an error left by one case cannot make the next one
        // pass.
        ZevStatus blobStatus;
        ZevMemoryFieldFile file;
        file.FieldWriteBegin("P");
        file.FieldWriteInt(c.count);
        // The layout is the count first, then a block with "BinaryData" fields. With no bytes
        // present the block stays empty.
        file.FieldWriteBlockBegin();
        if (c.bytesPresent > 0) {
            file.FieldWriteBegin("BinaryData");
            file.FieldWriteRawData("abcdefgh", c.bytesPresent);
            file.FieldWriteEnd();
        }
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        ASSERT_TRUE(file.FieldReadBegin("P"));
        Zev7BlobSink sink;
        EXPECT_FALSE(Zev7PropertyBlockReader(file, blobStatus).ReadBinaryData(sink)) << c.count;
        EXPECT_EQ(blobStatus.GetCode(), 1);
        EXPECT_STREQ(blobStatus.GetErrorText(), c.message) << c.count;
    }
}

// The announced size is an upper bound for all writes together, and a refused write leaves the
// sink as it was.
TEST(Zev7BlobSink, RefusesWhatPassesTheAnnouncedSize)
{
    Zev7BlobSink sink;
    EXPECT_FALSE(sink.Begin(-1));
    // The refused size before it does not spoil the sink: a valid Begin still works.
    ASSERT_TRUE(sink.Begin(4));
    EXPECT_TRUE(sink.Write("ab", 2));
    // Two bytes are held and three more would make 5, past the announced 4. The whole piece is
    // refused, so "cd" below still lands right behind "ab".
    EXPECT_FALSE(sink.Write("cde", 3));
    EXPECT_TRUE(sink.Write("cd", 2));
    EXPECT_EQ(std::memcmp(sink.GetBlob().GetData(), "abcd", 4), 0);
}

} // namespace

namespace {

// The types a file names are looked up once per read; the answers match
// the registry's, older spellings included, and a type registered while
// the cache holds an answer for its name is found from then on.
TEST_F(Zev7PropertyBlockTest, DataTypeCacheAnswersAsTheRegistryDoes)
{
    const std::string kLongName(150, 'x');
    const struct {
        const char* typeName;
        const char* dataTypeName;
    } cases[] = {{"double", "Number"}, {"Number", ""},     {"ColorRGB", "Color"}, {"KString", ""},
                 {"Vector3D", "Vector"}, {"enum", ""},     {"NoSuchType", ""},    {"Number", "NoSuchType"},
                 // Names long enough for a key of their own, and two pairs
                 // whose names run together alike.
                 {"Number", kLongName.c_str()}, {kLongName.c_str(), "Color"}, {"ColorRGB", ""}, {"Color", "RGB"}};
    Zev7DataTypeCache cache;
    // The first pass fills the cache and the second asks for the same names again, so stored
    // answers are compared too, the invalid ones included.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.typeName) + "/" + c.dataTypeName);
            const ZevDataType direct = Zev7RecordDataType(c.typeName, c.dataTypeName);
            const ZevDataType cached = cache.Find(c.typeName, c.dataTypeName);
            EXPECT_EQ(cached.IsValid(), direct.IsValid());
            if (direct.IsValid()) {
                EXPECT_STREQ(cached.GetName(), direct.GetName());
            }
        }
    }
    // Asks for the name before the type exists. The lookup after the registration must find it, so
    // an earlier failure may not be kept as a lasting answer.
    EXPECT_FALSE(cache.Find("Zev7CacheTestType", "").IsValid());
    const ZevDataType added = ZevManager::CreateDataType("Zev7CacheTestType", eZevTypeDouble);
    ASSERT_TRUE(added.IsValid());
    const ZevDataType found = cache.Find("Zev7CacheTestType", "");
    ASSERT_TRUE(found.IsValid());
    EXPECT_STREQ(found.GetName(), "Zev7CacheTestType");
}

// Over a long random history of lookups, with pairs that differ only past
// their first letters, names of other lengths and types registered on the
// way, every answer of the cache is the registry's at that moment.
TEST_F(Zev7PropertyBlockTest, DataTypeCacheAnswersAsTheRegistryThroughARandomHistory)
{
    const std::string kLong(40, 'd');
    // The last eight come most often.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"Vector3D", "Vector"}, {"enum", ""}, {"int", "Integer"}, {"", ""}, {"NoSuchType", ""}, {kLong, "Number"},
        {"double", "Zev7NearA"}, {"double", "Zev7NearB"}, {"Zev7NearA", ""}, {"Zev7NearB", ""}, {"ColorRGB", "Colour"},
        {"Zev7HistoryType0", ""}, {"Zev7HistoryType1", "Number"}, {"double", "Zev7HistoryType2"}};
    // Two types whose names differ only in their last letter.
    ASSERT_TRUE(ZevManager::CreateDataType("Zev7NearA", eZevTypeDouble).IsValid());
    ASSERT_TRUE(ZevManager::CreateDataType("Zev7NearB", eZevTypeInteger).IsValid());
    // A fixed seed gives the same history on each run, so a failing step can be reached again.
    unsigned seed = 12345u;
    const auto next = [&seed](unsigned bound) {
        seed = seed * 1103515245u + 12345u;
        // Takes the higher bits, because the low bits of such a generator repeat after few steps.
        // The multiplication may wrap, which is well defined for unsigned numbers.
        return (seed >> 16) % bound;
    };
    Zev7DataTypeCache cache;
    int registered = 0;
    for (int step = 0; step < 3000; ++step) {
        // Registers a type at steps 699, 1399 and 2099. Step 2799 would match too, but three types
        // are registered by then.
        if (step % 700 == 699 && registered < 3) {
            const std::string name = "Zev7HistoryType" + std::to_string(registered++);
            ASSERT_TRUE(ZevManager::CreateDataType(name.c_str(), eZevTypeDouble).IsValid());
        }
        // Empties the cache about once in 400 steps, so answers are checked on a freshly cleared
        // cache as well as on a filled one.
        if (next(400) == 0)
            cache.Clear();
        // Mostly the last few pairs again, as a file's records name them.
        const auto& pair = pairs[next(4) == 0 ? next(static_cast<unsigned>(pairs.size()))
                                              : pairs.size() - 1 - next(8)];
        const char* typeName = pair.first.c_str();
        const char* dataTypeName = pair.second.c_str();
        const ZevDataType direct = Zev7RecordDataType(typeName, dataTypeName);
        const ZevDataType cached = cache.Find(typeName, dataTypeName);
        // Stops at the first wrong answer and names the step and the pair, instead of repeating
        // one fault over thousands of steps.
        ASSERT_EQ(cached.IsValid(), direct.IsValid()) << "step " << step << ": " << typeName << "/" << dataTypeName;
        if (direct.IsValid()) {
            ASSERT_STREQ(cached.GetName(), direct.GetName()) << "step " << step << ": " << typeName << "/"
                                                             << dataTypeName;
        }
    }
    // Makes sure that the run was long enough to include all three registrations.
    EXPECT_EQ(registered, 3);
}

// Records of the types without a value, named as type or as data type;
// names that only begin or end alike carry one.
TEST(Zev7RecordCarriesNoValue, OnlyTheValuelessTypesInEitherName)
{
    const struct {
        const char* typeName;
        const char* dataTypeName;
        bool none;
    } cases[] = {{"event", "", true},         {"", "event", true},      {"Action", "Number", true},
                 {"double", "Action", true},  {"Compound", "", true},   {"", "Compound", true},
                 {"events", "", false},       {"Actio", "", false},     {"compound", "", false},
                 {"eventX", "ActionY", false}, {"Number", "Color", false}, {"", "", false}};
    for (const auto& c : cases)
        EXPECT_EQ(Zev7RecordCarriesNoValue(c.typeName, c.dataTypeName), c.none)
            << c.typeName << "/" << c.dataTypeName;
}

} // namespace
