// The HTR reader and writer plug-ins: import through the registry, the
// written segments, units and rate, and base positions restored from the
// rest pose of a read file.
#include "motion_test_support.h"

#include "scene/formats/motion/zev_htr_plugin.h"
#include "scene/io/zev_io_base.h"
#include "scene/model/zev_pose.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kHtrPluginFile[] = "[Header]\nFileType htr\nDataType HTRS\nFileVersion 1\nNumSegments 3\nNumFrames 2\n"
                              "DataFrameRate 30\nEulerRotationOrder ZYX\nCalibrationUnits mm\n"
                              "RotationUnits Degrees\nGlobalAxisofGravity Y\nBoneLengthAxis Y\nScaleFactor 1\n"
                              "[SegmentNames&Hierarchy]\nHips GLOBAL\nSpine Hips\nHead Spine\n"
                              "[BasePosition]\nHips 0 100 0 0 0 0 50\nSpine 0 50 0 0 0 10 40\n"
                              "Head 0 40 0 0 0 0 20\n"
                              "[Hips]\n1 0 0 0 0 0 0 1\n2 10 0 0 0 0 0 1\n"
                              "[Spine]\n1 0 0 0 0 0 0 1\n2 0 0 0 5 0 0 1\n"
                              "[Head]\n1 0 0 0 0 0 0 1\n2 0 0 0 0 0 0 1\n[EndOfFile]\n";

std::vector<std::string> HtrPluginSection(const std::string& path, const std::string& header)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '[') {
            inside = line == header;
            continue;
        }
        if (inside && !line.empty() && line[0] != '#')
            lines.push_back(line);
    }
    return lines;
}

std::vector<double> HtrPluginNumbers(const std::string& line)
{
    std::istringstream words(line);
    std::string name;
    words >> name;
    std::vector<double> numbers;
    for (double value; words >> value;)
        numbers.push_back(value);
    return numbers;
}

std::string HtrPluginHeaderValue(const std::string& path, const std::string& key)
{
    for (const std::string& line : HtrPluginSection(path, "[Header]")) {
        std::istringstream words(line);
        std::string word, value;
        words >> word >> value;
        if (word == key)
            return value;
    }
    return "";
}

class HtrPluginTest : public MotionTest {
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        ZevDeclareHtrImportOptions(*settings);
    }

    bool ImportHtrThroughRegistry(const std::string& path)
    {
        ZevImporter* importer = ZevImporter::Create(manager, "");
        const bool imported = importer->Initialize(path.c_str(), -1, settings) &&
                              importer->GetImportOptions(0) && importer->Import(scene, false);
        lastError = importer->GetStatus().GetErrorText();
        importer->Destroy();
        return imported;
    }

    // Options as the writer sets them, then the test's own.
    bool WriteHtr(const std::string& path, int frames, double rate, bool fromGlobal)
    {
        HtrFileWriter writer(*manager, 0, status);
        writer.SetIOSettings(settings);
        writer.GetWriteOptions();
        settings->GetExportInfo().SetTimeMode(0, rate);
        settings->SetIntProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", frames);
        settings->SetBoolProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFromGlobalPosition", fromGlobal);
        return writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose();
    }

    std::string lastError;
};

TEST_F(HtrPluginTest, ImportBuildsReferenceTakeAndRestPose)
{
    ASSERT_TRUE(ImportHtrThroughRegistry(WriteMotionFile("walk.htr", kHtrPluginFile))) << lastError;
    ZevNode* reference = scene->FindNodeByName("HTR:reference");
    ASSERT_NE(reference, nullptr);
    EXPECT_NE(scene->FindNodeByName("Spine"), nullptr);
    EXPECT_STREQ(scene->ActiveAnimStackName.Get().Buffer(), "walk");
    bool restPose = false;
    for (int i = 0; i < scene->GetPoseCount(); ++i)
        restPose = restPose || std::string(scene->GetPose(i)->GetName()) == "HTR:reference_RESTPOSE";
    EXPECT_TRUE(restPose);
}

TEST_F(HtrPluginTest, EndLeavesAreNoSegmentsAndValuesAreInMillimetres)
{
    ZevNode* hips = SceneNode("Hips");
    hips->SetFlag0x8(true);
    ZevNode* spine = SceneNode("Spine", hips);
    SceneNode("Spine_End", spine);
    ZevNode* arm = SceneNode("Arm", hips);
    SceneNode("Arm_End", arm);
    arm->LclTranslation.Set(ZevDouble3(1.5, 0.0, 0.0));
    arm->SetRotationOffset(0, ZevVector4(0.0, 2.0, 0.0, 0.0));
    const std::string path = (scratch / "five.htr").string();
    ASSERT_TRUE(WriteHtr(path, 2, 29.97, false)) << status.GetErrorText();
    EXPECT_EQ(HtrPluginHeaderValue(path, "NumSegments"), "3");
    EXPECT_EQ(HtrPluginHeaderValue(path, "NumFrames"), "2");
    // The rate as the scene holds it, not the whole rate nearest it.
    EXPECT_EQ(HtrPluginHeaderValue(path, "DataFrameRate"), "29.97");
    const std::vector<std::string> armFrames = HtrPluginSection(path, "[Arm]");
    ASSERT_EQ(armFrames.size(), 2u);
    EXPECT_EQ(armFrames[0].substr(0, 2), "1\t");
    // The offset that does not move is the base position, not the frames'.
    EXPECT_NEAR(HtrPluginNumbers(armFrames[1])[0], 0.0, 1e-6);
    bool armBase = false;
    for (const std::string& line : HtrPluginSection(path, "[BasePosition]")) {
        if (line.rfind("Arm", 0) == 0) {
            armBase = true;
            EXPECT_NEAR(HtrPluginNumbers(line)[0], 15.0, 1e-6) << line;
            EXPECT_NEAR(HtrPluginNumbers(line)[1], 20.0, 1e-6) << line;
        }
    }
    EXPECT_TRUE(armBase);
    EXPECT_TRUE(HtrPluginSection(path, "[Spine_End]").empty());
}

TEST_F(HtrPluginTest, ReadThenWrittenRestoresTheBasePositions)
{
    ASSERT_TRUE(ImportHtrThroughRegistry(WriteMotionFile("walk.htr", kHtrPluginFile))) << lastError;
    // The reader marked the root it read: it writes again unmarked by hand.
    EXPECT_TRUE(scene->FindNodeByName("Hips")->GetFlag0x8());
    const std::string path = (scratch / "again.htr").string();
    ASSERT_TRUE(WriteHtr(path, 2, 30.0, true)) << status.GetErrorText();
    const std::vector<std::string> bases = HtrPluginSection(path, "[BasePosition]");
    ASSERT_EQ(bases.size(), 3u);
    const std::vector<double> spine = HtrPluginNumbers(bases[1]);
    EXPECT_NEAR(spine[1], 50.0, 1e-3) << bases[1];
    EXPECT_NEAR(spine[5], 10.0, 1e-3) << bases[1];
    const std::vector<std::string> spineFrames = HtrPluginSection(path, "[Spine]");
    ASSERT_EQ(spineFrames.size(), 2u);
    EXPECT_NEAR(HtrPluginNumbers(spineFrames[1])[3], 5.0, 1e-3) << spineFrames[1];
}

} // namespace
