// Acclaim motion: the header pass, the keying pass against a read skeleton
// (curves, reduction, the frame range), attaching to the skeleton's nodes,
// and frames written back from a bound skeleton.
#include "asf_test_skeleton.h"
#include "motion_test_support.h"

#include "scene/animation/zev_anim_curve_node.h"
#include "scene/formats/motion/zev_amc_file.h"
#include "scene/formats/motion/zev_asf_document.h"
#include "scene/formats/motion/zev_asf_file.h"
#include "scene/formats/motion/zev_skeleton_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The test skeleton with its root at the origin.
std::string AmcTestSkeleton()
{
    std::string text = kAsfTestSkeleton;
    const std::string from = "position 1 2 3";
    text.replace(text.find(from), from.size(), "position 0 0 0");
    return text;
}

// One block per frame; the root and thigh move, the foot holds still.
std::string AmcFrames(int first, int count, const char* foot = "foot 5\n")
{
    std::ostringstream text;
    for (int f = first; f < first + count; ++f) {
        text << f << "\nroot " << f << " 2 3 0 0 " << f * 0.5 << "\nthigh " << 10 + f << " 20 30\n" << foot;
    }
    return text.str();
}

std::vector<std::string> AmcLinesOf(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<double> AmcNumbersOf(const std::string& line)
{
    std::istringstream in(line.substr(line.find(' ')));
    std::vector<double> numbers;
    for (double value; in >> value;)
        numbers.push_back(value);
    return numbers;
}

class AmcTest : public MotionTest {
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        document = ZevAsfDocument::Create();
        const std::string path = WriteMotionFile("skeleton.asf", AmcTestSkeleton());
        ZevAsfFile file(false);
        ASSERT_TRUE(file.Open(path.c_str(), "r"));
        ASSERT_TRUE(file.Read(*document, true, false, false));
    }

    void TearDown() override
    {
        document->DestroyAndFree();
        MotionTest::TearDown();
    }

    // Header pass, then keying pass, as the reader plug-in runs them.
    // Into the file given, when one is, so its counts can be looked at.
    bool ReadAmc(const std::string& text, bool headerPass = true, ZevAmcFile* into = nullptr)
    {
        const std::string path = WriteMotionFile("motion.amc", text);
        ZevAmcFile own;
        ZevAmcFile& file = into ? *into : own;
        AsfTestMessages::Listen(file);
        file.SetIOSettings(settings);
        if (!file.Open(path.c_str(), "r"))
            return false;
        if (headerPass && !file.ReadOptions())
            return false;
        return file.Read(*scene, *document, false, false);
    }

    ZevAsfSegment* Segment(const char* name) { return document->GetRoot()->FindSegment(name); }

    ZevAsfDocument* document = nullptr;
};

TEST_F(AmcTest, FirstFrameIndexedFilesAreRefusedInBothPasses)
{
    const std::string text = ":FORMAT FIRSTFRAME-INDEXED\n" + AmcFrames(1, 3);
    EXPECT_FALSE(ReadAmc(text));
    EXPECT_TRUE(AsfTestMessages::Saw(AsfTestMessages::Errors(), "Unsupported DOF line format"));
    EXPECT_FALSE(ReadAmc(text, false));
    EXPECT_TRUE(AsfTestMessages::Saw(AsfTestMessages::Errors(), "Unsupported DOF line format"));
}

// The range announces frames; the frames present are keyed, and the count
// announced stays for the plug-in to say the difference.
TEST_F(AmcTest, TheFramesPresentAreKeyedWhateverTheRangeAnnounces)
{
    ZevAmcFile file(false);
    ASSERT_TRUE(ReadAmc(":SAMPLES-PER-SECOND 120\n:FRAME-RANGE 1-100\n:DEGREES\n" + AmcFrames(1, 120), true, &file));
    EXPECT_EQ(settings->GetIntProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 0), 120);
    EXPECT_EQ(file.GetAnnouncedFrames(), 100);
    EXPECT_EQ(file.GetFramesRead(), 120);
    ZevTime period;
    settings->GetImportInfo().GetFramePeriod(period);
    EXPECT_NEAR(period.GetSeconds(), 1.0 / 120.0, 1e-9);
    ZevAnimCurve* tx = Segment("root")->curves[ZevAsfSegment::eCurveTx];
    ASSERT_NE(tx, nullptr);
    EXPECT_EQ(tx->KeyGetCount(), 120);
    // Frame 1 one period after time 0: the range's start.
    EXPECT_EQ(tx->KeyGetTime(0).Get(), period.Get());
    EXPECT_EQ(tx->KeyGetTime(119).Get(), period.Get() * 120);
    EXPECT_NEAR(tx->KeyGetValue(1), 2 * 2.54 / 0.5, 1e-4);
}

TEST_F(AmcTest, RotationsComposeInDofOrder)
{
    ASSERT_TRUE(ReadAmc(AmcFrames(1, 3)));
    ZevAsfSegment* thigh = Segment("thigh");
    ASSERT_NE(thigh->curves[ZevAsfSegment::eCurveRx], nullptr);
    EXPECT_NEAR(thigh->curves[ZevAsfSegment::eCurveRx]->KeyGetValue(1), 12.0, 1e-4);
    // y and z hold still: their values went to the base.
    EXPECT_EQ(thigh->curves[ZevAsfSegment::eCurveRy], nullptr);
    EXPECT_NEAR(thigh->baseRotation[1], 20.0, 1e-4);
    EXPECT_NEAR(thigh->baseRotation[2], 30.0, 1e-4);
    // The thigh has no translation dofs: no translation curves.
    EXPECT_EQ(thigh->curves[ZevAsfSegment::eCurveTx], nullptr);
}

TEST_F(AmcTest, ConstantSegmentsEndWithoutCurvesAndKeepTheValue)
{
    ASSERT_TRUE(ReadAmc(AmcFrames(1, 5)));
    ZevAsfSegment* foot = Segment("foot");
    for (int i = 0; i < ZevAsfSegment::eCurveCount; ++i)
        EXPECT_EQ(foot->curves[i], nullptr) << i;
    EXPECT_NEAR(foot->baseRotation[0], 5.0, 1e-5);
    // The root's y and z stay too, its x moves.
    ZevAsfSegment* root = document->GetRoot();
    EXPECT_NE(root->curves[ZevAsfSegment::eCurveTx], nullptr);
    EXPECT_EQ(root->curves[ZevAsfSegment::eCurveTy], nullptr);
    EXPECT_NEAR(root->baseTranslation[1], 2 * 2.54 / 0.5, 1e-4);
}

TEST_F(AmcTest, BadFramesFailTheImport)
{
    const struct {
        const char* what;
        std::string text;
        const char* error;
    } cases[] = {
        {"two roots", "1\nroot 0 0 0 0 0 0\nroot 1 1 1 1 1 1\n", "Unknown bone name (root)"},
        {"unknown bone", AmcFrames(1, 2) + "3\nknee 4\n", "Unknown bone name (knee)"},
        {"lines before a frame", "thigh 1 2 3\n", "Unknown keyword"},
        {"keyword without a line after it", ":DEGREES", "Unexpected end of file"},
    };
    for (const auto& bad : cases) {
        EXPECT_FALSE(ReadAmc(bad.text, false)) << bad.what;
        EXPECT_TRUE(AsfTestMessages::Saw(AsfTestMessages::Errors(), bad.error)) << bad.what;
        // The curves are finished on every path.
        for (int i = 0; i < ZevAsfSegment::eCurveCount; ++i) {
            ZevAnimCurve* curve = document->GetRoot()->curves[i];
            EXPECT_TRUE(!curve || curve->KeyGetCount() >= 1) << bad.what;
        }
    }
}

// A frame the file's end cut off is left out whole, so no cut value is
// keyed: its last line short of its values or stopping inside a number, or
// segments of a fully specified frame missing, or a line without its line
// feed where the range announces more frames. The header pass still counts
// the frames the range announces.
TEST_F(AmcTest, AFrameTheFileCutsOffIsLeftOut)
{
    const std::string header = ":FRAME-RANGE 1-4\n:FULLY-SPECIFIED\n:DEGREES\n";
    const std::string whole = header + AmcFrames(1, 4, "foot 1.103476575e-32\n");
    const size_t frame3 = whole.find("\n3\n") + 1;
    const size_t thigh3 = whole.find("thigh", frame3);
    const size_t foot2 = whole.find("foot", whole.find("\n2\n"));
    const struct {
        const char* what;
        size_t cut;
        int read;
    } cases[] = {
        {"whole", whole.size(), 4},
        {"whole without its last line feed", whole.size() - 1, 4},
        {"after frame 3", whole.find("\n4\n") + 1, 3},
        {"inside frame 3's thigh values", thigh3 + 8, 2},
        {"frame 3 without its thigh and foot", thigh3, 2},
        {"frame 3 without its foot", whole.find("foot", frame3), 2},
        {"inside frame 3's foot's name", whole.find("foot", frame3) + 2, 2},
        {"inside frame 2's last number", whole.find('\n', foot2) - 1, 1},
        {"inside frame 2's exponent", whole.find('\n', foot2) - 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = WriteMotionFile("cut.amc", whole.substr(0, c.cut));
        ZevAmcFile file(false);
        file.SetIOSettings(settings);
        ASSERT_TRUE(file.Open(path.c_str(), "r"));
        ASSERT_TRUE(file.ReadOptions());
        ASSERT_TRUE(file.Read(*scene, *document, false, false));
        EXPECT_EQ(file.GetAnnouncedFrames(), 4);
        EXPECT_EQ(file.GetFramesRead(), c.read);
        // The root's x moves every frame: one key per frame read.
        ZevAnimCurve* tx = Segment("root")->curves[ZevAsfSegment::eCurveTx];
        if (c.read > 1) {
            ASSERT_NE(tx, nullptr);
            EXPECT_EQ(tx->KeyGetCount(), c.read);
        } else {
            EXPECT_EQ(tx, nullptr);
        }
    }
}

TEST_F(AmcTest, ImportedCurvesReplaceTheNodesCurves)
{
    ZevNode* root = document->CreateNodes(*scene, "", false, false, false);
    ASSERT_NE(root, nullptr);
    scene->GetRootNode()->AddChild(root);
    ZevAnimStack* stack = ZevPrepareMotionTake(*scene, "Take 001");
    ASSERT_NE(stack, nullptr);
    ASSERT_TRUE(ReadAmc(AmcFrames(1, 4)));
    ZevAnimCurve* keyed = Segment("thigh")->curves[ZevAsfSegment::eCurveRx];
    ASSERT_NE(keyed, nullptr);
    document->MergeIntoScene(*scene, *scene->GetRootNode(), "Take 001", false, false, false);
    // Matched, not made again.
    EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 1);
    ZevNode* thigh = root->FindChild("thigh", true);
    ASSERT_NE(thigh, nullptr);
    ZevAnimCurveNode* curveNode = thigh->LclRotation.GetCurveNode(stack, false);
    ASSERT_NE(curveNode, nullptr);
    EXPECT_EQ(curveNode->GetCurve(0u), keyed);
    EXPECT_EQ(Segment("thigh")->curves[ZevAsfSegment::eCurveRx], nullptr);
    ZevNode* foot = root->FindChild("foot", true);
    ASSERT_NE(foot, nullptr);
    EXPECT_NEAR(foot->LclRotation.Get()[0], 5.0, 1e-5);
}

TEST_F(AmcTest, WrittenFramesReadBackTheirValues)
{
    ZevNode* root = document->CreateNodes(*scene, "", false, false, false);
    scene->GetRootNode()->AddChild(root);
    ZevPrepareMotionTake(*scene, "Take 001");
    ASSERT_TRUE(ReadAmc(AmcFrames(1, 4)));
    document->MergeIntoScene(*scene, *scene->GetRootNode(), "Take 001", false, false, false);
    document->BindToScene(*root);

    ZevTime period;
    settings->GetImportInfo().GetFramePeriod(period);
    const std::string path = (scratch / "written.amc").string();
    {
        ZevAmcFile file;
        ASSERT_TRUE(file.Open(path.c_str(), "w"));
        file.WriteHeader(*document, true, 30.0, false, 0, 0);
        file.WriteFrame(*document, ZevTime(period.Get() * 2), 7, nullptr);
    }
    const std::vector<std::string> lines = AmcLinesOf(path);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], ":SAMPLES-PER-SECOND 30");
    EXPECT_EQ(lines[3], "7");
    // The root's six dofs, the thigh's three, the foot's one.
    ASSERT_EQ(lines[4].rfind("root  ", 0), 0u) << lines[4];
    const std::vector<double> rootValues = AmcNumbersOf(lines[4]);
    const std::vector<double> thighValues = AmcNumbersOf(lines[5]);
    ASSERT_EQ(rootValues.size(), 6u);
    ASSERT_EQ(thighValues.size(), 3u);
    // The foot never moved: no curves, yet its pose is written, not 0.
    const std::vector<double> footValues = AmcNumbersOf(lines[6]);
    ASSERT_EQ(footValues.size(), 1u);
    EXPECT_NEAR(footValues[0], 5.0, 1e-4);
    // Frame 3 of the file, written back.
    const double rootExpected[6] = {3.0, 2.0, 3.0, 0.0, 0.0, 1.5};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(rootValues[i], rootExpected[i], 1e-4) << i;
    const double thighExpected[3] = {13.0, 20.0, 30.0};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(thighValues[i], thighExpected[i], 1e-4) << i;
}

} // namespace
