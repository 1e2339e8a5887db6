// The marker plug-ins through the registry: real files, the MCD/AOA pair,
// the option adjustments and the C3D frame-range check.
#include "motion_test_support.h"

#include "scene/formats/motion/zev_c3d_value.h"
#include "scene/formats/motion/zev_marker_plugins.h"
#include "scene/io/zev_io_base.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string MarkerPluginDataFile(const char* name) { return std::string(TEST_SOURCE_DIR) + "/data/" + name; }

// Runs markers through the registry's importer as a caller would, from a path alone. Scene and
// settings belong to the fixture and outlive each import, so nodes and option values left by one
// import are still there for the next unless a test clears them.
class MarkerPluginTest : public MotionTest {
protected:
    // Each step runs only if the one before it succeeded, so a file refused by Initialize or by
    // the options step never reaches Import and leaves the scene to its earlier contents.
    bool ImportMarkersThroughRegistry(const std::string& path)
    {
        ZevImporter* importer = ZevImporter::Create(manager, "");
        const bool imported = importer->Initialize(path.c_str(), -1, settings) &&
                              importer->GetImportOptions(0) && importer->Import(scene, false);
        // Taken before Destroy, since the text is read from the importer's own status; the
        // std::string keeps a copy that outlives it.
        lastError = importer->GetStatus().GetErrorText();
        importer->Destroy();
        return imported;
    }

    bool ExportMarkersThroughRegistry(const std::string& path)
    {
        ZevExporter* exporter = ZevExporter::Create(manager, "");
        const bool exported = exporter->Initialize(path.c_str(), -1, settings) && exporter->Export(scene, false);
        lastError = exporter->GetStatus().GetErrorText();
        exporter->Destroy();
        return exported;
    }

    ZevNode* MarkerGroup(const char* name) { return scene->FindNodeByName(name); }

    // Overwritten by every call, successful ones too, so it describes only the latest one and
    // belongs in the message of the assertion on that call.
    std::string lastError;
};

TEST_F(MarkerPluginTest, RealFilesImportThroughTheRegistry)
{
    // The frame count is checked twice per file: as the number of X keys on the last marker and as
    // the count the reader leaves in the import settings.
    const struct {
        const char* name;
        const char* group;
        int markers;
        int frames;
        const char* lastMarker;
    } files[] = {
        {"exampleFormat.trc", "TRC:optical", 3, 5, "marker3"},
        {"std_walking5_markers.trc", "TRC:optical", 40, 112, "RKJC"},
        {"walking5.c3d", "C3D:optical", 40, 1103, "LTH3"},
    };
    for (const auto& file : files) {
        // Both TRC files produce a group named "TRC:optical". Without clearing, the lookup for the
        // second file could find the group of the first.
        scene->Clear();
        ASSERT_TRUE(ImportMarkersThroughRegistry(MarkerPluginDataFile(file.name))) << file.name << ": " << lastError;
        ZevNode* group = MarkerGroup(file.group);
        ASSERT_NE(group, nullptr) << file.name;
        EXPECT_EQ(group->GetChildCount(), file.markers) << file.name;
        ZevNode* marker = ImportedMarker(file.group, file.lastMarker);
        ASSERT_NE(marker, nullptr) << file.name;
        ASSERT_NE(TranslationCurve(marker, "X"), nullptr);
        EXPECT_EQ(TranslationCurve(marker, "X")->KeyGetCount(), file.frames) << file.name;
        // The settings are shared by all three imports, so the count must be replaced each time
        // (5, then 112, then 1103). A missing property reads as 0 and fails.
        EXPECT_EQ(settings->GetIntProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 0), file.frames);
    }
}

TEST_F(MarkerPluginTest, McdAndAoaShareTheDocumentAndDifferInNames)
{
    // One text serves both files, and the importer is given no format but -1, so only the file
    // name can lead to the different group names.
    const std::string text = "frames = 2 markers = 1 Hz = 30\n1 2 3\n4 5 6\n";
    ASSERT_TRUE(ImportMarkersThroughRegistry(WriteMotionFile("a.mcd", text))) << lastError;
    ASSERT_TRUE(ImportMarkersThroughRegistry(WriteMotionFile("b.aoa", text))) << lastError;
    // Looked up after both imports with no clearing in between: the second import must leave the
    // group of the first in place.
    EXPECT_NE(MarkerGroup("MCD:optical"), nullptr);
    EXPECT_NE(MarkerGroup("AOA:optical"), nullptr);
}

// The writers run in sequence on the same settings. MCD must leave the global position option on,
// and that surviving true is what TRC then has to turn off, so the order matters.
TEST_F(MarkerPluginTest, WriteOptionsOfEachWriter)
{
    const char* global = "Export|AdvOptGrp|FileFormat|Motion_Base|MotionFromGlobalPosition";
    settings->SetBoolProp(global, true);
    McdAoaFileWriter mcd(*manager, 0, status, true);
    mcd.SetIOSettings(settings);
    EXPECT_TRUE(mcd.GetWriteOptions());
    // The fallback is the opposite of the expected value here and in the two checks below, so a
    // property that is absent cannot pass.
    EXPECT_TRUE(settings->GetBoolProp(global, false));
    TrcFileWriter trc(*manager, 0, status);
    trc.SetIOSettings(settings);
    trc.GetWriteOptions();
    EXPECT_FALSE(settings->GetBoolProp(global, true));
    C3dFileWriter c3d(*manager, 0, status);
    c3d.SetIOSettings(settings);
    c3d.GetWriteOptions();
    EXPECT_TRUE(settings->GetBoolProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionC3DRealFormat", false));
}

TEST_F(MarkerPluginTest, C3dFrameRangeCheck)
{
    // At 30 frames a second the start and the count together may reach 65536. 2184.5 s is frame
    // 65535, and one more frame just fits; 2184.52 s is about 65535.6, and one more goes past the
    // end. A start of -1 s is frame -30, below the range.
    const struct {
        double startSeconds;
        int count;
        bool passes;
    } cases[] = {
        // Without a count (0 or less) the scene's one-frame pose is written.
        {0.0, 65535, true}, {0.0, 65536, true}, {0.0, 65537, false}, {0.0, 0, true},
        {0.0, -3, true},    {-1.0, 10, false},  {10.0, 10, true},    {2184.5, 1, true},
        {2184.52, 1, false},
    };
    for (const auto& item : cases) {
        // Every refusal has the same text, so a message left by an earlier case would satisfy the
        // check below even if this case reported nothing.
        status.Clear();
        ZevTime start;
        start.SetSeconds(item.startSeconds);
        settings->SetTimeProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionStart", start);
        settings->SetIntProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", item.count);
        settings->SetDoubleProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 30.0);
        C3dFileWriter writer(*manager, 0, status);
        writer.SetIOSettings(settings);
        EXPECT_EQ(writer.PreprocessScene(*scene), item.passes) << item.startSeconds << " " << item.count;
        if (!item.passes) {
            EXPECT_STREQ(status.GetErrorText(), "Vicon C3D only support frame range [0, 65536]");
        }
    }
}

TEST_F(MarkerPluginTest, C3dExportStartingAtTenSecondsStartsAtFrame300)
{
    ZevAnimLayer* layer = AddTake();
    ZevNode* node = SceneNode("m");
    node->SetFlag0x8(true);
    ZevMarker* marker = Make<ZevMarker>("");
    marker->SetType(ZevMarker::eOptical);
    node->SetNodeAttribute(marker);
    // The final true creates the curve. It stays without keys, because this test only looks at the
    // frame range in the written header.
    node->LclTranslation.GetCurve(layer, nullptr, "X", true);
    ZevTime start;
    start.SetSeconds(10.0);
    const std::string path = (scratch / "late.c3d").string();
    // Created by hand because the import and export helpers run all their steps in one expression,
    // which leaves no place to set options between them.
    ZevExporter* exporter = ZevExporter::Create(manager, "");
    ASSERT_TRUE(exporter->Initialize(path.c_str(), -1, settings));
    // The exporter's options step resets the rate; the range is set after it.
    settings->SetTimeProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionStart", start);
    settings->SetIntProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 2);
    settings->SetDoubleProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 30.0);
    EXPECT_TRUE(exporter->Export(scene, false)) << exporter->GetStatus().GetErrorText();
    exporter->Destroy();

    ZevC3dDocument document;
    document.SetIOSettings(settings);
    ASSERT_TRUE(document.Open(path.c_str(), "rb"));
    int markers = 0, frames = 0;
    ZevTime first;
    double rate = 0.0, scale = 0.0;
    ASSERT_TRUE(document.ReadHeader(markers, first, frames, rate, scale));
    EXPECT_EQ(frames, 2);
    // The header hands the start back as a time, so it is turned into a frame again with the rate
    // read from the file: 10 s at 30 frames a second is frame 300. A start lost on the way would
    // give 0.
    EXPECT_NEAR(first.GetSeconds() * rate, 300.0, 1e-6);
}

} // namespace

namespace {

// A C3D parameter with a zero dimension among many large ones holds no
// elements; counting them must not overflow on the way.
TEST(C3dValueCount, ZeroDimensionEmptiesTheValueWithoutOverflow)
{
    // The zero stands last, so a product taken in order meets 39 factors of 255 first. 255 to the
    // eighth is about 1.8e19, already beyond the 9.2e18 an int64_t holds.
    int32_t dimensions[40];
    for (int32_t& dimension : dimensions)
        dimension = 255;
    dimensions[39] = 0;
    ZevC3dValue value;
    value.Allocate(ZevC3dValue::eByte, dimensions, 40);
    EXPECT_EQ(value.GetElementCount(), 0);
    EXPECT_EQ(value.data, nullptr);
    // With no zero left the true count cannot be represented. It is held at INT64_MAX instead of
    // wrapping to a small number, and no memory is allocated for it.
    dimensions[39] = 255;
    value.Allocate(ZevC3dValue::eByte, dimensions, 40);
    EXPECT_EQ(value.GetElementCount(), INT64_MAX);
    EXPECT_EQ(value.data, nullptr);
}

} // namespace
