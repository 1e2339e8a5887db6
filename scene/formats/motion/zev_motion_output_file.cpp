#include "scene/formats/motion/zev_motion_output_file.h"

std::FILE* ZevMotionOutputFile::Open(const char* path, const char* mode)
{
    if (!mode || !mTarget.Open(path))
        return nullptr;
    std::FILE* stream = std::fopen(mTarget.GetTemporaryPath(), mode);
    if (!stream)
        mTarget.Abandon();
    return stream;
}

bool ZevMotionOutputFile::Finish(std::FILE* stream, bool keep)
{
    bool written = stream && std::fflush(stream) == 0 && !std::ferror(stream);
    if (stream && std::fclose(stream) != 0)
        written = false;
    if (keep && written)
        return mTarget.Commit();
    mTarget.Abandon();
    return false;
}
