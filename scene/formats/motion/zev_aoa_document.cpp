#include "scene/formats/motion/zev_aoa_document.h"

#include "scene/formats/motion/zev_motion_short_report.h"

#include <cstdio>
#include <strings.h>

ZevAoaDocument::ZevAoaDocument() : ZevMotionTextFile("AOA", " \t\r\n", "", true, false) {}

bool ZevAoaDocument::ReadWordIs(const char* expected)
{
    ZevString word;
    return ReadWord(word) && strcasecmp(word.Buffer(), expected) == 0;
}

bool ZevAoaDocument::ReadHeader(int& markerCount, ZevTime& start, int& frameCount, double& frameRate,
                                double& positionScale)
{
    mCutRow = false;
    mAnnouncedFrames = 0;
    mAnnouncedMarkers = 0;
    mMarkers = 0;
    mFailedFrameLine = 0;
    mFailedLine = 0;
    mFailedFrameLines = 0;
    if (!Rewind())
        return Refuse("the file holds no line");
    for (;;) {
        ZevString word;
        if (ReadWord(word) && strcasecmp(word.Buffer(), "frames") == 0)
            break;
        if (!NextLine())
            return Refuse("the file ends without a header line \"frames = ... markers = ... Hz = ...\"");
    }
    int frames = 0;
    int markers = 0;
    double rate = 0.0;
    if (!ReadWordIs("=") || !ReadInt(frames) || frames < 0)
        return Refuse("\"frames =\" and a count of 0 or more expected");
    if (!ReadWordIs("markers") || !ReadWordIs("=") || !ReadInt(markers) || markers < 0)
        return Refuse("\"markers =\" and a count of 0 or more expected");
    if (!ReadWordIs("Hz") || !ReadWordIs("=") || !ReadDouble(rate) || !(rate > 0.0))
        return Refuse("\"Hz =\" and a rate above 0 expected");
    mAnnouncedFrames = frames;
    mAnnouncedMarkers = markers;
    // One line per marker per frame: the lines present decide the frames,
    // whatever the header's count says. Without markers the lines must
    // divide among the frames announced, or the file cannot be read.
    const int lines = CountContentLinesAhead();
    if (markers > 0) {
        frames = lines / markers;
    } else if (lines > 0) {
        if (frames <= 0 || lines % frames != 0)
            return Refuse("0 markers announced and %d position lines that do not divide among the %d frames "
                          "announced",
                          lines, frames);
        markers = lines / frames;
    }
    mMarkers = markers;
    frameCount = frames;
    markerCount = markers;
    frameRate = rate;
    start = ZevTime();
    positionScale = 1.0;
    return true;
}

bool ZevAoaDocument::GetMarkerNames(ZevArray<ZevString*>& names, bool)
{
    for (int i = 0; i < names.GetCount(); ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "Marker%d", i + 1);
        *names[i] = name;
    }
    return true;
}

bool ZevAoaDocument::ReadFrame(ZevArray<ZevVector4>& points, int markerCount, ZevTime& time, int& frameNumber,
                               const ZevTime& framePeriod, bool exactZeroAsOccluded)
{
    const int first = points.GetCount();
    if (markerCount < 0 || !points.SetCount(first + markerCount))
        return false;
    for (int i = 0; i < markerCount; ++i) {
        if (!NextLine()) {
            mFailedFrameLines = i;
            mFailedLine = i > 0 ? -1 : 0;
            if (i == 0)
                return Refuse("the file ends before the next frame");
            return Refuse("the file ends %d lines into a frame of %d markers", i, markerCount);
        }
        if (i == 0)
            mFailedFrameLine = GetLineNumber();
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
        if (!ReadDouble(x) || !ReadDouble(y) || !ReadDouble(z)) {
            // A last line without its line feed was cut off with the file:
            // the frames before this one stand.
            mCutRow = !IsLineEnded();
            mFailedLine = GetLineNumber();
            mFailedFrameLines = i + 1;
            return Refuse(mCutRow ? "the last line is cut short of its x, y and z" : "no x, y and z");
        }
        const bool occluded = exactZeroAsOccluded && x == 0.0 && y == 0.0 && z == 0.0;
        points[first + i] = ZevVector4(x, y, z, occluded ? 1.0 : 0.0);
    }
    ++frameNumber;
    time = ZevTime(time.Get() + framePeriod.Get());
    return true;
}

ZevString ZevAoaDocument::ReportLeftOver()
{
    char why[64];
    std::snprintf(why, sizeof(why), "too few for a frame of %d markers", mMarkers);
    if (mFailedLine > 0) {
        const int lines = mFailedFrameLines + (IsEndOfFile() ? 0 : CountContentLinesAhead());
        return ZevMotionLeftOverReport(lines, mFailedFrameLine, mFailedLine,
                                       mCutRow ? "is cut short by the file's end" : "holds no x, y and z");
    }
    if (mFailedLine < 0)
        return ZevMotionLeftOverReport(mFailedFrameLines, mFailedFrameLine, 0, why);
    // Every frame read whole: the lines behind them.
    const int lines = CountContentLinesAhead();
    if (lines <= 0 || !NextLine())
        return ZevString();
    const int first = GetLineNumber();
    for (int k = 0; k < lines; ++k) {
        double value = 0.0;
        if (k > 0 && !NextLine())
            break;
        if (!ReadDouble(value) || !ReadDouble(value) || !ReadDouble(value))
            return ZevMotionLeftOverReport(lines, first, GetLineNumber(), "holds no x, y and z");
    }
    return ZevMotionLeftOverReport(lines, first, 0, why);
}

void ZevAoaDocument::WriteHeader(int markerCount, const ZevTime&, int frameCount, double frameRate, double)
{
    Print(0, "frames = %d markers = %d Hz = %g\n", frameCount, markerCount, frameRate);
}

void ZevAoaDocument::WriteFrame(const ZevArray<ZevVector4>& points, int count, const ZevTime&, int)
{
    for (int i = 0; i < count && i < points.GetCount(); ++i) {
        // The format has no occlusion field: a gap is the origin, which
        // the reader takes back as a gap.
        if (points[i][3] > 0.5) {
            Print(0, "0 0 0\n");
            continue;
        }
        PrintReal("", points[i][0]);
        PrintReal(" ", points[i][1]);
        PrintReal(" ", points[i][2]);
        Print(0, "\n");
    }
}
