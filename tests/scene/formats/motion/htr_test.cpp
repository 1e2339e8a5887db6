// HTR files: header keys, hierarchy and base positions, the writers, and
// the import into limb nodes, keys relative to the base and the rest pose.
#include "motion_test_support.h"

#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_limits_utilities.h"
#include "scene/formats/motion/zev_htr_file.h"
#include "scene/model/zev_pose.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string HtrHeader(const std::string& extra, int segments = 3, int frames = 2)
{
    return "# comment line\n[Header]\nFileType htr DataType HTRS\nFileVersion 1\nNumSegments " +
           std::to_string(segments) + "\nNumFrames " + std::to_string(frames) +
           "\nDataFrameRate 30\nEulerRotationOrder ZYX\nCalibrationUnits cm\n" + extra;
}

const char kHtrHierarchy[] = "[SegmentNames&Hierarchy]\nHips GLOBAL\nSpine Hips\nHead Spine\n";

const char kHtrBase[] = "[BasePosition]\nHips 0 10 0 0 0 0 5\nSpine 0 5 0 0 0 0 4\nHead 0 4 0 0 0 0 2\n";

std::string HtrFrames(int frames)
{
    std::string text;
    for (const char* name : {"Head", "Hips", "Spine"}) {
        text += std::string("[") + name + "]\n";
        for (int j = 0; j < frames; ++j)
            text += std::to_string(j + 1) + " 0 0 " + std::to_string(j) + " 0 0 0 1\n";
    }
    return text + "[EndOfFile]\n";
}

class HtrTest : public MotionTest {
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        ZevDeclareHtrImportOptions(*settings);
    }

    bool ReadHtrStructure(const std::string& text, ZevHtrFile& file)
    {
        const std::string path = WriteMotionFile("test.htr", text);
        file.SetIOSettings(settings);
        return file.Open(path.c_str(), "r") && file.ReadStructure();
    }

    bool ImportHtr(const std::string& text, ZevHtrFile& file)
    {
        const std::string path = WriteMotionFile("test.htr", text);
        file.SetIOSettings(settings);
        return file.Open(path.c_str(), "r") && file.ReadOptions() && file.ReadStructure() &&
               file.BuildScene(*manager, *scene, *scene->GetRootNode(), "Take 001") &&
               file.ReadFrames(*scene->GetRootNode());
    }

    ZevAnimCurve* Curve(ZevNode* node, ZevProperty& property, unsigned int channel)
    {
        ZevAnimStack* stack = static_cast<ZevAnimStack*>(scene->GetRootProperty().FindSrcObject(
            ZevCriteria::ObjectType(ZevAnimStack::ClassId), scene->ActiveAnimStackName.Get().Buffer()));
        ZevAnimCurveNode* curveNode = stack ? property.GetCurveNode(stack) : nullptr;
        (void)node;
        return curveNode ? curveNode->GetCurve(channel) : nullptr;
    }
};

TEST_F(HtrTest, HeaderSetsUnitsOrderAndTypes)
{
    ZevHtrFile file;
    ASSERT_TRUE(ReadHtrStructure(HtrHeader("RotationUnits Radians\nScaleFactor 2\nEulerRotationOrder XYZ\n", 1) +
                                     "[SegmentNames&Hierarchy]\nHips GLOBAL\n"
                                     "[BasePosition]\nHips 10 0 0 1.5707963 0 0 8\n",
                                 file));
    EXPECT_EQ(file.GetFileType(), 0);
    EXPECT_EQ(file.GetDataType(), 0);
    EXPECT_EQ(file.GetRotationOrder(), 5);
    EXPECT_EQ(file.GetFrameRate(), 30);
    ASSERT_EQ(file.GetSegments().GetCount(), 1);
    const ZevHtrSegment& hips = *file.GetSegments()[0];
    // cm with scale factor 2: 10 reads as 5 centimetres.
    EXPECT_DOUBLE_EQ(hips.baseTranslation[0], 5.0);
    EXPECT_DOUBLE_EQ(hips.boneLength, 4.0);
    EXPECT_NEAR(hips.baseRotation.GetRotation()[0], 90.0, 1e-5);
    EXPECT_EQ(settings->GetIntProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 0), 2);
}

TEST_F(HtrTest, OptionsComeFromTheHeaderAlone)
{
    settings->SetBoolProp("Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionCreateReferenceNode", false);
    const std::string path = WriteMotionFile("options.htr", HtrHeader("", 3, 42) + kHtrHierarchy);
    ZevHtrFile file;
    file.SetIOSettings(settings);
    ASSERT_TRUE(file.Open(path.c_str(), "r"));
    ASSERT_TRUE(file.ReadOptions());
    EXPECT_EQ(settings->GetIntProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 0), 42);
    EXPECT_TRUE(settings->GetBoolProp("Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionCreateReferenceNode",
                                      false));
}

TEST_F(HtrTest, BadStructuresAreRefused)
{
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"hierarchy before header", std::string(kHtrHierarchy) + HtrHeader("") + kHtrBase},
        {"segment count", HtrHeader("") + "[SegmentNames&Hierarchy]\nHips GLOBAL\nSpine Hips\n" + kHtrBase},
        {"no hierarchy", HtrHeader("") + kHtrBase},
        {"base order", HtrHeader("") + kHtrHierarchy +
                           "[BasePosition]\nSpine 0 5 0 0 0 0 4\nHips 0 10 0 0 0 0 5\nHead 0 4 0 0 0 0 2\n"},
        {"short base line", HtrHeader("") + kHtrHierarchy + "[BasePosition]\nHips 0 10 0 0 0\n"},
        {"end of file", HtrHeader("") + kHtrHierarchy + "[EndOfFile]\n"},
        {"unknown data type", HtrHeader("DataType GTR\n") + kHtrHierarchy + kHtrBase},
        {"scale factor zero", HtrHeader("ScaleFactor 0\n") + kHtrHierarchy + kHtrBase},
    };
    for (const auto& bad : cases) {
        ZevHtrFile file;
        EXPECT_FALSE(ReadHtrStructure(bad.text, file)) << bad.what;
    }
}

TEST_F(HtrTest, ImportBuildsTheChainWithAnEndNodeAtTheBoneLengthAlongTheBoneAxis)
{
    ZevHtrFile file;
    ASSERT_TRUE(ImportHtr(HtrHeader("") + kHtrHierarchy + kHtrBase + HtrFrames(2), file));
    ZevNode* hips = scene->FindNodeByName("Hips");
    ZevNode* spine = scene->FindNodeByName("Spine");
    ZevNode* head = scene->FindNodeByName("Head");
    ZevNode* end = scene->FindNodeByName("Head_End");
    ASSERT_TRUE(hips && spine && head && end);
    EXPECT_EQ(hips->GetParent(), scene->GetRootNode());
    EXPECT_EQ(spine->GetParent(), hips);
    EXPECT_EQ(end->GetParent(), head);
    // The file's bone length (2) along the bone length axis.
    EXPECT_EQ(end->LclTranslation.Get()[1], 2.0);
    EXPECT_EQ(end->LclTranslation.Get()[0], 0.0);
    // The base translation went into the rotation offset; keys are relative.
    EXPECT_EQ(hips->GetRotationOffset(0)[1], 10.0);
    ZevAnimCurve* z = Curve(hips, hips->LclTranslation, 2);
    ASSERT_TRUE(z);
    ASSERT_EQ(z->KeyGetCount(), 2);
    EXPECT_FLOAT_EQ(z->KeyGetValue(1), 1.0f);
    ZevAnimCurveNode* y = hips->LclTranslation.GetCurveNode(
        static_cast<ZevAnimStack*>(scene->GetRootProperty().FindSrcObject(
            ZevCriteria::ObjectType(ZevAnimStack::ClassId), "Take 001")));
    ASSERT_TRUE(y);
    EXPECT_EQ(y->GetChannelValue(1, -1.0f), 0.0f);

    ASSERT_TRUE(file.CreateRestPose(*manager, *scene, "HTR:reference"));
    ZevPose* pose = ZevHtrFile::FindRestPose(*scene, "HTR:reference");
    ASSERT_TRUE(pose);
    EXPECT_STREQ(pose->GetName(), "HTR:reference_RESTPOSE");
    EXPECT_EQ(ZevHtrFile::FindRestPose(*scene, "HTR"), nullptr);
}

TEST_F(HtrTest, BaseInTranslationWhenTheOffsetOptionIsOff)
{
    settings->SetBoolProp("Import|AdvOptGrp|FileFormat|MotionAnalysis_HTR|MotionBaseTInOffset", false);
    ZevHtrFile file;
    ASSERT_TRUE(ImportHtr(HtrHeader("") + kHtrHierarchy + kHtrBase + HtrFrames(2), file));
    ZevNode* hips = scene->FindNodeByName("Hips");
    ZevAnimCurve* y = Curve(hips, hips->LclTranslation, 1);
    if (y && y->KeyGetCount() > 0)
        EXPECT_FLOAT_EQ(y->KeyGetValue(0), 10.0f);
    else
        EXPECT_EQ(hips->LclTranslation.GetCurveNode(static_cast<ZevAnimStack*>(scene->GetRootProperty().FindSrcObject(
                                                        ZevCriteria::ObjectType(ZevAnimStack::ClassId), "Take 001")))
                      ->GetChannelValue(1, -1.0f),
                  10.0f);
}

TEST_F(HtrTest, BadHierarchiesAndFramesFailTheImport)
{
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"two roots", HtrHeader("") + "[SegmentNames&Hierarchy]\nHips GLOBAL\nSpine GLOBAL\nHead Spine\n" +
                          kHtrBase + HtrFrames(2)},
        {"cycle", HtrHeader("") + "[SegmentNames&Hierarchy]\nHips GLOBAL\nSpine Head\nHead Spine\n" + kHtrBase +
                      HtrFrames(2)},
        {"seven numbers", HtrHeader("", 3, 1) + kHtrHierarchy + kHtrBase +
                              "[Head]\n1 0 0 0 0 0 0\n[Hips]\n1 0 0 0 0 0 0 1\n[Spine]\n1 0 0 0 0 0 0 1\n"},
        {"unknown block", HtrHeader("", 3, 1) + kHtrHierarchy + kHtrBase + "[Neck]\n1 0 0 0 0 0 0 1\n"},
        {"missing block", HtrHeader("", 3, 1) + kHtrHierarchy + kHtrBase + "[Head]\n1 0 0 0 0 0 0 1\n"},
        {"huge frame count", HtrHeader("", 3, 2000000000) + kHtrHierarchy + kHtrBase + HtrFrames(2)},
    };
    for (const auto& bad : cases) {
        ZevHtrFile file;
        EXPECT_FALSE(ImportHtr(bad.text, file)) << bad.what;
    }
}

TEST_F(HtrTest, ParentListedLaterIsAttachedOnceItExists)
{
    ZevHtrFile file;
    ASSERT_TRUE(ImportHtr(HtrHeader("") + "[SegmentNames&Hierarchy]\nHead Spine\nSpine Hips\nHips GLOBAL\n" +
                              "[BasePosition]\nHead 0 4 0 0 0 0 2\nSpine 0 5 0 0 0 0 4\nHips 0 10 0 0 0 0 5\n" +
                              HtrFrames(2),
                          file));
    EXPECT_EQ(scene->FindNodeByName("Head")->GetParent(), scene->FindNodeByName("Spine"));
    EXPECT_EQ(scene->FindNodeByName("Hips")->GetParent(), scene->GetRootNode());
}

TEST_F(HtrTest, FrameCountOptionSkipsTheRestOfEachBlock)
{
    const std::string path = WriteMotionFile("skip.htr", HtrHeader("", 3, 100) + kHtrHierarchy + kHtrBase +
                                                             HtrFrames(100));
    ZevHtrFile file;
    file.SetIOSettings(settings);
    ASSERT_TRUE(file.Open(path.c_str(), "r") && file.ReadOptions() && file.ReadStructure());
    settings->SetIntProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 5);
    ASSERT_TRUE(file.BuildScene(*manager, *scene, *scene->GetRootNode(), "Take 001"));
    ASSERT_TRUE(file.ReadFrames(*scene->GetRootNode()));
    ZevNode* spine = scene->FindNodeByName("Spine");
    EXPECT_EQ(Curve(spine, spine->LclTranslation, 2)->KeyGetCount(), 5);
}

TEST_F(HtrTest, WrittenFileReadsBack)
{
    const std::string path = (scratch / "written.htr").string();
    {
        ZevHtrFile file;
        ASSERT_TRUE(file.Open(path.c_str(), "w"));
        file.WriteHeader(2, 3, 60);
        file.WriteHierarchyHeader();
        file.WriteHierarchyLine("Hips", nullptr);
        file.WriteHierarchyLine("Spine", "Hips");
        file.WriteBasePositionHeader();
        file.WriteBasePosition("Hips", ZevVector4(10.0, 20.0, 30.0, 0.0), ZevVector4(0.0, 0.0, 0.0, 0.0), 50.0);
        file.WriteBasePosition("Spine", ZevVector4(0.0, 40.0, 0.0, 0.0), ZevVector4(0.0, 0.0, 30.0, 0.0), 20.0);
        for (const char* name : {"Hips", "Spine"}) {
            file.WriteFrameBlockHeader(name);
            for (int j = 0; j < 3; ++j)
                file.WriteFrameLine(j + 1, ZevVector4(j, 0.0, 0.0, 0.0), ZevVector4(0.0, 10.0 * j, 0.0, 0.0));
        }
        file.WriteEndOfFile();
        file.Close();
    }
    ZevHtrFile file;
    file.SetIOSettings(settings);
    ASSERT_TRUE(file.Open(path.c_str(), "r"));
    ASSERT_TRUE(file.ReadOptions());
    ASSERT_TRUE(file.ReadStructure());
    EXPECT_EQ(file.GetSegmentCount(), 2);
    EXPECT_EQ(file.GetFrameCount(), 3);
    EXPECT_EQ(file.GetFrameRate(), 60);
    ASSERT_EQ(file.GetSegments().GetCount(), 2);
    EXPECT_STREQ(file.GetSegments()[1]->name.Buffer(), "Spine");
    EXPECT_STREQ(file.GetSegments()[1]->parentName, "Hips");
    // Written in millimetres: 40 reads as 4 centimetres.
    EXPECT_DOUBLE_EQ(file.GetSegments()[1]->baseTranslation[1], 4.0);
    EXPECT_NEAR(file.GetSegments()[1]->baseRotation.GetRotation()[2], 30.0, 1e-9);
    ASSERT_TRUE(file.BuildScene(*manager, *scene, *scene->GetRootNode(), "Take 001"));
    ASSERT_TRUE(file.ReadFrames(*scene->GetRootNode()));
    ZevNode* spine = scene->FindNodeByName("Spine");
    ZevAnimCurve* y = Curve(spine, spine->LclRotation, 1);
    ASSERT_TRUE(y && y->KeyGetCount() == 3);
    EXPECT_NEAR(y->KeyGetValue(2), 20.0f, 1e-4);
}

} // namespace
