/*
 * Fills a chunk's record from its bytes in the file the first time the data is asked for.
 * ThreeDsGetChunkData picks the layout by id, makes the chunk's file current, seeks past the
 * 6-byte header and hands a zeroed record to ReadChunkDataByLayout, which reads it by kind. The
 * readers share the current file's position, so they must take fields in file order, and the
 * pending-error state, which they test between steps. Sizes are judged by the payload the chunk
 * declares and by the bytes the file holds of it (room). For counted arrays, material groups and
 * tracks, a count that disagrees with the bytes can be replaced by the number they hold.
 */
#include "scene/formats/3ds/tds_chunk_data.h"

#include "scene/formats/3ds/tds_catalogue.h"
#include "scene/formats/3ds/tds_chunk_layout.h"
#include "scene/formats/3ds/tds_encoding.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_file.h"
#include "scene/core/zev_status.h"

#include <algorithm>
#include <cstring>

namespace {

// Payload bytes of the chunk that the current file really holds.
uint64_t PayloadPresent(const ThreeDsChunk* chunk)
{
    // The length includes the 6-byte header; a shorter length gives 0 here instead of wrapping
    // round to a huge unsigned number.
    uint64_t payload = chunk->length > 6 ? chunk->length - 6 : 0;
    if (!ThreeDsCurrentStream())
        return 0;
    int64_t size = ThreeDsCurrentFileSize();
    // Widened before adding, so a position near the 32-bit limit does not wrap.
    int64_t start = int64_t(chunk->position) + 6;
    if (size <= start)
        return 0;
    // With position 100, length 50 and a file of 130 bytes, the payload is 44 but starts at 106,
    // so 24 are present.
    return std::min<uint64_t>(payload, uint64_t(size - start));
}

// A count that the bytes left cannot hold: the chunk is corrupt.
bool ElementsFit(uint64_t count, uint64_t elementSize, uint64_t room, bool pushError = true)
{
    // Counts here are at most 32 bits wide and elements a few bytes, so the 64-bit product does
    // not overflow.
    if (count * elementSize <= room)
        return true;
    // ReadTrack passes false to test a count it may still correct from the bytes; an error raised
    // then would stop the reads that follow.
    if (pushError)
        ThreeDsPushError(ERR_INVALID_CHUNK);
    return false;
}

template <typename T>
T* ZeroedArray(uint64_t count)
{
    // An empty list gets a null pointer, not an empty block. Zeroing means that elements a failed
    // read does not reach hold zeros.
    return count ? static_cast<T*>(ZevCalloc(count, sizeof(T))) : nullptr;
}

// The elements a list's bytes hold when they hold whole ones only and
// their number differs from the count announced: then those elements are
// the list (the count is only a copy of it) and the read notes it. The
// count unchanged otherwise. A list of a chunk the file's end cut is not
// sized from its bytes.
uint64_t ElementsHeld(const ThreeDsChunk* chunk, uint64_t announced, uint64_t elementSize, uint64_t listBytes,
                      uint64_t room, uint64_t countLimit, const char* what)
{
    const uint64_t payload = chunk->length > 6 ? chunk->length - 6 : 0;
    // Room below payload means the file ends inside the chunk, so the bytes left say nothing about
    // how long the list was.
    if (room < payload || elementSize == 0 || listBytes % elementSize != 0)
        return announced;
    const uint64_t held = listBytes / elementSize;
    // The limit keeps the result within the caller's count field, so its narrowing cast loses
    // nothing. With 24 list bytes, 12-byte elements and 3 announced, 2 are held and 2 is returned.
    if (held == announced || held > countLimit)
        return announced;
    ThreeDsNoteRead("%s at byte %u announces %llu %s and holds %llu: the %llu held read",
                    ThreeDsChunkName(chunk->id), chunk->position, static_cast<unsigned long long>(announced), what,
                    static_cast<unsigned long long>(held), static_cast<unsigned long long>(held));
    return held;
}

// A u16 count, then that many elements laid out in the file as in memory
// (the host is little-endian), read in one piece.
template <typename T>
void ReadCountedArray(const ThreeDsChunk* chunk, uint16_t& count, T*& items, uint64_t room)
{
    count = ThreeDsReadU16();
    if (ThreeDsErrorsPending())
        return;
    // The count itself takes 2 bytes; the min keeps a room of 0 or 1 from wrapping.
    const uint64_t listBytes = room - std::min<uint64_t>(room, 2);
    count = uint16_t(ElementsHeld(chunk, count, sizeof(T), listBytes, room, UINT16_MAX, "entries"));
    // Still needed after ElementsHeld, which returns the announced count when the bytes are no
    // whole number of elements. With 26 list bytes and 12-byte elements, a count of 2 passes and
    // leaves 2 bytes unread, while 3 needs 36 and is refused.
    if (!ElementsFit(count, sizeof(T), listBytes)) {
        // Puts the count back in step with the items pointer, which is still null.
        count = 0;
        return;
    }
    items = ZeroedArray<T>(count);
    ThreeDsReadBytes(uint32_t(count * sizeof(T)), items);
}

// Reads a record of plain numbers by its table of fields. The table's order must be the file's
// order, and each type must match the width of the member at that offset, since the value is
// stored through a cast pointer. The first error ends the loop and leaves the later fields zero.
void ReadValueFields(const ThreeDsLayout& layout, void* record)
{
    uint8_t* bytes = static_cast<uint8_t*>(record);
    for (int i = 0; i < layout.fieldCount && !ThreeDsErrorsPending(); ++i) {
        void* field = bytes + layout.fields[i].offset;
        switch (layout.fields[i].type) {
        case ThreeDsFieldType::U8: *static_cast<uint8_t*>(field) = ThreeDsReadU8(); break;
        case ThreeDsFieldType::I16: *static_cast<int16_t*>(field) = ThreeDsReadI16(); break;
        case ThreeDsFieldType::U16: *static_cast<uint16_t*>(field) = ThreeDsReadU16(); break;
        case ThreeDsFieldType::I32: *static_cast<int32_t*>(field) = ThreeDsReadI32(); break;
        case ThreeDsFieldType::U32: *static_cast<uint32_t*>(field) = ThreeDsReadU32(); break;
        case ThreeDsFieldType::F32: *static_cast<float*>(field) = ThreeDsReadF32(); break;
        }
    }
}

// The whole payload must be present: a block cut by the file's end is refused, not shortened. Size
// and bytes are set together after that check, so a refused block stays empty.
void ReadRawBlock(ThreeDsRawBlockData* block, uint64_t payload, uint64_t room)
{
    block->size = 0;
    block->bytes = nullptr;
    if (!ElementsFit(payload, 1, room))
        return;
    block->size = uint32_t(payload);
    block->bytes = ZeroedArray<uint8_t>(payload);
    ThreeDsReadBytes(block->size, block->bytes);
}

// Reads through a buffer larger than the slot so that a long name can be cut afterwards. On a read
// error the slot is left as it was, zeros from the track's allocation.
void ReadMorphName(char* slot)
{
    char name[64];
    ThreeDsReadString(name, sizeof(name));
    if (ThreeDsErrorsPending())
        return;
    // The slot holds 12 characters; longer names are cut, the rest is zeros.
    const size_t length = strnlen(name, kThreeDsMorphNameSize - 1);
    std::memset(slot, 0, kThreeDsMorphNameSize);
    std::memcpy(slot, name, length);
}

// How many keys of fixed-size values fill the bytes from the position to
// end exactly; false when they do not (a key would pass the end).
bool KeysFilling(int64_t end, uint32_t valueSize, uint64_t& keys)
{
    keys = 0;
    while (ThreeDsTell() < end && !ThreeDsErrorsPending()) {
        // A key begins with a 4-byte field and a 2-byte flags field; fewer bytes than that before
        // the end cannot start one.
        if (end - ThreeDsTell() < 6)
            return false;
        ThreeDsReadU32();
        // The flags decide how long the key's header is, so keys differ in size and must be walked
        // one by one; dividing the bytes by a fixed size would not do.
        const uint32_t size = ThreeDsKeyHeaderSize(ThreeDsReadU16()) + valueSize;
        if (ThreeDsErrorsPending() || int64_t(size - 6) > end - ThreeDsTell())
            return false;
        // The 6 bytes already read are part of the size. With a 6-byte header and a 12-byte value
        // the size is 18 and 12 are skipped, so 54 bytes make 3 keys.
        ThreeDsSeek(ThreeDsTell() + (size - 6));
        ++keys;
    }
    return !ThreeDsErrorsPending() && ThreeDsTell() == end;
}

void ReadTrackKeys(ThreeDsChunk* chunk, ThreeDsTrack* track, uint32_t valueSize);

// Reads the track header, then the announced number of keys if they could fit. If those end
// exactly at the track's end, the work is done. Otherwise KeysFilling counts the keys from the
// bytes: an exact fill replaces the count and the keys are read again; failing that, keys already
// read stay with a note, and a count that could not fit is an error.
void ReadTrack(ThreeDsChunk* chunk, ThreeDsTrack* track, uint64_t room)
{
    ThreeDsTrackHeader header = {0, 0, 0, 1};
    ThreeDsReadTrackHeader(&header);
    track->flags = header.flags;
    track->reserved1 = header.reserved1;
    track->reserved2 = header.reserved2;
    track->keyCount = header.keyCount;
    if (ThreeDsErrorsPending())
        return;
    uint32_t valueSize = ThreeDsTrackValueSize(chunk->id);
    // Each key takes at least its 6-byte header and its value (a morph
    // name at least its NUL).
    uint64_t leastKeySize = 6 + (chunk->id == MORPH_TRACK_TAG ? 1 : valueSize);
    const int64_t keysStart = ThreeDsTell();
    // The track header takes the first 14 bytes of the payload, so the keys have what remains, or
    // nothing when room is smaller.
    const int64_t keysEnd = keysStart + int64_t(room > 14 ? room - 14 : 0);
    const uint64_t payload = chunk->length > 6 ? chunk->length - 6 : 0;
    const bool announcedFit = ElementsFit(track->keyCount, leastKeySize, room > 14 ? room - 14 : 0, false);
    int64_t keysAfterAnnounced = keysStart;
    if (announcedFit) {
        ReadTrackKeys(chunk, track, valueSize);
        keysAfterAnnounced = ThreeDsTell();
        // Morph names vary in length, so KeysFilling cannot walk them, and a chunk cut by the
        // file's end has no true end to compare with; both keep what was read.
        if (ThreeDsErrorsPending() || ThreeDsTell() == keysEnd || chunk->id == MORPH_TRACK_TAG || room < payload)
            return;
    } else if (chunk->id == MORPH_TRACK_TAG || room < payload) {
        ThreeDsPushError(ERR_INVALID_CHUNK);
        track->keyCount = 0;
        return;
    }
    // The keys announced do not fill the track: the keys that do are the
    // track (the count only copies it), when they fill it exactly.
    ThreeDsSeek(keysStart);
    uint64_t held = 0;
    const bool filled = KeysFilling(keysEnd, valueSize, held) && held <= UINT32_MAX;
    // KeysFilling moves the file position, and reading the keys again must start from the first
    // one.
    ThreeDsSeek(keysStart);
    if (!filled) {
        // The keys announced stay, as they were read: keys of another kind
        // (a track whose id changed) leave bytes no key of this kind fills.
        if (announcedFit) {
            // Negative when the keys ran past the end, which can happen because the first check
            // counts only the least size of a key. With the end at 1000 and reading stopped at
            // 1012, left is -12 and the note says they reach 12 bytes past it.
            const long long left = static_cast<long long>(keysEnd - keysAfterAnnounced);
            ThreeDsNoteRead("%s at byte %u announces %u keys, which %s %lld bytes %s: they are no keys of its kind, "
                            "read as they stand",
                            ThreeDsChunkName(chunk->id), chunk->position, track->keyCount, left > 0 ? "leave" : "reach",
                            left > 0 ? left : -left, left > 0 ? "of it after them" : "past its end");
            return;
        }
        ThreeDsPushError(ERR_INVALID_CHUNK);
        track->keyCount = 0;
        return;
    }
    ThreeDsNoteRead("%s at byte %u announces %u keys and holds %llu: the %llu held read", ThreeDsChunkName(chunk->id),
                    chunk->position, track->keyCount, static_cast<unsigned long long>(held),
                    static_cast<unsigned long long>(held));
    // ReadTrackKeys allocates both arrays anew and overwrites the pointers, so those of the first
    // pass must go first, and the new count must be set before the call because it sizes them.
    ZevFree(track->keys);
    ZevFree(track->values);
    track->keys = nullptr;
    track->values = nullptr;
    track->keyCount = uint32_t(held);
    ReadTrackKeys(chunk, track, valueSize);
}

// Expects the file position at the first key and keyCount already checked against the bytes.
// Headers and values go to two parallel arrays, key k's value at k * valueSize, so key 2 of a
// 12-byte track starts at byte 24. A track whose id has no value size gets headers alone. On an
// error the count stays at the allocated size and the unread keys are zeros.
void ReadTrackKeys(ThreeDsChunk* chunk, ThreeDsTrack* track, uint32_t valueSize)
{
    track->keys = ZeroedArray<ThreeDsKeyHeader>(track->keyCount);
    if (valueSize && track->keyCount)
        track->values = ZevCalloc(track->keyCount, valueSize);
    uint8_t* values = static_cast<uint8_t*>(track->values);
    for (uint32_t k = 0; k < track->keyCount && !ThreeDsErrorsPending(); ++k) {
        ThreeDsReadKeyHeader(&track->keys[k]);
        if (ThreeDsErrorsPending() || !valueSize)
            continue;
        uint8_t* value = values + size_t(k) * valueSize;
        if (chunk->id == MORPH_TRACK_TAG) {
            ReadMorphName(reinterpret_cast<char*>(value));
            continue;
        }
        float* floats = reinterpret_cast<float*>(value);
        // Values other than morph names are runs of 4-byte floats: a value size of 12 means three.
        for (uint32_t f = 0; f < valueSize / 4 && !ThreeDsErrorsPending(); ++f)
            floats[f] = ThreeDsReadF32();
    }
}

// Expects the file position just after the chunk's header and a zeroed record of the layout's
// type; the casts below rely on the layout kind matching that record. Pointers a failed read does
// not reach stay null.
void ReadChunkDataByLayout(ThreeDsChunk* chunk, const ThreeDsLayout& layout, void* data)
{
    const uint64_t room = PayloadPresent(chunk);
    const uint64_t payload = chunk->length > 6 ? chunk->length - 6 : 0;
    switch (layout.kind) {
    case ThreeDsLayoutKind::Values:
        ReadValueFields(layout, data);
        break;
    case ThreeDsLayoutKind::Text:
        ThreeDsReadStringCopy(&static_cast<ThreeDsTextData*>(data)->text, 63);
        break;
    case ThreeDsLayoutKind::XDataText:
        // The chunk's length bounds the text; the bytes present bound it too.
        ThreeDsReadStringCopy(&static_cast<ThreeDsTextData*>(data)->text, uint32_t(std::min<uint64_t>(room, chunk->length)));
        break;
    case ThreeDsLayoutKind::RawBlock:
        ReadRawBlock(static_cast<ThreeDsRawBlockData*>(data), payload, room);
        break;
    case ThreeDsLayoutKind::PointArray: {
        auto* array = static_cast<ThreeDsPointArrayData*>(data);
        ReadCountedArray(chunk, array->count, array->points, room);
        break;
    }
    case ThreeDsLayoutKind::PointFlagArray: {
        auto* array = static_cast<ThreeDsPointFlagArrayData*>(data);
        ReadCountedArray(chunk, array->count, array->flags, room);
        break;
    }
    case ThreeDsLayoutKind::FaceArray: {
        auto* array = static_cast<ThreeDsFaceArrayData*>(data);
        // Its sub-chunks follow the faces: the count alone says where they
        // start, and the tree reader has taken it so.
        array->count = ThreeDsReadU16();
        if (ThreeDsErrorsPending() || !ElementsFit(array->count, sizeof(ThreeDsFace), room - std::min<uint64_t>(room, 2))) {
            array->count = 0;
            break;
        }
        array->faces = ZeroedArray<ThreeDsFace>(array->count);
        ThreeDsReadBytes(uint32_t(array->count * sizeof(ThreeDsFace)), array->faces);
        break;
    }
    case ThreeDsLayoutKind::MatGroup: {
        auto* group = static_cast<ThreeDsMatGroupData*>(data);
        ThreeDsReadStringCopy(&group->name, 63);
        if (ThreeDsErrorsPending())
            break;
        group->count = ThreeDsReadU16();
        // The name's characters, its NUL and the 2-byte count come before the faces. For the name
        // "Red" that is 6 bytes, so a room of 26 leaves 20, or 10 faces. The name is measured only
        // after the error check above.
        uint64_t used = strlen(group->name) + 3;
        if (!ThreeDsErrorsPending())
            group->count = uint16_t(ElementsHeld(chunk, group->count, 2, room - std::min(room, used), room, UINT16_MAX,
                                                 "faces"));
        if (ThreeDsErrorsPending() || !ElementsFit(group->count, 2, room - std::min(room, used))) {
            group->count = 0;
            break;
        }
        group->faces = ZeroedArray<uint16_t>(group->count);
        ThreeDsReadBytes(uint32_t(group->count) * 2, group->faces);
        break;
    }
    case ThreeDsLayoutKind::TexVerts: {
        auto* array = static_cast<ThreeDsTexVertsData*>(data);
        ReadCountedArray(chunk, array->count, array->texVerts, room);
        break;
    }
    case ThreeDsLayoutKind::SmoothGroup: {
        auto* array = static_cast<ThreeDsSmoothGroupData*>(data);
        // This list has no count in the file: the payload's length gives it, 24 bytes making 6
        // groups.
        array->count = uint16_t(payload / 4);
        // Compared with the bytes present, so a list cut by the file's end is refused as a whole.
        if (!ElementsFit(array->count, 4, room)) {
            array->count = 0;
            break;
        }
        array->groups = ZeroedArray<uint32_t>(array->count);
        ThreeDsReadBytes(uint32_t(array->count) * 4, array->groups);
        break;
    }
    case ThreeDsLayoutKind::BoxMap: {
        auto* box = static_cast<ThreeDsBoxMapData*>(data);
        // The names follow one another in the file; after a failed read the remaining ones stay
        // null.
        for (char*& name : box->names) {
            ThreeDsReadStringCopy(&name, 63);
            if (ThreeDsErrorsPending())
                break;
        }
        break;
    }
    case ThreeDsLayoutKind::Viewport: {
        auto* view = static_cast<ThreeDsViewportData*>(data);
        // Each member is read only while no error is pending, so a failure part way leaves the
        // later ones at zero.
        for (int16_t& flag : view->flags)
            if (!ThreeDsErrorsPending())
                flag = ThreeDsReadI16();
        if (!ThreeDsErrorsPending())
            view->zoom = ThreeDsReadF32();
        if (!ThreeDsErrorsPending())
            ThreeDsReadPoint(&view->center);
        if (!ThreeDsErrorsPending())
            view->horizontalAngle = ThreeDsReadF32();
        if (!ThreeDsErrorsPending())
            view->verticalAngle = ThreeDsReadF32();
        if (!ThreeDsErrorsPending())
            ThreeDsReadFixedStringCopy(&view->cameraName, 63);
        break;
    }
    case ThreeDsLayoutKind::KfHdr: {
        auto* header = static_cast<ThreeDsKfHdrData*>(data);
        header->revision = ThreeDsReadI16();
        // The name's length varies, so where the animation length lies is known only once the name
        // has been read; the order cannot change.
        if (!ThreeDsErrorsPending())
            ThreeDsReadStringCopy(&header->name, 512);
        if (!ThreeDsErrorsPending())
            header->animationLength = ThreeDsReadI32();
        break;
    }
    case ThreeDsLayoutKind::NodeHdr: {
        auto* header = static_cast<ThreeDsNodeHdrData*>(data);
        // As in the keyframer header, the fields after the name can be found only by reading it
        // first.
        ThreeDsReadStringCopy(&header->name, 63);
        if (!ThreeDsErrorsPending())
            header->flags1 = ThreeDsReadU16();
        if (!ThreeDsErrorsPending())
            header->flags2 = ThreeDsReadU16();
        if (!ThreeDsErrorsPending())
            header->parentIndex = ThreeDsReadI16();
        break;
    }
    case ThreeDsLayoutKind::Track:
        ReadTrack(chunk, static_cast<ThreeDsTrack*>(data), room);
        break;
    // Nothing to do for these kinds: ThreeDsGetChunkData reads unlisted payloads itself and
    // returns early for the other two.
    case ThreeDsLayoutKind::Unlisted:
    case ThreeDsLayoutKind::Container:
    case ThreeDsLayoutKind::ParentName:
        break;
    }
}

}  // namespace

// Returns the record the chunk keeps, so later calls do not touch the file. A listed chunk's
// record is attached before it is read and stays attached if reading fails, so a non-null result
// does not prove success: check for pending errors. When it does read, the chunk's file is left
// current, with the position moved.
void* ThreeDsGetChunkData(ThreeDsChunk* chunk)
{
    if (!chunk) {
        if (ZevStatus* status = ThreeDsStatus())
            status->SetCode(3, "%s", ThreeDsErrorText(ERR_INVALID_CHUNK));
        return nullptr;
    }
    // With an error already pending nothing new is read; the caller gets the data held so far,
    // which may be null.
    if (chunk->data || ThreeDsErrorsPending())
        return chunk->data;
    const ThreeDsLayout& layout = ThreeDsLayoutOf(chunk->id);
    if (layout.kind == ThreeDsLayoutKind::Container || layout.kind == ThreeDsLayoutKind::ParentName)
        return nullptr;
    // Guarantees a payload of at least 1 byte, so the subtraction below cannot wrap.
    if (layout.kind == ThreeDsLayoutKind::Unlisted && chunk->length < 7)
        return nullptr;
    // A chunk made in memory has nothing to read: reading it from whatever
    // file is current (the one being written, say) would take foreign bytes.
    if (!ThreeDsIsFileOpen(chunk->readSlot))
        return nullptr;
    ThreeDsTraceEnter(ThreeDsChunkName(chunk->id));
    // Must come before the seek and before PayloadPresent, which both work on the current file.
    ThreeDsSetCurrentFileBySlot(chunk->readSlot);
    ThreeDsSeek(int64_t(chunk->position) + 6);
    if (layout.kind == ThreeDsLayoutKind::Unlisted) {
        // The block is allocated only once the payload is known to be there.
        const uint64_t payload = chunk->length - 6;
        if (ElementsFit(payload, 1, PayloadPresent(chunk))) {
            // Needs no zeroing, as the read is to fill the whole block. If the payload does not
            // fit, data stays null and the error is pending.
            chunk->data = ZevMalloc(payload);
            ThreeDsReadBytes(uint32_t(payload), chunk->data);
        }
    } else {
        // Zeroed so that counts are 0 and pointers null until their reader sets them.
        chunk->data = ZevCalloc(1, layout.recordSize);
        ReadChunkDataByLayout(chunk, layout, chunk->data);
    }
    ThreeDsTraceLeave();
    return chunk->data;
}
