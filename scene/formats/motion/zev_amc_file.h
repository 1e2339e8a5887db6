#pragma once

// Acclaim motion (AMC) files: a header of colon keywords, then frames of a
// frame-number line and one value line per segment. Read against the
// skeleton document of an earlier ASF import (curves per translated or
// rotated axis, keyed, filtered, left in the segments for attaching), and
// written from the document of an exported skeleton.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_array.h"
#include "scene/core/zev_time.h"
#include "scene/formats/motion/zev_motion_text_file.h"

class ZevAsfDocument;
class ZevAsfSegment;
class ZevIOSettings;
class ZevScene;

class ZevAmcFile : public ZevMotionTextFile {
public:
    explicit ZevAmcFile(bool messagesEnabled = true);
    ~ZevAmcFile() override;

    void SetIOSettings(ZevIOSettings* settings) { mIOSettings = settings; }

    // The header pass: rate, range and frame count into the import options.
    bool ReadOptions();
    // The keying pass; the curves are finished on every path.
    bool Read(ZevScene& scene, ZevAsfDocument& document, bool baseTInOffset, bool baseRInPreRotation);
    // Lines moved over up to the next line that begins with a number.
    int CountLinesToNextFrame();

    void WriteHeader(ZevAsfDocument& document, bool rateFlag, double rate, bool rangeFlag, int first, int last);
    // scale: the global transform above the root, or none.
    void WriteFrame(ZevAsfDocument& document, const ZevTime& time, int frameNumber, const ZevAffineMatrix* scale);

    // What the header pass found (also published as options): the frames
    // present, whatever ":FRAME-RANGE" announces.
    int GetFrameCount() const { return mFrameCount; }
    const ZevTime& GetStart() const { return mStart; }
    // The frames the file announces: its frame range's, else the frames it
    // holds; and the frames the keying pass keyed. A last frame the file's
    // end cut off (a value line stopped short, or, in a fully specified
    // file, segments missing) is left out, so no cut value is keyed.
    int GetAnnouncedFrames() const { return mAnnouncedFrames; }
    int GetFramesRead() const { return mFramesRead; }
    // Frames the keying pass keyed elsewhere than their number says (a
    // number that repeats or goes back), to be said with the read; empty
    // when none was.
    const ZevString& GetReport() const { return mReport; }

private:
    bool CheckFormatWord();
    // The next line; its absence is an error in the keying pass.
    bool NextLineInFrames();
    // One frame's value lines, keyed once the frame is whole (unless keep is
    // false: read past); keyed counts the frames keyed before it.
    bool ReadFrameSegments(ZevAsfDocument& document, const ZevTime& time, int keyed, bool baseTInOffset,
                           bool baseRInPreRotation, bool keep);
    // Whether the frame that the file's end closed was cut off with it.
    bool IsCutFrame(const ZevAsfDocument& document, bool lastLineWhole, int keyed) const;
    void KeySegment(ZevAsfSegment& segment, const double* values, const ZevTime& time, double lengthScale,
                    double angleScale, bool baseTInOffset, bool baseRInPreRotation);
    void WriteSegment(ZevAsfDocument& document, ZevAsfSegment& segment, const ZevTime& time,
                      const ZevAffineMatrix* scale);

    struct SegmentLine {
        ZevAsfSegment* segment;
        double values[6];
    };

    ZevIOSettings* mIOSettings = nullptr;
    // The lines of the frame being read, kept for the next frame's.
    ZevArray<SegmentLine> mFrameLines;
    bool mFullySpecified = false;
    int mAnnouncedFrames = 0;
    int mFramesRead = 0;
    bool mFrameCut = false;
    int mFrameCount = 0;
    ZevString mReport;
    // Said when ":FRAME-RANGE" is given but cannot be read.
    ZevString mRangeReport;
    ZevTime mStart;
    double mRate = 0.0;
};
