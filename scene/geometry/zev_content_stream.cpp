/*
 * Stores and restores integers, raw bytes, array values and names in a binary stream, with arrays
 * and names preceded by their count. Each reader must mirror its writer field by field, because
 * nothing in the stream marks where a field ends or what kind it is. Counted reads pass through
 * ZevContentReadBlock, which returns a buffer its caller has to free. Failures come back as false,
 * and the stream is not rewound.
 */
#include "scene/geometry/zev_content_stream.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_property_types.h"
#include "scene/geometry/zev_layer_element_array.h"

#include <cstring>

namespace {

// Largest step, in bytes, by which a block grows before the stream has to supply that step.
constexpr uint64_t kChunk = 1u << 16;

} // namespace

bool ZevContentWriteInt32(ZevStream& stream, int32_t value)
{
    unsigned char bytes[4];
    // Shifting the unsigned form gives the same bytes on every host: 258 becomes 2, 1, 0, 0 and -1
    // becomes four bytes of 255.
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
    return stream.Write(bytes, 4) == 4;
}

bool ZevContentReadInt32(ZevStream& stream, int32_t& value)
{
    unsigned char bytes[4];
    if (stream.Read(bytes, 4) != 4)
        return false;
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    value = static_cast<int32_t>(bits);
    return true;
}

bool ZevContentWriteBytes(ZevStream& stream, const void* data, uint64_t size)
{
    // With size 0 the stream is not called at all, so data may be null then.
    return size == 0 || stream.Write(data, size) == size;
}

bool ZevContentReadBytes(ZevStream& stream, void* data, uint64_t size)
{
    return size == 0 || stream.Read(data, size) == size;
}

unsigned char* ZevContentReadBlock(ZevStream& stream, int32_t count, int elementSize, bool& ok)
{
    ok = false;
    if (count < 0 || elementSize <= 0)
        return nullptr;
    // Both factors are widened first, so the product of two ints cannot overflow.
    const uint64_t total = static_cast<uint64_t>(count) * static_cast<uint64_t>(elementSize);
    if (total == 0) {
        ok = true;
        return nullptr;
    }
    unsigned char* block = nullptr;
    uint64_t filled = 0;
    while (filled < total) {
        // A total of 150000 is read in steps of 65536, 65536 and 18928, so a short stream is
        // noticed at the first step it cannot fill.
        const uint64_t step = total - filled < kChunk ? total - filled : kChunk;
        auto* grown = static_cast<unsigned char*>(ZevRealloc(block, static_cast<size_t>(filled + step)));
        if (!grown || stream.Read((grown ? grown : block) + filled, step) != step) {
            // When growing fails the old block is still held here; when the read falls short the
            // grown one is. Either way a single buffer is freed.
            ZevFree(grown ? grown : block);
            return nullptr;
        }
        block = grown;
        filled += step;
    }
    ok = true;
    return block;
}

bool ZevContentWriteArray(ZevStream& stream, ZevLayerElementArray& array)
{
    const int count = array.GetCount();
    if (count < 0 || !ZevContentWriteInt32(stream, count))
        return false;
    if (count == 0)
        return true;
    void* values = array.GetLocked(ZevLayerElementArray::LockReadWrite, array.GetDataType());
    if (!values)
        return false;
    // The result is kept so that the access is released after a failed write too.
    const bool written =
        ZevContentWriteBytes(stream, values, static_cast<uint64_t>(count) * ZevLayerElementValueSize(array.GetDataType()));
    array.Release(&values, array.GetDataType());
    return written;
}

bool ZevContentReadArray(ZevStream& stream, ZevLayerElementArray& array)
{
    int32_t count = 0;
    if (!ZevContentReadInt32(stream, count) || count < 0)
        return false;
    const int size = static_cast<int>(ZevLayerElementValueSize(array.GetDataType()));
    bool ok = false;
    unsigned char* block = ZevContentReadBlock(stream, count, size, ok);
    if (!ok)
        return false;
    if (array.GetDataType() == eZevTypeBool) {
        // Only 0 and 1 are valid bool bytes.
        for (int32_t i = 0; i < count; ++i)
            block[i] = block[i] != 0;
    }
    // The values are read completely before the resize, so a stream that ends early leaves the
    // array as it was.
    array.Resize(count);
    bool stored = array.GetStatus() == ZevLayerElementArray::Success;
    if (stored && count > 0) {
        void* values = array.GetLocked(ZevLayerElementArray::LockReadWrite, array.GetDataType());
        stored = values != nullptr;
        if (stored)
            std::memcpy(values, block, static_cast<size_t>(count) * size);
        array.Release(&values, array.GetDataType());
    }
    ZevFree(block);
    return stored;
}

bool ZevContentWriteName(ZevStream& stream, const ZevString& name)
{
    const int length = static_cast<int>(name.GetLength());
    return ZevContentWriteInt32(stream, length) && ZevContentWriteBytes(stream, name.Buffer(), length);
}

bool ZevContentReadName(ZevStream& stream, ZevString& name)
{
    int32_t length = 0;
    if (!ZevContentReadInt32(stream, length) || length < 0)
        return false;
    bool ok = false;
    unsigned char* bytes = ZevContentReadBlock(stream, length, 1, ok);
    if (!ok)
        return false;
    if (length > 0) {
        // The stored bytes carry no terminator, so the block grows by one: a name of 3 bytes needs
        // 4.
        auto* text = static_cast<char*>(ZevRealloc(bytes, static_cast<size_t>(length) + 1));
        if (!text) {
            ZevFree(bytes);
            return false;
        }
        text[length] = '\0';
        name = text;
        ZevFree(text);
    }
    return true;
}
