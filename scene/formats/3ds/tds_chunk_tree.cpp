/*
 * Builds, orders, searches, copies and frees the tree of chunks, in which a parent points to its
 * first child and children are chained through next. Insertion keeps siblings in descending rank,
 * using a last-child hint, a lowest rank and an insertion hint cached in the parent to avoid
 * walking long lists. A chunk with a read slot can have its data fetched from a file again, while
 * one without holds the only copy; copying and record reads treat the two differently. Bad
 * arguments and read failures are pushed as errors, and the walks that copy or load stop once
 * errors are pending.
 */
#include "scene/formats/3ds/tds_chunk_tree.h"

#include "scene/formats/3ds/tds_catalogue.h"
#include "scene/formats/3ds/tds_chunk_data.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_file.h"

namespace {

// The largest value ThreeDsChunkOrderRank returns. It is the starting point for a running minimum,
// so it must be raised along with any higher rank added there.
constexpr uint8_t kHighestRank = 35;

// Leaves next alone, so a chunk cleared inside a list stays linked to its siblings. It only
// overwrites the data and child pointers, so whatever they own has to be freed beforehand.
void ResetChunk(ThreeDsChunk* chunk, uint32_t id)
{
    chunk->id = id;
    chunk->length = 0;
    chunk->position = 0;
    chunk->data = nullptr;
    chunk->child = nullptr;
    chunk->readSlot = kThreeDsNoSlot;
    chunk->writeSlot = kThreeDsNoSlot;
    chunk->lastChildHint = nullptr;
    chunk->lowestChildRank = kHighestRank;
    chunk->insertHint = nullptr;
    chunk->insertHintRank = 0;
}

// Frees a chunk's data and children, but not the chunk or its siblings.
void FreeChunkContents(ThreeDsChunk* chunk)
{
    ThreeDsFreeChunkData(chunk);
    ThreeDsChunk* child = chunk->child;
    chunk->child = nullptr;
    chunk->lastChildHint = nullptr;
    chunk->lowestChildRank = kHighestRank;
    chunk->insertHint = nullptr;
    chunk->insertHintRank = 0;
    // Goes deeper only for nested chunks and loops over siblings. The next pointer is read before
    // the child is freed, as it is gone afterwards.
    while (child) {
        ThreeDsChunk* next = child->next;
        FreeChunkContents(child);
        ZevFree(child);
        child = next;
    }
}

ThreeDsChunk* LastChild(ThreeDsChunk* parent)
{
    ThreeDsChunk* last = parent->lastChildHint;
    // The hint counts only while nothing follows it; otherwise the list is walked from the start.
    // Returns null for a parent without children.
    if (!last || last->next) {
        last = parent->child;
        while (last && last->next)
            last = last->next;
    }
    return last;
}

// Keeps the parent's cached values true after a link is made. The lowest rank only ever falls
// here, so it may be lower than that of the children present, which costs a walk but not the
// order.
void NoteChildAdded(ThreeDsChunk* parent, ThreeDsChunk* child, bool atEnd)
{
    if (atEnd)
        parent->lastChildHint = child;
    uint8_t rank = ThreeDsChunkOrderRank(child->id);
    if (rank < parent->lowestChildRank)
        parent->lowestChildRank = rank;
}

ThreeDsChunk* CopyChunkTree(ThreeDsChunk* source)
{
    ThreeDsChunk* copy = nullptr;
    ThreeDsNewChunk(&copy);
    copy->id = source->id;
    copy->length = source->length;
    copy->position = source->position;
    copy->readSlot = source->readSlot;
    copy->writeSlot = source->writeSlot;
    if (source->data) {
        // Data held only in memory is duplicated. Data of a chunk that reads from a file moves to
        // the copy instead, and the source pointer is cleared so that it has one owner.
        if (source->readSlot == kThreeDsNoSlot) {
            ThreeDsCopyChunkData(source, copy);
        } else {
            copy->data = source->data;
            source->data = nullptr;
        }
    }
    for (ThreeDsChunk* child = source->child; child && !ThreeDsErrorsPending(); child = child->next)
        ThreeDsAppendChild(copy, CopyChunkTree(child));
    return copy;
}

}  // namespace

// A higher rank stands earlier among its siblings. Under one parent 0x0002 (31) comes before
// 0x3D3D (30) and 0xB000 (29), and unlisted ids get 0 and go last.
uint8_t ThreeDsChunkOrderRank(uint32_t id)
{
    switch (id) {
    case 0x0000: return 35;
    case 0x2D2D: return 34;
    case 0x2D3D: return 33;
    case 0x4D4D: return 32;
    case 0x0002: return 31;
    case 0x3D3D: return 30;
    case 0xB000: return 29;
    case 0x0011: return 28;
    case 0x0012: return 27;
    case 0x3D3E: return 26;
    case 0xAFFF: return 25;
    case 0xB00A: return 24;
    case 0x0100: return 23;
    case 0x7001: return 22;
    case 0x1400: return 21;
    case 0x1420: return 20;
    case 0x1450: return 19;
    case 0x1460: return 18;
    case 0x1500: return 17;
    case 0x2100: return 16;
    case 0x1200: return 15;
    case 0x1100: return 14;
    case 0x1300: return 13;
    case 0x1101: case 0x1201: case 0x1301: return 12;
    case 0x2200: return 11;
    case 0x2302: return 10;
    case 0x2300: return 9;
    case 0x3000: return 8;
    case 0x4000: return 7;
    case 0xB008: return 6;
    case 0xB009: return 5;
    case 0xB002: case 0xB003: case 0xB004: case 0xB006: case 0xB007: return 4;
    case 0xB001: return 3;
    case 0x4100: case 0x4600: case 0x4700: return 2;
    case 0x4010: return 1;
    default: return 0;
    }
}

void ThreeDsNewChunk(ThreeDsChunk** out)
{
    if (!out) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsChunk* chunk = static_cast<ThreeDsChunk*>(ZevMalloc(sizeof(ThreeDsChunk)));
    ResetChunk(chunk, 0);
    // Set here because ResetChunk does not touch it.
    chunk->next = nullptr;
    *out = chunk;
}

void ThreeDsNewChunkWithId(ThreeDsChunk** out, uint32_t id)
{
    ThreeDsTraceEnter(ThreeDsChunkName(id));
    ThreeDsNewChunk(out);
    if (out && *out)
        (*out)->id = id;
    ThreeDsTraceLeave();
}

// Returns the new record, which belongs to the chunk, or null if no chunk was made.
void* ThreeDsNewChunkWithData(ThreeDsChunk** out, uint32_t id)
{
    ThreeDsNewChunkWithId(out, id);
    if (!out || !*out)
        return nullptr;
    return ThreeDsAllocChunkData(*out);
}

// Frees the chunk together with every sibling behind it, so a single chunk must be unlinked before
// it is passed here.
void ThreeDsFreeChunk(ThreeDsChunk** ref)
{
    if (!ref)
        return;
    ThreeDsChunk* chunk = *ref;
    // Siblings are freed in a loop: long lists must not deepen the stack.
    while (chunk) {
        ThreeDsChunk* next = chunk->next;
        FreeChunkContents(chunk);
        ZevFree(chunk);
        chunk = next;
    }
    *ref = nullptr;
}

void ThreeDsClearChunk(ThreeDsChunk* chunk)
{
    if (!chunk) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    FreeChunkContents(chunk);
    ResetChunk(chunk, NULL_CHUNK);
}

// Searches depth first, testing a chunk before its children, so the first match in file order
// wins. The root's own siblings are not searched.
void ThreeDsFindChunk(ThreeDsChunk* root, uint32_t id, ThreeDsChunk** out)
{
    if (!out) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    *out = nullptr;
    if (!root)
        return;
    if (root->id == id) {
        *out = root;
        return;
    }
    for (ThreeDsChunk* child = root->child; child; child = child->next) {
        ThreeDsFindChunk(child, id, out);
        if (*out)
            return;
    }
}

void ThreeDsFindSibling(ThreeDsChunk* first, uint32_t id, ThreeDsChunk** out)
{
    if (!out) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    *out = nullptr;
    for (ThreeDsChunk* chunk = first; chunk; chunk = chunk->next) {
        if (chunk->id == id) {
            *out = chunk;
            return;
        }
    }
}

void ThreeDsAppendChild(ThreeDsChunk* parent, ThreeDsChunk* child)
{
    if (!parent || !child) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // Cuts off whatever was chained behind the child, so only one chunk is added per call.
    child->next = nullptr;
    if (!parent->child) {
        parent->child = child;
        parent->lowestChildRank = kHighestRank;
    } else {
        LastChild(parent)->next = child;
    }
    NoteChildAdded(parent, child, true);
}

// Puts the child behind those of equal or higher rank. With 0x0002 (31) and 0xB000 (29) present,
// 0x3D3D (30) is above the lowest rank 29, passes 31, stops at 29 and lands between them.
void ThreeDsInsertChild(ThreeDsChunk* parent, ThreeDsChunk* child)
{
    if (!parent || !child) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    const uint8_t rank = ThreeDsChunkOrderRank(child->id);
    // No child ranks below the lowest rank ever added (clearing only
    // raises a rank), so a child of that rank or below goes last.
    if (!parent->child || parent->lowestChildRank >= rank) {
        ThreeDsAppendChild(parent, child);
        return;
    }
    ThreeDsChunk* previous = nullptr;
    ThreeDsChunk* current = parent->child;
    // Children are only added, never unlinked one by one, and an id
    // changes in place only by clearing (which raises the rank) or back to
    // one of the same rank, so the hint's promise still holds.
    ThreeDsChunk* hint = parent->insertHint;
    // Everything up to the hint ranks at least as high as the new child, so the walk can begin
    // behind it. The hint's present id is checked too, as it may have changed since.
    if (hint && parent->insertHintRank >= rank && ThreeDsChunkOrderRank(hint->id) >= rank) {
        previous = hint;
        current = hint->next;
    }
    // Equal ranks are passed over, so children of the same rank keep the order they were inserted
    // in.
    while (current && ThreeDsChunkOrderRank(current->id) >= rank) {
        previous = current;
        current = current->next;
    }
    child->next = current;
    if (previous)
        previous->next = child;
    else
        parent->child = child;
    parent->insertHint = child;
    parent->insertHintRank = rank;
    NoteChildAdded(parent, child, current == nullptr);
}

// Reuses the first child with this id, emptied but in its old place, so pointers to it and the
// sibling order survive. Without one, a new chunk is inserted by rank.
void ThreeDsReplaceChild(ThreeDsChunk* parent, uint32_t id, ThreeDsChunk** out)
{
    if (!parent || !out) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    ThreeDsChunk* found = nullptr;
    ThreeDsFindSibling(parent->child, id, &found);
    if (found) {
        ThreeDsClearChunk(found);
        found->id = id;
        *out = found;
        return;
    }
    ThreeDsNewChunkWithId(out, id);
    if (*out)
        ThreeDsInsertChild(parent, *out);
}

void ThreeDsCopyChunk(ThreeDsChunk* source, ThreeDsChunk** out)
{
    if (!source || !out) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    *out = CopyChunkTree(source);
}

namespace {

// Whether every chunk from this one along its siblings, with their
// descendants, reads from a file.
bool SiblingsReadFromFiles(const ThreeDsChunk* chunk)
{
    // An empty list counts as reading from files, which ends the recursion at chunks without
    // children.
    for (; chunk; chunk = chunk->next) {
        if (chunk->readSlot == kThreeDsNoSlot || !SiblingsReadFromFiles(chunk->child))
            return false;
    }
    return true;
}

void FreeSiblingsData(ThreeDsChunk* chunk)
{
    for (; chunk; chunk = chunk->next) {
        ThreeDsFreeChunkData(chunk);
        FreeSiblingsData(chunk->child);
    }
}

}  // namespace

// Hands out the chunk itself when its whole tree can be read from files again, and otherwise a
// copy, so that ending the read does not discard data held only in memory. Pair it with
// ThreeDsEndRecordRead.
ThreeDsChunk* ThreeDsBeginRecordRead(ThreeDsChunk* chunk)
{
    if (!chunk) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return nullptr;
    }
    if (chunk->readSlot != kThreeDsNoSlot && SiblingsReadFromFiles(chunk->child))
        return chunk;
    ThreeDsChunk* copy = nullptr;
    ThreeDsCopyChunk(chunk, &copy);
    return copy;
}

void ThreeDsEndRecordRead(ThreeDsChunk* chunk, ThreeDsChunk** readFrom)
{
    if (!readFrom || !*readFrom)
        return;
    // The same pointer means no copy was made: only loaded data is dropped and the chunks stay. A
    // copy is freed whole.
    if (*readFrom == chunk) {
        ThreeDsFreeChunkData(chunk);
        FreeSiblingsData(chunk->child);
        *readFrom = nullptr;
        return;
    }
    ThreeDsFreeChunk(readFrom);
}

void ThreeDsLoadChunkTree(ThreeDsChunk* chunk)
{
    if (!chunk) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return;
    }
    // The data is fetched while the chunk still has its read slot; clearing the slots then marks
    // the chunk as held in memory.
    ThreeDsGetChunkData(chunk);
    chunk->readSlot = kThreeDsNoSlot;
    chunk->writeSlot = kThreeDsNoSlot;
    for (ThreeDsChunk* child = chunk->child; child && !ThreeDsErrorsPending(); child = child->next)
        ThreeDsLoadChunkTree(child);
}

// Adds up the chunk's bytes as little-endian 16-bit words, wrapping at 32 bits. An odd last byte
// counts as a low half: 01 02 03 gives 0x0201 + 0x0003 = 0x0204. The file's read position is
// moved, and without an open stream the sum is 0.
uint32_t ThreeDsChunkChecksum(ThreeDsChunk* chunk)
{
    if (!chunk) {
        ThreeDsPushError(ERR_INVALID_ARG);
        return 0;
    }
    ThreeDsSetCurrentFileBySlot(chunk->readSlot);
    ThreeDsSeek(chunk->position);
    const bool open = ThreeDsCurrentStream() != nullptr;
    uint32_t sum = 0;
    for (uint32_t i = 0; open && i < chunk->length; i += 2) {
        uint8_t pair[2] = {0, 0};
        uint64_t got = ThreeDsReadCurrent(pair, i + 1 < chunk->length ? 2 : 1);
        if (got == 0) {
            ThreeDsPushError(ERR_READING_FILE);
            break;
        }
        sum += uint32_t(pair[0]) | (uint32_t(pair[1]) << 8);
    }
    return sum;
}
