#pragma once

// Motion Analysis hierarchical translation-rotation files: a header of
// keyword-value lines, a segment hierarchy, a base position per segment and
// per segment a block of frame lines. The same object reads (structure,
// then the scene, frames and rest pose) or writes (line writers).

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_time.h"
#include "scene/core/zev_vector.h"
#include "scene/formats/motion/zev_motion_line_block.h"
#include "scene/formats/motion/zev_motion_text_file.h"

#include <string>

class ZevAnimCurve;
class ZevAnimCurveNode;
class ZevIOSettings;
class ZevManager;
class ZevNode;
class ZevPose;
class ZevScene;

// One hierarchy line; allocated with ZevMalloc.
struct ZevHtrSegment {
    ZevString name;
    ZevString parentName;
    int dataType = -1;
    ZevVector4 baseTranslation;
    ZevAffineMatrix baseRotation;
    double boneLength = 0.0;
    ZevAffineMatrix identity;
    ZevNode* node = nullptr;
    // Translation, rotation, scaling; X, Y, Z each.
    ZevAnimCurve* curves[9] = {};
    ZevAnimCurveNode* curveNodes[3] = {};
};

class ZevHtrFile : public ZevMotionTextFile {
public:
    enum ESection { eNoSection = -1, eHeader = 0, eHierarchy = 1, eBasePosition = 2, eDone = 100 };

    explicit ZevHtrFile(bool messagesEnabled = false);
    ~ZevHtrFile() override;

    void SetIOSettings(ZevIOSettings* settings) { mIOSettings = settings; }

    // The header alone, for the import options.
    bool ReadOptions();
    // Header, hierarchy and base positions; the cursor stays where the
    // frame blocks begin.
    bool ReadStructure();

    // Limb nodes under the parent node, one end node per leaf, curves in
    // the take; false without a root, with two, or with a parent cycle.
    bool BuildScene(ZevManager& manager, ZevScene& scene, ZevNode& parent, const char* takeName);
    bool ReadFrames(ZevNode& parent);
    bool CreateRestPose(ZevManager& manager, ZevScene& scene, const char* name);
    static ZevPose* FindRestPose(ZevScene& scene, const char* name);

    void WriteHeader(int segmentCount, int frameCount, double frameRate);
    void WriteHierarchyHeader();
    void WriteHierarchyLine(const char* segment, const char* parent);
    // A segment name as the file holds it and its reader gives it back: a
    // carriage return written as "_", and not taken for a comment ("#"
    // first) nor for the parent of the root ("GLOBAL"), both written with a
    // "_" before them.
    static std::string NameAsWritten(const std::string& name);
    void WriteBasePositionHeader();
    void WriteBasePosition(const char* segment, const ZevVector4& translation, const ZevVector4& rotation,
                           double boneLength);
    void WriteFrameBlockHeader(const char* segment);
    void WriteFrameLine(int frameNumber, const ZevVector4& translation, const ZevVector4& rotation);
    void WriteEndOfFile();

    // The rotation of angles about x, y and z in the file's Euler order.
    ZevAffineMatrix EulerMatrix(const ZevVector4& xyzAngles) const;
    // The angles about x, y and z that EulerMatrix turns back into the
    // rotation (scaling-free rows expected).
    ZevVector4 EulerAngles(const ZevAffineMatrix& rotation) const;

    const ZevArray<ZevHtrSegment*>& GetSegments() const { return mSegments; }
    int GetFileType() const { return mFileType; }
    int GetDataType() const { return mDataType; }
    int GetSegmentCount() const { return mSegmentCount; }
    int GetFrameCount() const { return mFrameCount; }
    double GetFrameRate() const { return mFrameRate; }
    int GetRotationOrder() const { return mRotationOrder; }
    int GetBoneLengthAxis() const { return mBoneLengthAxis; }
    double GetLengthFactor() const { return mLengthFactor; }
    double GetAngleFactor() const { return mAngleFactor; }
    double GetScaleFactor() const { return mScaleFactor; }

private:
    void ClearSegments();
    bool ReadHeaderLine();
    bool ReadHierarchyLine();
    bool ReadBasePositionLine();
    bool IncompleteLine(const char* message);
    // Reports the error and answers false.
    bool Fail(const char* message);
    int MatchValue(const char* const* words, int count);
    // One frame line read into the segment's translation and key angles;
    // 0, or 1, 2, 3 when the translation, rotation or scaling is missing, 4
    // when the line holds a value more.
    // Touches nothing but its arguments, so lines read on any thread.
    int ReadFrameLine(const ZevHtrSegment& segment, const char* line, ZevVector4& translation,
                      ZevVector4& keyed) const;
    void FinishSegmentCurves(ZevHtrSegment& segment);

    ZevIOSettings* mIOSettings = nullptr;
    int mFileType = 0;
    int mDataType = 0;
    int mFileVersion = 1;
    int mSegmentCount = 0;
    int mFrameCount = 0;
    double mFrameRate = 60.0;
    // The line of "DataFrameRate", which a refusal of the rate names.
    int mFrameRateLine = 0;
    int mEulerOrder = 0;
    int mCalibrationUnits = 0;
    int mRotationUnits = 0;
    int mGravityAxis = 1;
    int mBoneLengthAxis = 1;
    double mScaleFactor = 1.0;
    int mRotationOrder = 0;
    double mLengthFactor = 0.1;
    double mAngleFactor = 1.0;
    int mSection = eNoSection;
    ZevArray<ZevHtrSegment*> mSegments;
    int mIndex = 0;
    bool mPosePass = true;
    // The base placement options, read once per import rather than per key.
    bool mBaseTInOffset = true;
    bool mBaseRInPreRotation = true;
    bool mHeaderSeen = false;
    bool mHierarchySeen = false;
    // A run of one segment's frame lines and what was read from them, or
    // where the frame blocks stop (the end, or a failure with its message).
    struct HtrFrameBlock : ZevMotionFrameRun {
        enum Kind { eFrames, eEnd, eFailed };
        Kind kind = eEnd;
        ZevHtrSegment* segment = nullptr;
        ZevArray<ZevVector4> translations;
        ZevArray<ZevVector4> rotations;
        // 0, or what ReadFrameLine answered for a line it could not read.
        ZevArray<int> failures;
        // Keys the segment's curves are sized for (its first block).
        int keyCapacity = 0;
        bool lastOfSegment = false;
        char message[192] = {};
        int messageLine = 0;
        // Stops the frames with the message at the line.
        void Fail(int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
    };
    // Reads the next block's lines from the text (a segment's header first
    // when one begins); touches no curve.
    void NextFrameBlock(HtrFrameBlock& block, int count);
    // The block's lines read into key values; on any thread.
    void ReadFrameValues(HtrFrameBlock& block) const;
    // Keys the block (opening and closing its segment's curves); false when
    // reading stops at it.
    bool KeyFrameBlock(HtrFrameBlock& block, const ZevTime& start, const ZevTime& period);

    // Where the text reading is: the frames wanted of each segment, the
    // segment being read, segments begun, its frames read, lines to skip
    // before the next header.
    int mFramesWanted = 0;
    ZevHtrSegment* mFramesSegment = nullptr;
    // The segment whose frames were read last, for a block that runs on.
    const ZevHtrSegment* mFramesSegmentDone = nullptr;
    int mFramesSegmentsBegun = 0;
    int mFramesRead = 0;
    bool mFramesSkipPending = false;
    HtrFrameBlock mFrameBlocks[2];
};
