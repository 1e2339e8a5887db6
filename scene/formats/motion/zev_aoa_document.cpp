#include "scene/formats/motion/zev_aoa_document.h"

#include "scene/formats/motion/zev_motion_line_block.h"
#include "scene/formats/motion/zev_motion_line_cursor.h"
#include "scene/formats/motion/zev_motion_options.h"
#include "scene/formats/motion/zev_motion_rate_text.h"
#include "scene/formats/motion/zev_motion_short_report.h"

#include <cmath>
#include <cstdio>
#include <strings.h>

ZevAoaDocument::ZevAoaDocument() : ZevMotionTextFile("AOA", " \t\r\n", "", true, false) {}

bool ZevAoaDocument::ReadWordIs(const char* expected)
{
    ZevString word;
    return ReadWord(word) && strcasecmp(word.Buffer(), expected) == 0;
}

bool ZevAoaDocument::RefuseHeaderNumber(const char* start, const char* expected, bool sayWord)
{
    int length = 0;
    while (start[length] && !IsDelimiter(start[length]))
        ++length;
    if (!sayWord || length == 0)
        return Refuse("%s expected", expected);
    return Refuse("%s expected, not \"%.*s\"", expected, length, start);
}

bool ZevAoaDocument::ReadHeaderCount(const char* key, bool keyRead, int& count)
{
    char expected[64];
    std::snprintf(expected, sizeof(expected), "\"%s =\" and a count of 0 or more", key);
    if ((!keyRead && !ReadWordIs(key)) || !ReadWordIs("="))
        return Refuse("%s expected", expected);
    const char* number = GetCursor();
    const bool read = ReadInt(count) && NumberEndsWord(number);
    return (read && count >= 0) || RefuseHeaderNumber(number, expected, !read);
}

bool ZevAoaDocument::ReadHeader(int& markerCount, ZevTime& start, int& frameCount, double& frameRate,
                                double& positionScale)
{
    mCutRow = false;
    mAnnouncedFrames = 0;
    mAnnouncedMarkers = 0;
    mMarkers = 0;
    mHeaderReport.Clear();
    mSkippedLine = 0;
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
    if (!ReadHeaderCount("frames", true, frames) || !ReadHeaderCount("markers", false, markers))
        return false;
    constexpr char kRateExpected[] = "\"Hz =\" and a rate above 0";
    if (!ReadWordIs("Hz") || !ReadWordIs("="))
        return Refuse("%s expected", kRateExpected);
    const char* number = GetCursor();
    // A rate past the largest number puts every frame at one time.
    const bool read = ReadDouble(rate) && NumberEndsWord(number) && std::isfinite(rate);
    if (!read || !(rate > 0.0))
        return RefuseHeaderNumber(number, kRateExpected, !read);
    mAnnouncedFrames = frames;
    mAnnouncedMarkers = markers;
    if (!FitCountsToLines(frames, markers))
        return false;
    // Frames closer than the clock's tick would all be keyed at one time.
    ZevTime period;
    period.SetSeconds(1.0 / rate);
    if (const char* misfit = zev_motion_options::FrameTimesMisfit(ZevTime(), period, frames))
        return Refuse("\"Hz = %g\" puts the %d frames %s", rate, frames, misfit);
    mMarkers = markers;
    frameCount = frames;
    markerCount = markers;
    frameRate = rate;
    start = ZevTime();
    positionScale = 1.0;
    return true;
}

bool ZevAoaDocument::FitCountsToLines(int& frames, int& markers)
{
    // One line per marker per frame: the lines present decide the frames,
    // whatever the header's count says. Without markers the lines must
    // divide among the frames announced, or the file cannot be read.
    const int lines = CountContentLinesAhead();
    if (markers == 0) {
        if (lines > 0) {
            if (frames <= 0 || lines % frames != 0)
                return Refuse("0 markers announced and %d position lines that do not divide among the %d frames "
                              "announced",
                              lines, frames);
            markers = lines / frames;
        }
        return true;
    }
    // The rows up to a line that is none, which the frames end at.
    const int rows = CountNumberLinesAhead();
    const long long announced = static_cast<long long>(frames) * markers;
    const bool everyLineARow = rows == lines;
    // The marker count fitting the rows keeps every value with its marker:
    // the frames are those the lines hold, and the frame count, said to
    // disagree, is the one off. A line lost or added mid-file shifts every
    // later value to another marker; it shows as rows neither count fits.
    const bool framesFit = everyLineARow && frames > 0 && rows % frames == 0;
    if (rows % markers == 0) {
        // The frame count fitting too leaves another reading, which is said.
        if (framesFit && rows != announced) {
            char report[192];
            std::snprintf(report, sizeof(report),
                          "the %d position lines fit either count, not both: read as %d frame%s of the %d marker%s "
                          "announced, not %d frame%s of %d",
                          rows, rows / markers, ZevMotionPlural(rows / markers), markers, ZevMotionPlural(markers),
                          frames, ZevMotionPlural(frames), rows / frames);
            mHeaderReport = report;
        }
        frames = lines / markers;
        return true;
    }
    if (framesFit) {
        char report[160];
        std::snprintf(report, sizeof(report),
                      "\"markers = %d\" does not fit the %d position line%s; read as %d, the %d frame%s announced "
                      "fit%s",
                      markers, rows, ZevMotionPlural(rows), rows / frames, frames, ZevMotionPlural(frames),
                      frames == 1 ? "s" : "");
        mHeaderReport = report;
        markers = rows / frames;
        return true;
    }
    // Neither count divides the rows: the lines' own pattern tells whether
    // they follow the marker count. One line that breaks it mid-file (a
    // line repeated, or one added) is left out where it stands and said.
    ZevArray<ZevMarkerRow> values;
    ZevArray<int> lineNumbers;
    PeekRows(rows, values, lineNumbers);
    const ZevMarkerLinePattern pattern(values);
    const int extra = pattern.FindExtraRow(markers);
    if (extra > 0 && ((rows - 1) % markers == 0 || rows - 1 >= announced)) {
        mSkippedLine = lineNumbers[extra];
        char report[192];
        if (pattern.RepeatsTheRowBefore(extra))
            std::snprintf(report, sizeof(report),
                          "line %d is left out: it repeats line %d and breaks the pattern of %d markers the other "
                          "lines follow",
                          mSkippedLine, lineNumbers[extra - 1], markers);
        else
            std::snprintf(report, sizeof(report),
                          "line %d is left out: it breaks the pattern of %d markers the other lines follow",
                          mSkippedLine, markers);
        mHeaderReport = report;
        frames = (lines - 1) / markers;
        return true;
    }
    // The frames announced all there with fewer lines than a frame, or more
    // frames, behind them (said as left out or read), where the lines follow
    // the marker count; or a file whose last line was cut off with it: the
    // whole frames before the cut stand.
    const int whole = rows / markers * markers;
    const bool follows = pattern.Follows(markers, whole);
    // Lines behind the whole frames that go on as the frames' own are no
    // stray lines: one too many lies somewhere among the frames.
    const bool goesOn = rows > announced && follows && pattern.Continues(markers, whole);
    if ((rows > announced && follows && !goesOn) || (rows < announced && everyLineARow && EndsInsideALine())) {
        frames = lines / markers;
        return true;
    }
    if (goesOn)
        return Refuse("\"frames = %d\" and \"markers = %d\" do not fit the %d position line%s: %d frame%s of %d "
                      "marker%s take %lld, neither count divides %d, and the %d line%s behind %d frame%s go%s on as "
                      "theirs: a line too many lies among them",
                      frames, markers, rows, ZevMotionPlural(rows), frames, ZevMotionPlural(frames), markers,
                      ZevMotionPlural(markers), announced, rows, rows - whole, ZevMotionPlural(rows - whole),
                      whole / markers, ZevMotionPlural(whole / markers), rows - whole == 1 ? "es" : "");
    if (rows > announced && !follows)
        return Refuse("\"frames = %d\" and \"markers = %d\" do not fit the %d position line%s: %d frame%s of %d "
                      "marker%s take %lld, neither count divides %d, and the lines follow no pattern of %d markers",
                      frames, markers, rows, ZevMotionPlural(rows), frames, ZevMotionPlural(frames), markers,
                      ZevMotionPlural(markers), announced, rows, markers);
    return Refuse("\"frames = %d\" and \"markers = %d\" do not fit the %d position line%s: %d frame%s of %d marker%s "
                  "take %lld, and neither count divides %d",
                  frames, markers, rows, ZevMotionPlural(rows), frames, ZevMotionPlural(frames), markers,
                  ZevMotionPlural(markers), announced, rows);
}

void ZevAoaDocument::PeekRows(int rows, ZevArray<ZevMarkerRow>& values, ZevArray<int>& lineNumbers)
{
    ZevMotionLineBlock block;
    PeekLines(block, rows);
    if (!values.SetCount(block.GetCount()) || !lineNumbers.SetCount(block.GetCount())) {
        values.Clear();
        lineNumbers.Clear();
        return;
    }
    for (int i = 0; i < block.GetCount(); ++i) {
        ZevMotionLineCursor cursor(*this, block.GetLine(i));
        ZevMarkerRow& row = values[i];
        row.known = cursor.ReadDouble(row.x) && cursor.ReadDouble(row.y) && cursor.ReadDouble(row.z) &&
                    !(row.x == 0.0 && row.y == 0.0 && row.z == 0.0);
        lineNumbers[i] = block.GetLineNumber(i);
    }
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
        // The line that breaks the pattern of the others is no frame's.
        if (GetLineNumber() == mSkippedLine && !NextLine()) {
            mFailedFrameLines = i;
            mFailedLine = i > 0 ? -1 : 0;
            return Refuse("the file ends before the next frame");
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
    Print(0, "frames = %d markers = %d Hz = %s\n", frameCount, markerCount, ZevRateText(frameRate, "%g").c_str());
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
