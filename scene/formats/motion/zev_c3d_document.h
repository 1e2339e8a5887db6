#pragma once

// The C3D marker document: the header block gives counts, frame range,
// rate and data format; the POINT parameters give units, screen axes and
// labels; the data section one point per marker per frame, delivered in
// centimetres in the toolkit's axes. Writing produces a DEC-format file.

#include "scene/formats/motion/zev_c3d_file.h"
#include "scene/formats/motion/zev_motion_document.h"
#include "scene/formats/motion/zev_motion_output_file.h"

#include <limits>
#include <string>

class ZevIOSettings;

class ZevC3dDocument : public ZevC3dFile, public ZevMotionDocument {
public:
    ZevC3dDocument() = default;
    ~ZevC3dDocument() override;

    void SetIOSettings(ZevIOSettings* settings) { mIOSettings = settings; }

    bool Open(const char* path, const char* mode) override;
    // A file opened for writing replaces the path on Close; Discard drops it.
    bool Close() override;
    void Discard() override;
    bool ReadHeader(int& markerCount, ZevTime& start, int& frameCount, double& frameRate,
                    double& positionScale) override;
    bool GetMarkerNames(ZevArray<ZevString*>& names, bool actorPrefix) override;
    bool ReadFrame(ZevArray<ZevVector4>& points, int markerCount, ZevTime& time, int& frameNumber,
                   const ZevTime& framePeriod, bool exactZeroAsOccluded) override;
    bool EndRead() override { return true; }
    // A frame cut by the file's end: the frames before it stand.
    bool IsAtEndOfFrames() const override { return mEndOfFile; }
    // Where the header disagrees with the parameter section or the data
    // (its point count with "USED", "LABELS" or the data section, its frames
    // with "FRAMES" and the data section, its data start with "DATA_START",
    // its parameter block with where the section is, its scale and rate
    // with "SCALE" and "RATE") and what was read by, a scale or rate that
    // is none and what replaced it;
    // the first parameter record whose contents disagree with its next
    // offset; and markers left without a label.
    ZevString GetHeaderReport() const override { return mHeaderReport; }
    // Why the header or a frame was refused, with the field or block.
    ZevString GetReadRefusal() const override { return mRefusal; }
    void WriteHeader(int markerCount, const ZevTime& start, int frameCount, double frameRate,
                     double pointScale) override;
    void WriteMarkerNames(const ZevArray<ZevString*>& names) override;
    // A label row holds ASCII up to its first byte below 2 or of 0x80 and
    // above, at most 255 of them, and is read without its trailing blanks.
    ZevString MarkerNameAsWritten(const ZevString& name, int index) const override;
    void WriteFrame(const ZevArray<ZevVector4>& points, int count, const ZevTime& time, int frameNumber) override;
    void EndWrite() override;
    const char* GetWriteError() const override { return mWriteError; }

    // Adds the file's "TIMECODES" start to the import start option; the
    // result of restoring the stream position (0 on success). The header
    // must be read again before the names.
    int ApplyTimecodeStart();

    // The unit factor and axis map the last name read left.
    double GetUnitFactor() const { return mUnitFactor; }
    const int32_t* GetAxisMap() const { return mAxisMap; }

private:
    // A real parameter value the walk did not find.
    static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    // What the header's walk of the parameter section finds: the POINT
    // group's number (0 when the walk read none) and its "USED", "FRAMES"
    // and "DATA_START" values (-1 without one), its "SCALE" and "RATE"
    // (NaN without one), the rows its "LABELS" records hold (-1 without
    // one); the ANALOG group's "USED" (-1) and "RATE" (NaN); the TRIAL
    // group's "CAMERA_RATE" (NaN); and, said once, the first record whose
    // contents disagree with its next offset.
    struct PointParameters {
        int pointGroup = 0;
        int used = -1;
        int frames = -1;
        int dataStart = -1;
        int labels = -1;
        double scale = kNone;
        double rate = kNone;
        int analogUsed = -1;
        double analogRate = kNone;
        double cameraRate = kNone;
        // The file offset where the walk ended, behind the last record.
        long end = 0;
        ZevString recordReport;
    };
    // The points per frame the data are read by and what said so.
    struct PointCount {
        int points = 0;
        enum Source { eHeader, eUsed, eLabels } source = eHeader;
    };
    // The analog samples of a frame the ANALOG group gives: "USED" times
    // the header's samples a frame, and times "RATE" over POINT:RATE when
    // that is a whole number (-1 where a value is missing).
    struct AnalogCounts {
        long long bySamples = -1;
        long long byRates = -1;
        int ratesSamples = 0;
    };
    // Positions the buffer at the parameter section: the header's
    // parameter block when a section header starts there, else block 2
    // when one starts there (said); else the header's block (said).
    bool FindParameterSection(std::FILE* stream, ZevString& said);
    // Walks the section from the buffer's position.
    PointParameters ReadPointParameters();
    // The data start block the points are read from: the header's, or the
    // POINT group's "DATA_START" where they disagree and only that one's
    // data section is filled by the frames; a block before the parameter
    // records' end gives way to the block behind the section.
    int ChooseDataStart(const PointParameters& parameters, long long frames);
    // The points per frame the data are read by: the header's count, or
    // "USED" where the two disagree, unless the data section's size says
    // the header's is the one that fills it; without a "USED" that
    // disagrees, the rows of "LABELS" where only they fill the data.
    PointCount ChoosePointCount(const PointParameters& parameters, long long frames, long dataBytes);
    // Reals or integers, where the header's scale factor and POINT:SCALE
    // disagree in sign: the form whose frames fill the data section,
    // POINT:SCALE's first; false (said why) when neither does. A scale
    // that disagrees in value alone is said, and a header scale that is
    // no scale is replaced as ChooseScaleForUnusable says.
    bool ChooseFrameForm(const PointParameters& parameters, long long frames, long dataBytes, ZevString& said);
    // Reals or integers, and the integers' scale, where the header's scale
    // factor is no scale and was replaced: POINT:SCALE's where usable, else
    // 0.1449, in the form whose frames fill the data section; said.
    void ChooseScaleForUnusable(const PointParameters& parameters, long long frames, long dataBytes, ZevString& said);
    // The analog samples of a frame, where the header's count disagrees
    // with the ANALOG group's: the ANALOG group's where its frames fill the
    // data section, else the header's where they do; false (said why) when
    // neither does. Header samples a frame that disagree with the rates
    // the count agrees with are said.
    bool ChooseAnalogCount(const PointParameters& parameters, long long frames, long dataBytes, ZevString& said);
    AnalogCounts AnalogCountsOf(const PointParameters& parameters) const;
    // Where the header's frames do not fill the data section and no
    // parameter vouches for the analog count (no ANALOG:USED) or for reals
    // or integers (no POINT:SCALE), the field in doubt: the frame size with
    // an analog count of 0, or the scale's other sign, by which the
    // announced frames fill the data section exactly is read, and said.
    // False (said why) when both fill it alone, or, without POINT:FRAMES,
    // frames of the header's size fill it at another count: two readings
    // no parameter tells apart.
    bool ChooseUnvouchedFrameSize(const PointParameters& parameters, long long frames, long dataBytes,
                                  ZevString& said);
    // Whether "USED", "SCALE" and the ANALOG group each vouch for the
    // frame size the data are read by.
    bool ParametersVouchForFrameSize(const PointParameters& parameters) const;
    // Whether that many frames of that many points fill the data bytes to
    // within their last block, the bytes behind them zeros.
    bool FramesFill(int points, long long frames, long dataBytes);
    // The same with the header's point count or a "USED" that differs.
    bool FramesFillByEitherCount(const PointParameters& parameters, long long frames, long dataBytes);
    // The whole frames of that many points the data bytes hold, less
    // frames of zeros at the end that may be the last block's padding.
    long long FramesHeld(int points, long dataBytes);
    // Whether the file's bytes from one offset to another are all zero;
    // reads past the block buffer, which is loaded again afterwards.
    bool FileBytesAreZero(long from, long to);
    // The bytes of one frame of that many points and the header's analog
    // measurements.
    long long FrameBytes(int points) const;
    // Adds one clause to what a read says, "; " between clauses.
    static void Say(ZevString& said, const char* text);
    // Keeps why the header is refused and answers false; Said takes what
    // was said from a length of the notes on (the note of the refusal).
    bool Refuse(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool RefuseSaid(const ZevString& said, size_t from);
    // The shortest text that reads back as the file's single-precision value.
    static std::string RealText(double value);
    // The rate the frames are timed by: the header's, or POINT:RATE where
    // the header's is no rate; where both are rates and disagree, the one
    // ANALOG:RATE over the analog samples a frame or TRIAL:CAMERA_RATE
    // vouches for, else false (said why). What was replaced is said.
    bool ChooseFrameRate(const PointParameters& parameters, ZevString& said);
    void ApplyParameter(const ZevC3dParameter& record, ZevArray<ZevString*>& names, int& named, bool actorPrefix);
    void ApplyScreenAxis(const char* text, int entry);
    void WriteTextRows(const char* baseName, const ZevArray<ZevString*>& names, bool labels);

    ZevIOSettings* mIOSettings = nullptr;
    ZevMotionOutputFile mOutput;
    const char* mWriteError = nullptr;
    ZevString mHeaderReport;
    ZevString mRefusal;
    // The POINT group the header's walk read (0: none), which the names'
    // walk starts from.
    int32_t mHeaderPointGroup = 1;
};
