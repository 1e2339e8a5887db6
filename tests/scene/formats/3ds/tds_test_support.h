#pragma once

// Chunk bytes built by hand, toolkit files in memory, and a fixture that
// leaves the toolkit's process-wide state clean after each test.

#include "scene/formats/3ds/tds_chunk.h"
#include "scene/formats/3ds/tds_database.h"
#include "scene/formats/3ds/tds_toolkit.h"

#include "scene/core/zev_alloc.h"
#include "scene/io/zevfile/zev_memory_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tds_test {

using Bytes = std::vector<uint8_t>;

inline void PutU16(Bytes& out, uint16_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

inline void PutU32(Bytes& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

inline void PutF32(Bytes& out, float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    PutU32(out, bits);
}

inline void PutText(Bytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// A chunk: header with the true length, then the payload.
inline Bytes Chunk(uint16_t id, const Bytes& payload)
{
    Bytes out;
    PutU16(out, id);
    PutU32(out, uint32_t(payload.size() + 6));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A memory file that frees its block when it closes.
class OwnedMemoryFile : public MemoryFile {
public:
    ~OwnedMemoryFile() override { Close(); }
    bool Close() override
    {
        void* block = nullptr;
        if (IsOpen())
            GetMemoryBuffer(&block);
        const bool closed = MemoryFile::Close();
        ZevFree(block);
        return closed;
    }
};

// A memory file registered in the toolkit's file table, read and write
// unless another mode is given.
inline ThreeDsFile* OpenMemory(const Bytes& bytes, uint32_t mode = kThreeDsModeReadWrite)
{
    void* block = ZevMalloc(bytes.size() + 1);
    if (!bytes.empty())
        memcpy(block, bytes.data(), bytes.size());
    auto* file = new OwnedMemoryFile;
    file->OpenMemory(block, int64_t(bytes.size()));
    return ThreeDsOpenFileObject(file, "memory", mode);
}

inline Bytes ContentOf(ThreeDsFile* record)
{
    void* buffer = nullptr;
    record->file->GetMemoryBuffer(&buffer);
    const int64_t size = record->file->GetSize();
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    return Bytes(bytes, bytes + size);
}

// A chunk as the tree reader leaves it: header read, no data yet.
inline ThreeDsChunk FileChunk(uint32_t id, uint32_t length, uint32_t position, ThreeDsFile* file)
{
    ThreeDsChunk chunk{};
    chunk.id = id;
    chunk.length = length;
    chunk.position = position;
    chunk.readSlot = file->slot;
    chunk.writeSlot = kThreeDsNoSlot;
    return chunk;
}

class ToolkitTest : public ::testing::Test {
protected:
    void SetUp() override { ThreeDsClearErrors(); }
    void TearDown() override
    {
        ThreeDsClearErrors();
        ThreeDsCloseAllFiles();
        ThreeDsSetStatus(nullptr);
    }
};

// Databases made, loaded and written through memory files, released after
// the test.
class DatabaseTest : public ToolkitTest {
protected:
    void TearDown() override
    {
        for (ThreeDsDatabase*& database : databases)
            ThreeDsReleaseDatabase(&database);
        ToolkitTest::TearDown();
    }
    // An empty database, or a new one of the kind (1 scene, 2 project, 3
    // material library).
    ThreeDsDatabase* NewDatabase(int kind)
    {
        ThreeDsDatabase* database = nullptr;
        ThreeDsInitDatabase(&database);
        if (kind)
            ThreeDsCreateDatabase(database, kind);
        databases.push_back(database);
        return database;
    }
    ThreeDsDatabase* LoadBytes(const Bytes& bytes)
    {
        ThreeDsDatabase* database = NewDatabase(0);
        ThreeDsLoadDatabase(OpenMemory(bytes, kThreeDsModeRead), database);
        return database;
    }
    // Written to a write-only memory file and loaded again.
    ThreeDsDatabase* Reload(ThreeDsDatabase* database)
    {
        ThreeDsFile* output = OpenMemory({}, kThreeDsModeWrite);
        ThreeDsWriteDatabase(output, database);
        return LoadBytes(ContentOf(output));
    }
    static int CountIds(ThreeDsChunk* chunk, uint32_t id)
    {
        int count = 0;
        for (; chunk; chunk = chunk->next)
            count += (chunk->id == id) + CountIds(chunk->child, id);
        return count;
    }

    std::vector<ThreeDsDatabase*> databases;
};

}  // namespace tds_test
