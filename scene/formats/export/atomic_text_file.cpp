#include "scene/formats/export/atomic_text_file.h"

#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_path.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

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
    mError = 0;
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
    if (length < 0)
        return Failed();
    if (static_cast<size_t>(length) < sizeof(buffer))
        return Write(buffer, static_cast<size_t>(length));
    // Long texts (names) are formatted again into a block of their size.
    char* big = static_cast<char*>(ZevMalloc(static_cast<size_t>(length) + 1));
    if (!big)
        return Failed();
    va_start(arguments, format);
    std::vsnprintf(big, static_cast<size_t>(length) + 1, format, arguments);
    va_end(arguments);
    const bool written = Write(big, static_cast<size_t>(length));
    ZevFree(big);
    return written;
}

bool ZevAtomicTextFile::Write(const void* data, size_t size)
{
    errno = 0;
    if (!mFile.IsOpen() || mFile.Write(data, size) != size)
        return Failed();
    return true;
}

bool ZevAtomicTextFile::Commit()
{
    return Prepare() && Place();
}

bool ZevAtomicTextFile::Prepare()
{
    if (mPrepared)
        return true;
    if (!mFile.IsOpen())
        return false;
    if (mFile.GetLastError() != 0)
        Failed();
    // What the buffer still held goes out here: a full disk fails here.
    errno = 0;
    if (!mFile.Close())
        Failed();
    // The temporary file was made private; the file in place gets the
    // mode the replaced file had, or a new file's usual mode.
    const ZevString platformTemporary = ZevPathUtils::ToPlatformPath(mTemporaryPath.Buffer());
    errno = 0;
    if (!mFailed && ::chmod(platformTemporary.Buffer(), ZevFileUtils::ModeForReplacing(mPath.Buffer())) != 0)
        Failed();
    if (mFailed)
        return Discard();
    mPrepared = true;
    return true;
}

bool ZevAtomicTextFile::Place()
{
    if (!mPrepared)
        return false;
    mPrepared = false;
    // Replaces the old file in one step.
    errno = 0;
    if (std::rename(ZevPathUtils::ToPlatformPath(mTemporaryPath.Buffer()).Buffer(),
                    ZevPathUtils::ToPlatformPath(mPath.Buffer()).Buffer()) != 0) {
        Failed();
        return Discard();
    }
    mTemporaryPath = "";
    return true;
}

bool ZevAtomicTextFile::Failed()
{
    if (!mFailed || mError == 0)
        mError = errno;
    mFailed = true;
    errno = mError;
    return false;
}

bool ZevAtomicTextFile::Discard()
{
    ZevFileUtils::Delete(mTemporaryPath.Buffer());
    mTemporaryPath = "";
    mPrepared = false;
    errno = mError;
    return false;
}

void ZevAtomicTextFile::Abandon()
{
    if (mFile.IsOpen())
        mFile.Close();
    if (!mTemporaryPath.IsEmpty())
        ZevFileUtils::Delete(mTemporaryPath.Buffer());
    mTemporaryPath = "";
    mPrepared = false;
}

bool ZevAtomicTextFile::Finish(bool keep)
{
    if (!mFile.IsOpen() && !mPrepared)
        return true;
    if (keep)
        return Commit();
    Abandon();
    return false;
}

namespace {

// Something other than a folder at the path (a link itself, not what it
// names). A folder is never replaced, so it needs no keeping.
bool FileEntryExists(const ZevString& platformPath)
{
    struct stat status {};
    return ::lstat(platformPath.Buffer(), &status) == 0 && !S_ISDIR(status.st_mode);
}

} // namespace

bool ZevPlaceTogether(ZevAtomicTextFile& first, ZevAtomicTextFile& second)
{
    const bool withFirst = first.IsOpen() || first.IsPrepared();
    const bool withSecond = second.IsOpen() || second.IsPrepared();
    if (!withSecond)
        return !withFirst || first.Commit();
    if (!withFirst)
        return second.Commit();
    // errno is left as the failure's.
    const auto fail = [&first, &second](int error) {
        first.Abandon();
        second.Abandon();
        errno = error;
        return false;
    };
    if (!first.Prepare() || !second.Prepare())
        return fail(first.GetError() != 0 ? first.GetError() : second.GetError());
    // The second's old file stays under a name of its own, a second link
    // to it, until the first is in place: then it is dropped, else it comes
    // back. Where no second link can be made it is moved aside instead.
    const ZevString secondPath = ZevPathUtils::ToPlatformPath(second.GetPath());
    ZevString kept;
    bool movedAside = false;
    if (FileEntryExists(secondPath)) {
        ZevString folder = ZevPathUtils::GetFolderName(second.GetPath());
        if (folder.IsEmpty())
            folder = ".";
        const ZevString name = ZevPathUtils::GetFileName(second.GetPath(), true);
        kept = ZevPathUtils::ToPlatformPath(
            ZevPathUtils::GetTemporaryFileName(folder.Buffer(), (ZevString(".") + name + ".").Buffer()).Buffer());
        bool saved = false;
        if (!kept.IsEmpty()) {
            ::unlink(kept.Buffer());
            saved = ::link(secondPath.Buffer(), kept.Buffer()) == 0;
            if (!saved)
                saved = movedAside = std::rename(secondPath.Buffer(), kept.Buffer()) == 0;
        }
        if (!saved)
            return fail(errno);
    }
    const auto restoreSecond = [&] {
        if (kept.IsEmpty())
            ::unlink(secondPath.Buffer());
        else
            std::rename(kept.Buffer(), secondPath.Buffer());
    };
    if (!second.Place()) {
        first.Abandon();
        if (movedAside)
            std::rename(kept.Buffer(), secondPath.Buffer());
        else if (!kept.IsEmpty())
            ::unlink(kept.Buffer());
        errno = second.GetError();
        return false;
    }
    if (!first.Place()) {
        restoreSecond();
        errno = first.GetError();
        return false;
    }
    if (!kept.IsEmpty())
        ::unlink(kept.Buffer());
    return true;
}
