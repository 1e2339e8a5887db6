#pragma once

// The HTR reader and writer plug-ins: an HTR file into segment nodes under
// "HTR:reference" with one take and a rest pose of the base positions; the
// scene's marked root hierarchy out as an HTR file, base positions from the
// rotation offsets and pre-rotations, frames relative to them.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_array.h"
#include "scene/core/zev_time.h"
#include "scene/core/zev_vector.h"
#include "scene/formats/motion/zev_skeleton_file_reader.h"
#include "scene/formats/motion/zev_skeleton_file_writer.h"

class ZevAnimLayer;
class ZevHtrFile;
class ZevNode;
class ZevPose;
struct ZevReaderCreation;
struct ZevWriterCreation;

class HtrFileReader : public ZevSkeletonFileReader {
public:
    HtrFileReader(ZevManager& manager, int id, ZevStatus& status);
    static ZevFileReader* Create(const ZevReaderCreation& creation);

    bool GetReadOptions(bool parseFileAsNeeded = true) override;
    bool Read(ZevDocument* document) override;

protected:
    ZevMotionTextFile* NewDocument() override;

private:
    ZevHtrFile& Document();
};

class HtrFileWriter : public ZevSkeletonFileWriter {
public:
    HtrFileWriter(ZevManager& manager, int id, ZevStatus& status);
    ~HtrFileWriter() override;
    static ZevFileWriter* Create(const ZevWriterCreation& creation);

    bool GetWriteOptions() override;
    bool Write(ZevDocument* document) override;

    // A reader's end site (zev_end_site.h) is no segment; every other node is.
    static bool IsSegment(ZevNode* node);
    static int CountSegments(ZevNode* node);
    // Rotation offsets and pre-rotations from a rest pose's local matrices.
    static void ApplyRestPose(ZevNode* node, ZevPose* pose);

private:
    // One segment's sampled values, one entry per frame.
    // The base position holds the rest translation and the pre-rotation;
    // a segment ending in an end site is turned by boneTurn so its bone
    // runs along the file's bone length axis, and its length is the bone's.
    struct SegmentSamples {
        ZevNode* node = nullptr;
        ZevVector4 baseTranslation;
        ZevAffineMatrix baseRotation;
        ZevAffineMatrix boneTurn;
        double boneLength = 0.0;
        ZevArray<ZevVector4> translations;
        ZevArray<ZevVector4> rotations;
    };

    ZevHtrFile& Document();
    ZevMotionTextFile* NewDocument() override;
    void GatherSegments(ZevNode* node);
    void SampleFrame(const ZevTime& time, double scale);
    // The rotation the base position of a segment carries: its pre-rotation.
    static ZevAffineMatrix BaseRotation(ZevNode* node);
    // The translation it carries: the rotation offset and the local
    // translation's own value (its rest, whatever its curves do).
    static ZevVector4 BaseTranslation(ZevNode* node);
    // The segment's base, bone length and turn from the node and its end site.
    static void SetUpBase(SegmentSamples& samples);
    void WriteSegmentHierarchy(ZevNode* node, const char* parentSegment);
    void FreeSegments();

    ZevNode* mRoot = nullptr;
    // Scene lengths per file unit: the file is written in millimetres.
    const double mUnit = 0.1;
    bool mGlobalPosition = true;
    ZevArray<SegmentSamples*> mSegments;
};
