// The generic marker reader through the AOA and TRC documents: nodes,
// names, keys, occlusion, options and failures.
#include "motion_test_support.h"

#include <gtest/gtest.h>

namespace {

// Three frames of two markers behind a line that is no header. The first marker moves by 0.5 per
// frame, so its x runs 1, 1.5, 2 and its z 3, 3.5, 4, while the second stands still at 4 5 6. The
// blank line inside the second frame must not count as a position.
constexpr char kMotionAoaTwoMarkers[] =
    "some preamble\n"
    "frames = 3 markers = 2 Hz = 30\n"
    "1 2 3\n4 5 6\n"
    "1.5 2.5 3.5\n\n4 5 6\n"
    "2 3 4\n4 5 6\n";

// Builds a TRC text around the given names and frame lines. A marker spans three columns, so the
// caller separates names by three tabs, as in "A\t\t\tB". The counts go into the header unchecked
// against names and frames, which lets a test announce one marker and supply two points.
std::string TrcWithNames(const std::string& names, int markers, const std::string& frames, int frameCount)
{
    std::string text = "PathFileType\t4\t(X/Y/Z)\tx.trc\n"
                       "DataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\tOrigDataRate\tOrigDataStartFrame\t"
                       "OrigNumFrames\n";
    // The units are cm, and the tests expect coordinates back unchanged: a 7 in the file is keyed
    // as 7.
    text += "30\t30\t" + std::to_string(frameCount) + "\t" + std::to_string(markers) + "\tcm\t30\t1\t" +
            std::to_string(frameCount) + "\n";
    // The two tabs that open the label row pass over the Frame# and Time columns, so X1 stands
    // under the first name.
    text += "Frame#\tTime\t" + names + "\n\t\t";
    for (int i = 1; i <= markers; ++i)
        text += "X" + std::to_string(i) + "\tY" + std::to_string(i) + "\tZ" + std::to_string(i) + "\t";
    // The first line break ends the label row, the second leaves an empty line before the frames.
    return text + "\n\n" + frames;
}

} // namespace

class MotionReaderTest : public MotionTest {};

TEST_F(MotionReaderTest, AoaImportsMarkersUnderAnOpticalGroupWithOneKeyPerFrame)
{
    ASSERT_TRUE(ImportMotion<ZevAoaDocument>(WriteMotionFile("walk.aoa", kMotionAoaTwoMarkers)));
    ZevNode* first = ImportedMarker("AOA:optical", "Marker1");
    ZevNode* second = ImportedMarker("AOA:optical", "Marker2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The markers hang under a group node whose own attribute is an optical reference, not
    // directly under the root.
    ASSERT_TRUE(first->GetParent()->GetNodeAttribute()->GetClassId().Is(ZevOpticalReference::ClassId));
    ASSERT_TRUE(first->GetNodeAttribute()->GetClassId().Is(ZevMarker::ClassId));
    EXPECT_EQ(static_cast<ZevMarker*>(first->GetNodeAttribute())->GetType(), ZevMarker::eOptical);

    // The animation stack takes the file's name without its extension.
    EXPECT_STREQ(scene->ActiveAnimStackName.Get().Buffer(), "walk");
    ZevAnimCurve* x = TranslationCurve(first, "X");
    ZevAnimCurve* z = TranslationCurve(first, "Z");
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(x->KeyGetCount(), 3);
    // Key 1 belongs to the second frame, whose x is 1.5; at 30 Hz it lies 1/30 s after the first.
    // Key 2 of z is the third frame's 4.
    EXPECT_FLOAT_EQ(x->KeyGetValue(1), 1.5f);
    EXPECT_FLOAT_EQ(z->KeyGetValue(2), 4.0f);
    EXPECT_NEAR(x->KeyGetTime(1).GetSeconds(), 1.0 / 30.0, 1e-9);
    EXPECT_EQ(x->KeyGetInterpolation(0), 8u);
    // Passing nullptr in place of an axis name fetches the occlusion curve, which holds 0 for a
    // visible frame and 1 for an occluded one. Its interpolation value differs from that of the
    // coordinate curves.
    ZevAnimCurve* occlusion = TranslationCurve(first, nullptr);
    ASSERT_NE(occlusion, nullptr);
    EXPECT_EQ(occlusion->KeyGetInterpolation(0), 2u);
    EXPECT_FLOAT_EQ(occlusion->KeyGetValue(0), 0.0f);
    // The import leaves the file's own count and rate in the settings; the fallbacks -1 and 0
    // could not pass for them.
    EXPECT_EQ(settings->GetIntProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", -1), 3);
    EXPECT_DOUBLE_EQ(settings->GetDoubleProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", 0.0), 30.0);
}

TEST_F(MotionReaderTest, OccludedFramesKeepTheLastValidPosition)
{
    // An exact 0 0 0 stands for a lost marker here. Frames 3 to 5 are therefore keyed with
    // occlusion 1 and the y of frame 2, which is 2, until frame 6 brings a valid 6. No key is
    // dropped: six frames give six keys.
    const std::string text = "frames = 6 markers = 1 Hz = 10\n"
                             "1 1 1\n2 2 2\n0 0 0\n0 0 0\n0 0 0\n6 6 6\n";
    ASSERT_TRUE(ImportMotion<ZevAoaDocument>(WriteMotionFile("gap.aoa", text)));
    ZevNode* marker = ImportedMarker("AOA:optical", "Marker1");
    ASSERT_NE(marker, nullptr);
    ZevAnimCurve* y = TranslationCurve(marker, "Y");
    ZevAnimCurve* occlusion = TranslationCurve(marker, nullptr);
    ASSERT_EQ(y->KeyGetCount(), 6);
    const float expectedY[] = {1, 2, 2, 2, 2, 6};
    const float expectedOcclusion[] = {0, 0, 1, 1, 1, 0};
    for (int j = 0; j < 6; ++j) {
        EXPECT_FLOAT_EQ(y->KeyGetValue(j), expectedY[j]) << j;
        EXPECT_FLOAT_EQ(occlusion->KeyGetValue(j), expectedOcclusion[j]) << j;
    }
}

TEST_F(MotionReaderTest, ZeroMarkersImportNothing)
{
    // A header without markers is a successful import, not an error, and it must not leave an
    // empty group under the root, hence the count taken beforehand.
    const int before = scene->GetRootNode()->GetChildCount();
    ASSERT_TRUE(ImportMotion<ZevAoaDocument>(WriteMotionFile("none.aoa", "frames = 4 markers = 0 Hz = 30\n")));
    EXPECT_EQ(scene->GetRootNode()->GetChildCount(), before);
}

TEST_F(MotionReaderTest, DuplicateNamesAreRenamedOrRefused)
{
    // Three markers all called N. With renaming, the first keeps its name and the others become "N
    // 1" and "N 2", and the report gets one line per change.
    const std::string text = TrcWithNames("N\t\t\tN\t\t\tN", 3, "1\t0\t1\t2\t3\t4\t5\t6\t7\t8\t9\n", 1);
    const std::string path = WriteMotionFile("dup.trc", text);
    ASSERT_TRUE(ImportMotion<ZevTrcDocument>(path, "TRC"));
    EXPECT_NE(ImportedMarker("TRC:optical", "N"), nullptr);
    EXPECT_NE(ImportedMarker("TRC:optical", "N 1"), nullptr);
    EXPECT_NE(ImportedMarker("TRC:optical", "N 2"), nullptr);
    EXPECT_NE(lastRenameReport.find("N  -->  N 2\n"), std::string::npos);

    // The refusal runs on an empty scene of its own, so that the root's child count can be
    // compared with 0. The object count is taken after creating that scene, or the scene itself
    // would upset the comparison.
    ZevScene* fresh = ZevScene::Create(manager, "fresh");
    scene = fresh;
    const int nodesBefore = manager->GetObjectCount();
    MotionTestReader<ZevTrcDocument> reader(*manager, status, "TRC");
    reader.SetIOSettings(settings);
    ASSERT_TRUE(reader.FileOpen(path.c_str()));
    ASSERT_TRUE(reader.GetReadOptions(true));
    // Set after GetReadOptions and before Read, so it is Read that must honour the option and
    // refuse the names.
    settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionRenameDuplicateNames", false);
    EXPECT_FALSE(reader.Read(scene));
    EXPECT_STREQ(status.GetErrorText(), "File is corrupted (or invalid): names held twice: N");
    EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 0);
    // A refused read must leave no object behind in the manager, not merely nothing under the
    // root.
    EXPECT_EQ(manager->GetObjectCount(), nodesBefore);
}

TEST_F(MotionReaderTest, FrameCountAboveTheFileIsLoweredAndShortFramesAreOccluded)
{
    // The second marker's coordinates run out on the line: it is keyed as
    // occluded at the origin.
    const std::string text = TrcWithNames("A\t\t\tB", 2, "1\t0\t1\t2\t3\t\t\t\n2\t0.033\t4\t5\t6\t7\t8\t9\n", 2);
    const std::string path = WriteMotionFile("short.trc", text);
    MotionTestReader<ZevTrcDocument> reader(*manager, status, "TRC");
    reader.SetIOSettings(settings);
    ASSERT_TRUE(reader.FileOpen(path.c_str()));
    ASSERT_TRUE(reader.GetReadOptions(true));
    // Asks for 50 frames of a file that holds 2; Read succeeds and writes the lowered count back
    // into the settings.
    settings->SetIntProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 50);
    ASSERT_TRUE(reader.Read(scene));
    EXPECT_EQ(settings->GetIntProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", 0), 2);
    ZevNode* b = ImportedMarker("TRC:optical", "B");
    ASSERT_NE(b, nullptr);
    // B has no earlier valid position to hold in frame 1, so it falls back to the origin; in frame
    // 2 its own x, 7, is read.
    EXPECT_FLOAT_EQ(TranslationCurve(b, "X")->KeyGetValue(0), 0.0f);
    EXPECT_FLOAT_EQ(TranslationCurve(b, nullptr)->KeyGetValue(0), 1.0f);
    EXPECT_FLOAT_EQ(TranslationCurve(b, "X")->KeyGetValue(1), 7.0f);
}

TEST_F(MotionReaderTest, CoordinatesThatAreNoFiniteNumbersAreOccluded)
{
    // "NaN" (and its kin) as written for lost markers: occluded like empty
    // fields, keyed at the last valid position, never as the value read.
    const char* const lost[] = {"NaN\tNaN\tNaN", "nan\t1\t1", "1\tinf\t1", "1\t1\t-nan"};
    for (const char* fields : lost) {
        // Without clearing, the marker A of an earlier pass could be found in place of the one
        // just imported.
        scene->Clear();
        const std::string frames = std::string("1\t0\t4\t5\t6\n2\t0.033\t") + fields + "\n";
        ASSERT_TRUE(ImportMotion<ZevTrcDocument>(WriteMotionFile("lost.trc", TrcWithNames("A", 1, frames, 2)), "TRC"))
            << fields;
        ZevNode* a = ImportedMarker("TRC:optical", "A");
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(TranslationCurve(a, "X")->KeyGetCount(), 2);
        // Frame 2 has to repeat 4 5 6 from frame 1. For "nan 1 1" that means even the readable y
        // and z of 1 are discarded.
        EXPECT_FLOAT_EQ(TranslationCurve(a, nullptr)->KeyGetValue(1), 1.0f) << fields;
        EXPECT_FLOAT_EQ(TranslationCurve(a, "X")->KeyGetValue(1), 4.0f) << fields;
        EXPECT_FLOAT_EQ(TranslationCurve(a, "Y")->KeyGetValue(1), 5.0f) << fields;
        EXPECT_FLOAT_EQ(TranslationCurve(a, "Z")->KeyGetValue(1), 6.0f) << fields;
    }
}

TEST_F(MotionReaderTest, ExtraPointsBecomeUnnamedMarkers)
{
    // The header announces one marker, yet the line carries six coordinates. The second triple
    // becomes a marker numbered by its place, 2, and keeps its own values, here z = 6.
    const std::string text = TrcWithNames("A", 1, "1\t0\t1\t2\t3\t4\t5\t6\n", 1);
    ASSERT_TRUE(ImportMotion<ZevTrcDocument>(WriteMotionFile("extra.trc", text), "TRC"));
    ZevNode* extra = ImportedMarker("TRC:optical", "*Unnamed_2");
    ASSERT_NE(extra, nullptr);
    EXPECT_FLOAT_EQ(TranslationCurve(extra, "Z")->KeyGetValue(0), 6.0f);
}

TEST_F(MotionReaderTest, BadInputFailsCleanly)
{
    // Each refused with why and, where a line holds the fault, its number.
    const struct {
        const char* text;
        // The message after the fixed text. In the first case 3 frames of 2 markers need 6
        // position lines and only 1 is there; as neither 3 nor 2 divides 1, neither count can be
        // taken as right and the other corrected.
        const char* said;
    } cases[] = {
        {"frames = 3 markers = 2 Hz = 30\n1 2\n",
         "line 1: \"frames = 3\" and \"markers = 2\" do not fit the 1 position line: 3 frames of 2 markers take 6, and "
         "neither count divides 1"},
        // Cut off with the file inside its first line: no frame is whole.
        {"frames = 3 markers = 2 Hz = 30\n1 2", "3 frames announced, 0 read"},
        {"frames = 1 markers = 1 Hz = 30\n1 x 3\n", "line 2: no x, y and z"},
        {"frames=1 markers=1 Hz=30\n1 2 3\n",
         "line 2: the file ends without a header line \"frames = ... markers = ... Hz = ...\""},
        {"frames = 1 markers = 1 Hz = 0\n1 2 3\n", "line 1: \"Hz =\" and a rate above 0 expected"},
        {"frames = -1 markers = 1 Hz = 30\n1 2 3\n", "line 1: \"frames =\" and a count of 0 or more expected"},
        {"frames = 0 markers = 99999999 Hz = 30\n1 2 3\n",
         "the header's 99999999 markers are more than the 65535 a file may hold"},
    };
    for (const auto& bad : cases) {
        MotionTestReader<ZevAoaDocument> reader(*manager, status, "AOA");
        reader.SetIOSettings(settings);
        ASSERT_TRUE(reader.FileOpen(WriteMotionFile("bad.aoa", bad.text).c_str()));
        // The refusal may come from either step, and Read is not tried once GetReadOptions has
        // failed; the error text must be the expected one in both cases.
        const bool read = reader.GetReadOptions(true) && reader.Read(scene);
        EXPECT_FALSE(read) << bad.text;
        EXPECT_EQ(std::string(status.GetErrorText()), std::string("File is corrupted (or invalid): ") + bad.said)
            << bad.text;
    }
    // The cases share one scene, so a single check shows that none of them left a node in it.
    EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 0);

    // A reader whose FileOpen failed. The null scene is reported ahead of the missing file, so the
    // two Read calls give different errors although neither has a file open.
    MotionTestReader<ZevAoaDocument> reader(*manager, status, "AOA");
    EXPECT_FALSE(reader.FileOpen((scratch / "missing.aoa").string().c_str()));
    EXPECT_STREQ(status.GetErrorText(), "File not opened");
    EXPECT_FALSE(reader.Read(nullptr));
    EXPECT_STREQ(status.GetErrorText(), "Invalid document handle");
    EXPECT_FALSE(reader.Read(scene));
    EXPECT_STREQ(status.GetErrorText(), "File not opened");
}

TEST_F(MotionReaderTest, AnExistingStackOfTheFileNameReceivesTheCurves)
{
    // The stack carries the name the reader derives from walk.aoa. The count of 1 afterwards shows
    // that it was reused, where a second stack would make it 2.
    ASSERT_TRUE(scene->CreateAnimStack("walk"));
    ASSERT_TRUE(ImportMotion<ZevAoaDocument>(WriteMotionFile("walk.aoa", kMotionAoaTwoMarkers)));
    EXPECT_EQ(scene->GetRootProperty().GetSrcObjectCount(ZevCriteria::ObjectType(ZevAnimStack::ClassId)), 1);
    EXPECT_EQ(TranslationCurve(ImportedMarker("AOA:optical", "Marker2"), "X")->KeyGetCount(), 3);
}
