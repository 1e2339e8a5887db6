#pragma once

// The marker-file plug-ins: TRC, MCD/AOA (one pair, a flag picks the names)
// and C3D on the generic marker reader and writer. Each names itself,
// opens its format's document and adjusts the options; the C3D writer
// also refuses frame ranges the format cannot number.

#include "scene/formats/motion/zev_motion_file_reader.h"
#include "scene/formats/motion/zev_motion_file_writer.h"

struct ZevReaderCreation;
struct ZevWriterCreation;

class TrcFileReader : public ZevMotionFileReader {
public:
    TrcFileReader(ZevManager& manager, int id, ZevStatus& status);
    static ZevFileReader* Create(const ZevReaderCreation& creation);
    ZevMotionDocument* CreateDocument(const char* path) override;
    bool SetDefaultOptions() override;
};

class McdAoaFileReader : public ZevMotionFileReader {
public:
    // mcd: true for MCD names, false for AOA.
    McdAoaFileReader(ZevManager& manager, int id, ZevStatus& status, bool mcd);
    static ZevFileReader* Create(const ZevReaderCreation& creation);
    ZevMotionDocument* CreateDocument(const char* path) override;
    bool SetDefaultOptions() override;
};

class C3dFileReader : public ZevMotionFileReader {
public:
    C3dFileReader(ZevManager& manager, int id, ZevStatus& status);
    static ZevFileReader* Create(const ZevReaderCreation& creation);
    ZevMotionDocument* CreateDocument(const char* path) override;
    bool SetDefaultOptions() override;
};

class TrcFileWriter : public ZevMotionFileWriter {
public:
    TrcFileWriter(ZevManager& manager, int id, ZevStatus& status);
    static ZevFileWriter* Create(const ZevWriterCreation& creation);
    ZevMotionDocument* CreateDocument(const char* path) override;
    bool SetDefaultOptions() override;
};

class McdAoaFileWriter : public ZevMotionFileWriter {
public:
    McdAoaFileWriter(ZevManager& manager, int id, ZevStatus& status, bool mcd);
    static ZevFileWriter* Create(const ZevWriterCreation& creation);
    ZevMotionDocument* CreateDocument(const char* path) override;
    // Reads the global-position option and answers it; sets nothing.
    bool SetDefaultOptions() override;
};

class C3dFileWriter : public ZevMotionFileWriter {
public:
    C3dFileWriter(ZevManager& manager, int id, ZevStatus& status);
    static ZevFileWriter* Create(const ZevWriterCreation& creation);
    ZevMotionDocument* CreateDocument(const char* path) override;
    bool SetDefaultOptions() override;
    // The frame-range check: at least one frame, first and last in 0..65535.
    bool PreprocessScene(ZevScene& scene) override;
};
