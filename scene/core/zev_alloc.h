#pragma once

// Every block the scene toolkit takes or gives back goes through these four
// replaceable hooks, so a host can route the toolkit's memory elsewhere.

#include <cstddef>

using ZevMallocHandler = void* (*)(size_t size);
using ZevCallocHandler = void* (*)(size_t count, size_t size);
using ZevReallocHandler = void* (*)(void* block, size_t size);
using ZevFreeHandler = void (*)(void* block);

// A slot may hold null: the operation then calls the C library directly.
// Replace allocation, reallocation and release together, before the toolkit
// allocates anything (blocks grown with ZevRealloc are released with ZevFree).
void ZevSetMallocHandler(ZevMallocHandler handler);
void ZevSetCallocHandler(ZevCallocHandler handler);
void ZevSetReallocHandler(ZevReallocHandler handler);
void ZevSetFreeHandler(ZevFreeHandler handler);

ZevMallocHandler ZevGetMallocHandler();
ZevCallocHandler ZevGetCallocHandler();
ZevReallocHandler ZevGetReallocHandler();
ZevFreeHandler ZevGetFreeHandler();

ZevMallocHandler ZevGetDefaultMallocHandler();
ZevCallocHandler ZevGetDefaultCallocHandler();
ZevReallocHandler ZevGetDefaultReallocHandler();
ZevFreeHandler ZevGetDefaultFreeHandler();

// Ready-made handlers that pass straight to the C library.
void* ZevMallocDefault(size_t size);
void* ZevCallocDefault(size_t count, size_t size);
void* ZevReallocDefault(void* block, size_t size);
void ZevFreeDefault(void* block);

// Never return null: exhausted memory ends the process with a message.
void* ZevMalloc(size_t size);
void* ZevCalloc(size_t count, size_t size);
// Null block takes a fresh one. Non-null for any size above 0.
void* ZevRealloc(void* block, size_t size);
void ZevFree(void* block);

// Copies in blocks from ZevMalloc; null gives null.
char* ZevStrDup(const char* text);
char16_t* ZevWideStrDup(const char16_t* text);

// Gives its block to ZevFree on every way out of a scope.
class ZevScopedFreePointer {
public:
    ZevScopedFreePointer() = default;
    explicit ZevScopedFreePointer(void* block) : mBlock(block) {}
    ~ZevScopedFreePointer() { Reset(); }
    ZevScopedFreePointer(const ZevScopedFreePointer&) = delete;
    ZevScopedFreePointer& operator=(const ZevScopedFreePointer&) = delete;

    void Reset(void* block = nullptr);
    void* Release();
    void* Get() const { return mBlock; }
    explicit operator bool() const { return mBlock != nullptr; }

private:
    void* mBlock = nullptr;
};
