// Marker files written by another program (data/, figures from its
// manifest): each reads through its document and imports through the
// generic reader.
#include "motion_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Starts from the source directory set by the build, so the tests do not depend on the working
// directory.
std::string MotionDataFile(const char* name) { return std::string(TEST_SOURCE_DIR) + "/data/" + name; }

// The expected figures of one data file. A null lastMarker means that the last name is not
// compared.
struct RealMarkerFile {
    const char* name;
    int markers;
    int frames;
    double rate;
    const char* firstMarker;
    const char* lastMarker;
};

// Drives a document directly, without the generic reader: open, header, names, frames, end, in
// that order. A failed ASSERT leaves only this function, so the calling test carries on with its
// import.
template <typename Document>
void CheckRealMarkerDocument(const RealMarkerFile& file, const char* mode)
{
    Document document;
    ASSERT_TRUE(document.Open(MotionDataFile(file.name).c_str(), mode)) << file.name;
    int markers = 0;
    int frames = 0;
    ZevTime start;
    double rate = 0.0;
    double scale = 0.0;
    ASSERT_TRUE(document.ReadHeader(markers, start, frames, rate, scale)) << file.name;
    EXPECT_EQ(markers, file.markers);
    EXPECT_EQ(frames, file.frames);
    // An exact comparison is fair here because the expected rates, 100 and 250, have exact double
    // values.
    EXPECT_EQ(rate, file.rate);
    ZevArray<ZevString*> names;
    // The array is filled with one string per marker before GetMarkerNames is called, which is why
    // the header has to be read first: it supplies the count. ZevArrayDeleteAll releases these
    // strings below.
    for (int i = 0; i < markers; ++i)
        names.Add(new (ZevMalloc(sizeof(ZevString))) ZevString());
    ASSERT_TRUE(document.GetMarkerNames(names, true)) << file.name;
    EXPECT_STREQ(names[0]->Buffer(), file.firstMarker);
    if (file.lastMarker) {
        EXPECT_STREQ(names[markers - 1]->Buffer(), file.lastMarker);
    }
    ZevArrayDeleteAll(names);
    ZevArray<ZevVector4> points;
    for (int f = 0; f < frames; ++f) {
        // Emptied before each frame so that the count checked below is this frame's alone and not
        // a running total.
        points.SetCount(0);
        ZevTime time;
        int number = 0;
        ASSERT_TRUE(document.ReadFrame(points, markers, time, number, ZevTime(), false)) << file.name << " " << f;
        ASSERT_EQ(points.GetCount(), markers) << file.name << " " << f;
    }
    EXPECT_TRUE(document.EndRead());
}

} // namespace

class MotionRealFilesTest : public MotionTest {};

TEST_F(MotionRealFilesTest, TrcFilesReadAndImport)
{
    const RealMarkerFile files[] = {
        {"exampleFormat.trc", 3, 5, 100.0, "marker1", "marker3"},
        {"std_walking5_markers.trc", 40, 112, 250.0, "LTH3", "RKJC"},
    };
    for (const RealMarkerFile& file : files) {
        // The direct check comes first and uses its own document; the import then opens the same
        // file again through the reader. TRC is text and opens with "r", the binary C3D file with
        // "rb".
        CheckRealMarkerDocument<ZevTrcDocument>(file, "r");
        ASSERT_TRUE(ImportMotion<ZevTrcDocument>(MotionDataFile(file.name), "TRC")) << status.GetErrorText();
        ZevNode* last = ImportedMarker("TRC:optical", file.lastMarker);
        ASSERT_NE(last, nullptr) << file.name;
        // Occluded frames get keys too, so the key count equals the frame count even where a
        // marker is lost.
        EXPECT_EQ(TranslationCurve(last, "X")->KeyGetCount(), file.frames);
        if (std::string(file.name) != "exampleFormat.trc")
            continue;
        // marker1 is blank in frame 1 and -0.273 m on x later.
        ZevNode* marker1 = ImportedMarker("TRC:optical", "marker1");
        ASSERT_NE(marker1, nullptr);
        EXPECT_FLOAT_EQ(TranslationCurve(marker1, nullptr)->KeyGetValue(0), 1.0f);
        // Key 4 is the last of the five frames. The scene value is in centimetres, so -0.273 m
        // becomes -27.3.
        EXPECT_FLOAT_EQ(TranslationCurve(marker1, "X")->KeyGetValue(4), -27.3f);
    }
}

TEST_F(MotionRealFilesTest, C3dFileReadsAndImports)
{
    const RealMarkerFile file = {"walking5.c3d", 40, 1103, 250.0, "LTH3", nullptr};
    CheckRealMarkerDocument<ZevC3dDocument>(file, "rb");
    ASSERT_TRUE(ImportMotion<ZevC3dDocument>(MotionDataFile(file.name), "C3D")) << status.GetErrorText();
    // The first point's file x in its last frame is -2336.750977 mm.
    ZevNode* first = ImportedMarker("C3D:optical", "LTH3");
    ASSERT_NE(first, nullptr);
    // Key 1102 is the last of 1103. Millimetres become centimetres, a division by 10, and x also
    // changes its sign on the way into the scene: -2336.750977 gives +233.6750977.
    EXPECT_NEAR(TranslationCurve(first, "X")->KeyGetValue(1102), 233.6750977f, 1e-3);
    ZevNode* marker = ImportedMarker("C3D:optical", "C7");
    ASSERT_NE(marker, nullptr);
    ZevAnimCurve* y = TranslationCurve(marker, "Y");
    ASSERT_EQ(y->KeyGetCount(), 1103);
    // A neck marker of a walking subject sits between 1 m and 2 m high.
    float highest = 0.0f;
    // Only visible frames count, since an occluded key holds no measured position. Were the marker
    // occluded throughout, highest would stay 0 and fail the lower bound. The bounds 100 and 200
    // are centimetres, which also confirms the unit and that Y points up.
    for (int j = 0; j < y->KeyGetCount(); ++j) {
        if (TranslationCurve(marker, nullptr)->KeyGetValue(j) == 0.0f)
            highest = std::max(highest, y->KeyGetValue(j));
    }
    EXPECT_GT(highest, 100.0f);
    EXPECT_LT(highest, 200.0f);
}
