#include "scene/formats/iff/iff_engine.h"
#include "scene/formats/iff/iff_names.h"
#include "scene/formats/iff/iff_pipe.h"
#include "scene/formats/iff/iff_search.h"
#include "scene/formats/iff/iff_stream.h"

#include "scene/core/zev_alloc.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kIffSpoolBlock = 16384;
constexpr size_t kIffCopyBlock = 512;

enum class IffStreamKind { Plain, Standard, Pipe, Descriptor, Memory, Driver };

// What a name asks for. The prefix stays empty for names without a recognised one, and standard is
// the descriptor number 0, 1 or 2, or -1.
struct IffNameKind {
    IffStreamKind kind = IffStreamKind::Plain;
    std::string prefix;
    size_t pathOffset = 0; // where the path starts in the name
    bool image = false;
    int standard = -1;
};

// A depth and not a switch, so that nested scopes work: the inner one ending does not end the
// outer one.
int gIffPipeEndDepth = 0;

bool IffModeReads(const char* mode) { return mode[0] == 'r'; }
bool IffModeUpdates(const char* mode) { return std::strchr(mode, '+') != nullptr; }

IffNameKind IffClassify(const char* name, const char* mode)
{
    IffNameKind nameKind;
    const bool special = FlSpecialNames();
    // Tested before anything else, so that the library's own pipe ends open even while special
    // names are turned off.
    if (FlPipeEndScope::Active() && std::strncmp(name, "fd:", 3) == 0) {
        nameKind.kind = IffStreamKind::Descriptor;
        nameKind.prefix = "fd";
        nameKind.pathOffset = 3;
        return nameKind;
    }
    const char* colon = std::strchr(name, ':');
    // A single character before the colon is taken for a drive letter, so "c:scene" has no prefix
    // and is opened whole.
    const bool driveLetter = name[0] != '\0' && name[1] == ':';
    if (colon && !driveLetter)
        nameKind.prefix.assign(name, static_cast<size_t>(colon - name));
    // The "mmap" prefix is honoured even with special names off; the others need the switch.
    const bool known = nameKind.prefix == "mmap" || special;
    if (nameKind.prefix.empty() || !known) {
        // An unrecognised prefix is part of the file name: with special names off, "notes:1" opens
        // a file of just that name.
        nameKind.prefix.clear();
        for (int i = 0; i < 3; ++i)
            if (std::strcmp(name, i == 0 ? "stdin" : i == 1 ? "stdout" : "stderr") == 0) {
                nameKind.kind = IffStreamKind::Standard;
                nameKind.standard = i;
            }
        nameKind.image = nameKind.kind == IffStreamKind::Plain && FlImageAllFiles() && IffModeReads(mode);
        return nameKind;
    }
    // Skips the prefix and its colon: for "pipe:ls" the path starts at 5.
    nameKind.pathOffset = nameKind.prefix.size() + 1;
    // The file becomes an image only in a mode beginning with "r0"; in other modes "mmap:" opens
    // the path as an ordinary file.
    if (nameKind.prefix == "mmap")
        nameKind.image = std::strncmp(mode, "r0", 2) == 0;
    else if (nameKind.prefix == "pipe")
        nameKind.kind = IffStreamKind::Pipe;
    else if (nameKind.prefix == "fd")
        nameKind.kind = IffStreamKind::Descriptor;
    else if (nameKind.prefix == "mem")
        nameKind.kind = IffStreamKind::Memory;
    else
        nameKind.kind = IffStreamKind::Driver;
    return nameKind;
}

template <typename Number>
bool IffParseNumber(const char* begin, const char* end, Number& value)
{
    // The number must fill the whole range, so trailing characters or an empty text make it
    // invalid.
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

int IffOpenFlags(const char* mode)
{
    if (IffModeReads(mode))
        return (IffModeUpdates(mode) ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    return (IffModeUpdates(mode) ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | O_CLOEXEC;
}

void IffReleaseImage(FlStream* stream)
{
    // Each kind is released its own way: a mapping is unmapped, an owned block is freed, and a
    // region belongs to the caller and is only forgotten.
    if (stream->imageKind == kFlImageMapped && stream->image)
        ::munmap(stream->image, static_cast<size_t>(stream->imageCapacity));
    else if (stream->imageKind == kFlImageOwned)
        ZevFree(stream->image);
    stream->image = nullptr;
    stream->imageCapacity = 0;
    stream->imageKind = kFlImageNone;
}

void IffCopyToSavedDestination(FlStream* stream)
{
    char block[kIffCopyBlock];
    int64_t offset = 0;
    for (;;) {
        // pread works from its own offset, so the copy starts at the beginning wherever the
        // temporary file's descriptor stands.
        const ssize_t got = ::pread(stream->descriptor, block, sizeof block, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            FlSetSystemError(errno);
            break;
        }
        if (got == 0)
            break;
        if (FlWriteAll(stream->savedDestination, block, static_cast<size_t>(got)) != static_cast<size_t>(got))
            break;
        offset += got;
    }
    // Descriptors 0 to 2 are the process's standard streams and stay open.
    if (stream->savedDestination > 2)
        ::close(stream->savedDestination);
    stream->savedDestination = -1;
}

// Closes what the record has open, keeping the record itself.
void IffCloseFile(FlStream* stream)
{
    FlListClear(&stream->records);
    // The flush has to come before the copy below, which reads the temporary file and would miss
    // bytes still in the buffer.
    FlFlushBuffer(stream);
    if (stream->descriptor >= 0) {
        if (stream->savedDestination >= 0)
            IffCopyToSavedDestination(stream);
        if (!(stream->root.flags & kFlStandardStream)) {
            // The 32-bit width commits a written file to disk.
            if (stream->width == 4 && (stream->root.flags & kFlOpenWrite) && !FlIsNonSeekable(stream))
                ::fsync(stream->descriptor);
            if (::close(stream->descriptor) != 0)
                FlSetSystemError(errno);
        }
    }
    stream->descriptor = -1;
    IffReleaseImage(stream);
    // The descriptor is closed before this call, because a command reading from a pipe sees end of
    // input only after the writing end is closed.
    FlEndCommand(stream);
    ZevFree(stream->foundDirectory);
    stream->foundDirectory = nullptr;
    stream->pushbackCount = 0;
    stream->readCursor = 0;
    stream->readLength = 0;
    stream->descriptorOffset = 0;
}

void IffReleaseRecord(FlStream* stream)
{
    IffCloseFile(stream);
    // The write buffer is on no list, so clearing the blocks would not release it.
    FlBlockFree(stream->writeBuffer);
    FlListClear(&stream->blocks);
    FlListRemove(&stream->link);
    ZevFree(stream->link.name);
    ZevFree(stream);
}

void IffResetRecord(FlStream* stream, const char* mode)
{
    // A provisional identifier; IffFinishOpen replaces it with the file's inode number, or with 0
    // for a memory region.
    stream->link.value = IffModeReads(mode) ? 1 : 2;
    stream->descriptor = -1;
    stream->savedDestination = -1;
    stream->size = 0;
    stream->highWater = 0;
    stream->root = FlFrame{};
    stream->root.alignMask = 1;
    stream->current = &stream->root;
    stream->root.flags = kFlLastRead | kFlLastWrote;
    stream->ioError = false;
    // These three point to blocks of the list cleared below, so they must not outlive it.
    stream->chunkBlock = nullptr;
    stream->pushback = nullptr;
    stream->readBuffer = nullptr;
    FlListClear(&stream->blocks);
    // Every mode starting with 'r', "r+" included, runs without a write buffer, and its writes go
    // straight to the descriptor. A write mode keeps a buffer the record already has, with its
    // capacity.
    if (IffModeReads(mode)) {
        FlBlockFree(stream->writeBuffer);
        stream->writeBuffer = nullptr;
        stream->writeCapacity = 0;
    } else if (!stream->writeBuffer) {
        stream->writeBuffer = static_cast<char*>(FlBlockNew(nullptr, kFlWriteBehindCapacity + kFlWriteBehindSlack));
        stream->writeCapacity = kFlWriteBehindCapacity;
    }
    stream->writeFill = 0;
    stream->writeCursor = 0;
}

bool IffFail(FlStream* stream)
{
    // Releasing the record closes files and may change the error state, so the code and errno are
    // taken first and put back afterwards. The false result lets callers return this call
    // directly.
    const int32_t error = FlGetError();
    const int savedErrno = FlGetSavedErrno();
    IffReleaseRecord(stream);
    FlSetError(error ? error : kFlSystemError);
    FlSetSavedErrno(savedErrno);
    errno = savedErrno;
    return false;
}

bool IffFailWith(FlStream* stream, int32_t code)
{
    FlSetError(code);
    return IffFail(stream);
}

bool IffFailSystem(FlStream* stream, int number)
{
    FlSetSystemError(number);
    return IffFail(stream);
}

// Maps the file privately, so changes to the image stay in memory and never reach the file. An
// empty file gets no mapping, as mmap refuses length zero, and keeps a null image with capacity 0.
// The descriptor can be closed because a mapping outlives it.
bool IffMapImage(FlStream* stream)
{
    const size_t length = static_cast<size_t>(stream->size);
    if (length > 0) {
        void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, stream->descriptor, 0);
        if (mapped == MAP_FAILED) {
            FlSetSystemError(errno);
            return false;
        }
        stream->image = static_cast<char*>(mapped);
        stream->imageCapacity = stream->size;
        stream->imageKind = kFlImageMapped;
    }
    ::close(stream->descriptor);
    stream->descriptor = -1;
    return true;
}

// Copies the whole input of a non-seekable stream into memory or a
// temporary file, which then stands in for it.
bool IffSpool(FlStream* stream)
{
    const int32_t policy = FlGetSpoolPolicy();
    // Counts as success: the stream simply stays non-seekable.
    if (policy == kFlSpoolNever)
        return true;
    const int tempDescriptor = policy == kFlSpoolTempFile ? FlTempFile("floc") : -1;
    if (policy == kFlSpoolTempFile && tempDescriptor < 0)
        return false;
    char* image = nullptr;
    size_t capacity = 0;
    size_t total = 0;
    char block[kIffSpoolBlock];
    for (;;) {
        // Reading through FlRead also collects bytes that were pushed back or read ahead, which a
        // plain read would miss.
        const size_t got = FlRead(stream, block, sizeof block);
        if (got == 0)
            break;
        if (tempDescriptor >= 0) {
            if (FlWriteAll(tempDescriptor, block, got) != got) {
                ::close(tempDescriptor);
                return false;
            }
        } else {
            if (total + got > capacity) {
                // Twice the need keeps reallocations rare. Full blocks of 16384 give a capacity of
                // 32768 at first, the second fits, and the third needs 49152 and raises it to
                // 98304.
                capacity = (total + got) * 2;
                image = static_cast<char*>(ZevRealloc(image, capacity));
            }
            std::memcpy(image + total, block, got);
        }
        total += got;
    }
    if (total == 0) {
        ZevFree(image);
        if (tempDescriptor >= 0)
            ::close(tempDescriptor);
        FlSetError(kFlShortReadPipe);
        return false;
    }
    // A standard stream's descriptor belongs to the process, so it is left open.
    if (!(stream->root.flags & kFlStandardStream))
        ::close(stream->descriptor);
    stream->descriptor = -1;
    stream->pushbackCount = 0;
    stream->readCursor = 0;
    stream->readLength = 0;
    if (tempDescriptor >= 0) {
        stream->descriptor = tempDescriptor;
        // Writing the copy left the descriptor at its end; with this recorded, the first read from
        // position 0 seeks back.
        stream->descriptorOffset = static_cast<int64_t>(total);
    } else {
        stream->image = image;
        // The capacity is the number of bytes read, not the larger allocation, so later writes can
        // change the data but not extend it.
        stream->imageCapacity = static_cast<int64_t>(total);
        stream->imageKind = kFlImageOwned;
        stream->root.flags |= kFlMemoryImage;
    }
    // The copy can seek and be written. Dropping the standard flag lets a temporary file be closed
    // later, and dropping kFlNoDecompress lets the compression test in IffFinishOpen see it.
    stream->root.flags = (stream->root.flags & ~(kFlNonSeekable | kFlNoDecompress | kFlStandardStream)) |
                         kFlSpooled | kFlOpenWrite;
    stream->size = stream->highWater = static_cast<int64_t>(total);
    // The copying moved the position to the end of the input; the caller has to start at the
    // beginning.
    stream->root.position = 0;
    return true;
}

// Steps after the file exists: its status, spooling, the compression
// filters and the temporary stand-in for a non-seekable "w+".
bool IffFinishOpen(FlStream* stream, const char* mode, const IffNameKind& nameKind, bool hasFile)
{
    if (hasFile) {
        struct stat status {};
        if (::fstat(stream->descriptor, &status) != 0)
            return IffFailSystem(stream, errno);
        // The inode number, cut to 32 bits, is what FlFindStream compares.
        stream->link.value = static_cast<int32_t>(status.st_ino);
        stream->size = stream->highWater = status.st_size;
        const bool regular = S_ISREG(status.st_mode);
        if (nameKind.image) {
            if (!regular)
                return IffFailWith(stream, kFlNotAFile);
            if (!IffMapImage(stream))
                return IffFail(stream);
            stream->root.flags |= kFlMemoryImage;
        } else if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode)) {
            stream->root.flags |= kFlNonSeekable;
        } else if (!regular) {
            return IffFailWith(stream, kFlNotAFile);
        } else if (!IffModeReads(mode) && status.st_size != 0) {
            // A path opened for writing was truncated, so contents here mean a descriptor opened
            // elsewhere, such as redirected output. Writing continues after them, and the stream
            // is treated as non-seekable to keep them untouched.
            stream->root.position = status.st_size;
            stream->root.flags |= kFlNonSeekable;
        }
    } else {
        stream->link.value = 0;
        // A region opened for writing starts empty, as a truncated file.
        stream->size = stream->highWater = IffModeReads(mode) ? stream->imageCapacity : 0;
    }
    // Comes after the flags are settled and overrides the size from fstat, which means nothing for
    // a pipe or terminal.
    if (FlIsNonSeekable(stream))
        stream->size = stream->highWater = kFlSizeUnknown;
    stream->root.flags |= IffModeReads(mode) ? kFlOpenRead : kFlOpenWrite;
    if (IffModeUpdates(mode))
        stream->root.flags |= kFlOpenRead | kFlOpenWrite;
    stream->descriptorOffset = stream->root.position;
    if (nameKind.kind == IffStreamKind::Descriptor && IffModeReads(mode)) {
        char first = 0;
        // One byte is read to learn whether the descriptor delivers anything, then given back. An
        // empty input fails the open with ENOENT.
        if (FlRead(stream, &first, 1) != 1)
            return IffFailSystem(stream, ENOENT);
        FlUnread(stream, &first, 1);
    }
    if (FlIsNonSeekable(stream) && std::strcmp(mode, "r+") == 0 && !IffSpool(stream))
        return IffFail(stream);
    const bool special = FlSpecialNames();
    if (IffModeReads(mode) && FlDecompress() && !(stream->root.flags & kFlNoDecompress)) {
        unsigned char magic[2] = {0, 0};
        const size_t got = FlRead(stream, magic, 2);
        if (got == 0)
            return IffFailSystem(stream, nameKind.kind == IffStreamKind::Descriptor ? ENOENT : EPIPE);
        // The bytes are returned before the decision, so a filter or the caller sees the input
        // from its start.
        FlUnread(stream, magic, got);
        if (special && got == 2 && magic[0] == 0x1F && magic[1] == 0x9D)
            return FlOpenFilter("zcat", mode, stream) != nullptr;
    } else if (!IffModeReads(mode) && special && FlCompressZNames() && !FlIsNonSeekable(stream) &&
               FlHasExtension(stream->link.name, "Z")) {
        return FlOpenFilter("compress", mode, stream) != nullptr;
    }
    if (FlIsNonSeekable(stream) && std::strcmp(mode, "w+") == 0) {
        const int temp = FlTempFile("floc");
        if (temp < 0)
            return IffFail(stream);
        // Only the exact mode "w+" gets this treatment. Output goes to a temporary file that can
        // seek and be read back, and IffCloseFile copies it to the descriptor kept here.
        stream->savedDestination = stream->descriptor;
        stream->descriptor = temp;
        stream->descriptorOffset = 0;
        // With the standard flag gone, the temporary file is closed at the end even if the real
        // destination is a standard stream.
        stream->root.flags &= ~(kFlNonSeekable | kFlStandardStream);
        stream->size = stream->highWater = 0;
        stream->root.position = 0;
    }
    return true;
}

// Opens the record's name in the mode. On failure the
// record is released and false returned.
bool IffOpenByName(FlStream* stream, const char* mode)
{
    // Starting clean means that the code IffFail preserves comes from this open and not from an
    // earlier call.
    FlSetError(0);
    FlSetSavedErrno(0);
    if (FlSpecialNames() && stream->link.name[0] == '|') {
        // "|ls" becomes "pipe:ls", so one branch below serves both spellings.
        const std::string rewritten = std::string("pipe:") + (stream->link.name + 1);
        ZevFree(stream->link.name);
        stream->link.name = ZevStrDup(rewritten.c_str());
    }
    const char* name = stream->link.name;
    const IffNameKind nameKind = IffClassify(name, mode);
    const char* path = name + nameKind.pathOffset;
    // Points into link.name and is not owned, so it is valid only as long as that name is.
    stream->path = path;
    switch (nameKind.kind) {
    case IffStreamKind::Plain: {
        std::string full = path;
        // Only reading searches for the file; writing uses the path as given. The directory found
        // is put in front of the path and kept, since FlClose needs it to delete the file.
        if (IffModeReads(mode)) {
            const char* found = FlFindFile(path, mode);
            if (!found)
                return IffFail(stream);
            stream->foundDirectory = ZevStrDup(found);
            full = std::string(found) + path;
        }
        stream->descriptor = ::open(full.c_str(), IffOpenFlags(mode), 0666);
        if (stream->descriptor < 0)
            return IffFailSystem(stream, errno);
        return IffFinishOpen(stream, mode, nameKind, true);
    }
    case IffStreamKind::Standard:
        stream->descriptor = nameKind.standard;
        stream->root.flags |= kFlStandardStream;
        return IffFinishOpen(stream, mode, nameKind, true);
    case IffStreamKind::Descriptor: {
        int number = -1;
        if (!IffParseNumber(path, path + std::strlen(path), number) || number < 0)
            return IffFailSystem(stream, EBADF);
        stream->descriptor = number;
        return IffFinishOpen(stream, mode, nameKind, true);
    }
    case IffStreamKind::Memory: {
        // "mem:" needs the region's size, and every access stays within it.
        const char* comma = std::strchr(path, ',');
        // The path holds a decimal address and size separated by a comma: "mem:4096,100" means 100
        // bytes at address 4096. A null address, a negative size or trailing text is refused.
        uintptr_t address = 0;
        int64_t size = 0;
        if (!comma || !IffParseNumber(path, comma, address) ||
            !IffParseNumber(comma + 1, comma + 1 + std::strlen(comma + 1), size) || address == 0 || size < 0)
            return IffFailWith(stream, kFlInvalidArguments);
        stream->image = reinterpret_cast<char*>(address);
        stream->imageCapacity = size;
        stream->imageKind = kFlImageRegion;
        stream->root.flags |= kFlMemoryRegion;
        return IffFinishOpen(stream, mode, nameKind, false);
    }
    case IffStreamKind::Pipe:
        return FlOpenCommandOn(path, IffModeReads(mode) ? "r" : "w", stream) != nullptr;
    case IffStreamKind::Driver: {
        std::string driver = nameKind.prefix;
        // Only the part after '@' names the driver: "x@tool" gives "tool".
        const size_t at = driver.find('@');
        if (at != std::string::npos)
            driver.erase(0, at + 1);
        char* folder = FlFindDriver(driver.c_str());
        // Without a driver the path after the colon is opened as an ordinary file, with no
        // directory search. The fresh IffNameKind makes the finishing step treat it as plain.
        if (!folder) {
            IffNameKind plain;
            plain.pathOffset = nameKind.pathOffset;
            stream->descriptor = ::open(path, IffOpenFlags(mode), 0666);
            if (stream->descriptor < 0)
                return IffFailSystem(stream, errno);
            return IffFinishOpen(stream, mode, plain, true);
        }
        // The folder is joined directly to the driver's name, so it must end with its own
        // separator. For driver "tool" and path "a.iff" the command ends in "tool read a.iff" when
        // reading.
        const std::string command =
            std::string(folder) + driver + (IffModeReads(mode) ? " read " : " write ") + path;
        ZevFree(folder);
        FlStream* opened = FlOpenCommandOn(command.c_str(), IffModeReads(mode) ? "r" : "w", stream);
        if (opened)
            opened->root.flags |= kFlDriver;
        return opened != nullptr;
    }
    }
    return IffFail(stream);
}

FlStream* IffNewRecord(const char* name, const char* mode, size_t recordSize)
{
    // A caller may ask for a larger record to keep its own data behind the stream. Smaller
    // requests are raised to the full structure, and the extra bytes start zeroed.
    recordSize = recordSize < sizeof(FlStream) ? sizeof(FlStream) : recordSize;
    auto* stream = static_cast<FlStream*>(ZevCalloc(1, recordSize));
    FlListInit(&stream->blocks);
    FlListInit(&stream->records);
    stream->width = 4;
    stream->tailLength = recordSize - sizeof(FlStream);
    stream->link.name = ZevStrDup(name);
    // The lists must be initialised by now, because the reset clears the block list.
    IffResetRecord(stream, mode);
    FlListAddHead(FlOpenStreams(), &stream->link);
    return stream;
}

bool IffValidMode(const char* mode) { return mode && (mode[0] == 'r' || mode[0] == 'w'); }

} // namespace

FlPipeEndScope::FlPipeEndScope() { ++gIffPipeEndDepth; }
FlPipeEndScope::~FlPipeEndScope() { --gIffPipeEndDepth; }
bool FlPipeEndScope::Active() { return gIffPipeEndDepth > 0; }

FlList* FlOpenStreams()
{
    // Created on first use, so the list is there even for streams opened during static
    // initialisation.
    static FlList* streams = FlListNew();
    return streams;
}

FlStream* FlOpenSized(const char* name, const char* mode, size_t recordSize)
{
    if (!name || !IffValidMode(mode)) {
        FlSetError(kFlInvalidArguments);
        return nullptr;
    }
    FlStream* stream = IffNewRecord(name, mode, recordSize);
    // On failure IffOpenByName has already released the record, so there is nothing to free here.
    return IffOpenByName(stream, mode) ? stream : nullptr;
}

FlStream* FlOpen(const char* name, const char* mode, int, int) { return FlOpenSized(name, mode, sizeof(FlStream)); }

FlStream* FlOpenDefault(const char* name, const char* mode) { return FlOpenSized(name, mode, sizeof(FlStream)); }

FlStream* FlReopen(const char* name, const char* mode, FlStream* stream)
{
    if (!stream || stream->savedDestination >= 0) {
        std::string kept = name ? name : (stream ? stream->link.name : "");
        if (stream)
            FlClose(stream);
        return FlOpenDefault(kept.empty() ? nullptr : kept.c_str(), mode);
    }
    if (!IffValidMode(mode)) {
        FlClose(stream);
        // Set after the close, because FlClose puts back the earlier error when it succeeds.
        FlSetError(kFlInvalidArguments);
        return nullptr;
    }
    // Open chunks are finished first, while the old file can still take their final bytes.
    FlFinishAndPopFrames(stream, (stream->current->flags & kFlBeingWritten) != 0);
    // Reopening the same seekable input with exactly "r" only rewinds it, without opening the file
    // again.
    if ((stream->root.flags & kFlOpenRead) && !FlIsNonSeekable(stream) && std::strcmp(mode, "r") == 0 &&
        (!name || std::strcmp(name, stream->link.name) == 0)) {
        FlSeek(stream, 0, 0);
        stream->root.tag = 0;
        return stream;
    }
    // The reset clears the root frame, so this flag is carried across by hand.
    const uint32_t kept = stream->root.flags & kFlNoDecompress;
    IffCloseFile(stream);
    if (name) {
        ZevFree(stream->link.name);
        stream->link.name = ZevStrDup(name);
    }
    IffResetRecord(stream, mode);
    stream->root.flags |= kept;
    return IffOpenByName(stream, mode) ? stream : nullptr;
}

int FlClose(FlStream* stream)
{
    if (!stream)
        return -1;
    // The earlier error is set aside so that any code found at the end comes from this close. If
    // there is none, it is put back and 0 returned.
    const int32_t remembered = FlGetError();
    FlSetError(0);
    if (stream->root.flags & kFlDeleteOnClose) {
        // The path is built and unlinked before the release frees its parts. The open descriptor
        // keeps working on the unlinked file.
        const std::string full = std::string(stream->foundDirectory ? stream->foundDirectory : "") + stream->path;
        ::unlink(full.c_str());
    }
    // Finishing chunks can still add to the write buffer, so it comes before the flush.
    FlFinishAndPopFrames(stream, (stream->root.flags & kFlOpenWrite) != 0);
    FlFlushBuffer(stream);
    IffReleaseRecord(stream);
    if (FlGetError() != 0)
        return -1;
    FlSetError(remembered);
    return 0;
}

int FlAbandon(FlStream* stream)
{
    if (!stream)
        return -1;
    // Without this flag FlClose pops the open chunks without finishing them as written ones. Bytes
    // already buffered are still flushed, and the record is released as usual.
    stream->root.flags &= ~kFlOpenWrite;
    return FlClose(stream);
}
