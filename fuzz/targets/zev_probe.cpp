// Any bytes imported as a ".zev" file: by name, and again from a stream,
// through the importer and the ZEV reader factory (its version probes and
// whichever reader they choose). An import that fails must say why; none
// may crash, hang or read outside the bytes.
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scene_manager.h"
#include "fuzz/support/scratch_folder.h"
#include "scene/core/zev_stream.h"
#include "scene/io/zev_io_base.h"
#include "scene/model/zev_scene.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The input as a read-only stream.
class ProbeBytesStream : public ZevStream {
public:
    ProbeBytesStream(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    int GetState() override { return eOpen; }
    bool Open(void*) override
    {
        // Rewinds, so a stream opened a second time is read from its first byte again.
        mPosition = 0;
        return true;
    }
    bool Close() override { return true; }
    bool Discard() override { return false; }
    uint64_t Write(const void*, uint64_t) override { return 0; }
    uint64_t Read(void* buffer, uint64_t size) override
    {
        // Clamps the request to the bytes left, so a read across the end comes back short and one
        // at the end returns 0: with 10 bytes and the position at 8, asking for 4 copies 2. The
        // subtraction cannot wrap, because Seek keeps the position at or below the size.
        const uint64_t count = std::min<uint64_t>(size, mSize - mPosition);
        if (count)
            std::memcpy(buffer, mData + mPosition, count);
        mPosition += count;
        return count;
    }
    int GetReaderId() override { return 0; }
    int GetWriterId() override { return -1; }
    bool Seek(int64_t offset, int origin) override
    {
        // Origin 0 counts from the start, 1 from the current position, and other values from the
        // end.
        const int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(mPosition)
                                                           : static_cast<int64_t>(mSize);
        // The upper bound is tested by subtraction, so a huge offset is refused before it can
        // overflow the sum. With 10 bytes and a base of 4, an offset of 6 lands on the end, while
        // 7 and -5 are refused and leave the position alone.
        if (offset > static_cast<int64_t>(mSize) - base || base + offset < 0)
            return false;
        mPosition = static_cast<uint64_t>(base + offset);
        return true;
    }
    int64_t GetPosition() override { return static_cast<int64_t>(mPosition); }
    bool SetPosition(int64_t position) override { return Seek(position, 0); }
    int GetError() override { return 0; }
    void ClearError() override {}

private:
    const uint8_t* mData;
    uint64_t mSize;
    uint64_t mPosition = 0;
};

void ImportProbed(ZevImporter& importer, bool opened, ZevManager& manager)
{
    if (!opened) {
        fuzz::Check(importer.GetStatus().IsError(), "a refused file gives no reason");
        return;
    }
    ZevScene* scene = ZevScene::Create(&manager, "probe");
    const bool imported = importer.Import(scene, false);
    fuzz::Check(imported || importer.GetStatus().IsError(), "a failed import gives no reason");
    // Reached after a good and a failed import alike, so the first import's scene is gone before
    // the second starts on the same manager.
    scene->Destroy(true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZevManager* manager = fuzz::SceneManager();
    const fuzz::InputObjects inputObjects;
    const std::filesystem::path file = fuzz::FreshScratchFolder() / "probe.zev";
    fuzz::WriteFile(file, std::string_view(reinterpret_cast<const char*>(data), size));

    ZevImporter* importer = ZevImporter::Create(manager, "");
    ImportProbed(*importer, importer->Initialize(file.string().c_str(), -1, nullptr), *manager);
    // Views the input without copying it, and is declared here so that it outlives the importer's
    // Destroy call below.
    ProbeBytesStream stream(data, size);
    ImportProbed(*importer, importer->InitializeFromStream(&stream, nullptr, -1, nullptr), *manager);
    importer->Destroy();
    return 0;
}
