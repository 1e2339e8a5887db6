// The fix-ups after a read that work on what the records left: boundaries'
// outer flags, an old weight property named like a shape, and the alphas
// on layered textures' textures. The records are read from a hand-made
// file into objects connected as the read driver connects them.

#include "tests/scene/formats/zev6/zev6_test_support.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_boundary.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_texture.h"
#include "scene/geometry/zev_trim_nurbs_surface.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// One "Property" record of a "Properties60" block.
struct Zev6FixupProperty {
    const char* name;
    const char* typeName;
    const char* flags;
    double value;
};

// An object record of the hand-made file and the object its block is read
// into.
struct Zev6FixupRecord {
    ZevObject* object;
    std::vector<Zev6FixupProperty> properties;
};

void Zev6WriteFixupRecord(ZevFieldFile& file, const Zev6FixupRecord& record)
{
    file.FieldWriteBegin("Object");
    file.FieldWriteString((std::string("Object::") + record.object->GetName()).c_str());
    file.FieldWriteBlockBegin();
    file.FieldWriteBegin("Properties60");
    file.FieldWriteBlockBegin();
    for (const Zev6FixupProperty& property : record.properties) {
        file.FieldWriteBegin("Property");
        file.FieldWriteString(property.name);
        file.FieldWriteString(property.typeName);
        file.FieldWriteString(property.flags);
        if (std::string(property.typeName) == "bool")
            file.FieldWriteInt(property.value != 0.0 ? 1 : 0);
        else
            file.FieldWriteDouble(property.value);
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

} // namespace

class Zev6ReaderFixupsTest : public Zev6Test {
protected:
    // Writes the records into a version 6100 file of the given form, then
    // reads every record's property block into its object.
    void ReadRecords(const std::vector<Zev6FixupRecord>& records, bool binary)
    {
        const std::string name = binary ? "fixups_binary.zev" : "fixups_ascii.zev";
        {
            ZevStreamFieldFile file(false, &writeStatus);
            ASSERT_TRUE(CreateFieldFile(file, name, binary));
            file.FieldWriteBegin("Objects");
            file.FieldWriteBlockBegin();
            for (const Zev6FixupRecord& record : records)
                Zev6WriteFixupRecord(file, record);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
            file.CloseSection();
            ASSERT_TRUE(file.Close());
        }
        auto file = OpenWritten(name);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(Zev6EnterField(*file, "Objects"));
        ASSERT_EQ(file->FieldGetInstanceCount("Object"), static_cast<int>(records.size()));
        for (const Zev6FixupRecord& record : records) {
            ASSERT_TRUE(Zev6EnterField(*file, "Object"));
            reader->ReadProperties(record.object, *file, true);
            Zev6LeaveField(*file);
        }
        Zev6LeaveField(*file);
        EXPECT_FALSE(readStatus.IsError()) << readStatus.GetErrorText();
    }

    void SetUp() override
    {
        Zev6Test::SetUp();
        reader = std::make_unique<Zev6FileReader>(*manager, nullptr, 0, readStatus);
    }

    void TearDown() override
    {
        reader.reset();
        Zev6Test::TearDown();
    }

    std::unique_ptr<Zev6FileReader> reader;
};

// The first boundary always starts a region (and becomes an outer one);
// the others join the region before them unless they are outer ones.
TEST_F(Zev6ReaderFixupsTest, TrimmedSurfacesRegroupTheirBoundariesByTheFlagsRead)
{
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "ASCII");
        ZevTrimNurbsSurface* trim = ZevTrimNurbsSurface::Create(scene, "trim");
        std::vector<Zev6FixupRecord> records;
        for (const auto& [name, outer] : {std::pair<const char*, bool>{"edgeA", false}, {"edgeB", false},
                                          {"edgeC", true}, {"edgeD", false}}) {
            ZevBoundary* boundary = ZevBoundary::Create(scene, name);
            // The opposite of what the file says, so the read is what counts.
            boundary->OuterBoundary.Set(!outer);
            trim->GetRootProperty().ConnectSrcObject(boundary);
            records.push_back({boundary, {{"OuterBoundary", "bool", "", outer ? 1.0 : 0.0}}});
        }
        ReadRecords(records, binary);
        EXPECT_EQ(trim->GetTrimRegionCount(), 0);

        reader->RebuildTrimSurfaceRegions(scene);

        ASSERT_EQ(trim->GetTrimRegionCount(), 2);
        EXPECT_EQ(trim->GetBoundaryCount(0), 2);
        EXPECT_EQ(trim->GetBoundaryCount(1), 2);
        EXPECT_TRUE(ZevBoundary::Cast(records[0].object)->OuterBoundary.Get());
        EXPECT_FALSE(ZevBoundary::Cast(records[1].object)->OuterBoundary.Get());
        EXPECT_EQ(trim->GetBoundary(0, 1), records[2].object);
        trim->Destroy();
    }
}

// Older writers kept a channel's weight in a property named like its shape,
// on the geometry or on the geometry's node. It moves onto the channel with
// its curves; only each channel's first target shape is looked at, and the
// shapes, stored whole in these files, keep their points.
TEST_F(Zev6ReaderFixupsTest, OldShapeWeightsMoveOntoTheirChannels)
{
    ZevNode* node = SceneNode("body");
    ZevMesh* mesh = ZevMesh::Create(scene, "bodyMesh");
    mesh->InitControlPoints(3);
    node->SetNodeAttribute(mesh);
    ZevBlendShape* morph = ZevBlendShape::Create(scene, "morph");
    mesh->AddDeformer(morph);
    auto addChannel = [&](const char* name, std::initializer_list<const char*> shapeNames) {
        ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(scene, name);
        morph->AddBlendShapeChannel(channel);
        for (const char* shapeName : shapeNames) {
            ZevShape* shape = ZevShape::Create(scene, shapeName);
            shape->InitControlPoints(3);
            shape->SetControlPointAt(ZevVector4(0, 2, 0, 1), 1);
            channel->AddTargetShape(shape);
        }
        return channel;
    };
    ZevBlendShapeChannel* smile = addChannel("smile", {"smileShape", "grinShape"});
    ZevBlendShapeChannel* frown = addChannel("frown", {"frownShape"});
    ZevBlendShapeChannel* blink = addChannel("blink", {"blinkShape"});
    blink->DeformPercent.Set(5.0);
    ReadRecords({{mesh, {{"smileShape", "Number", "AU", 40.0}, {"grinShape", "Number", "AU", 70.0}}},
                 {node, {{"frownShape", "Number", "AU", 15.0}}}},
                true);
    ZevProperty old = mesh->FindProperty("smileShape", true);
    ASSERT_TRUE(old.IsValid());
    ZevAnimStack* stack = ZevAnimStack::Create(scene, "take");
    ZevAnimLayer* layer = ZevAnimLayer::Create(scene, "takeLayer");
    stack->ConnectMember(layer);
    ZevAnimCurveNode* oldNode = old.GetCurveNode(layer, true);
    ASSERT_NE(oldNode, nullptr);
    ZevAnimCurve* curve = ZevAnimCurve::Create(scene, "weightCurve");
    ASSERT_TRUE(oldNode->ConnectToChannel(curve, 0u));

    reader->MoveShapeWeightProperties(scene);

    EXPECT_FALSE(mesh->FindProperty("smileShape", true).IsValid());
    EXPECT_DOUBLE_EQ(smile->DeformPercent.Get(), 40.0);
    ZevAnimCurveNode* moved = smile->DeformPercent.GetCurveNode(layer, false);
    ASSERT_NE(moved, nullptr);
    ASSERT_EQ(moved->GetCurveCount(0), 1);
    EXPECT_EQ(moved->GetCurve(0), curve);
    // The node holds the frown's weight.
    EXPECT_FALSE(node->FindProperty("frownShape", true).IsValid());
    EXPECT_DOUBLE_EQ(frown->DeformPercent.Get(), 15.0);
    // A second target shape's namesake stays; a channel without one keeps
    // its weight.
    EXPECT_TRUE(mesh->FindProperty("grinShape", true).IsValid());
    EXPECT_DOUBLE_EQ(blink->DeformPercent.Get(), 5.0);
    ZevShape* shape = smile->GetTargetShape(0);
    ASSERT_EQ(shape->GetControlPointsCount(), 3);
    EXPECT_EQ(shape->GetControlPointAt(1)[1], 2.0);
}

// Every ZEV 6 file keeps each layer's alpha on the layer's texture: the
// layered texture takes them, refusing one outside 0..1.
TEST_F(Zev6ReaderFixupsTest, LayeredTexturesTakeTheAlphasReadOnTheirTextures)
{
    ZevLayeredTexture* layered = ZevLayeredTexture::Create(scene, "stack");
    std::vector<Zev6FixupRecord> records;
    for (const auto& [name, alpha] : {std::pair<const char*, double>{"bottom", 0.5}, {"top", 2.0}}) {
        ZevFileTexture* texture = ZevFileTexture::Create(scene, name);
        layered->GetRootProperty().ConnectSrcObject(texture);
        records.push_back({texture, {{"Texture alpha", "Number", "A", alpha}}});
    }
    layered->SetTextureAlpha(0, 0.25);
    layered->SetTextureAlpha(1, 0.75);
    ReadRecords(records, false);

    reader->ApplyLayeredTextureAlphas(scene);

    double alpha = -1.0;
    ASSERT_TRUE(layered->GetTextureAlpha(0, alpha));
    EXPECT_EQ(alpha, 0.5);
    ASSERT_TRUE(layered->GetTextureAlpha(1, alpha));
    EXPECT_EQ(alpha, 0.75);
}
