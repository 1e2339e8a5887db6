#pragma once

// The writer base of the marker-capture formats: gathers the marker nodes
// of a scene, samples their global positions and occlusion once per frame
// over the export options' range and hands header, names and frames to the
// format's document.

#include "scene/core/zev_string.h"
#include "scene/formats/export/write_left_out.h"
#include "scene/formats/motion/zev_motion_document.h"
#include "scene/io/zev_file_writer.h"

class ZevAnimStack;
class ZevNode;

class ZevMotionFileWriter : public ZevFileWriter {
public:
    ZevMotionFileWriter(ZevManager& manager, int id, ZevStatus& status);
    ~ZevMotionFileWriter() override;

    using ZevFileWriter::FileCreate;
    // The path is kept: the take's name a reader gives the file is its name.
    bool FileCreate(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetWriteOptions() override;
    bool Write(ZevDocument* document) override;
    bool PreprocessScene(ZevScene& scene) override;
    bool PostprocessScene(ZevScene& scene) override;

    // The format's document opened with "w"; null when that fails.
    virtual ZevMotionDocument* CreateDocument(const char* path) = 0;
    virtual bool SetDefaultOptions() = 0;

protected:
    // What the file holds of the scene: the markers written, of the take
    // written but not its name, less what the document cannot hold of them.
    ZevWrittenContent WrittenContent(const ZevArray<ZevNode*>& markers, const ZevArray<ZevString*>& names,
                                     const ZevTime& start, const ZevAnimStack* take, int originGaps);

    ZevMotionDocument* mDocument = nullptr;
    ZevString mDescription;
    ZevString mFileName;
};
