#pragma once

// Allocation hooks for manager tests and a fixture that owns one manager.
// Every toolkit block a test takes must be given back by the time the last
// manager is gone.

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

// Base of hooks that replace the four toolkit handlers for a scope.
class ScopedHooks {
public:
    ScopedHooks(ZevMallocHandler malloc, ZevCallocHandler calloc, ZevReallocHandler realloc, ZevFreeHandler free)
        : mMalloc(ZevGetMallocHandler()), mCalloc(ZevGetCallocHandler()), mRealloc(ZevGetReallocHandler()),
          mFree(ZevGetFreeHandler())
    {
        ZevSetMallocHandler(malloc);
        ZevSetCallocHandler(calloc);
        ZevSetReallocHandler(realloc);
        ZevSetFreeHandler(free);
    }
    ~ScopedHooks()
    {
        ZevSetMallocHandler(mMalloc);
        ZevSetCallocHandler(mCalloc);
        ZevSetReallocHandler(mRealloc);
        ZevSetFreeHandler(mFree);
    }
    ScopedHooks(const ScopedHooks&) = delete;
    ScopedHooks& operator=(const ScopedHooks&) = delete;

private:
    ZevMallocHandler mMalloc;
    ZevCallocHandler mCalloc;
    ZevReallocHandler mRealloc;
    ZevFreeHandler mFree;
};

// Knows every live toolkit block, and blocks freed that it never gave out.
class LiveBlockHooks : public ScopedHooks {
public:
    LiveBlockHooks() : ScopedHooks(Malloc, Calloc, Realloc, Free) { State() = {}; }

    size_t LiveBlocks() const { return State().live.size(); }
    size_t ForeignFrees() const { return State().foreign; }

private:
    struct Log {
        std::unordered_map<void*, size_t> live;
        size_t foreign = 0;
    };
    static Log& State()
    {
        static Log log;
        return log;
    }
    static void* Record(void* block, size_t size)
    {
        if (block)
            State().live[block] = size;
        return block;
    }
    static void* Malloc(size_t size) { return Record(std::malloc(size), size); }
    static void* Calloc(size_t count, size_t size) { return Record(std::calloc(count, size), count * size); }
    static void* Realloc(void* block, size_t size)
    {
        if (block && State().live.erase(block) == 0)
            ++State().foreign;
        return Record(std::realloc(block, size), size);
    }
    static void Free(void* block)
    {
        if (block && State().live.erase(block) == 0)
            ++State().foreign;
        std::free(block);
    }
};

// Hands out every block below the one before, so objects made later lie at
// lower addresses: list order and address order are then opposite. Blocks
// are never reused; the arena goes when the hooks do.
class DescendingHooks : public ScopedHooks {
public:
    static constexpr size_t kArenaSize = 64u << 20;

    DescendingHooks() : ScopedHooks(Malloc, Calloc, Realloc, Free)
    {
        Arena() = static_cast<unsigned char*>(std::malloc(kArenaSize));
        Top() = Arena() + kArenaSize;
    }
    ~DescendingHooks() { std::free(Arena()); }

private:
    static constexpr size_t kHeader = 16;

    static unsigned char*& Arena()
    {
        static unsigned char* arena = nullptr;
        return arena;
    }
    static unsigned char*& Top()
    {
        static unsigned char* top = nullptr;
        return top;
    }
    static void* Malloc(size_t size)
    {
        const size_t step = (size + kHeader + 15) & ~size_t(15);
        if (static_cast<size_t>(Top() - Arena()) < step)
            return nullptr;
        Top() -= step;
        std::memcpy(Top(), &size, sizeof(size));
        return Top() + kHeader;
    }
    static void* Calloc(size_t count, size_t size)
    {
        void* block = Malloc(count * size);
        if (block)
            std::memset(block, 0, count * size);
        return block;
    }
    static void* Realloc(void* block, size_t size)
    {
        void* grown = Malloc(size);
        if (block && grown) {
            size_t old = 0;
            std::memcpy(&old, static_cast<unsigned char*>(block) - kHeader, sizeof(old));
            std::memcpy(grown, block, old < size ? old : size);
        }
        return grown;
    }
    static void Free(void*) {}
};

// The manager's object list in its order.
inline std::vector<ZevObject*> ManagerObjectList(const ZevManager& manager)
{
    std::vector<ZevObject*> list;
    for (int i = 0; i < manager.GetObjectCount(); ++i)
        list.push_back(manager.GetObject(i));
    return list;
}

// One manager per test, made with none alive; at the end no toolkit block
// may be left.
class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ZevManager::GetManagerCount(), 0) << "a manager outlived an earlier test";
        manager = ZevManager::Create();
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override
    {
        if (manager)
            manager->Destroy();
        manager = nullptr;
        EXPECT_EQ(hooks.LiveBlocks(), 0u) << "toolkit blocks left alive";
        EXPECT_EQ(hooks.ForeignFrees(), 0u);
    }

    LiveBlockHooks hooks;
    ZevManager* manager = nullptr;
};
