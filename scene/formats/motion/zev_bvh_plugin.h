#pragma once

// The BVH reader and writer plug-ins: a BVH file into limb nodes under
// "BVH:reference" with one take, and the scene's single root hierarchy
// out as a BVH file (root with six channels, Z X Y rotations).

#include "scene/core/zev_time.h"
#include "scene/core/zev_vector.h"
#include "scene/formats/motion/zev_skeleton_file_reader.h"
#include "scene/formats/motion/zev_skeleton_file_writer.h"

class ZevBvhFile;
class ZevNode;
struct ZevReaderCreation;
struct ZevWriterCreation;

class BvhFileReader : public ZevSkeletonFileReader {
public:
    BvhFileReader(ZevManager& manager, int id, ZevStatus& status);
    static ZevFileReader* Create(const ZevReaderCreation& creation);

    bool GetReadOptions(bool parseFileAsNeeded = true) override;
    bool Read(ZevDocument* document) override;

protected:
    ZevMotionTextFile* NewDocument() override;

private:
    ZevBvhFile& Document();
};

class BvhFileWriter : public ZevSkeletonFileWriter {
public:
    BvhFileWriter(ZevManager& manager, int id, ZevStatus& status);
    static ZevFileWriter* Create(const ZevWriterCreation& creation);

    bool GetWriteOptions() override;
    bool Write(ZevDocument* document) override;

    // A leaf written as an "End Site" rather than a joint: one without a
    // skeleton, or a reader's end site (zev_end_site.h).
    bool IsEndSite(ZevNode* node);
    // Whether the joint's channels hold its position (six) or its rotation
    // alone (three).
    bool HasPositionChannels(ZevNode* node, bool noTranslation) const;
    void WriteHierarchy(ZevNode* node, int depth, bool noTranslation, bool convert, const ZevVector4& parentScaling);
    void WriteFrame(ZevNode* node, const ZevTime& time, bool noTranslation, bool convert,
                    const ZevVector4& parentScaling);

protected:
    ZevMotionTextFile* NewDocument() override;

private:
    ZevBvhFile& Document();

    ZevNode* mRoot = nullptr;
    bool mGlobalPosition = false;
};
