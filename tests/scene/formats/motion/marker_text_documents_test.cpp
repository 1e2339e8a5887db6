// The AOA and TRC documents on their own: headers, names, frame lines.
#include "motion_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// What one ReadHeader call gave back. The counts start at -1 and the rate and scale at 0, values
// that none of the accepted headers here produce, so a field the reader did not set fails its
// check.
struct MarkerHeader {
    bool read = false;
    int markers = -1;
    int frames = -1;
    double rate = 0.0;
    double scale = 0.0;
    ZevTime start;
};

// Works for any document with this Open and ReadHeader. The document belongs to the caller and is
// left open after the header, so names and frames can be read from it next; a file that does not
// open leaves read false.
template <typename Document>
MarkerHeader ReadMarkerHeader(Document& document, const std::string& path)
{
    MarkerHeader header;
    if (document.Open(path.c_str(), "r"))
        header.read = document.ReadHeader(header.markers, header.start, header.frames, header.rate, header.scale);
    return header;
}

// Builds the first three lines of a TRC file: 30 frames a second, two frames, two markers. Only
// version "3" gets the short layout, in which startFrame is ignored; any other version, even the
// unsupported "5", gets the long one, so that its refusal is due to the number and not to missing
// columns.
std::string TrcHeaderText(const std::string& version, const std::string& units, const std::string& startFrame)
{
    std::string text = "PathFileType\t" + version + "\t(X/Y/Z)\tfile.trc\n";
    if (version == "3")
        return text + "DataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\n30\t30\t2\t2\t" + units + "\n";
    return text +
           "DataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\tOrigDataRate\tOrigDataStartFrame\tOrigNumFrames\n"
           "30\t30\t2\t2\t" +
           units + "\t30\t" + startFrame + "\t2\n";
}

} // namespace

class MarkerTextDocumentTest : public MotionTest {};

TEST_F(MarkerTextDocumentTest, AoaHeaderWordsIgnoreCaseButNeedSpaces)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // The third text has the numbers of a valid header and lacks only the spaces. The refused ones
    // after it have a zero rate, a negative marker count, no rate at all and no header words.
    const Case cases[] = {
        {"FRAMES = 3 MARKERS = 2 HZ = 30 trailing\n", true},
        {"frames = 3 markers = 2 Hz = 29.97\n", true},
        {"frames=3 markers=2 Hz=30\n", false},
        {"frames = 3 markers = 2 Hz = 0\n", false},
        {"frames = 3 markers = -2 Hz = 30\n", false},
        {"frames = 3 markers = 2\n", false},
        {"nothing here\n", false},
    };
    for (const Case& item : cases) {
        ZevAoaDocument document;
        const MarkerHeader header = ReadMarkerHeader(document, WriteMotionFile("h.aoa", item.text));
        EXPECT_EQ(header.read, item.valid) << item.text;
        if (header.read) {
            // No position lines: no frame present, three announced.
            EXPECT_EQ(header.frames, 0);
            EXPECT_EQ(document.GetAnnouncedFrameCount(), 3);
            EXPECT_EQ(header.markers, 2);
            EXPECT_EQ(header.scale, 1.0);
        }
    }
}

// The fourth component of a point is the gap flag: 1 for a marker not seen, 0 for a valid
// position. The comparison has no tolerance, so 0 0 0 is a gap while 0 0 0.0001 is a position.
TEST_F(MarkerTextDocumentTest, AoaExactZeroMarksOcclusion)
{
    ZevAoaDocument document;
    ASSERT_TRUE(ReadMarkerHeader(document, WriteMotionFile("z.aoa", "frames = 1 markers = 2 Hz = 30\n"
                                                                    "0 0 0\n0 0 0.0001\n"))
                    .read);
    ZevArray<ZevVector4> points;
    ZevTime time;
    int number = 0;
    ZevTime period;
    period.SetSeconds(0.5);
    ASSERT_TRUE(document.ReadFrame(points, 2, time, number, period, true));
    ASSERT_EQ(points.GetCount(), 2);
    EXPECT_EQ(points[0][3], 1.0);
    EXPECT_EQ(points[1][3], 0.0);
    // AOA rows carry neither number nor time, so both are stepped from what the caller passes in:
    // the number goes from 0 to 1, and the time becomes one period, 0.5 s.
    EXPECT_EQ(number, 1);
    EXPECT_DOUBLE_EQ(time.GetSeconds(), 0.5);
    EXPECT_FALSE(document.ReadFrame(points, 2, time, number, period, true));
}

TEST_F(MarkerTextDocumentTest, TrcHeaderVersionsUnitsAndStart)
{
    struct Case {
        std::string version, units, startFrame;
        bool valid;
        double scale;
        double startSeconds;
    };
    // The scale converts the file's unit to centimetres, and the start is (start frame - 1) /
    // rate: frame 31 at 30 gives 1 s. Version 3 has no start frame and begins at 0. The last case
    // subtracts 1 from the smallest 32-bit integer, which must not wrap.
    const Case cases[] = {
        {"4", "mm", "1", true, 0.1, 0.0},  {"4", "M", "1", true, 100.0, 0.0},   {"4", "cm", "31", true, 1.0, 1.0},
        {"3", "mm", "", true, 0.1, 0.0},   {"4", "inch", "1", false, 0.0, 0.0}, {"5", "mm", "1", false, 0.0, 0.0},
        {"4", "mm", "-2147483648", true, 0.1, -2147483649.0 / 30.0},
    };
    for (const Case& item : cases) {
        ZevTrcDocument document;
        const MarkerHeader header =
            ReadMarkerHeader(document, WriteMotionFile("h.trc", TrcHeaderText(item.version, item.units, item.startFrame)));
        EXPECT_EQ(header.read, item.valid) << item.version << " " << item.units;
        if (!header.read)
            continue;
        EXPECT_EQ(header.scale, item.scale);
        EXPECT_EQ(header.markers, 2);
        EXPECT_EQ(header.frames, 2);
        // The tolerance grows with the value, because the last case lies near -71.6 million
        // seconds, where it comes to about 0.07 s. Starts up to 1 s keep 1e-9.
        EXPECT_NEAR(header.start.GetSeconds(), item.startSeconds, 1e-9 * std::max(1.0, std::abs(item.startSeconds)));
    }
}

TEST_F(MarkerTextDocumentTest, TrcNamesAndFrameLines)
{
    const std::string text = TrcHeaderText("4", "mm", "1") +
                             "Frame#\tTime\tL Knee\t\t\tUnnamed7\t\t\t\n\t\tX1\tY1\tZ1\tX2\tY2\tZ2\n\n"
                             "12\t0.400\t1\t2\t3\t\t\t \n"
                             "13\t0.433\t1\t2\t3\t\t\t\n"
                             "x\t0.5\t1\t2\t3\n";
    ZevTrcDocument document;
    ASSERT_TRUE(ReadMarkerHeader(document, WriteMotionFile("f.trc", text)).read);
    // The caller supplies one string object per marker for GetMarkerNames to fill. They are built
    // in ZevMalloc memory, so they are released with ZevArrayDeleteAll and not with plain delete.
    ZevArray<ZevString*> names;
    for (int i = 0; i < 2; ++i)
        names.Add(new (ZevMalloc(sizeof(ZevString))) ZevString());
    // Has to come before the first ReadFrame, as the label lines stand between header and rows.
    // The space in "L Knee" becomes an underscore, and "Unnamed7" is renamed after its place as
    // second marker, so the 7 is lost.
    ASSERT_TRUE(document.GetMarkerNames(names, true));
    EXPECT_STREQ(names[0]->Buffer(), "L_Knee");
    EXPECT_STREQ(names[1]->Buffer(), "*Unnamed_2");
    ZevArrayDeleteAll(names);

    ZevArray<ZevVector4> points;
    ZevTime time;
    int number = 0;
    ASSERT_TRUE(document.ReadFrame(points, 2, time, number, ZevTime(), false));
    ASSERT_EQ(points.GetCount(), 2);
    EXPECT_TRUE(SameXYZ(points[0], 1, 2, 3));
    EXPECT_EQ(points[0][3], 0.0);
    // The three blank fields of the second marker make a gap: the position is zeroed and the flag
    // set, yet the point still counts, so later markers would keep their index.
    EXPECT_TRUE(SameXYZ(points[1], 0, 0, 0));
    EXPECT_EQ(points[1][3], 1.0);
    // Number and time come from the row's own columns here; the period passed is empty and adds
    // nothing.
    EXPECT_EQ(number, 12);
    EXPECT_DOUBLE_EQ(time.GetSeconds(), 0.4);

    // Without the trailing space the second point is cut off by the line end.
    points.SetCount(0);
    ASSERT_TRUE(document.ReadFrame(points, 2, time, number, ZevTime(), false));
    EXPECT_EQ(points.GetCount(), 1);
    points.SetCount(0);
    // The row beginning with "x" has no frame number and ends the reading; a further call must
    // fail as well.
    EXPECT_FALSE(document.ReadFrame(points, 2, time, number, ZevTime(), false));
    EXPECT_FALSE(document.ReadFrame(points, 2, time, number, ZevTime(), false));
}

TEST_F(MarkerTextDocumentTest, TrcCoordinateLabelsMustFollowXYZ)
{
    const std::string text =
        TrcHeaderText("4", "mm", "1") + "Frame#\tTime\tA\t\t\tB\n\t\tX1\tY1\tZ1\tX2\tZ2\tY2\n1\t0\t1\t2\t3\n";
    ZevTrcDocument document;
    // The header itself is accepted. The swapped Z2 and Y2 are found only when GetMarkerNames
    // reaches the label line.
    ASSERT_TRUE(ReadMarkerHeader(document, WriteMotionFile("l.trc", text)).read);
    ZevArray<ZevString*> names;
    for (int i = 0; i < 2; ++i)
        names.Add(new (ZevMalloc(sizeof(ZevString))) ZevString());
    EXPECT_FALSE(document.GetMarkerNames(names, true));
    // The strings remain the caller's after a refusal too, so they are freed on this path as well.
    ZevArrayDeleteAll(names);
}
