/*
 * Checks the catalogue's chunk names and the exact text of its dumps. CaptureDump hands each dump
 * function a memory stream and returns what was printed. Indentation is checked apart from the
 * dumps, including its upper limit.
 */
#include "scene/formats/3ds/tds_catalogue.h"

#include "tds_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// What a dump prints, caught in memory.
template <typename Dump>
std::string CaptureDump(Dump dump)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    dump(stream);
    // Closing flushes the stream and settles text and size; the buffer then belongs to the caller,
    // hence the free.
    fclose(stream);
    std::string result(text, size);
    free(text);
    return result;
}

TEST(ThreeDsCatalogueTest, NamesIdsAndCallsOthersUnknown)
{
    EXPECT_STREQ(ThreeDsChunkName(0x4D4D), "M3DMAGIC");
    EXPECT_STREQ(ThreeDsChunkName(0x0001), "UNKNOWN_CHUNK");
    EXPECT_STREQ(ThreeDsChunkName(0xB005), "LIGHT_NODE_TAG");
    EXPECT_STREQ(ThreeDsChunkName(0x0000), "NULL_CHUNK");
    EXPECT_STREQ(ThreeDsChunkName(0xFFFF), "DUMMY");
    EXPECT_STREQ(ThreeDsChunkName(0x0C3C), "C_SXP_SELFI_MASKDATA");
    EXPECT_STREQ(ThreeDsChunkName(0xCB3C), "UNKNOWN_CHUNK");
    EXPECT_STREQ(ThreeDsChunkName(0xCA60), "C_AUTO_WELD ");
    // The low 16 bits equal M3DMAGIC's id, so a lookup that cut the id short would wrongly find
    // it.
    EXPECT_STREQ(ThreeDsChunkName(0x10000 + 0x4D4D), "UNKNOWN_CHUNK");
}

TEST(ThreeDsCatalogueTest, ChunkHeaderDumpIsIndentedByDepth)
{
    ThreeDsChunk chunk{};
    chunk.id = 0x3D3D;
    chunk.length = 1000;
    EXPECT_EQ(CaptureDump([&](FILE* f) { ThreeDsDumpChunkHeader(f, &chunk, 1); }),
              "\n|  Chunk MDATA (3d3dH) \n|  Length is 1000 (000003e8H) \n");
}

TEST(ThreeDsCatalogueTest, DepthsPastFourteenUseTheWholeIndentation)
{
    const std::string full(ThreeDsDumpIndent(14));
    // Three characters a level: 14 * 3 = 42.
    EXPECT_EQ(full.size(), 42u);
    EXPECT_EQ(std::string(ThreeDsDumpIndent(0)), "");
    EXPECT_EQ(std::string(ThreeDsDumpIndent(15)), full);
    EXPECT_EQ(std::string(ThreeDsDumpIndent(1000)), full);
}

TEST(ThreeDsCatalogueTest, KeyDumpPrintsOnlyTheSetSplineValues)
{
    // Flags 0x0003 select the first two spline values; the 9.0 values must stay unprinted.
    ThreeDsKeyHeader key{10, 0x0003, 0.5f, 0.25f, 9.0f, 9.0f, 9.0f};
    EXPECT_EQ(CaptureDump([&](FILE* f) { ThreeDsDumpKeyHeader(f, &key, 0); }), "Frame 10, Tens 0.50, Cont 0.25\n");
}

}  // namespace
