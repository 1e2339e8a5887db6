// BVH files: the hierarchy grammar, the motion header and its rate, the
// line writers, and the import into limb nodes with keyed curves.
#include "motion_test_support.h"

#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_limits_utilities.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/formats/motion/zev_bvh_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Only Hips and Spine carry channels, so a frame line needs nine values: 0 to 2 move Hips, 3 to 5
// turn it about Z, Y, X, and 6 to 8 turn Spine about Z, X, Y. The text stops after MOTION because
// the frame count and frame time are appended per test. Several tests depend on these orders and
// offsets.
const char kBvhTwoJoints[] = "HIERARCHY\n"
                             "ROOT Hips\n"
                             "{\n"
                             "  OFFSET 0 0 0\n"
                             "  CHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation\n"
                             "  JOINT Spine\n"
                             "  {\n"
                             "    OFFSET 0 10 0\n"
                             "    CHANNELS 3 Zrotation Xrotation Yrotation\n"
                             "    End Site\n"
                             "    {\n"
                             "      OFFSET -4 0 0\n"
                             "    }\n"
                             "  }\n"
                             "}\n"
                             "MOTION\n";

// The declared count is written as given and never checked against the lines, so a test can
// announce more frames than it supplies. Each frame in lines must bring its own newline.
std::string BvhWithFrames(int declared, const std::string& lines)
{
    return std::string(kBvhTwoJoints) + "Frames: " + std::to_string(declared) + "\nFrame Time: 0.0333333\n" + lines;
}

// Binary mode keeps line endings as they are on disk, so the layout checks see the bytes written.
// A file that cannot be opened comes back as an empty string.
std::string ReadWholeBvhFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class BvhTest : public MotionTest {
protected:
    // Opened, hierarchy read, scene built under the root, motion read.
    bool ImportBvh(const std::string& text, ZevBvhFile& file)
    {
        const std::string path = WriteMotionFile("test.bvh", text);
        // The settings go in before anything is read, because ReadFrameInfo publishes the file's
        // rate and frame count to them.
        file.SetIOSettings(settings);
        if (!file.Open(path.c_str(), "r") || !file.ReadFrameInfo() || !file.ReadHierarchy())
            return false;
        // The nodes must exist before ReadMotion, which puts its keys on them. A false from that
        // last step therefore still leaves a built scene behind, and the caller owns the file
        // object, so joints and report can be inspected after a failure.
        if (!file.BuildScene(*manager, *scene, *scene->GetRootNode(), "Take 001"))
            return false;
        return file.ReadMotion();
    }

    ZevNode* Joint(const char* name) { return scene->FindNodeByName(name); }

    // The active take's stack (the scene caches its current one).
    ZevAnimStack* TakeStack()
    {
        // The criteria limit the search to objects of the stack's class, which is what makes the
        // downcast valid.
        return static_cast<ZevAnimStack*>(scene->GetRootProperty().FindSrcObject(
            ZevCriteria::ObjectType(ZevAnimStack::ClassId), scene->ActiveAnimStackName.Get().Buffer()));
    }

    // Gives null when the take has no stack or no layer. The node is dereferenced before that is
    // decided, so it must not be null. Tests for "not keyed" accept either a null curve or one
    // with no keys.
    ZevAnimCurve* Curve(ZevNode* node, bool rotation, const char* channel)
    {
        ZevAnimStack* stack = TakeStack();
        ZevAnimLayer* layer = stack ? static_cast<ZevAnimLayer*>(
                                          stack->GetMember(ZevCriteria::ObjectType(ZevAnimLayer::ClassId), 0))
                                    : nullptr;
        // Casting one branch to the base makes the conditional yield a reference to the node's own
        // property, whichever of the two is picked.
        ZevProperty& property = rotation ? static_cast<ZevProperty&>(node->LclRotation) : node->LclTranslation;
        return layer ? property.GetCurve(layer, nullptr, channel, false) : nullptr;
    }
};

TEST_F(BvhTest, HierarchyKeywordsMatchAsPrefixesInAnyCase)
{
    // Each line bends the grammar in one way: a lower-case keyword, a name joined straight to
    // ROOT, text after the opening brace, and an End Site with neither braces nor offset. Of the
    // two closing braces, the first goes to the End Site and the second to Hips.
    const std::string path = WriteMotionFile("prefix.bvh", "hierarchy\nROOTHips\n{ extra\nOFFSET 1 2 3\n"
                                                           "CHANNELS 3 Xrotation Yrotation Zrotation\n"
                                                           "End Site\n}\n}\nMOTION\nFrames: -5\nFrame Time: 0.04\n");
    ZevBvhFile file;
    ASSERT_TRUE(file.Open(path.c_str(), "r"));
    ASSERT_TRUE(file.ReadHierarchy());
    // The End Site is listed as a joint of its own, after its parent, but adds nothing to the
    // channel total of 3.
    ASSERT_EQ(file.GetJoints().GetCount(), 2);
    EXPECT_STREQ(file.GetJoints()[0]->name.Buffer(), "Hips");
    EXPECT_EQ(file.GetJoints()[0]->offset[1], 2.0);
    EXPECT_EQ(file.GetChannelTotal(), 3);
    // End Site without braces: the "}" behind it was taken as its own.
    EXPECT_TRUE(file.GetJoints()[1]->endSite);
    // The declared count of -5 is reported as 0, so callers do not see a negative number of
    // frames.
    EXPECT_EQ(file.GetFrameCount(), 0);
}

TEST_F(BvhTest, BadHierarchiesAreRefused)
{
    // The last case has a complete hierarchy and still fails, which shows that ReadHierarchy reads
    // on through the motion header and insists on a frame time. The label in each row is printed
    // on failure, since the loop alone would not tell which text got through.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"first line", "ROOT Hips\n{\nOFFSET 0 0 0\nCHANNELS 0\n}\nMOTION\nFrames: 1\nFrame Time: 0.1\n"},
        {"seven channels", "HIERARCHY\nROOT Hips\n{\nOFFSET 0 0 0\nCHANNELS 7 Xposition Yposition Zposition "
                           "Xrotation Yrotation Zrotation Xrotation\n}\nMOTION\nFrames: 1\nFrame Time: 0.1\n"},
        {"unknown channel", "HIERARCHY\nROOT Hips\n{\nOFFSET 0 0 0\nCHANNELS 1 Wrotation\n}\nMOTION\n"},
        {"short offset", "HIERARCHY\nROOT Hips\n{\nOFFSET 0 0\nCHANNELS 0\n}\nMOTION\n"},
        {"no body end", "HIERARCHY\nROOT Hips\n{\nOFFSET 0 0 0\nCHANNELS 0\n"},
        {"no frame time", "HIERARCHY\nROOT Hips\n{\nOFFSET 0 0 0\nCHANNELS 0\n}\nMOTION\nFrames: 1\n"},
    };
    for (const auto& bad : cases) {
        const std::string path = WriteMotionFile("bad.bvh", bad.text);
        ZevBvhFile file;
        // Opening does not judge the contents: the refusal has to come from ReadHierarchy.
        ASSERT_TRUE(file.Open(path.c_str(), "r"));
        EXPECT_FALSE(file.ReadHierarchy()) << bad.what;
    }
}

TEST_F(BvhTest, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    std::string text = "HIERARCHY\nROOT a\n{\nOFFSET 0 0 0\nCHANNELS 0\n";
    // No body is ever closed, so the text can only be refused. The 100,000 levels are there for
    // how that happens: a reader recursing once per level without a bound could exhaust the stack
    // before returning false.
    for (int i = 0; i < 100000; ++i)
        text += "JOINT j\n{\nOFFSET 0 0 0\nCHANNELS 0\n";
    const std::string path = WriteMotionFile("deep.bvh", text);
    ZevBvhFile file;
    ASSERT_TRUE(file.Open(path.c_str(), "r"));
    EXPECT_FALSE(file.ReadHierarchy());
}

TEST_F(BvhTest, MotionWithoutHierarchyReadsNoJoints)
{
    const std::string path = WriteMotionFile("motion.bvh", "MOTION\nFrames: 3\nFrame Time: 0.04\n0\n0\n0\n");
    ZevBvhFile file;
    ASSERT_TRUE(file.Open(path.c_str(), "r"));
    // With MOTION as the first line the read succeeds with an empty joint list, and the frame
    // count is still taken from the header. Any other opening in place of HIERARCHY, such as ROOT,
    // is refused.
    ASSERT_TRUE(file.ReadHierarchy());
    EXPECT_EQ(file.GetJoints().GetCount(), 0);
    EXPECT_EQ(file.GetFrameCount(), 3);
}

TEST_F(BvhTest, FrameTimeSetsTheRate)
{
    // A frame time within 0.001 frames a second of a time mode's keys its
    // frames; any other keys them a frame time apart.
    const struct {
        const char* time;
        // For 0.0083333 the reciprocal is about 120.0005, close enough to 120 for the period to
        // become exactly 1/120. For 0.03 it is about 33.33, near no time mode, so the period stays
        // 0.03.
        double period;
    } cases[] = {{"0.0083333", 1.0 / 120.0}, {"0.04", 0.04}, {"0.033333", 1.0 / 30.0}, {"0.03", 0.03}, {"0.3", 0.3}};
    for (const auto& row : cases) {
        const std::string path = WriteMotionFile("rate.bvh", std::string("MOTION\nFrames: 7\nFrame Time: ") +
                                                                 row.time + "\n0\n0\n0\n0\n0\n0\n0\n");
        ZevBvhFile file;
        file.SetIOSettings(settings);
        ASSERT_TRUE(file.Open(path.c_str(), "r"));
        ASSERT_TRUE(file.ReadFrameInfo()) << row.time;
        // The published rate is the plain reciprocal of the file's number, not the matched one:
        // 0.033333 gives about 30.0003 here although the period below is 1/30.
        EXPECT_DOUBLE_EQ(settings->GetDoubleProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 0.0),
                         1.0 / std::stod(row.time))
            << row.time;
        ZevTime period;
        settings->GetImportInfo().GetFramePeriod(period);
        // The tolerance has to be this tight to tell a matched period from the raw one, as
        // 0.0083333 and 1/120 differ by only about 3e-8.
        EXPECT_NEAR(period.GetSeconds(), row.period, 1e-10) << row.time;
        EXPECT_EQ(settings->GetIntProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 0), 7);
    }
}

TEST_F(BvhTest, FrameTimeOfZeroIsRefusedWithItsLine)
{
    // Whatever rate the options hold: the frames would be timed by other
    // than the file.
    const std::string path = WriteMotionFile("zero.bvh", "MOTION\nFrames: 2\nFrame Time: 0\n");
    {
        ZevBvhFile file;
        file.SetIOSettings(settings);
        settings->SetDoubleProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 50.0);
        ASSERT_TRUE(file.Open(path.c_str(), "r"));
        EXPECT_FALSE(file.ReadFrameInfo());
        // The message counts lines from 1 and quotes the offending line without its line ending.
        EXPECT_STREQ(file.GetRefusal().Buffer(), "line 3: \"Frame Time: 0\" is no frame time above 0");
    }
    // No rate at all: refused, nothing divided by zero.
    ZevBvhFile file;
    // This reader gets no settings, so there are no options to take a rate from. ReadHierarchy
    // must refuse as well, because it goes through the same motion header.
    ASSERT_TRUE(file.Open(path.c_str(), "r"));
    EXPECT_FALSE(file.ReadFrameInfo());
    EXPECT_FALSE(file.ReadHierarchy());
}

TEST_F(BvhTest, WritersPrintTheLayoutThatReadsBack)
{
    const std::string path = (scratch / "written.bvh").string();
    {
        ZevBvhFile file;
        ASSERT_TRUE(file.Open(path.c_str(), "w"));
        // Calls follow the nesting: a joint's header, then its children, then its end, with the
        // depth passed each time to set the indentation. The motion header comes after the
        // outermost end, and frame values are given in the order the joints were written.
        file.WriteJointHeader("Hips", true, ZevVector4(0.0, 0.0, 0.0, 0.0), 0, true, true);
        // The X offset of 1e-6 is printed as plain 0, which is why the text below shows "OFFSET 0
        // 2.5 -3" and the value reads back as exactly 0.0.
        file.WriteJointHeader("Spine", false, ZevVector4(1e-6, 2.5, -3.0, 0.0), 1, true, true);
        // An end site has no WriteJointEnd of its own; the two ends that follow belong to Spine
        // and Hips.
        file.WriteEndSite(ZevVector4(0.0, 4.0, 0.0, 0.0), 2);
        file.WriteJointEnd(1);
        file.WriteJointEnd(0);
        file.WriteMotionHeader(1, 0.04);
        file.BeginFrame();
        file.WriteFrameValues(true, ZevVector4(1.0, 2.0, 3.0, 0.0), ZevVector4(10.0, 20.0, 30.0, 0.0), true, true);
        // Spine is not the root, so its translation argument does not reach the line: the frame
        // holds nine values, six for Hips and three for Spine.
        file.WriteFrameValues(false, ZevVector4(), ZevVector4(4.0, 5.0, 6.0, 0.0), true, true);
        file.EndFrame();
        // Closing comes before the read below so that buffered output has reached the disk.
        file.Close();
    }
    const std::string text = ReadWholeBvhFile(path);
    EXPECT_NE(text.find("HIERARCHY\nROOT Hips\n{\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n    OFFSET 0 2.5 -3\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"),
              std::string::npos);
    EXPECT_NE(text.find("MOTION\nFrames:\t1\nFrame Time:\t0.04\n1 2 3 30 20 10 6 5 4 \n"), std::string::npos)
        << text;

    ZevBvhFile file;
    ASSERT_TRUE(file.Open(path.c_str(), "r"));
    ASSERT_TRUE(file.ReadHierarchy());
    ASSERT_EQ(file.GetJoints().GetCount(), 3);
    EXPECT_STREQ(file.GetJoints()[1]->name.Buffer(), "Spine");
    EXPECT_EQ(file.GetJoints()[1]->offset[0], 0.0);
    EXPECT_EQ(file.GetJoints()[1]->offset[2], -3.0);
    // Six channels for the root plus three for Spine; the end site adds none.
    EXPECT_EQ(file.GetChannelTotal(), 9);
    EXPECT_EQ(file.GetFrameCount(), 1);
}

TEST_F(BvhTest, ImportKeysRootTranslationAndComposesRotationChannels)
{
    ZevBvhFile file;
    // Only the root's Y changes, from 2 to 5. Spine turns by the same 90 degrees in both frames,
    // so its rotation can be held without keys.
    ASSERT_TRUE(ImportBvh(BvhWithFrames(2, "1 2 3 0 0 0 90 0 0\n1 5 3 0 0 0 90 0 0\n"), file));
    ZevNode* hips = Joint("Hips");
    ZevNode* spine = Joint("Spine");
    // An end site has no name in the file; its node is named after the parent with "_End" added.
    ZevNode* end = Joint("Spine_End");
    ASSERT_TRUE(hips && spine && end);
    EXPECT_EQ(spine->GetParent(), hips);
    EXPECT_EQ(end->GetParent(), spine);
    ZevAnimCurve* hipsY = Curve(hips, false, "Y");
    ASSERT_TRUE(hipsY);
    ASSERT_EQ(hipsY->KeyGetCount(), 2);
    EXPECT_FLOAT_EQ(hipsY->KeyGetValue(1), 5.0f);
    // Joint translations are not keyed: the offset stays.
    ZevAnimCurve* spineY = Curve(spine, false, "Y");
    EXPECT_TRUE(!spineY || spineY->KeyGetCount() == 0);
    EXPECT_EQ(spine->LclTranslation.Get()[1], 10.0);
    // Z, X, Y channels with 90 0 0: ninety degrees about Z, held as a constant.
    ZevAnimCurveNode* rotation = spine->LclRotation.GetCurveNode(TakeStack());
    ASSERT_TRUE(rotation);
    // The -1 passed along matches neither expected angle, so it could not be mistaken for a
    // result.
    EXPECT_NEAR(rotation->GetChannelValue(0, -1.0f), 0.0f, 1e-4);
    EXPECT_NEAR(rotation->GetChannelValue(2, -1.0f), 90.0f, 1e-4);
    ZevAnimCurve* endRotation = Curve(end, true, "X");
    EXPECT_TRUE(!endRotation || endRotation->KeyGetCount() == 0);
}

// The angles of the rotation channels composed as affine matrices, each
// channel's matrix applied after the ones before it.
ZevVector4 BvhComposedAngles(const int* axes, const double* degrees)
{
    ZevAffineMatrix rotation;
    for (int c = 0; c < 3; ++c) {
        ZevVector4 angles(0.0, 0.0, 0.0, 0.0);
        // Axes are indexed 0 for X, 1 for Y and 2 for Z, and each step turns about one axis only.
        // The composed result is read back as a single set of angles, which need not equal the
        // channel values that went in.
        angles[axes[c]] = degrees[c];
        ZevAffineMatrix step;
        step.SetRotation(angles);
        rotation = rotation * step;
    }
    return rotation.GetRotation();
}

TEST_F(BvhTest, RotationChannelsComposeInTheirOrder)
{
    // Hips: Z, Y, X; Spine: Z, X, Y. Angles on every axis, of both signs
    // and past the half turn, so a swapped sign or axis shows.
    const double frames[][6] = {
        {30.0, -45.0, 60.0, 10.0, 20.0, -30.0},
        {-170.0, 80.0, 135.0, 95.0, -120.0, 5.5},
        {0.0, 90.0, 0.0, -90.0, 0.0, 45.0},
    };
    // These must match the CHANNELS lines of kBvhTwoJoints; changing the order there without
    // changing it here makes the reference wrong.
    const int hipsAxes[3] = {2, 1, 0};
    const int spineAxes[3] = {2, 0, 1};
    for (const auto& angles : frames) {
        SCOPED_TRACE(angles[0]);
        char line[256];
        // Seventeen significant digits carry a double through text unchanged, so the importer
        // parses the very angles the reference uses. The exact comparison below depends on that.
        std::snprintf(line, sizeof(line), "0 0 0 %.17g %.17g %.17g %.17g %.17g %.17g\n", angles[0], angles[1],
                      angles[2], angles[3], angles[4], angles[5]);
        // Each frame into a scene of its own, its joints the only ones.
        scene = ZevScene::Create(manager, "frame");
        ZevBvhFile file;
        ASSERT_TRUE(ImportBvh(BvhWithFrames(1, line), file));
        const struct {
            const char* name;
            const int* axes;
            const double* degrees;
        } joints[] = {{"Hips", hipsAxes, angles}, {"Spine", spineAxes, angles + 3}};
        for (const auto& joint : joints) {
            const ZevVector4 expected = BvhComposedAngles(joint.axes, joint.degrees);
            ZevAnimCurveNode* rotation = Joint(joint.name)->LclRotation.GetCurveNode(TakeStack());
            ASSERT_TRUE(rotation);
            for (unsigned int axis = 0; axis < 3; ++axis) {
                ZevAnimCurve* curve = rotation->GetCurve(axis);
                // A single frame may leave no key once curves are reduced, so the value is taken
                // from the key if there is one and from the channel otherwise.
                const float value = curve && curve->KeyGetCount() > 0 ? curve->KeyGetValue(0)
                                                                      : rotation->GetChannelValue(axis, -1.0f);
                // Keys hold floats, so the expected double is narrowed before comparing for
                // equality.
                EXPECT_EQ(value, static_cast<float>(expected[axis])) << joint.name << " axis " << axis;
            }
        }
    }
}

TEST_F(BvhTest, RotationsStayContinuousAcrossTheHalfTurn)
{
    ZevBvhFile file;
    // Each angle is moved by whole turns to lie nearest the one before: -179 becomes 181 and -170
    // becomes 190. Left as read, interpolating from 179 to -179 would swing back through 358
    // degrees.
    ASSERT_TRUE(ImportBvh(BvhWithFrames(3, "0 0 0 179 0 0 0 0 0\n0 0 0 -179 0 0 0 0 0\n0 0 0 -170 0 0 0 0 0\n"),
                          file));
    ZevAnimCurve* z = Curve(Joint("Hips"), true, "Z");
    ASSERT_TRUE(z);
    ASSERT_EQ(z->KeyGetCount(), 3);
    EXPECT_NEAR(z->KeyGetValue(0), 179.0f, 1e-3);
    EXPECT_NEAR(z->KeyGetValue(1), 181.0f, 1e-3);
    EXPECT_NEAR(z->KeyGetValue(2), 190.0f, 1e-3);
}

// A file announcing more frames than it holds was cut: the lines it holds
// are keyed, the read fails and says how many were announced.
TEST_F(BvhTest, CutFileKeysTheFramesPresentAndFails)
{
    std::string lines;
    // X differs in every frame, so constant-key reduction has nothing to merge and the key count
    // equals the number of lines read.
    for (int i = 0; i < 60; ++i)
        lines += std::to_string(i) + " 0 0 0 0 0 0 0 0\n";
    ZevBvhFile file;
    EXPECT_FALSE(ImportBvh(BvhWithFrames(100, lines), file));
    EXPECT_STREQ(file.GetReport().Buffer(), "100 frames announced, 60 read");
    ZevAnimCurve* x = Curve(Joint("Hips"), false, "X");
    ASSERT_TRUE(x);
    EXPECT_EQ(x->KeyGetCount(), 60);
}

TEST_F(BvhTest, ShortFrameLineFailsAndHugeFrameCountIsNotAllocated)
{
    ZevBvhFile shortLine;
    // The line holds eight values where the hierarchy calls for nine.
    EXPECT_FALSE(ImportBvh(BvhWithFrames(1, "1 2 3 0 0 0 90 0\n"), shortLine));
    ZevBvhFile huge;
    // The count still fits a 32-bit int, but nine doubles for each announced frame would take
    // about 144 GB, so storage has to follow the lines actually present.
    EXPECT_FALSE(ImportBvh(BvhWithFrames(2000000000, "1 2 3 0 0 0 90 0 0\n"), huge));
    EXPECT_STREQ(huge.GetReport().Buffer(), "2000000000 frames announced, 1 read");
    // One frame: its values stay in the properties once the curves are reduced.
    EXPECT_DOUBLE_EQ(huge.GetJoints()[0]->node->LclTranslation.Get()[1], 2.0);
}

TEST_F(BvhTest, FrameCountOptionLimitsTheKeys)
{
    std::string lines;
    for (int i = 0; i < 100; ++i)
        lines += std::to_string(i) + " 0 0 0 0 0 0 0 0\n";
    const std::string path = WriteMotionFile("limit.bvh", BvhWithFrames(100, lines));
    ZevBvhFile file;
    // The steps of ImportBvh are spelled out here because the option has to be changed between the
    // hierarchy read and the motion read.
    file.SetIOSettings(settings);
    ASSERT_TRUE(file.Open(path.c_str(), "r"));
    ASSERT_TRUE(file.ReadFrameInfo());
    settings->SetIntProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 10);
    ASSERT_TRUE(file.ReadHierarchy());
    // The hierarchy read publishes the file's count again; the option is set after it.
    settings->SetIntProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 10);
    ASSERT_TRUE(file.BuildScene(*manager, *scene, *scene->GetRootNode(), "Take 001"));
    ASSERT_TRUE(file.ReadMotion());
    // All 100 lines are present and X changes in each, so a count of 10 can only come from the
    // option.
    EXPECT_EQ(Curve(Joint("Hips"), false, "X")->KeyGetCount(), 10);
}

TEST_F(BvhTest, SingleChildAimsTheLimitsAndEndSitesGetNoAim)
{
    ZevBvhFile file;
    ASSERT_TRUE(ImportBvh(BvhWithFrames(1, "0 0 0 0 0 0 0 0 0\n"), file));
    ZevNode* spine = Joint("Spine");
    ZevLimitsUtilities limits(spine);
    // The only child lies along -X: half a turn about Z.
    const ZevVector4 aim = limits.GetRotationAxis();
    // Half a turn either way is the same aim, so the sign is ignored.
    EXPECT_NEAR(std::fabs(aim[2]), 180.0, 1e-6);
    EXPECT_NEAR(aim[0], 0.0, 1e-6);
    EXPECT_NEAR(aim[1], 0.0, 1e-6);
    EXPECT_FALSE(limits.GetRotationType());
    EXPECT_EQ(limits.GetMax(ZevLimitsUtilities::eRotation)[1], 150.0);
    EXPECT_EQ(limits.GetMax(ZevLimitsUtilities::eRotation)[2], 150.0);
    EXPECT_EQ(limits.GetMin(ZevLimitsUtilities::eRotation)[0], -180.0);
    // The ranges are filled in but rotation limiting stays off, so they do not restrict the
    // imported motion.
    EXPECT_FALSE(limits.GetEnable(ZevLimitsUtilities::eRotation));
    // The translation limit takes its Y from Spine's own OFFSET of 0 10 0.
    EXPECT_EQ(limits.GetMin(ZevLimitsUtilities::eTranslation)[1], 10.0);
}

// TEST_SOURCE_DIR has to be defined as a string by the build, naming the directory that holds
// data.
std::string BvhDataFile(const char* name) { return std::string(TEST_SOURCE_DIR) + "/data/" + name; }

TEST_F(BvhTest, RealFilesImportAndMatchTheirManifest)
{
    // The joints column leaves out end sites, so the reader lists 38 and 91 entries in all. The
    // channels follow from six for the root and three for each other joint: 6 + 30 * 3 = 96 and 6
    // + 74 * 3 = 228.
    const struct {
        const char* name;
        const char* root;
        int joints;
        int endSites;
        int channels;
        int frames;
        double firstValue;
    } files[] = {{"cmu_12_01_walk.bvh", "Hips", 31, 7, 96, 524, 0.0265}, {"walk1.bvh", "Root", 75, 16, 228, 14, 0.0}};
    for (const auto& real : files) {
        ZevBvhFile file;
        file.SetIOSettings(settings);
        ASSERT_TRUE(file.Open(BvhDataFile(real.name).c_str(), "r")) << real.name;
        ASSERT_TRUE(file.ReadFrameInfo()) << real.name;
        ASSERT_TRUE(file.ReadHierarchy()) << real.name;
        int endSites = 0;
        for (int i = 0; i < file.GetJoints().GetCount(); ++i)
            endSites += file.GetJoints()[i]->endSite ? 1 : 0;
        EXPECT_EQ(file.GetJoints().GetCount() - endSites, real.joints) << real.name;
        EXPECT_EQ(endSites, real.endSites) << real.name;
        EXPECT_EQ(file.GetChannelTotal(), real.channels) << real.name;
        EXPECT_EQ(file.GetFrameCount(), real.frames) << real.name;
        // Both files are imported into the same scene, so each take is named after its file to
        // keep them apart.
        ASSERT_TRUE(file.BuildScene(*manager, *scene, *scene->GetRootNode(), real.name)) << real.name;
        ASSERT_TRUE(file.ReadMotion()) << real.name;
        ZevNode* root = file.GetJoints()[0]->node;
        EXPECT_STREQ(root->GetName(), real.root);
        // The first X of the root is looked up in the active take. It sits in a key if the curve
        // has any and otherwise in the channel value, where the -1 passed along is well outside
        // the tolerance of both expected numbers.
        ZevAnimCurveNode* translation = root->LclTranslation.GetCurveNode(TakeStack());
        ASSERT_TRUE(translation);
        ZevAnimCurve* x = translation->GetCurve(0);
        // Within the constant-key reducer's tolerance, which may merge the
        // first keys.
        if (x && x->KeyGetCount() > 0)
            EXPECT_NEAR(x->KeyGetValue(0), real.firstValue, 0.009) << real.name;
        else
            EXPECT_NEAR(translation->GetChannelValue(0, -1.0f), real.firstValue, 0.009) << real.name;
    }
}

} // namespace
