#include "scene/io/zev_whole_export.h"

#include "scene/core/zev_path.h"
#include "scene/core/zev_status.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_whole_import.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A second name for what the path names (a file, or a link, which keeps
// its target), beside it, held until the export is decided: a writer that
// puts its file in place under the path leaves the former one there. Empty
// without a file or link at the path, or when no second name can be made.
std::string KeepFormerFile(const std::string& path)
{
    struct stat status;
    if (path.empty() || ::lstat(path.c_str(), &status) != 0 || (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)))
        return std::string();
    const std::string folder = ZevPathUtils::GetFolderName(path.c_str()).Buffer();
    const std::string name = ZevPathUtils::GetFileName(path.c_str()).Buffer();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string kept = (folder.empty() ? std::string() : folder + "/") + "." + name + ".former-" +
                                 std::to_string(::getpid()) + "-" + std::to_string(attempt);
        // A link is kept as a link, not as its target.
        if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), 0) == 0)
            return kept;
        if (errno != EEXIST)
            break;
    }
    return std::string();
}

// Puts the former file back where the write replaced it; true then. A file
// the write did not replace keeps the path, and its second name goes.
bool PutBackFormerFile(const std::string& path, const std::string& kept)
{
    if (kept.empty())
        return false;
    struct stat now, former;
    const bool replaced = ::lstat(path.c_str(), &now) != 0 || ::lstat(kept.c_str(), &former) != 0 ||
                          now.st_dev != former.st_dev || now.st_ino != former.st_ino;
    if (replaced && std::rename(kept.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(kept.c_str());
    return false;
}

} // namespace

bool ZevExportWhole(ZevExporter& exporter, ZevDocument* document)
{
    const ZevErrorDetails details(exporter.GetZevManager());
    const std::string path = ZevPathUtils::ToPlatformPath(exporter.GetFileName().Buffer()).Buffer();
    const std::string kept = KeepFormerFile(path);
    if (!exporter.Export(document, false)) {
        PutBackFormerFile(path, kept);
        return false;
    }
    if (!details.TakeError(exporter.GetStatus(), ZevStatus::kUnknownError,
                           "the writer met an error it gave no words for")) {
        if (!kept.empty())
            ::unlink(kept.c_str());
        return true;
    }
    // The output lacks what the writer left out: nothing of it stays.
    if (!path.empty() && !PutBackFormerFile(path, kept))
        ::unlink(path.c_str());
    return false;
}
