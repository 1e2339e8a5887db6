// Blend shapes written to the oldest version: the channels' weights travel
// on their geometry under the target shapes' names, come back onto the
// channels when read, and the written scene is given back as it was.

#include "support/scene_samples/zev7_converter_scene.h"
#include "tests/scene/formats/zev7/zev7_round_trip_support.h"

#include "scene/animation/zev_anim_curve_node.h"

namespace {

class Zev7BlendShapeConversionTest : public Zev7RoundTripTest {
protected:
    // A quad under "quad" with the blend shape "morph": channel "lift"
    // (weight 30, animated by three keys in the first stack's layer) and
    // channel "sink" (weight 60), each with one target named
    // "morph.<channel>" as the older files name them.
    void BuildMorphedQuad()
    {
        ZevNode* holder = Zev7ConverterAddNode(scene, scene->GetRootNode(), "quad");
        mesh = Zev7BuildQuad(scene, "quadMesh");
        holder->SetNodeAttribute(mesh);
        ZevBlendShape* morph = ZevBlendShape::Create(scene, "morph");
        mesh->AddDeformer(morph);
        for (const char* name : {"lift", "sink"}) {
            ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(scene, name);
            morph->AddBlendShapeChannel(channel);
            ZevShape* shape = ZevShape::Create(scene, (std::string("morph.") + name).c_str());
            shape->InitControlPoints(mesh->GetControlPointsCount());
            for (int i = 0; i < mesh->GetControlPointsCount(); ++i)
                shape->SetControlPointAt(mesh->GetControlPointAt(i), i);
            shape->SetControlPointAt(ZevVector4(1.0, 1.0, name[0] == 'l' ? 0.5 : -0.5, 0.0), 3);
            channel->AddTargetShape(shape);
        }
        lift = morph->GetBlendShapeChannel(0);
        lift->DeformPercent.Set(30.0);
        morph->GetBlendShapeChannel(1)->DeformPercent.Set(60.0);
        layer = Zev7AddStack(scene, "Take");
        Key(ZevProperty(lift->DeformPercent).GetCurve(layer, "DeformPercent", nullptr, true), {10.0f, 80.0f, 40.0f});
    }

    static void Key(ZevAnimCurve* curve, std::initializer_list<float> values)
    {
        curve->KeyModifyBegin();
        int second = 0;
        for (float value : values) {
            const ZevTime time(ZevTime::kTicksPerSecond * second++);
            curve->KeySet(curve->KeyAdd(time), time, value, KFCurveKeyFlag::Linear, KFCurveKeyFlag::TangeantAuto, 0.0f,
                          0.0f, 0, 0.3333f, 0.3333f, 0.0f, 0.0f);
        }
        curve->KeyModifyEnd();
    }

    // The key values of the property's first curve in the scene's first
    // layer; empty without one.
    static std::vector<float> KeysOf(ZevScene* in, ZevProperty property)
    {
        std::vector<float> values;
        ZevAnimStack* stack = in->GetSrcObject<ZevAnimStack>(0);
        ZevAnimLayer* first = stack ? stack->GetSrcObject<ZevAnimLayer>(0) : nullptr;
        ZevAnimCurveNode* node = first ? property.GetCurveNode(first, false) : nullptr;
        ZevAnimCurve* curve = node ? node->GetCurve(0) : nullptr;
        for (int k = 0; curve && k < curve->KeyGetCount(); ++k)
            values.push_back(curve->KeyGetValue(k));
        return values;
    }

    // Every object with its savable flag; the geometry's number properties
    // and channel weights with their values; every curve node with the
    // property it drives and its curves' keys.
    std::string Snapshot()
    {
        std::string text;
        const ZevProperty& root = scene->GetRootProperty();
        for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
            ZevObject* object = root.GetSrcObject(i);
            text += std::string(object->GetName()) + (object->GetObjectFlags(ZevObject::eZevObjectSavable) ? "+" : "-");
            if (ZevGeometry::Cast(object)) {
                for (ZevProperty property = object->GetFirstProperty(); property.IsValid();
                     property = object->GetNextProperty(property)) {
                    if (property.GetPropertyDataType().GetType() == eZevTypeDouble)
                        text += " " + std::string(property.GetName().Buffer()) + "=" +
                                std::to_string(property.Get<double>());
                }
            }
            if (ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Cast(object))
                text += " percent " + std::to_string(channel->DeformPercent.Get());
            if (ZevAnimCurveNode* node = ZevAnimCurveNode::Cast(object)) {
                const ZevProperty driven = node->GetDstProperty(0);
                text += " drives " + std::string(driven.IsValid() ? driven.GetName().Buffer() : "-");
                for (int k = 0; k < node->GetCurveCount(0); ++k) {
                    ZevAnimCurve* curve = node->GetCurve(0, unsigned(k));
                    text += " curve " + std::string(curve->GetName()) + ":";
                    for (int key = 0; key < curve->KeyGetCount(); ++key)
                        text += " " + std::to_string(curve->KeyGetValue(key));
                }
            }
            text += "\n";
        }
        return text;
    }

    ZevMesh* mesh = nullptr;
    ZevBlendShapeChannel* lift = nullptr;
    ZevAnimLayer* layer = nullptr;
};

TEST_F(Zev7BlendShapeConversionTest, OldestVersionRoundTripKeepsOneBlendShapeWithItsWeights)
{
    BuildMorphedQuad();
    const std::string before = Snapshot();
    for (int form : {0, 1}) {
        SCOPED_TRACE("form " + std::to_string(form));
        const std::string path = (scratch / ("morph" + std::to_string(form) + ".zev")).string();
        ASSERT_EQ(WriteScene(scene, path, "ZEV201100", form), "");
        EXPECT_EQ(Snapshot(), before);
        ZevScene* read = ReadScene(path);
        ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
        EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*scene, *read)), "");
        auto* readMesh = ZevMesh::Cast(read->GetRootNode()->GetChild(0)->GetNodeAttribute());
        ASSERT_NE(readMesh, nullptr);
        ASSERT_EQ(readMesh->GetDeformerCount(ZevDeformer::eBlendShape), 1);
        auto* morph = static_cast<ZevBlendShape*>(readMesh->GetDeformer(0, ZevDeformer::eBlendShape));
        ASSERT_EQ(morph->GetBlendShapeChannelCount(), 2);
        EXPECT_EQ(KeysOf(read, morph->GetBlendShapeChannel(0)->DeformPercent), (std::vector<float>{10, 80, 40}));
        EXPECT_TRUE(KeysOf(read, morph->GetBlendShapeChannel(1)->DeformPercent).empty());
        // The weights' carriers are gone once read.
        EXPECT_FALSE(readMesh->FindProperty("morph.lift").IsValid());
        read->Destroy();
    }
}

TEST_F(Zev7BlendShapeConversionTest, FileCarriesTheWeightsOnTheGeometryOnly)
{
    BuildMorphedQuad();
    const std::string path = (scratch / "morph.zev").string();
    ASSERT_EQ(WriteScene(scene, path, "ZEV201100", 0), "");
    const std::string text = test_support::ReadFileBytes(path);
    const size_t geometry = text.find("\"Geometry::quadMesh\"");
    ASSERT_NE(geometry, std::string::npos);
    const std::string record = text.substr(geometry, text.find("\n\t}", geometry) - geometry);
    EXPECT_NE(record.find("\"morph.lift\", \"Number\", \"\", \"A+\",30"), std::string::npos) << record;
    EXPECT_NE(record.find("\"morph.sink\", \"Number\", \"\", \"A\",60"), std::string::npos) << record;
    EXPECT_EQ(text.find("DeformPercent"), std::string::npos);
    EXPECT_EQ(text.find("\"BlendShape\""), std::string::npos);
    // One curve node and one curve: the moved weight's.
    EXPECT_NE(text.find("AnimCurveNode::morph.lift"), std::string::npos) << text;
    const size_t curve = text.find("AnimationCurve: ");
    ASSERT_NE(curve, std::string::npos);
    EXPECT_EQ(text.find("AnimationCurve: ", curve + 1), std::string::npos);
}

// A geometry that already owns a number named like a target, animated in
// the same layer: the write overwrites value and keys, and both are back
// afterwards; the file holds the channel's weight and keys.
TEST_F(Zev7BlendShapeConversionTest, ExistingShapeNamedPropertyGetsItsValueAndCurveBack)
{
    BuildMorphedQuad();
    ZevProperty own = ZevProperty::Create(mesh, ZevGetBuiltInDataType(ZevBuiltInDataType::Number), "morph.lift", "",
                                          false);
    own.ModifyFlag(ZevPropertyFlags::kAnimatable, true);
    own.Set(5.0);
    Key(own.GetCurve(layer, "morph.lift", nullptr, true), {1.0f, 2.0f});
    const std::string before = Snapshot();
    const std::string path = (scratch / "owned.zev").string();
    ASSERT_EQ(WriteScene(scene, path, "ZEV201100"), "");
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(KeysOf(scene, own), (std::vector<float>{1, 2}));
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    auto* readMesh = ZevMesh::Cast(read->GetRootNode()->GetChild(0)->GetNodeAttribute());
    ASSERT_NE(readMesh, nullptr);
    auto* morph = static_cast<ZevBlendShape*>(readMesh->GetDeformer(0, ZevDeformer::eBlendShape));
    ASSERT_NE(morph, nullptr);
    EXPECT_EQ(morph->GetBlendShapeChannel(0)->DeformPercent.Get(), 30.0);
    EXPECT_EQ(KeysOf(read, morph->GetBlendShapeChannel(0)->DeformPercent), (std::vector<float>{10, 80, 40}));
    read->Destroy();
}

// Two channels whose first targets share a name: the later weight is the
// one written, and the scene still comes back whole.
TEST_F(Zev7BlendShapeConversionTest, ChannelsSharingATargetNameAreGivenBackInTurn)
{
    BuildMorphedQuad();
    ZevBlendShapeChannel* sink = ZevBlendShapeChannel::Cast(scene->GetRootProperty().FindSrcObject("sink"));
    ASSERT_NE(sink, nullptr);
    sink->GetTargetShape(0)->SetName("morph.lift");
    Key(ZevProperty(sink->DeformPercent).GetCurve(layer, "DeformPercent", nullptr, true), {7.0f, 8.0f});
    const std::string before = Snapshot();
    const std::string path = (scratch / "shared.zev").string();
    ASSERT_EQ(WriteScene(scene, path, "ZEV201100", 0), "");
    EXPECT_EQ(Snapshot(), before);
    const std::string text = test_support::ReadFileBytes(path);
    EXPECT_NE(text.find("\"morph.lift\", \"Number\", \"\", \"A+\",60"), std::string::npos);
    const size_t curve = text.find("AnimationCurve: ");
    ASSERT_NE(curve, std::string::npos);
    EXPECT_EQ(text.find("AnimationCurve: ", curve + 1), std::string::npos);
}

} // namespace
