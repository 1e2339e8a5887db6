// The two-sided weighted mapping: mirrored relations, normalisation seen
// from both sides, refused indices, and copies between mappings of
// different sizes.

#include "scene/processing/zev_weighted_mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Side = ZevWeightedMapping::ESide;
constexpr Side kSource = ZevWeightedMapping::eSource;
constexpr Side kDestination = ZevWeightedMapping::eDestination;

// Returns the weights in relation order, so comparing two results also checks the order. An
// element outside the side gives an empty vector.
std::vector<double> RelationWeights(const ZevWeightedMapping& mapping, Side side, int element)
{
    std::vector<double> weights;
    for (int k = 0; k < mapping.GetRelationCount(side, element); ++k)
        weights.push_back(mapping.GetRelation(side, element, k).mWeight);
    return weights;
}

} // namespace

TEST(WeightedMappingTest, AddKeepsTheRelationOnBothSides)
{
    ZevWeightedMapping mapping(3, 6);
    // Add returns the new relation's position in the destination's list: destination 5 gets 0,
    // then 1, although source 1 had no relation before.
    EXPECT_EQ(mapping.Add(2, 5, 0.25), 0);
    EXPECT_EQ(mapping.Add(1, 5, 0.5), 1);
    EXPECT_EQ(mapping.GetRelation(kSource, 2, 0).mIndex, 5);
    EXPECT_EQ(mapping.GetRelation(kSource, 2, 0).mWeight, 0.25);
    EXPECT_EQ(mapping.GetRelation(kDestination, 5, 0).mIndex, 2);
    EXPECT_EQ(mapping.GetRelation(kDestination, 5, 0).mWeight, 0.25);
    // Looks up which of destination 5's relations leads to source 1: the second, at position 1.
    EXPECT_EQ(mapping.GetRelationIndex(kDestination, 5, 1), 1);
    EXPECT_EQ(mapping.GetRelationIndex(kDestination, 4, 1), -1) << "an element without relations";
    EXPECT_DOUBLE_EQ(mapping.GetRelationSum(kDestination, 5, false), 0.75);
}

TEST(WeightedMappingTest, IndicesOutsideTheSidesAreRefused)
{
    ZevWeightedMapping mapping(2, 2);
    // With two elements on each side, 2 is the first index past the end. Each side is tried with 2
    // and with -1 while the other index is valid.
    for (auto [source, destination] : {std::pair{2, 0}, {0, 2}, {-1, 0}, {0, -1}})
        EXPECT_EQ(mapping.Add(source, destination, 1.0), -1) << source << "," << destination;
    // A refused Add must not leave half a relation behind on the side whose index was valid.
    for (int element : {0, 1})
        EXPECT_EQ(mapping.GetRelationCount(kSource, element) + mapping.GetRelationCount(kDestination, element), 0);
    EXPECT_EQ(mapping.GetRelationCount(kSource, 7), 0);
    EXPECT_EQ(mapping.GetRelation(kSource, 0, 0).mIndex, -1) << "no relation to read";
    EXPECT_EQ(mapping.GetRelationSum(kSource, -3, true), 0.0);
}

TEST(WeightedMappingTest, NormaliseWritesBothSides)
{
    // The sums are 4, 2 and 0. In the absolute case -1 turns into 0.5, so the sign is dropped from
    // the weight too and not just from the sum. A zero sum sets the weights to 0 instead of
    // dividing.
    struct Case {
        const char* what;
        std::vector<double> weights;
        bool absolute;
        std::vector<double> expected;
    } cases[] = {
        {"plain", {1.0, 3.0}, false, {0.25, 0.75}},
        {"absolute", {-1.0, 1.0}, true, {0.5, 0.5}},
        {"zero sum", {1.0, -1.0}, false, {0.0, 0.0}},
    };
    for (const Case& c : cases) {
        ZevWeightedMapping mapping(1, 2);
        for (int d = 0; d < 2; ++d)
            mapping.Add(0, d, c.weights[static_cast<size_t>(d)]);
        mapping.Normalize(kSource, c.absolute);
        EXPECT_EQ(RelationWeights(mapping, kSource, 0), c.expected) << c.what;
        // Normalising ran from the source side; each destination holds one relation, whose weight
        // must have changed with it.
        for (int d = 0; d < 2; ++d)
            EXPECT_EQ(RelationWeights(mapping, kDestination, d), std::vector<double>{c.expected[static_cast<size_t>(d)]})
                << c.what;
    }
}

TEST(WeightedMappingTest, AssignmentTakesTheOtherSizesAndRelations)
{
    ZevWeightedMapping big(4, 9);
    for (int s = 0; s < 4; ++s)
        for (int d = 0; d < 9; ++d)
            big.Add(s, d, s + d * 0.5);

    ZevWeightedMapping small(1, 1);
    small.Add(0, 0, 7.0);
    small = big;
    EXPECT_EQ(small.GetElementCount(kSource), 4);
    EXPECT_EQ(small.GetElementCount(kDestination), 9);
    EXPECT_EQ(small.GetRelationCount(kSource, 0), 9);
    // The weight at 0, 0 is 0 in big and was 7 in small, so a leftover relation would show.
    EXPECT_EQ(small.GetRelation(kSource, 0, 0).mWeight, 0.0) << "the former relation is gone";
    EXPECT_EQ(RelationWeights(small, kDestination, 8), RelationWeights(big, kDestination, 8));

    big = small;
    // Four relations, one per source. Adding to the old ones instead of replacing them would give
    // 8.
    EXPECT_EQ(big.GetRelationCount(kDestination, 3), 4) << "assigning an equal copy keeps it";
    small.Reset(0, 0);
    EXPECT_EQ(small.GetElementCount(kSource) + small.GetElementCount(kDestination), 0);
    // Clear drops the elements as well as their relations: the destination side goes from 9 to 0.
    big.Clear();
    EXPECT_EQ(big.GetElementCount(kDestination), 0);
}
