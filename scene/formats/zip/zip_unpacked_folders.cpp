#include "scene/formats/zip/zip_unpacked_folders.h"

#include "scene/core/zev_path.h"
#include "scene/formats/zip/zip_unpack.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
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

// ---- the folders a signal that ends the process removes

// A signal handler may neither allocate nor lock: the folders are written
// ahead into fixed slots, each published by its state once its path is
// whole, and removed with system calls alone.
enum SlotState : int { kFree, kWriting, kReady };

struct WatchedFolder {
    std::atomic<int> state{kFree};
    pid_t owner = 0;
    char path[512] = {};
};

constexpr int kWatchedFolders = 128;
WatchedFolder gWatched[kWatchedFolders];

constexpr int kEndingSignals[] = {SIGPIPE, SIGINT, SIGTERM, SIGHUP};

// Deepest folder the walk enters; an unpacked name of 256 characters
// nests at most 128 deep.
constexpr int kRemovalDepth = 160;

// Removes the tree at path with system calls only (no allocation, no
// directory streams), links removed and never followed. Bounded: a tree
// that will not go is left after a fixed number of listings.
void RemoveTreeSignalSafe(const char* path)
{
    int folders[kRemovalDepth];
    int depth = 0;
    folders[0] = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folders[0] < 0) {
        unlink(path);
        return;
    }
    alignas(8) char listing[4096];
    for (int listings = 0; listings < (1 << 16) && depth >= 0; ++listings) {
        const int folder = folders[depth];
        const long got = syscall(SYS_getdents64, folder, listing, sizeof(listing));
        if (got <= 0) {
            // This folder's entries are gone (or cannot go): back to its
            // parent, which lists again to remove it.
            close(folder);
            if (--depth >= 0)
                lseek(folders[depth], 0, SEEK_SET);
            continue;
        }
        bool descended = false;
        for (long at = 0; at < got && !descended;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(listing + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            if (unlinkat(folder, name, 0) == 0 || errno != EISDIR)
                continue;
            if (unlinkat(folder, name, AT_REMOVEDIR) == 0 || errno != ENOTEMPTY || depth + 1 >= kRemovalDepth)
                continue;
            const int child = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                folders[++depth] = child;
                descended = true;
            }
        }
    }
    while (depth >= 0)
        close(folders[depth--]);
    rmdir(path);
}

void RemoveWatchedFoldersOnSignal(int signalNumber)
{
    const int savedErrno = errno;
    const pid_t self = getpid();
    for (WatchedFolder& slot : gWatched) {
        if (slot.state.load(std::memory_order_acquire) == kReady && slot.owner == self)
            RemoveTreeSignalSafe(slot.path);
    }
    // The signal ends the process as it would have: its own action, again.
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signalNumber, &standard, nullptr);
    errno = savedErrno;
    raise(signalNumber);
}

// Only where the signal would end the process as it stands: a program's own
// handler or an ignored signal (a writer that takes EPIPE) is left alone.
void WatchEndingSignals()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (const int signalNumber : kEndingSignals) {
            struct sigaction current = {};
            if (sigaction(signalNumber, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
                current.sa_handler != SIG_DFL)
                continue;
            struct sigaction handler = {};
            handler.sa_handler = RemoveWatchedFoldersOnSignal;
            sigemptyset(&handler.sa_mask);
            for (const int other : kEndingSignals)
                sigaddset(&handler.sa_mask, other);
            sigaction(signalNumber, &handler, nullptr);
        }
    });
}

// The folder as an absolute path in the buffer, without allocating (it
// also runs at exit); false when it does not fit.
bool AbsoluteFolder(const char* folder, char (&out)[sizeof(WatchedFolder::path)])
{
    size_t used = 0;
    if (folder[0] != '/') {
        if (!getcwd(out, sizeof(out)))
            return false;
        used = std::strlen(out);
        if (used + 1 >= sizeof(out))
            return false;
        out[used++] = '/';
    }
    const size_t length = std::strlen(folder);
    if (used + length >= sizeof(out))
        return false;
    std::memcpy(out + used, folder, length + 1);
    return true;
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

void ZipWatchUnpackFolder(const char* folder)
{
    char full[sizeof(WatchedFolder::path)];
    if (!folder || !*folder || !AbsoluteFolder(folder, full))
        return;
    WatchEndingSignals();
    for (WatchedFolder& slot : gWatched) {
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kWriting, std::memory_order_acquire))
            continue;
        slot.owner = getpid();
        std::memcpy(slot.path, full, sizeof(full));
        slot.state.store(kReady, std::memory_order_release);
        return;
    }
}

void ZipUnwatchUnpackFolder(const char* folder)
{
    char full[sizeof(WatchedFolder::path)];
    if (!folder || !*folder || !AbsoluteFolder(folder, full))
        return;
    const pid_t self = getpid();
    for (WatchedFolder& slot : gWatched) {
        if (slot.state.load(std::memory_order_acquire) != kReady || slot.owner != self ||
            std::strcmp(slot.path, full) != 0)
            continue;
        int expected = kReady;
        if (slot.state.compare_exchange_strong(expected, kWriting, std::memory_order_acquire))
            slot.state.store(kFree, std::memory_order_release);
        return;
    }
}
