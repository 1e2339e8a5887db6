/*
 * Checks the node attributes that give a node its role: null, marker, skeleton, optical reference
 * and generic node. Each test makes an attribute, changes its type or values, and reads back the
 * type name, type flags and properties. The marker and the skeleton get the closest look, because
 * their type decides which properties exist, which setters take effect and which values are saved.
 * For them the order of calls counts: the type has to be set before the values that depend on it.
 */
#include "node_test_world.h"

#include "scene/model/zev_marker.h"
#include "scene/model/zev_null.h"
#include "scene/model/zev_skeleton.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using RoleAttributeTest = NodeTest;

// Turns the list into a vector of strings so that one comparison covers the content, the count and
// the order of the flags.
std::vector<std::string> Flags(const ZevObject& object)
{
    std::vector<std::string> out;
    const ZevStringList flags = object.GetTypeFlags();
    for (int i = 0; i < flags.GetCount(); ++i)
        out.emplace_back(flags.GetStringAt(i));
    return out;
}

TEST_F(RoleAttributeTest, NullDefaultsAndCopy)
{
    ZevNull* null = Make<ZevNull>("null");
    EXPECT_EQ(null->GetAttributeType(), 1);
    EXPECT_EQ(null->Size.Get(), 100.0);
    EXPECT_EQ(null->Look.Get(), ZevNull::eCross);
    EXPECT_STREQ(null->Look.GetEnumValue(1), "Cross");
    EXPECT_EQ(Flags(*null), std::vector<std::string>{"Null"});

    ZevNull* source = Make<ZevNull>("source");
    source->Size.Set(5.0);
    source->Look.Set(0);
    // The target still has its defaults, size 100 and the cross look, so 5 and 0 can only have
    // come from the source.
    null->Copy(*source);
    EXPECT_EQ(null->Size.Get(), 5.0);
    EXPECT_EQ(null->Look.Get(), 0);
}

TEST_F(RoleAttributeTest, MarkerTypeBringsAndRemovesDynamicProperties)
{
    ZevMarker* marker = Make<ZevMarker>("marker");
    EXPECT_EQ(marker->GetType(), ZevMarker::eStandard);
    EXPECT_STREQ(marker->GetTypeName(), "Marker");
    EXPECT_EQ(marker->Look.GetEnumCount(), 10);

    marker->SetType(ZevMarker::eOptical);
    EXPECT_TRUE(marker->GetOcclusion().IsValid());
    EXPECT_TRUE(marker->GetOcclusion().GetFlag(ZevPropertyFlags::kAnimatable));
    EXPECT_STREQ(marker->GetOcclusion().GetPropertyDataType().GetName(), "Occlusion");
    EXPECT_FALSE(marker->GetIKPull().IsValid());

    // Changing type swaps the dynamic properties: Occlusion goes, and the four IK properties
    // arrive with the value 0.
    marker->SetType(ZevMarker::eEffectorIK);
    EXPECT_STREQ(marker->GetTypeName(), "IKEffector");
    EXPECT_FALSE(marker->GetOcclusion().IsValid());
    for (const ZevProperty& p : {marker->GetIKReachTranslation(), marker->GetIKReachRotation(), marker->GetIKPull(),
                                 marker->GetIKPullHips()}) {
        ASSERT_TRUE(p.IsValid());
        EXPECT_EQ(p.Get<double>(), 0.0);
    }

    // The standard type owns none of these properties, so going back to it removes the four IK
    // ones as well.
    marker->SetType(ZevMarker::eStandard);
    for (const ZevProperty& p : {marker->GetOcclusion(), marker->GetIKReachTranslation(),
                                 marker->GetIKReachRotation(), marker->GetIKPull(), marker->GetIKPullHips()})
        EXPECT_FALSE(p.IsValid());
}

TEST_F(RoleAttributeTest, MarkerValuesOnlyForTheOwningType)
{
    ZevMarker* marker = Make<ZevMarker>("marker");
    // A standard marker ignores this: the getter keeps answering 0 and no Occlusion property is
    // created as a side effect.
    marker->SetDefaultOcclusion(0.5);
    EXPECT_EQ(marker->GetDefaultOcclusion(), 0.0);
    EXPECT_FALSE(marker->GetOcclusion().IsValid());

    marker->SetType(ZevMarker::eOptical);
    marker->SetDefaultOcclusion(0.5);
    // Setting the type it already has must not remove and recreate the property, or the 0.5 would
    // be lost.
    marker->SetType(ZevMarker::eOptical);
    EXPECT_EQ(marker->GetDefaultOcclusion(), 0.5);
    // An optical marker has no IK pull, so the value is dropped in the same way as the occlusion
    // above.
    marker->SetDefaultIKPull(2.0);
    EXPECT_EQ(marker->GetDefaultIKPull(), 0.0);

    marker->SetDefaultColor(ZevColor(0.1, 0.2, 0.3, 0.4));
    // The alpha of 0.4 is not kept; the colour comes back with alpha 1.
    EXPECT_EQ(marker->GetDefaultColor(), ZevColor(0.1, 0.2, 0.3, 1.0));
    marker->Size.Set(3.0);
    // Reset restores the type, size and colour but, unlike SetType, leaves the dynamic properties.
    // A standard marker can therefore still have a valid Occlusion.
    marker->Reset();
    EXPECT_EQ(marker->Size.Get(), 100.0);
    EXPECT_EQ(marker->GetDefaultColor(), ZevColor(1.0, 0.0, 0.0, 1.0));
    EXPECT_EQ(marker->GetType(), ZevMarker::eStandard);
    EXPECT_TRUE(marker->GetOcclusion().IsValid()) << "reset keeps dynamic properties";
}

TEST_F(RoleAttributeTest, SkeletonColourIsSavedOnlyForLimbs)
{
    ZevSkeleton* skeleton = Make<ZevSkeleton>("bone");
    EXPECT_EQ(skeleton->GetAttributeType(), 3);
    EXPECT_TRUE(skeleton->LimbLength.GetFlag(ZevPropertyFlags::kHidden));
    EXPECT_FALSE(skeleton->GetSkeletonTypeIsSet());

    skeleton->SetSkeletonType(ZevSkeleton::eRoot);
    EXPECT_TRUE(skeleton->Color.GetFlag(ZevPropertyFlags::kNotSavable));
    // A root has no limb colour: the setter reports false and the getter keeps giving the default.
    EXPECT_FALSE(skeleton->SetLimbNodeColor(ZevColor(1.0, 0.0, 0.0)));
    EXPECT_EQ(skeleton->GetLimbNodeColor(), ZevSkeleton::GetLimbNodeColorDefaultValue());
    EXPECT_EQ(Flags(*skeleton), (std::vector<std::string>{"Null", "Skeleton", "Root"}));
    EXPECT_STREQ(skeleton->GetTypeName(), "Root");

    skeleton->SetSkeletonType(ZevSkeleton::eLimb);
    // The flag on Color follows the type, so becoming a limb makes the colour savable again.
    EXPECT_FALSE(skeleton->Color.GetFlag(ZevPropertyFlags::kNotSavable));
    EXPECT_EQ(Flags(*skeleton), std::vector<std::string>{"Skeleton"});

    skeleton->SetSkeletonType(ZevSkeleton::eLimbNode);
    EXPECT_TRUE(skeleton->SetLimbNodeColor(ZevColor(1.0, 0.0, 0.0, 0.2)));
    // As with the marker, the alpha passed in (0.2) is replaced by 1.
    EXPECT_EQ(skeleton->GetLimbNodeColor(), ZevColor(1.0, 0.0, 0.0, 1.0));
    EXPECT_TRUE(skeleton->GetLimbNodeColorIsSet());
}

TEST_F(RoleAttributeTest, SkeletonCopyTakesTypeLengthAndColour)
{
    ZevSkeleton* source = Make<ZevSkeleton>("source");
    // The type comes first because a root would refuse the colour set below.
    source->SetSkeletonType(ZevSkeleton::eLimb);
    source->LimbLength.Set(4.0);
    source->SetLimbNodeColor(ZevColor(0.0, 1.0, 0.0));
    ZevSkeleton* copy = Make<ZevSkeleton>("copy");
    copy->Copy(*source);
    EXPECT_EQ(copy->GetSkeletonType(), ZevSkeleton::eLimb);
    // The copy takes over the "is set" states too, not just the values, and its Color becomes
    // savable as fits a limb.
    EXPECT_TRUE(copy->GetSkeletonTypeIsSet());
    EXPECT_EQ(copy->LimbLength.Get(), 4.0);
    EXPECT_EQ(copy->GetLimbNodeColor(), ZevColor(0.0, 1.0, 0.0));
    EXPECT_TRUE(copy->GetLimbNodeColorIsSet());
    EXPECT_FALSE(copy->Color.GetFlag(ZevPropertyFlags::kNotSavable));

    copy->Reset();
    EXPECT_EQ(copy->GetSkeletonType(), ZevSkeleton::eRoot);
    EXPECT_EQ(copy->LimbLength.Get(), 1.0);
    EXPECT_FALSE(copy->GetLimbNodeColorIsSet());
}

TEST_F(RoleAttributeTest, SkeletonRootDependsOnTheParentsAttribute)
{
    ZevSkeleton* loose = Make<ZevSkeleton>("loose");
    // Without a node there is no hierarchy to be the root of, so the answer is false.
    EXPECT_FALSE(loose->IsSkeletonRoot());

    ZevNode* top = Node("top");
    ZevNode* child = Node("child");
    ASSERT_TRUE(top->AddChild(child));
    ZevSkeleton* topBone = Make<ZevSkeleton>("topBone");
    ZevSkeleton* childBone = Make<ZevSkeleton>("childBone");
    child->SetNodeAttribute(childBone);
    EXPECT_TRUE(childBone->IsSkeletonRoot()) << "the parent has no skeleton";
    // Only the parent changes, yet childBone stops being a root: the answer depends on the
    // parent's attribute at the time of the call and must not be remembered.
    top->SetNodeAttribute(topBone);
    EXPECT_TRUE(topBone->IsSkeletonRoot());
    EXPECT_FALSE(childBone->IsSkeletonRoot());
}

TEST_F(RoleAttributeTest, OpticalReferenceAndGenericNode)
{
    ZevOpticalReference* reference = Make<ZevOpticalReference>("reference");
    EXPECT_EQ(reference->GetAttributeType(), 11);
    EXPECT_EQ(Flags(*reference), std::vector<std::string>{"Marker"});
    ZevGenericNode* generic = ZevGenericNode::Create(manager, "generic");
    EXPECT_EQ(Flags(*generic), std::vector<std::string>{"GenericNode"});
}

} // namespace
