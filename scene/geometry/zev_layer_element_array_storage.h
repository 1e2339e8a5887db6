#pragma once

// The values of a layer element array: one block from the allocation hooks
// holding the count, the capacity in quads (four values each) and then the
// values. Hooks let a storage mirror outside state: BeginAccess runs
// whenever a lock is taken, EndWriteAccess whenever a write lock ends,
// ValuesExposed when a pointer to the values outlives any lock.

#include <cstddef>

class ZevLayerElementArrayStorage {
public:
    explicit ZevLayerElementArrayStorage(int elementSize);
    virtual ~ZevLayerElementArrayStorage();
    ZevLayerElementArrayStorage(const ZevLayerElementArrayStorage&) = delete;
    ZevLayerElementArrayStorage& operator=(const ZevLayerElementArrayStorage&) = delete;

    virtual void EndWriteAccess() {}
    virtual void BeginAccess() {}
    virtual void ValuesExposed() {}

    int GetElementSize() const { return mElementSize; }
    int GetCount() const { return mBlock ? mBlock->count : 0; }
    // In quads.
    int GetCapacity() const { return mBlock ? mBlock->capacity : 0; }
    bool HasBlock() const { return mBlock != nullptr; }
    // Null without a block.
    unsigned char* GetData() { return mBlock ? reinterpret_cast<unsigned char*>(mBlock + 1) : nullptr; }
    const unsigned char* GetData() const { return mBlock ? reinterpret_cast<const unsigned char*>(mBlock + 1) : nullptr; }
    unsigned char* At(int index) { return GetData() + static_cast<size_t>(index) * mElementSize; }

    // Appends n zeroed values; false (nothing changed) when memory runs out.
    bool AddZeroed(int n);
    // Appends n values the caller writes, every one, before anything reads
    // them: big arrays filled once skip a zero pass. The rest of the last
    // quad is zeroed.
    bool AddForOverwrite(int n);
    // Stores a copy of the value before index (past the end appends); the
    // position or -1 when memory runs out.
    int InsertAt(int index, const void* value);
    void RemoveAt(int index);
    // Exactly max(1, ceil(n / 4)) quads; new and cut-off values are zero.
    bool Resize(int n);
    // Lowers the count without touching memory.
    void Shrink(int n);
    // Capacity cut to the quads the count needs (at least one), values
    // kept and the rest of the last quad zeroed; nothing to do without a
    // block. False when memory runs out.
    bool Trim();
    void Free();

private:
    struct Header {
        int count;
        int capacity;
    };
    bool Reallocate(int quads);
    bool Append(int n, bool zeroed);

    int mElementSize;
    Header* mBlock = nullptr;
};
