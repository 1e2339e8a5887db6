#include "scene/formats/3ds/tds_catalogue.h"
#include "scene/formats/3ds/tds_chunk_holdings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

namespace {

// Every id, named or not, and past the 16 bits an id has: the bit table
// answers as the catalogue's search does.
TEST(ThreeDsChunkHoldingsTest, AnIdIsNamedExactlyWhenTheCatalogueNamesIt)
{
    int named = 0;
    for (uint32_t id = 0; id < 0x20000; ++id) {
        const bool byName = std::strcmp(ThreeDsChunkName(id), "UNKNOWN_CHUNK") != 0;
        ASSERT_EQ(ThreeDsChunkIsNamed(id), byName) << "id 0x" << std::hex << id;
        named += byName ? 1 : 0;
    }
    EXPECT_EQ(named, 589);
}

// Every holder id against the ends of every range the list names and
// random children: the table by holder answers as the walk over the list.
TEST(ThreeDsChunkHoldingsTest, TheTableByHolderAnswersAsTheWalkOverTheList)
{
    std::mt19937 random(171);
    std::uniform_int_distribution<uint32_t> anyId(0, 0xFFFF);
    const uint32_t edges[] = {0x0000, 0x0001, 0x0002, 0x0010, 0x0013, 0x0030, 0x0031, 0x0032, 0x0033, 0x1100,
                              0x1500, 0x1501, 0x2100, 0x2310, 0x3000, 0x3010, 0x3080, 0x3D3E, 0x4000, 0x4010,
                              0x4017, 0x4100, 0x4110, 0x4111, 0x4120, 0x4130, 0x4131, 0x4140, 0x4150, 0x4160,
                              0x4165, 0x4170, 0x4181, 0x4182, 0x4190, 0x4600, 0x4610, 0x46FF, 0x4700, 0x4710,
                              0x47FF, 0x7000, 0x7FFF, 0x8000, 0xA000, 0xA2FF, 0xA300, 0xA310, 0xA34F, 0xA350,
                              0xA36F, 0xB000, 0xB001, 0xB00F, 0xB010, 0xB011, 0xB015, 0xB020, 0xB022, 0xB023,
                              0xB025, 0xB026, 0xB027, 0xB028, 0xB029, 0xB030, 0xFFFF};
    int holders = 0;
    for (uint32_t holder = 0; holder <= 0xFFFF + 1; ++holder) {
        bool anyKnown = false;
        auto check = [&](uint32_t child) {
            // Opposite starts: each answer must set its own.
            bool knownByTable = false;
            bool knownByWalk = true;
            const bool byTable = ThreeDsHoldsInFiles(holder, child, knownByTable);
            const bool byWalk = ThreeDsHoldsInFilesWalked(holder, child, knownByWalk);
            ASSERT_EQ(byTable, byWalk) << "holder 0x" << std::hex << holder << " child 0x" << child;
            ASSERT_EQ(knownByTable, knownByWalk) << "holder 0x" << std::hex << holder << " child 0x" << child;
            anyKnown = anyKnown || knownByTable;
        };
        for (uint32_t edge : edges)
            check(edge);
        for (int i = 0; i < 6; ++i)
            check(anyId(random));
        holders += anyKnown ? 1 : 0;
    }
    // Holders with listed sub-chunks, and the map kinds.
    EXPECT_GT(holders, 60);
}

} // namespace
