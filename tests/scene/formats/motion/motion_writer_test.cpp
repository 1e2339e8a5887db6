// The generic marker writer through the AOA and TRC documents, and the
// round trip back through the reader.
#include "motion_test_support.h"

#include "scene/core/zev_time_mode.h"
#include "scene/model/zev_global_settings.h"

#include <gtest/gtest.h>

#include <sstream>

#include <string>

namespace {

// Exports small keyed marker scenes through the AOA and TRC documents and compares the resulting
// text, or the values read back from it, with numbers worked out from the keys. The fixture
// prepares a take and export settings, KeyedMarker adds markers to that take's layer through this
// keying helper, and ExportMotion turns the scene into a file in the scratch folder. Key times
// here are offset + i / rate, so the rate must not be zero. The tests depend on keys and export
// samples falling at the same times, unless they change the rate on purpose.
void KeyMotionWriterCurve(ZevAnimCurve* curve, const std::vector<float>& values, double rate, double offset)
{
    // A fatal assertion returns from this helper only; the calling test goes on with the failure
    // recorded.
    ASSERT_NE(curve, nullptr);
    curve->KeyModifyBegin();
    for (int i = 0; i < static_cast<int>(values.size()); ++i) {
        ZevTime time;
        time.SetSeconds(offset + i / rate);
        curve->KeySet(i, time, values[static_cast<size_t>(i)], 4u, 0u, 0.0f, 0.0f, 0u, 0.3333333f, 0.3333333f, 0.0f,
                      0.0f);
    }
    curve->KeyModifyEnd();
}

} // namespace

class MotionWriterTest : public MotionTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since AddTake, the scene and the settings used below
        // belong to it.
        MotionTest::SetUp();
        layer = AddTake();
        scene->ActiveAnimStackName.Set(ZevString("take"));
        // Three frames at 30 per second match the three keys KeyedMarker sets, so each sample
        // lands on a key and no interpolation enters the expected text.
        settings->SetIntProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 3);
        settings->SetDoubleProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 30.0);
        settings->SetBoolProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFromGlobalPosition", false);
    }

    // An exported marker node keyed over three frames at 30 per second.
    ZevNode* KeyedMarker(const char* name, ZevNode* parent, const std::vector<float>& x,
                         const std::vector<float>& occlusion, double offset = 0.0)
    {
        ZevNode* node = SceneNode(name, parent);
        node->SetFlag0x8(true);
        ZevMarker* marker = Make<ZevMarker>("");
        marker->SetType(ZevMarker::eOptical);
        node->SetNodeAttribute(marker);
        KeyMotionWriterCurve(node->LclTranslation.GetCurve(layer, nullptr, "X", true), x, 30.0, offset);
        // Y and Z hold distinct constants, so swapped axes would show in the output while only X
        // varies by test.
        KeyMotionWriterCurve(node->LclTranslation.GetCurve(layer, nullptr, "Y", true), {2, 2, 2}, 30.0, offset);
        KeyMotionWriterCurve(node->LclTranslation.GetCurve(layer, nullptr, "Z", true), {3, 3, 3}, 30.0, offset);
        // With no values given, the occlusion curve is not even requested, which leaves the marker
        // without occlusion keys.
        if (!occlusion.empty())
            KeyMotionWriterCurve(marker->GetOcclusion().GetCurve(layer, nullptr, nullptr, true), occlusion, 30.0, offset);
        return node;
    }

    ZevAnimLayer* layer = nullptr;
};

TEST_F(MotionWriterTest, AoaWritesAHeaderAndOneLinePerMarkerPerFrame)
{
    KeyedMarker("one", nullptr, {1.5f, 2.0f, 2.5f}, {});
    KeyedMarker("two", nullptr, {0.0f, 0.0f, 0.0f}, {});
    const std::string path = (scratch / "out.aoa").string();
    ASSERT_TRUE(ExportMotion<ZevAoaDocument>(path));
    // The whole file is compared, so spacing and number formatting count too. Rows go frame by
    // frame, with the markers in creation order inside each frame, and positions stay unscaled.
    EXPECT_EQ(test_support::ReadFileBytes(path), "frames = 3 markers = 2 Hz = 30\n"
                                                 "1.5 2 3\n0 2 3\n"
                                                 "2 2 3\n0 2 3\n"
                                                 "2.5 2 3\n0 2 3\n");
}

TEST_F(MotionWriterTest, TrcWritesMarkerNamesWithoutActorAndOcclusionAsEmptyFields)
{
    ZevNode* group = SceneNode("TRC:optical");
    group->SetFlag0x8(true);
    group->SetNodeAttribute(Make<ZevOpticalReference>(""));
    // The position 1, 2, 3 comes out as 10, 20, 30 in the TRC rows, and the three occlusion values
    // give one row below, one at and one above the 0.5 case.
    KeyedMarker("actor:hip", group, {1, 1, 1}, {0.0f, 0.5f, 1.0f});
    const std::string path = (scratch / "out.trc").string();
    ASSERT_TRUE(ExportMotion<ZevTrcDocument>(path));
    const std::string text = test_support::ReadFileBytes(path);
    EXPECT_NE(text.find("Frame#\tTime\thip\t\t\t\n\t\tX1\tY1\tZ1\t\n\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("TRC:optical"), std::string::npos);
    // Occlusion 0.5 is valid; 1.0 writes three empty fields. Millimetres
    // as short as they read back.
    EXPECT_NE(text.find("1\t0.000\t10\t20\t30 \n"), std::string::npos) << text;
    // Frame numbers count from 1 while times count from 0: frame 2 is at 1/30 s, written 0.033,
    // and frame 3 at 2/30 s, written 0.067.
    EXPECT_NE(text.find("2\t0.033\t10\t20\t30 \n"), std::string::npos) << text;
    EXPECT_NE(text.find("3\t0.067\t\t\t \n"), std::string::npos) << text;

    // The same scene is exported again over the same path; the occluded third row now carries its
    // curve position instead of blanks.
    settings->SetBoolProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionGapsAsValidData", true);
    ASSERT_TRUE(ExportMotion<ZevTrcDocument>(path));
    EXPECT_NE(test_support::ReadFileBytes(path).find("3\t0.067\t10\t20\t30 \n"), std::string::npos);
}

TEST_F(MotionWriterTest, TrcWrittenFileReadsBackTheSame)
{
    KeyedMarker("L Knee", nullptr, {1.25f, -2.5f, 4.0f}, {0.0f, 1.0f, 0.0f}, 0.5);
    // The keys begin at 0.5 s, so the export start is moved there to put the first sample on the
    // first key.
    settings->SetTimeProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionStart", [] {
        ZevTime start;
        start.SetSeconds(0.5);
        return start;
    }());
    const std::string path = (scratch / "round.trc").string();
    ASSERT_TRUE(ExportMotion<ZevTrcDocument>(path));
    // The 16 agrees with the start time: 0.5 s at 30 per second is 15 frames, and counting from 1
    // makes it 16. The 3 is the frame count.
    EXPECT_NE(test_support::ReadFileBytes(path).find("\tmm\t30.00\t16\t3\t\n"), std::string::npos);

    ZevTrcDocument document;
    ASSERT_TRUE(document.Open(path.c_str(), "r"));
    int markers = 0;
    int frames = 0;
    ZevTime start;
    double rate = 0.0;
    double scale = 0.0;
    ASSERT_TRUE(document.ReadHeader(markers, start, frames, rate, scale));
    EXPECT_EQ(markers, 1);
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(rate, 30.0);
    EXPECT_EQ(scale, 0.1);
    EXPECT_NEAR(start.GetSeconds(), 0.5, 1e-9);
    ZevArray<ZevString*> names;
    // The array holds pointers, so an entry for the single marker is built in ZevMalloc memory
    // before the names are read, and ZevArrayDeleteAll releases it afterwards.
    names.Add(new (ZevMalloc(sizeof(ZevString))) ZevString());
    ASSERT_TRUE(document.GetMarkerNames(names, true));
    EXPECT_STREQ(names[0]->Buffer(), "L_Knee");
    ZevArrayDeleteAll(names);
    const double expectedX[] = {1.25, -2.5, 4.0};
    for (int j = 0; j < 3; ++j) {
        ZevArray<ZevVector4> points;
        ZevTime time;
        int number = 0;
        // Header, names and frames are read in turn from one open document, each call continuing
        // with the next frame.
        ASSERT_TRUE(document.ReadFrame(points, 1, time, number, ZevTime(), false));
        ASSERT_EQ(points.GetCount(), 1);
        EXPECT_EQ(number, j + 1);
        // The fourth component carries occlusion. Frame 2 was written with empty position fields,
        // so only that flag is checked there.
        if (j == 1) {
            EXPECT_EQ(points[0][3], 1.0);
        } else {
            EXPECT_NEAR(points[0][0] * scale, expectedX[j], 1e-6);
            EXPECT_NEAR(points[0][2] * scale, 3.0, 1e-6);
            EXPECT_EQ(points[0][3], 0.0);
        }
    }
}

TEST_F(MotionWriterTest, ACountWithoutARateSamplesAtTheScenesRate)
{
    KeyedMarker("m", nullptr, {0, 3, 6}, {});
    scene->GetGlobalSettings()->SetTimeMode(eZevCustom);
    scene->GetGlobalSettings()->SetCustomFrameRate(60.0);
    settings->SetIntProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 3);
    // A rate of 0 leaves the choice to the scene, whose custom 60 per second must then appear in
    // the header.
    settings->SetDoubleProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 0.0);
    const std::string path = (scratch / "sixty.aoa").string();
    ASSERT_TRUE(ExportMotion<ZevAoaDocument>(path));
    const std::string text = test_support::ReadFileBytes(path);
    EXPECT_EQ(text.substr(0, text.find('\n')), "frames = 3 markers = 1 Hz = 60");
    // Half way between the keys at 0 and 1/30 s.
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    std::getline(lines, line);
    // The third line is the second sample, at 1/60 s, midway between X values 0 and 3. The wide
    // tolerance leaves room for a curve that is not exactly linear.
    EXPECT_NEAR(std::stod(line), 1.5, 0.2);
}

TEST_F(MotionWriterTest, NoFrameCountWritesTheWholeKeyedSpanAndFailuresAreReported)
{
    // Without a count the keys' whole span is written at the scene's rate.
    KeyedMarker("m", nullptr, {1, 1, 1}, {});
    // The keys run from 0 to 2/30 s; counting both ends at 30 per second gives three frames.
    settings->SetIntProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 0);
    const std::string path = (scratch / "empty.aoa").string();
    ASSERT_TRUE(ExportMotion<ZevAoaDocument>(path));
    EXPECT_EQ(test_support::ReadFileBytes(path), "frames = 3 markers = 1 Hz = 30\n1 2 3\n1 2 3\n1 2 3\n");

    MotionTestWriter<ZevAoaDocument> writer(*manager, status);
    // The parent folder "no" was not created, so opening the file fails.
    const std::string unwritable = (scratch / "no" / "such.aoa").string();
    EXPECT_FALSE(writer.FileCreate(unwritable.c_str()));
    EXPECT_EQ(std::string(status.GetErrorText()), "Cannot open file \"" + unwritable + "\" for writing");
    EXPECT_FALSE(writer.Write(scene));
    EXPECT_STREQ(status.GetErrorText(), "File not opened");
    // No file is open here either, yet the message differs from the previous one: a null scene is
    // reported ahead of an unopened file.
    EXPECT_FALSE(writer.Write(nullptr));
    EXPECT_STREQ(status.GetErrorText(), "Invalid document handle");
    EXPECT_FALSE(writer.FileClose());
}
