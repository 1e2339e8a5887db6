/*
 * Examines, removes, renames, copies and creates whole files by path, keeping no state between
 * calls. Paths are first brought into platform form, and an empty result counts as failure. The
 * queries share StatOf, which follows links and so describes the file a link leads to, while
 * Delete and Rename act on the name itself. Rename tries one atomic system call and falls back to
 * RenameByLink only where that call is not supported. Copy checks both ends before it opens
 * either, because opening the destination empties it.
 */
#include "scene/core/zev_file_utils.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_file.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_path_text.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// On false the status may be unfilled, so callers test the result before reading it. A link whose
// target is missing fails here as well.
bool StatOf(const char* path, struct stat& status)
{
    const ZevString platformPath = ZevPathUtils::ToPlatformPath(path);
    return !platformPath.IsEmpty() && stat(platformPath, &status) == 0;
}

// The process umask, read without changing it (another thread may be
// creating files meanwhile); the usual 022 when it cannot be read.
mode_t CurrentUmask()
{
    mode_t mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof(line), status)) {
            unsigned value = 0;
            // The value is octal: "0022" reads as 022, which turns 0666 into 0644 in
            // ModeForReplacing.
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value & 0777);
                break;
            }
        }
        std::fclose(status);
    }
    return mask;
}

// Inode numbers repeat across file systems, so the device has to match too. Hard links to one file
// compare equal under different names.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// For file systems without a no-replace rename: a hard link fails when the
// target exists, and only then is the old name dropped.
bool RenameByLink(const char* from, const char* to)
{
    struct stat status;
    // lstat examines a link itself, so a link to a folder takes the hard-link way below and not
    // the folder branch.
    if (lstat(from, &status) != 0)
        return false;
    if (S_ISDIR(status.st_mode)) {
        // Folders cannot be linked; the check and the rename are not atomic.
        if (lstat(to, &status) == 0 || errno != ENOENT)
            return false;
        return rename(from, to) == 0;
    }
    if (link(from, to) != 0)
        return false;
    // If the old name cannot be dropped, the new one is withdrawn, so a failed rename does not
    // leave the file under two names.
    if (unlink(from) != 0) {
        unlink(to);
        return false;
    }
    return true;
}

bool CopyBlocks(FILE* destination, FILE* source)
{
    ZevScopedFreePointer block(ZevMalloc(ZevFileUtils::kCopyBlockSize));
    char* buffer = static_cast<char*>(block.Get());
    for (;;) {
        const size_t read = std::fread(buffer, 1, ZevFileUtils::kCopyBlockSize, source);
        // Zero bytes means the end or an error, and the stream flags tell which. An empty source
        // ends here at once and counts as copied. A source of 2.5 blocks takes three writes, then
        // this exit.
        if (read == 0)
            return std::feof(source) && !std::ferror(source);
        if (std::fwrite(buffer, 1, read, destination) != read)
            return false;
    }
}

} // namespace

bool ZevFileUtils::Delete(const char* path)
{
    const ZevString platformPath = ZevPathUtils::ToPlatformPath(path);
    // unlink removes a link and not its target, and it refuses folders.
    return !platformPath.IsEmpty() && unlink(platformPath) == 0;
}

bool ZevFileUtils::Rename(const char* oldPath, const char* newPath)
{
    const ZevString from = ZevPathUtils::ToPlatformPath(oldPath);
    const ZevString to = ZevPathUtils::ToPlatformPath(newPath);
    if (from.IsEmpty() || to.IsEmpty())
        return false;
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    // These two codes mean that the file system or the kernel lacks the no-replace rename. Others,
    // such as EEXIST for a taken target, are final. errno must be tested before another call can
    // change it.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    return RenameByLink(from, to);
}

bool ZevFileUtils::Copy(const char* destination, const char* source)
{
    struct stat sourceStatus;
    if (!StatOf(source, sourceStatus) || S_ISDIR(sourceStatus.st_mode))
        return false;
    // Opening the destination would empty the source.
    struct stat destinationStatus;
    if (StatOf(destination, destinationStatus) && SameFile(sourceStatus, destinationStatus))
        return false;
    // The source is opened first, so one that cannot be read leaves an existing destination
    // untouched.
    FILE* in = ZevFopen(source, "rb");
    if (!in)
        return false;
    FILE* out = ZevFopen(destination, "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    bool copied = CopyBlocks(out, in);
    std::fclose(in);
    // Buffered bytes are written at close; a failure there is a failed copy.
    copied = std::fclose(out) == 0 && copied;
    // An older destination was already emptied when it was opened, so after a failure its former
    // contents are gone and the partial file is removed.
    if (!copied)
        Delete(destination);
    return copied;
}

int64_t ZevFileUtils::Size(const char* path)
{
    struct stat status;
    // 0 also stands for an empty file; Exist tells the two apart.
    return StatOf(path, status) ? static_cast<int64_t>(status.st_size) : 0;
}

bool ZevFileUtils::Exist(const char* path)
{
    struct stat status;
    return StatOf(path, status);
}

bool ZevFileUtils::IsReadOnly(const char* path)
{
    struct stat status;
    // Looks at the owner's write bit alone, not at what the calling process may do: 0444 gives
    // true, 0644 false, and a missing file false.
    return StatOf(path, status) && (status.st_mode & S_IWUSR) == 0;
}

int64_t ZevFileUtils::GetModificationTime(const char* path)
{
    struct stat status;
    return StatOf(path, status) ? static_cast<int64_t>(status.st_mtim.tv_sec) : 0;
}

bool ZevFileUtils::SetModificationTime(const char* path, int64_t time)
{
    ZevFileTimes times;
    times.accessTime = time;
    times.modificationTime = time;
    return SetFileTimes(path, times);
}

bool ZevFileUtils::GetFileStatus(ZevFileStatus& status, const char* path)
{
    struct stat platformStatus;
    // The caller's structure is filled only after success, so a failure leaves its old values.
    if (!StatOf(path, platformStatus))
        return false;
    status.size = platformStatus.st_size;
    status.accessTime = platformStatus.st_atim.tv_sec;
    status.modificationTime = platformStatus.st_mtim.tv_sec;
    status.changeTime = platformStatus.st_ctim.tv_sec;
    status.mode = platformStatus.st_mode;
    status.isFolder = S_ISDIR(platformStatus.st_mode);
    return true;
}

bool ZevFileUtils::SetFileTimes(const char* path, const ZevFileTimes& times)
{
    const ZevString platformPath = ZevPathUtils::ToPlatformPath(path);
    if (platformPath.IsEmpty())
        return false;
    // utimensat expects the access time first and the modification time second. The zeroed
    // nanoseconds set both to whole seconds.
    struct timespec values[2] = {};
    values[0].tv_sec = static_cast<time_t>(times.accessTime);
    values[1].tv_sec = static_cast<time_t>(times.modificationTime);
    return utimensat(AT_FDCWD, platformPath, values, 0) == 0;
}

FILE* ZevFileUtils::CreateTemporary(const char* folder, const char* prefix, ZevString& path)
{
    ZevString created;
    const int fd = zev_path_detail::CreateUniqueFile(folder, prefix, created);
    if (fd < 0)
        return nullptr;
    // From here the FILE owns the descriptor, and fclose closes both. If fdopen fails, the
    // descriptor and the new file are still ours to clean up.
    FILE* file = fdopen(fd, "w+b");
    if (!file) {
        close(fd);
        unlink(created);
        return nullptr;
    }
    path = created;
    return file;
}

uint32_t ZevFileUtils::ModeForReplacing(const char* path)
{
    struct stat status;
    // The mask strips the type bits, so 0100644 becomes 0644. Anything but a regular file falls
    // through to the default for new files.
    if (path && StatOf(path, status) && S_ISREG(status.st_mode))
        return status.st_mode & 07777;
    return 0666 & ~CurrentUmask();
}
