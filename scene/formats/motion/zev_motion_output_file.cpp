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

namespace {

// False after any write error on the stream.
bool CloseStream(std::FILE* stream)
{
    bool written = stream && std::fflush(stream) == 0 && !std::ferror(stream);
    if (stream && std::fclose(stream) != 0)
        written = false;
    return written;
}

} // namespace

bool ZevMotionOutputFile::Finish(std::FILE* stream, bool keep)
{
    const bool written = CloseStream(stream);
    if (keep && written)
        return mTarget.Commit();
    mTarget.Abandon();
    return false;
}

bool ZevMotionOutputFile::FinishTogether(ZevMotionOutputFile& first, std::FILE* firstStream,
                                         ZevMotionOutputFile& second, std::FILE* secondStream)
{
    const bool firstWritten = CloseStream(firstStream);
    const bool secondWritten = CloseStream(secondStream);
    if (firstWritten && secondWritten && first.IsOpen() && second.IsOpen())
        return ZevPlaceTogether(first.mTarget, second.mTarget);
    first.mTarget.Abandon();
    second.mTarget.Abandon();
    return false;
}
