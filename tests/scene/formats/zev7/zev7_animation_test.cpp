// Animation curves with their keys, the key form of older export versions,
// and the converter's road end to end: a scene of every kind the model
// converter reads, written, read, written again and read again.

#include "support/scene_samples/zev7_converter_scene.h"
#include "tests/scene/formats/zev7/zev7_round_trip_support.h"

#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/model/zev_take_info.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// Each test fills the fixture's scene, writes it into the scratch folder and reads it back as a
// separate scene. It then checks either the joined list of differences, which must be empty, or
// single keys of the read curve. Curves are reached through a node's property together with an
// animation layer, so the layer made at the start is also what finds the curve later. Scenes that
// were read are destroyed by the test at the end of a pass. The import offset test drives the file
// reader itself, because it has to change the take between opening the file and reading it.
constexpr uint32_t kZev7TestClampProgressive = KFCurveKeyFlag::GenericClampProgressive;

class Zev7AnimationTest : public Zev7RoundTripTest {
protected:
    ZevNode* AddNode(ZevNode* parent, const char* name) { return Zev7ConverterAddNode(scene, parent, name); }

    // The tests rely on this curve having three keys, with middleTangent as the flags of the key
    // at index 1.
    ZevAnimCurve* AnimateTranslationX(ZevNode* node, ZevAnimLayer* layer, uint32_t middleTangent)
    {
        return Zev7AnimateTranslationX(node, layer, middleTangent);
    }

    // Hands back the layer rather than the stack, since curves are created and looked up by layer.
    ZevAnimLayer* AddStack(const char* name) { return Zev7AddStack(scene, name); }
};

// The comparison must come out empty although the Y curve is missing from the file, so a curve
// without keys may not count as a difference.
TEST_F(Zev7AnimationTest, CurvesRoundTripWithTheirKeysAndKeylessCurvesAreNotWritten)
{
    ZevNode* node = AddNode(scene->GetRootNode(), "mover");
    ZevAnimLayer* layer = AddStack("Walk");
    AnimateTranslationX(node, layer, KFCurveKeyFlag::TangeantUser | KFCurveKeyFlag::GenericBreak);
    // The last argument creates the curve when there is none. The layer now holds a Y curve with
    // no keys beside the animated X curve.
    ZevProperty(node->LclTranslation).GetCurve(layer, "T", "Y", true);
    for (int form : {0, 1}) {
        const std::string path = (scratch / ("curves" + std::to_string(form) + ".zev")).string();
        ASSERT_EQ(WriteScene(scene, path, "ZEV201900", form), "");
        ZevScene* read = ReadScene(path);
        ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
        EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*scene, *read)), "") << form;
        read->Destroy();
        // Only form 0 is searched for field names as text; form 1 is checked through the scene
        // comparison alone.
        if (form == 0) {
            const std::string text = test_support::ReadFileBytes(path);
            const size_t first = text.find("AnimationCurve: ");
            ASSERT_NE(first, std::string::npos);
            // The search goes on one character after the first hit, so a second record anywhere
            // later in the file is found. Exactly one record may stand there, the X curve's.
            EXPECT_EQ(text.find("AnimationCurve: ", first + 1), std::string::npos) << "the keyless curve";
            EXPECT_NE(text.find("KeyVer: 4009"), std::string::npos);
        }
    }
}

// Keys with both progressive-clamp bits go to ZEV201100 files as user
// tangents with the curve's slopes there; the scene keeps its keys.
TEST_F(Zev7AnimationTest, OldKeyVersionGetsUserTangentsThroughACopy)
{
    ZevNode* node = AddNode(scene->GetRootNode(), "mover");
    ZevAnimLayer* layer = AddStack("Walk");
    ZevAnimCurve* curve = AnimateTranslationX(node, layer, KFCurveKeyFlag::TangeantAuto | kZev7TestClampProgressive);
    // The conversion for the old version works on a copy of the curve. The count taken here shows
    // afterwards that no such copy stayed behind in the scene.
    const int curvesBefore = scene->GetSrcObjectCount<ZevAnimCurve>();
    // These are the slopes that key 1 must carry in the old file. They are taken before any write,
    // so they come from the curve with its clamped tangent.
    const float left = curve->EvaluateLeftDerivative(ZevTime(ZevTime::kTicksPerSecond));
    const float right = curve->EvaluateRightDerivative(ZevTime(ZevTime::kTicksPerSecond));
    const struct {
        const char* version;
        const char* keyVersion;
    } cases[] = {{"ZEV201100", "KeyVer: 4007"}, {"ZEV201200", "KeyVer: 4009"}};
    // The two versions stand on either side of the change: key version 4007 needs the conversion,
    // 4009 stores the clamp bits as they are.
    for (const auto& c : cases) {
        const std::string path = (scratch / (std::string(c.version) + ".zev")).string();
        ASSERT_EQ(WriteScene(scene, path, c.version, 0), "");
        EXPECT_NE(test_support::ReadFileBytes(path).find(c.keyVersion), std::string::npos) << c.version;
        // Checked after each write, because the next case writes the same curve and needs its key
        // still clamped.
        EXPECT_EQ(curve->KeyGetTangentMode(1, true) & kZev7TestClampProgressive, kZev7TestClampProgressive);
        EXPECT_EQ(scene->GetSrcObjectCount<ZevAnimCurve>(), curvesBefore);

        ZevScene* read = ReadScene(path);
        ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
        ZevNode* readNode = read->GetRootNode()->GetChild(0);
        ZevAnimStack* stack = read->GetSrcObject<ZevAnimStack>(0);
        ASSERT_TRUE(readNode && stack);
        // The last argument is false here, so a curve lost on the way shows up as null instead of
        // being created empty.
        ZevAnimCurve* readCurve =
            ZevProperty(readNode->LclTranslation).GetCurve(static_cast<ZevAnimLayer*>(stack->GetMember(ZevCriteria::ObjectType(ZevAnimLayer::ClassId), 0)), "T", "X", false);
        ASSERT_NE(readCurve, nullptr) << c.version;
        ASSERT_EQ(readCurve->KeyGetCount(), 3);
        if (std::string(c.version) == "ZEV201100") {
            // The mask covers the tangent mode and both clamp bits. Equality with the user mode
            // alone therefore also proves that the clamp bits are gone.
            EXPECT_EQ(readCurve->KeyGetTangentMode(1, true) & (KFCurveKeyFlag::TangentModeMask | kZev7TestClampProgressive),
                      KFCurveKeyFlag::TangeantUser);
            EXPECT_NEAR(readCurve->KeyGetLeftDerivative(1), left, 1e-5);
            EXPECT_NEAR(readCurve->KeyGetRightDerivative(1), right, 1e-5);
        } else {
            EXPECT_EQ(readCurve->KeyGetTangentMode(1, true) & kZev7TestClampProgressive, kZev7TestClampProgressive);
        }
        read->Destroy();
    }
}

// The first trip compares the built scene with its read, the second compares that read with a read
// of its own file. What the reader completes on the first trip thus has to survive the second one.
TEST_F(Zev7AnimationTest, TheConvertersSceneSurvivesWriteReadWriteRead)
{
    Zev7BuildConverterScene(scene);
    for (int form : {0, 1}) {
        const std::string first = (scratch / ("first" + std::to_string(form) + ".zev")).string();
        ASSERT_EQ(WriteScene(scene, first, "ZEV201900", form), "");
        ZevScene* read = ReadScene(first, "firstRead");
        ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
        EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*scene, *read)), "") << form;
        // The read shape is whole after completion, with normals mapped as
        // its base's; the second comparison then checks them too.
        ZevShape* lift = read->GetSrcObject<ZevShape>(0);
        ASSERT_NE(lift, nullptr);
        EXPECT_EQ(lift->GetControlPointsCount(), 4);
        ASSERT_TRUE(lift->GetLayer(0) && lift->GetLayer(0)->GetNormals()) << form;
        EXPECT_EQ(lift->GetLayer(0)->GetNormals()->GetMappingMode(), ZevLayerElement::ByPolygonVertex);

        const std::string second = (scratch / ("second" + std::to_string(form) + ".zev")).string();
        ASSERT_EQ(WriteScene(read, second, "ZEV201900", form), "");
        ZevScene* again = ReadScene(second, "secondRead");
        ASSERT_NE(again, nullptr) << lastStatus.GetErrorText();
        EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*read, *again)), "") << form;
        const ZevGlobalSettings* settings = again->GetGlobalSettings();
        EXPECT_EQ(settings->GetTimeMode(), 6);
        again->Destroy();
        read->Destroy();
    }
}

} // namespace

namespace {

// A take's import offset moves its keys as the ZEV 6 reader moves them:
// type 1 shifts by the offset, any other type moves the first key to it.
TEST_F(Zev7AnimationTest, ATakesImportOffsetMovesItsKeys)
{
    ZevNode* node = AddNode(scene->GetRootNode(), "mover");
    ZevAnimLayer* layer = AddStack("Walk");
    ZevAnimCurve* curve = ZevProperty(node->LclTranslation).GetCurve(layer, "T", "X", true);
    const int64_t second = ZevTime::kTicksPerSecond;
    // Keys at one and two seconds. The first does not stand at zero, so shifting by an offset and
    // moving the first key to it give different results.
    const std::vector<std::pair<int64_t, float>> keys = {{second, 1.0f}, {2 * second, 4.0f}};
    curve->KeyModifyBegin();
    for (const auto& [time, value] : keys)
        curve->KeySetValue(curve->KeyAdd(ZevTime(time)), value);
    curve->KeyModifyEnd();
    const std::string path = (scratch / "offset.zev").string();
    ASSERT_EQ(WriteScene(scene, path), "");

    struct Case {
        int type;
        int64_t offset;
    };
    // The case with type 1 and offset 0 must stay first, because it records the take start that
    // the later cases are measured against.
    const Case cases[] = {{1, 0}, {1, 2 * second}, {1, -second / 2}, {0, 0}, {0, second}, {0, 3 * second}};
    int64_t unshiftedTakeStart = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.offset));
        // With type 0 and an offset of three seconds the shift is 3 - 1 = 2 seconds, so the keys
        // land at three and four. With type 0 and offset 0 it is minus one second, and they land
        // at zero and one.
        const int64_t shift = c.type == 1 ? c.offset : c.offset - keys.front().first;
        lastStatus.Clear();
        // The offset has to be set on the take after the options are read and before Read, so the
        // steps are made one by one here instead of through ReadScene.
        Zev7FileReader reader(*manager, nullptr, 0, lastStatus);
        ASSERT_TRUE(reader.FileOpen(path.c_str()));
        ASSERT_TRUE(reader.GetReadOptions(true));
        ZevArray<ZevTakeInfo*>* takes = reader.GetTakeInfo();
        ASSERT_NE(takes, nullptr);
        // The offset is set on element 0 without looking at its name, which holds only while the
        // file has a single take.
        ASSERT_EQ(takes->GetCount(), 1);
        (*takes)[0]->mImportOffsetType = c.type;
        (*takes)[0]->mImportOffset = ZevTime(c.offset);
        ZevScene* read = ZevScene::Create(manager, "read");
        ASSERT_TRUE(reader.Read(read)) << lastStatus.GetErrorText();
        reader.FileClose();
        ZevNode* mover = read->FindNodeByName("mover");
        ASSERT_NE(mover, nullptr);
        ZevAnimStack* stack = nullptr;
        // The stack is looked up by name, so the test does not depend on how many stacks the read
        // scene holds or in what order.
        for (int i = 0; i < read->GetSrcObjectCount<ZevAnimStack>(); ++i)
            if (std::string(read->GetSrcObject<ZevAnimStack>(i)->GetName()) == "Walk")
                stack = read->GetSrcObject<ZevAnimStack>(i);
        ASSERT_NE(stack, nullptr);
        ZevAnimLayer* readLayer = stack->GetSrcObject<ZevAnimLayer>(0);
        ASSERT_NE(readLayer, nullptr);
        ZevAnimCurve* readCurve = ZevProperty(mover->LclTranslation).GetCurve(readLayer, "T", "X", false);
        ASSERT_NE(readCurve, nullptr);
        ASSERT_EQ(readCurve->KeyGetCount(), static_cast<int>(keys.size()));
        for (int k = 0; k < readCurve->KeyGetCount(); ++k) {
            // Times are compared as whole ticks, without a tolerance. The values must not change
            // with the shift.
            EXPECT_EQ(readCurve->KeyGetTime(k).Get(), keys[k].first + shift) << k;
            EXPECT_EQ(readCurve->KeyGetValue(k), keys[k].second) << k;
        }
        // The take kept on the scene moved with its keys.
        const ZevTakeInfo* take = read->GetTakeInfo(ZevString("Walk"));
        ASSERT_NE(take, nullptr);
        // The unshifted case only stores its start. In the others the start must have moved by the
        // same shift as the keys, not simply to the offset.
        if (c.type == 1 && c.offset == 0)
            unshiftedTakeStart = take->mLocalTimeSpan.GetStart().Get();
        else
            EXPECT_EQ(take->mLocalTimeSpan.GetStart().Get(), unshiftedTakeStart + shift);
        read->Destroy();
    }
}

} // namespace
