#include "scene/formats/iff/aw_iff_file.h"

#include "scene/formats/iff/iff_engine.h"

#include <climits>

namespace {

// The engine of one width on a stream handed in directly.
template <int32_t Width>
struct AwIffForward {
    static FlStream* On(FlStream* stream)
    {
        if (stream)
            stream->width = Width;
        return stream;
    }
    static int64_t Down(int32_t size) { return Width == 8 ? int64_t(uint32_t(size)) : size; }
    static int BeginChunk(FlStream* stream, awIffTag tag, int32_t size)
    {
        return FlBeginChunk(On(stream), tag.Value(), Down(size));
    }
    static int ReadChunkHeader(FlStream* stream, awIffTag* tag, int32_t* size)
    {
        uint32_t readTag = 0;
        int64_t readSize = 0;
        const int status = FlReadChunkHeader(On(stream), &readTag, &readSize);
        if (tag)
            *tag = awIffTag(readTag);
        if (size)
            *size = int32_t(readSize);
        return status;
    }
    static void* ReadChunk(FlStream* stream, awIffTag* tag, int32_t* size)
    {
        uint32_t readTag = 0;
        int64_t readSize = 0;
        void* data = FlReadChunk(On(stream), &readTag, &readSize);
        if (tag)
            *tag = awIffTag(readTag);
        if (size)
            *size = int32_t(readSize);
        return data;
    }
    static int EnterGroup(FlStream* stream, awIffTag* groupTag, awIffTag* type)
    {
        uint32_t readGroup = 0;
        uint32_t readType = 0;
        const int status = FlEnterGroup(On(stream), &readGroup, &readType);
        if (status == 0 && groupTag)
            *groupTag = awIffTag(readGroup);
        if (status == 0 && type)
            *type = awIffTag(readType);
        return status;
    }
};

using AwIffForward4 = AwIffForward<4>;
using AwIffForward8 = AwIffForward<8>;

} // namespace

int awIffFile4::BeginChunkOn(void*, FlStream* stream, awIffTag tag, int32_t size) { return AwIffForward4::BeginChunk(stream, tag, size); }
int awIffFile4::EndChunkOn(void*, FlStream* stream) { return FlEndChunk(AwIffForward4::On(stream)); }
int awIffFile4::WriteChunkOn(void*, FlStream* stream, awIffTag tag, int32_t size, const void* data)
{
    return FlWriteChunk(AwIffForward4::On(stream), tag.Value(), AwIffForward4::Down(size), data);
}
int awIffFile4::WritePrefixedChunkOn(void*, FlStream* stream, awIffTag tag, int32_t size, const void* data, int32_t prefix)
{
    return FlWritePrefixedChunk(AwIffForward4::On(stream), tag.Value(), AwIffForward4::Down(size), data, prefix);
}
int awIffFile4::BeginGroupOn(void*, FlStream* stream, awIffTag groupTag, awIffTag type)
{
    return FlBeginGroup(AwIffForward4::On(stream), groupTag.Value(), type.Value());
}
int awIffFile4::EndGroupOn(void*, FlStream* stream) { return FlEndGroup(AwIffForward4::On(stream)); }
int awIffFile4::ReadChunkHeaderOn(void*, FlStream* stream, awIffTag* tag, int32_t* size)
{
    return AwIffForward4::ReadChunkHeader(stream, tag, size);
}
void* awIffFile4::ReadChunkOn(void*, FlStream* stream, awIffTag* tag, int32_t* size) { return AwIffForward4::ReadChunk(stream, tag, size); }
int awIffFile4::EnterGroupOn(void*, FlStream* stream, awIffTag* groupTag, awIffTag* type)
{
    return AwIffForward4::EnterGroup(stream, groupTag, type);
}
int awIffFile4::SkipGroupOn(void*, FlStream* stream) { return FlSkipGroup(AwIffForward4::On(stream)); }

int awIffFile8::BeginChunkOn(void*, FlStream* stream, awIffTag tag, int32_t size) { return AwIffForward8::BeginChunk(stream, tag, size); }
int awIffFile8::EndChunkOn(void*, FlStream* stream) { return FlEndChunk(AwIffForward8::On(stream)); }
int awIffFile8::WriteChunkOn(void*, FlStream* stream, awIffTag tag, int32_t size, const void* data)
{
    return FlWriteChunk(AwIffForward8::On(stream), tag.Value(), AwIffForward8::Down(size), data);
}
int awIffFile8::WritePrefixedChunkOn(void*, FlStream* stream, awIffTag tag, int32_t size, const void* data, int32_t prefix)
{
    return FlWritePrefixedChunk(AwIffForward8::On(stream), tag.Value(), AwIffForward8::Down(size), data, prefix);
}
int awIffFile8::BeginGroupOn(void*, FlStream* stream, awIffTag groupTag, awIffTag type)
{
    return FlBeginGroup(AwIffForward8::On(stream), groupTag.Value(), type.Value());
}
int awIffFile8::EndGroupOn(void*, FlStream* stream) { return FlEndGroup(AwIffForward8::On(stream)); }
int awIffFile8::ReadChunkHeaderOn(void*, FlStream* stream, awIffTag* tag, int32_t* size)
{
    return AwIffForward8::ReadChunkHeader(stream, tag, size);
}
void* awIffFile8::ReadChunkOn(void*, FlStream* stream, awIffTag* tag, int32_t* size) { return AwIffForward8::ReadChunk(stream, tag, size); }
int awIffFile8::EnterGroupOn(void*, FlStream* stream, awIffTag* groupTag, awIffTag* type)
{
    return AwIffForward8::EnterGroup(stream, groupTag, type);
}
int awIffFile8::SkipGroupOn(void*, FlStream* stream) { return FlSkipGroup(AwIffForward8::On(stream)); }
