// The scene changes of a ZEV 6 write: what the file is kept from and given
// in older forms while the write runs, and a scene that equals the scene
// before once the write is over.

#include "tests/scene/formats/zev6/zev6_test_support.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_property_types.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cache.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"

#include <string>
#include <vector>

namespace {

// Checks that a ZEV 6 write changes the scene only while it runs. BuildScene sets up objects that
// the write has to hide, rename, copy or disconnect. One test compares a text snapshot of the
// scene before and after whole writes, with this helper listing the connected objects of a
// property. Another calls PreprocessScene and PostprocessScene directly, so that the changed state
// between them can be inspected for each version. The remaining tests cover the names given to
// unnamed objects and the test for leaf roll node names.
std::string Zev6PreprocessNames(const ZevProperty& property, bool sources)
{
    std::string text;
    const int count = sources ? property.GetSrcObjectCount() : property.GetDstObjectCount();
    for (int i = 0; i < count; ++i) {
        ZevObject* object = sources ? property.GetSrcObject(i) : property.GetDstObject(i);
        // A link without an object still leaves a mark, so the number and order of the links stay
        // visible in the text.
        text += std::string(" ") + (object ? object->GetName() : "?");
    }
    return text;
}

// Holds a scene whose parts the tests reach through the members below. BuildScene must run before
// those members or Animate are used, because Animate puts its keys on the layer created there.
class Zev6PreprocessTest : public Zev6Test {
protected:
    ZevNode* AddNode(const char* name, ZevNodeAttribute* attribute = nullptr)
    {
        ZevNode* node = SceneNode(name);
        if (attribute)
            node->SetNodeAttribute(attribute);
        return node;
    }

    // Sets one key per value at equal time steps from 0 and returns the curve. The last argument
    // of GetCurve asks for the curve to be created if the layer has none. For {20, 30} the result
    // is two keys, at times 0 and 46186158000. The number of values matters, since the tests later
    // tell curves apart by their key count.
    ZevAnimCurve* Animate(ZevProperty property, std::vector<float> values)
    {
        ZevAnimCurve* curve = property.GetCurve(layer, nullptr, nullptr, true);
        for (size_t i = 0; i < values.size(); ++i) {
            // The step is larger than 32 bits can hold, so the product is formed as a signed
            // 64-bit number.
            const int index = curve->KeyAdd(ZevTime(int64_t(i) * 46186158000LL));
            curve->KeySetValue(index, values[i]);
        }
        return curve;
    }

    // Builds the whole chain from the mesh through blend shape and channel to the target shape,
    // and returns the shape. While a write runs, the shape's name becomes a property on the mesh
    // holding the channel's percentage, so Smile on the face reads 40. The channel gets a name of
    // its own, such as SmileChannel, to keep it apart from the shape in the snapshot.
    ZevShape* Target(ZevMesh* mesh, const char* blendShapeName, const char* shapeName)
    {
        ZevShape* shape = ZevShape::Create(scene, shapeName);
        ZevBlendShape* blendShape = ZevBlendShape::Create(scene, blendShapeName);
        ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(scene, (std::string(shapeName) + "Channel").c_str());
        blendShape->AddBlendShapeChannel(channel);
        channel->AddTargetShape(shape);
        channel->DeformPercent.Set(40.0);
        mesh->AddDeformer(blendShape);
        return shape;
    }

    // A scene holding something for every change a ZEV 6 write makes.
    void BuildScene()
    {
        // Stack and layer come first because the Animate calls below need the layer.
        stack = ZevAnimStack::Create(scene, "Take 001");
        layer = ZevAnimLayer::Create(scene, "BaseLayer");
        stack->ConnectMember(layer);

        area = ZevLight::Create(scene, "area");
        // Reads as 0 while a write runs and must be 3 again afterwards.
        area->LightType.Set(3);
        area->InnerAngle.Set(20.0);
        // This light has no HotSpot property. During the write it gets one with the angle's value
        // 20 and animation on the same layer, and it must lose it again.
        Animate(area->InnerAngle, {20.0f, 30.0f});
        AddNode("areaNode", area);
        spot = ZevLight::Create(scene, "spot");
        // The opposite case: a HotSpot of the user's own, which shows the inner angle during the
        // write and must return to 77.
        UserProperty(spot, ZevBuiltInDataType::Number, "HotSpot").Set(77.0);
        AddNode("spotNode", spot);

        face = ZevMesh::Create(scene, "face");
        AddNode("faceNode", face);
        ZevShape* smile = Target(face, "faceMorph", "Smile");
        ZevBlendShapeChannel* channel = smile->GetBlendShapeChannel();
        // Two keys here against three on the body's own property further down, so the key count
        // tells which curve a property carries.
        Animate(channel->DeformPercent, {0.0f, 100.0f});
        body = ZevMesh::Create(scene, "body");
        AddNode("bodyNode", body);
        Target(body, "bodyMorph", "Frown");
        // The geometry had a property of the shape's name, animated.
        UserProperty(body, ZevBuiltInDataType::Number, "Frown", true).Set(3.0);
        // During the write the property shows the channel's 40; afterwards the value 3 and these
        // three keys must be back.
        Animate(body->FindProperty("Frown"), {1.0f, 2.0f, 3.0f});

        ZevMarker* marker = ZevMarker::Create(scene, "effector");
        marker->SetType(ZevMarker::eEffectorFK);
        // The name has the form IsLeafRollNodeName accepts, prefix included, so the node is kept
        // out of the file while the write runs.
        AddNode("rig:LeafLeftArmRoll2", marker);
        ZevCache* kept = ZevCache::Create(scene, "kept");
        // Already not savable before the write. Turning the flag on for every cache afterwards
        // would show up as a difference in the snapshot.
        kept->SetObjectFlags(ZevObject::eZevObjectSavable, false);
        ZevCache* used = ZevCache::Create(scene, "used");
        ZevCachedEffect* effect = ZevCachedEffect::Create(scene, "effect");
        effect->SetCache(used, 0);
        AddNode("effectNode", effect);

        character = scene->GetCharacter(scene->CreateCharacter("Rig"));
        ZevNode* target = AddNode("target");
        ZevNode* driver = AddNode("driver");
        position = ZevConstraintPosition::Create(scene, "position");
        // The link to the constrained object is cut while the write runs, so it must exist here
        // for its return to mean anything.
        position->SetConstrainedObject(target);
        position->AddConstraintSource(driver);

        ZevNode* holder = AddNode("holder");
        // A small number kind and a two-component vector, because older versions hide each of them
        // from a different point on.
        UserProperty(holder, ZevBuiltInDataType::UByte, "tiny").Set<uint8_t>(7);
        UserProperty(holder, ZevBuiltInDataType::Vector2, "uv");
        // Hidden before any write begins, so this flag has to stay set when the hidden properties
        // are shown again.
        scene->GetGlobalSettings()->CurrentTimeMarker.ModifyFlag(ZevPropertyFlags::kNotSavable, true);
    }

    // Every object's name and flags, every property's flags, value and
    // connections, and the links of every object.
    std::string Snapshot()
    {
        std::string text;
        // The text follows the order of the connections. Objects put back in another order
        // therefore count as a change, even if none is missing.
        const ZevProperty& root = scene->GetRootProperty();
        for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
            ZevObject* object = root.GetSrcObject(i);
            text += std::string(object->GetName()) + " flags " + std::to_string(object->GetAllObjectFlags()) +
                    " <" + Zev6PreprocessNames(object->GetRootProperty(), true) + " >" +
                    Zev6PreprocessNames(object->GetRootProperty(), false) + "\n";
            for (ZevProperty property = object->GetFirstProperty(); property.IsValid();
                 property = object->GetNextProperty(property)) {
                text += "  " + std::string(property.GetHierarchicalName().Buffer()) + " " +
                        std::to_string(property.GetFlags());
                const int type = property.GetPropertyDataType().GetType();
                // Only these three types are printed with their value. Properties of other types
                // are compared by name, flags and connections.
                if (type == eZevTypeDouble || type == eZevTypeInteger || type == eZevTypeEnum)
                    text += " = " + std::to_string(property.Get<double>());
                text += " <" + Zev6PreprocessNames(property, true) + " >" + Zev6PreprocessNames(property, false) + "\n";
            }
            if (ZevAnimCurve* curve = ZevAnimCurve::Cast(object)) {
                for (int k = 0; k < curve->KeyGetCount(); ++k)
                    text += "  key " + std::to_string(curve->KeyGetValue(k)) + "\n";
            }
            // The character's version is taken from its own getter, since the property loop above
            // does not ask for it.
            if (ZevCharacter* rig = ZevCharacter::Cast(object))
                text += "  version " + std::to_string(rig->GetVersion()) + "\n";
        }
        return text;
    }

    // These are set by BuildScene and are null until then. They let a test look at an object
    // directly, whatever name or flag a write gives it.
    ZevAnimStack* stack = nullptr;
    ZevAnimLayer* layer = nullptr;
    ZevLight* area = nullptr;
    ZevLight* spot = nullptr;
    ZevMesh* face = nullptr;
    ZevMesh* body = nullptr;
    ZevCharacter* character = nullptr;
    ZevConstraintPosition* position = nullptr;
};

TEST_F(Zev6PreprocessTest, EveryVersionGivesTheSceneBackUnchanged)
{
    BuildScene();
    // The names a write gives stay; a first write settles them.
    ASSERT_EQ(WriteFile(scene, "first.zev"), "");
    // Taken after the first write, so the names settled there count as the starting state.
    const std::string before = Snapshot();
    // Eight writes run one after the other on the same scene and are all compared with the one
    // snapshot. Something left behind by one version would also show in the passes after it.
    for (const char* version : {"ZEV201000", "ZEV200900", "ZEV200611", "ZEV200900v7"}) {
        for (int form : {0, 1}) {
            ASSERT_EQ(WriteFile(scene, "again.zev", version, form), "") << version;
            EXPECT_EQ(Snapshot(), before) << version << " " << form;
        }
    }
}

TEST_F(Zev6PreprocessTest, WhatTheWriteSeesByVersion)
{
    // What differs between versions. Changes expected in every version are checked below without a
    // column here.
    struct Case {
        const char* version;
        bool smallNumbersHidden;
        bool vector2Hidden;
        bool spotAnglesHidden;
    };
    // The older the version, the more is hidden: ZEV200900 hides the small number kinds, and
    // ZEV200611 hides two-component vectors as well. ZEV200900v7 hides none of the three groups,
    // so the suffix matters and not just the year.
    const Case cases[] = {
        {"ZEV201000", false, false, true},
        {"ZEV200900", true, false, true},
        {"ZEV200611", true, true, true},
        {"ZEV200900v7", false, false, false},
    };
    BuildScene();
    ZevNode* holder = scene->GetRootNode()->FindChild("holder");
    ASSERT_NE(holder, nullptr);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.version);
        // Each case gets a fresh writer, and no file is created. Only the scene changes run, which
        // leaves the scene open to inspection in between.
        Zev6FileWriter writer(*manager, nullptr, 0, writeStatus);
        writer.SetIOSettings(settings);
        writer.SetFileExportVersion(ZevString(test.version));
        ASSERT_TRUE(writer.PreprocessScene(*scene));
        // A property that does not exist counts as not hidden, so a true result means that it is
        // there and carries the flag.
        const auto hidden = [](const ZevProperty& property) {
            return property.IsValid() && property.GetFlag(ZevPropertyFlags::kNotSavable);
        };
        EXPECT_EQ(hidden(holder->FindProperty("tiny")), test.smallNumbersHidden);
        EXPECT_EQ(hidden(holder->FindProperty("uv")), test.vector2Hidden);
        EXPECT_EQ(hidden(area->InnerAngle), test.spotAnglesHidden);
        // This property and TimeMarker are hidden in the same versions as the spot angles, so they
        // share that column.
        EXPECT_EQ(hidden(holder->FindProperty("Visibility Inheritance")), test.spotAnglesHidden);
        EXPECT_EQ(hidden(scene->GetGlobalSettings()->FindProperty("TimeMarker")), test.spotAnglesHidden);
        EXPECT_TRUE(hidden(character->FindProperty("LeafLeftUpLegRoll1")));
        EXPECT_EQ(area->LightType.Get(), 0);
        const ZevProperty hotSpot = area->FindProperty("HotSpot");
        ASSERT_TRUE(hotSpot.IsValid());
        // Comes from the inner angle of 20 set in BuildScene.
        EXPECT_EQ(hotSpot.Get<double>(), 20.0);
        EXPECT_TRUE(ZevProperty(hotSpot).IsAnimated(layer));
        // The user's 77 has given way to the light's own inner angle.
        EXPECT_EQ(spot->FindProperty("HotSpot").Get<double>(), spot->InnerAngle.Get());
        const ZevProperty smile = face->FindProperty("Smile");
        ASSERT_TRUE(smile.IsValid());
        EXPECT_EQ(smile.Get<double>(), 40.0);
        ZevAnimCurve* smileCurve = ZevProperty(smile).GetCurve(layer, nullptr, nullptr, false);
        ASSERT_NE(smileCurve, nullptr);
        // Two keys, as on the Smile channel, so the channel's animation came along with its value.
        EXPECT_EQ(smileCurve->KeyGetCount(), 2);
        // The body already had a property of this name with the value 3; it now shows the
        // channel's 40.
        EXPECT_EQ(body->FindProperty("Frown").Get<double>(), 40.0);
        // The stack, the blend shape and the leaf roll node stay in the scene and only lose the
        // savable flag.
        EXPECT_FALSE(stack->GetObjectFlags(ZevObject::eZevObjectSavable));
        EXPECT_FALSE(face->GetDeformer(0)->GetObjectFlags(ZevObject::eZevObjectSavable));
        EXPECT_FALSE(scene->GetRootNode()->FindChild("rig:LeafLeftArmRoll2")->GetObjectFlags(ZevObject::eZevObjectSavable));
        EXPECT_EQ(position->GetConstrainedObject(), nullptr);
        // Must run on the same writer and before the next case starts. Otherwise the next
        // PreprocessScene would begin with a scene that is already changed.
        ASSERT_TRUE(writer.PostprocessScene(*scene));

        EXPECT_FALSE(hidden(holder->FindProperty("tiny")));
        EXPECT_FALSE(hidden(area->InnerAngle));
        // It was hidden before the write, so it must not be shown along with the others.
        EXPECT_TRUE(hidden(scene->GetGlobalSettings()->CurrentTimeMarker));
        EXPECT_EQ(area->LightType.Get(), 3);
        // A property the write added is removed again, while one it found, as on the spot light
        // below, gets its old value back.
        EXPECT_FALSE(area->FindProperty("HotSpot").IsValid());
        EXPECT_EQ(spot->FindProperty("HotSpot").Get<double>(), 77.0);
        EXPECT_FALSE(face->FindProperty("Smile").IsValid());
        EXPECT_EQ(body->FindProperty("Frown").Get<double>(), 3.0);
        // Three keys mean the body's own curve is back and not the channel's curve of two.
        EXPECT_EQ(ZevProperty(body->FindProperty("Frown")).GetCurve(layer, nullptr, nullptr, false)->KeyGetCount(), 3);
        EXPECT_TRUE(stack->GetObjectFlags(ZevObject::eZevObjectSavable));
        EXPECT_NE(position->GetConstrainedObject(), nullptr);
    }
}

TEST_F(Zev6PreprocessTest, UnnamedObjectsKeepTheNamesTheWriteGave)
{
    // Two unnamed attributes: this one sits on a node that can lend its name, the marker below has
    // no node.
    ZevMesh* mesh = ZevMesh::Create(scene, "");
    AddNode("hull", mesh);
    ZevMarker* lonely = ZevMarker::Create(scene, "");
    ASSERT_EQ(WriteFile(scene, "names.zev"), "");
    // Named after its node, then set apart from it by the file's encoding.
    EXPECT_EQ(std::string(mesh->GetName()).rfind("hull", 0), 0u);
    // Searching backwards from position 0 can only match at the start, so this tests a prefix and
    // leaves the rest of the name open.
    EXPECT_EQ(std::string(lonely->GetName()).rfind("NodeAttribute ", 0), 0u);
}

TEST_F(Zev6PreprocessTest, LeafRollNodeNames)
{
    // The part before the colon is required: the same name without it is refused two lines below.
    EXPECT_TRUE(Zev6FileWriter::IsLeafRollNodeName("rig:LeafLeftUpLegRoll1"));
    // Several prefixes and further text after the number are both accepted.
    EXPECT_TRUE(Zev6FileWriter::IsLeafRollNodeName("a:b:LeafRightForeArmRoll5_end"));
    EXPECT_FALSE(Zev6FileWriter::IsLeafRollNodeName("LeafLeftUpLegRoll1"));
    // The number 5 is accepted above and 6 is not.
    EXPECT_FALSE(Zev6FileWriter::IsLeafRollNodeName("rig:LeafLeftUpLegRoll6"));
    // Null is a permitted argument and simply gives false.
    EXPECT_FALSE(Zev6FileWriter::IsLeafRollNodeName(nullptr));
}

} // namespace
