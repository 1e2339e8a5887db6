#include "scene/core/zev_path.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsDotEntry(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The platform form of the caller's path, ".." and all: the system resolves
// ".." after following links, which folding it in the text would not match.
ZevString FolderPlatformPath(const char* path)
{
    if (!path || !*path)
        return ZevString();
    return ZevPathUtils::ToPlatformPath(path);
}

// The path without trailing separators (a lone "/" stays).
ZevString WithoutTrailingSeparators(const ZevString& path)
{
    size_t length = path.GetLength();
    while (length > 1 && path[static_cast<int>(length) - 1] == '/')
        --length;
    return path.Left(length);
}

// "." or ".." as the last name: such a path names a folder through another
// one and cannot be removed as named.
bool EndsInDots(const ZevString& path)
{
    const int slash = path.ReverseFind('/');
    const char* name = path.Buffer() + (slash < 0 ? 0 : slash + 1);
    return IsDotEntry(name);
}

// Deletes everything below the open folder. Entries are examined without
// following links, and folders are entered through their descriptors, so a
// link swapped in meanwhile cannot redirect the walk. The folder descriptor
// is consumed.
void DeleteContents(int folderFd, size_t pathLength)
{
    DIR* listing = fdopendir(folderFd);
    if (!listing) {
        close(folderFd);
        return;
    }
    while (const dirent* entry = readdir(listing)) {
        if (IsDotEntry(entry->d_name))
            continue;
        struct stat status;
        if (fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(status.st_mode)) {
            unlinkat(folderFd, entry->d_name, 0);
            continue;
        }
        const size_t childLength = pathLength + 1 + std::strlen(entry->d_name);
        if (childLength > ZevPathUtils::kMaxDeletePathLength)
            continue;
        const int childFd = openat(folderFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (childFd < 0)
            continue;
        DeleteContents(childFd, childLength);
        unlinkat(folderFd, entry->d_name, AT_REMOVEDIR);
    }
    closedir(listing);
}

} // namespace

bool ZevPathUtils::FolderExists(const char* path)
{
    const ZevString platformPath = FolderPlatformPath(path);
    struct stat status;
    return !platformPath.IsEmpty() && stat(platformPath, &status) == 0 && S_ISDIR(status.st_mode);
}

bool ZevPathUtils::CreateFolder(const char* path)
{
    if (!path || !*path)
        return false;
    // Absolute paths only, so nothing depends on changing the working folder.
    // ".." stays for the system to resolve, as for every folder operation.
    ZevString full = ToPlatformPath(path);
    if (full.IsEmpty())
        return false;
    if (full[0] != '/') {
        ZevString base = GetCurrentFolder();
        if (base.IsEmpty() || base[0] != '/')
            return false;
        if (base[static_cast<int>(base.GetLength()) - 1] != '/')
            base += "/";
        base += full;
        full = base;
    }
    struct stat status;
    if (lstat(full, &status) == 0)
        return true;

    char* text = full.Buffer();
    const size_t length = full.GetLength();
    for (size_t i = 1; i < length; ++i) {
        if (text[i] != '/')
            continue;
        text[i] = '\0';
        const bool levelReady =
            lstat(text, &status) == 0 || mkdir(text, 0777) == 0 || errno == EEXIST;
        text[i] = '/';
        if (!levelReady)
            return false;
    }
    if (mkdir(text, 0777) == 0)
        return true;
    // Someone else may have made it meanwhile.
    return errno == EEXIST && stat(text, &status) == 0 && S_ISDIR(status.st_mode);
}

bool ZevPathUtils::DeleteFolder(const char* path)
{
    if (!path)
        return false;
    const size_t length = std::strlen(path);
    if (length < 2 || length > kMaxDeletePathLength)
        return false;
    // Neither the working folder ("./") nor a root ("/") is ever emptied.
    const ZevString normalized = Normalize(path);
    if (normalized.IsEmpty() || normalized == GetRoot(normalized))
        return false;
    // The system is handed the caller's path: folded, "link/../x" would name
    // another folder than the one the system (and FolderExists) finds. A
    // trailing separator would make the system follow a link named as the
    // folder, so it goes.
    const ZevString platformPath = WithoutTrailingSeparators(FolderPlatformPath(path));
    if (platformPath.IsEmpty() || EndsInDots(platformPath))
        return false;
    // A link named as the folder is refused rather than followed.
    const int folderFd = open(platformPath, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
        return false;
    DeleteContents(folderFd, platformPath.GetLength());
    return rmdir(platformPath) == 0;
}

bool ZevPathUtils::IsFolderEmpty(const char* path)
{
    const ZevString platformPath = FolderPlatformPath(path);
    DIR* listing = platformPath.IsEmpty() ? nullptr : opendir(platformPath);
    if (!listing)
        return true;
    // Every entry counts: listings need not begin with "." and "..".
    bool empty = true;
    while (const dirent* entry = readdir(listing)) {
        if (!IsDotEntry(entry->d_name)) {
            empty = false;
            break;
        }
    }
    closedir(listing);
    return empty;
}
