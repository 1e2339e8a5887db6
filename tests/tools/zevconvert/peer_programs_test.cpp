// The files the converter writes, read by the programs of other makers:
// every real file of the test data written as COLLADA (read by assimp and
// pycollada, which also validates it against the COLLADA 1.4.1 schema), OBJ
// (assimp), DXF (assimp and ezdxf, which audits it) and BVH (assimp) gives
// them the meshes, faces, vertices, materials, pictures, bones and animated
// nodes of the toolkit's own dump of the source, but for what the writer
// says it left out. One suite per format.

#include <gtest/gtest.h>

#include <string>

#include "tests/tools/zevconvert/peer_programs.h"

namespace {

using peer_programs::PeerDepartures;

TEST(PeerProgramsCollada, EveryRealFileWrittenReadsWhole)
{
    int written = 0;
    EXPECT_EQ(PeerDepartures("dae", {"assimp", "pycollada"}, written), "");
    EXPECT_GE(written, 20);
}

TEST(PeerProgramsObj, EveryRealFileWrittenReadsWhole)
{
    int written = 0;
    EXPECT_EQ(PeerDepartures("obj", {"assimp"}, written), "");
    EXPECT_GE(written, 10);
}

TEST(PeerProgramsDxf, EveryRealFileWrittenReadsWhole)
{
    int written = 0;
    EXPECT_EQ(PeerDepartures("dxf", {"assimp", "ezdxf"}, written), "");
    EXPECT_GE(written, 10);
}

TEST(PeerProgramsBvh, EveryRealFileWrittenReadsWhole)
{
    int written = 0;
    EXPECT_EQ(PeerDepartures("bvh", {"assimp"}, written), "");
    EXPECT_GE(written, 4);
}

}  // namespace
