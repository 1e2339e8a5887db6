// ZEV 6 property blocks: written by the writer and read back by the
// reader's routine, and crafted records for the reader's own rules.

#include "tests/scene/formats/zev6/zev6_test_support.h"

#include "scene/core/zev_memory_field_file.h"
#include "scene/core/zev_property_types.h"
#include "scene/geometry/zev_light.h"
#include "scene/model/zev_node.h"

#include <string>
#include <vector>

using B = ZevBuiltInDataType;

namespace {

// Tests the property blocks of ZEV 6 files in both directions. A table of value types drives a
// round trip: Fill gives a generic node one property per entry, WriteAndReadBack writes the scene
// and reads the block into a fresh object, and the test compares the two. Other tests write a
// node's block through the writer's own routine, or craft records in memory, to see how the flag
// letter N and unusual values are handled. Objects that receive read values are created in the
// manager and stay out of the scene being written.
struct Zev6ValueCase {
    B type;
    const char* name;
};

// The names tie the table to Fill and to the comparison, which both look properties up by them. An
// entry added here also needs a value in Fill; without one, the round trip would only compare
// defaults.
const Zev6ValueCase kZev6ValueCases[] = {
    {B::Bool, "flag"},          {B::Integer, "count"},      {B::Number, "weight"},
    {B::Float, "ratio"},        {B::Vector, "offset"},      {B::ColorAndAlpha, "tint"},
    {B::KString, "label"},      {B::LongLong, "big"},       {B::ULongLong, "huge"},
    {B::Short, "small"},        {B::UByte, "byte"},         {B::UInteger, "unsigned"},
    {B::Time, "moment"},        {B::Matrix, "frame"},       {B::Vector2, "uv"},
    {B::DateTime, "stamp"},     {B::Blob, "payload"},       {B::Distance, "reach"},
    {B::Enum, "choice"},
};

// A record of a crafted "Properties60" block: name, type name, flags and
// the values a test writes after them.
template <typename WriteValues>
void Zev6CraftRecord(ZevFieldFile& file, const char* name, const char* typeName, const char* flags,
                     WriteValues writeValues)
{
    file.FieldWriteBegin("Property");
    file.FieldWriteString(name);
    file.FieldWriteString(typeName);
    file.FieldWriteString(flags);
    // The values follow the three strings inside the same record. No block is opened here, so a
    // value that needs one, such as a blob with data, opens and closes it in its own callback.
    writeValues();
    file.FieldWriteEnd();
}

} // namespace

class Zev6PropertyBlockTest : public Zev6Test {
protected:
    // Creates all the properties of the table first and then sets their values, many of them at
    // the edges of their type. Only the number and the integer are made animatable, which lets the
    // round trip check that this flag survives.
    void Fill(ZevObject* object)
    {
        for (const Zev6ValueCase& c : kZev6ValueCases)
            UserProperty(object, c.type, c.name, c.type == B::Number || c.type == B::Integer);
        object->FindProperty("flag").Set(true);
        object->FindProperty("count").Set(12);
        object->FindProperty("weight").Set(0.75);
        object->FindProperty("ratio").Set(1.25f);
        object->FindProperty("offset").Set(ZevDouble3(1, -2, 3));
        object->FindProperty("tint").Set(ZevDouble4(0.1, 0.2, 0.3, 1));
        // Quotes, commas and tildes could be mistaken for syntax in a file; the tilde also
        // separates the names of an enum in these records.
        object->FindProperty("label").Set(ZevString("with \"quotes\", commas ~ and tildes"));
        // Too large for 32 bits, so a value cut short on the way would be noticed.
        object->FindProperty("big").Set(static_cast<int64_t>(1) << 40);
        // One more than the largest signed 64-bit number, so the value only survives if it is
        // treated as unsigned.
        object->FindProperty("huge").Set(static_cast<uint64_t>(1) << 63);
        object->FindProperty("small").Set(static_cast<int16_t>(-7));
        // Above 127, so reading it as a signed byte would turn it negative.
        object->FindProperty("byte").Set(static_cast<uint8_t>(200));
        // Above 2147483647, the largest signed 32-bit number, for the same reason.
        object->FindProperty("unsigned").Set(static_cast<uint32_t>(4000000000u));
        object->FindProperty("moment").Set(ZevTime(123456789));
        ZevDouble4x4 frame;
        frame.mRows[3] = ZevDouble4(4, 5, 6, 1);
        object->FindProperty("frame").Set(frame);
        object->FindProperty("uv").Set(ZevDouble2(0.25, 0.5));
        ZevDateTime stamp;
        stamp.FromString("2024-05-06 07:08:09");
        object->FindProperty("stamp").Set(stamp);
        ZevBlob blob;
        const char bytes[] = "binary\0data";
        // The size counts the zero in the middle and the one at the end: 6 + 1 + 4 + 1 = 12 bytes.
        // Copying it as a string would stop after the first 6.
        blob.Assign(bytes, sizeof(bytes));
        object->FindProperty("payload").Set(blob);
        object->FindProperty("reach").Set(ZevDistance(2.5f, "cm"));
        ZevProperty choice = object->FindProperty("choice");
        choice.AddEnumValue("Low");
        // An empty name between two others checks that the names after it keep their index.
        choice.AddEnumValue("");
        choice.AddEnumValue("High");
        choice.Set(2);
        // No letters carry these in ZEV 6 files.
        object->FindProperty("weight").ModifyFlag(0x180, true);
    }

    // Writes the generic node's block and reads it into a fresh object.
    ZevObject* WriteAndReadBack(ZevGenericNode* source, const char* version, int form)
    {
        // A failed write is only recorded here and the function goes on; the null result below is
        // what tells the caller that there is nothing to compare.
        EXPECT_EQ(WriteFile(scene, "props.zev", version, form), "");
        auto file = OpenWritten("props.zev");
        if (!file || !Zev6EnterField(*file, "Objects") || !Zev6EnterField(*file, "GenericNode"))
            return nullptr;
        // The caller owns this object and destroys it at the end of its pass.
        ZevGenericNode* target = ZevGenericNode::Create(manager, "target");
        // Declared after the file it is attached to, so the reader is gone before the file is
        // closed.
        Zev6FileReader reader(*manager, nullptr, 0, readStatus);
        reader.AttachFieldFile(file.get());
        EXPECT_TRUE(reader.ReadProperties(target, *file, true));
        (void)source;
        return target;
    }
};

TEST_F(Zev6PropertyBlockTest, EveryValueTypeReadsBackEqualInEachForm)
{
    ZevGenericNode* source = ZevGenericNode::Create(scene, "gizmo");
    // Puts the node in the scene's list of generic nodes; WriteAndReadBack expects its record
    // under Objects.
    scene->AddGenericNode(source);
    Fill(source);
    struct Form {
        const char* version;
        int form;
    };
    for (const Form& f : {Form{"ZEV201000", 1}, Form{"ZEV201000", 0}, Form{"ZEV200900v7", 1}, Form{"ZEV200900", 2}}) {
        ZevObject* target = WriteAndReadBack(source, f.version, f.form);
        ASSERT_NE(target, nullptr) << f.version << f.form;
        for (const Zev6ValueCase& c : kZev6ValueCases) {
            const ZevProperty written = source->FindProperty(c.name);
            const ZevProperty read = target->FindProperty(c.name);
            // The version filter keeps the smaller number kinds out of
            // files older than ZEV201000.
            const int valueType = written.GetPropertyDataType().GetType();
            // The test relies on the order of the type constants, where the small number kinds lie
            // between these two. ZEV200900v7 is compared in full, because the version filter does
            // not hide these kinds there.
            if (std::string(f.version) == "ZEV200900" && valueType >= eZevTypeByte && valueType <= eZevTypeHalfFloat) {
                EXPECT_FALSE(read.IsValid()) << c.name;
                // With nothing read there is nothing to compare, and the assertion below would end
                // the test.
                continue;
            }
            ASSERT_TRUE(read.IsValid()) << c.name << " " << f.version << f.form;
            // The type is checked apart from the value, so a number that came back equal but in
            // another type still fails.
            EXPECT_EQ(read.GetPropertyDataType().GetType(), written.GetPropertyDataType().GetType()) << c.name;
            EXPECT_TRUE(read.CompareValue(written)) << c.name << " " << f.version << f.form;
            EXPECT_TRUE(read.GetFlag(ZevPropertyFlags::kUserDefined)) << c.name;
        }
        EXPECT_TRUE(target->FindProperty("weight").GetFlag(ZevPropertyFlags::kAnimatable));
        // The mask covers the bits 0x180 that Fill turned on. They have no letter in the file, so
        // they must be gone after reading.
        EXPECT_EQ(target->FindProperty("weight").GetFlags() & 0x7f80u, 0u);
        ZevProperty choice = target->FindProperty("choice");
        // The empty name counts as an entry; dropping it would move High from index 2 to 1, while
        // the property's value is 2.
        ASSERT_EQ(choice.GetEnumCount(), 3) << f.version << f.form;
        EXPECT_STREQ(choice.GetEnumValue(1), "");
        EXPECT_STREQ(choice.GetEnumValue(2), "High");
        target->Destroy();
    }
}

TEST_F(Zev6PropertyBlockTest, AnAttributePropertyFollowsItsNodeWithTheLetterN)
{
    ZevNode* lamp = SceneNode("lamp");
    ZevLight* light = ZevLight::Create(scene, "light");
    lamp->SetNodeAttribute(light);
    // An easily recognised value, looked for again on the second light at the end.
    light->Intensity.Set(42.0);
    // The node's block in a record of its own, written through the
    // writer's routine.
    writeStatus.Clear();
    Zev6FileWriter writer(*manager, nullptr, 0, writeStatus);
    writer.SetIOSettings(settings);
    // The form is chosen before FileCreate opens the file.
    writer.SetFileFormat(0);
    ASSERT_TRUE(writer.FileCreate(Path("node.zev").c_str()));
    ZevStreamFieldFile& file = *writer.GetFieldFile();
    ASSERT_TRUE(writer.WriteObjectHeader(lamp, "Model"));
    // The block has to be opened after the header and closed before the record ends, so that the
    // properties lie inside the Model record.
    file.FieldWriteBlockBegin();
    ASSERT_TRUE(writer.WriteObjectProperties(lamp));
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.CloseSection();
    // The file must be complete before OpenWritten reads it from disk.
    ASSERT_TRUE(Zev6ClosePieces(writer));

    auto read = OpenWritten("node.zev");
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(Zev6EnterField(*read, "Model"));
    ASSERT_TRUE(Zev6EnterField(*read, "Properties60"));
    bool nodeRecordWithN = false;
    bool intensityWithN = false;
    const int count = read->FieldGetInstanceCount("Property");
    // The count bounds the loop, and a record that cannot be entered ends it early.
    for (int i = 0; i < count && read->FieldReadBegin("Property"); ++i) {
        const std::string name = read->FieldReadString();
        // Skips the type name: the strings of a record come in the order name, type, flags.
        read->FieldReadString();
        const std::string flags = read->FieldReadString();
        const bool n = flags.find('N') != std::string::npos;
        // Intensity belongs to the light and must carry the letter. Among the other records, only
        // names found on the node and not on the light are judged, because a name both of them
        // have does not tell whose record it is.
        if (name == "Intensity")
            intensityWithN = n;
        else if (lamp->FindProperty(name.c_str()).IsValid() && !light->FindProperty(name.c_str()).IsValid())
            nodeRecordWithN = nodeRecordWithN || n;
        read->FieldReadEnd();
    }
    EXPECT_TRUE(intensityWithN);
    EXPECT_FALSE(nodeRecordWithN);
    Zev6LeaveField(*read);
    Zev6LeaveField(*read);

    // Read back into a node with a light: the light gets the value.
    ZevNode* copy = ZevNode::Create(manager, "copy");
    ZevLight* copyLight = ZevLight::Create(manager, "copyLight");
    copy->SetNodeAttribute(copyLight);
    // Goes back in the file so that the Model record can be entered a second time.
    read->FieldReadRewind();
    ASSERT_TRUE(Zev6EnterField(*read, "Model"));
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    reader.ReadProperties(copy, *read, true);
    EXPECT_EQ(copyLight->Intensity.Get(), 42.0);
    // The value must reach the light without also creating a property of that name on the node.
    EXPECT_FALSE(copy->FindProperty("Intensity").IsValid());
}

TEST_F(Zev6PropertyBlockTest, CraftedRecordsFollowTheReadersRules)
{
    // The records are written into memory and read from the same object, so this test needs no
    // file on disk.
    ZevMemoryFieldFile file;
    file.FieldWriteBegin("Properties60");
    file.FieldWriteBlockBegin();
    // Has neither U nor N. The node has no such property, so the reader has to look on the
    // attribute.
    Zev6CraftRecord(file, "Intensity", "double", "A", [&] { file.FieldWriteDouble(7.5); });
    // The bar is part of the name, and the property is looked up by its full name afterwards.
    Zev6CraftRecord(file, "Range|Far", "double", "U", [&] { file.FieldWriteDouble(9.0); });
    // Two tildes in a row enclose an empty name, so the list is Low, an empty name and High. The
    // value 1 selects the empty one.
    Zev6CraftRecord(file, "levels", "enum", "U", [&] {
        file.FieldWriteInt(1);
        file.FieldWriteString("Low~~High");
    });
    // A tilde at the start stands after an empty first name, giving two entries: an empty one and
    // Only.
    Zev6CraftRecord(file, "leading", "enum", "U", [&] {
        file.FieldWriteInt(0);
        file.FieldWriteString("~Only");
    });
    // Up to three numbers are read for this record: the value 5, then the lower limit 1 and the
    // upper limit 10.
    Zev6CraftRecord(file, "bounded", "int", "AU", [&] {
        file.FieldWriteInt(5);
        file.FieldWriteInt(1);
        file.FieldWriteInt(10);
    });
    // A size of 0 comes without a data block, and the result is an empty blob.
    Zev6CraftRecord(file, "empty", "blob", "U", [&] { file.FieldWriteInt(0); });
    // Announces 64 bytes but delivers three, to see what the reader does with a chunk that is too
    // short.
    Zev6CraftRecord(file, "short", "blob", "U", [&] {
        file.FieldWriteInt(64);
        file.FieldWriteBlockBegin();
        file.FieldWriteBegin("BinaryData");
        file.FieldWriteRawData("abc", 3);
        file.FieldWriteEnd();
        file.FieldWriteBlockEnd();
    });
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();

    ZevNode* lamp = ZevNode::Create(manager, "lamp");
    ZevLight* light = ZevLight::Create(manager, "light");
    lamp->SetNodeAttribute(light);
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    // The call still reports success although one record is damaged; the problem shows up only in
    // the status text checked below.
    EXPECT_TRUE(reader.ReadProperties(lamp, file, true));

    // Not on the node: found on its attribute.
    EXPECT_EQ(light->Intensity.Get(), 7.5);
    const ZevProperty whole = lamp->FindProperty("Range|Far");
    ASSERT_TRUE(whole.IsValid());
    EXPECT_EQ(whole.Get<double>(), 9.0);
    const ZevProperty levels = lamp->FindProperty("levels");
    ASSERT_EQ(levels.GetEnumCount(), 3);
    EXPECT_STREQ(levels.GetEnumValue(0), "Low");
    EXPECT_STREQ(levels.GetEnumValue(1), "");
    EXPECT_STREQ(levels.GetEnumValue(2), "High");
    EXPECT_EQ(levels.Get<int>(), 1);
    const ZevProperty leading = lamp->FindProperty("leading");
    ASSERT_EQ(leading.GetEnumCount(), 2);
    EXPECT_STREQ(leading.GetEnumValue(0), "");
    const ZevProperty bounded = lamp->FindProperty("bounded");
    EXPECT_EQ(bounded.GetMinLimit(), 1.0);
    EXPECT_EQ(bounded.GetMaxLimit(), 10.0);
    EXPECT_EQ(lamp->FindProperty("empty").Get<ZevBlob>().GetSize(), 0);
    // None of the three delivered bytes are kept; the blob stays empty.
    EXPECT_EQ(lamp->FindProperty("short").Get<ZevBlob>().GetSize(), 0);
    EXPECT_STREQ(readStatus.GetErrorText(), "Error decoding binary data chunk. The file may be corrupted.");
    // These objects were made in the manager and belong to no scene, so the test destroys them,
    // the attribute as well as the node.
    light->Destroy();
    lamp->Destroy();
}

TEST_F(Zev6PropertyBlockTest, ARecordMarkedNSetsTheAttributeEvenWhenTheNodeHasTheProperty)
{
    ZevMemoryFieldFile file(false);
    file.FieldWriteBegin("Properties60");
    file.FieldWriteBlockBegin();
    // Both node and record use the name Visibility, so only the letter N can send the value to the
    // light.
    Zev6CraftRecord(file, "Visibility", "double", "AN", [&] { file.FieldWriteDouble(0.25); });
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    ZevNode* lamp = ZevNode::Create(manager, "lamp");
    ZevLight* light = ZevLight::Create(manager, "light");
    lamp->SetNodeAttribute(light);
    // Kept from before the read, so the check below does not depend on what the default is.
    const double nodeVisibility = lamp->Visibility.Get();
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    reader.ReadProperties(lamp, file, true);
    EXPECT_EQ(lamp->Visibility.Get(), nodeVisibility);
    const ZevProperty onLight = light->FindProperty("Visibility");
    // Stops here if the light has no such property, since reading its value below would make no
    // sense.
    ASSERT_TRUE(onLight.IsValid());
    EXPECT_EQ(onLight.Get<double>(), 0.25);
    light->Destroy();
    lamp->Destroy();
}
