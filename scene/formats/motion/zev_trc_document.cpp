/*
 * Reads and writes marker tracks as tab-separated text, one row of x, y, z fields per frame.
 * Reading runs Open, ReadHeader, GetMarkerNames, then ReadFrame for each row; ReadHeader looks
 * ahead for the real counts and the first time, then returns to where the names begin. Points stay
 * in the file's unit, with a scale to centimetres given beside them, and a fourth component of 1
 * marks a missing point. Writing runs Open, WriteHeader, WriteMarkerNames, then WriteFrame;
 * SetOriginalStartFrame belongs after Open, which forgets any earlier value.
 */
#include "scene/formats/motion/zev_trc_document.h"

#include "scene/formats/motion/zev_motion_options.h"

#include "scene/core/zev_path.h"
#include "scene/formats/motion/zev_motion_rate_text.h"
#include "scene/formats/motion/zev_motion_short_report.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

bool IsTrcWhiteSpace(char character)
{
    return character == ' ' || character == '\t' || character == '\r' || character == '\n' || character == '\v' ||
           character == '\f';
}

// A marker whose name holds this is named by its place on reading.
constexpr char kTrcUnnamed[] = "Unnamed";

// The name the reader gives the marker at the index (from 0) so.
ZevString TrcUnnamedName(int index)
{
    char name[32];
    // Places count from 1: index 2 gives "*Unnamed_3". Reader and writer share this text, so such
    // a name survives writing and reading again.
    std::snprintf(name, sizeof(name), "*Unnamed_%d", index + 1);
    return ZevString(name);
}

} // namespace

ZevTrcDocument::ZevTrcDocument() : ZevMotionTextFile("TRC", "\t\r\n", "", true, false) {}

bool ZevTrcDocument::Open(const char* path, const char* mode)
{
    mFileName = ZevPathUtils::GetFileName(path ? path : "", true);
    // One header field: no separator of the format in it.
    for (size_t i = 0; i < mFileName.GetLength(); ++i) {
        char& character = mFileName[static_cast<int>(i)];
        if (character == '\t' || character == '\r' || character == '\n')
            character = '_';
    }
    mHasOriginalStart = false;
    return ZevMotionTextFile::Open(path, mode);
}

bool ZevTrcDocument::GetOriginalStartFrame(int& frame) const
{
    if (mHasOriginalStart)
        frame = mOriginalStart;
    return mHasOriginalStart;
}

void ZevTrcDocument::SetOriginalStartFrame(int frame)
{
    mHasOriginalStart = true;
    mOriginalStart = frame;
}

bool ZevTrcDocument::ReadWordIs(const char* expected)
{
    ZevString word;
    return ReadWord(word) && strcasecmp(word.Buffer(), expected) == 0;
}

bool ZevTrcDocument::ReadHeader(int& markerCount, ZevTime& start, int& frameCount, double& frameRate,
                                double& positionScale)
{
    // What ReadFrame and ReportLeftOver keep about rows starts afresh, and a refused header leaves
    // the announced counts at 0.
    mFramesRead = 0;
    mCutRow = false;
    mFailedLine = 0;
    mAnnouncedFrames = 0;
    mAnnouncedMarkers = 0;
    if (!ReadHeaderLines(markerCount, start, frameCount, frameRate, positionScale))
        return false;
    mAnnouncedFrames = frameCount;
    mAnnouncedMarkers = markerCount;
    // The markers named and the rows present are read, whatever the
    // header's counts say; the reader says where they disagree.
    int names = -1;
    int rows = 0;
    CountNamesAndRows(names, rows);
    // At -1 both header counts stand. Otherwise a header announcing 100 rows over a file with 98
    // gives 98 here and 100 from GetAnnouncedFrameCount.
    if (names >= 0) {
        markerCount = names;
        frameCount = rows;
    }
    // The rows carry their own times: the first one is the start, whatever
    // the header's original start frame says. The header is read again
    // before the names and after them, to leave the file where they begin.
    int markers = 0;
    int frames = 0;
    double rate = 0.0;
    double scale = 0.0;
    ZevTime headerStart;
    ZevTime firstTime;
    const bool firstRow = frameCount > 0 && ReadHeaderLines(markers, headerStart, frames, rate, scale) &&
                          FirstRowTime(markerCount, frameRate, firstTime);
    // FirstRowTime has moved past the names and a row; without this rewind GetMarkerNames would
    // not find the name line. The values go to throwaway variables because the caller's counts may
    // already be corrected.
    if (!ReadHeaderLines(markers, headerStart, frames, rate, scale))
        return false;
    if (firstRow)
        start = firstTime;
    ZevTime period;
    period.SetSeconds(1.0 / frameRate);
    if (!zev_motion_options::FramesFitKeyTimes(start, period, frameCount))
        return Refuse("\"DataRate\" %g and the first row's time %g s put the %d rows beyond the times a curve holds",
                      frameRate, start.GetSeconds(), frameCount);
    return true;
}

void ZevTrcDocument::CountNamesAndRows(int& names, int& rows)
{
    names = -1;
    rows = 0;
    if (!NextLine() || !ReadWordIs("Frame#") || !ReadWordIs("Time"))
        return;
    int named = 0;
    ZevString word;
    while (ReadWord(word))
        ++named;
    if (!NextLine())
        return;
    long long labels = 0;
    while (ReadWord(word))
        ++labels;
    // The count stands only with three labels to a name: 41 names need 123. A name list wrapped
    // onto a second line fails this, because that line is then counted as the labels.
    if (labels != 3LL * named)
        return;
    names = named;
    rows = CountContentLinesAhead();
}

bool ZevTrcDocument::FirstRowTime(int markerCount, double rate, ZevTime& time)
{
    if (!ReadNameLines(markerCount, nullptr))
        return false;
    ZevArray<ZevVector4> points;
    ZevTime rowTime;
    int number = 0;
    if (!NextLine())
        return false;
    // ReadFrameFields takes the separators itself, one character at a time, so it needs other
    // delimiters than the header's words. The previous set goes back whether or not the row could
    // be read.
    const char* previous = SetDelimiters("");
    const bool read = ReadFrameFields(points, rowTime, number);
    SetDelimiters(previous);
    if (!read)
        return false;
    // A time printed to a few decimals stands for its frame on the rate's
    // grid when it is that close to it.
    const double frames = rowTime.GetSeconds() * rate;
    // At 120 frames a second, 0.008 s is 0.96 frames; the nearest is 1 and the gap 0.04, so the
    // time becomes 1/120 s. At 30 a second, 0.05 s is 1.5 frames, a gap of 0.5, and stays as
    // printed.
    const double nearest = std::floor(frames + 0.5);
    if (std::isfinite(frames) && std::fabs(frames - nearest) < 0.1)
        time.SetSeconds(nearest / rate);
    else
        time = rowTime;
    return true;
}

// Goes back to the first line on every call, so ReadHeader can use it to reposition the file.
// Results are assigned after the last check, so a refusal leaves the caller's values alone.
// Version 3 carries no start frame and leaves start untouched.
bool ZevTrcDocument::ReadHeaderLines(int& markerCount, ZevTime& start, int& frameCount, double& frameRate,
                                     double& positionScale)
{
    if (!Rewind())
        return Refuse("the file holds no line");
    int version = 0;
    ZevString anyText;
    if (!ReadWordIs("PathFileType") || !ReadInt(version))
        return Refuse("\"PathFileType\" and a version expected");
    if (version != 3 && version != 4)
        return Refuse("PathFileType version %d is neither 3 nor 4", version);
    if (!ReadWordIs("(X/Y/Z)") || !ReadWord(anyText))
        return Refuse("\"(X/Y/Z)\" and the file's name expected");
    if (!NextLine())
        return Refuse("the file ends before the header's titles");
    static const char* const kTitles[] = {"DataRate",     "CameraRate",         "NumFrames",    "NumMarkers",
                                          "Units",        "OrigDataRate",       "OrigDataStartFrame",
                                          "OrigNumFrames"};
    const int titleCount = version == 4 ? 8 : 5;
    for (int i = 0; i < titleCount; ++i) {
        if (!ReadWordIs(kTitles[i]))
            return Refuse("title \"%s\" expected", kTitles[i]);
    }
    if (!NextLine())
        return Refuse("the file ends before the header's values");
    double rate = 0.0;
    double cameraRate = 0.0;
    int frames = 0;
    int markers = 0;
    ZevString units;
    // Written as a negated comparison so that NaN is refused too.
    if (!ReadDouble(rate) || !(rate > 0.0))
        return Refuse("\"DataRate\" is no rate above 0");
    if (!ReadDouble(cameraRate))
        return Refuse("\"CameraRate\" is no number");
    if (!ReadInt(frames) || frames < 0)
        return Refuse("\"NumFrames\" is no count of 0 or more");
    if (!ReadInt(markers) || markers < 0)
        return Refuse("\"NumMarkers\" is no count of 0 or more");
    if (!ReadWord(units))
        return Refuse("\"Units\" missing");
    // Factor to centimetres: 250 in mm becomes 25, and 2.5 in m becomes 250.
    double scale = 0.0;
    if (strcasecmp(units.Buffer(), "m") == 0)
        scale = 100.0;
    else if (strcasecmp(units.Buffer(), "cm") == 0)
        scale = 1.0;
    else if (strcasecmp(units.Buffer(), "mm") == 0)
        scale = 0.1;
    else
        return Refuse("units \"%s\" are none of m, cm and mm", units.Buffer());
    // Frames count from 1: an original start of 31 at 30 frames a second gives (31 - 1) / 30 = 1
    // s.
    if (version == 4) {
        double originalRate = 0.0;
        int originalStart = 0;
        int originalFrames = 0;
        if (!ReadDouble(originalRate) || !ReadInt(originalStart) || !ReadInt(originalFrames))
            return Refuse("\"OrigDataRate\", \"OrigDataStartFrame\" and \"OrigNumFrames\" expected");
        // In floating point: the first frame of the file may be any int.
        start.SetSeconds((static_cast<double>(originalStart) - 1.0) / rate);
        mHasOriginalStart = true;
        mOriginalStart = originalStart;
    }
    frameRate = rate;
    frameCount = frames;
    markerCount = markers;
    positionScale = scale;
    return true;
}

bool ZevTrcDocument::ReadWordAcrossLines(ZevString& word)
{
    while (!ReadWord(word)) {
        if (!NextLine())
            return false;
    }
    return true;
}

bool ZevTrcDocument::GetMarkerNames(ZevArray<ZevString*>& names, bool)
{
    // The array's length decides how many names are read, so it must hold one valid string per
    // marker counted by ReadHeader.
    return ReadNameLines(names.GetCount(), &names);
}

bool ZevTrcDocument::ReadNameLines(int count, ZevArray<ZevString*>* names)
{
    if (!NextLine() || !ReadWordIs("Frame#") || !ReadWordIs("Time"))
        return Refuse("the name line \"Frame#  Time  ...\" expected");
    for (int i = 0; i < count; ++i) {
        ZevString word;
        if (!ReadWordAcrossLines(word))
            return Refuse("the file ends before the name of marker %d", i + 1);
        if (!names)
            continue;
        for (size_t c = 0; c < word.GetLength(); ++c) {
            if (word[static_cast<int>(c)] == ' ')
                word[static_cast<int>(c)] = '_';
        }
        if (std::strstr(word.Buffer(), kTrcUnnamed)) {
            *(*names)[i] = TrcUnnamedName(i);
        } else {
            *(*names)[i] = word;
        }
    }
    if (!NextLine())
        return Refuse("the file ends before the label line");
    static const char kAxes[] = "XYZ";
    for (long long k = 0; k < 3LL * count; ++k) {
        ZevString word;
        if (!ReadWordAcrossLines(word))
            return Refuse("the file ends before the labels of marker %lld", k / 3 + 1);
        // For k = 4 the axis is 4 % 3 = 1, a Y, and the marker 4 / 3 + 1 = 2. Only the first
        // letter is compared, in either case, so "Y2" and "y7" both pass.
        if (word.IsEmpty() || (word[0] != kAxes[k % 3] && word[0] != kAxes[k % 3] + ('a' - 'A')))
            return Refuse("label \"%s\" of marker %lld is no %c label", word.Buffer(), k / 3 + 1, kAxes[k % 3]);
    }
    return true;
}

// Appends to whatever the array already holds, so the caller must remember the earlier count. The
// frame number and time are set only on success.
bool ZevTrcDocument::ReadFrameFields(ZevArray<ZevVector4>& points, ZevTime& time, int& frameNumber)
{
    int number = 0;
    double seconds = 0.0;
    char separator = 0;
    if (!ReadInt(number) || !GetChar(separator) || !IsTrcWhiteSpace(separator) || !ReadDouble(seconds) ||
        !GetChar(separator) || !IsTrcWhiteSpace(separator))
        return false;
    // When the first marker is missing, the tab after the time is already taken. The next two tabs
    // stand for the empty x and y, and the tab leading the second marker for the empty z; it is
    // taken at the loop's end.
    for (;;) {
        ZevVector4 point(0.0, 0.0, 0.0, 0.0);
        bool complete = true;
        for (int axis = 0; axis < 3; ++axis) {
            char next = 0;
            if (!PeekChar(next)) {
                complete = false;
                break;
            }
            // The separator is only peeked at here and taken below. One empty axis marks the whole
            // point missing.
            if (IsTrcWhiteSpace(next)) {
                point[3] = 1.0;
            } else if (!ReadDouble(point[axis])) {
                return false;
            } else if (!std::isfinite(point[axis])) {
                // Programs write "NaN" for a lost marker: read as an empty field.
                point[axis] = 0.0;
                point[3] = 1.0;
            }
            if (axis < 2) {
                if (!GetChar(separator)) {
                    complete = false;
                    break;
                }
                if (!IsTrcWhiteSpace(separator))
                    return false;
            }
        }
        // A point whose characters run out before its z is dropped, so a single separator closing
        // the row adds no marker.
        if (!complete)
            break;
        points.Add(point);
        char next = 0;
        if (!PeekChar(next) || !IsTrcWhiteSpace(next))
            break;
        GetChar(next);
    }
    frameNumber = number;
    time.SetSeconds(seconds);
    return true;
}

bool ZevTrcDocument::ReadFrame(ZevArray<ZevVector4>& points, int markerCount, ZevTime& time, int& frameNumber,
                               const ZevTime&, bool)
{
    if (!NextLine())
        return Refuse("the file ends before row %d", mFramesRead + 1);
    const int held = points.GetCount();
    const char* previous = SetDelimiters("");
    const bool read = ReadFrameFields(points, time, frameNumber);
    SetDelimiters(previous);
    // A last line without its line feed is a row the file cut off when more
    // rows were announced, or when it stops short of its markers: dropped,
    // so no cut value stands in a frame.
    if (!IsLineEnded() &&
        (!read || mFramesRead + 1 < mAnnouncedFrames || points.GetCount() - held < markerCount)) {
        // With 100 rows announced, an unended row 99 is dropped even when complete, while an
        // unended row 100 holding all its markers is kept. Points from before this call stay in
        // the array.
        points.SetCount(held);
        mCutRow = true;
        mFailedLine = GetLineNumber();
        return Refuse("row %d is cut short by the file's end", mFramesRead + 1);
    }
    if (read)
        ++mFramesRead;
    else
        mFailedLine = GetLineNumber();
    // An ended line passes whatever its number of points; markerCount only serves the test for a
    // cut row. A failed row is not counted, so mFramesRead + 1 is its number.
    return read || Refuse("row %d is no frame number, time and x, y, z fields", mFramesRead + 1);
}

ZevString ZevTrcDocument::ReportLeftOver()
{
    if (mFailedLine <= 0)
        return ZevString();
    // The failed line plus those after it: 4 content lines ahead make 5. Counting starts where
    // reading stopped, so call this before reading on.
    const int lines = 1 + CountContentLinesAhead();
    return ZevMotionLeftOverReport(lines, mFailedLine, mFailedLine,
                                   mCutRow ? "is cut short by the file's end" : "is no frame row");
}

// The last argument is ignored, as positions go out in millimetres. Without a kept start frame, 1
// s at 30 frames a second gives floor(30 + 1 + 0.5) = 31, the reverse of ReadHeaderLines.
void ZevTrcDocument::WriteHeader(int markerCount, const ZevTime& start, int frameCount, double frameRate, double)
{
    // A read file's own start frame is kept; else the start's frame.
    const int startFrame = mHasOriginalStart
                               ? mOriginalStart
                               : static_cast<int>(std::floor(start.GetSeconds() * frameRate + 1.0 + 0.5));
    Print(0, "PathFileType\t4\t(X/Y/Z)\t%s\t\n", mFileName.Buffer());
    Print(0, "DataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\tOrigDataRate\tOrigDataStartFrame\tOrigNumFrames\t\n");
    const std::string rate = ZevRateText(frameRate, "%.2f");
    Print(0, "%s\t%s\t%d\t%d\tmm\t%s\t%d\t%d\t\n", rate.c_str(), rate.c_str(), frameCount, markerCount, rate.c_str(),
          startFrame, frameCount);
}

ZevString ZevTrcDocument::MarkerNameAsWritten(const ZevString& name, int index) const
{
    ZevString written = name;
    for (size_t i = 0; i < written.GetLength(); ++i) {
        char& character = written[static_cast<int>(i)];
        if (IsTrcWhiteSpace(character))
            character = '_';
    }
    // Compared once the blanks are replaced. At index 2 "*Unnamed_3" stays; at index 0 it becomes
    // "*unnamed_3", which the reader keeps as an ordinary name.
    if (written == TrcUnnamedName(index))
        return written;
    for (char* unnamed = std::strstr(written.Buffer(), kTrcUnnamed); unnamed;
         unnamed = std::strstr(unnamed + 1, kTrcUnnamed))
        *unnamed = 'u';
    return written;
}

void ZevTrcDocument::WriteMarkerNames(const ZevArray<ZevString*>& names)
{
    // Names are written as they come, so they must already have the form MarkerNameAsWritten
    // gives; a tab inside one would split it into two names.
    Print(0, "Frame#\tTime\t");
    for (const ZevString* name : names)
        Print(0, "%s\t\t\t", name->Buffer());
    Print(0, "\n\t\t");
    for (int i = 1; i <= names.GetCount(); ++i)
        Print(0, "X%d\tY%d\tZ%d\t", i, i, i);
    Print(0, "\n\n");
}

void ZevTrcDocument::WriteFrame(const ZevArray<ZevVector4>& points, int count, const ZevTime& time, int frameNumber)
{
    // Three decimals turn 1/120 s into 0.008, the rounding that FirstRowTime undoes for the first
    // row.
    Print(0, "%d\t%.3f", frameNumber, time.GetSeconds());
    for (int i = 0; i < count && i < points.GetCount(); ++i) {
        const ZevVector4& point = points[i];
        if (point[3] <= 0.5) {
            // Millimetres, which the reader scales back to centimetres.
            for (int axis = 0; axis < 3; ++axis)
                PrintReal("\t", point[axis] * 10.0, 0.1);
        } else {
            Print(0, "\t\t\t");
        }
    }
    // When the last marker is missing, this space is what the reader finds in place of its z.
    Print(0, " \n");
}
