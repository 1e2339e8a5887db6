#pragma once

// The Acclaim plug-ins: an ASF skeleton read into limb nodes and kept in
// the import info for its AMC motion; a scene's marked hierarchy written as
// an ASF skeleton, kept in the export info for the AMC frames written from
// it. An AMC reader without a kept skeleton reads the ASF file of its name
// beside it; an AMC writer without one writes the scene's skeleton there.

#include "scene/formats/motion/zev_skeleton_file_reader.h"
#include "scene/formats/motion/zev_skeleton_file_writer.h"

class ZevAsfSegment;
class ZevNode;
struct ZevReaderCreation;
struct ZevWriterCreation;

class AsfFileReader : public ZevSkeletonFileReader {
public:
    AsfFileReader(ZevManager& manager, int id, ZevStatus& status);
    static ZevFileReader* Create(const ZevReaderCreation& creation);
    bool GetReadOptions(bool parseFileAsNeeded = true) override;
    bool Read(ZevDocument* document) override;

protected:
    ZevMotionTextFile* NewDocument() override;
};

class AmcFileReader : public ZevSkeletonFileReader {
public:
    AmcFileReader(ZevManager& manager, int id, ZevStatus& status);
    static ZevFileReader* Create(const ZevReaderCreation& creation);
    bool GetReadOptions(bool parseFileAsNeeded = true) override;
    bool Read(ZevDocument* document) override;
    // The file's name, numbered (" 1", " 2", ...) past the scene's stacks.
    ZevString MakeUniqueTakeName(ZevScene& scene) const;

protected:
    ZevMotionTextFile* NewDocument() override;

private:
    // Whether the options step read the header of the open file; a read
    // without it (the importer's plain path) reads it first.
    bool mHeaderRead = false;
};

class AsfFileWriter : public ZevSkeletonFileWriter {
public:
    AsfFileWriter(ZevManager& manager, int id, ZevStatus& status);
    static ZevFileWriter* Create(const ZevWriterCreation& creation);
    bool GetWriteOptions() override;
    bool Write(ZevDocument* document) override;
    // Segments whose node has a post-rotation get their limits turned off.
    static void FlagPostRotationBones(ZevAsfSegment* bone, ZevNode* node);

protected:
    ZevMotionTextFile* NewDocument() override;
};

class AmcFileWriter : public ZevSkeletonFileWriter {
public:
    AmcFileWriter(ZevManager& manager, int id, ZevStatus& status);
    static ZevFileWriter* Create(const ZevWriterCreation& creation);
    bool GetWriteOptions() override;
    bool Write(ZevDocument* document) override;
    // floor(x) below the half, else the next integer.
    static double NearestInteger(double x);

protected:
    ZevMotionTextFile* NewDocument() override;

private:
    bool FailBesideSkeleton(const char* skeletonPath, int error);
};
