#pragma once

// Doubly linked lists with sentinels and length-tagged memory blocks: the
// open streams, a stream's internal blocks and the search lists live in
// them. Two sentinel nodes bound every list, so insertion and removal never
// test for the ends; iteration runs from the first node while a node's
// successor is not null.

#include <cstddef>
#include <cstdint>

struct FlNode {
    FlNode* next;
    FlNode* prev;
    int32_t value;
    char* name;
};

struct FlList {
    FlNode front; // front.next: the first node (or &back when empty)
    FlNode back;  // back.prev: the last node (or &front when empty)
};

// The lowest flag bit: the caller owns the list, the library never
// releases it when it is replaced.
struct FlSearchList {
    FlList list;
    uint32_t flags;
};
constexpr uint32_t kFlSearchListCallerOwned = 1;

using FlNodeTest = int (*)(FlNode* node, void* userData);

void FlListInit(FlList* list);
FlList* FlListNew();
void FlListFree(FlList* list);
void FlListAddHead(FlList* list, FlNode* node);
void FlListAddTail(FlList* list, FlNode* node);
void FlListRemove(FlNode* node);
void FlListRelease(FlNode* node);
void FlListClear(FlList* list);
FlNode* FlListFind(FlList* list, FlNodeTest test, void* userData);
FlNode* FlListFindFromTail(FlList* list, FlNodeTest test, void* userData);
FlNode* FlListFindLast(FlList* list, FlNodeTest test, void* userData);
void FlListAppend(FlList* list, FlList* other);
FlNode* FlListFirst(const FlList* list);
FlNode* FlListLast(const FlList* list);
bool FlNodeInList(const FlNode* node);

// recordSize >= sizeof(FlNode); the record is from ZevMalloc.
FlNode* FlNodeNew(size_t recordSize, const char* name, int32_t value);
FlNode* FlNodeNewZeroed(size_t recordSize, const char* name, int32_t value);
void FlNodeClear(FlNode* node);

// Blocks: the data follows an FlNode header whose value is the length.
// Allocation failures store error 33 and give null.
void* FlBlockNew(FlList* list, size_t n);
void* FlBlockNewZeroed(FlList* list, size_t n);
void* FlBlockResize(void* data, size_t n);
void* FlBlockEnsure(void* data, size_t n);
void* FlBlockEnsureKeep(void* data, size_t n);
void FlBlockFree(void* data);
void* FlBlockNewNamed(FlList* list, size_t n, const char* name, int32_t value);
void FlBlockMoveTail(FlList* list, void* data);
size_t FlBlockLength(const void* data);
// The block header's size, counted as overhead in the memory statistics.
constexpr size_t kFlBlockHeaderSize = sizeof(FlNode);
