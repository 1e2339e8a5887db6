#pragma once

// The AOA marker file (also read and written for MCD files): a header line
// "frames = F markers = M Hz = R", then per frame one "x y z" line per
// marker. Markers are named Marker1, Marker2, ...; frames run from 0 at
// the header's rate.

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
    bool IsAtEndOfFrames() const override { return IsEndOfFile() || mCutRow; }
    // ReadHeader gives the whole frames the lines hold; these say where the
    // header's counts disagree with them.
    int GetAnnouncedFrameCount() const override { return mAnnouncedFrames; }
    ZevString GetHeaderReport() const override { return mHeaderReport; }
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

    bool mCutRow = false;
    int mAnnouncedFrames = 0;
    ZevString mHeaderReport;
};
