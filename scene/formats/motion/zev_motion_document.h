#pragma once

// The interface through which the generic marker reader and writer talk to
// one marker file, whatever its format: a header (markers, start, frames,
// rate, position scale), the marker names, and per frame one point per
// marker whose w is the occlusion flag (1 occluded, 0 valid). The document
// owns its file; the reader or writer owns the document.

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_time.h"
#include "scene/core/zev_vector.h"
#include "scene/io/zev_io_direction_info.h"

// The property a reader puts on its marker group when the file numbers its
// own frames: the first frame's number less its time x rate.
inline constexpr char kZevMotionFrameNumberOffset[] = "MotionFrameNumberOffset";
// The property a reader puts on its marker group when the file's header
// names the start frame of the data it was taken from (TRC's
// "OrigDataStartFrame"), so a writer of the format keeps it.
inline constexpr char kZevMotionOriginalStartFrame[] = "MotionOriginalStartFrame";

// The timing record of the IO settings under the name the motion formats use.
using ZevMotionTimeInfo = ZevIODirectionInfo;

class ZevMotionDocument {
public:
    // Closes and releases the whole format object.
    virtual ~ZevMotionDocument() = default;

    // "r"/"w" ("rb"/"wb" for binary formats); false when it cannot open.
    virtual bool Open(const char* path, const char* mode) = 0;
    // Closing a file opened for writing puts it in place (false when that
    // fails, errno then the failed call's error); Discard drops what was
    // written and leaves the path as it was.
    virtual bool Close() = 0;
    virtual void Discard() = 0;

    // From the start of the file each time; false for an invalid file.
    virtual bool ReadHeader(int& markerCount, ZevTime& start, int& frameCount, double& frameRate,
                            double& positionScale) = 0;
    // Fills the prepared array (one string per marker) in marker order.
    virtual bool GetMarkerNames(ZevArray<ZevString*>& names, bool actorPrefix) = 0;
    // The next frame into points (at least markerCount of them); formats
    // without stored times advance time by the period and count the frame.
    virtual bool ReadFrame(ZevArray<ZevVector4>& points, int markerCount, ZevTime& time, int& frameNumber,
                           const ZevTime& framePeriod, bool exactZeroAsOccluded) = 0;
    virtual bool EndRead() = 0;
    // The frame count the header gives, where ReadHeader gives the frames
    // the file holds instead; -1 when ReadHeader gives the header's own.
    virtual int GetAnnouncedFrameCount() const { return -1; }
    // The marker count the header gives, where ReadHeader gives the markers
    // the file names instead; -1 when ReadHeader gives the header's own.
    // The reader says it beside the markers read, those of points past the
    // named ones included.
    virtual int GetAnnouncedMarkerCount() const { return -1; }
    // Where the header disagrees with the data beside the frame and marker
    // counts, to be said with a successful read; empty when it agrees.
    virtual ZevString GetHeaderReport() const { return ZevString(); }
    // What the file holds behind the last frame read that no frame took
    // (lines that are no frame, too few for one, cut by the file's end),
    // to be said with a successful read; asked once, after the frames,
    // when the reader took every frame it could. Empty when nothing is left.
    virtual ZevString ReportLeftOver() { return ZevString(); }
    // Why the last read operation that failed gave up, with its place
    // ("line 12: ..." or the byte offset); empty when the document cannot
    // say more than that it failed.
    virtual ZevString GetReadRefusal() const { return ZevString(); }
    // Whether the last failed ReadFrame ran out of file rather than met
    // something unreadable: the frames before it stand.
    virtual bool IsAtEndOfFrames() const { return false; }
    // Whether ReadFrame gives the frame numbers the file itself holds (not
    // a count from 1), so a writer can number the frames again as they were.
    virtual bool HasStoredFrameNumbers() const { return false; }
    // The start frame of the original data the header read names beside
    // the rows' own times; false when the format or the file has none.
    virtual bool GetOriginalStartFrame(int& /*frame*/) const { return false; }

    // A start frame of the original data to write as a read file gave it,
    // set before WriteHeader; formats without one ignore it.
    virtual void SetOriginalStartFrame(int /*frame*/) {}
    // pointScale -1.0 asks for real point storage, 1.0 otherwise.
    virtual void WriteHeader(int markerCount, const ZevTime& start, int frameCount, double frameRate,
                             double pointScale) = 0;
    virtual void WriteMarkerNames(const ZevArray<ZevString*>& names) = 0;
    // Frame numbers start at 1; a point is occluded when w > 0.5.
    virtual void WriteFrame(const ZevArray<ZevVector4>& points, int count, const ZevTime& time, int frameNumber) = 0;
    virtual void EndWrite() = 0;
    // What the format cannot hold, for the writer to say what it left out:
    // marker names (a format without them gives its own names back by
    // position, GetMarkerNames without reading), a start other than 0, and
    // a visible position at exactly the origin (where that is its gap).
    virtual bool HoldsMarkerNames() const { return true; }
    virtual bool HoldsStart() const { return true; }
    virtual bool HoldsOriginPositions() const { return true; }
    // The marker name as the file holds it and its reader gives it back,
    // for a format whose names cannot hold every byte or length, or whose
    // reader names some markers by their place (index, from 0).
    virtual ZevString MarkerNameAsWritten(const ZevString& name, int /*index*/) const { return name; }
    // Why the frames written cannot be stored as given (a value the format
    // cannot hold); null when every value was stored. The writer then
    // refuses the file rather than put another value in its place.
    virtual const char* GetWriteError() const { return nullptr; }
};
