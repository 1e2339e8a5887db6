// A 3DS toolkit file over a copy of the fuzz input in memory, freed when
// the toolkit closes it, as it closes the files it owns. Header-only: only
// the 3DS targets, which link the 3DS library, use it.
#pragma once

#include "scene/core/zev_alloc.h"
#include "scene/formats/3ds/tds_toolkit.h"
#include "scene/io/zevfile/zev_memory_file.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzz {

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

inline ThreeDsFile* OpenThreeDsBytes(const uint8_t* data, size_t size, uint32_t mode)
{
    void* block = ZevMalloc(size + 1);
    if (size)
        std::memcpy(block, data, size);
    auto* file = new OwnedMemoryFile;
    file->OpenMemory(block, int64_t(size));
    return ThreeDsOpenFileObject(file, "fuzz", mode);
}

} // namespace fuzz
