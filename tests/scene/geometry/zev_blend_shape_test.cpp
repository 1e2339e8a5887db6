/*
 * Checks the chain that runs from a shape through its channel and blend shape to the deformed
 * geometry. A channel holds target shapes and one full weight for each, and the two lists must
 * stay the same length and in the same order. Copying or cloning an object higher in the chain has
 * to bring new copies of the objects below it and leave the source's links alone. The helpers
 * build shapes and channels with predictable numbers, so that a test can recognise a copy by its
 * contents.
 */
#include "tests/scene/geometry/geometry_test_world.h"

#include "scene/core/zev_property_flags.h"
#include "scene/processing/zev_clone_manager.h"

#include <gtest/gtest.h>

#include <vector>

class BlendShapeTest : public GeometryTest {
protected:
    // Gives the shape two consecutive control point indices. The first one doubles as a mark by
    // which a copied shape can be matched to its source.
    ZevShape* Shape(const char* name, int firstIndex = 0)
    {
        ZevShape* shape = ZevShape::Create(manager, name);
        shape->AddControlPointIndex(firstIndex);
        shape->AddControlPointIndex(firstIndex + 1);
        return shape;
    }

    // Target i gets the full weight 10 * (i + 1) and starts at control point i, so three targets
    // have the weights 10, 20, 30 and the marks 0, 1, 2.
    ZevBlendShapeChannel* ChannelWithTargets(const char* name, int count)
    {
        ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(manager, name);
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(channel->AddTargetShape(Shape("target", i), 10.0 * (i + 1)));
        return channel;
    }

    // Copies the weights into a vector so that they can be compared as a whole. A channel without
    // targets returns a null pointer, which becomes an empty vector here.
    static std::vector<double> Weights(const ZevBlendShapeChannel* channel)
    {
        const double* weights = channel->GetTargetShapeFullWeights();
        return weights ? std::vector<double>(weights, weights + channel->GetFullWeightsCount())
                       : std::vector<double>();
    }
};

TEST_F(BlendShapeTest, NewChannelIsEmptyWithAnimatablePercent)
{
    ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(manager, "c");
    EXPECT_DOUBLE_EQ(channel->DeformPercent.Get(), 0.0);
    EXPECT_TRUE(channel->DeformPercent.GetFlag(ZevPropertyFlags::kAnimatable));
    EXPECT_EQ(channel->GetTargetShapeCount(), 0);
    EXPECT_EQ(channel->GetTargetShapeFullWeights(), nullptr);
    EXPECT_EQ(channel->GetSubDeformerType(), 2);
}

TEST_F(BlendShapeTest, TargetsKeepTheirFullWeightsInOrder)
{
    ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(manager, "c");
    ZevShape* a = Shape("A");
    ZevShape* b = Shape("B");
    EXPECT_TRUE(channel->AddTargetShape(a, 50.0));
    EXPECT_TRUE(channel->AddTargetShape(b, 100.0));
    EXPECT_EQ(channel->GetTargetShapeCount(), 2);
    EXPECT_EQ(Weights(channel), (std::vector<double>{50.0, 100.0}));
    EXPECT_EQ(channel->GetTargetShapeIndex(b), 1);
    EXPECT_EQ(a->GetBlendShapeChannel(), channel);

    ZevShape* stranger = Shape("C");
    // Removing a shape that is not a target returns null and must leave both lists untouched.
    EXPECT_EQ(channel->RemoveTargetShape(stranger), nullptr);
    // Removing the first target must also drop its weight 50. If the weight stayed, B would slide
    // to index 0 and be paired with 50 instead of 100.
    EXPECT_EQ(channel->RemoveTargetShape(a), a);
    EXPECT_EQ(channel->GetTargetShapeCount(), 1);
    EXPECT_EQ(channel->GetTargetShape(0), b);
    EXPECT_EQ(Weights(channel), (std::vector<double>{100.0}));
}

TEST_F(BlendShapeTest, NullTargetIsRefusedWithoutAWeight)
{
    ZevBlendShapeChannel* channel = ChannelWithTargets("c", 1);
    EXPECT_FALSE(channel->AddTargetShape(nullptr, 75.0));
    // A weight stored before the null check would make this 2 against 1 and shift the pairing of
    // later targets.
    EXPECT_EQ(channel->GetFullWeightsCount(), channel->GetTargetShapeCount());
}

TEST_F(BlendShapeTest, ChannelCopyReplacesTargetsWithCopies)
{
    ZevBlendShapeChannel* source = ChannelWithTargets("source", 3);
    source->DeformPercent.Set(42.0);
    // Two targets of its own, so the count of 3 below proves replacement; appending would give 5.
    ZevBlendShapeChannel* target = ChannelWithTargets("target", 2);
    target->Copy(*source);
    ASSERT_EQ(target->GetTargetShapeCount(), 3);
    EXPECT_EQ(Weights(target), (std::vector<double>{10.0, 20.0, 30.0}));
    EXPECT_DOUBLE_EQ(target->DeformPercent.Get(), 42.0);
    for (int i = 0; i < 3; ++i) {
        // Different pointers with the same mark show that the shapes were duplicated in order. Had
        // they been moved or shared, the source would lose its targets or its back links, which
        // the last two checks cover.
        EXPECT_NE(target->GetTargetShape(i), source->GetTargetShape(i));
        EXPECT_EQ(target->GetTargetShape(i)->GetControlPointIndices()[0], i);
        EXPECT_EQ(target->GetTargetShape(i)->GetBlendShapeChannel(), target);
    }
    EXPECT_EQ(source->GetTargetShapeCount(), 3);
    EXPECT_EQ(source->GetTargetShape(0)->GetBlendShapeChannel(), source);
}

TEST_F(BlendShapeTest, BlendShapeCopyAndCloneBringChannels)
{
    ZevBlendShape* source = ZevBlendShape::Create(manager, "source");
    ZevBlendShape* target = ZevBlendShape::Create(manager, "target");
    for (int i = 0; i < 4; ++i) {
        source->AddBlendShapeChannel(ChannelWithTargets("s", 1));
        // Both sides have four channels, so the channel count alone would not reveal a missing
        // copy. The targets differ, two here against one in the source, and the loop below looks
        // at those.
        target->AddBlendShapeChannel(ChannelWithTargets("t", 2));
    }
    target->Copy(*source);
    ASSERT_EQ(target->GetBlendShapeChannelCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(target->GetBlendShapeChannel(i)->GetTargetShapeCount(), 1);

    source->GetBlendShapeChannel(0)->DeformPercent.Set(30.0);
    ZevCloneManager::CloneSet set;
    // The set records which clone belongs to which source object. It holds the objects brought
    // along but not the blend shape itself, hence 8 and not 9.
    auto* clone = static_cast<ZevBlendShape*>(source->Clone(0, nullptr, &set));
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->GetBlendShapeChannelCount(), 4);
    ZevBlendShapeChannel* channelClone = clone->GetBlendShapeChannel(0);
    EXPECT_DOUBLE_EQ(channelClone->DeformPercent.Get(), 30.0);
    EXPECT_EQ(Weights(channelClone), (std::vector<double>{10.0}));
    // Four channels and their four shapes.
    EXPECT_EQ(set.size(), 8u);
    EXPECT_EQ(set.at(source->GetBlendShapeChannel(0)).mObjectClone, channelClone);
    EXPECT_EQ(set.at(source->GetBlendShapeChannel(0)->GetTargetShape(0)).mObjectClone,
              channelClone->GetTargetShape(0));
}

TEST_F(BlendShapeTest, GeometryLinkAndBaseGeometry)
{
    ZevBlendShape* blendShape = ZevBlendShape::Create(manager, "b");
    ZevBlendShapeChannel* channel = ChannelWithTargets("c", 1);
    ZevShape* shape = channel->GetTargetShape(0);
    EXPECT_EQ(shape->GetBaseGeometry(), nullptr);
    ASSERT_TRUE(channel->SetBlendShapeDeformer(blendShape));
    EXPECT_EQ(blendShape->GetBlendShapeChannel(0), channel);
    // The base geometry is found by walking shape, channel, blend shape, geometry. One missing
    // link is enough for null, and here the last one is still absent.
    EXPECT_EQ(shape->GetBaseGeometry(), nullptr);

    ZevMesh* mesh = ZevMesh::Create(manager, "m");
    EXPECT_TRUE(blendShape->SetGeometry(mesh));
    // Setting the same mesh again must not add a second connection, so the count below stays at 1.
    // Passing null removes the link.
    EXPECT_TRUE(blendShape->SetGeometry(mesh));
    EXPECT_EQ(blendShape->GetRootProperty().GetDstObjectCount(), 1);
    EXPECT_EQ(shape->GetBaseGeometry(), mesh);
    EXPECT_TRUE(blendShape->SetGeometry(nullptr));
    EXPECT_EQ(blendShape->GetGeometry(), nullptr);
}
