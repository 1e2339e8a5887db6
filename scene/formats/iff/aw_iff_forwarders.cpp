/*
 * Forwards chunk and group calls to the Fl engine functions in one of two header widths, 4 or 8.
 * The forwarding methods mark the stream with their width first, turn tags into plain 32-bit
 * values and pass the engine's status or data pointer back. Read results come through local
 * variables, because the engine deals in 64-bit sizes and raw tags while the callers hold 32-bit
 * sizes and awIffTag.
 */
#include "scene/formats/iff/aw_iff_file.h"

#include "scene/formats/iff/iff_engine.h"

namespace {

// The width stays set on the stream after the call, and the engine picks its header layout from
// it. A null stream is passed on as it is.
template <int32_t Width>
FlStream* AwIffInWidth(FlStream* stream)
{
    if (stream)
        stream->width = Width;
    return stream;
}

// In width 8 the size is widened without its sign, so -1 becomes 4294967295. Width 4 keeps -1,
// which FlBeginChunk takes as a request for a deferred size.
template <int32_t Width>
int64_t AwIffDownSize(int32_t size)
{
    return Width == 8 ? int64_t(uint32_t(size)) : size;
}

} // namespace

template <int32_t Width>
int awIffForwarders<Width>::BeginChunkOn(void*, FlStream* stream, awIffTag tag, int32_t size)
{
    return FlBeginChunk(AwIffInWidth<Width>(stream), tag.Value(), AwIffDownSize<Width>(size));
}

template <int32_t Width>
int awIffForwarders<Width>::EndChunkOn(void*, FlStream* stream)
{
    return FlEndChunk(AwIffInWidth<Width>(stream));
}

template <int32_t Width>
int awIffForwarders<Width>::WriteChunkOn(void*, FlStream* stream, awIffTag tag, int32_t size, const void* data)
{
    return FlWriteChunk(AwIffInWidth<Width>(stream), tag.Value(), AwIffDownSize<Width>(size), data);
}

template <int32_t Width>
int awIffForwarders<Width>::WritePrefixedChunkOn(void*, FlStream* stream, awIffTag tag, int32_t size, const void* data,
                                                 int32_t prefix)
{
    return FlWritePrefixedChunk(AwIffInWidth<Width>(stream), tag.Value(), AwIffDownSize<Width>(size), data, prefix);
}

template <int32_t Width>
int awIffForwarders<Width>::BeginGroupOn(void*, FlStream* stream, awIffTag groupTag, awIffTag type)
{
    return FlBeginGroup(AwIffInWidth<Width>(stream), groupTag.Value(), type.Value());
}

template <int32_t Width>
int awIffForwarders<Width>::EndGroupOn(void*, FlStream* stream)
{
    return FlEndGroup(AwIffInWidth<Width>(stream));
}

template <int32_t Width>
int awIffForwarders<Width>::ReadChunkHeaderOn(void*, FlStream* stream, awIffTag* tag, int32_t* size)
{
    uint32_t readTag = 0;
    int64_t readSize = 0;
    const int status = FlReadChunkHeader(AwIffInWidth<Width>(stream), &readTag, &readSize);
    // The outputs are written whatever the status is; they are zero when the engine stopped before
    // setting them, so callers must test the status first.
    if (tag)
        *tag = awIffTag(readTag);
    if (size)
        *size = int32_t(readSize);
    return status;
}

template <int32_t Width>
void* awIffForwarders<Width>::ReadChunkOn(void*, FlStream* stream, awIffTag* tag, int32_t* size)
{
    uint32_t readTag = 0;
    int64_t readSize = 0;
    void* data = FlReadChunk(AwIffInWidth<Width>(stream), &readTag, &readSize);
    if (tag)
        *tag = awIffTag(readTag);
    if (size)
        *size = int32_t(readSize);
    return data;
}

template <int32_t Width>
int awIffForwarders<Width>::EnterGroupOn(void*, FlStream* stream, awIffTag* groupTag, awIffTag* type)
{
    uint32_t readGroup = 0;
    uint32_t readType = 0;
    const int status = FlEnterGroup(AwIffInWidth<Width>(stream), &readGroup, &readType);
    // Unlike the header read, a failed entry leaves the caller's tags untouched.
    if (status == 0 && groupTag)
        *groupTag = awIffTag(readGroup);
    if (status == 0 && type)
        *type = awIffTag(readType);
    return status;
}

template <int32_t Width>
int awIffForwarders<Width>::SkipGroupOn(void*, FlStream* stream)
{
    return FlSkipGroup(AwIffInWidth<Width>(stream));
}

template class awIffForwarders<4>;
template class awIffForwarders<8>;
