/*
 * Finds out why a path cannot be written by testing its folder, then the path itself, then the
 * error of the failed call, and puts the answer into the one sentence a user reads.
 */
#include "scene/io/zev_creation_failure.h"

#include "scene/core/zev_path.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

std::string ZevCreationFailureReason(const char* path, int creationError)
{
    const ZevString platformPath = ZevPathUtils::ToPlatformPath(path);
    ZevString folder = ZevPathUtils::GetFolderName(platformPath.Buffer());
    // A bare file name such as "a.zev" has no folder part, so the current directory is tested.
    if (folder.IsEmpty())
        folder = ".";
    const std::string inFolder = std::string("folder ") + folder.Buffer() + ": ";
    struct stat status;
    if (::stat(folder.Buffer(), &status) != 0)
        return inFolder + std::strerror(errno);
    if (!S_ISDIR(status.st_mode))
        return inFolder + std::strerror(ENOTDIR);
    // Creating an entry needs search permission on the folder as well as write permission.
    if (::access(folder.Buffer(), W_OK | X_OK) != 0)
        return inFolder + std::strerror(errno);
    if (::stat(platformPath.Buffer(), &status) == 0 && S_ISDIR(status.st_mode))
        return std::strerror(EISDIR);
    return creationError != 0 ? std::strerror(creationError) : "";
}

std::string ZevCannotWriteText(const char* path, int error)
{
    const std::string reason = ZevCreationFailureReason(path, error);
    return std::string("cannot write ") + (path ? path : "") + ": " +
           (reason.empty() ? std::string("the file could not be written") : reason);
}
