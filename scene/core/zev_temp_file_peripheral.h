#pragma once

// The temporary-file peripheral appends each unloaded content as a block to
// one temporary file ("tolp..." in the temporary folder) and reads it back
// from there. A block is a tag byte (kCurrentTag while it holds its object's
// latest content, kStaleTag after the object was unloaded again) followed by
// what the object wrote. The file only grows until a reset or the
// destruction, which delete it.

#include "scene/core/zev_array.h"
#include "scene/core/zev_map.h"
#include "scene/core/zev_peripheral.h"
#include "scene/core/zev_stream.h"
#include "scene/core/zev_string.h"

#include <cstdint>
#include <cstdio>

class ZevTempFileStream : public ZevStream {
public:
    static constexpr const char* kFilePrefix = "tolp";

    ZevTempFileStream() = default;
    ~ZevTempFileStream() override;
    ZevTempFileStream(const ZevTempFileStream&) = delete;
    ZevTempFileStream& operator=(const ZevTempFileStream&) = delete;

    int GetState() override;
    // Creates a new file in the temporary folder of the moment; the argument
    // is ignored. True when open.
    bool Open(void* data) override;
    bool Close() override;
    // Closes and deletes the file.
    bool Discard() override;
    uint64_t Write(const void* data, uint64_t size) override;
    uint64_t Read(void* buffer, uint64_t size) override;
    int GetReaderId() override { return -1; }
    int GetWriterId() override { return -1; }
    bool Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override;
    bool SetPosition(int64_t position) override;
    int GetError() override { return 0; }
    void ClearError() override {}

    bool Flush();
    // The file's path; "" once discarded.
    const char* GetPath() const { return mPath; }

private:
    FILE* mFile = nullptr;
    bool mOpen = false;
    bool mEmpty = false;
    ZevString mPath;
};

class ZevTempFilePeripheral : public ZevPeripheral {
public:
    static constexpr unsigned char kCurrentTag = 0xFF;
    static constexpr unsigned char kStaleTag = 0xFE;

    ZevTempFilePeripheral() = default;
    ~ZevTempFilePeripheral() override;
    ZevTempFilePeripheral(const ZevTempFilePeripheral&) = delete;
    ZevTempFilePeripheral& operator=(const ZevTempFilePeripheral&) = delete;

    // Deletes the file and every record, then opens a new file.
    bool Reset() override;
    // Appends a block for an object whose content is loaded. When the
    // object's previous block cannot be marked stale, nothing changes and
    // the answer is false.
    bool UnloadContentOf(ZevOffloadable* object) override;
    // The object reads its latest block back; the block stays current.
    bool LoadContentOf(ZevOffloadable* object) override;
    bool CanUnloadContentOf(ZevOffloadable* object) override { return object != nullptr; }
    bool CanLoadContentOf(ZevOffloadable* object) override { return object != nullptr; }

    const ZevTempFileStream& GetStream() const { return mStream; }

private:
    struct Record {
        ZevOffloadable* object;
        // Start of the object's current block; -1 for none.
        int64_t position;
    };

    bool EnsureOpen();
    Record* FindRecord(ZevOffloadable* object) const;
    bool MarkStale(Record& record);
    bool AppendBlock(ZevOffloadable* object, int64_t& position);
    void ForgetRecords();

    ZevTempFileStream mStream;
    ZevArray<Record*> mRecords;
    // Object address to index in mRecords.
    ZevRedBlackTree<uintptr_t, int> mIndexOfObject;
};
