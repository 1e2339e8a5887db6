#pragma once

// The reader base of the marker-capture formats: a format supplies its
// document and its option defaults; this base reads the header, names and
// every frame through the document and builds one group node of marker
// nodes under the scene's root, keyed per frame in a stack named after the
// file.

#include "scene/core/zev_string.h"
#include "scene/formats/motion/zev_motion_document.h"
#include "scene/io/zev_file_reader.h"

class ZevMotionFileReader : public ZevFileReader {
public:
    // More markers than this, or more points held over all frames than
    // kMaxHeldPoints, make a file count as corrupted.
    static constexpr int kMaxMarkers = 65535;
    static constexpr int kMaxHeldPoints = 1 << 24;

    ZevMotionFileReader(ZevManager& manager, int id, ZevStatus& status);
    ~ZevMotionFileReader() override;

    using ZevFileReader::FileOpen;
    bool FileOpen(const char* fileName) override;
    bool FileClose() override;
    bool IsFileOpen() override;
    bool GetReadOptions(bool parseFileAsNeeded = true) override;
    bool Read(ZevDocument* document) override;

    // The format's document opened with "r"; null when that fails.
    virtual ZevMotionDocument* CreateDocument(const char* path) = 0;
    virtual bool SetDefaultOptions() = 0;

    // The lines about renamed markers of the last import ("" when none).
    const ZevString& GetRenameReport() const { return mRenameReport; }
    // How many frames the file announced and how many it held, when it
    // held fewer ("" otherwise).
    const ZevString& GetFrameReport() const { return mFrameReport; }

protected:
    ZevMotionDocument* mDocument = nullptr;
    ZevString mFileName;
    ZevString mDescription;
    ZevString mFormatName;

private:
    bool Fail(const char* message);
    // Refuses a damaged file: the status text, then the document's reason
    // where it gives one, else the reader's own.
    bool FailCorrupted(const char* fallback);
    // The file's start, frame count and rate become the import options.
    void UseFileTiming(const ZevTime& start, int frameCount, double rate);

    ZevString mRenameReport;
    ZevString mFrameReport;
};
