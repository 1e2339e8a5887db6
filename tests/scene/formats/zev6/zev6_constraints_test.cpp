// Constraint records of written ZEV 6 files (characters with flags from
// their properties and without leaf rolls, parent-child offsets), read back
// through the ZEV 6 constraint reader, bad records included; the producer
// camera names.

#include "tests/scene/formats/zev6/zev6_record_reading.h"

#include "scene/model/zev_character.h"
#include "scene/model/zev_constraint.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Checks constraint records in two directions: scenes with characters and parent constraints are
// written to files whose fields are then looked up by name, and records are handed to the
// constraint reader to see which offsets arrive. The scene, the settings and the open file in
// "read" are shared state of the fixture. Lookups work on the block that is current, so a record
// has to be entered before its fields are asked for and left before another is entered.
std::vector<double> Zev6Xyz(const ZevVector4& value) { return {value[0], value[1], value[2]}; }

class Zev6ConstraintsTest : public Zev6ObjectsTest {
protected:
    // A parent-child constraint on "child" with "source" as first source.
    ZevConstraintParent* ParentConstraint(const char* name, ZevNode* source)
    {
        auto* constraint = ZevConstraintParent::Create(scene, name);
        // The constrained node takes its name from the constraint, so "parent" gets "parentChild"
        // and "lonely" gets "lonelyChild", and two constraints in one scene don't share a child
        // name.
        constraint->SetConstrainedObject(SceneNode((std::string(name) + "Child").c_str()));
        // A null source gives a constraint with no source at all, the case in which no offset is
        // expected in the record.
        if (source)
            constraint->AddConstraintSource(source);
        return constraint;
    }

    // The "LINK" names of the current block's group block.
    std::vector<std::string> LinkNames(const char* group)
    {
        std::vector<std::string> names;
        // Start again from the top of the record's block, so the result doesn't depend on which
        // fields were looked up before.
        read->FieldReadRewind();
        // A missing group gives the same empty list as a group without links. Nothing was entered,
        // so there is nothing to leave.
        if (!Zev6EnterField(*read, group))
            return names;
        while (read->FieldReadBegin("LINK")) {
            names.emplace_back(read->FieldReadString());
            read->FieldReadEnd();
        }
        // Back to the record's block, so that the caller can ask for another group, as the
        // character test does with BASE and then ROLL.
        Zev6LeaveField(*read);
        return names;
    }

    // A reader on a field file holding one "Constraint" record built by the
    // body, that record's block current.
    std::unique_ptr<ZevStreamFieldFile> RecordFile(const std::string& name,
                                                   const std::function<void(ZevStreamFieldFile&)>& body)
    {
        {
            // The writing file lives in a scope of its own: it is closed and destroyed before the
            // same name is opened for reading.
            ZevStreamFieldFile file(false, &writeStatus);
            if (!CreateFieldFile(file, name, true))
                return nullptr;
            file.FieldWriteBegin("Constraint");
            file.FieldWriteString("Constraint::c");
            file.FieldWriteBlockBegin();
            // The body runs between the block's begin and end, so it should write just the fields
            // inside the record and leave the block open.
            body(file);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
            file.CloseSection();
            file.Close();
        }
        auto file = OpenWritten(name);
        // The record is entered and not left again: callers attach a reader to the returned file
        // and need this block current. Null means that creating, opening or entering failed, so
        // callers check before use.
        if (file && !Zev6EnterField(*file, "Constraint"))
            return nullptr;
        return file;
    }
};

} // namespace

TEST_F(Zev6ConstraintsTest, CharactersTakeTheirFlagsFromPropertiesAndLeaveOutLeafRolls)
{
    ZevCharacter* character = scene->GetCharacter(scene->CreateCharacter("rig"));
    character->FindProperty("LockXForm").Set<bool>(true);
    character->FindProperty("Characterize").Set<bool>(false);
    // Links a new node to a character element found by name: the name gives a group and an index,
    // and those two give the node id. The assertion returns from the lambda alone, so after an
    // unknown name the test body still goes on.
    const auto link = [&](const char* element, const char* nodeName) {
        int group = -1;
        int index = -1;
        ASSERT_TRUE(ZevCharacter::FindCharacterGroupIndexByName(element, false, &group, &index)) << element;
        ZevCharacterLink value;
        value.node = SceneNode(nodeName);
        character->SetCharacterLink(ZevCharacter::GetGroupElementNodeId(group, index), value, true);
    };
    link("Hips", "hips");
    link("LeftUpLegRoll", "roll");
    // A third link that is set like the others but must be absent below: ROLL is compared as a
    // whole list and holds just "LeftUpLegRoll".
    link("LeafLeftUpLegRoll1", "leaf");
    WriteAndOpen("character.zev");

    ASSERT_TRUE(Zev6EnterRecord(*read, "Constraint", "Constraint::rig"));
    EXPECT_EQ(Zev6FieldStrings(*read, "Type"), std::vector<std::string>{"Character"});
    EXPECT_EQ(Zev6FieldInt(*read, "MultiLayer"), 0);
    EXPECT_EQ(Zev6FieldInt(*read, "CHARACTERIZE"), 0);
    EXPECT_EQ(Zev6FieldInt(*read, "LOCK_XFORM"), 1);
    // LOCK_PICK is not set by this test, unlike the two flags above, and is expected to read 0.
    EXPECT_EQ(Zev6FieldInt(*read, "LOCK_PICK"), 0);
    EXPECT_FALSE(Zev6HasField(*read, "Version"));
    EXPECT_EQ(LinkNames("BASE"), std::vector<std::string>{"Hips"});
    EXPECT_EQ(LinkNames("ROLL"), std::vector<std::string>{"LeftUpLegRoll"});
    Zev6LeaveField(*read);
}

TEST_F(Zev6ConstraintsTest, ParentChildOffsetsOfTheFirstSourceReadBack)
{
    ZevNode* first = SceneNode("first");
    ZevConstraintParent* constraint = ParentConstraint("parent", first);
    // The second source gets no offsets. The record is still expected to hold a single run of nine
    // values: rotation 10 20 30, translation 1 2 3, then three zeros.
    constraint->AddConstraintSource(SceneNode("second"));
    constraint->SetRotationOffset(first, ZevVector4(10, 20, 30));
    constraint->SetTranslationOffset(first, ZevVector4(1, 2, 3));
    ParentConstraint("lonely", nullptr);
    for (int form : {0, 1}) {
        WriteAndOpen("parent.zev", form);
        ASSERT_TRUE(Zev6EnterRecord(*read, "Constraint", "Constraint::parent")) << form;
        EXPECT_EQ(Zev6FieldInt(*read, "Version"), 101);
        EXPECT_EQ(Zev6FieldDoubles(*read, "Offset"), (std::vector<double>{10, 20, 30, 1, 2, 3, 0, 0, 0}));

        // Read into a fresh constraint with the same first source.
        ZevConstraintParent* back = ZevConstraintParent::Create(scene, "back");
        // Offsets are stored and asked for by source node, so the source must be in place before
        // the record is read.
        back->AddConstraintSource(first);
        Zev6FileReader reader(*manager, nullptr, 0, readStatus);
        reader.SetIOSettings(settings);
        reader.AttachFieldFile(read.get());
        // The checks of Version and Offset above have moved through this block, so it is rewound
        // before the reader looks for the same fields.
        read->FieldReadRewind();
        EXPECT_TRUE(reader.ReadConstraint(back));
        const ZevVector4 rotation = back->GetRotationOffset(first);
        const ZevVector4 translation = back->GetTranslationOffset(first);
        EXPECT_EQ(Zev6Xyz(rotation), (std::vector<double>{10, 20, 30})) << form;
        EXPECT_EQ(Zev6Xyz(translation), (std::vector<double>{1, 2, 3})) << form;
        Zev6LeaveField(*read);

        ASSERT_TRUE(Zev6EnterRecord(*read, "Constraint", "Constraint::lonely"));
        EXPECT_FALSE(Zev6HasField(*read, "Version"));
        EXPECT_FALSE(Zev6HasField(*read, "Offset"));
        Zev6LeaveField(*read);
        // This constraint belongs to the scene that the next pass writes, so it is removed to keep
        // both passes writing the same scene.
        back->Destroy();
        // Lets go of the open file before the next pass writes "parent.zev" again.
        read.reset();
    }
}

TEST_F(Zev6ConstraintsTest, ConstraintOptionsDecideWhatIsWritten)
{
    scene->CreateCharacter("rig");
    ParentConstraint("parent", SceneNode("source"));
    settings->SetBoolProp("Export|AdvOptGrp|Zev|Constraint", false);
    WriteAndOpen("characters-only.zev");
    EXPECT_EQ(Zev6RecordNames(*read, "Constraint"), std::vector<std::string>{"Constraint::rig"});
    read.reset();
    // The settings persist between the two writes, so the first option has to be turned back on
    // before the second is turned off.
    settings->SetBoolProp("Export|AdvOptGrp|Zev|Constraint", true);
    settings->SetBoolProp("Export|AdvOptGrp|Zev|Character", false);
    WriteAndOpen("constraints-only.zev");
    EXPECT_EQ(Zev6RecordNames(*read, "Constraint"), std::vector<std::string>{"Constraint::parent"});
}

TEST_F(Zev6ConstraintsTest, BadOrForeignConstraintRecordsLeaveOffsetsAlone)
{
    ZevNode* source = SceneNode("source");
    struct Case {
        const char* name;
        std::function<void(ZevStreamFieldFile&)> body;
        // The offsets expected after the read; zeros are what a fresh constraint starts with.
        std::vector<double> rotation;
        std::vector<double> translation;
    };
    const std::vector<Case> cases = {
        {"no-offset", [](ZevStreamFieldFile& f) { f.FieldWriteNamedInt("Version", 101); }, {0, 0, 0}, {0, 0, 0}},
        {"other-version",
         [](ZevStreamFieldFile& f) {
             // The six values are well formed, so the version alone is what keeps them from being
             // taken.
             f.FieldWriteNamedInt("Version", 100);
             const double values[6] = {1, 2, 3, 4, 5, 6};
             f.FieldWriteNamedDoubleValues("Offset", 6, values);
         },
         {0, 0, 0},
         {0, 0, 0}},
        {"short-offset",
         [](ZevStreamFieldFile& f) {
             f.FieldWriteNamedInt("Version", 101);
             // Two values fill the rotation's x and y, giving 7 8 0; its z and the whole
             // translation stay zero.
             const double values[2] = {7, 8};
             f.FieldWriteNamedDoubleValues("Offset", 2, values);
         },
         {7, 8, 0},
         {0, 0, 0}},
        {"text-offset",
         [](ZevStreamFieldFile& f) {
             f.FieldWriteNamedInt("Version", 101);
             f.FieldWriteNamedString("Offset", "x");
         },
         {0, 0, 0},
         {0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto file = RecordFile(std::string(c.name) + ".zev", c.body);
        ASSERT_NE(file, nullptr) << c.name;
        // The source is shared by the cases, but each gets a new constraint, so offsets read in
        // one can't show up in the next.
        ZevConstraintParent* constraint = ZevConstraintParent::Create(scene, c.name);
        constraint->AddConstraintSource(source);
        Zev6FileReader reader(*manager, nullptr, 0, readStatus);
        reader.SetIOSettings(settings);
        reader.AttachFieldFile(file.get());
        // The result is true for these records as well, so it doesn't tell whether an offset was
        // applied; the comparisons below do.
        EXPECT_TRUE(reader.ReadConstraint(constraint)) << c.name;
        const ZevVector4 rotation = constraint->GetRotationOffset(source);
        const ZevVector4 translation = constraint->GetTranslationOffset(source);
        EXPECT_EQ(Zev6Xyz(rotation), c.rotation) << c.name;
        EXPECT_EQ(Zev6Xyz(translation), c.translation) << c.name;
        constraint->Destroy();
    }
}

TEST_F(Zev6ConstraintsTest, NothingIsReadWhenConstraintsAreNotImported)
{
    auto file = RecordFile("off.zev", [](ZevStreamFieldFile& f) {
        // Version 101 with six values is a form the reader takes when the option is on, so the
        // zero rotation below comes from the option.
        f.FieldWriteNamedInt("Version", 101);
        const double values[6] = {1, 2, 3, 4, 5, 6};
        f.FieldWriteNamedDoubleValues("Offset", 6, values);
    });
    ASSERT_NE(file, nullptr);
    ZevNode* source = SceneNode("source");
    ZevConstraintParent* constraint = ParentConstraint("parent", source);
    settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Zev|Constraint", false);
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    reader.SetIOSettings(settings);
    reader.AttachFieldFile(file.get());
    EXPECT_FALSE(reader.ReadConstraint(constraint));
    EXPECT_FALSE(reader.ReadConstraint(nullptr));
    const ZevVector4 rotation = constraint->GetRotationOffset(source);
    EXPECT_EQ(Zev6Xyz(rotation), (std::vector<double>{0, 0, 0}));
    // The field can still be begun without a rewind after both refused calls.
    EXPECT_TRUE(file->FieldReadBegin("Offset"));
}

TEST(Zev6ProducerCameraNames, DefaultCamerasLoseTheirPrefixOtherNamesStay)
{
    // Names are matched whole: "Model::Producer Top" loses its prefix, while "Model::Producer Top
    // 2" keeps it, as does a producer name under "Material::".
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Model::Producer Top", "Producer Top"},
        {"Model::Producer Perspective", "Producer Perspective"},
        {"Model::Camera Switcher", "Camera Switcher"},
        {"Model::Producer Top 2", "Model::Producer Top 2"},
        {"Producer Top", "Producer Top"},
        {"Model::Cube", "Model::Cube"},
        {"Material::Producer Left", "Material::Producer Left"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_STREQ(Zev6FileReader::ConvertProducerCameraName(in).Buffer(), out) << in;
    // A null name gives an empty string, the same as an empty name.
    EXPECT_STREQ(Zev6FileReader::ConvertProducerCameraName(nullptr).Buffer(), "");
}
