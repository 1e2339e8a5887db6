// Typed curve-node creation: names, transform kinds and the channel layout
// taken from the animated property.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/animation/zev_anim_curve_node.h"
#include "scene/core/zev_property_flags.h"
#include "scene/core/zev_vector.h"
#include "scene/model/zev_scene.h"

#include <cstring>
#include <string>
#include <vector>

using AnimCurveNodeTest = ManagerTest;

namespace {

// The names are returned in channel order, so comparing two lists checks the order as well. Each
// is copied into a std::string because the ZevString lives for one pass of the loop only.
std::vector<std::string> ChannelNames(const ZevAnimCurveNode& node)
{
    std::vector<std::string> names;
    for (unsigned int i = 0; i < node.GetChannelsCount(); ++i) {
        ZevString name = node.GetChannel(static_cast<int>(i)).GetName();
        names.emplace_back(name.Buffer());
    }
    return names;
}

} // namespace

TEST_F(AnimCurveNodeTest, TransformNamesMapToTheirShortForms)
{
    EXPECT_STREQ(ZevAnimCurveNode::MapTransformName("Lcl Translation"), "T");
    EXPECT_STREQ(ZevAnimCurveNode::MapTransformName("Lcl Rotation"), "R");
    EXPECT_STREQ(ZevAnimCurveNode::MapTransformName("Lcl Scaling"), "S");
    // Names outside the three transforms come back unchanged, and null comes back as null.
    EXPECT_STREQ(ZevAnimCurveNode::MapTransformName("Color"), "Color");
    EXPECT_EQ(ZevAnimCurveNode::MapTransformName(nullptr), nullptr);
}

TEST_F(AnimCurveNodeTest, ChannelsFollowTheValueTypeOfTheProperty)
{
    // One row gives the property's type and name, then what is expected of its curve node: the
    // name, the transform kind and the channel names in order.
    struct Case {
        ZevBuiltInDataType type;
        const char* name;
        const char* nodeName;
        int kind;
        std::vector<std::string> channels;
    };
    // The kind follows the name, not the value type: the Bool called T counts as a translation. A
    // type with a single value names its channel after the property, while the sixteen matrix
    // channels are numbered in hexadecimal, 0 to F. Lcl Quaternion is not shortened but still has
    // a kind of its own.
    const Case cases[] = {
        {ZevBuiltInDataType::Color, "Color", "Color", ZevAnimCurveNode::eOther, {"X", "Y", "Z"}},
        {ZevBuiltInDataType::LclRotation, "Lcl Rotation", "R", ZevAnimCurveNode::eRotation, {"X", "Y", "Z"}},
        {ZevBuiltInDataType::LclTranslation, "Lcl Translation", "T", ZevAnimCurveNode::eTranslation, {"X", "Y", "Z"}},
        {ZevBuiltInDataType::LclScaling, "Lcl Scaling", "S", ZevAnimCurveNode::eScaling, {"X", "Y", "Z"}},
        {ZevBuiltInDataType::Vector2, "Uv", "Uv", ZevAnimCurveNode::eOther, {"X", "Y"}},
        {ZevBuiltInDataType::ColorAndAlpha, "Tint", "Tint", ZevAnimCurveNode::eOther, {"X", "Y", "Z", "W"}},
        {ZevBuiltInDataType::Matrix, "M", "M", ZevAnimCurveNode::eOther,
         {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E", "F"}},
        {ZevBuiltInDataType::Bool, "Visible", "Visible", ZevAnimCurveNode::eOther, {"Visible"}},
        {ZevBuiltInDataType::LclQuaternion, "Lcl Quaternion", "Lcl Quaternion", ZevAnimCurveNode::eQuaternionRotation,
         {"X", "Y", "Z", "W"}},
        {ZevBuiltInDataType::Bool, "T", "T", ZevAnimCurveNode::eTranslation, {"T"}},
    };
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevObject* holder = ZevObject::Create(scene, "holder");
    for (const Case& c : cases) {
        ZevProperty property = ZevProperty::Create(holder, ZevGetBuiltInDataType(c.type), c.name);
        ZevAnimCurveNode* node = ZevAnimCurveNode::CreateTypedCurveNode(property, scene);
        // The property name is added to the message because one loop runs through all the rows.
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_STREQ(node->GetName(), c.nodeName);
        EXPECT_EQ(node->GetTransformKind(), c.kind) << c.name;
        EXPECT_EQ(ChannelNames(*node), c.channels) << c.name;
        EXPECT_EQ(node->GetDefaultChannelCount(), static_cast<int>(c.channels.size()));
        // The channel is animatable even though the test never sets that flag on the property.
        EXPECT_TRUE(node->GetChannel(0).GetFlag(ZevPropertyFlags::kAnimatable));
    }
}

TEST_F(AnimCurveNodeTest, ChannelsStartFromThePropertysCurrentValue)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevObject* holder = ZevObject::Create(scene, "holder");
    ZevProperty position = ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::LclTranslation),
                                               "Lcl Translation");
    // The value must be in place before the node is created, since the channels are filled from it
    // at that point.
    position.Set(ZevDouble3(1.0, -2.0, 3.5));
    ZevAnimCurveNode* node = ZevAnimCurveNode::CreateTypedCurveNode(position, scene);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetChannel(0).Get<double>(), 1.0);
    EXPECT_EQ(node->GetChannel(1).Get<double>(), -2.0);
    EXPECT_EQ(node->GetChannel(2).Get<double>(), 3.5);
    // A negative index means the first channel, so -4 gives the same 1.0 as 0. An index past the
    // end gives an invalid property instead.
    EXPECT_EQ(node->GetChannel(-4).Get<double>(), 1.0);
    EXPECT_FALSE(node->GetChannel(3).IsValid());

    ZevProperty flag = ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::Bool), "Visible");
    flag.Set(true);
    ZevAnimCurveNode* single = ZevAnimCurveNode::CreateTypedCurveNode(flag, scene);
    ASSERT_NE(single, nullptr);
    // The single channel keeps the property's own type, so it is read as bool, not as double.
    EXPECT_TRUE(single->GetChannel(0).Get<bool>());
    // Without a container to create the node in, the result is null.
    EXPECT_EQ(ZevAnimCurveNode::CreateTypedCurveNode(flag, nullptr), nullptr);
}
