#include "scene/formats/export/atomic_text_file.h"

#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_path.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

bool ZevAtomicTextFile::Open(const char* path)
{
    Abandon();
    if (!path || !*path)
        return false;
    ZevString folder = ZevPathUtils::GetFolderName(path);
    if (folder.IsEmpty())
        folder = ".";
    const ZevString name = ZevPathUtils::GetFileName(path, true);
    mTemporaryPath = ZevPathUtils::GetTemporaryFileName(folder.Buffer(), (ZevString(".") + name + ".").Buffer());
    if (mTemporaryPath.IsEmpty())
        return false;
    if (!mFile.Open(mTemporaryPath.Buffer(), ZevFile::eWrite, false)) {
        ZevFileUtils::Delete(mTemporaryPath.Buffer());
        mTemporaryPath = "";
        return false;
    }
    mPath = path;
    mFailed = false;
    return true;
}

bool ZevAtomicTextFile::Print(const char* format, ...)
{
    if (!mFile.IsOpen())
        return false;
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    if (length < 0) {
        mFailed = true;
        return false;
    }
    if (static_cast<size_t>(length) < sizeof(buffer))
        return Write(buffer, static_cast<size_t>(length));
    // Long texts (names) are formatted again into a block of their size.
    char* big = static_cast<char*>(ZevMalloc(static_cast<size_t>(length) + 1));
    if (!big) {
        mFailed = true;
        return false;
    }
    va_start(arguments, format);
    std::vsnprintf(big, static_cast<size_t>(length) + 1, format, arguments);
    va_end(arguments);
    const bool written = Write(big, static_cast<size_t>(length));
    ZevFree(big);
    return written;
}

bool ZevAtomicTextFile::Write(const void* data, size_t size)
{
    if (!mFile.IsOpen() || mFile.Write(data, size) != size) {
        mFailed = true;
        return false;
    }
    return true;
}

bool ZevAtomicTextFile::Commit()
{
    if (!mFile.IsOpen())
        return false;
    if (mFile.GetLastError() != 0)
        mFailed = true;
    if (!mFile.Close())
        mFailed = true;
    // The temporary file was made private; the file in place gets the
    // mode the replaced file had, or a new file's usual mode.
    const ZevString platformTemporary = ZevPathUtils::ToPlatformPath(mTemporaryPath.Buffer());
    if (!mFailed && ::chmod(platformTemporary.Buffer(), ZevFileUtils::ModeForReplacing(mPath.Buffer())) != 0)
        mFailed = true;
    // Replaces the old file in one step.
    if (mFailed || std::rename(ZevPathUtils::ToPlatformPath(mTemporaryPath.Buffer()).Buffer(),
                               ZevPathUtils::ToPlatformPath(mPath.Buffer()).Buffer()) != 0) {
        ZevFileUtils::Delete(mTemporaryPath.Buffer());
        mTemporaryPath = "";
        return false;
    }
    mTemporaryPath = "";
    return true;
}

void ZevAtomicTextFile::Abandon()
{
    if (mFile.IsOpen())
        mFile.Close();
    if (!mTemporaryPath.IsEmpty())
        ZevFileUtils::Delete(mTemporaryPath.Buffer());
    mTemporaryPath = "";
}

bool ZevAtomicTextFile::Finish(bool keep)
{
    if (!mFile.IsOpen())
        return true;
    if (keep)
        return Commit();
    Abandon();
    return false;
}
