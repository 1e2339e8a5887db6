#include "scene/formats/zip/zip_unpacked_folders.h"

#include "scene/core/zev_path.h"
#include "scene/formats/zip/zip_unpack.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Plain std strings: the toolkit's allocation hooks may count or be gone by
// the time the process exits.
struct KeptFolders {
    std::mutex mutex;
    std::vector<std::pair<pid_t, std::string>> folders;
};

// Never destroyed: the exit handler may run after static destructors began.
KeptFolders& Kept()
{
    static KeptFolders* const kept = new KeptFolders();
    return *kept;
}

void RemoveKeptFolders()
{
    KeptFolders& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.mutex);
    const pid_t self = getpid();
    for (const auto& [owner, folder] : kept.folders) {
        if (owner == self)
            ZipRemoveUnpackedFolder(folder.c_str());
    }
    kept.folders.clear();
}

} // namespace

void ZipRemoveUnpackedFolderAtExit(const char* folder)
{
    if (!folder || !*folder)
        return;
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(RemoveKeptFolders); });
    const ZevString full = ZevPathUtils::GetFullPath(folder);
    KeptFolders& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.mutex);
    kept.folders.emplace_back(getpid(), std::string(full.Buffer()));
}
