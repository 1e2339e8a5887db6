#pragma once

// What the skeleton-file writers (ASF, AMC, BVH, HTR) share: one format
// document created per file, the checks every write starts with and the
// frame timing from the export options.

#include "scene/core/zev_time.h"
#include "scene/io/zev_file_writer.h"

class ZevMotionTextFile;
class ZevScene;

class ZevSkeletonFileWriter : public ZevFileWriter {
public:
    ZevSkeletonFileWriter(ZevManager& manager, int id, ZevStatus& status);
    // Destroys an open document; the status is left alone when none is open.
    ~ZevSkeletonFileWriter() override;

    using ZevFileWriter::FileCreate;
    bool FileCreate(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool PreprocessScene(ZevScene& scene) override;
    bool PostprocessScene(ZevScene& scene) override;

protected:
    virtual ZevMotionTextFile* NewDocument() = 0;

    // The frames to sample: count (0 or less: none), first time and step.
    struct FrameTiming {
        int count = 0;
        ZevTime start;
        ZevTime step;
    };
    FrameTiming ExportFrameTiming();
    bool Fail(const char* message);

    ZevMotionTextFile* mDocument = nullptr;
};
