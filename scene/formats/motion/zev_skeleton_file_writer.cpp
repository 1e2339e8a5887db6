#include "scene/formats/motion/zev_skeleton_file_writer.h"

#include "scene/core/zev_status.h"
#include "scene/formats/motion/zev_motion_options.h"
#include "scene/formats/motion/zev_motion_text_file.h"

ZevSkeletonFileWriter::ZevSkeletonFileWriter(ZevManager& manager, int id, ZevStatus& status)
    : ZevFileWriter(manager, id, status)
{
}

// A writer closed before (the exporter's usual path) leaves the status of
// its write as it was.
ZevSkeletonFileWriter::~ZevSkeletonFileWriter()
{
    delete mDocument;
}

bool ZevSkeletonFileWriter::FileCreate(const char* fileName)
{
    delete mDocument;
    mDocument = NewDocument();
    if (mDocument && fileName && mDocument->Open(fileName, "w"))
        return true;
    delete mDocument;
    mDocument = nullptr;
    mStatus->SetCode(ZevStatus::kUnknownError, "Cannot open file \"%s\" for writing", fileName ? fileName : "");
    return false;
}

bool ZevSkeletonFileWriter::FileClose()
{
    if (!mDocument)
        return Fail("File not opened");
    delete mDocument;
    mDocument = nullptr;
    return true;
}

bool ZevSkeletonFileWriter::IsFileOpen()
{
    return mDocument != nullptr;
}

bool ZevSkeletonFileWriter::PreprocessScene(ZevScene&)
{
    return false;
}

bool ZevSkeletonFileWriter::PostprocessScene(ZevScene&)
{
    return false;
}

ZevSkeletonFileWriter::FrameTiming ZevSkeletonFileWriter::ExportFrameTiming()
{
    namespace options = zev_motion_options;
    FrameTiming timing;
    timing.count = options::GetInt(mIOSettings, options::kExportFrameCount, 0);
    timing.start = options::GetTime(mIOSettings, options::kExportStart, ZevTime(0));
    timing.step = options::FramePeriod(mIOSettings, true, 30.0);
    return timing;
}

bool ZevSkeletonFileWriter::Fail(const char* message)
{
    mStatus->SetCode(ZevStatus::kUnknownError, "%s", message);
    return false;
}
