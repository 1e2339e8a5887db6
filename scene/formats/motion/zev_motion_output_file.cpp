#include "scene/formats/motion/zev_motion_output_file.h"

#include <cerrno>
#include <sys/statvfs.h>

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

// The error a stream kept from a write whose errno is gone (a seek that
// flushed): a file system with no room left is a full disk.
int KeptStreamError(std::FILE* stream)
{
    struct statvfs room {};
    if (fstatvfs(fileno(stream), &room) == 0 && room.f_bavail == 0)
        return ENOSPC;
    return EIO;
}

// False after any write error on the stream; errno then says it.
bool CloseStream(std::FILE* stream)
{
    if (!stream)
        return false;
    errno = 0;
    int error = std::fflush(stream) == 0 ? 0 : errno;
    if (error == 0 && std::ferror(stream))
        error = KeptStreamError(stream);
    errno = 0;
    if (std::fclose(stream) != 0 && error == 0)
        error = errno != 0 ? errno : EIO;
    errno = error;
    return error == 0;
}

} // namespace

bool ZevMotionOutputFile::Finish(std::FILE* stream, bool keep)
{
    const bool written = CloseStream(stream);
    if (keep && written)
        return mTarget.Commit();
    const int error = errno;
    mTarget.Abandon();
    errno = error;
    return false;
}

bool ZevMotionOutputFile::FinishTogether(ZevMotionOutputFile& first, std::FILE* firstStream,
                                         ZevMotionOutputFile& second, std::FILE* secondStream)
{
    const bool firstWritten = CloseStream(firstStream);
    int error = errno;
    const bool secondWritten = CloseStream(secondStream);
    if (firstWritten)
        error = errno;
    if (firstWritten && secondWritten && first.IsOpen() && second.IsOpen())
        return ZevPlaceTogether(first.mTarget, second.mTarget);
    first.mTarget.Abandon();
    second.mTarget.Abandon();
    errno = error;
    return false;
}
