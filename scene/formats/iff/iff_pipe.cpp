/*
 * Connects a stream to a command through pipes and looks after both until they end. FlOpenPipe
 * starts the command, opens the library's pipe end as an "fd:" stream and hangs an FlCopyThread
 * record on it; FlEndCommand later joins the threads and collects the processes of all records.
 * Pipe b links the command to the library. Pipe a links it to a copy thread and serves only when
 * the stream's old source or destination cannot be handed to the command directly: IffFeed then
 * pushes the old input in, or IffDrain carries the output away.
 */
#include "scene/formats/iff/iff_pipe.h"

#include "scene/core/zev_alloc.h"
#include "scene/formats/iff/iff_engine.h"
#include "scene/formats/iff/iff_names.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// One command behind a stream and its copy thread, if any (the thread owns
// its pipe end and the former source or destination of the stream, never
// the stream record itself). A stream may stand on several: a filter on the
// output of a pipe.
struct FlCopyThread {
    // Stays unstarted when nothing needs copying, so it must be tested with joinable() before a
    // join.
    std::thread thread;
    // 0 means there is no process to wait for.
    pid_t child = 0;
    FlCopyThread* next = nullptr;
};

namespace {

constexpr size_t kIffPipeBlock = 512;

// What a feeder sends, in this order: prefix, memory, descriptor. Memory and descriptor are not
// both set, as one belongs to memory streams and the other to the rest.
struct IffFeederSource {
    int pipe = -1;
    std::vector<char> prefix; // bytes already read from the source
    int descriptor = -1;      // the rest of a non-seekable source
    const char* memory = nullptr;
    size_t memoryLength = 0;
    int32_t memoryKind = kFlImageNone; // a mapped or own image is released here
};

// Where a drain puts the command's output; the descriptor wins over the region when both are set.
struct IffDrainTarget {
    int pipe = -1;
    int descriptor = -1;
    char* region = nullptr;
    size_t regionCapacity = 0;
};

// Thread body that owns everything in its source. Closing the pipe after the last byte is what
// gives the command its end of input, so it happens on failure too.
void IffFeed(IffFeederSource source)
{
    // A short write means the command no longer reads; the rest of the source is then left unread.
    bool open = FlWriteAllQuietly(source.pipe, source.prefix.data(), source.prefix.size(), nullptr) == source.prefix.size();
    if (open && source.memory)
        FlWriteAllQuietly(source.pipe, source.memory, source.memoryLength, nullptr);
    char block[kIffPipeBlock];
    while (open && source.descriptor >= 0) {
        const ssize_t got = ::read(source.descriptor, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        open = FlWriteAllQuietly(source.pipe, block, static_cast<size_t>(got), nullptr) == static_cast<size_t>(got);
    }
    ::close(source.pipe);
    if (source.descriptor >= 0)
        ::close(source.descriptor);
    // A region is left alone here, because it belongs to whoever supplied the memory.
    if (source.memoryKind == kFlImageMapped)
        ::munmap(const_cast<char*>(source.memory), source.memoryLength);
    else if (source.memoryKind == kFlImageOwned)
        ZevFree(const_cast<char*>(source.memory));
}

// Thread body that reads until the command closes its output. It goes on reading after a failed
// write or a full region, since a command facing a full pipe would block and not end.
void IffDrain(IffDrainTarget target)
{
    char block[kIffPipeBlock];
    size_t used = 0;
    for (;;) {
        const ssize_t got = ::read(target.pipe, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (target.descriptor >= 0) {
            FlWriteAllQuietly(target.descriptor, block, static_cast<size_t>(got), nullptr);
        } else if (target.region) {
            // A memory region takes what fits and no more.
            const size_t take = std::min(static_cast<size_t>(got), target.regionCapacity - used);
            std::memcpy(target.region + used, block, take);
            // Stays at or below the capacity, so the subtraction above cannot wrap: with 700 bytes
            // of room, two full blocks store 512 and then 188, and later ones store 0.
            used += take;
        }
    }
    ::close(target.pipe);
    // Descriptors 0 to 2 are the process's standard handles and stay open.
    if (target.descriptor > 2)
        ::close(target.descriptor);
}

// Only the text is lowered, so the word must be given in lower case.
bool IffStartsWithNoCase(const std::string& text, const char* word)
{
    const size_t length = std::strlen(word);
    if (text.size() < length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i])
            return false;
    return true;
}

// Quotes have no meaning in the split form: they stay part of their word. The prefix test knows no
// word end, so "dirname x" goes to the shell as well. A text of blanks gives an empty list, which
// FlSpawn rejects.
std::vector<std::string> IffCommandWords(const std::string& command)
{
    const bool shell = command.find_first_of("><|") != std::string::npos || IffStartsWithNoCase(command, "more") ||
                       IffStartsWithNoCase(command, "dir");
    if (shell)
        return {"/bin/sh", "-c", command};
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = command.find_first_not_of(" \t", at)) != std::string::npos) {
        const size_t end = command.find_first_of(" \t", at);
        words.push_back(command.substr(at, end - at));
        // After the last word this is npos, from which the next search finds nothing, and the loop
        // ends.
        at = end;
    }
    return words;
}

// The reset to -1 makes a second call harmless, and a caller that gives a descriptor away sets -1
// itself to keep it from being closed here.
void IffCloseIfOpen(int& descriptor)
{
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

// Consumes the stream. The error is stored after the close, so that closing cannot replace it.
FlStream* IffPipeFailure(FlStream* stream, int number)
{
    if (stream)
        FlClose(stream);
    FlSetSystemError(number);
    return nullptr;
}

void IffReap(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// The source of a feeder: the stream's image moves to the thread, or the
// thread gets its own descriptor on a non-seekable source and the bytes
// already read from it.
IffFeederSource IffTakeFeederSource(FlStream* stream)
{
    IffFeederSource source;
    // Pushed-back bytes precede the unread buffer, and both precede what the source still holds;
    // this keeps the command's input in stream order.
    source.prefix.assign(stream->pushback, stream->pushback + stream->pushbackCount);
    if (stream->readBuffer && stream->readCursor < stream->readLength)
        source.prefix.insert(source.prefix.end(), stream->readBuffer + stream->readCursor,
                             stream->readBuffer + stream->readLength);
    // These bytes now belong to the feeder; left in place, the stream would deliver them a second
    // time.
    stream->pushbackCount = 0;
    stream->readCursor = stream->readLength = 0;
    if (FlIsMemory(stream)) {
        const int64_t position = stream->current->position;
        const int64_t limit = std::min(stream->size, stream->imageCapacity);
        source.memoryKind = stream->imageKind;
        source.memory = stream->image;
        source.memoryLength = static_cast<size_t>(stream->imageCapacity);
        // A region is read in place and must outlive the thread. With position 100, size 300 and
        // capacity 1000, the limit is 300 and 200 bytes are fed from offset 100.
        if (source.memoryKind == kFlImageRegion) {
            source.memory = stream->image + position;
            source.memoryLength = position < limit ? static_cast<size_t>(limit - position) : 0;
        } else if (position > 0 || limit < stream->imageCapacity) {
            // Only the unread part of an owned image is fed; copy it out.
            source.prefix.insert(source.prefix.end(), stream->image + std::min(position, limit), stream->image + limit);
            // The stream keeps this image, so the thread must neither feed it again nor release
            // it.
            source.memory = nullptr;
            source.memoryKind = kFlImageNone;
        }
        // The whole image changes owner; clearing the stream's fields prevents a second release.
        if (source.memoryKind != kFlImageRegion && source.memory) {
            stream->image = nullptr;
            stream->imageCapacity = 0;
            stream->imageKind = kFlImageNone;
        }
    } else {
        // A duplicate lets the thread close its copy independently of the stream. It is numbered 3
        // or higher, clear of the standard handles, and is not inherited by commands.
        source.descriptor = ::fcntl(stream->descriptor, F_DUPFD_CLOEXEC, 3);
    }
    return source;
}

} // namespace

pid_t FlSpawn(const char* command, int input, int output)
{
    if (!command || !*command) {
        FlSetSystemError(ENOENT);
        return -1;
    }
    const std::vector<std::string> words = IffCommandWords(command);
    if (words.empty()) {
        FlSetSystemError(ENOENT);
        return -1;
    }
    std::vector<char*> argv;
    // The pointers lead into the strings of words, which must therefore live until the spawn call
    // returns.
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate made in the child lacks the close-on-exec flag, so it survives while the
    // original pipe ends vanish. A descriptor already in its place needs no action.
    if (input != 0)
        posix_spawn_file_actions_adddup2(&actions, input, 0);
    if (output != 1)
        posix_spawn_file_actions_adddup2(&actions, output, 1);
    pid_t child = -1;
    const int result = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number instead of setting errno.
    if (result != 0) {
        FlSetSystemError(result);
        return -1;
    }
    return child;
}

// The flags argument is ignored.
pid_t FlSpawnWith(const char* command, int, int input, int output) { return FlSpawn(command, input, output); }

int FlRunCommand(const char* command)
{
    const pid_t child = FlSpawn(command, 0, 1);
    if (child < 0)
        return -1;
    int status = 0;
    pid_t waited = -1;
    while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

// The library's pipe end should be closed before this call: a command reading to end of input, or
// blocked on a full output pipe, would otherwise keep the wait from ending.
int FlEndCommand(FlStream* stream)
{
    // Once all threads are joined, nothing writes to a memory region any more.
    for (FlCopyThread* command = stream->copyThread; command; command = command->next)
        if (command->thread.joinable())
            command->thread.join();
    int result = 0;
    while (FlCopyThread* command = stream->copyThread) {
        stream->copyThread = command->next;
        int status = 0;
        pid_t waited = command->child;
        if (command->child > 0) {
            while ((waited = ::waitpid(command->child, &status, 0)) < 0 && errno == EINTR) {
            }
        }
        delete command;
        // A failure is kept in result but does not stop the loop, so the remaining commands are
        // still collected.
        if (waited < 0) {
            FlSetSystemError(errno);
            result = kFlSystemError;
        } else if (waited > 0 && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
            FlSetSystemError(EIO);
            result = kFlSystemError;
        }
    }
    stream->child = 0;
    return result;
}

// With filter set, the stream is the command's source or destination; without it, the command uses
// the process's standard handles and the stream record is merely reopened.
FlStream* FlOpenPipe(const char* command, const char* mode, FlStream* stream, bool filter)
{
    if (!command || !mode) {
        FlSetError(kFlInvalidArguments);
        return nullptr;
    }
    // Copied because the stream is reopened under an "fd:" name below; the result gets this one
    // back.
    const std::string name = stream && stream->link.name ? stream->link.name : command;
    int a[2] = {-1, -1};
    int b[2] = {-1, -1};
    // Without O_CLOEXEC other commands would inherit these ends, and a stray write end holds back
    // the end of input.
    if (::pipe2(a, O_CLOEXEC) != 0)
        return IffPipeFailure(stream, errno);
    if (::pipe2(b, O_CLOEXEC) != 0) {
        const int number = errno;
        IffCloseIfOpen(a[0]);
        IffCloseIfOpen(a[1]);
        return IffPipeFailure(stream, number);
    }
    const bool reading = mode[0] == 'r';
    const bool withStream = stream && filter;
    FlCopyThread* copy = nullptr;
    pid_t child = -1;
    int ours = -1;
    if (reading) {
        // Memory has no descriptor to pass on, and a non-seekable stream may have buffered bytes
        // that the command could not see.
        const bool fed = withStream && (FlIsMemory(stream) || FlIsNonSeekable(stream));
        int input = 0;
        if (withStream && !fed) {
            // The command reads the file itself, from where the stream is.
            ::lseek(stream->descriptor, stream->current->position, SEEK_SET);
            input = stream->descriptor;
        } else if (fed) {
            input = a[0];
        }
        child = FlSpawn(command, input, b[1]);
        const int number = errno;
        // The parent's copy of the write end must go, or reading b[0] would not report an end when
        // the command exits.
        IffCloseIfOpen(b[1]);
        IffCloseIfOpen(a[0]);
        // The source is taken only after a successful start, so a failed one leaves image and
        // buffers with the stream.
        if (fed && child > 0) {
            IffFeederSource source = IffTakeFeederSource(stream);
            source.pipe = a[1];
            // The thread owns this end now; -1 makes the close below skip it.
            a[1] = -1;
            copy = new FlCopyThread{std::thread(IffFeed, std::move(source))};
        }
        IffCloseIfOpen(a[1]);
        ours = b[0];
        errno = number;
    } else {
        const bool drained = withStream && (stream->savedDestination >= 0 || FlIsMemory(stream));
        int output = 1;
        if (withStream)
            output = drained ? a[1] : stream->descriptor;
        child = FlSpawn(command, b[0], output);
        const int number = errno;
        IffCloseIfOpen(b[0]);
        // The drain sees its end of input only when this parent copy is closed too.
        IffCloseIfOpen(a[1]);
        if (drained && child > 0) {
            IffDrainTarget target;
            target.pipe = a[0];
            a[0] = -1;
            if (stream->savedDestination >= 0) {
                target.descriptor = stream->savedDestination;
                // Ownership passes to the thread, which closes the descriptor.
                stream->savedDestination = -1;
            } else {
                target.region = stream->image;
                target.regionCapacity = static_cast<size_t>(stream->imageCapacity);
            }
            copy = new FlCopyThread{std::thread(IffDrain, target)};
        }
        IffCloseIfOpen(a[0]);
        ours = b[1];
        errno = number;
    }
    if (child < 0) {
        // FlSpawn stores its number as the saved error; errno is only the fallback.
        const int number = FlGetSavedErrno() ? FlGetSavedErrno() : errno;
        IffCloseIfOpen(ours);
        return IffPipeFailure(stream, number);
    }
    const std::string streamName = "fd:" + std::to_string(ours);
    FlStream* result = nullptr;
    {
        FlPipeEndScope pipeEnd;
        if (stream) {
            FlFinishAndPopFrames(stream, false);
            stream->root.flags &= ~kFlBeingWritten;
            stream->root.tag = 0;
            stream->child = 0;
            // A filter's output is never filtered again.
            if (filter)
                stream->root.flags |= kFlNoDecompress;
            result = FlReopen(streamName.c_str(), mode, stream);
        } else {
            result = FlOpenDefault(streamName.c_str(), mode);
        }
    }
    if (!result) {
        // Both values are saved first, because the waiting below may change them, and are stored
        // again afterwards.
        const int32_t error = FlGetError();
        const int number = FlGetSavedErrno();
        IffReap(child);
        if (copy) {
            copy->thread.join();
            delete copy;
        }
        FlSetError(error ? error : kFlSystemError);
        FlSetSavedErrno(number);
        return nullptr;
    }
    ZevFree(result->link.name);
    result->link.name = ZevStrDup(name.c_str());
    // The path shares the name's memory, so the two must change together.
    result->path = result->link.name;
    // Even without a copy thread a record is needed, since FlEndCommand finds the process through
    // it.
    FlCopyThread* record = copy ? copy : new FlCopyThread;
    record->child = child;
    // Records of earlier commands stay behind the new one, as with a filter on a pipe's output.
    record->next = result->copyThread;
    result->copyThread = record;
    result->child = child;
    return result;
}

FlStream* FlOpenFilter(const char* command, const char* mode, FlStream* stream)
{
    return FlOpenPipe(command, mode, stream, true);
}

FlStream* FlOpenCommand(const char* command, const char* mode) { return FlOpenPipe(command, mode, nullptr, false); }

FlStream* FlOpenCommandOn(const char* command, const char* mode, FlStream* stream)
{
    return FlOpenPipe(command, mode, stream, false);
}
