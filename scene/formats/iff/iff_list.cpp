/*
 * Implements intrusive doubly linked lists between two sentinel nodes, and memory blocks whose
 * hidden header is itself a list node. A block can therefore sit in a list and be found, moved or
 * released with the same code as a plain node. Null links mark a node as unlinked, and removal,
 * insertion and resizing all depend on that. Inserting a node first takes it out of whatever list
 * holds it, so a node is in one list at a time.
 */
#include "scene/formats/iff/iff_list.h"

#include "scene/core/zev_alloc.h"

#include <cstring>

namespace {

FlNode* IffListHeadSentinel(FlList* list) { return &list->front; }

// The node must be unlinked, and before must have a successor; the front sentinel qualifies, the
// back sentinel does not. The old successor is reached through before->next, so that link is
// overwritten last.
void IffLinkAfter(FlNode* before, FlNode* node)
{
    node->next = before->next;
    node->prev = before;
    before->next->prev = node;
    before->next = node;
}

// Valid only for data pointers handed out by the block functions, where the header lies directly
// in front of the data.
FlNode* IffBlockHeader(const void* data)
{
    return const_cast<FlNode*>(static_cast<const FlNode*>(data) - 1);
}

} // namespace

// The sentinels hold each other's addresses, so an initialised list must stay where it is; a
// bytewise copy would still point into the original.
void FlListInit(FlList* list)
{
    list->front = FlNode{&list->back, nullptr, 0, nullptr};
    list->back = FlNode{nullptr, &list->front, 0, nullptr};
}

FlList* FlListNew()
{
    auto* list = static_cast<FlList*>(ZevMalloc(sizeof(FlList)));
    FlListInit(list);
    return list;
}

void FlListFree(FlList* list)
{
    if (!list)
        return;
    FlListClear(list);
    ZevFree(list);
}

// Each sentinel has one null link, so it counts as not in a list and FlListRemove leaves it alone.
bool FlNodeInList(const FlNode* node) { return node->next != nullptr && node->prev != nullptr; }

void FlListRemove(FlNode* node)
{
    if (!FlNodeInList(node))
        return;
    node->prev->next = node->next;
    node->next->prev = node->prev;
    // Clearing both links makes a second removal harmless and lets the node be inserted again.
    node->next = nullptr;
    node->prev = nullptr;
}

void FlListAddHead(FlList* list, FlNode* node)
{
    if (list->front.next == node)
        return;
    FlListRemove(node);
    IffLinkAfter(IffListHeadSentinel(list), node);
}

void FlListAddTail(FlList* list, FlNode* node)
{
    if (list->back.prev == node)
        return;
    FlListRemove(node);
    IffLinkAfter(list->back.prev, node);
}

// The node must be the start of its own allocation, which holds for plain records and for block
// headers alike.
void FlListRelease(FlNode* node)
{
    FlListRemove(node);
    ZevFree(node->name);
    ZevFree(node);
}

void FlListClear(FlList* list)
{
    // The first node's successor is null only when that node is the back sentinel, meaning the
    // list is empty. Each release unlinks the head, so the loop advances.
    while (list->front.next->next)
        FlListRelease(list->front.next);
}

// The node's successor is read after the test returns zero, so a test that rejects a node must not
// unlink or free it.
FlNode* FlListFind(FlList* list, FlNodeTest test, void* userData)
{
    for (FlNode* node = list->front.next; node->next; node = node->next)
        if (test(node, userData))
            return node;
    return nullptr;
}

FlNode* FlListFindFromTail(FlList* list, FlNodeTest test, void* userData)
{
    for (FlNode* node = list->back.prev; node->prev; node = node->prev)
        if (test(node, userData))
            return node;
    return nullptr;
}

FlNode* FlListFindLast(FlList* list, FlNodeTest test, void* userData)
{
    return FlListFindFromTail(list, test, userData);
}

// Moves the nodes rather than copying them: each is taken off the front of other, which keeps
// their order and leaves other empty.
void FlListAppend(FlList* list, FlList* other)
{
    while (FlNode* node = FlListFirst(other))
        FlListAddTail(list, node);
}

FlNode* FlListFirst(const FlList* list) { return list->front.next->next ? list->front.next : nullptr; }
FlNode* FlListLast(const FlList* list) { return list->back.prev->prev ? list->back.prev : nullptr; }

// Bytes of the record beyond the FlNode part are left uninitialised; FlNodeNewZeroed clears them.
FlNode* FlNodeNew(size_t recordSize, const char* name, int32_t value)
{
    auto* node = static_cast<FlNode*>(ZevMalloc(recordSize < sizeof(FlNode) ? sizeof(FlNode) : recordSize));
    node->next = nullptr;
    node->prev = nullptr;
    node->value = value;
    node->name = ZevStrDup(name);
    return node;
}

FlNode* FlNodeNewZeroed(size_t recordSize, const char* name, int32_t value)
{
    const size_t size = recordSize < sizeof(FlNode) ? sizeof(FlNode) : recordSize;
    auto* node = static_cast<FlNode*>(ZevCalloc(1, size));
    node->value = value;
    node->name = ZevStrDup(name);
    return node;
}

// Unlinks the node and drops its name but keeps the allocation, along with any record fields after
// the FlNode part.
void FlNodeClear(FlNode* node)
{
    FlListRemove(node);
    ZevFree(node->name);
    node->name = nullptr;
    node->value = 0;
}

void* FlBlockNew(FlList* list, size_t n)
{
    if (n == 0)
        return nullptr;
    auto* header = static_cast<FlNode*>(ZevMalloc(sizeof(FlNode) + n));
    header->next = nullptr;
    header->prev = nullptr;
    // The length covers the data alone: for n = 100 the allocation is sizeof(FlNode) + 100 bytes
    // and the value is 100.
    header->value = static_cast<int32_t>(n);
    header->name = nullptr;
    if (list)
        FlListAddHead(list, header);
    return header + 1;
}

void* FlBlockNewZeroed(FlList* list, size_t n)
{
    void* data = FlBlockNew(list, n);
    if (data)
        std::memset(data, 0, n);
    return data;
}

size_t FlBlockLength(const void* data) { return data ? static_cast<size_t>(IffBlockHeader(data)->value) : 0; }

void* FlBlockResize(void* data, size_t n)
{
    if (!data)
        return FlBlockNew(nullptr, n);
    if (n == 0) {
        FlBlockFree(data);
        return nullptr;
    }
    FlNode* header = IffBlockHeader(data);
    const bool linked = FlNodeInList(header);
    // Reallocation may move the header, which would leave the neighbours pointing at the old
    // address. The block is therefore unlinked first and put back behind the same predecessor,
    // which may be the front sentinel.
    FlNode* before = linked ? header->prev : nullptr;
    FlListRemove(header);
    header = static_cast<FlNode*>(ZevRealloc(header, sizeof(FlNode) + n));
    header->value = static_cast<int32_t>(n);
    header->next = nullptr;
    header->prev = nullptr;
    if (before)
        IffLinkAfter(before, header);
    return header + 1;
}

// Grows a block without keeping its contents, and never shrinks it: a 64-byte block asked for 50
// comes back unchanged, while asking for 100 frees it and puts a new block in its list position.
// FlBlockEnsureKeep preserves the old bytes instead.
void* FlBlockEnsure(void* data, size_t n)
{
    if (data && FlBlockLength(data) >= n)
        return data;
    FlNode* before = nullptr;
    if (data) {
        FlNode* header = IffBlockHeader(data);
        before = FlNodeInList(header) ? header->prev : nullptr;
        FlBlockFree(data);
    }
    void* fresh = FlBlockNew(nullptr, n);
    if (fresh && before)
        IffLinkAfter(before, IffBlockHeader(fresh));
    return fresh;
}

void* FlBlockEnsureKeep(void* data, size_t n)
{
    if (data && FlBlockLength(data) >= n)
        return data;
    return FlBlockResize(data, n);
}

void FlBlockFree(void* data)
{
    if (!data)
        return;
    FlNode* header = IffBlockHeader(data);
    FlListRemove(header);
    ZevFree(header->name);
    ZevFree(header);
}

// The data starts with a second FlNode, separate from the hidden header: the header's value
// remains the block length, while the given value and name go into the inner record.
void* FlBlockNewNamed(FlList* list, size_t n, const char* name, int32_t value)
{
    if (n < sizeof(FlNode))
        n = sizeof(FlNode);
    void* data = FlBlockNewZeroed(list, n);
    auto* record = static_cast<FlNode*>(data);
    record->value = value;
    record->name = ZevStrDup(name);
    return data;
}

void FlBlockMoveTail(FlList* list, void* data)
{
    if (data)
        FlListAddTail(list, IffBlockHeader(data));
}
