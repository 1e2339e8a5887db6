/*
 * Creates temporary files, writes whole buffers to descriptors, and takes file names apart into
 * base, frame number and extension. Temporary names are built from one cached folder and made
 * unique by the system. Failures of the temporary-file functions and of FlWriteAll are stored as
 * the process-wide system error. The name functions work on text alone and touch no file.
 */
#include "scene/formats/iff/iff_names.h"

#include "scene/formats/iff/iff_error.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace {

std::string IffTempTemplate(const char* prefix)
{
    std::string path = FlTempDirectory();
    if (path.empty() || path.back() != '/')
        path += '/';
    path += prefix ? prefix : "";
    // mkstemp and mkostemp need the six X characters at the very end and replace them in place.
    // Prefix "ab" in /tmp gives /tmp/abXXXXXX.
    path += "XXXXXX";
    return path;
}

// Blocks SIGPIPE on this thread around one write, so writing into a pipe
// whose reader has gone gives EPIPE instead of ending the process; a
// signal raised meanwhile is consumed before the mask is restored.
class IffPipeSignalGuard {
public:
    IffPipeSignalGuard()
    {
        sigemptyset(&mPipe);
        sigaddset(&mPipe, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        // A SIGPIPE that was pending before the guard belongs to someone else, so the destructor
        // must not consume it.
        mWasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &mPipe, &mOld);
    }
    ~IffPipeSignalGuard()
    {
        if (!mWasPending) {
            const timespec none{0, 0};
            const int saved = errno;
            // The zero timeout makes this a poll that ends once no SIGPIPE is left. It has to run
            // before the mask is restored, or the pending signal would be delivered then; errno is
            // put back because the final poll fails and changes it.
            while (sigtimedwait(&mPipe, nullptr, &none) == SIGPIPE) {
            }
            errno = saved;
        }
        pthread_sigmask(SIG_SETMASK, &mOld, nullptr);
    }
    IffPipeSignalGuard(const IffPipeSignalGuard&) = delete;
    IffPipeSignalGuard& operator=(const IffPipeSignalGuard&) = delete;

private:
    sigset_t mPipe;
    sigset_t mOld;
    bool mWasPending = false;
};

} // namespace

const char* FlTempDirectory()
{
    // Evaluated once, so later changes to the environment have no effect and the returned pointer
    // stays valid. An empty variable counts as unset.
    static const std::string folder = [] {
        for (const char* name : {"FLTMPDIR", "TMPDIR"}) {
            const char* value = std::getenv(name);
            if (value && *value)
                return std::string(value);
        }
        return std::string(P_tmpdir);
    }();
    return folder.c_str();
}

// The file is created and left in place, which keeps the name reserved; removing it is up to the
// caller. If the buffer is null or cannot hold the name and its terminator, the file is deleted
// again.
bool FlTempName(char* buffer, size_t size, const char* prefix)
{
    std::string name = IffTempTemplate(prefix);
    const int descriptor = ::mkstemp(name.data());
    if (descriptor < 0) {
        FlSetSystemError(errno);
        return false;
    }
    ::close(descriptor);
    if (!buffer || name.size() + 1 > size) {
        ::unlink(name.c_str());
        FlSetSystemError(ENAMETOOLONG);
        return false;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return true;
}

// The name is removed while the descriptor is open, so the storage goes away when the last
// descriptor for it is closed.
int FlTempFile(const char* prefix)
{
    std::string name = IffTempTemplate(prefix);
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) {
        FlSetSystemError(errno);
        return -1;
    }
    ::unlink(name.c_str());
    return descriptor;
}

// Continues after partial writes and interrupted calls, and returns fewer than n bytes only on
// failure. The reason goes to failure alone, leaving the process-wide error code as it was.
size_t FlWriteAllQuietly(int descriptor, const void* data, size_t n, int* failure)
{
    IffPipeSignalGuard guard;
    const auto* bytes = static_cast<const char*>(data);
    size_t written = 0;
    while (written < n) {
        const ssize_t step = ::write(descriptor, bytes + written, n - written);
        if (step > 0) {
            written += static_cast<size_t>(step);
            continue;
        }
        if (step < 0 && errno == EINTR)
            continue;
        // A write that returns zero sets no errno, so it is reported as EIO instead of being
        // retried forever.
        if (failure)
            *failure = step < 0 ? errno : EIO;
        break;
    }
    return written;
}

size_t FlWriteAll(int descriptor, const void* data, size_t n)
{
    int failure = 0;
    const size_t written = FlWriteAllQuietly(descriptor, data, n, &failure);
    if (written < n)
        FlSetSystemError(failure);
    return written;
}

int FlAccess(const char* path, int mode) { return ::access(path, mode); }

int FlStat(const char* path, struct stat* status)
{
    std::string text(path ? path : "");
    // Drops one trailing separator, so "dir/" is looked up as "dir". A lone "/" and a drive root
    // such as "C:/" keep theirs, because removing it would change what they name.
    if (text.size() >= 2 && (text.back() == '/' || text.back() == '\\') && text[text.size() - 2] != ':')
        text.pop_back();
    return ::stat(text.c_str(), status);
}

namespace {

// Accepts ".12", ".-3" and ".,", but not ".-x" or ".iff". The third character is read only after a
// '-', so the check never passes the terminator.
bool IffIsFrameDot(const char* at)
{
    if (at[0] != '.')
        return false;
    const char next = at[1];
    if ((next >= '0' && next <= '9') || next == ',')
        return true;
    return next == '-' && at[2] >= '0' && at[2] <= '9';
}

void IffCopyPart(char* out, const char* from, size_t length)
{
    if (!out)
        return;
    std::memcpy(out, from, length);
    out[length] = '\0';
}

} // namespace

// Any output may be null. The buffers come without sizes, so each must have room for the last path
// component and its terminator. For "dir/img.0001.iff" the results are "img", "iff" and "0001".
void FlSplitName(const char* path, char* base, char* extension, char* framePart)
{
    for (char* out : {base, extension, framePart})
        if (out)
            *out = '\0';
    if (!path)
        return;
    const char* name = std::strrchr(path, '/');
    if (!name)
        name = std::strrchr(path, '\\');
    name = name ? name + 1 : path;
    size_t end = std::strlen(name);
    for (size_t at = end; at-- > 0;) {
        if (name[at] != '.')
            continue;
        if (IffIsFrameDot(name + at)) {
            // Frame dots met from the right are stepped over, so a trailing frame number is not
            // taken for the extension: "img.iff.0001" still gives "iff".
            end = at;
            continue;
        }
        IffCopyPart(extension, name + at + 1, end - at - 1);
        end = at;
        break;
    }
    const char* frame = nullptr;
    for (const char* at = name; *at; ++at)
        if (IffIsFrameDot(at)) {
            frame = at;
            break;
        }
    size_t baseLength = end;
    // Equality counts too: in "img.0001" the scan above has already moved end to 3, the position
    // of the frame dot.
    if (frame && static_cast<size_t>(frame - name) <= baseLength) {
        const size_t frameAt = static_cast<size_t>(frame - name);
        size_t frameEnd = std::strlen(name);
        // The frame part ends where the extension begins.
        for (size_t at = frameAt + 1; name[at]; ++at)
            if (name[at] == '.' && !IffIsFrameDot(name + at)) {
                frameEnd = at;
                break;
            }
        IffCopyPart(framePart, frame + 1, frameEnd - frameAt - 1);
        baseLength = frameAt;
    }
    IffCopyPart(base, name, baseLength);
}

// The extension is given without its dot and may be followed by a frame part: "iff" matches
// "img.iff", "img.iff.12" and "img.iff,3", but not "img.iffx". Pipe commands never match.
bool FlHasExtension(const char* name, const char* extension)
{
    if (!name || !extension)
        return false;
    if (name[0] == '|' || std::strncmp(name, "pipe:", 5) == 0)
        return false;
    const size_t length = std::strlen(extension);
    for (const char* at = std::strchr(name, '.'); at; at = std::strchr(at + 1, '.')) {
        if (std::strncmp(at + 1, extension, length) != 0)
            continue;
        const char after = at[1 + length];
        if (after == '\0' || after == ',' || after == '.')
            return true;
    }
    return false;
}
