// The ASF and AMC plug-ins through the registry: the skeleton kept between
// the two files, unique take names, the exported frame range and records,
// and the messages of refused scenes.
#include "asf_test_skeleton.h"
#include "motion_test_support.h"

#include "scene/formats/motion/zev_acclaim_plugins.h"
#include "scene/io/zev_io_base.h"
#include "scene/model/zev_take_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string AcclaimPluginFrames(int count)
{
    std::ostringstream text;
    text << ":FULLY-SPECIFIED\n:DEGREES\n";
    for (int f = 1; f <= count; ++f)
        text << f << "\nroot " << f << " 2 3 0 0 0\nthigh " << 10 + f << " 20 30\nfoot 5\n";
    return text.str();
}

std::vector<std::string> AcclaimPluginLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class AcclaimPluginTest : public MotionTest {
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        ZevDeclareAsfImportOptions(*settings);
        ZevDeclareAmcImportOptions(*settings);
        ZevDeclareAsfExportOptions(*settings);
        ZevDeclareAmcExportOptions(*settings);
    }

    // Without the options step: the AMC reader's options reset the import
    // info, which releases a skeleton it owns.
    bool ImportAcclaim(const std::string& path, bool optionsStep = false)
    {
        ZevImporter* importer = ZevImporter::Create(manager, "");
        const bool imported = importer->Initialize(path.c_str(), -1, settings) &&
                              (!optionsStep || importer->GetImportOptions(0)) && importer->Import(scene, false);
        lastError = importer->GetStatus().GetErrorText();
        lastCode = importer->GetStatus().GetCode();
        importer->Destroy();
        return imported;
    }

    // The writer's options, then the test's range.
    bool ExportAcclaim(const std::string& path, double startSeconds, int count)
    {
        ZevExporter* exporter = ZevExporter::Create(manager, "");
        bool exported = exporter->Initialize(path.c_str(), -1, settings) && exporter->GetExportOptions();
        ZevTime start;
        start.SetSeconds(startSeconds);
        settings->SetTimeProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionStart", start);
        settings->SetIntProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", count);
        settings->GetExportInfo().SetTimeMode(0, 30.0);
        settings->SetDoubleProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 30.0);
        exported = exported && exporter->Export(scene, false);
        lastError = exporter->GetStatus().GetErrorText();
        lastCode = exporter->GetStatus().GetCode();
        exporter->Destroy();
        return exported;
    }

    // The direction records own the skeletons they hold.
    void TearDown() override
    {
        settings->GetImportInfo().Reset(0);
        settings->GetExportInfo().Reset(1);
        MotionTest::TearDown();
    }

    std::string lastError;
    int lastCode = 0;
};

TEST_F(AcclaimPluginTest, SkeletonThenMotionGivesReferenceAndUniqueTakes)
{
    const std::string asf = WriteMotionFile("walker.asf", kAsfTestSkeleton);
    const std::string amc = WriteMotionFile("walk.amc", AcclaimPluginFrames(3));
    ASSERT_TRUE(ImportAcclaim(asf)) << lastError;
    ZevNode* reference = scene->FindNodeByName("walker:reference");
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetParent(), scene->GetRootNode());
    ASSERT_NE(scene->FindNodeByName("thigh"), nullptr);
    for (const char* take : {"walk", "walk 1", "walk 2"}) {
        ASSERT_TRUE(ImportAcclaim(amc)) << lastError;
        EXPECT_STREQ(scene->ActiveAnimStackName.Get().Buffer(), take);
    }
    // Every read reuses the one reference node.
    int references = 0;
    for (int i = 0; i < scene->GetRootNode()->GetChildCount(); ++i)
        references += std::string(scene->GetRootNode()->GetChild(i)->GetName()) == "walker:reference";
    EXPECT_EQ(references, 1);
}

// Without a skeleton read before it and none beside it, the motion cannot
// be read, and the message says which file would do.
TEST_F(AcclaimPluginTest, MotionWithoutSkeletonFailsWithCodeOneNamingTheSkeletonFile)
{
    const std::string amc = WriteMotionFile("walk.amc", AcclaimPluginFrames(2));
    EXPECT_FALSE(ImportAcclaim(amc));
    EXPECT_EQ(lastCode, 1);
    EXPECT_NE(lastError.find("walk.asf"), std::string::npos) << lastError;
    EXPECT_FALSE(ImportAcclaim(amc, true));
    EXPECT_EQ(lastCode, 1);
    // The skeleton file of its name beside it is read for it.
    WriteMotionFile("walk.asf", kAsfTestSkeleton);
    ASSERT_TRUE(ImportAcclaim(amc, true)) << lastError;
    EXPECT_NE(scene->FindNodeByName("thigh"), nullptr);
    EXPECT_STREQ(scene->ActiveAnimStackName.Get().Buffer(), "walk");
}

// A motion cut by the file's end keeps its whole frames, says how many it
// announced and read, and its take spans what was read; cut inside its first
// frame, it holds no motion and is refused.
TEST_F(AcclaimPluginTest, ACutMotionKeepsItsWholeFramesAndSaysSo)
{
    WriteMotionFile("walk.asf", kAsfTestSkeleton);
    const std::string whole = ":FRAME-RANGE 1-4\n" + AcclaimPluginFrames(4);
    const std::string amc = WriteMotionFile("walk.amc", whole.substr(0, whole.find("thigh", whole.find("\n3\n")) + 7));
    ASSERT_TRUE(ImportAcclaim(amc, true)) << lastError;
    EXPECT_EQ(lastCode, 0);
    EXPECT_EQ(lastError, "4 frames announced, 2 read");
    EXPECT_EQ(settings->GetIntProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 0), 2);
    const ZevTakeInfo* take = scene->GetTakeInfo(ZevString("walk"));
    ASSERT_NE(take, nullptr);
    ZevTime period;
    settings->GetImportInfo().GetFramePeriod(period);
    EXPECT_EQ(take->mLocalTimeSpan.GetStop().Get() - take->mLocalTimeSpan.GetStart().Get(), period.Get());

    // The whole file says nothing.
    ASSERT_TRUE(ImportAcclaim(WriteMotionFile("walk.amc", whole), true)) << lastError;
    EXPECT_EQ(lastError, "");

    WriteMotionFile("walk.amc", whole.substr(0, whole.find("thigh")));
    EXPECT_FALSE(ImportAcclaim(amc, true));
    EXPECT_EQ(lastCode, 7);
}

// The importer's usual order (open, options, read) for both files: the
// motion's options step keeps the skeleton the ASF import left for it.
TEST_F(AcclaimPluginTest, MotionOptionsStepKeepsTheSkeletonForTheMotion)
{
    ASSERT_TRUE(ImportAcclaim(WriteMotionFile("walker.asf", kAsfTestSkeleton), true)) << lastError;
    ZevIOHeldDocument* skeleton = settings->GetImportInfo().asfDocument;
    ASSERT_NE(skeleton, nullptr);
    ASSERT_TRUE(ImportAcclaim(WriteMotionFile("walk.amc", AcclaimPluginFrames(3)), true)) << lastError;
    EXPECT_EQ(settings->GetImportInfo().asfDocument, skeleton);
    EXPECT_STREQ(scene->ActiveAnimStackName.Get().Buffer(), "walk");
    EXPECT_EQ(settings->GetIntProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 0), 3);
}

TEST_F(AcclaimPluginTest, ExportWritesTheRangeInTheHeaderAndRecordsFromOne)
{
    ASSERT_TRUE(ImportAcclaim(WriteMotionFile("walker.asf", kAsfTestSkeleton))) << lastError;
    ASSERT_TRUE(ImportAcclaim(WriteMotionFile("walk.amc", AcclaimPluginFrames(3)))) << lastError;
    // The reader marked the root it read: it writes again unmarked by hand.
    EXPECT_TRUE(scene->FindNodeByName("root")->GetFlag0x8());
    ASSERT_TRUE(ExportAcclaim((scratch / "out.asf").string(), 0.0, 0)) << lastError;
    const std::string amc = (scratch / "out.amc").string();
    settings->SetBoolProp("Export|AdvOptGrp|FileFormat|Acclaim_AMC|MotionFrameRange", true);
    // No options step: the AMC writer's options reset the export info,
    // which releases the skeleton the ASF export left there.
    ZevExporter* exporter = ZevExporter::Create(manager, "");
    ASSERT_TRUE(exporter->Initialize(amc.c_str(), -1, settings));
    ZevTime start;
    start.SetSeconds(1.0);
    settings->SetTimeProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionStart", start);
    settings->SetIntProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 10);
    settings->SetBoolProp("Export|AdvOptGrp|FileFormat|Acclaim_AMC|MotionFrameRange", true);
    settings->GetExportInfo().SetTimeMode(0, 30.0);
    settings->SetDoubleProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 30.0);
    ASSERT_TRUE(exporter->Export(scene, false)) << exporter->GetStatus().GetErrorText();
    exporter->Destroy();
    const std::vector<std::string> lines = AcclaimPluginLines(amc);
    bool range = false;
    std::vector<std::string> records;
    for (const std::string& line : lines) {
        range = range || line == ":FRAME-RANGE 30-39";
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
            records.push_back(line);
    }
    EXPECT_TRUE(range);
    ASSERT_EQ(records.size(), 10u);
    EXPECT_EQ(records.front(), "1");
    EXPECT_EQ(records.back(), "10");
}

TEST_F(AcclaimPluginTest, FirstFrameRoundsAtTheHalf)
{
    EXPECT_EQ(AmcFileWriter::NearestInteger(2.5), 3.0);
    EXPECT_EQ(AmcFileWriter::NearestInteger(2.49), 2.0);
    EXPECT_EQ(AmcFileWriter::NearestInteger(-0.5), 0.0);
}

TEST_F(AcclaimPluginTest, RefusedScenes)
{
    // Motion export without a skeleton export before it writes the
    // skeleton beside it.
    ZevNode* top = SceneNode("top");
    top->SetFlag0x8(true);
    SceneNode("child", top);
    EXPECT_TRUE(ExportAcclaim((scratch / "alone.amc").string(), 0.0, 1)) << lastError;
    EXPECT_TRUE(std::filesystem::exists(scratch / "alone.asf"));
    // A nested "root" is refused; a top node called "root" is not.
    ZevNode* nested = SceneNode("root", top->GetChild(0));
    EXPECT_FALSE(ExportAcclaim((scratch / "nested.asf").string(), 0.0, 0));
    EXPECT_EQ(lastError, "Model name \"root\" is only allowed for the ASF root node");
    // The motion that would write that skeleton beside it is refused too,
    // and leaves neither file.
    EXPECT_FALSE(ExportAcclaim((scratch / "nested.amc").string(), 0.0, 1));
    EXPECT_EQ(lastError, "Model name \"root\" is only allowed for the ASF root node");
    EXPECT_FALSE(std::filesystem::exists(scratch / "nested.amc"));
    EXPECT_FALSE(std::filesystem::exists(scratch / "nested.asf"));
    nested->SetName("leaf");
    top->SetName("root");
    EXPECT_TRUE(ExportAcclaim((scratch / "top.asf").string(), 0.0, 0)) << lastError;
    top->SetName("a b");
    EXPECT_FALSE(ExportAcclaim((scratch / "spaces.asf").string(), 0.0, 0));
    EXPECT_EQ(lastError, "Spaces are not allowed in ASF node names");
}

} // namespace
