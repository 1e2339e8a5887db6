#pragma once

// The AOA marker file (also read and written for MCD files): a header line
// "frames = F markers = M Hz = R", then per frame one "x y z" line per
// marker. Markers are named Marker1, Marker2, ...; frames run from 0 at
// the header's rate.

#include "scene/formats/motion/zev_marker_line_pattern.h"
#include "scene/formats/motion/zev_motion_document.h"
#include "scene/formats/motion/zev_motion_text_file.h"

class ZevAoaDocument : public ZevMotionTextFile, public ZevMotionDocument {
public:
    ZevAoaDocument();

    bool Open(const char* path, const char* mode) override { return ZevMotionTextFile::Open(path, mode); }
    bool Close() override { return ZevMotionTextFile::Close(); }
    void Discard() override { ZevMotionTextFile::Discard(); }
    bool ReadHeader(int& markerCount, ZevTime& start, int& frameCount, double& frameRate,
                    double& positionScale) override;
    bool GetMarkerNames(ZevArray<ZevString*>& names, bool actorPrefix) override;
    bool ReadFrame(ZevArray<ZevVector4>& points, int markerCount, ZevTime& time, int& frameNumber,
                   const ZevTime& framePeriod, bool exactZeroAsOccluded) override;
    bool EndRead() override { return true; }
    ZevString GetReadRefusal() const override { return GetRefusal(); }
    bool IsAtEndOfFrames() const override { return IsEndOfFile() || mCutRow; }
    // ReadHeader gives the whole frames the lines hold and, for a header of
    // 0 markers or one in doubt, the markers they hold; these are the
    // header's own counts. A marker count in doubt is said by the header
    // report, which names it, as is the reading left aside where the lines
    // fit either count.
    int GetAnnouncedFrameCount() const override { return mAnnouncedFrames; }
    int GetAnnouncedMarkerCount() const override { return mHeaderReport.IsEmpty() ? mAnnouncedMarkers : mMarkers; }
    ZevString GetHeaderReport() const override { return mHeaderReport; }
    // The lines behind the frames read: a line that holds no x, y and z, or
    // too few lines for a frame.
    ZevString ReportLeftOver() override;
    void WriteHeader(int markerCount, const ZevTime& start, int frameCount, double frameRate,
                     double pointScale) override;
    void WriteMarkerNames(const ZevArray<ZevString*>&) override {}
    void WriteFrame(const ZevArray<ZevVector4>& points, int count, const ZevTime& time, int frameNumber) override;
    void EndWrite() override {}
    bool HoldsMarkerNames() const override { return false; }
    bool HoldsStart() const override { return false; }
    bool HoldsOriginPositions() const override { return false; }

private:
    bool ReadWordIs(const char* expected);
    // "key = count" (the key already read with keyRead), the count a word of
    // its own and 0 or more; else refused naming the key.
    bool ReadHeaderCount(const char* key, bool keyRead, int& count);
    // Refuses the header's number from start on, the word said with sayWord.
    bool RefuseHeaderNumber(const char* start, const char* expected, bool sayWord);
    // The frames and markers read, by the header's counts and the lines
    // behind it; false, refused, where the rows fit neither count.
    bool FitCountsToLines(int& frames, int& markers);
    // The next `rows` lines read as x, y and z, with their line numbers,
    // the file left where it is.
    void PeekRows(int rows, ZevArray<ZevMarkerRow>& values, ZevArray<int>& lineNumbers);

    bool mCutRow = false;
    int mAnnouncedFrames = 0;
    int mAnnouncedMarkers = 0;
    int mMarkers = 0;
    ZevString mHeaderReport;
    // The line left out of the frames, breaking the pattern the others
    // follow (0 for none).
    int mSkippedLine = 0;
    // Where the last frame that failed began and failed (physical line
    // numbers; 0 when none failed), and its lines read up to that one.
    int mFailedFrameLine = 0;
    int mFailedLine = 0;
    int mFailedFrameLines = 0;
};
