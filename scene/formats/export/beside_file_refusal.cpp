/*
 * Builds the message for a companion file that cannot be written, from the failure's reason and
 * whether something already stands at the writer's own path.
 */
#include "scene/formats/export/beside_file_refusal.h"

#include "scene/core/zev_path.h"
#include "scene/io/zev_creation_failure.h"

#include <sys/stat.h>

std::string ZevBesideFileRefusal(const char* what, const char* path, const char* format, const char* ownPath,
                                 const char* otherwise)
{
    std::string reason = ZevCreationFailureReason(path, 0);
    if (reason.empty())
        reason = otherwise;
    struct stat status;
    // lstat looks at a link itself, so a link whose target is gone still counts as a file left as
    // it was.
    const bool ownThere = ::lstat(ZevPathUtils::ToPlatformPath(ownPath).Buffer(), &status) == 0;
    return std::string("The ") + what + " " + path + " beside the " + format + " file cannot be written: " + reason +
           "; " + (ownThere ? std::string("the ") + format + " file is left as it was"
                            : std::string("no ") + format + " file is written");
}
