// Takes read by the ZEV 6 reader: files of the ZEV 6 writer read back into
// stacks (keys, default values, extrapolations, time warps), take files
// beside the main file, take selection, extra layers of the older curve form
// and the take's import offset.

#include "tests/scene/formats/zev6/zev6_read_back_support.h"

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/curvenode/kfcurve_node_type.h"
#include "scene/animation/kfcurve.h"
#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks how takes survive being written and read again. Most tests build a small scene in memory,
// write it to a scratch file, read that file into another scene and compare the curves found there
// with the keys put in. The read can be steered between opening and import, through a callback on
// the take infos or through the settings. The last two tests instead store older-form curve nodes
// by hand and call the reader's own methods on the open file. Curves are compared as plain lists
// of time and value, looked up by property, stack, layer and channel.
constexpr int64_t kZev6ReadSecond = ZevTime::kTicksPerSecond;

// (time, value) of every key of the curve.
std::vector<std::pair<int64_t, float>> Zev6TakeCurveKeys(ZevAnimCurve* curve)
{
    std::vector<std::pair<int64_t, float>> keys;
    // A null curve gives an empty list, so a missing curve shows up as a failed comparison with
    // the expected keys and not as a crash.
    for (int i = 0; curve && i < curve->KeyGetCount(); ++i)
        keys.emplace_back(curve->KeyGetTime(i).Get(), curve->KeyGetValue(i));
    return keys;
}

// The curve of the property's channel in the stack's layer; null when none.
ZevAnimCurve* Zev6TakeChannelCurve(ZevProperty property, ZevAnimStack* stack, int layer, unsigned channel)
{
    // Each step passes a null on, so a missing stack, layer or curve node ends as a null curve.
    // The false given to GetCurveNode asks only for a node that is already there, where
    // Zev6TakeAddKeys passes true to have one made.
    ZevAnimLayer* animLayer = stack ? stack->GetSrcObject<ZevAnimLayer>(layer) : nullptr;
    ZevAnimCurveNode* curveNode = animLayer ? property.GetCurveNode(animLayer, false) : nullptr;
    return curveNode ? curveNode->GetCurve(channel) : nullptr;
}

// Makes the channel's curve in the layer, creating the property's curve node when needed, and
// fills it key by key. KeyAdd returns the index at which the key landed, and the value is set
// through that index. The curve is returned so that callers can go on to set its extrapolation.
ZevAnimCurve* Zev6TakeAddKeys(ZevProperty property, ZevAnimLayer* layer, unsigned channel,
                          std::initializer_list<std::pair<int64_t, float>> keys)
{
    ZevAnimCurveNode* curveNode = property.GetCurveNode(layer, true);
    ZevAnimCurve* curve = curveNode ? curveNode->CreateCurve(curveNode->GetName(), channel) : nullptr;
    for (const auto& [time, value] : keys) {
        const int index = curve->KeyAdd(ZevTime(time));
        curve->KeySetValue(index, value);
    }
    return curve;
}

// A new older-form curve with one key.
KFCurve* Zev6TakeOneKeyCurve(int64_t time, float value)
{
    KFCurve* curve = KFCurve::Create();
    // The time is given twice, once inside the key data and once as KeyAdd's own argument, and
    // both must be the same.
    KFCurveKeyData key;
    key.time = ZevTime(time);
    key.value = value;
    curve->KeyAdd(ZevTime(time), key);
    return curve;
}

} // namespace

// Fixture for the take tests: it adds one animated scene, which most of them share, to the write
// and read-back helpers of its base. Expected keys in the tests repeat the numbers set here, so a
// change to the walker's keys has to be carried into them.
class Zev6ReaderTakesTest : public Zev6ReadBackTest {
protected:
    // A node "walker" keyed on X at 1 s and 2 s and on a user property, in
    // the take "walk".
    ZevNode* AnimatedWalker()
    {
        ZevAnimLayer* layer = Stack("walk");
        ZevNode* walker = SceneNode("walker");
        Zev6TakeAddKeys(walker->LclTranslation, layer, 0, {{kZev6ReadSecond, 1.0f}, {2 * kZev6ReadSecond, 4.0f}});
        // The user property is keyed at 1 s and 3 s, the translation at 1 s and 2 s. Both start at
        // 1 s but end apart, so mixing up the two curves would show in the key lists.
        ZevProperty weight = UserProperty(walker, ZevBuiltInDataType::Number, "Weight", true);
        ZevAnimCurve* curve = Zev6TakeAddKeys(weight, layer, 0, {{kZev6ReadSecond, 0.5f}, {3 * kZev6ReadSecond, 2.0f}});
        // The repetition type and its count of 3 are set only after the curve is there, and are
        // read back by the first test along with the keys.
        curve->SetPostExtrapolationType(ZevAnimCurveBase::eRepetition);
        curve->SetPostRepetitionCount(3);
        return walker;
    }
};

TEST_F(Zev6ReaderTakesTest, WrittenTakesComeBackAsStacksWithTheirKeys)
{
    AnimatedWalker();
    // The same expectations hold for all three file forms passed to the writer. The form is
    // streamed into the messages because the loop would otherwise hide which one failed.
    for (int form : {0, 1, 2}) {
        ASSERT_EQ(WriteFile(scene, "walk.zev", "ZEV201000", form), "") << form;
        ZevScene* read = ReadBack("walk.zev");
        ASSERT_NE(read, nullptr) << form << " " << readStatus.GetErrorText();
        // The take file the writer names is not there: the take is read
        // from the main file and no error is left.
        EXPECT_EQ(readStatus.GetCode(), ZevStatus::kSuccess) << form << " " << readStatus.GetErrorText();
        ZevAnimStack* stack = Zev6MemberNamed<ZevAnimStack>(read, "walk");
        ASSERT_NE(stack, nullptr) << form;
        ZevNode* walker = Zev6MemberNamed<ZevNode>(read, "walker");
        ASSERT_NE(walker, nullptr) << form;
        const std::vector<std::pair<int64_t, float>> x = {{kZev6ReadSecond, 1.0f}, {2 * kZev6ReadSecond, 4.0f}};
        EXPECT_EQ(Zev6TakeCurveKeys(Zev6TakeChannelCurve(walker->LclTranslation, stack, 0, 0)), x) << form;
        // Only channel 0 of the translation was keyed, so the reader must leave channel 1 without
        // a curve and not make an empty one.
        EXPECT_EQ(Zev6TakeChannelCurve(walker->LclTranslation, stack, 0, 1), nullptr) << form;
        ZevAnimCurve* weight = Zev6TakeChannelCurve(walker->FindProperty("Weight"), stack, 0, 0);
        const std::vector<std::pair<int64_t, float>> w = {{kZev6ReadSecond, 0.5f}, {3 * kZev6ReadSecond, 2.0f}};
        EXPECT_EQ(Zev6TakeCurveKeys(weight), w) << form;
        // The key comparison above copes with a null curve, but the calls below dereference it, so
        // the test has to stop here when there is none.
        ASSERT_NE(weight, nullptr);
        EXPECT_EQ(weight->GetPostExtrapolationType(), ZevAnimCurveBase::eRepetition) << form;
        EXPECT_EQ(weight->GetPostRepetitionCount(), 3) << form;
        EXPECT_NE(read->GetTakeInfo(ZevString("walk")), nullptr) << form;
        EXPECT_STREQ(read->ActiveAnimStackName.Get().Buffer(), "walk") << form;
    }
}

TEST_F(Zev6ReaderTakesTest, AnUnselectedTakeMakesNoStack)
{
    AnimatedWalker();
    ASSERT_EQ(WriteFile(scene, "walk.zev"), "");
    // The callback gets the take infos before the takes are imported, which is why clearing
    // mSelect still has an effect. An ASSERT inside the lambda leaves only the lambda; the test
    // itself goes on.
    ZevScene* read = ReadBack("walk.zev", [](ZevArray<ZevTakeInfo*>& takes) {
        ASSERT_EQ(takes.GetCount(), 1);
        takes[0]->mSelect = false;
    });
    ASSERT_NE(read, nullptr) << readStatus.GetErrorText();
    EXPECT_EQ(Zev6MemberNamed<ZevAnimStack>(read, "walk"), nullptr);
    // Deselecting drops the take info from the scene as well as the stack.
    EXPECT_EQ(read->GetTakeInfo(ZevString("walk")), nullptr);
}

TEST_F(Zev6ReaderTakesTest, AbsoluteOffsetMovesTheAnimationStartAndRelativeShifts)
{
    AnimatedWalker();
    ASSERT_EQ(WriteFile(scene, "walk.zev"), "");
    // One import offset and the time at which the first key is expected after it: type 0 is the
    // absolute offset, type 1 the relative one.
    struct Case {
        int type;
        int64_t offset;
        int64_t firstKey;
    };
    // Absolute 0 with the animation starting at 1 s shifts by -1 s; relative
    // 2 s shifts by 2 s.
    const Case cases[] = {{0, 0, 0}, {1, 2 * kZev6ReadSecond, 3 * kZev6ReadSecond}, {1, 0, kZev6ReadSecond}};
    // Every case reads the same unchanged file again, so each shift is measured from the keys as
    // written at 1 s and 2 s.
    for (const Case& c : cases) {
        ZevScene* read = ReadBack("walk.zev", [&](ZevArray<ZevTakeInfo*>& takes) {
            takes[0]->mImportOffsetType = c.type;
            takes[0]->mImportOffset = ZevTime(c.offset);
        });
        ASSERT_NE(read, nullptr) << readStatus.GetErrorText();
        ZevAnimStack* stack = Zev6MemberNamed<ZevAnimStack>(read, "walk");
        ZevNode* walker = Zev6MemberNamed<ZevNode>(read, "walker");
        ASSERT_TRUE(stack && walker);
        // The shift is worked back from the expected first key, which was written at 1 s. Absolute
        // 0 gives 0 - 1 = -1 s, so the keys land at 0 s and 1 s. Relative 2 s gives 3 - 1 = 2 s,
        // so they land at 3 s and 4 s. Relative 0 leaves them where they were.
        const int64_t shift = c.firstKey - kZev6ReadSecond;
        const std::vector<std::pair<int64_t, float>> x = {{kZev6ReadSecond + shift, 1.0f},
                                                          {2 * kZev6ReadSecond + shift, 4.0f}};
        EXPECT_EQ(Zev6TakeCurveKeys(Zev6TakeChannelCurve(walker->LclTranslation, stack, 0, 0)), x)
            << c.type << " " << c.offset;
        ZevAnimCurve* weight = Zev6TakeChannelCurve(walker->FindProperty("Weight"), stack, 0, 0);
        ASSERT_NE(weight, nullptr);
        // The user property's first key was also written at 1 s, so it must move by the same
        // amount: the offset applies to the whole take, not to one property.
        EXPECT_EQ(weight->KeyGetTime(0).Get(), kZev6ReadSecond + shift);
        const ZevTakeInfo* take = read->GetTakeInfo(ZevString("walk"));
        ASSERT_NE(take, nullptr);
        // The stack and the take info each hold a local time span, and the two must still agree on
        // the start once the offset has been applied.
        EXPECT_EQ(stack->GetLocalTimeSpan().GetStart().Get(), take->mLocalTimeSpan.GetStart().Get());
    }
}

TEST_F(Zev6ReaderTakesTest, AnimationOffReadsNoTakes)
{
    AnimatedWalker();
    ASSERT_EQ(WriteFile(scene, "walk.zev"), "");
    Zev7SetOptionBool(settings, "Import|AdvOptGrp|FileFormat|Zev|Animation", false);
    ZevScene* read = ReadBack("walk.zev");
    // Switched back on straight after the read, before the first ASSERT that could leave the test
    // early.
    Zev7SetOptionBool(settings, "Import|AdvOptGrp|FileFormat|Zev|Animation", true);
    ASSERT_NE(read, nullptr) << readStatus.GetErrorText();
    EXPECT_EQ(Zev6MemberNamed<ZevAnimStack>(read, "walk"), nullptr);
    // The option turns off the takes only; the node itself still has to be read.
    EXPECT_NE(Zev6MemberNamed<ZevNode>(read, "walker"), nullptr);
}

TEST_F(Zev6ReaderTakesTest, ACurrentTakeNamingNoTakeLeavesTheActiveStack)
{
    AnimatedWalker();
    ASSERT_EQ(WriteFile(scene, "walk.zev"), "");
    // The name is set from the callback, once the take infos are known, and matches none of them.
    // The take "walk" must still become a stack, and the unknown name must not end up as the
    // active one.
    ZevScene* read = ReadBack("walk.zev", [this](ZevArray<ZevTakeInfo*>&) {
        Zev7SetOptionString(settings, "Import|AdvOptGrp|FileFormat|Zev|Current_Take_Name", "nothing");
    });
    ASSERT_NE(read, nullptr) << readStatus.GetErrorText();
    ASSERT_NE(Zev6MemberNamed<ZevAnimStack>(read, "walk"), nullptr);
    EXPECT_STRNE(read->ActiveAnimStackName.Get().Buffer(), "nothing");
}

TEST_F(Zev6ReaderTakesTest, TimeWarpsBecomeSceneCurvesConnectedToTheirChannels)
{
    ZevAnimLayer* layer = Stack("warped");
    // The warp set is filed under the take's name, so it must match the name of the stack made
    // above.
    ZevScene::TimeWarpSet* set = scene->AddTakeTimeWarpSet("warped");
    ASSERT_NE(set, nullptr);
    ZevAnimCurve* warp = ZevAnimCurve::Create(scene, "warp");
    warp->KeySetValue(warp->KeyAdd(ZevTime(0)), 0.0f);
    warp->KeySetValue(warp->KeyAdd(ZevTime(kZev6ReadSecond)), 2.0f);
    // The number 20 is the key of the warp in the set. The same number has to find it after
    // reading, so it must survive the round trip.
    set->map.Add(static_cast<uint64_t>(20), warp);
    ZevNode* node = SceneNode("walker");
    ASSERT_TRUE(Zev6TakeAddKeys(node->LclTranslation, layer, 0, {{0, 1.0f}, {kZev6ReadSecond, 2.0f}}));
    // Connecting the warp to the curve node's root property is what ties it to the channel. This
    // has to follow the adding of keys, since GetCurveNode is called with false here and relies on
    // the node made there.
    node->LclTranslation.GetCurveNode(layer, false)->GetRootProperty().ConnectSrcObject(warp);
    ASSERT_EQ(WriteFile(scene, "warps.zev"), "");

    ZevScene* read = ReadBack("warps.zev");
    ASSERT_NE(read, nullptr) << readStatus.GetErrorText();
    ZevScene::TimeWarpSet* readSet = read->GetTakeTimeWarpSet("warped");
    ASSERT_NE(readSet, nullptr);
    auto* readWarp = static_cast<ZevAnimCurve*>(readSet->map.Find(20));
    ASSERT_NE(readWarp, nullptr);
    const std::vector<std::pair<int64_t, float>> keys = {{0, 0.0f}, {kZev6ReadSecond, 2.0f}};
    EXPECT_EQ(Zev6TakeCurveKeys(readWarp), keys);
    ZevAnimStack* stack = Zev6MemberNamed<ZevAnimStack>(read, "warped");
    ZevNode* walker = Zev6MemberNamed<ZevNode>(read, "walker");
    ASSERT_TRUE(stack && walker);
    ZevAnimCurveNode* curveNode = walker->LclTranslation.GetCurveNode(stack->GetSrcObject<ZevAnimLayer>(0), false);
    ASSERT_NE(curveNode, nullptr);
    // Looks for the very curve object found in the set, so a second curve with equal keys would
    // not pass.
    EXPECT_TRUE(curveNode->GetRootProperty().IsConnectedSrcObject(readWarp));
}

TEST_F(Zev6ReaderTakesTest, ATakeFileBesideTheMainFileHoldsTheTake)
{
    AnimatedWalker();
    ASSERT_EQ(WriteFile(scene, "walk.zev"), "");
    // The take file the writer names: a node keyed at 5 s only.
    {
        // The block around this object makes sure the take file is finished before it is renamed
        // and read.
        ZevStreamFieldFile take(false, &writeStatus);
        ASSERT_TRUE(CreateFieldFile(take, "walktake.zev", false));
        KFCurveNode* channel = KFCurveNode::Create("Weight", KFCurveNodeTypes::Number);
        // One key at 5 s with the value 7 matches nothing in the main file, where the property has
        // 0.5 at 1 s and 2 at 3 s. The result therefore tells which file was read.
        channel->SetCurve(Zev6TakeOneKeyCurve(5 * kZev6ReadSecond, 7.0f), true);
        take.FieldWriteBegin("Model");
        take.FieldWriteString("Model::walker");
        take.FieldWriteBlockBegin();
        // The channel is stored inside the open block of "Model::walker", which is how the reader
        // knows whose property it belongs to.
        channel->ZevStore(&take, false, true, true, "Channel", true, 4005);
        take.FieldWriteBlockEnd();
        take.FieldWriteEnd();
        KFCurveNode::Destroy(channel);
        take.CloseSection();
        ASSERT_TRUE(take.Close());
    }
    // Field files are made with the ".zev" extension.
    std::filesystem::rename(Path("walktake.zev"), Path("walk.tak"));
    ZevScene* read = ReadBack("walk.zev");
    ASSERT_NE(read, nullptr) << readStatus.GetErrorText();
    EXPECT_EQ(readStatus.GetCode(), ZevStatus::kSuccess);
    ZevAnimStack* stack = Zev6MemberNamed<ZevAnimStack>(read, "walk");
    ZevNode* walker = Zev6MemberNamed<ZevNode>(read, "walker");
    ASSERT_TRUE(stack && walker);
    const std::vector<std::pair<int64_t, float>> weight = {{5 * kZev6ReadSecond, 7.0f}};
    EXPECT_EQ(Zev6TakeCurveKeys(Zev6TakeChannelCurve(walker->FindProperty("Weight"), stack, 0, 0)), weight);
    // The main file's channels are not read.
    EXPECT_EQ(Zev6TakeChannelCurve(walker->LclTranslation, stack, 0, 0), nullptr);
}

TEST_F(Zev6ReaderTakesTest, ATakeFileNameLeavingTheFolderIsRefusedAndTheMainFileHoldsTheTake)
{
    AnimatedWalker();
    // Form 0 is asked for because the file is edited below as text, by searching for the quoted
    // name of the take file.
    ASSERT_EQ(WriteFile(scene, "walk.zev", "ZEV201000", 0), "");
    std::string text;
    {
        std::ifstream in(Path("walk.zev"));
        // Stream buffer iterators keep white space, so the whole file is taken over unchanged
        // apart from the name replaced below.
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string written = "\"walk.tak\"";
    const size_t at = text.find(written);
    // Without this check a missing name would make replace throw, as npos lies beyond the end of
    // the string.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, written.size(), "\"../walk.tak\"");
    {
        std::ofstream out(Path("walk.zev"), std::ios::trunc);
        out << text;
    }
    // A take file where the name points, which must not be read.
    std::filesystem::copy_file(Path("walk.zev"), scratch.Path().parent_path() / "walk.tak",
                               std::filesystem::copy_options::overwrite_existing);
    ZevScene* read = ReadBack("walk.zev");
    // The copy lies outside the scratch folder, so it is removed right after the read and before
    // any ASSERT can end the test.
    std::filesystem::remove(scratch.Path().parent_path() / "walk.tak");
    ASSERT_NE(read, nullptr) << readStatus.GetErrorText();
    // The refused name is reported through the status while the scene is still returned, so a
    // non-null scene alone does not mean that the read went without errors.
    EXPECT_EQ(readStatus.GetCode(), ZevStatus::kInvalidParameter);
    EXPECT_NE(std::string(readStatus.GetErrorText()).find("../walk.tak"), std::string::npos)
        << readStatus.GetErrorText();
    ZevAnimStack* stack = Zev6MemberNamed<ZevAnimStack>(read, "walk");
    ZevNode* walker = Zev6MemberNamed<ZevNode>(read, "walker");
    ASSERT_TRUE(stack && walker);
    const std::vector<std::pair<int64_t, float>> x = {{kZev6ReadSecond, 1.0f}, {2 * kZev6ReadSecond, 4.0f}};
    EXPECT_EQ(Zev6TakeCurveKeys(Zev6TakeChannelCurve(walker->LclTranslation, stack, 0, 0)), x);
}

// A channel of the older form with a base curve and two layers, read into a
// stack of one layer.
TEST_F(Zev6ReaderTakesTest, ExtraLayersOfAChannelBecomeLayersNamedByPosition)
{
    {
        ZevStreamFieldFile file(false, &writeStatus);
        ASSERT_TRUE(CreateFieldFile(file, "layers.zev", false));
        KFCurveNode* base = KFCurveNode::Create("Weight", KFCurveNodeTypes::Number);
        base->SetCurve(Zev6TakeOneKeyCurve(0, 1.0f), true);
        // The ids start at 1 because the base curve itself counts as layer 0. Id 1 gets a key at 1
        // s with value 10 and id 2 a key at 2 s with value 20, so swapped layers would be noticed.
        for (int id = 1; id <= 2; ++id) {
            // EnsureLayer has to come first; FindLayer then fetches the layer it provided.
            base->EnsureLayer(id);
            KFCurveNode* layer = base->FindLayer(id);
            ASSERT_NE(layer, nullptr);
            layer->SetCurve(Zev6TakeOneKeyCurve(id * kZev6ReadSecond, static_cast<float>(10 * id)), true);
        }
        // Only the base node is stored; its two layers are expected to go into the file with it.
        base->ZevStore(&file, false, true, true, "Channel", true, 4005);
        KFCurveNode::Destroy(base);
        file.CloseSection();
        ASSERT_TRUE(file.Close());
    }
    ZevNode* node = SceneNode("walker");
    ZevProperty weight = UserProperty(node, ZevBuiltInDataType::Number, "Weight", true);
    ZevAnimStack* stack = ZevAnimStack::Create(scene, "take");
    // The stack starts with a single layer, so the other two must be added by the reader.
    stack->ConnectMember(ZevAnimLayer::Create(scene, "Layer0"));

    auto file = OpenWritten("layers.zev");
    ASSERT_TRUE(file);
    // The caller opens the field and takes the channel's name from it; ReadChannelCurves then goes
    // on from that position, and the field is closed here afterwards.
    ASSERT_TRUE(file->FieldReadBegin("Channel"));
    EXPECT_STREQ(file->FieldReadString(), "Weight");
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    reader.SetIOSettings(settings);
    reader.ReadChannelCurves(*file, weight, stack);
    file->FieldReadEnd();

    ASSERT_EQ(stack->GetSrcObjectCount<ZevAnimLayer>(), 3);
    EXPECT_STREQ(stack->GetSrcObject<ZevAnimLayer>(1)->GetName(), "Layer1");
    EXPECT_STREQ(stack->GetSrcObject<ZevAnimLayer>(2)->GetName(), "Layer2");
    const std::vector<std::pair<int64_t, float>> base = {{0, 1.0f}};
    EXPECT_EQ(Zev6TakeCurveKeys(Zev6TakeChannelCurve(weight, stack, 0, 0)), base);
    // The layer's position in the stack equals its id in the file, so one number serves for both
    // the lookup and the expected key.
    for (int id = 1; id <= 2; ++id) {
        const std::vector<std::pair<int64_t, float>> keys = {{id * kZev6ReadSecond, static_cast<float>(10 * id)}};
        EXPECT_EQ(Zev6TakeCurveKeys(Zev6TakeChannelCurve(weight, stack, id, 0)), keys) << id;
    }
}

// Take entries of the switcher and of a node with a channel "T" inside and
// outside "Transform", read into a stack of the scene.
TEST_F(Zev6ReaderTakesTest, TheSwitcherEntryAndTransformChannelsReachTheirProperties)
{
    {
        ZevStreamFieldFile file(false, &writeStatus);
        ASSERT_TRUE(CreateFieldFile(file, "entries.zev", false));
        // Writes one named model entry and runs the body between the begin and end of its block,
        // so that whatever the body stores is nested in that entry.
        const auto model = [&](const char* name, const std::function<void()>& body) {
            file.FieldWriteBegin("Model");
            file.FieldWriteString(name);
            file.FieldWriteBlockBegin();
            body();
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        };
        // Stores the node and then destroys it, so a node must not be used again after being
        // handed to this.
        const auto store = [&](KFCurveNode* node) {
            node->ZevStore(&file, false, true, true, "Channel", true, 4005);
            KFCurveNode::Destroy(node);
        };
        model("Model::Camera Switcher", [&] {
            KFCurveNode* index = KFCurveNode::Create("Camera Index", KFCurveNodeTypes::Number);
            index->SetCurve(Zev6TakeOneKeyCurve(kZev6ReadSecond, 3.0f), true);
            store(index);
        });
        model("Model::walker", [&] {
            // Two channels are named "T" under the same model. This one stands directly in the
            // entry and must reach the user property "T"; the one stored inside "Transform" must
            // reach the local translation.
            KFCurveNode* plain = KFCurveNode::Create("T", KFCurveNodeTypes::Number);
            plain->SetCurve(Zev6TakeOneKeyCurve(0, 5.0f), true);
            store(plain);
            file.FieldWriteBegin("Channel");
            file.FieldWriteString("Transform");
            file.FieldWriteBlockBegin();
            KFCurveNode* translation = KFCurveNode::CreateWithChannels(KFCurveNodeTypes::LclTranslation, "T");
            // Only child 1 gets a curve. It is read back as channel 1 of the translation, and
            // channel 0 must stay without one.
            translation->GetChild(1)->SetCurve(Zev6TakeOneKeyCurve(2 * kZev6ReadSecond, 6.0f), true);
            store(translation);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        });
        file.CloseSection();
        ASSERT_TRUE(file.Close());
    }
    ZevNode* switcherNode = SceneNode("Camera Switcher");
    auto* switcher = ZevCameraSwitcher::Create(scene, "Camera Switcher");
    switcherNode->SetNodeAttribute(switcher);
    // The switcher is made known through the scene's global camera settings; unlike the walker it
    // is not entered into the reader by name.
    scene->GlobalCameraSettings().SetCameraSwitcher(switcher);
    ZevNode* walker = SceneNode("walker");
    ZevProperty plainT = UserProperty(walker, ZevBuiltInDataType::Number, "T", true);
    ZevAnimStack* stack = ZevAnimStack::Create(scene, "t");
    stack->ConnectMember(ZevAnimLayer::Create(scene, "Layer0"));

    auto file = OpenWritten("entries.zev");
    ASSERT_TRUE(file);
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    reader.SetIOSettings(settings);
    // ReadTakeContent is called here without a full import before it, so the walker has to be
    // entered under the name used in the file for its entry to find the node.
    reader.EnterObject("Model::walker", walker);
    ZevTakeInfo take;
    take.mName = "t";
    take.mImportName = "t";
    EXPECT_TRUE(reader.ReadTakeContent(*file, scene, stack, &take));

    const std::vector<std::pair<int64_t, float>> index = {{kZev6ReadSecond, 3.0f}};
    EXPECT_EQ(Zev6TakeCurveKeys(Zev6TakeChannelCurve(switcher->CameraIndex, stack, 0, 0)), index);
    const std::vector<std::pair<int64_t, float>> plain = {{0, 5.0f}};
    EXPECT_EQ(Zev6TakeCurveKeys(Zev6TakeChannelCurve(plainT, stack, 0, 0)), plain);
    const std::vector<std::pair<int64_t, float>> y = {{2 * kZev6ReadSecond, 6.0f}};
    EXPECT_EQ(Zev6TakeCurveKeys(Zev6TakeChannelCurve(walker->LclTranslation, stack, 0, 1)), y);
    EXPECT_EQ(Zev6TakeChannelCurve(walker->LclTranslation, stack, 0, 0), nullptr);
}
