/*
 * Manages the data record of a chunk: allocating, copying, writing and freeing it, and moving the
 * file position past it. The chunk id selects a ThreeDsLayout, and its kind decides which record
 * type the untyped data pointer is cast to, so id and record must match for as long as the data
 * lives. Copying, writing and freeing each have their own switch over the kinds, and a new kind
 * that owns memory needs a case in each. Skipping works without a record, from a table of sizes by
 * id.
 */
#include "scene/formats/3ds/tds_chunk_data.h"

#include "scene/formats/3ds/tds_catalogue.h"
#include "scene/formats/3ds/tds_chunk_layout.h"
#include "scene/formats/3ds/tds_encoding.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_alloc.h"

#include <cstring>

namespace {


// The count, then the elements in one piece, laid out as in memory.
template <typename T>
void WriteCountedArray(uint16_t count, const T* items)
{
    // The byte size fits easily: 65535 points of 12 bytes make 786420. Elements go out as raw
    // structs, so adding or reordering a member of ThreeDsFace, for example, would change the
    // file.
    ThreeDsWriteU16(count);
    if (items && count && !ThreeDsErrorsPending())
        ThreeDsWriteBytes(uint32_t(count * sizeof(T)), items);
}

// The layout table sets the file order, not the struct. Views need this: their record starts with
// the target while the file holds the width first. Each field's type must match the member at its
// offset, as the cast relies on it.
void WriteValueFields(const ThreeDsLayout& layout, const void* record)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(record);
    for (int i = 0; i < layout.fieldCount && !ThreeDsErrorsPending(); ++i) {
        const void* field = bytes + layout.fields[i].offset;
        switch (layout.fields[i].type) {
        case ThreeDsFieldType::U8: ThreeDsWriteU8(*static_cast<const uint8_t*>(field)); break;
        case ThreeDsFieldType::I16: ThreeDsWriteI16(*static_cast<const int16_t*>(field)); break;
        case ThreeDsFieldType::U16: ThreeDsWriteU16(*static_cast<const uint16_t*>(field)); break;
        case ThreeDsFieldType::I32: ThreeDsWriteI32(*static_cast<const int32_t*>(field)); break;
        case ThreeDsFieldType::U32: ThreeDsWriteU32(*static_cast<const uint32_t*>(field)); break;
        case ThreeDsFieldType::F32: ThreeDsWriteF32(*static_cast<const float*>(field)); break;
        }
    }
}

// Writes the track header, then each key header followed directly by that key's value. In memory
// the two lie in separate arrays, so they are interleaved here. An id with value size 0, such as
// the hide track, gets key headers only.
void WriteTrack(uint32_t id, const ThreeDsTrack* track)
{
    const ThreeDsTrackHeader header = {track->flags, track->reserved1, track->reserved2, track->keyCount};
    ThreeDsWriteTrackHeader(&header);
    const uint32_t valueSize = ThreeDsTrackValueSize(id);
    const uint8_t* values = static_cast<const uint8_t*>(track->values);
    for (uint32_t k = 0; k < track->keyCount && track->keys && !ThreeDsErrorsPending(); ++k) {
        ThreeDsWriteKeyHeader(&track->keys[k]);
        if (ThreeDsErrorsPending() || !valueSize || !values)
            continue;
        // Values are packed without gaps: for a rotation track with 16 bytes per value, key 2
        // starts at byte 32.
        const uint8_t* value = values + size_t(k) * valueSize;
        // A morph value is a 13-byte slot in memory but a string in the file. The local copy
        // forces a terminator into the last byte, so a slot filled to the end cannot make the
        // string write run into the next key's name.
        if (id == MORPH_TRACK_TAG) {
            char name[kThreeDsMorphNameSize];
            memcpy(name, value, kThreeDsMorphNameSize);
            name[kThreeDsMorphNameSize - 1] = '\0';
            ThreeDsWriteString(name);
            continue;
        }
        const float* floats = reinterpret_cast<const float*>(value);
        // Value sizes other than the morph slot are multiples of 4, so 12 bytes give three floats
        // and 16 give four.
        for (uint32_t f = 0; f < valueSize / 4 && !ThreeDsErrorsPending(); ++f)
            ThreeDsWriteF32(floats[f]);
    }
}

// Writes only the chunk's own data, neither header nor children. ThreeDsWriteChunkData tests for
// pending errors before the call, so the first write of a case goes untested; later ones are
// tested so that output stops at the first failure.
void WriteChunkDataByLayout(const ThreeDsChunk* chunk, const ThreeDsLayout& layout, const void* data)
{
    switch (layout.kind) {
    case ThreeDsLayoutKind::Values:
        WriteValueFields(layout, data);
        break;
    case ThreeDsLayoutKind::Text:
    case ThreeDsLayoutKind::XDataText:
        ThreeDsWriteString(static_cast<const ThreeDsTextData*>(data)->text);
        break;
    case ThreeDsLayoutKind::RawBlock: {
        auto* block = static_cast<const ThreeDsRawBlockData*>(data);
        if (block->bytes)
            ThreeDsWriteBytes(block->size, block->bytes);
        break;
    }
    case ThreeDsLayoutKind::PointArray: {
        auto* array = static_cast<const ThreeDsPointArrayData*>(data);
        WriteCountedArray(array->count, array->points);
        break;
    }
    case ThreeDsLayoutKind::PointFlagArray: {
        auto* array = static_cast<const ThreeDsPointFlagArrayData*>(data);
        WriteCountedArray(array->count, array->flags);
        break;
    }
    case ThreeDsLayoutKind::FaceArray: {
        auto* array = static_cast<const ThreeDsFaceArrayData*>(data);
        WriteCountedArray(array->count, array->faces);
        break;
    }
    // The order in the file is name, count, then face numbers, so this case cannot use
    // WriteCountedArray for the whole record.
    case ThreeDsLayoutKind::MatGroup: {
        auto* group = static_cast<const ThreeDsMatGroupData*>(data);
        ThreeDsWriteString(group->name);
        if (!ThreeDsErrorsPending())
            ThreeDsWriteU16(group->count);
        for (uint32_t i = 0; i < group->count && group->faces && !ThreeDsErrorsPending(); ++i)
            ThreeDsWriteU16(group->faces[i]);
        break;
    }
    case ThreeDsLayoutKind::TexVerts: {
        auto* array = static_cast<const ThreeDsTexVertsData*>(data);
        WriteCountedArray(array->count, array->texVerts);
        break;
    }
    case ThreeDsLayoutKind::SmoothGroup: {
        auto* array = static_cast<const ThreeDsSmoothGroupData*>(data);
        // No count is written for this kind: three groups are just 12 bytes, and the count has to
        // come from elsewhere when reading.
        for (uint32_t i = 0; i < array->count && array->groups && !ThreeDsErrorsPending(); ++i)
            ThreeDsWriteU32(array->groups[i]);
        break;
    }
    case ThreeDsLayoutKind::BoxMap:
        for (const char* name : static_cast<const ThreeDsBoxMapData*>(data)->names)
            if (!ThreeDsErrorsPending())
                ThreeDsWriteString(name);
        break;
    case ThreeDsLayoutKind::Viewport: {
        auto* view = static_cast<const ThreeDsViewportData*>(data);
        for (int16_t flag : view->flags)
            if (!ThreeDsErrorsPending())
                ThreeDsWriteI16(flag);
        if (!ThreeDsErrorsPending())
            ThreeDsWriteF32(view->zoom);
        if (!ThreeDsErrorsPending())
            ThreeDsWritePoint(&view->center);
        if (!ThreeDsErrorsPending())
            ThreeDsWriteF32(view->horizontalAngle);
        if (!ThreeDsErrorsPending())
            ThreeDsWriteF32(view->verticalAngle);
        // The camera name is the one text here written through the fixed-size call, with a size of
        // 64, instead of as a plain string.
        if (!ThreeDsErrorsPending())
            ThreeDsWriteFixedString(view->cameraName, 64);
        break;
    }
    case ThreeDsLayoutKind::KfHdr: {
        auto* header = static_cast<const ThreeDsKfHdrData*>(data);
        ThreeDsWriteI16(header->revision);
        if (!ThreeDsErrorsPending())
            ThreeDsWriteString(header->name);
        if (!ThreeDsErrorsPending())
            ThreeDsWriteI32(header->animationLength);
        break;
    }
    case ThreeDsLayoutKind::NodeHdr: {
        auto* header = static_cast<const ThreeDsNodeHdrData*>(data);
        ThreeDsWriteString(header->name);
        if (!ThreeDsErrorsPending())
            ThreeDsWriteU16(header->flags1);
        if (!ThreeDsErrorsPending())
            ThreeDsWriteU16(header->flags2);
        if (!ThreeDsErrorsPending())
            ThreeDsWriteI16(header->parentIndex);
        break;
    }
    case ThreeDsLayoutKind::Track:
        WriteTrack(chunk->id, static_cast<const ThreeDsTrack*>(data));
        break;
    case ThreeDsLayoutKind::Unlisted:
        // An Unlisted record has no size of its own. It is the payload after the 6-byte header, so
        // a chunk of length 20 writes 14 bytes and one of length 6 writes none.
        if (chunk->length >= 7)
            ThreeDsWriteBytes(chunk->length - 6, data);
        break;
    // Neither kind has data to write: a container consists of its children, and
    // ThreeDsWriteChunkData already turns PARENT_NAME away.
    case ThreeDsLayoutKind::Container:
    case ThreeDsLayoutKind::ParentName:
        break;
    }
}

// Makes a deep copy: the record is copied byte for byte, then each pointer in it is replaced by a
// duplicate of its block. A pointer left out would be shared by two chunks and freed twice.
void* CopyDataByLayout(const ThreeDsChunk* chunk, const ThreeDsLayout& layout, const void* source)
{
    // Handled before the general path because the size comes from chunk->length, not from
    // layout.recordSize.
    if (layout.kind == ThreeDsLayoutKind::Unlisted)
        return chunk->length >= 7 ? ThreeDsDuplicateArray(static_cast<const uint8_t*>(source), chunk->length - 6) : nullptr;
    void* copy = ZevMalloc(layout.recordSize);
    memcpy(copy, source, layout.recordSize);
    switch (layout.kind) {
    case ThreeDsLayoutKind::Text:
    case ThreeDsLayoutKind::XDataText:
    case ThreeDsLayoutKind::ParentName: {
        auto* text = static_cast<ThreeDsTextData*>(copy);
        // Until this assignment the copy still points at the source's text, which is why the
        // duplicate can be made from the copy itself.
        text->text = ThreeDsStrDup(text->text);
        break;
    }
    case ThreeDsLayoutKind::RawBlock: {
        auto* block = static_cast<ThreeDsRawBlockData*>(copy);
        block->bytes = ThreeDsDuplicateArray(block->bytes, block->size);
        break;
    }
    case ThreeDsLayoutKind::PointArray: {
        auto* array = static_cast<ThreeDsPointArrayData*>(copy);
        array->points = ThreeDsDuplicateArray(array->points, array->count);
        break;
    }
    case ThreeDsLayoutKind::PointFlagArray: {
        auto* array = static_cast<ThreeDsPointFlagArrayData*>(copy);
        array->flags = ThreeDsDuplicateArray(array->flags, array->count);
        break;
    }
    case ThreeDsLayoutKind::FaceArray: {
        auto* array = static_cast<ThreeDsFaceArrayData*>(copy);
        array->faces = ThreeDsDuplicateArray(array->faces, array->count);
        break;
    }
    case ThreeDsLayoutKind::MatGroup: {
        auto* group = static_cast<ThreeDsMatGroupData*>(copy);
        group->name = ThreeDsStrDup(group->name);
        group->faces = ThreeDsDuplicateArray(group->faces, group->count);
        break;
    }
    case ThreeDsLayoutKind::TexVerts: {
        auto* array = static_cast<ThreeDsTexVertsData*>(copy);
        array->texVerts = ThreeDsDuplicateArray(array->texVerts, array->count);
        break;
    }
    case ThreeDsLayoutKind::SmoothGroup: {
        auto* array = static_cast<ThreeDsSmoothGroupData*>(copy);
        array->groups = ThreeDsDuplicateArray(array->groups, array->count);
        break;
    }
    case ThreeDsLayoutKind::BoxMap:
        for (char*& name : static_cast<ThreeDsBoxMapData*>(copy)->names)
            name = ThreeDsStrDup(name);
        break;
    case ThreeDsLayoutKind::Viewport: {
        auto* view = static_cast<ThreeDsViewportData*>(copy);
        view->cameraName = ThreeDsStrDup(view->cameraName);
        break;
    }
    case ThreeDsLayoutKind::KfHdr: {
        auto* header = static_cast<ThreeDsKfHdrData*>(copy);
        header->name = ThreeDsStrDup(header->name);
        break;
    }
    case ThreeDsLayoutKind::NodeHdr: {
        auto* header = static_cast<ThreeDsNodeHdrData*>(copy);
        header->name = ThreeDsStrDup(header->name);
        break;
    }
    case ThreeDsLayoutKind::Track: {
        auto* track = static_cast<ThreeDsTrack*>(copy);
        track->keys = ThreeDsDuplicateArray(track->keys, track->keys ? track->keyCount : 0);
        const uint32_t valueSize = ThreeDsTrackValueSize(chunk->id);
        // The product is taken in 64 bits, as 300 million keys of 16 bytes would overflow 32.
        // Tracks without a value size get a null pointer instead of the source's.
        track->values = track->values && valueSize
                            ? ThreeDsDuplicateArray(static_cast<const uint8_t*>(track->values), uint64_t(track->keyCount) * valueSize)
                            : nullptr;
        break;
    }
    // Plain value records hold no pointers, so the byte copy is already complete.
    default:
        break;
    }
    return copy;
}

// Frees the blocks a record points to before the record itself, since the pointers are read from
// it. The cases must cover the same pointers as CopyDataByLayout, or copied blocks would leak.
void FreeDataByLayout(const ThreeDsLayout& layout, void* data)
{
    switch (layout.kind) {
    case ThreeDsLayoutKind::Text:
    case ThreeDsLayoutKind::XDataText:
    case ThreeDsLayoutKind::ParentName:
        ZevFree(static_cast<ThreeDsTextData*>(data)->text);
        break;
    case ThreeDsLayoutKind::RawBlock:
        ZevFree(static_cast<ThreeDsRawBlockData*>(data)->bytes);
        break;
    case ThreeDsLayoutKind::PointArray:
        ZevFree(static_cast<ThreeDsPointArrayData*>(data)->points);
        break;
    case ThreeDsLayoutKind::PointFlagArray:
        ZevFree(static_cast<ThreeDsPointFlagArrayData*>(data)->flags);
        break;
    case ThreeDsLayoutKind::FaceArray:
        ZevFree(static_cast<ThreeDsFaceArrayData*>(data)->faces);
        break;
    case ThreeDsLayoutKind::MatGroup:
        ZevFree(static_cast<ThreeDsMatGroupData*>(data)->name);
        ZevFree(static_cast<ThreeDsMatGroupData*>(data)->faces);
        break;
    case ThreeDsLayoutKind::TexVerts:
        ZevFree(static_cast<ThreeDsTexVertsData*>(data)->texVerts);
        break;
    case ThreeDsLayoutKind::SmoothGroup:
        ZevFree(static_cast<ThreeDsSmoothGroupData*>(data)->groups);
        break;
    case ThreeDsLayoutKind::BoxMap:
        for (char* name : static_cast<ThreeDsBoxMapData*>(data)->names)
            ZevFree(name);
        break;
    case ThreeDsLayoutKind::Viewport:
        ZevFree(static_cast<ThreeDsViewportData*>(data)->cameraName);
        break;
    case ThreeDsLayoutKind::KfHdr:
        ZevFree(static_cast<ThreeDsKfHdrData*>(data)->name);
        break;
    case ThreeDsLayoutKind::NodeHdr:
        ZevFree(static_cast<ThreeDsNodeHdrData*>(data)->name);
        break;
    case ThreeDsLayoutKind::Track:
        ZevFree(static_cast<ThreeDsTrack*>(data)->keys);
        ZevFree(static_cast<ThreeDsTrack*>(data)->values);
        break;
    // Value records own nothing beyond themselves and need only the final free.
    default:
        break;
    }
    ZevFree(data);
}

// Bytes of own data before the sub-chunks for ids with a fixed size; -1
// for the ids whose size the data decides, -2 for the whole payload.
int OwnDataSize(uint32_t id)
{
    // A size must count file bytes, not memory with padding. For N_CAMERA the 32 bytes are eight
    // floats: position, target, bank and focal length; its cone and range chunks start right
    // behind them.
    switch (id) {
    case 0x1200: case 0x2100: case 0x2D2D: case 0x2D3D: case 0x3000: case 0x3D3D: case 0x3DAA:
    case 0x3DFF: case 0x4100: case 0x4D4D: case 0x8000: case 0x8001: case 0xA010: case 0xA020:
    case 0xA030: case 0xA040: case 0xA041: case 0xA042: case 0xA050: case 0xA052: case 0xA053:
    case 0xA084: case 0xA200: case 0xA204: case 0xA210: case 0xA220: case 0xA230: case 0xA33A:
    case 0xA33C: case 0xA33D: case 0xA33E: case 0xA340: case 0xA342: case 0xA344: case 0xA346:
    case 0xA348: case 0xA34A: case 0xA34C: case 0xAFFF: case 0xB000: case 0xB001: case 0xB002:
    case 0xB003: case 0xB004: case 0xB005: case 0xB006: case 0xB007: case 0xC23D:
        return 0;
    case 0x0030: case 0x1420: case 0x1430: case 0xB030:
        return 2;
    case 0x0011:
        return 3;
    case 0x0002: case 0x0031: case 0x0100: case 0x1300: case 0x1400: case 0x1410: case 0x3D3E:
    case 0xB009: case 0xB015: case 0xD000:
        return 4;
    case 0xB008:
        return 8;
    case 0x4641:
        return 10;
    case 0x0010: case 0x1500: case 0x4600: case 0xA310: case 0xB013:
        return 12;
    case 0x7001:
        return 14;
    case 0x2200: case 0x2300: case 0x2302: case 0x3010: case 0x3020: case 0x3030: case 0x3040:
    case 0x3050: case 0x3060:
        return 16;
    case 0x4610:
        return 20;
    case 0xB014:
        return 24;
    case 0x3070:
        return 28;
    case 0x4700:
        return 32;
    case 0x4160:
        return 48;
    // These hold a text or a counted array, so ThreeDsSkipChunkOwnData has to read part of the
    // data to find its end. A new id here needs a case there unless it is a single text.
    case 0x1100: case 0x3080: case 0x4000: case 0x4181: case 0xA000: case 0xA300: case 0xB011:
    case 0xB010: case 0xB00A: case 0x4120:
        return -1;
    // An id not listed above is passed over as a whole, together with any sub-chunks it may hold.
    default:
        return -2;
    }
}

// Reads a text only to move the file position, as its length is not known beforehand. bufferSize
// must not exceed the 513 bytes of the local buffer; the callers pass 64 or 513.
void SkipText(uint32_t bufferSize)
{
    char buffer[513];
    ThreeDsReadString(buffer, bufferSize);
}

}  // namespace

// Gives the bytes one key takes in the values array: 12 for three floats, 16 for four, 4 for one.
// 0 means no value, and is the answer both for the hide track and for ids that are no track.
uint32_t ThreeDsTrackValueSize(uint32_t id)
{
    switch (id) {
    case POS_TRACK_TAG: case SCL_TRACK_TAG: case COL_TRACK_TAG:
        return 12;
    case ROT_TRACK_TAG:
        return 16;
    case FOV_TRACK_TAG: case ROLL_TRACK_TAG: case HOT_TRACK_TAG: case FALL_TRACK_TAG:
        return 4;
    // This is the slot size in memory; WriteTrack puts the name into the file as a string.
    case MORPH_TRACK_TAG:
        return kThreeDsMorphNameSize;
    default:
        return 0;
    }
}

bool ThreeDsIsContainerChunk(uint32_t id)
{
    return ThreeDsLayoutOf(id).kind == ThreeDsLayoutKind::Container;
}

// Replaces the chunk's record with a new one of the size its id calls for. The id must be set
// first, and for an Unlisted id the length too, because the payload size is taken from it.
void* ThreeDsAllocChunkData(ThreeDsChunk* chunk)
{
    if (!chunk) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return nullptr;
    }
    const ThreeDsLayout& layout = ThreeDsLayoutOf(chunk->id);
    // Without a payload there is nothing to allocate, and the chunk's current data pointer is
    // handed back unchanged.
    if (layout.kind == ThreeDsLayoutKind::Unlisted && chunk->length < 7)
        return chunk->data;
    ThreeDsTraceEnter(ThreeDsChunkName(chunk->id));
    // The old record goes first, with the blocks it owns. For a container this is all that
    // happens: its data stays null and null is returned.
    ThreeDsFreeChunkData(chunk);
    if (layout.kind == ThreeDsLayoutKind::Unlisted)
        chunk->data = ZevCalloc(1, chunk->length - 6);
    else if (layout.kind != ThreeDsLayoutKind::Container)
        chunk->data = ZevCalloc(1, layout.recordSize);
    ThreeDsTraceLeave();
    return chunk->data;
}

void ThreeDsWriteChunkData(ThreeDsChunk* chunk)
{
    if (!chunk || !chunk->data || chunk->id == NULL_CHUNK || chunk->id == PARENT_NAME || ThreeDsErrorsPending())
        return;
    // The write calls take no file argument, so the chunk's write slot must be made current before
    // any of them.
    ThreeDsSetCurrentFileBySlot(chunk->writeSlot);
    WriteChunkDataByLayout(chunk, ThreeDsLayoutOf(chunk->id), chunk->data);
}

// Gives the destination its own copy of the source's record. The destination must carry the same
// id, by which its data will later be written and freed, and for Unlisted data the same length,
// which this function does not set.
void ThreeDsCopyChunkData(const ThreeDsChunk* source, ThreeDsChunk* destination)
{
    if (!source || !destination) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // Existing data in the destination is kept, not replaced, and no error is pushed. Free it
    // first to get a fresh copy.
    if (!source->data || destination->data)
        return;
    const ThreeDsLayout& layout = ThreeDsLayoutOf(source->id);
    if (layout.kind == ThreeDsLayoutKind::Container)
        return;
    ThreeDsTraceEnter(ThreeDsChunkName(source->id));
    destination->data = CopyDataByLayout(source, layout, source->data);
    ThreeDsTraceLeave();
}

void ThreeDsFreeChunkData(ThreeDsChunk* chunk)
{
    if (!chunk || !chunk->data)
        return;
    // The layout comes from the current id, so changing the id while data is attached would free
    // the record as the wrong type.
    const ThreeDsLayout& layout = ThreeDsLayoutOf(chunk->id);
    if (layout.kind == ThreeDsLayoutKind::Unlisted || layout.kind == ThreeDsLayoutKind::Container)
        ZevFree(chunk->data);
    else
        FreeDataByLayout(layout, chunk->data);
    // With the pointer cleared, a second call returns early and ThreeDsCopyChunkData accepts the
    // chunk as a destination again.
    chunk->data = nullptr;
}

// Drops the record only while the file in the chunk's read slot is open. With that file closed,
// the data in memory is kept.
void ThreeDsReleaseChunkData(ThreeDsChunk* chunk)
{
    if (chunk && ThreeDsIsFileOpen(chunk->readSlot))
        ThreeDsFreeChunkData(chunk);
}

// Moves the file position from the first byte after the chunk header to the first sub-chunk, or to
// the chunk's end for ids taken as a whole. The position must be right behind the header on entry,
// because the seeks are relative to it.
void ThreeDsSkipChunkOwnData(ThreeDsChunk* chunk)
{
    if (!chunk) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    const int size = OwnDataSize(chunk->id);
    if (size >= 0) {
        ThreeDsSeek(ThreeDsTell() + size);
        return;
    }
    if (size == -2) {
        // The test keeps the unsigned subtraction from wrapping: a length of 4 would otherwise
        // give 4294967294 instead of 0.
        ThreeDsSeek(ThreeDsTell() + (chunk->length > 6 ? chunk->length - 6 : 0));
        return;
    }
    switch (chunk->id) {
    case KFHDR:
        // Follows the order in which the KfHdr case writes: a 2-byte revision, the name, then the
        // 4-byte animation length.
        ThreeDsReadI16();
        if (!ThreeDsErrorsPending())
            SkipText(513);
        if (!ThreeDsErrorsPending())
            ThreeDsReadI32();
        break;
    case FACE_ARRAY: {
        const uint16_t count = ThreeDsReadU16();
        // A face is four 16-bit numbers, so 100 faces move the position by 800 bytes, up to the
        // face array's sub-chunks.
        if (!ThreeDsErrorsPending())
            ThreeDsSeek(ThreeDsTell() + int64_t(count) * 8);
        break;
    }
    case NODE_HDR:
        SkipText(64);
        // Behind the name lie the two flag words and the parent index, 2 bytes each.
        if (!ThreeDsErrorsPending())
            ThreeDsSeek(ThreeDsTell() + 6);
        break;
    default:
        // The remaining ids for which OwnDataSize gives -1 hold a single text, such as the name of
        // a NAMED_OBJECT.
        SkipText(64);
        break;
    }
}
