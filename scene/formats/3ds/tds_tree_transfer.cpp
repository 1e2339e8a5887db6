#include "scene/formats/3ds/tds_database.h"

#include "scene/formats/3ds/tds_catalogue.h"
#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_chunk_holdings.h"
#include "scene/formats/3ds/tds_encoding.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_array.h"
#include "scene/core/zev_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

bool IsKeptXDataId(uint32_t id) { return id >= XDATA_APPNAME && id <= XDATA_RFU1; }

// A failed step of this level: the chunk is corrupt or the file short.
void FailTreeRead(int32_t code)
{
    if (code)
        ThreeDsPushError(code);
    ThreeDsPushError(ERR_READING_DATABASE);
}

// A chunk whose length says 6 (a header alone) while chunks of its own
// kind follow it, ones its parent does not hold: those chunks (and its
// own data before them) are its content and the length is wrong. The
// chunk is read up to the end of their run inside the parent, and the
// read notes it. Nothing changes when its parent's or its own sub-chunks
// are not known, or no such chunk follows.
void ExtendHeaderOnlyChunk(const ThreeDsChunk* parent, ThreeDsChunk* child, int64_t parentEnd)
{
    bool parentKnown = false;
    bool childKnown = false;
    ThreeDsHoldsInFiles(parent->id, 0, parentKnown);
    ThreeDsHoldsInFiles(child->id, 0, childKnown);
    if (!parentKnown || !childKnown)
        return;
    const int64_t resume = ThreeDsTell();
    const uint32_t length = child->length;
    // Its own data (a name, a light's position) lies where its content would.
    child->length = uint32_t(std::min<int64_t>(parentEnd - int64_t(child->position), UINT32_MAX));
    ThreeDsSeek(int64_t(child->position) + 6);
    ThreeDsSkipChunkOwnData(child);
    child->length = length;
    int64_t position = ThreeDsTell();
    int held = 0;
    while (!ThreeDsErrorsPending() && position + 6 <= parentEnd) {
        ThreeDsSeek(position);
        const uint32_t id = ThreeDsReadU16();
        const uint32_t size = ThreeDsReadU32();
        bool known = false;
        if (ThreeDsErrorsPending() || size < 6 || position + int64_t(size) > parentEnd || !ThreeDsHoldsInFiles(child->id, id, known) ||
            ThreeDsHoldsInFiles(parent->id, id, known))
            break;
        position += size;
        ++held;
    }
    ThreeDsSeek(resume);
    if (ThreeDsErrorsPending() || held == 0)
        return;
    ThreeDsNoteRead("%s at byte %u gives its length as 6 bytes and is followed by %d of its own chunks: read as "
                    "its content, to byte %lld",
                    ThreeDsChunkName(child->id), child->position, held, static_cast<long long>(position));
    child->length = uint32_t(position - int64_t(child->position));
}

// A chunk the reader does not know inside one whose sub-chunks carry the
// scene (an id the catalogue does not name, or one its holder does not
// hold) is passed over: the read says it, with its place and size. True
// when said; what stands inside it is not checked again. holderChecked and
// known: whether the holder's sub-chunks are checked and whether the reader
// knows this one there, asked once per chunk by the caller.
bool SayChunkPassedOver(const ThreeDsChunk* holder, const ThreeDsChunk* child, bool holderChecked, bool known)
{
    if (!holderChecked || known)
        return false;
    if (ThreeDsChunkIsNamed(child->id))
        ThreeDsNoteRead("%s (0x%04X) at byte %u, %u bytes, inside %s: no chunk it holds, passed over",
                        ThreeDsChunkName(child->id), child->id, child->position, child->length,
                        ThreeDsChunkName(holder->id));
    else
        ThreeDsNoteRead("chunk 0x%04X at byte %u, %u bytes, inside %s: an id the reader does not know, passed over",
                        child->id, child->position, child->length, ThreeDsChunkName(holder->id));
    return true;
}

// The ids met among a holder's sub-chunks that stand once: a few, held
// inline; more spill to an array.
class SeenIds {
public:
    // Whether the id was met before; it is met from now on.
    bool Meet(uint32_t id)
    {
        for (int i = 0; i < mInlineCount; ++i) {
            if (mInline[i] == id)
                return true;
        }
        if (mMore.Find(id) >= 0)
            return true;
        if (mInlineCount < kInline)
            mInline[mInlineCount++] = id;
        else
            mMore.Add(id);
        return false;
    }

private:
    static constexpr int kInline = 16;
    uint32_t mInline[kInline] = {};
    int mInlineCount = 0;
    ZevArray<uint32_t> mMore;
};

// A second sub-chunk of an id its holder holds once (two position tracks in
// a node, two face lists in a mesh): the file holds one, and which of the
// two is its own cannot be told, so the first is read and the second passed
// over, said with its place and size. True when said.
bool SaySecondPassedOver(const ThreeDsChunk* holder, const ThreeDsChunk* child, bool holderChecked, bool known,
                         SeenIds& seen)
{
    if (!holderChecked || !known || ThreeDsHeldMoreThanOnce(holder->id, child->id))
        return false;
    if (!seen.Meet(child->id))
        return false;
    ThreeDsNoteRead("%s at byte %u, %u bytes, inside %s at byte %u: a second one where the file holds one, passed over",
                    ThreeDsChunkName(child->id), child->position, child->length, ThreeDsChunkName(holder->id),
                    holder->position);
    return true;
}

bool IsKeyframerNode(uint32_t id) { return id >= AMBIENT_NODE_TAG && id <= SPOTLIGHT_NODE_TAG; }

// A chunk's name for a note, with its id: "POS_TRACK_TAG (0xB020)", or
// "chunk 0xB01F" for an id the catalogue does not name.
void ChunkLabel(uint32_t id, char (&label)[48])
{
    if (ThreeDsChunkIsNamed(id))
        std::snprintf(label, sizeof label, "%s (0x%04X)", ThreeDsChunkName(id), id);
    else
        std::snprintf(label, sizeof label, "chunk 0x%04X", id);
}

// The file ends inside the chunk: the refusal says where.
void SayCutShort(const ThreeDsChunk* chunk, int64_t fileSize)
{
    ThreeDsNoteRefusal("%s at byte %u announces %u bytes, of which the file holds %lld: the file ends short",
                       ThreeDsChunkName(chunk->id), chunk->position, chunk->length,
                       static_cast<long long>(fileSize - int64_t(chunk->position)));
}

// Whether the chunk's own bytes read as a node's NODE_HDR: a printable name
// of up to 63 characters and its NUL, then the header's three words and
// nothing more. The name goes into name.
bool ReadsAsNodeHeader(const ThreeDsChunk* chunk, char (&name)[64])
{
    const uint32_t payload = chunk->length - 6;
    uint8_t bytes[64 + 6];
    if (chunk->length < 6 || payload < 8 || payload > sizeof bytes)
        return false;
    ThreeDsSeek(int64_t(chunk->position) + 6);
    ThreeDsReadBytes(payload, bytes);
    if (ThreeDsErrorsPending())
        return false;
    const uint32_t length = payload - 7;
    if (bytes[length] != 0)
        return false;
    for (uint32_t i = 0; i < length; ++i) {
        if (bytes[i] < 0x20 || bytes[i] > 0x7E)
            return false;
        name[i] = char(bytes[i]);
    }
    name[length] = '\0';
    return true;
}

// A node's NODE_HDR whose id was damaged, passed over: the node has no name
// to be read by, so it is left out with every track it holds, and said so.
void SayNodeHeaderLost(const ThreeDsChunk* node, uint32_t id, uint32_t position, uint32_t length, const char* name)
{
    static const struct {
        uint32_t id;
        const char* what;
    } kTracks[] = {{POS_TRACK_TAG, "position"}, {ROT_TRACK_TAG, "rotation"}, {SCL_TRACK_TAG, "scale"},
                   {FOV_TRACK_TAG, "field of view"}, {ROLL_TRACK_TAG, "roll"}, {COL_TRACK_TAG, "colour"},
                   {MORPH_TRACK_TAG, "morph"}, {HOT_TRACK_TAG, "hotspot"}, {FALL_TRACK_TAG, "falloff"},
                   {HIDE_TRACK_TAG, "hide"}};
    const char* held[sizeof kTracks / sizeof kTracks[0]];
    int count = 0;
    for (const auto& track : kTracks) {
        for (const ThreeDsChunk* child = node->child; child; child = child->next) {
            if (child->id == track.id) {
                held[count++] = track.what;
                break;
            }
        }
    }
    char tracks[160] = "";
    for (int i = 0; i < count; ++i) {
        const size_t used = strlen(tracks);
        std::snprintf(tracks + used, sizeof tracks - used, "%s%s", i == 0 ? ", and its " : i + 1 == count ? " and " : ", ",
                      held[i]);
    }
    if (count > 0) {
        const size_t used = strlen(tracks);
        std::snprintf(tracks + used, sizeof tracks - used, " track%s with it", count == 1 ? "" : "s");
    }
    char label[48];
    ChunkLabel(id, label);
    ThreeDsNoteRead("%s at byte %u, %u bytes, inside %s at byte %u: where its NODE_HDR belongs, its bytes read as one, "
                    "of \"%s\"; the node is left out%s",
                    label, position, length, ThreeDsChunkName(node->id), node->position, name, tracks);
}

// Whether the chunk, a node's child, stands where the node's NODE_HDR
// belongs, the node holding none: its first chunk, or the first after its
// NODE_ID.
bool AtNodeHeaderPlace(const ThreeDsChunk* node)
{
    int children = 0;
    for (const ThreeDsChunk* child = node->child; child; child = child->next) {
        if (child->id != NODE_ID || ++children > 1)
            return false;
    }
    return true;
}

// fileSize bounds every chunk: one reaching past it was cut short. checked:
// whether the sub-chunks are checked for chunks the reader does not know.
void ReadChildrenAtDepth(ThreeDsChunk* chunk, int depth, bool xdata, int64_t fileSize, bool checked)
{
    if (depth > kThreeDsMaxChunkDepth) {
        FailTreeRead(ERR_INVALID_CHUNK);
        return;
    }
    ThreeDsSetCurrentFileBySlot(chunk->readSlot);
    ThreeDsSeek(int64_t(chunk->position) + 6);
    ThreeDsSkipChunkOwnData(chunk);
    if (ThreeDsErrorsPending()) {
        FailTreeRead(0);
        return;
    }
    const int64_t end = int64_t(chunk->position) + chunk->length;
    if (ThreeDsTell() > end) {
        ThreeDsNoteRefusal("%s at byte %u gives its length as %u bytes, short of its own data",
                           ThreeDsChunkName(chunk->id), chunk->position, chunk->length);
        FailTreeRead(ERR_INVALID_CHUNK);
        return;
    }
    // The ids met among the sub-chunks that stand once.
    SeenIds seen;
    const bool holderChecked = checked && !xdata && ThreeDsChecksSubChunks(chunk->id);
    // A node's header under another id, said once its tracks are known.
    struct {
        uint32_t id = 0;
        uint32_t position = 0;
        uint32_t length = 0;
        char name[64] = "";
    } damagedHeader;
    while (!ThreeDsErrorsPending() && ThreeDsTell() < end) {
        ThreeDsChunk* child = nullptr;
        ThreeDsNewChunk(&child);
        child->position = uint32_t(ThreeDsTell());
        child->readSlot = ThreeDsCurrentFileSlot();
        uint32_t length = 0;
        ThreeDsReadChunkHeader(child, &length);
        child->length = length;
        if (ThreeDsErrorsPending()) {
            // Inside its parent, a header reaches past the file's end only
            // where the parent does.
            if (int64_t(child->position) + 6 > fileSize)
                SayCutShort(chunk, fileSize);
            ThreeDsFreeChunk(&child);
            FailTreeRead(0);
            return;
        }
        int64_t childEnd = int64_t(child->position) + length;
        if (xdata && !IsKeptXDataId(child->id)) {
            // Anything else ends the entry.
            ThreeDsFreeChunk(&child);
            ThreeDsSeek(end);
            return;
        }
        if (length < 6 || (childEnd > end && !xdata)) {
            // Named, so that a count that put the sub-chunks elsewhere (a
            // face list's) can be found.
            ThreeDsNoteRefusal("%s at byte %u holds bytes at %lld that are no chunk inside it",
                               ThreeDsChunkName(chunk->id), chunk->position, static_cast<long long>(child->position));
            ThreeDsFreeChunk(&child);
            FailTreeRead(ERR_INVALID_CHUNK);
            return;
        }
        if (childEnd > fileSize) {
            SayCutShort(child, fileSize);
            ThreeDsFreeChunk(&child);
            FailTreeRead(ERR_READING_FILE);
            return;
        }
        if (childEnd > end) {
            // An entry's sub-chunk past the entry is dropped; reading goes on
            // after its header.
            ThreeDsFreeChunk(&child);
            continue;
        }
        if (length == 6 && !xdata && childEnd < end) {
            ExtendHeaderOnlyChunk(chunk, child, end);
            childEnd = int64_t(child->position) + child->length;
        }
        if (checked && !xdata && IsKeyframerNode(chunk->id) && !damagedHeader.id && child->id != NODE_HDR &&
            AtNodeHeaderPlace(chunk) && ReadsAsNodeHeader(child, damagedHeader.name)) {
            damagedHeader.id = child->id;
            damagedHeader.position = child->position;
            damagedHeader.length = child->length;
            ThreeDsFreeChunk(&child);
            ThreeDsSeek(childEnd);
            continue;
        }
        const bool known = holderChecked && ThreeDsKnowsSubChunk(chunk->id, child->id);
        if (SaySecondPassedOver(chunk, child, holderChecked, known, seen)) {
            ThreeDsFreeChunk(&child);
            ThreeDsSeek(childEnd);
            continue;
        }
        ThreeDsAppendChild(chunk, child);
        const bool childChecked = checked && !xdata && !SayChunkPassedOver(chunk, child, holderChecked, known);
        ReadChildrenAtDepth(child, depth + 1, xdata || child->id == XDATA_ENTRY, fileSize, childChecked);
        ThreeDsSetCurrentFileBySlot(chunk->readSlot);
        ThreeDsSeek(childEnd);
    }
    if (damagedHeader.id && !ThreeDsErrorsPending())
        SayNodeHeaderLost(chunk, damagedHeader.id, damagedHeader.position, damagedHeader.length, damagedHeader.name);
}

void ReadChildrenOf(ThreeDsChunk* chunk, bool xdata)
{
    if (!chunk) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsFile* file = ThreeDsFileOfSlot(chunk->readSlot);
    if (!file || !file->file) {
        FailTreeRead(ERR_INVALID_ARG);
        return;
    }
    ReadChildrenAtDepth(chunk, 0, xdata, ThreeDsFileSize(file), true);
}

// Where a run of whole chunk headers starting at the position ends: each
// at least a header long and inside the file.
int64_t EndOfChunkRun(int64_t position, int64_t fileSize)
{
    while (position + 6 <= fileSize) {
        ThreeDsSeek(position + 2);
        const uint32_t length = ThreeDsReadU32();
        if (ThreeDsErrorsPending() || length < 6 || position + int64_t(length) > fileSize)
            break;
        position += length;
    }
    return position;
}

// A root whose length stops short of the chunks that follow it, when those
// fill the file exactly: the length is wrong, not the chunks. The root is
// read to the file's end and the read notes it.
void ExtendShortRoot(ThreeDsChunk* root)
{
    ThreeDsFile* file = ThreeDsFileOfSlot(root->readSlot);
    const int64_t fileSize = file ? ThreeDsFileSize(file) : 0;
    if (int64_t(root->length) >= fileSize || fileSize > int64_t(UINT32_MAX))
        return;
    const int64_t resume = ThreeDsTell();
    const int64_t end = EndOfChunkRun(6, fileSize);
    ThreeDsSeek(resume);
    if (ThreeDsErrorsPending() || end != fileSize)
        return;
    ThreeDsNoteRead("%s gives its length as %u bytes and holds %lld: read to the file's end",
                    ThreeDsChunkName(root->id), root->length, static_cast<long long>(fileSize));
    root->length = uint32_t(fileSize);
}

}  // namespace

void ThreeDsReadChunkChildren(ThreeDsChunk* chunk) { ReadChildrenOf(chunk, false); }

void ThreeDsReadXDataChildren(ThreeDsChunk* chunk) { ReadChildrenOf(chunk, true); }

void ThreeDsReadChunkTree(uint8_t slot, ThreeDsChunk** out)
{
    if (!out || !ThreeDsIsFileOpen(slot)) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsSetCurrentFileBySlot(slot);
    ThreeDsSeek(0);
    ThreeDsChunk* root = nullptr;
    ThreeDsNewChunk(&root);
    root->readSlot = slot;
    *out = root;
    uint32_t length = 0;
    ThreeDsReadChunkHeader(root, &length);
    root->length = length;
    if (ThreeDsErrorsPending())
        return;
    // A root longer than the file is read up to where the file ends.
    if (length < 6) {
        ThreeDsPushError(ERR_INVALID_CHUNK);
        return;
    }
    if (root->id == M3DMAGIC || root->id == CMAGIC || root->id == MLIBMAGIC) {
        ExtendShortRoot(root);
        ThreeDsReadChunkChildren(root);
    }
}

void ThreeDsWriteChunk(ThreeDsChunk* chunk, uint8_t slot)
{
    if (!chunk) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    if (chunk->id == NULL_CHUNK || chunk->id == PARENT_NAME || ThreeDsErrorsPending())
        return;
    ThreeDsSetCurrentFileBySlot(slot);
    chunk->writeSlot = slot;
    const int64_t start = ThreeDsTell();
    ThreeDsGetChunkData(chunk);
    ThreeDsSetCurrentFileBySlot(slot);
    ThreeDsSeek(start);
    if (ThreeDsErrorsPending())
        return;
    ThreeDsWriteChunkHeader(chunk->id, chunk->length);
    ThreeDsWriteChunkData(chunk);
    for (ThreeDsChunk* child = chunk->child; child && !ThreeDsErrorsPending(); child = child->next)
        ThreeDsWriteChunk(child, slot);
    if (ThreeDsErrorsPending())
        return;
    ThreeDsSetCurrentFileBySlot(slot);
    const int64_t end = ThreeDsTell();
    if (end - start != int64_t(chunk->length)) {
        ThreeDsPatchChunkLength(uint32_t(start), uint32_t(end));
        chunk->length = uint32_t(end - start);
    }
    ThreeDsFile* file = ThreeDsFileOfSlot(slot);
    if (file && file->mode == kThreeDsModeReadWrite) {
        // The chunk can be read again where it was just written.
        chunk->readSlot = slot;
        chunk->position = uint32_t(start);
    }
    ThreeDsReleaseChunkData(chunk);
}
