/*
 * Reads regular files and writes files inside one open folder, working from the folder's
 * descriptor instead of full paths. A replacement runs in a fixed order: the name is checked, a
 * new file is created beside it, the bytes go in, then Finish syncs, closes and renames it over
 * the name or unlinks it. Open must succeed first, since Descend and the public methods that
 * create files refuse while the shared descriptor mFd is negative. CreateCopyOf does without the
 * temporary file and writes straight to a name it has just created.
 */
#include "scene/processing/zev_confined_folder.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_path.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kConfinedCopyBlock = 65536;
// Copies are private to their owner, as temporary files are.
constexpr mode_t kConfinedFileMode = 0600;
constexpr int kTemporaryNameAttempts = 100;

// write may take fewer bytes than offered, so the rest is offered again: of 100 bytes with 60
// taken, data moves on by 60 and size drops to 40. A result of 0 counts as failure, which keeps
// the loop from spinning without progress.
bool WriteEveryByte(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Copies from the current read position until read returns 0, so the size need not be known
// beforehand. On false the target may hold part of the data, and the callers then remove it.
bool CopyDescriptor(int to, int from)
{
    ZevScopedFreePointer block(ZevMalloc(kConfinedCopyBlock));
    char* buffer = static_cast<char*>(block.Get());
    if (!buffer)
        return false;
    for (;;) {
        const ssize_t got = ::read(from, buffer, kConfinedCopyBlock);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!WriteEveryByte(to, buffer, static_cast<size_t>(got)))
            return false;
    }
}

// A name no one is likely to have taken: a process-wide counter mixed with
// the clock.
ZevString TemporaryNameFor(const char* name)
{
    static std::atomic<unsigned> counter{0};
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Different counter values stay different after the multiplication, because the factor is odd
    // and unsigned arithmetic wraps. The mix can still clash with an existing file, so
    // CreateTemporaryBeside creates with O_EXCL and tries another name.
    const unsigned mix = static_cast<unsigned>(now.tv_nsec) ^ (counter.fetch_add(1) * 2654435761u) ^
                         static_cast<unsigned>(getpid());
    char suffix[32];
    std::snprintf(suffix, sizeof(suffix), ".part-%08x", mix);
    ZevString temporary(name);
    temporary += suffix;
    return temporary;
}

// Owns a source descriptor so that early returns close it too; a negative value means there is
// nothing to close. Copying is deleted because two owners would close the same number twice.
class ScopedDescriptor {
public:
    explicit ScopedDescriptor(int fd) : mFd(fd) {}
    ~ScopedDescriptor()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    ScopedDescriptor(const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
    int Get() const { return mFd; }

private:
    int mFd;
};

} // namespace

int ZevOpenRegularFile(const char* path)
{
    const ZevString platformPath = ZevPathUtils::ToPlatformPath(path);
    if (platformPath.IsEmpty())
        return -1;
    // Non-blocking, so a pipe cannot hold the open up; the test below turns
    // it away anyway.
    const int fd = ::open(platformPath.Buffer(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat status;
    // The test is made on the open descriptor, not on the path, so it holds for the very file that
    // will be read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// The buffer passes to the caller only on success; on failure bytes stays null and size 0. The
// descriptor is left open either way.
bool ZevReadWholeFile(int fd, size_t maxBytes, char*& bytes, size_t& size)
{
    bytes = nullptr;
    size = 0;
    // Sized by what the file says it holds; a file that grows meanwhile is
    // followed up to one byte beyond the limit, which tells it is too large.
    const size_t limit = maxBytes + 1;
    size_t capacity = limit < 4096 ? limit : 4096;
    struct stat status;
    // One byte more than the reported size lets the end be seen without growing: with maxBytes
    // 100, a 10-byte file gets capacity 11, is read, and the next read returns 0. A 101-byte file
    // gets capacity 101, fills it and is refused.
    if (::fstat(fd, &status) == 0 && status.st_size > 0)
        capacity = static_cast<size_t>(status.st_size) < limit ? static_cast<size_t>(status.st_size) + 1 : limit;
    ZevScopedFreePointer block(ZevMalloc(capacity + 1));
    size_t filled = 0;
    for (;;) {
        if (!block)
            return false;
        if (filled == capacity) {
            if (capacity == limit)
                return false;
            // Comparing with half the limit first keeps the doubling from passing it: with limit
            // 101, capacity 60 becomes 101, not 120.
            capacity = capacity > limit / 2 ? limit : capacity * 2;
            void* grown = ZevRealloc(block.Get(), capacity + 1);
            if (!grown)
                return false;
            // After a successful realloc the old pointer is no longer valid, so it is given up
            // before the new one is stored.
            block.Release();
            block.Reset(grown);
        }
        const ssize_t got = ::read(fd, static_cast<char*>(block.Get()) + filled, capacity - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        filled += static_cast<size_t>(got);
    }
    bytes = static_cast<char*>(block.Release());
    bytes[filled] = '\0';
    size = filled;
    return true;
}

ZevConfinedFolder::~ZevConfinedFolder()
{
    if (mFd >= 0)
        ::close(mFd);
}

bool ZevConfinedFolder::IsPlainName(const char* name)
{
    return name && *name && std::strchr(name, '/') == nullptr && std::strchr(name, '\\') == nullptr &&
           std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

bool ZevConfinedFolder::Open(const char* path)
{
    const ZevString platformPath = ZevPathUtils::ToPlatformPath(path);
    if (platformPath.IsEmpty())
        return false;
    const int fd = ::open(platformPath.Buffer(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The old folder is closed only once the new one is open, so a failed Open keeps the previous
    // folder.
    if (mFd >= 0)
        ::close(mFd);
    mFd = fd;
    return true;
}

bool ZevConfinedFolder::Descend(const char* relativeFolder, bool create)
{
    if (mFd < 0 || !relativeFolder)
        return false;
    if (!*relativeFolder)
        return true;
    const ZevString folder(relativeFolder);
    const int count = folder.GetTokenCount("/\\");
    // Every piece is checked before anything is made.
    for (int i = 0; i < count; ++i) {
        if (!IsPlainName(folder.GetToken(i, "/\\").Buffer()))
            return false;
    }
    // The walk starts from a duplicate, so mFd stays usable until the last piece is open. For
    // "a/b" the duplicate leads to a, a leads to b, and b then becomes mFd.
    int current = ::dup(mFd);
    if (current < 0)
        return false;
    for (int i = 0; i < count; ++i) {
        const ZevString piece = folder.GetToken(i, "/\\");
        int next = ::openat(current, piece.Buffer(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST means something took the name after the first openat; the second openat still
            // decides whether it is a real folder.
            if (::mkdirat(current, piece.Buffer(), 0777) == 0 || errno == EEXIST)
                next = ::openat(current, piece.Buffer(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        ::close(current);
        if (next < 0)
            return false;
        current = next;
    }
    ::close(mFd);
    mFd = current;
    return true;
}

int ZevConfinedFolder::CreateTemporaryBeside(const char* name, ZevString& temporary)
{
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        temporary = TemporaryNameFor(name);
        const int fd = ::openat(mFd, temporary.Buffer(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                kConfinedFileMode);
        // Only a taken name is worth another attempt; other errors return -1 at once.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool ZevConfinedFolder::Finish(int fd, const ZevString& temporary, const char* name, bool written)
{
    // fsync and close stand to the left of && so that both run even after a failed write. An error
    // from either one prevents the rename.
    written = ::fsync(fd) == 0 && written;
    written = ::close(fd) == 0 && written;
    // renameat replaces whatever stands at the name, a link included,
    // instead of writing through it.
    if (!written || ::renameat(mFd, temporary.Buffer(), mFd, name) != 0) {
        ::unlinkat(mFd, temporary.Buffer(), 0);
        return false;
    }
    return true;
}

bool ZevConfinedFolder::ReplaceWithCopyOf(const char* name, const char* sourcePath, const int64_t* time)
{
    if (mFd < 0 || !IsPlainName(name))
        return false;
    ScopedDescriptor source(ZevOpenRegularFile(sourcePath));
    if (source.Get() < 0)
        return false;
    ZevString temporary;
    const int fd = CreateTemporaryBeside(name, temporary);
    if (fd < 0)
        return false;
    bool written = CopyDescriptor(fd, source.Get());
    // The times are set after the last write, which would otherwise move the modification time
    // again. They are whole seconds; the nanoseconds stay 0.
    if (written && time) {
        timespec times[2] = {};
        times[0].tv_sec = static_cast<time_t>(*time);
        times[1].tv_sec = static_cast<time_t>(*time);
        written = ::futimens(fd, times) == 0;
    }
    return Finish(fd, temporary, name, written);
}

bool ZevConfinedFolder::ReplaceWithBytes(const char* name, const char* bytes, size_t size)
{
    // Null bytes with size 0 are accepted and make an empty file.
    if (mFd < 0 || !IsPlainName(name) || (!bytes && size > 0))
        return false;
    ZevString temporary;
    const int fd = CreateTemporaryBeside(name, temporary);
    if (fd < 0)
        return false;
    return Finish(fd, temporary, name, WriteEveryByte(fd, bytes, size));
}

int ZevConfinedFolder::BeginReplacement(const char* name, ZevString& temporary)
{
    if (mFd < 0 || !IsPlainName(name))
        return -1;
    return CreateTemporaryBeside(name, temporary);
}

bool ZevConfinedFolder::FinishReplacement(int fd, const ZevString& temporary, const char* name, bool written)
{
    if (fd < 0)
        return false;
    return Finish(fd, temporary, name, written);
}

bool ZevConfinedFolder::WriteAll(int fd, const void* bytes, size_t size)
{
    return fd >= 0 && (size == 0 || (bytes && WriteEveryByte(fd, static_cast<const char*>(bytes), size)));
}

bool ZevConfinedFolder::CreateCopyOf(const char* name, const char* sourcePath, bool& exists)
{
    exists = false;
    if (mFd < 0 || !IsPlainName(name))
        return false;
    ScopedDescriptor source(ZevOpenRegularFile(sourcePath));
    if (source.Get() < 0)
        return false;
    const int fd = ::openat(mFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kConfinedFileMode);
    if (fd < 0) {
        // errno is read at once, before closing the source on return can change it. A source that
        // fails to open returns earlier, so exists stays false even if the name is taken.
        exists = errno == EEXIST;
        return false;
    }
    bool written = CopyDescriptor(fd, source.Get());
    written = ::close(fd) == 0 && written;
    // This point is reached only when this call created the file, so the removal cannot hit a file
    // that stood there before.
    if (!written)
        ::unlinkat(mFd, name, 0);
    return written;
}
