// ZEV 5 poses, character poses, characters with control sets, the camera
// switcher's renumbering and gobos.

#include "zev5_reader_test_support.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/geometry/zev_light.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_character_pose.h"
#include "scene/model/zev_control_set.h"
#include "scene/model/zev_control_set_plug.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_pose.h"

#include <cstring>

namespace {

using Zev5CharactersTest = Zev5ReaderTest;

// Writes a legacy model record whose type is "Null". The character and pose tests use such models
// as named targets that links and pose nodes can be resolved against.
void WriteZev5CharacterTestNull(ZevStreamFieldFile& file, const char* name)
{
    WriteZev5TestModel(file, name, [](ZevStreamFieldFile& f) { f.FieldWriteNamedString("Type", "Null"); });
}

// The matrix is the identity with x put at flat index 12. The tests read it back as row 3, column
// 0, so each node's x tells whose matrix was kept.
void WriteZev5TestPoseNode(ZevStreamFieldFile& file, const char* node, double x, int local)
{
    WriteZev5TestNamedBlock(file, "PoseNode", nullptr, [&](ZevStreamFieldFile& f) {
        f.FieldWriteNamedString("Node", node);
        WriteZev5TestDoubles(f, "Matrix", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1});
        f.FieldWriteNamedInt("Local", local);
    });
}

// Looks a pose up by its exact name, so a test does not depend on the order in which the reader
// adds poses. Returns null when no pose has the name, which callers assert on before using the
// result.
ZevPose* FindZev5TestPose(ZevScene& scene, const char* name)
{
    for (int i = 0; i < scene.GetPoseCount(); ++i) {
        if (std::strcmp(scene.GetPose(i)->GetName(), name) == 0)
            return scene.GetPose(i);
    }
    return nullptr;
}

// Writes three poses and expects two. The rest pose covers the local flag, both spellings of a
// node name and a node that does not exist, and the bind pose covers an oversized count and an
// ignored local flag.
TEST_P(Zev5CharactersTest, LegacyPosesReadTheirNodesAndOnlyRestPosesKeepLocalMatrices)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        WriteZev5CharacterTestNull(file, "A");
        WriteZev5CharacterTestNull(file, "B");
        WriteZev5TestNamedBlock(file, "SceneGenericPersistence", nullptr, [](ZevStreamFieldFile& sgp) {
            WriteZev5TestNamedBlock(sgp, "Pose", "Pose::Rest", [](ZevStreamFieldFile& f) {
                f.FieldWriteNamedString("Type", "RestPose");
                f.FieldWriteNamedInt("NbPoseNodes", 3);
                // Flagged local inside a rest pose, the one case here where IsLocalMatrix must
                // come back true.
                WriteZev5TestPoseNode(f, "A", 5.0, 1);
                // Poses name legacy models with or without the class prefix.
                WriteZev5TestPoseNode(f, "Model::B", 6.0, 0);
                // No model has this name, so the entry is dropped without failing the read. The
                // pose announces 3 nodes and ends with 2.
                WriteZev5TestPoseNode(f, "Missing", 7.0, 1);
            });
            WriteZev5TestNamedBlock(sgp, "Pose", "Pose::Bind", [](ZevStreamFieldFile& f) {
                f.FieldWriteNamedString("Type", "BindPose");
                // The count only bounds the nodes present.
                f.FieldWriteNamedInt("NbPoseNodes", 2147483647);
                // The same local flag as in the rest pose, but a bind pose does not keep it, so
                // IsLocalMatrix(0) is expected to be false while the matrix itself is still read.
                WriteZev5TestPoseNode(f, "A", 3.0, 1);
            });
            // A type that is neither "RestPose" nor "BindPose" makes no pose, which is why the
            // scene holds 2 and not 3.
            WriteZev5TestNamedBlock(sgp, "Pose", "Pose::Other", [](ZevStreamFieldFile& f) {
                f.FieldWriteNamedString("Type", "SomethingElse");
            });
        });
    }));
    ASSERT_EQ(scene->GetPoseCount(), 2);
    ZevPose* rest = FindZev5TestPose(*scene, "Rest");
    ZevPose* bind = FindZev5TestPose(*scene, "Bind");
    ASSERT_NE(rest, nullptr);
    ASSERT_NE(bind, nullptr);
    EXPECT_TRUE(rest->IsRestPose());
    EXPECT_TRUE(bind->IsBindPose());
    // Of "A", "Model::B" and "Missing", the first two remain and keep their order in the file, so
    // index 0 is "A" and index 1 is "B".
    ASSERT_EQ(rest->GetCount(), 2);
    EXPECT_STREQ(rest->GetNode(0)->GetName(), "A");
    EXPECT_TRUE(rest->IsLocalMatrix(0));
    EXPECT_DOUBLE_EQ(rest->GetMatrix(0)[3][0], 5.0);
    EXPECT_STREQ(rest->GetNode(1)->GetName(), "B");
    EXPECT_FALSE(rest->IsLocalMatrix(1));
    ASSERT_EQ(bind->GetCount(), 1);
    EXPECT_FALSE(bind->IsLocalMatrix(0));
    EXPECT_DOUBLE_EQ(bind->GetMatrix(0)[3][0], 3.0);
}

// The object layout is stricter than the legacy one about node names: the pose lists the same
// model twice, once with the class prefix and once without, and just one of the two resolves.
TEST_P(Zev5CharactersTest, PoseObjectsNameTheirNodesByFullName)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& objects) {
        WriteZev5TestObjects(objects, {"Model", "Pose"}, [](ZevStreamFieldFile& file) {
            file.FieldWriteBegin("Model");
            file.FieldWriteString("Model::A");
            file.FieldWriteString("Null");
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedString("Type", "Null");
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
            file.FieldWriteBegin("Pose");
            file.FieldWriteString("Pose::BP");
            file.FieldWriteString("BindPose");
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedInt("NbPoseNodes", 2);
            WriteZev5TestPoseNode(file, "Model::A", 2.0, 0);
            // Without its prefix this is not the full name of any object, so the entry is left out
            // and the pose ends with one node although the count says 2.
            WriteZev5TestPoseNode(file, "A", 2.0, 0);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        });
    }));
    ASSERT_EQ(scene->GetPoseCount(), 1);
    EXPECT_TRUE(scene->GetPose(0)->IsBindPose());
    // Object-layout keys are the full names exactly.
    ASSERT_EQ(scene->GetPose(0)->GetCount(), 1);
    EXPECT_STREQ(scene->GetPose(0)->GetNode(0)->GetName(), "A");
}

// A "CHARACTER" block; a null constraint name writes no "CONSTRAINT".
void WriteZev5TestCharacter(ZevStreamFieldFile& file, const char* constraint, const Zev5TestBody& body)
{
    // The body runs last, so whatever a test adds follows the fixed fields inside the same block.
    WriteZev5TestNamedBlock(file, "CHARACTER", nullptr, [&](ZevStreamFieldFile& f) {
        f.FieldWriteNamedInt("CHARACTERIZE", 1);
        if (constraint)
            f.FieldWriteNamedString("CONSTRAINT", constraint);
        body(f);
    });
}

// Writes one "LINK" block. The value is the element name that decides where the link goes, and an
// empty one leaves that to the link's position in its group. A null model leaves "MODEL" out.
void WriteZev5TestLink(ZevStreamFieldFile& file, const char* value, const char* model)
{
    WriteZev5TestNamedBlock(file, "LINK", value, [&](ZevStreamFieldFile& f) {
        if (model)
            f.FieldWriteNamedString("MODEL", model);
    });
}

// Four characters, one of them named by its constraint. The unnamed ones are numbered in file
// order, the first without a number.
TEST_P(Zev5CharactersTest, LegacyCharactersAreNamedByConstraintOrByRunningNumber)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        WriteZev5TestCharacter(file, nullptr, [](ZevStreamFieldFile&) {});
        WriteZev5TestCharacter(file, "Character::Hero", [](ZevStreamFieldFile&) {});
        WriteZev5TestCharacter(file, nullptr, [](ZevStreamFieldFile&) {});
        WriteZev5TestCharacter(file, nullptr, [](ZevStreamFieldFile&) {});
    }));
    ASSERT_EQ(scene->GetCharacterCount(), 4);
    // The named character takes no number: the unnamed records at 0, 2 and 3 become "Character",
    // "Character1" and "Character2", and "Hero" at 1 has lost its class prefix.
    const char* const expected[] = {"Character", "Hero", "Character1", "Character2"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(scene->GetCharacter(i)->GetName(), expected[i]) << i;
}

// Covers the two ways a group's links find their element, by name in "BASE" and by position in
// "SPINE", and the optional fields of a link on the reference node, including the defaults for
// those not written.
TEST_P(Zev5CharactersTest, LinksAreReadByNameOrByPositionWithOffsetsAndRotationSpace)
{
    const int base = 0;
    // The test links element 1 of this group by name and checks that element 0 stays empty, so the
    // group needs at least two elements.
    ASSERT_GE(ZevCharacter::GetGroupElementCount(base), 2);
    const std::string secondName = ZevCharacter::GetGroupElementName(base, 1);
    ASSERT_TRUE(Read([&](ZevStreamFieldFile& file) {
        for (const char* name : {"Ref", "Hips", "Second", "Spine0"})
            WriteZev5CharacterTestNull(file, name);
        WriteZev5TestCharacter(file, nullptr, [&](ZevStreamFieldFile& f) {
            WriteZev5TestNamedBlock(f, "REFERENCE", nullptr, [](ZevStreamFieldFile& link) {
                link.FieldWriteNamedString("MODEL", "Model::Ref");
                link.FieldWriteNamedString("NAME", "RefTemplate");
                // Just one component of each offset is written. The other translation components
                // are expected as 0 and the other scale components as 1, giving (1.5, 0, 0) and
                // (1, 1, 2).
                link.FieldWriteNamedDouble("TOFFSETX", 1.5);
                link.FieldWriteNamedDouble("SOFFSETZ", 2.0);
                WriteZev5TestNamedBlock(link, "ROTATIONSPACE", nullptr, [](ZevStreamFieldFile& space) {
                    WriteZev5TestDoubles(space, "PRE", {10, 20, 30});
                    space.FieldWriteNamedInt("ORDER", 2);
                    // Each limit has its own enable flag. X minimum and Z maximum are switched on,
                    // and the check on Y minimum shows that a flag not written stays off.
                    space.FieldWriteNamedInt("XMINENABLE", 1);
                    space.FieldWriteNamedInt("ZMAXENABLE", 1);
                    WriteZev5TestDoubles(space, "MIN", {-1, -2, -3});
                });
            });
            // Named: the second element first, by its name.
            WriteZev5TestNamedBlock(f, "BASE", nullptr, [&](ZevStreamFieldFile& group) {
                // This link stands first in the block but names element 1. Reading it by position
                // would put "Second" on element 0, which the test later expects to be empty.
                WriteZev5TestLink(group, secondName.c_str(), "Model::Second");
                // A name the group does not have must not fall back to a position, and it must not
                // fail the read.
                WriteZev5TestLink(group, "NoSuchElement", "Model::Hips");
            });
            // Positional: the first "LINK" has an empty name.
            WriteZev5TestNamedBlock(f, "SPINE", nullptr, [](ZevStreamFieldFile& group) {
                WriteZev5TestLink(group, "", "Model::Spine0");
            });
        });
    }));
    ASSERT_EQ(scene->GetCharacterCount(), 1);
    ZevCharacter& character = *scene->GetCharacter(0);

    ZevCharacterLink reference;
    ASSERT_TRUE(character.GetCharacterLink(ZevCharacter::kReferenceNodeId, &reference));
    ASSERT_NE(reference.node, nullptr);
    EXPECT_STREQ(reference.node->GetName(), "Ref");
    EXPECT_STREQ(reference.templateName.Buffer(), "RefTemplate");
    EXPECT_EQ(reference.offsetT, ZevVector4(1.5, 0.0, 0.0));
    EXPECT_EQ(reference.offsetS, ZevVector4(1.0, 1.0, 2.0));
    EXPECT_TRUE(reference.hasRotationSpace);
    EXPECT_EQ(reference.preRotation, ZevVector4(10.0, 20.0, 30.0));
    EXPECT_EQ(reference.rotationOrder, 2);
    EXPECT_TRUE(reference.rotationLimits.GetMinXActive());
    EXPECT_FALSE(reference.rotationLimits.GetMinYActive());
    EXPECT_TRUE(reference.rotationLimits.GetMaxZActive());
    // An absent maximum repeats the minimum.
    const ZevDouble3& maximum = reference.rotationLimits.GetMax();
    EXPECT_TRUE(maximum[0] == -1.0 && maximum[1] == -2.0 && maximum[2] == -3.0);

    ZevCharacterLink named;
    ASSERT_TRUE(character.GetCharacterLink(ZevCharacter::GetGroupElementNodeId(base, 1), &named));
    ASSERT_NE(named.node, nullptr);
    EXPECT_STREQ(named.node->GetName(), "Second");
    // This link wrote no "ROTATIONSPACE" block, so the flag stays off, unlike on the reference
    // link.
    EXPECT_FALSE(named.hasRotationSpace);
    ZevCharacterLink unnamedFirst;
    // The return value is left unchecked on purpose of the test's question: what counts is that no
    // node is held, whether or not a link is reported for the element.
    character.GetCharacterLink(ZevCharacter::GetGroupElementNodeId(base, 0), &unnamedFirst);
    EXPECT_EQ(unnamedFirst.node, nullptr);

    ZevCharacterLink positional;
    // "SPINE" is read into group 2, as "BASE" is into group 0. Its single unnamed link must land
    // on that group's element 0.
    ASSERT_TRUE(character.GetCharacterLink(ZevCharacter::GetGroupElementNodeId(2, 0), &positional));
    ASSERT_NE(positional.node, nullptr);
    EXPECT_STREQ(positional.node->GetName(), "Spine0");
}

// The first legacy filter parameter whose value property on a character
// holds a double.
bool FindZev5TestDoubleParameter(ZevCharacter& character, std::string& legacyName, std::string& valueName)
{
    // Searches the character property table instead of fixing a parameter name in the test. On
    // success both strings are filled; on failure they are left as they were.
    for (int i = 0; i < ZevCharacter::GetCharacterPropertyCount(); ++i) {
        const char* legacy = nullptr;
        const char* value = nullptr;
        const char* mode = nullptr;
        int component = 0;
        // Entries without a legacy name or without a value property cannot be written as a "PARAM"
        // and checked afterwards, so they are passed over.
        if (!ZevCharacter::GetCharacterPropertyInfo(i, &legacy, &value, &mode, &component) || !legacy || !value)
            continue;
        const ZevProperty property = character.FindProperty(value);
        const char* first = nullptr;
        // Looks the legacy name up again, this time by name. If several entries share a legacy
        // name, the lookup may lead to another property than this entry's, and the test would then
        // check the wrong one; such entries are rejected by the comparison below.
        ZevCharacter::GetCharacterPropertyInfo(legacy, &first, nullptr, nullptr);
        if (property.IsValid() && property.GetPropertyDataType().GetType() == eZevTypeDouble && first &&
            std::strcmp(first, value) == 0) {
            legacyName = legacy;
            valueName = value;
            return true;
        }
    }
    return false;
}

// Writes one known filter parameter with a value and both limits, then checks all three on the
// matching property of the character that was read.
TEST_P(Zev5CharactersTest, FilterParametersSetValuesAndLimits)
{
    // This character serves just to find a parameter with a double property. It is created on the
    // manager and destroyed before the read, so the scene's single character is the one from the
    // file.
    ZevCharacter* probe = ZevCharacter::Create(manager, "probe");
    std::string legacyName, valueName;
    ASSERT_TRUE(FindZev5TestDoubleParameter(*probe, legacyName, valueName));
    probe->Destroy();
    ASSERT_TRUE(Read([&](ZevStreamFieldFile& file) {
        WriteZev5TestCharacter(file, nullptr, [&](ZevStreamFieldFile& f) {
            WriteZev5TestNamedBlock(f, "FILTERSET", nullptr, [&](ZevStreamFieldFile& set) {
                WriteZev5TestNamedBlock(set, "PARAM", nullptr, [&](ZevStreamFieldFile& param) {
                    param.FieldWriteNamedString("NAME", legacyName.c_str());
                    param.FieldWriteNamedDouble("VALUE", 0.25);
                    param.FieldWriteNamedDouble("MIN", -1.0);
                    param.FieldWriteNamedDouble("MAX", 2.0);
                });
                // An unknown parameter name has to be skipped: the read must still succeed and the
                // known parameter keep its own value.
                WriteZev5TestNamedBlock(set, "PARAM", nullptr, [](ZevStreamFieldFile& param) {
                    param.FieldWriteNamedString("NAME", "NoSuchParameter");
                    param.FieldWriteNamedDouble("VALUE", 9.0);
                });
            });
        });
    }));
    ASSERT_EQ(scene->GetCharacterCount(), 1);
    const ZevProperty property = scene->GetCharacter(0)->FindProperty(valueName.c_str());
    ASSERT_TRUE(property.IsValid());
    // "VALUE0" defaults to "VALUE".
    EXPECT_DOUBLE_EQ(property.Get<double>(), 0.25);
    EXPECT_DOUBLE_EQ(property.GetMinLimit(), -1.0);
    EXPECT_DOUBLE_EQ(property.GetMaxLimit(), 2.0);
}

// Three characters cover the input kinds: the first is driven by its own control set through a
// plug, the second by another character given by index, and the third by an index that matches
// nothing.
TEST_P(Zev5CharactersTest, ControlSetsMakePlugsAndInputsFollowTheRecordedIndex)
{
    // The name is taken from the library for effector 1, so the links written under it can be
    // checked through the same id.
    const char* effectorName = ZevControlSet::GetEffectorNodeName(1);
    ASSERT_NE(effectorName, nullptr);
    ASSERT_TRUE(Read([&](ZevStreamFieldFile& file) {
        WriteZev5CharacterTestNull(file, "Hips");
        WriteZev5CharacterTestNull(file, "Hand");
        WriteZev5TestCharacter(file, "Character::Driven", [&](ZevStreamFieldFile& f) {
            f.FieldWriteNamedInt("INPUTOUTPUTTYPE", 2);
            WriteZev5TestNamedBlock(f, "MB_CONTROLSET", nullptr, [&](ZevStreamFieldFile& set) {
                set.FieldWriteNamedInt("TYPE", 1);
                set.FieldWriteNamedInt("LOCK_PICK", 1);
                WriteZev5TestNamedBlock(set, "REFERENCE", nullptr, [](ZevStreamFieldFile& link) {
                    link.FieldWriteNamedString("MODEL", "Model::Hips");
                });
                WriteZev5TestNamedBlock(set, "EFFECTOR", nullptr, [&](ZevStreamFieldFile& effectors) {
                    WriteZev5TestNamedBlock(effectors, "LINK", nullptr, [&](ZevStreamFieldFile& link) {
                        link.FieldWriteNamedString("NAME", effectorName);
                        link.FieldWriteNamedString("MODEL", "Model::Hand");
                        link.FieldWriteNamedInt("TACTIVE", 1);
                    });
                    // A link without a "NAME" says no effector. It must not upset the read or the
                    // effector set by the link before it.
                    WriteZev5TestNamedBlock(effectors, "LINK", nullptr, [](ZevStreamFieldFile& link) {
                        link.FieldWriteNamedString("MODEL", "Model::Hand");
                    });
                });
                WriteZev5TestNamedBlock(set, "EFFECTOR_AUX1", nullptr, [&](ZevStreamFieldFile& aux) {
                    // Both links name the same effector. The first fills auxiliary slot 1 with
                    // "Hips" and the second fills slot 2 with "Hand", so repeated links add up
                    // instead of replacing each other.
                    for (int i = 0; i < 2; ++i) {
                        WriteZev5TestNamedBlock(aux, "LINK", nullptr, [&](ZevStreamFieldFile& link) {
                            link.FieldWriteNamedString("NAME", effectorName);
                            // One model is named without the class prefix and the other with it;
                            // legacy links accept both.
                            link.FieldWriteNamedString("MODEL", i == 0 ? "Hips" : "Model::Hand");
                        });
                    }
                });
            });
        });
        WriteZev5TestCharacter(file, "Character::Follower", [](ZevStreamFieldFile& f) {
            f.FieldWriteNamedInt("INPUTOUTPUTTYPE", 1);
            // The index counts the characters of the file from 0, so this one follows "Driven".
            f.FieldWriteNamedInt("CHARACTERINDEX", 0);
        });
        WriteZev5TestCharacter(file, "Character::Lost", [](ZevStreamFieldFile& f) {
            f.FieldWriteNamedInt("INPUTOUTPUTTYPE", 1);
            // With three characters in the file, index 7 is out of range. The character is still
            // made but is left without an input.
            f.FieldWriteNamedInt("CHARACTERINDEX", 7);
        });
    }));
    ASSERT_EQ(scene->GetCharacterCount(), 3);
    ZevCharacter* driven = scene->GetCharacter(0);
    ZevControlSet& controlSet = *driven->GetControlSet();
    EXPECT_EQ(controlSet.GetType(), 1);
    EXPECT_TRUE(controlSet.GetLockPick());
    ZevControlSetLink reference;
    ASSERT_TRUE(controlSet.GetControlSetLink(ZevCharacter::kReferenceNodeId, &reference));
    ASSERT_NE(reference.node, nullptr);
    EXPECT_STREQ(reference.node->GetName(), "Hips");
    ZevEffector effector;
    ASSERT_TRUE(controlSet.GetEffector(1, &effector));
    ASSERT_NE(effector.node, nullptr);
    EXPECT_STREQ(effector.node->GetName(), "Hand");
    EXPECT_TRUE(effector.tActive);
    ZevNode* aux = nullptr;
    // Auxiliary nodes are asked for by slot, counted from 1: slot 1 gives the first link's node
    // and slot 2 the second's.
    ASSERT_TRUE(controlSet.GetEffectorAux(1, &aux, 1));
    EXPECT_STREQ(aux->GetName(), "Hips");
    ASSERT_TRUE(controlSet.GetEffectorAux(1, &aux, 2));
    EXPECT_STREQ(aux->GetName(), "Hand");

    // Just the character with a control set gets a plug. It is named after the character with
    // "_Ctrl" added and becomes that character's input object.
    ASSERT_EQ(scene->GetControlSetPlugCount(), 1);
    ZevControlSetPlug* plug = scene->GetControlSetPlug(0);
    EXPECT_STREQ(plug->GetName(), "Driven_Ctrl");
    EXPECT_EQ(driven->GetInputObject(), plug);
    EXPECT_EQ(scene->GetCharacter(1)->GetInputObject(), driven);
    EXPECT_EQ(scene->GetCharacter(2)->GetInputObject(), nullptr);
}

// Writes a model in the object layout, where the record carries the full name and the type ahead
// of its block. The type is repeated as a "Type" field, and the body adds its own fields after it.
void WriteZev5TestObjectModel(ZevStreamFieldFile& file, const char* name, const char* type,
                              const Zev5TestBody& body)
{
    file.FieldWriteBegin("Model");
    file.FieldWriteString(name);
    file.FieldWriteString(type);
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Type", type);
    body(file);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Switcher keys hold camera numbers counted from 1 in the order of the file's camera list. After
// the remap they must count in the order of the scene's cameras. Here the list is B, A and the
// scene has A, B, so 1 and 2 change places.
TEST_P(Zev5CharactersTest, SwitcherKeysFollowTheSceneCameraOrder)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& objects) {
        WriteZev5TestObjects(objects, {"Model"}, [](ZevStreamFieldFile& file) {
            WriteZev5TestObjectModel(file, "Model::A", "Camera", [](ZevStreamFieldFile&) {});
            WriteZev5TestObjectModel(file, "Model::B", "Camera", [](ZevStreamFieldFile&) {});
            WriteZev5TestObjectModel(file, "Model::Camera Switcher", "CameraSwitcher", [](ZevStreamFieldFile& f) {
                f.FieldWriteNamedInt("CameraId", 2);
                // Listed in the opposite order to the models above, since with matching orders the
                // remap would change nothing and the test would prove nothing.
                f.FieldWriteBegin("CameraIndexName");
                f.FieldWriteString("Model::B");
                f.FieldWriteString("Model::A");
                f.FieldWriteEnd();
            });
        });
    }));
    ZevCameraSwitcher* switcher = scene->GlobalCameraSettings().GetCameraSwitcher();
    ASSERT_NE(switcher, nullptr);
    EXPECT_EQ(switcher->GetDefaultCameraIndex(), 2);
    ASSERT_EQ(switcher->GetCameraNameCount(), 2);
    EXPECT_STREQ(switcher->GetCameraName(0), "B");

    // The file holds no animation, so the curve is built by hand and the remap is then called
    // directly on the scene.
    ZevAnimStack* stack = ZevAnimStack::Create(scene, "take");
    ZevAnimLayer* layer = ZevAnimLayer::Create(scene, "base");
    stack->ConnectMember(layer);
    ZevAnimCurveNode* curveNode = switcher->CameraIndex.GetCurveNode(layer, true);
    ASSERT_NE(curveNode, nullptr);
    ZevAnimCurve* curve = curveNode->CreateCurve(curveNode->GetName(), 0u);
    ASSERT_NE(curve, nullptr);
    curve->KeyModifyBegin();
    // One key per value at rising times, so key index 0 holds 1, index 1 holds 2 and index 2 holds
    // 3. The value 3 lies past the two listed cameras.
    for (int value : {1, 2, 3}) {
        const int key = curve->KeyAdd(ZevTime(value * 1000));
        curve->KeySetValue(key, static_cast<float>(value));
    }
    curve->KeyModifyEnd();
    // The curve has a value of its own beside its keys. It is set to 1 to check that the remap
    // covers it too.
    curve->GetKFCurve()->SetValue(1.0f);

    ZevStreamFieldFile unused;
    // The remap works on the scene passed to it, so a reader over a file that was never opened is
    // enough.
    Zev5ContentReader(unused, nullptr).RemapCameraSwitcherIndices(*scene);
    // Key 0 was 1, which the list gives as "B", the scene's second camera, so it becomes 2. Key 1
    // was 2, meaning "A", and becomes 1.
    EXPECT_FLOAT_EQ(curve->KeyGetValue(0), 2.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetValue(1), 1.0f);
    // Number 3 names no listed camera and is left as it is.
    EXPECT_FLOAT_EQ(curve->KeyGetValue(2), 3.0f);
    EXPECT_FLOAT_EQ(curve->GetKFCurve()->GetValue(), 2.0f);
}

// A legacy file's "Switcher" holds the switcher's own model; with only the
// camera list (no switcher was written) none is made.
TEST_P(Zev5CharactersTest, LegacySwitcherSectionBringsTheSwitcherIntoAClearedScene)
{
    // The first round writes the switcher's model fields and the camera list, the second the list
    // alone.
    for (const bool withModel : {true, false}) {
        SCOPED_TRACE(withModel);
        ASSERT_TRUE(Read([withModel](ZevStreamFieldFile& file) {
            WriteZev5TestNamedBlock(file, "Switcher", nullptr, [withModel](ZevStreamFieldFile& f) {
                if (withModel) {
                    f.FieldWriteNamedString("Name", "Camera Switcher");
                    f.FieldWriteNamedInt("CameraId", 2);
                }
                f.FieldWriteBegin("CameraIndexName");
                f.FieldWriteString("Model::B");
                f.FieldWriteString("Model::A");
                f.FieldWriteEnd();
            });
        }));
        ASSERT_TRUE(legacy);
        ZevCameraSwitcher* switcher = scene->GlobalCameraSettings().GetCameraSwitcher();
        if (!withModel) {
            // A camera list by itself is not enough to make a switcher.
            EXPECT_EQ(switcher, nullptr);
            continue;
        }
        ASSERT_NE(switcher, nullptr);
        EXPECT_EQ(switcher->GetDefaultCameraIndex(), 2);
        ASSERT_EQ(switcher->GetCameraNameCount(), 2);
        EXPECT_STREQ(switcher->GetCameraName(0), "B");
        EXPECT_STREQ(switcher->GetCameraName(1), "A");
        ZevNode* node = switcher->GetNode();
        ASSERT_NE(node, nullptr);
        EXPECT_STREQ(node->GetName(), "Camera Switcher");
        // Held by the camera settings, not a model of the node tree.
        EXPECT_EQ(node->GetParent(), nullptr);
        // Both rounds share the scene's camera settings. Taking the switcher out here keeps the
        // second round, which expects null, from finding the one made by the first.
        scene->GlobalCameraSettings().SetCameraSwitcher(nullptr);
    }
}

// Two gobos and four light assignments. Two assignments resolve, one names a gobo that does not
// exist, and one names a light that does not exist.
TEST_P(Zev5CharactersTest, GobosGiveLightsTheirImageAndDrawFlags)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        for (const char* name : {"Spot1", "Spot2", "Spot3"})
            WriteZev5TestModel(file, name, [](ZevStreamFieldFile& f) { f.FieldWriteNamedString("Type", "Light"); });
        WriteZev5TestNamedBlock(file, "GoboManager", nullptr, [](ZevStreamFieldFile& manager) {
            WriteZev5TestNamedBlock(manager, "Gobo", nullptr, [](ZevStreamFieldFile& gobo) {
                gobo.FieldWriteNamedString("GoboName", "Gobo::stars");
                gobo.FieldWriteNamedString("GoboPath", "stars.png");
                // The three flags are, in order, ground projection, volumetric light and
                // front-facing volumetric light, so {1, 0, 1} is checked below as true, false,
                // true.
                WriteZev5TestInts(gobo, "DrawComponent", {1, 0, 1});
            });
            WriteZev5TestNamedBlock(manager, "Gobo", nullptr, [](ZevStreamFieldFile& gobo) {
                gobo.FieldWriteNamedString("GoboName", "plain");
                gobo.FieldWriteNamedString("GoboPath", "plain.png");
            });
            // Lights are matched with or without the class prefix. "nothing" is no gobo, so Spot3
            // keeps an empty file name, and "Nobody" is no light, so that entry must be passed
            // over without failing the read.
            for (const auto& pair : {std::make_pair("Model::Spot1", "Gobo::stars"), std::make_pair("Spot2", "plain"),
                                     std::make_pair("Spot3", "nothing"), std::make_pair("Nobody", "plain")}) {
                manager.FieldWriteBegin("LightGobo");
                manager.FieldWriteString(pair.first);
                manager.FieldWriteString(pair.second);
                manager.FieldWriteEnd();
            }
        });
    }));
    ZevNode* root = scene->GetRootNode();
    ZevLight* stars = root->FindChild("Spot1")->GetLight();
    ZevLight* plain = root->FindChild("Spot2")->GetLight();
    ZevLight* none = root->FindChild("Spot3")->GetLight();
    ASSERT_TRUE(stars && plain && none);
    EXPECT_STREQ(stars->FileName.Get().Buffer(), "stars.png");
    EXPECT_TRUE(stars->DrawGroundProjection.Get());
    EXPECT_FALSE(stars->DrawVolumetricLight.Get());
    EXPECT_TRUE(stars->DrawFrontFacingVolumetricLight.Get());
    EXPECT_STREQ(plain->FileName.Get().Buffer(), "plain.png");
    // This gobo wrote no "DrawComponent", and its light is expected not to draw the ground
    // projection.
    EXPECT_FALSE(plain->DrawGroundProjection.Get());
    EXPECT_STREQ(none->FileName.Get().Buffer(), "");
}

INSTANTIATE_TEST_SUITE_P(BinaryAndAscii, Zev5CharactersTest, ::testing::Bool());

// ---- character poses: nested scenes read through the full reader

// A legacy main section whose "SceneGenericPersistence" holds a character
// pose nesting depth further pose scenes, each with one model.
void WriteZev5TestPoseChain(ZevStreamFieldFile& file, int depth, int level = 0)
{
    // Each level names its model by its number, so a test can tell which scene a model ended up
    // in. With depth 1 the outer scene gets "Level0" and the pose scene "Level1".
    WriteZev5CharacterTestNull(file, ("Level" + std::to_string(level)).c_str());
    // The deepest level holds a model and no pose, which ends the recursion. A file of depth n
    // therefore holds n character poses, one inside the other.
    if (level == depth)
        return;
    WriteZev5TestNamedBlock(file, "SceneGenericPersistence", nullptr, [&](ZevStreamFieldFile& sgp) {
        WriteZev5TestNamedBlock(sgp, "Pose", "Pose::Stance", [&](ZevStreamFieldFile& pose) {
            pose.FieldWriteNamedString("Type", "CharacterPose");
            WriteZev5TestNamedBlock(pose, "PoseScene", nullptr,
                                        [&](ZevStreamFieldFile& nested) { WriteZev5TestPoseChain(nested, depth, level + 1); });
        });
    });
}

// How many character poses nest below the scene, following the first.
int Zev5TestPoseChainLength(ZevScene& scene)
{
    // The walk stops at a scene without character poses or at a pose without a scene. A chain
    // written with depth n and read in full gives n.
    int length = 0;
    for (ZevScene* at = &scene; at && at->GetCharacterPoseCount() > 0; at = at->GetCharacterPose(0)->GetPoseScene())
        ++length;
    return length;
}

// Runs the scene reader on a file holding a chain of nested pose scenes, in binary or ASCII form
// as the parameter says. Tests change the import settings before calling ReadChain, since the read
// happens inside it.
class Zev5CharacterPoseTest : public Zev5SceneReaderTest, public ::testing::WithParamInterface<bool> {
protected:
    // Returns the result of the read instead of asserting it, because some tests expect the read
    // to fail. Problems with writing or opening the file are reported here as test failures of
    // their own.
    bool ReadChain(int depth)
    {
        const std::string path = scratch.Sub(GetParam() ? "binary.zev" : "ascii.zev");
        EXPECT_EQ(WriteZev5TestFile(path, GetParam(), 5800,
                                    [&](ZevStreamFieldFile& file) { WriteZev5TestPoseChain(file, depth); }),
                  "");
        EXPECT_TRUE(reader->FileOpen(path.c_str())) << status.GetErrorText();
        // The result is kept in a variable so that the file is closed whether the read succeeded
        // or not.
        const bool read = reader->Read(scene);
        reader->FileClose();
        return read;
    }
};

TEST_P(Zev5CharacterPoseTest, ACharacterPoseReadsItsNestedScene)
{
    ASSERT_TRUE(ReadChain(1)) << status.GetErrorText();
    ASSERT_EQ(scene->GetCharacterPoseCount(), 1);
    ZevCharacterPose* pose = scene->GetCharacterPose(0);
    EXPECT_STREQ(pose->GetName(), "Stance");
    ASSERT_NE(pose->GetPoseScene(), nullptr);
    EXPECT_NE(pose->GetPoseScene()->GetRootNode()->FindChild("Level1"), nullptr);
    // The nested model must stay in the pose's own scene and not leak into the outer one, which
    // holds just "Level0".
    EXPECT_EQ(scene->GetRootNode()->FindChild("Level1"), nullptr);
    EXPECT_NE(scene->GetRootNode()->FindChild("Level0"), nullptr);
}

TEST_P(Zev5CharacterPoseTest, CharacterPosesAreSkippedWithoutTheCharacterOption)
{
    // With the character option off the read still succeeds, and the pose in the file is skipped.
    settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Zev|Character", false);
    ASSERT_TRUE(ReadChain(1)) << status.GetErrorText();
    EXPECT_EQ(scene->GetCharacterPoseCount(), 0);
}

TEST_P(Zev5CharacterPoseTest, PoseScenesNestedTooDeeplyFailTheRead)
{
    // Two levels more than the bound. The strict read refuses the whole file with an invalid-file
    // status instead of cutting the chain short.
    EXPECT_FALSE(ReadChain(Zev5ContentReader::kMaxPoseNesting + 2));
    EXPECT_EQ(status.GetCode(), ZevStatus::kInvalidFile);
}

// Reads the same depth as the strict test, but under the relaxed check the read succeeds: the
// poses down to the bound are kept and the two beyond it are left out.
TEST_P(Zev5CharacterPoseTest, TheRelaxedCheckKeepsThePosesUpToTheBound)
{
    settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Zev|RelaxedZevCheck", true);
    EXPECT_TRUE(ReadChain(Zev5ContentReader::kMaxPoseNesting + 2));
    EXPECT_EQ(Zev5TestPoseChainLength(*scene), Zev5ContentReader::kMaxPoseNesting);
}

// Runs each test of the fixture twice; true picks the binary file and false the ASCII one.
INSTANTIATE_TEST_SUITE_P(BinaryAndAscii, Zev5CharacterPoseTest, ::testing::Bool());

} // namespace
