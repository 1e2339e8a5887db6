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

// What the BVH writer does today that the programs see otherwise than the
// source: each line must still be found, so a mended one is taken off.
const char* const kBvhDeparturesToday[] = {
    // The last joint, "joint5", is written as the end site of "joint4":
    // an end site has no name, and the joint is lost, unsaid.
    "skin_2_influence.dae -> out.bvh: assimp: bones: the source holds 6, read 5\n",
};

TEST(PeerProgramsBvh, EveryRealFileWrittenReadsWhole)
{
    int written = 0;
    std::string departures = PeerDepartures("bvh", {"assimp"}, written);
    for (const char* known : kBvhDeparturesToday) {
        const std::size_t at = departures.find(known);
        EXPECT_NE(at, std::string::npos) << known << "is mended: take it off the list";
        if (at != std::string::npos)
            departures.erase(at, std::string(known).size());
    }
    EXPECT_EQ(departures, "");
    EXPECT_GE(written, 4);
}

}  // namespace
