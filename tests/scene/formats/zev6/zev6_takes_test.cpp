// The "Takes" section of ZEV 6 files (spans, time warps, animated channels
// in the older curve-node form) and the Summary's takes, read back through
// the reader's pre-read of takes and the curve-node retrieval.

#include "tests/scene/formats/zev6/zev6_test_support.h"

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_sorted_map.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"
#include "scene/processing/zev_user_notification.h"
#include "tests/support/scratch_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Times are compared as whole ticks, so spans and key times below are written as multiples of this
// one value.
constexpr int64_t kZev6TakesSecond = ZevTime::kTicksPerSecond;

// A linear curve on one channel of the property's curve node in the layer.
ZevAnimCurve* Zev6KeyChannel(ZevProperty property, ZevAnimLayer* layer, unsigned channel,
                             std::initializer_list<std::pair<int64_t, float>> keys)
{
    // Passing true asks for the curve node to be made if the layer has none yet; lookups elsewhere
    // pass false so that a missing one shows as null.
    ZevAnimCurveNode* curveNode = property.GetCurveNode(layer, true);
    ZevAnimCurve* curve = curveNode ? curveNode->CreateCurve(curveNode->GetName(), channel) : nullptr;
    // Returns null rather than failing here, so the calling test can stop with its own assertion.
    if (!curve)
        return nullptr;
    for (const auto& [time, value] : keys) {
        // KeyAdd gives the index of the new key, and the value must go to that index.
        const int index = curve->KeyAdd(ZevTime(time));
        curve->KeySetValue(index, value);
    }
    return curve;
}

// The first values of every field of that name in the current block.
std::vector<std::string> Zev6FirstValuesOf(ZevStreamFieldFile& file, const char* field)
{
    std::vector<std::string> values;
    // Rewinds before and after, so the result does not depend on what was read earlier and the
    // caller can look up fields from the start of the block again.
    file.FieldReadRewind();
    const int count = file.FieldGetInstanceCount(field);
    for (int i = 0; i < count && file.FieldReadBegin(field); ++i) {
        values.emplace_back(file.FieldReadString());
        // Ending the field after its first value skips whatever else it holds, nested blocks
        // included, and lets the next field of the name be found.
        file.FieldReadEnd();
    }
    file.FieldReadRewind();
    return values;
}

} // namespace

// The path through a take is "Takes", "Take", "Model", then one or more levels of "Channel". A
// record that was entered is left with Zev6LeaveField before a sibling is looked up, so the leaves
// at the end of a test mirror its enters.
class Zev6TakesTest : public Zev6Test {
protected:
    // A stack of the name with one layer; the layer.
    ZevAnimLayer* Stack(const char* name)
    {
        ZevAnimStack* stack = ZevAnimStack::Create(scene, name);
        ZevAnimLayer* layer = ZevAnimLayer::Create(scene, "base");
        // Without this connection the stack has no layer, and a write leaves out such a take.
        stack->ConnectMember(layer);
        return layer;
    }

    // The written file's "Takes" block entered, main section open.
    std::unique_ptr<ZevStreamFieldFile> OpenTakes(const std::string& name)
    {
        auto file = OpenWritten(name);
        // A missing "Takes" block gives the same null as a file that did not open, so one
        // assertion in the caller covers both.
        if (file && !Zev6EnterField(*file, "Takes"))
            return nullptr;
        return file;
    }

    // Enters the "Take" of the name in the "Takes" block.
    static bool EnterTake(ZevStreamFieldFile& file, const char* name)
    {
        // Rewinding lets a test ask for takes in a different order from the one they were written
        // in.
        file.FieldReadRewind();
        while (file.FieldReadBegin("Take")) {
            // On a match the take's block stays open and the caller must leave it. A take with the
            // right name but no block is closed like the others and the search goes on.
            if (std::string(file.FieldReadString()) == name && file.FieldReadBlockBegin())
                return true;
            file.FieldReadEnd();
        }
        return false;
    }

    static void ExpectSpan(ZevFieldFile& file, const char* field, int64_t start, int64_t stop)
    {
        // The field name is added to each failure, because the tests check "LocalTime" and
        // "ReferenceTime" with the same numbers.
        ZevTime readStart, readStop;
        file.FieldReadNamedTimeSpan(field, readStart, readStop);
        EXPECT_EQ(readStart.Get(), start) << field;
        EXPECT_EQ(readStop.Get(), stop) << field;
    }
};

TEST_F(Zev6TakesTest, TakeFileNamesTurnBlanksAndTabsIntoUnderscores)
{
    Stack("Walk Cycle");
    Stack("Run\tFast");
    ASSERT_EQ(WriteFile(scene, "names.zev"), "");
    auto takes = OpenTakes("names.zev");
    ASSERT_TRUE(takes);
    // The take is found under its own name with the blank still in it; the replacement applies to
    // the file name only.
    ASSERT_TRUE(EnterTake(*takes, "Walk Cycle"));
    EXPECT_STREQ(takes->FieldReadNamedString("FileName", ""), "Walk_Cycle.tak");
    Zev6LeaveField(*takes);
    ASSERT_TRUE(EnterTake(*takes, "Run\tFast"));
    EXPECT_STREQ(takes->FieldReadNamedString("FileName", ""), "Run_Fast.tak");
    Zev6LeaveField(*takes);
}

TEST_F(Zev6TakesTest, OnlyTheDefaultStackWritesCurrentWithoutTakes)
{
    Stack("Default");
    scene->ActiveAnimStackName.Set(ZevString("Default"));
    ASSERT_EQ(WriteFile(scene, "default.zev"), "");
    auto takes = OpenTakes("default.zev");
    ASSERT_TRUE(takes);
    // The "?" fallback separates a stored "Default" from a field that was never written.
    EXPECT_STREQ(takes->FieldReadNamedString("Current", "?"), "Default");
    // The stack has a layer like any other, so it is its name that keeps it from getting a "Take"
    // record.
    EXPECT_EQ(takes->FieldGetInstanceCount("Take"), 0);
}

TEST_F(Zev6TakesTest, ZeroSpansWithoutAnimationBecomeOneSecondAndAreStored)
{
    Stack("still");
    ASSERT_EQ(WriteFile(scene, "still.zev"), "");
    auto takes = OpenTakes("still.zev");
    ASSERT_TRUE(takes);
    ASSERT_TRUE(EnterTake(*takes, "still"));
    // With no keys and no take info both spans start out as zero, and a zero span is widened to
    // run from 0 to one second.
    ExpectSpan(*takes, "LocalTime", 0, kZev6TakesSecond);
    ExpectSpan(*takes, "ReferenceTime", 0, kZev6TakesSecond);
    Zev6LeaveField(*takes);
    // The test gave the scene no take info, so this record was stored by the write. Exporting
    // therefore changes the scene, and later writes start from these spans.
    const ZevTakeInfo* take = scene->GetTakeInfo(ZevString("still"));
    ASSERT_NE(take, nullptr);
    EXPECT_EQ(take->mLocalTimeSpan.GetStop().Get(), kZev6TakesSecond);
    EXPECT_EQ(take->mReferenceTimeSpan.GetStop().Get(), kZev6TakesSecond);
}

TEST_F(Zev6TakesTest, AnimatedSpansAndTakeValuesReadBackThroughThePreRead)
{
    ZevAnimLayer* layer = Stack("walk");
    ZevNode* node = SceneNode("mover");
    ASSERT_TRUE(
        Zev6KeyChannel(node->LclTranslation, layer, 0, {{kZev6TakesSecond, 1.0f}, {3 * kZev6TakesSecond, 2.0f}}));
    ZevTakeInfo info;
    info.mName = "walk";
    info.mDescription = "slow walk";
    // The local span is empty, so the keys at one and three seconds supply it. The reference span
    // below is not empty and must survive unchanged as 5 to 50.
    info.mLocalTimeSpan.Set(ZevTime(0), ZevTime(0));
    info.mReferenceTimeSpan.Set(ZevTime(5), ZevTime(50));
    scene->SetTakeInfo(info);
    Stack("hidden");
    ZevTakeInfo hidden;
    hidden.mName = "hidden";
    // Deselected, so neither the main section nor the Summary may bring this take back.
    hidden.mSelect = false;
    scene->SetTakeInfo(hidden);
    scene->ActiveAnimStackName.Set(ZevString("nothing"));
    ASSERT_EQ(WriteFile(scene, "walk.zev"), "");

    // From the main section...
    auto file = OpenWritten("walk.zev");
    ASSERT_TRUE(file);
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    reader.SetIOSettings(settings);
    reader.AttachFieldFile(file.get());
    // Reading the options also pre-reads the takes from the open main section into the reader's
    // list.
    reader.ReadOptions();
    // A reference to the reader's own list, so it also shows what the later ReadSummary puts
    // there.
    ZevArray<ZevTakeInfo*>& read = *reader.GetTakeInfo();
    ASSERT_EQ(read.GetCount(), 1);
    EXPECT_STREQ(read[0]->mName.Buffer(), "walk");
    EXPECT_STREQ(read[0]->mImportName.Buffer(), "walk");
    EXPECT_STREQ(read[0]->mDescription.Buffer(), "slow walk");
    EXPECT_EQ(read[0]->mLocalTimeSpan.GetStart().Get(), kZev6TakesSecond);
    EXPECT_EQ(read[0]->mLocalTimeSpan.GetStop().Get(), 3 * kZev6TakesSecond);
    EXPECT_EQ(read[0]->mReferenceTimeSpan.GetStart().Get(), 5);
    EXPECT_EQ(read[0]->mReferenceTimeSpan.GetStop().Get(), 50);
    // "Current" names no take: the first take is current.
    EXPECT_STREQ(Zev7OptionString(settings, "Import|AdvOptGrp|FileFormat|Zev|Current_Take_Name", "").Buffer(), "walk");
    // The main section is closed first, because the Summary is read from the extra section.
    file->CloseSection();

    // ...and from the Summary, with the same selected take.
    ASSERT_TRUE(reader.ReadSummary());
    // Still one entry: the Summary's takes replace those from the main section and are not added
    // to them.
    ASSERT_EQ(read.GetCount(), 1);
    EXPECT_STREQ(read[0]->mDescription.Buffer(), "slow walk");
    EXPECT_EQ(read[0]->mLocalTimeSpan.GetStop().Get(), 3 * kZev6TakesSecond);
    reader.AttachFieldFile(nullptr);
}

TEST_F(Zev6TakesTest, OnlyRotationAnimatedWritesATransformHoldingRWithItsKeys)
{
    ZevAnimLayer* layer = Stack("turn");
    ZevNode* node = SceneNode("spinner");
    // This node has no keys, so it must not get a "Model" record in the take.
    SceneNode("still");
    // Channel 1 is Y. Keying it alone shows that a single axis is enough to write the rotation and
    // that its keys return on the same axis.
    ASSERT_TRUE(Zev6KeyChannel(node->LclRotation, layer, 1, {{0, 10.0f}, {kZev6TakesSecond, 90.0f}}));
    ASSERT_EQ(WriteFile(scene, "turn.zev"), "");

    auto takes = OpenTakes("turn.zev");
    ASSERT_TRUE(takes);
    ASSERT_TRUE(EnterTake(*takes, "turn"));
    EXPECT_EQ(Zev6FirstValuesOf(*takes, "Model"), std::vector<std::string>{"Model::spinner"});
    ASSERT_TRUE(Zev6EnterField(*takes, "Model"));
    EXPECT_DOUBLE_EQ(takes->FieldReadNamedDouble("Version", 0.0), 1.1);
    // The rotation channel is nested inside "Transform" instead of standing directly under the
    // model, and the other transform channels are left out because they have no keys.
    EXPECT_EQ(Zev6FirstValuesOf(*takes, "Channel"), std::vector<std::string>{"Transform"});
    ASSERT_TRUE(Zev6EnterField(*takes, "Channel"));
    EXPECT_EQ(Zev6FirstValuesOf(*takes, "Channel"), std::vector<std::string>{"R"});
    // Begins the field without opening its block, which is left to ZevRetrieve. That is why a
    // plain FieldReadEnd closes it, with no block end here.
    ASSERT_TRUE(takes->FieldReadBegin("Channel"));
    KFCurveNode* rotation = KFCurveNode::Create("R", nullptr);
    ASSERT_TRUE(rotation->ZevRetrieve(takes.get(), false, true, false));
    takes->FieldReadEnd();
    // The Y channel keeps its keys.
    KFCurveNode* y = rotation->GetChildCount() > 1 ? rotation->GetChild(1) : nullptr;
    ASSERT_NE(y, nullptr);
    ASSERT_NE(y->GetCurve(), nullptr);
    ASSERT_EQ(y->GetCurve()->KeyGetCount(), 2);
    EXPECT_FLOAT_EQ(y->GetCurve()->KeyGetValue(1), 90.0f);
    EXPECT_EQ(y->GetCurve()->KeyGetTime(1).Get(), kZev6TakesSecond);
    // The test created this node, so it destroys it. The child y belongs to the tree and must not
    // be used after this.
    KFCurveNode::Destroy(rotation);
    // Three leaves for three enters: "Transform", the model and the take.
    Zev6LeaveField(*takes);
    Zev6LeaveField(*takes);
    Zev6LeaveField(*takes);
}

TEST_F(Zev6TakesTest, AnimationOnlyOnTheAttributeStillGivesAModelRecord)
{
    ZevAnimLayer* layer = Stack("zoom");
    ZevNode* node = SceneNode("eye");
    ZevCamera* camera = ZevCamera::Create(scene, "lens");
    node->SetNodeAttribute(camera);
    // The keys are on the camera and the node itself has none, so a check of the node's own
    // properties alone would miss this animation.
    ASSERT_TRUE(Zev6KeyChannel(camera->FieldOfView, layer, 0, {{0, 30.0f}, {kZev6TakesSecond, 60.0f}}));
    ASSERT_EQ(WriteFile(scene, "zoom.zev"), "");

    auto takes = OpenTakes("zoom.zev");
    ASSERT_TRUE(takes);
    ASSERT_TRUE(EnterTake(*takes, "zoom"));
    ASSERT_TRUE(Zev6EnterField(*takes, "Model"));
    EXPECT_DOUBLE_EQ(takes->FieldReadNamedDouble("Version", 0.0), 1.1);
    // An attribute's channel stands directly under the model, with no "Transform" around it.
    EXPECT_EQ(Zev6FirstValuesOf(*takes, "Channel"), std::vector<std::string>{"FieldOfView"});
    Zev6LeaveField(*takes);
    Zev6LeaveField(*takes);
}

// The switcher's cuts live in the take; read back they animate the read
// scene's switcher again (the file's switcher reaches the scene's settings
// only after the takes are read).
TEST_F(Zev6TakesTest, TheSwitchersCutsComeBackWithTheReadSwitcher)
{
    ZevAnimLayer* layer = Stack("cuts");
    ZevNode* switcherNode = SceneNode("Camera Switcher");
    ZevCameraSwitcher* switcher = ZevCameraSwitcher::Create(scene, "Camera Switcher");
    switcherNode->SetNodeAttribute(switcher);
    // Making the switcher the scene's own is what lets the test find its counterpart through the
    // global camera settings after the read.
    scene->GlobalCameraSettings().SetCameraSwitcher(switcher);
    // The key values are camera indexes: 2 from the start and 3 from two seconds on.
    ASSERT_TRUE(Zev6KeyChannel(switcher->CameraIndex, layer, 0, {{0, 2.0f}, {2 * kZev6TakesSecond, 3.0f}}));
    ASSERT_EQ(WriteFile(scene, "cuts.zev"), "");

    ZevScene* read = nullptr;
    ASSERT_TRUE(ReadFileInto(Path("cuts.zev"), read)) << readStatus.GetErrorText();
    ZevCameraSwitcher* readSwitcher = read->GlobalCameraSettings().GetCameraSwitcher();
    ASSERT_NE(readSwitcher, nullptr);
    ZevAnimStack* stack = nullptr;
    // Looks for the stack by name, so the test does not depend on its position or on how many
    // stacks the read scene has.
    for (int i = 0; i < read->GetSrcObjectCount<ZevAnimStack>() && !stack; ++i)
        if (std::string(read->GetSrcObject<ZevAnimStack>(i)->GetName()) == "cuts")
            stack = read->GetSrcObject<ZevAnimStack>(i);
    ASSERT_NE(stack, nullptr);
    ZevAnimLayer* readLayer = stack->GetSrcObject<ZevAnimLayer>(0);
    ASSERT_NE(readLayer, nullptr);
    // Passing false keeps the lookup from creating a curve node, so null would mean that the cuts
    // were not connected to this switcher.
    ZevAnimCurveNode* curveNode = readSwitcher->CameraIndex.GetCurveNode(readLayer, false);
    ASSERT_NE(curveNode, nullptr);
    ZevAnimCurve* curve = curveNode->GetCurve(0);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->KeyGetCount(), 2);
    EXPECT_FLOAT_EQ(curve->KeyGetValue(0), 2.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetValue(1), 3.0f);
    EXPECT_EQ(curve->KeyGetTime(1).Get(), 2 * kZev6TakesSecond);
}

TEST_F(Zev6TakesTest, TimeWarpsAreWrittenByKeyAndChannelsNameTheirWarp)
{
    ZevAnimLayer* layer = Stack("warped");
    // Time warps are kept per take, so the set carries the stack's name.
    ZevScene::TimeWarpSet* set = scene->AddTakeTimeWarpSet("warped");
    ASSERT_NE(set, nullptr);
    const std::vector<int> keys = {10, 20, 30};
    for (int key : keys) {
        ZevAnimCurve* warp = ZevAnimCurve::Create(scene, ("warp" + std::to_string(key)).c_str());
        const int index = warp->KeyAdd(ZevTime(0));
        // Each warp holds its own key as its value, so a curve returned under the wrong number is
        // noticed.
        warp->KeySetValue(index, static_cast<float>(key));
        set->map.Add(static_cast<uint64_t>(key), warp);
    }
    ZevNode* node = SceneNode("walker");
    ASSERT_TRUE(Zev6KeyChannel(node->LclTranslation, layer, 0, {{0, 1.0f}, {kZev6TakesSecond, 2.0f}}));
    // Connecting warp 20 to the curve node's root property is what ties the channel to it; the
    // written channel then refers to the warp by its key in the set.
    node->LclTranslation.GetCurveNode(layer, false)
        ->GetRootProperty()
        .ConnectSrcObject(static_cast<ZevObject*>(set->map.Find(20)));
    ASSERT_EQ(WriteFile(scene, "warps.zev"), "");

    auto takes = OpenTakes("warps.zev");
    ASSERT_TRUE(takes);
    ASSERT_TRUE(EnterTake(*takes, "warped"));
    ASSERT_TRUE(Zev6EnterField(*takes, "TimeWarps"));
    EXPECT_EQ(takes->FieldReadNamedInt("Version", 0), 100);
    ZevSortedPointerMap curveNodes;
    ZevSortedPointerMap curves;
    std::vector<int> read;
    while (takes->FieldReadBegin("TW")) {
        // The warp's number is the field's value and is read before the block that holds its
        // curve.
        const int id = takes->FieldReadInt();
        read.push_back(id);
        ASSERT_TRUE(takes->FieldReadBlockBegin());
        // The block is already open here, so the curve node is read straight from its contents.
        // Compare the rotation test, where ZevRetrieve starts at the field.
        KFCurveNode* warpNode = KFCurveNode::ZevRetrieveRoot(takes.get(), false, false);
        ASSERT_NE(warpNode, nullptr);
        EXPECT_STREQ(warpNode->GetUserName(), ("warp" + std::to_string(id)).c_str());
        // Files the retrieved node under its number in one map and an animation curve made from it
        // in the other. The second map is what the checks below use.
        Zev6FileReader::RegisterTimeWarp(id, warpNode, curveNodes, curves, scene);
        takes->FieldReadBlockEnd();
        takes->FieldReadEnd();
    }
    // Comparing the whole list checks the order as well as the numbers: warps are written by
    // rising key.
    EXPECT_EQ(read, keys);
    for (int key : keys) {
        auto* curve = static_cast<ZevAnimCurve*>(curves.Find(static_cast<uint64_t>(key)));
        ASSERT_NE(curve, nullptr);
        ASSERT_EQ(curve->KeyGetCount(), 1);
        EXPECT_FLOAT_EQ(curve->KeyGetValue(0), static_cast<float>(key));
    }
    // The map holds plain pointers, so the test destroys the retrieved nodes itself, after the
    // curves have been checked.
    for (int i = 0; i < curveNodes.GetCount(); ++i)
        KFCurveNode::Destroy(static_cast<KFCurveNode*>(curveNodes.GetAt(i)));
    Zev6LeaveField(*takes);

    ASSERT_TRUE(Zev6EnterField(*takes, "Model"));
    ASSERT_TRUE(Zev6EnterField(*takes, "Channel"));
    ASSERT_TRUE(Zev6EnterField(*takes, "Channel"));
    // Warp 20 is the middle of the three, so neither the first nor the last warp could pass by
    // accident.
    EXPECT_EQ(takes->FieldReadNamedInt("TimeWarpID", 0), 20);
    Zev6LeaveField(*takes);
    Zev6LeaveField(*takes);
    Zev6LeaveField(*takes);
    Zev6LeaveField(*takes);
}

TEST_F(Zev6TakesTest, ATakeWithoutItsLayerIsLeftOutAndTheOthersStayReadable)
{
    ZevAnimStack::Create(scene, "empty");
    Stack("full");
    // The whole write still succeeds although one stack cannot be written.
    ASSERT_EQ(WriteFile(scene, "partial.zev"), "");
    {
        // Drives the writer directly, because the return value of WriteTakes is not visible
        // through WriteFile. It is false when a take was left out and also when the document is
        // not a scene.
        Zev6FileWriter writer(*manager, nullptr, 0, writeStatus);
        writer.SetIOSettings(settings);
        writer.SetFileFormat(0);
        ASSERT_TRUE(writer.FileCreate(Path("direct.zev").c_str()));
        EXPECT_FALSE(writer.WriteTakes(scene));
        EXPECT_FALSE(writer.WriteTakes(ZevDocument::Create(manager, "notascene")));
        // The file can still be finished after both refusals.
        EXPECT_TRUE(Zev6ClosePieces(writer));
    }
    auto takes = OpenTakes("partial.zev");
    ASSERT_TRUE(takes);
    EXPECT_EQ(Zev6FirstValuesOf(*takes, "Take"), std::vector<std::string>{"full"});
    // The blocks closed: the Version5 section follows the takes.
    takes->FieldReadBlockEnd();
    takes->FieldReadEnd();
    takes->FieldReadRewind();
    EXPECT_EQ(takes->FieldGetInstanceCount("Version5"), 1);
}

TEST_F(Zev6TakesTest, TheSummaryListsOnlySelectedTakes)
{
    Stack("shown");
    Stack("hidden");
    ZevTakeInfo hidden;
    hidden.mName = "hidden";
    // Deselecting is the one difference between the two stacks, so it alone explains why the
    // Summary has a single take.
    hidden.mSelect = false;
    scene->SetTakeInfo(hidden);
    ASSERT_EQ(WriteFile(scene, "selected.zev"), "");
    auto file = OpenWritten("selected.zev", false);
    ASSERT_TRUE(file);
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    reader.SetIOSettings(settings);
    reader.AttachFieldFile(file.get());
    ASSERT_TRUE(reader.ReadSummary());
    ZevArray<ZevTakeInfo*>& read = *reader.GetTakeInfo();
    ASSERT_EQ(read.GetCount(), 1);
    EXPECT_STREQ(read[0]->mName.Buffer(), "shown");
    // The write stored the computed spans; the Summary has them.
    EXPECT_EQ(read[0]->mLocalTimeSpan.GetStop().Get(), kZev6TakesSecond);
    reader.AttachFieldFile(nullptr);
}

TEST_F(Zev6TakesTest, TheReadersOwnSummaryCarriesItsTakeList)
{
    ZevStreamFieldFile file(false, &writeStatus);
    ASSERT_TRUE(CreateFieldFile(file, "appended.zev", true));
    file.FieldWriteNamedInt("Device", 0);
    // The main section is finished before the reader appends the Summary behind it.
    file.CloseSection();
    {
        Zev6FileReader reader(*manager, nullptr, 0, readStatus);
        reader.SetIOSettings(settings);
        // The reader borrows a file that is still being written, which is the case where
        // WriteSummary really appends.
        reader.AttachFieldFile(&file);
        auto* take = new ZevTakeInfo;
        take->mName = "listed";
        // The take is deselected and must still come back below. The reader's own Summary carries
        // its list as it stands, unlike a Summary written from a scene.
        take->mSelect = false;
        take->mDescription = "from the list";
        take->mLocalTimeSpan.Set(ZevTime(3), ZevTime(9));
        // The take is handed over to the reader's list, and the test does not delete it.
        reader.GetTakeInfo()->Add(take);
        Zev7SetOptionString(settings, "Import|AdvOptGrp|FileFormat|Zev|Current_Take_Name", "listed");
        reader.WriteSummary();
        // The file outlives this reader and is closed by the test, so it is detached first.
        reader.AttachFieldFile(nullptr);
    }
    ASSERT_TRUE(file.Close());

    auto written = OpenWritten("appended.zev", false);
    ASSERT_TRUE(written);
    // A second reader starts with an empty list, so the take it reports must have come from the
    // file.
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    reader.SetIOSettings(settings);
    reader.AttachFieldFile(written.get());
    ASSERT_TRUE(reader.ReadSummary());
    ZevArray<ZevTakeInfo*>& read = *reader.GetTakeInfo();
    ASSERT_EQ(read.GetCount(), 1);
    EXPECT_STREQ(read[0]->mName.Buffer(), "listed");
    EXPECT_STREQ(read[0]->mDescription.Buffer(), "from the list");
    EXPECT_EQ(read[0]->mLocalTimeSpan.GetStart().Get(), 3);
    EXPECT_EQ(read[0]->mLocalTimeSpan.GetStop().Get(), 9);
    reader.AttachFieldFile(nullptr);
}

TEST_F(Zev6TakesTest, PreReadTakesKeepsTakeFilesInsideTheFolderAndToleratesBareTakes)
{
    std::filesystem::create_directories(scratch / "inner");
    // A take file beside the read file, and one a folder above it (the
    // field file names what it creates ".zev").
    for (const char* name : {"inner/beside", "away"}) {
        ZevStreamFieldFile take(false, &writeStatus);
        ASSERT_TRUE(CreateFieldFile(take, name, false));
        // The text differs from the one in the take blocks below, so a take's description tells
        // which of the two sources was used.
        take.FieldWriteNamedString("Comments", "from the take file");
        take.CloseSection();
        ASSERT_TRUE(take.Close());
        // Renamed because the takes refer to these files with the ending ".tak".
        std::filesystem::rename(Path(std::string(name) + ".zev"), Path(std::string(name) + ".tak"));
    }
    ZevStreamFieldFile file(false, &writeStatus);
    ASSERT_TRUE(CreateFieldFile(file, "inner/crafted.zev", true));
    file.FieldWriteBegin("Takes");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Current", "none of them");
    struct CraftedTake {
        const char* name;
        const char* fileName;
    };
    // The cases are, in order: no block at all, a file beside the read file, one a folder above
    // it, one that does not exist, and an absolute path.
    for (const CraftedTake& crafted : {CraftedTake{"bare", nullptr}, CraftedTake{"beside", "beside.tak"},
                                       CraftedTake{"away", "../away.tak"}, CraftedTake{"missing", "missing.tak"},
                                       CraftedTake{"absolute", "/etc/hostname"}}) {
        file.FieldWriteBegin("Take");
        file.FieldWriteString(crafted.name);
        // Without a file name the take gets no block, only its name as a value.
        if (crafted.fileName) {
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedString("FileName", crafted.fileName);
            file.FieldWriteNamedString("Comments", "from the take block");
            file.FieldWriteBlockEnd();
        }
        file.FieldWriteEnd();
    }
    // A "Take" without any value.
    file.FieldWriteBegin("Take");
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.CloseSection();
    ASSERT_TRUE(file.Close());

    auto read = OpenWritten("inner/crafted.zev");
    ASSERT_TRUE(read);
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    reader.SetIOSettings(settings);
    reader.AttachFieldFile(read.get());
    reader.PreReadTakes();
    ZevArray<ZevTakeInfo*>& takes = *reader.GetTakeInfo();
    // Five crafted takes and the one without a value: each gives an entry, even when nothing but
    // an empty record could be read.
    ASSERT_EQ(takes.GetCount(), 6);
    // Only the file beside the read file replaces the block's comment. For the other three file
    // names the block's own text stays, so a path that is not followed costs the take nothing
    // else.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"bare", ""},
        {"beside", "from the take file"},
        {"away", "from the take block"},
        {"missing", "from the take block"},
        {"absolute", "from the take block"},
        {"", ""},
    };
    for (int i = 0; i < takes.GetCount(); ++i) {
        EXPECT_EQ(takes[i]->mName.Buffer(), expected[static_cast<size_t>(i)].first);
        EXPECT_EQ(takes[i]->mDescription.Buffer(), expected[static_cast<size_t>(i)].second) << i;
    }
    // "Current" names none of the takes, so the first one in the list is chosen.
    EXPECT_STREQ(Zev7OptionString(settings, "Import|AdvOptGrp|FileFormat|Zev|Current_Take_Name", "?").Buffer(), "bare");
    reader.AttachFieldFile(nullptr);
}

namespace {

// Every curve of the scene as its keys' times and values, in the scene's
// order.
std::vector<std::string> Zev6CurveKeys(ZevScene& scene)
{
    std::vector<std::string> curves;
    for (int i = 0; i < scene.GetSrcObjectCount<ZevAnimCurve>(); ++i) {
        ZevAnimCurve* curve = scene.GetSrcObject<ZevAnimCurve>(i);
        // A curve becomes one string of "time:value " pairs, such as "0:10.000000 " for value 10
        // at time 0. A curve without keys gives an empty string, so the number of curves is
        // compared too.
        std::string keys;
        for (int k = 0; k < curve->KeyGetCount(); ++k)
            keys += std::to_string(curve->KeyGetTime(k).Get()) + ":" + std::to_string(curve->KeyGetValue(k)) + " ";
        curves.push_back(keys);
    }
    return curves;
}

} // namespace

// A channel's "Default" record whose name length reads 0 holds its name as
// values: its bytes are read back as "Default" and said, and the curve it
// heads keeps its keys.
TEST_F(Zev6TakesTest, AChannelsDefaultWhoseNameLengthReadsZeroIsReadBackAndSaid)
{
    // Created before the files are read, so the reader has a place to record what it noticed.
    ZevUserNotification::Create(manager, nullptr, nullptr);
    ZevAnimLayer* layer = Stack("turn");
    ZevNode* node = SceneNode("spinner");
    ASSERT_TRUE(Zev6KeyChannel(node->LclRotation, layer, 0, {{0, 10.0f}, {kZev6TakesSecond, 90.0f}}));
    ASSERT_EQ(WriteFile(scene, "turn.zev"), "");
    // The undamaged file is read first to serve as the reference for the damaged one.
    ZevScene* whole = nullptr;
    ASSERT_TRUE(ReadFileInto(Path("turn.zev"), whole, "whole")) << readStatus.GetErrorText();
    const std::vector<std::string> wholeKeys = Zev6CurveKeys(*whole);
    // Makes sure the reference really contains the keyed curve; otherwise two reads that both lost
    // it would compare as equal. The text has six decimals because std::to_string prints them.
    ASSERT_NE(std::find(wholeKeys.begin(), wholeKeys.end(), "0:10.000000 " + std::to_string(kZev6TakesSecond) + ":90.000000 "),
              wholeKeys.end());
    ZevUserNotification* notification = manager->GetUserNotification();
    const ZevNotificationEntry* entry = notification->GetEntry(ZevUserNotification::eFileReadOrWrite);
    // The undamaged read must leave no message, so the single one found later belongs to the
    // damaged file. The entry may be null while nothing has been recorded.
    ASSERT_EQ(entry ? entry->GetDetailCount() : 0, 0);

    // The "Default" of the keyed channel: the X channel of the rotation.
    std::string bytes = test_support::ReadFileBytes(Path("turn.zev"));
    // The length 6 is given because the pattern contains zero bytes, and without it the string
    // would end at the first of them.
    const size_t rotation = bytes.find(std::string("S\x01\0\0\0R", 6));
    ASSERT_NE(rotation, std::string::npos);
    // The length byte 7 precedes the seven letters of "Default". The literals are kept apart
    // because the "De" would otherwise be taken as part of the hex escape. The search starts at
    // the rotation to reach its first channel.
    const size_t name = bytes.find(std::string("\x07") + "Default", rotation);
    ASSERT_NE(name, std::string::npos);
    // Changes one byte and keeps the file's size, so offsets stored elsewhere still fit. The
    // letters of the name now stand where the record's values are expected.
    bytes[name] = 0;
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // it is read.
    std::ofstream(Path("turn0.zev"), std::ios::binary) << bytes;

    ZevScene* read = nullptr;
    EXPECT_TRUE(ReadFileInto(Path("turn0.zev"), read)) << readStatus.GetErrorText();
    // Every curve must match the reference, not only the one under the damaged record, so a reader
    // that lost its place afterwards is caught.
    EXPECT_EQ(Zev6CurveKeys(*read), wholeKeys);
    entry = notification->GetEntry(ZevUserNotification::eFileReadOrWrite);
    ASSERT_EQ(entry ? entry->GetDetailCount() : 0, 1);
    const std::string said = entry->GetDetail(0)->Buffer();
    // The variable name is the offset of the length byte, and the message gives the start of the
    // record, 12 bytes earlier. Searching with rfind from position 0 tests that the text begins
    // with this phrase.
    EXPECT_EQ(said.rfind("the record at byte " + std::to_string(name - 12) + " gives its name length as 0 (\"\"), where ", 0),
              0u)
        << said;
    EXPECT_NE(said.find(": its bytes fit \"Default\" and are read as it"), std::string::npos) << said;
}
