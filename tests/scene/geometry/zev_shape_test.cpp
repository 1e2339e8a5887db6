/*
 * Exercises blend shape targets and geometry weighted maps: the index list of a shape, its link to
 * a single channel, and the mapping a weighted map stores. Copy and Clone are followed separately
 * because they treat the channel differently: a copy joins it and a clone does not. For the
 * weighted map, the direction of a connection decides which mesh is the source and which the
 * destination.
 */
#include "tests/scene/geometry/geometry_test_world.h"

#include "scene/geometry/zev_geometry_weighted_map.h"
#include "scene/processing/zev_clone_manager.h"
#include "scene/processing/zev_weighted_mapping.h"

#include <gtest/gtest.h>

using ShapeTest = GeometryTest;

TEST_F(ShapeTest, IndicesIgnoreNegativesAndResizeExactly)
{
    ZevShape* shape = ZevShape::Create(manager, "s");
    EXPECT_EQ(shape->GetControlPointIndices(), nullptr);
    shape->AddControlPointIndex(4);
    shape->AddControlPointIndex(-1);
    EXPECT_EQ(shape->GetControlPointIndicesCount(), 1);
    // Growing keeps what is there and fills the rest with zeros: {4} becomes {4, 0, 0}.
    shape->SetControlPointIndicesCount(3);
    EXPECT_EQ(shape->GetControlPointIndices()[0], 4);
    EXPECT_EQ(shape->GetControlPointIndices()[2], 0);
    // At size zero the getter returns null again, as on a new shape, so callers must check the
    // count or the pointer before indexing.
    shape->SetControlPointIndicesCount(0);
    EXPECT_EQ(shape->GetControlPointIndices(), nullptr);
    EXPECT_EQ(shape->GetAttributeType(), 17);
    EXPECT_STREQ(shape->GetTypeFlags().GetStringAt(0), "Shape");
}

TEST_F(ShapeTest, ChannelIsReplacedNotAdded)
{
    ZevShape* shape = ZevShape::Create(manager, "s");
    ZevBlendShapeChannel* first = ZevBlendShapeChannel::Create(manager, "a");
    ZevBlendShapeChannel* second = ZevBlendShapeChannel::Create(manager, "b");
    EXPECT_TRUE(shape->SetBlendShapeChannel(first));
    // Setting the channel it already has succeeds and must not add a second connection, which the
    // destination count at the end confirms.
    EXPECT_TRUE(shape->SetBlendShapeChannel(first));
    EXPECT_TRUE(shape->SetBlendShapeChannel(second));
    EXPECT_EQ(shape->GetBlendShapeChannel(), second);
    // Replacing also detaches the old side: the first channel no longer lists the shape.
    EXPECT_EQ(first->GetTargetShapeCount(), 0);
    EXPECT_EQ(shape->GetRootProperty().GetDstObjectCount(), 1);
}

TEST_F(ShapeTest, CopyJoinsTheChannelCloneDoesNot)
{
    ZevShape* shape = ZevShape::Create(manager, "s");
    shape->InitControlPoints(2);
    shape->SetControlPointAt(ZevVector4(1, 2, 3, 1), 1);
    shape->AddControlPointIndex(5);
    shape->AddControlPointIndex(9);
    ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(manager, "c");
    channel->AddTargetShape(shape, 100.0);

    ZevShape* copy = ZevShape::Create(manager, "copy");
    // This index must vanish. Copy replaces the list with {5, 9} and does not append to get {1, 5,
    // 9}.
    copy->AddControlPointIndex(1);
    copy->Copy(*shape);
    ASSERT_EQ(copy->GetControlPointIndicesCount(), 2);
    EXPECT_EQ(copy->GetControlPointIndices()[1], 9);
    EXPECT_DOUBLE_EQ(copy->GetControlPointAt(1)[2], 3.0);
    EXPECT_EQ(copy->GetBlendShapeChannel(), channel);

    ZevCloneManager::CloneSet set;
    auto* clone = static_cast<ZevShape*>(shape->Clone(0, nullptr, &set));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetBlendShapeChannel(), nullptr);
    EXPECT_EQ(clone->GetControlPointIndicesCount(), 2);
    // The set maps the original to its clone, so code holding the set can find the new shape from
    // the old one.
    EXPECT_EQ(set.at(shape).mObjectClone, clone);
}

TEST_F(ShapeTest, WeightedMapKeepsAPrivateCopy)
{
    ZevGeometryWeightedMap* map = ZevGeometryWeightedMap::Create(manager, "map");
    map->SetValues(nullptr);
    EXPECT_EQ(map->GetValues(), nullptr);

    ZevWeightedMapping mapping(2, 1);
    mapping.Add(1, 0, 0.25);
    map->SetValues(&mapping);
    // Added after the hand-over. The stored mapping must still show one relation of weight 0.25,
    // which holds only if SetValues duplicated its argument.
    mapping.Add(1, 0, 0.75);
    const ZevWeightedMapping* stored = map->GetValues();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetElementCount(ZevWeightedMapping::eSource), 2);
    ASSERT_EQ(stored->GetRelationCount(ZevWeightedMapping::eSource, 1), 1);
    // The same relation seen from the other end: destination 0 has it as its first relation.
    EXPECT_DOUBLE_EQ(stored->GetRelation(ZevWeightedMapping::eDestination, 0, 0).mWeight, 0.25);

    ZevGeometryWeightedMap* copy = ZevGeometryWeightedMap::Create(manager, "copy");
    copy->Copy(*map);
    ASSERT_NE(copy->GetValues(), nullptr);
    EXPECT_NE(copy->GetValues(), map->GetValues());
    // Asked from source 1, the index names the partner on the destination side, which is 0.
    EXPECT_EQ(copy->GetValues()->GetRelation(ZevWeightedMapping::eSource, 1, 0).mIndex, 0);

    ZevMesh* from = ZevMesh::Create(manager, "from");
    ZevMesh* to = ZevMesh::Create(manager, "to");
    map->GetRootProperty().ConnectSrcObject(from);
    map->GetRootProperty().ConnectDstObject(to);
    EXPECT_EQ(map->GetSourceGeometry(), from);
    EXPECT_EQ(map->GetDestinationGeometry(), to);
    // The destination mesh finds the map through the connection made above, with no separate
    // setter.
    EXPECT_EQ(to->GetSourceGeometryWeightedMap(), map);
}
