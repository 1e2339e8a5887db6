#pragma once

// FlStream, the IFF library's open file: a plain file, a standard stream,
// a descriptor, a memory region or image, or a pipe to a command. It keeps
// the position of every nesting level (FlFrame, used by the chunk engine),
// a write-behind buffer in which written bytes can still be revised (size
// patches), a read-ahead buffer, a pushback area for streams that cannot
// seek, and internal blocks for chunk data. Sizes and positions are 64-bit
// here; the 32-bit width keeps its 32-bit arithmetic in the engine.

#include "scene/formats/iff/iff_error.h"
#include "scene/formats/iff/iff_list.h"

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// Stream flags (the root frame's flags).
enum FlStreamFlag : uint32_t {
    kFlOpenRead = 1u << 0,
    kFlOpenWrite = 1u << 1,
    kFlNonSeekable = 1u << 2,
    kFlMemoryRegion = 1u << 3,
    kFlMemoryImage = 1u << 4,
    kFlSpooled = 1u << 5,
    kFlNoDecompress = 1u << 6,
    kFlStandardStream = 1u << 7,
    kFlDeleteOnClose = 1u << 8,
    kFlDriver = 1u << 9,
    kFlLastWrote = 1u << 10,
    kFlLastRead = 1u << 11,
    kFlStreamFlagMask = (1u << 16) - 1,
};

// Class attributes of the chunk open at a level, and its direction.
enum FlFrameFlag : uint32_t {
    kFlClassGroup = 1u << 16,
    kFlClassForm = 1u << 17,
    kFlClassCatalogue = 1u << 18,
    kFlClassList = 1u << 19,
    kFlClassProperty = 1u << 20,
    kFlClassHoldsProperties = 1u << 21,
    kFlClassTopLevel = 1u << 22,
    kFlClassSpecial = 1u << 23,
    kFlClassPlain = 1u << 24,
    kFlClassMask = 0x1ffu << 16,
    kFlBeingWritten = 1u << 28,
};

// One nesting level of the chunk engine.
struct FlFrame {
    FlFrame* inner;
    FlFrame* outer;
    uint32_t flags;
    uint32_t tag;
    int64_t size;
    uint32_t type;
    int64_t count;
    int64_t position;
    int32_t alignMask;
    int32_t depth;
    int64_t end;
    void* buffer;
};

struct FlCopyThread;

// The image behind a memory stream: the caller's region, a mapped file or
// a block of the library's own.
enum FlImageKind : int32_t {
    kFlImageNone = 0,
    kFlImageRegion = 1,
    kFlImageMapped = 2,
    kFlImageOwned = 3,
};

struct FlStream {
    FlNode link; // list links; value: the identifier; name: the stream name
    int descriptor;
    char* image;
    int64_t imageCapacity;
    int32_t imageKind;
    int64_t size;
    int64_t highWater;
    FlFrame* current;
    FlFrame root;
    char* foundDirectory;
    const char* path;
    void* chunkBlock;
    int64_t reserved;
    FlList blocks;
    FlList records;
    int savedDestination;
    pid_t child;
    char* pushback;
    size_t pushbackCount;
    size_t tailLength;
    char* writeBuffer;
    size_t writeFill;
    size_t writeCursor;
    size_t writeCapacity;
    char* readBuffer;
    size_t readCursor;
    size_t readLength;
    int64_t descriptorOffset;
    int32_t width; // 4 or 8: the IFF width whose engine runs on this stream
    bool ioError;
    FlCopyThread* copyThread;
};

constexpr int64_t kFlSizeUnknown = -16;
constexpr size_t kFlWriteBehindCapacity = 5242880;
constexpr size_t kFlWriteBehindSlack = 256;

FlStream* FlOpen(const char* name, const char* mode, int a = 0, int b = 0);
FlStream* FlOpenSized(const char* name, const char* mode, size_t recordSize);
FlStream* FlOpenDefault(const char* name, const char* mode);
FlStream* FlReopen(const char* name, const char* mode, FlStream* stream);
int FlClose(FlStream* stream);
int FlAbandon(FlStream* stream);

size_t FlRead(FlStream* stream, void* buffer, size_t n);
size_t FlWrite(FlStream* stream, const void* data, size_t n);
int FlSeek(FlStream* stream, int64_t offset, int whence);
int64_t FlTell(const FlStream* stream);
size_t FlUnread(FlStream* stream, const void* data, size_t n);
void* FlReadBytes(FlStream* stream, int64_t n);
char* FlGets(FlStream* stream, char* buffer, int size);
int FlPuts(FlStream* stream, const char* text);
int FlFlushBuffer(FlStream* stream);
int FlFlush(FlStream* stream);
int FlSetWriteBuffer(FlStream* stream, size_t capacity);

int64_t FlMemoryStats(FlStream* stream, int64_t* overhead);
int64_t FlBlockStats(FlList* blocks, int64_t* overhead);
bool FlCanCreate(const char* name);
bool FlIsTerminal(const char* streamName);
FlStream* FlFindStream(FlList* list, int32_t identifier);
FlStream* FlFindStreamFromTail(FlList* list, int32_t identifier);
// The process-wide list of open streams, newest first.
FlList* FlOpenStreams();
void* FlAddRecord(FlStream* stream, size_t size, int32_t identifier);
int FlDropRecord(FlStream* stream, int32_t identifier);
int FlHasRecord(FlStream* stream, int32_t identifier);

// Internal to the library: while one lives, an "fd:" name names
// the library's own pipe end, whatever the special-name switch
// says.
class FlPipeEndScope {
public:
    FlPipeEndScope();
    ~FlPipeEndScope();
    FlPipeEndScope(const FlPipeEndScope&) = delete;
    FlPipeEndScope& operator=(const FlPipeEndScope&) = delete;
    static bool Active();
};

// Internal to the library: the stream's chunk block grown to n bytes.
void* FlChunkBlock(FlStream* stream, size_t n, bool keep);
// A stream whose bytes live in memory (a region or an image).
inline bool FlIsMemory(const FlStream* stream)
{
    return (stream->root.flags & (kFlMemoryRegion | kFlMemoryImage)) != 0;
}
inline bool FlIsNonSeekable(const FlStream* stream) { return (stream->root.flags & kFlNonSeekable) != 0; }
