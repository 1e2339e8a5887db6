#pragma once

// The track-row-column marker file: tab-separated, a three-line header
// (version 3 or 4), a marker-name line, a coordinate-label line, then per
// frame its number, its time and x, y, z per marker, an empty field
// standing for a missing coordinate.

#include "scene/formats/motion/zev_motion_document.h"
#include "scene/formats/motion/zev_motion_text_file.h"

class ZevTrcDocument : public ZevMotionTextFile, public ZevMotionDocument {
public:
    ZevTrcDocument();

    // The written header names the file by its name.
    bool Open(const char* path, const char* mode) override;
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
    bool HasStoredFrameNumbers() const override { return true; }
    // ReadHeader gives the markers named and the rows present; these are
    // "NumFrames" and "NumMarkers".
    int GetAnnouncedFrameCount() const override { return mAnnouncedFrames; }
    int GetAnnouncedMarkerCount() const override { return mAnnouncedMarkers; }
    // The lines from a line that is no frame row, or a last row the file's
    // end cut.
    ZevString ReportLeftOver() override;
    bool GetOriginalStartFrame(int& frame) const override;
    void SetOriginalStartFrame(int frame) override;
    void WriteHeader(int markerCount, const ZevTime& start, int frameCount, double frameRate,
                     double pointScale) override;
    void WriteMarkerNames(const ZevArray<ZevString*>& names) override;
    // A name is one field between tabs, read with its blanks as "_": every
    // blank, tab and line end becomes "_". The reader names a marker whose
    // name holds "Unnamed" by its place ("*Unnamed_3"): such a name is kept
    // where it is that name, elsewhere its "Unnamed" is written "unnamed".
    ZevString MarkerNameAsWritten(const ZevString& name, int index) const override;
    void WriteFrame(const ZevArray<ZevVector4>& points, int count, const ZevTime& time, int frameNumber) override;
    void EndWrite() override {}

private:
    bool ReadHeaderLines(int& markerCount, ZevTime& start, int& frameCount, double& frameRate,
                         double& positionScale);
    // The names and coordinate labels of count markers, the names kept when
    // an array is given.
    bool ReadNameLines(int count, ZevArray<ZevString*>* names);
    // The first row's time, on the rate's frame grid when it is printed
    // close to it; leaves the file past that row.
    bool FirstRowTime(int markerCount, double rate, ZevTime& time);
    // The names on the name line and the rows after the coordinate labels;
    // names -1 (and the header's counts stand) when the label line does not
    // hold three labels per name, as when names run over several lines.
    void CountNamesAndRows(int& names, int& rows);
    bool ReadWordIs(const char* expected);
    // The next word, continuing on the next line when this one is used up.
    bool ReadWordAcrossLines(ZevString& word);
    bool ReadFrameFields(ZevArray<ZevVector4>& points, ZevTime& time, int& frameNumber);

    int mAnnouncedFrames = 0;
    int mAnnouncedMarkers = 0;
    int mFramesRead = 0;
    bool mCutRow = false;
    // The physical line of the last row that failed; 0 when none did.
    int mFailedLine = 0;
    // A version 4 header's "OrigDataStartFrame", read or to be written.
    bool mHasOriginalStart = false;
    int mOriginalStart = 0;
    ZevString mFileName;
};
