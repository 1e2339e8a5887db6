/*
 * Answers questions about streams without transferring their data: how much memory they hold,
 * whether a name can be created or is a terminal, and which stream or record carries an
 * identifier. The totals and lookups walk the library's linked lists, and use the process-wide
 * list of open streams when the caller gives none. Records are blocks on a stream's own list, so
 * adding and dropping one is block allocation and release.
 */
#include "scene/formats/iff/iff_stream.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The cast holds because the list link is the first member of FlStream; moving that member would
// break it.
FlStream* IffStreamOfNode(FlNode* node) { return reinterpret_cast<FlStream*>(node); }

int IffHasIdentifier(FlNode* node, void* identifier)
{
    return node->value == *static_cast<int32_t*>(identifier) ? 1 : 0;
}

int64_t IffStreamStats(FlStream* stream, int64_t* overhead)
{
    int64_t blockOverhead = 0;
    int64_t bytes = FlBlockStats(&stream->blocks, &blockOverhead);
    // The write buffer is allocated outside the stream's block list, so FlBlockStats misses it and
    // it is added here.
    if (stream->writeBuffer) {
        bytes += static_cast<int64_t>(FlBlockLength(stream->writeBuffer));
        blockOverhead += static_cast<int64_t>(kFlBlockHeaderSize);
    }
    if (overhead)
        *overhead = blockOverhead + static_cast<int64_t>(sizeof(FlStream) + stream->tailLength);
    return bytes;
}

} // namespace

int64_t FlBlockStats(FlList* blocks, int64_t* overhead)
{
    int64_t bytes = 0;
    int64_t headers = 0;
    // The last node is an end marker with no successor, so an empty list gives zero for both
    // totals.
    for (FlNode* node = blocks->front.next; node->next; node = node->next) {
        bytes += node->value;
        headers += static_cast<int64_t>(kFlBlockHeaderSize);
    }
    if (overhead)
        *overhead = headers;
    return bytes;
}

int64_t FlMemoryStats(FlStream* stream, int64_t* overhead)
{
    if (stream)
        return IffStreamStats(stream, overhead);
    int64_t bytes = 0;
    int64_t total = 0;
    FlList* streams = FlOpenStreams();
    for (FlNode* node = streams->front.next; node->next; node = node->next) {
        int64_t one = 0;
        bytes += IffStreamStats(IffStreamOfNode(node), &one);
        total += one;
    }
    if (overhead)
        *overhead = total;
    return bytes;
}

bool FlCanCreate(const char* name)
{
    if (!name)
        return false;
    // A successful call leaves an empty file behind, and an existing file loses its contents to
    // O_TRUNC.
    const int descriptor = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return false;
    ::close(descriptor);
    return true;
}

bool FlIsTerminal(const char* streamName)
{
    if (!streamName)
        return false;
    if (std::strncmp(streamName, "fd:", 3) == 0) {
        int number = -1;
        const char* end = streamName + std::strlen(streamName);
        const auto parsed = std::from_chars(streamName + 3, end, number);
        // The whole rest of the name must be a number: "fd:1" is tested, while "fd:1x" and "fd:"
        // give false.
        return parsed.ec == std::errc() && parsed.ptr == end && number >= 0 && ::isatty(number) == 1;
    }
    if (std::strchr(streamName, ':'))
        return false;
    if (std::strcmp(streamName, "stdin") == 0)
        return ::isatty(0) == 1;
    if (std::strcmp(streamName, "stdout") == 0)
        return ::isatty(1) == 1;
    if (std::strcmp(streamName, "stderr") == 0)
        return ::isatty(2) == 1;
    // O_NOCTTY keeps a terminal opened here from becoming the controlling terminal of the process.
    const int descriptor = ::open(streamName, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return false;
    const bool terminal = ::isatty(descriptor) == 1;
    ::close(descriptor);
    return terminal;
}

FlStream* FlFindStream(FlList* list, int32_t identifier)
{
    return IffStreamOfNode(FlListFind(list ? list : FlOpenStreams(), IffHasIdentifier, &identifier));
}

FlStream* FlFindStreamFromTail(FlList* list, int32_t identifier)
{
    return IffStreamOfNode(FlListFindFromTail(list ? list : FlOpenStreams(), IffHasIdentifier, &identifier));
}

void* FlAddRecord(FlStream* stream, size_t size, int32_t identifier)
{
    return FlBlockNewNamed(&stream->records, size, nullptr, identifier);
}

int FlDropRecord(FlStream* stream, int32_t identifier)
{
    // A block's header carries its length; the record's identifier is at
    // the start of its data.
    FlNode* header = nullptr;
    for (FlNode* node = stream->records.front.next; !header && node->next; node = node->next)
        if (reinterpret_cast<FlNode*>(node + 1)->value == identifier)
            header = node;
    if (!header) {
        FlSetError(kFlNoRecord);
        return kFlNoRecord;
    }
    // The data starts right after the header, and the release takes the address of the data.
    FlBlockFree(header + 1);
    return 0;
}

int FlHasRecord(FlStream* stream, int32_t identifier)
{
    for (FlNode* node = stream->records.front.next; node->next; node = node->next)
        if (reinterpret_cast<FlNode*>(node + 1)->value == identifier)
            return kFlUnsupported;
    return kFlNoRecord;
}
