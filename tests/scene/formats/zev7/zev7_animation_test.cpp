// Animation curves with their keys, the key form of older export versions,
// and the converter's road end to end: a scene of every kind the model
// converter reads, written, read, written again and read again.

#include "tests/scene/formats/zev7/zev7_round_trip_support.h"

#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_implementation.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_lod_group.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_global_settings.h"

namespace {

constexpr uint32_t kZev7TestClampProgressive = KFCurveKeyFlag::GenericClampProgressive;

class Zev7AnimationTest : public Zev7RoundTripTest {
protected:
    ZevNode* AddNode(ZevNode* parent, const char* name)
    {
        ZevNode* node = ZevNode::Create(scene, name);
        parent->AddChild(node);
        return node;
    }

    // A curve on the node's translation X in the layer: three cubic keys,
    // the middle one with the given tangent mode.
    ZevAnimCurve* AnimateTranslationX(ZevNode* node, ZevAnimLayer* layer, uint32_t middleTangent)
    {
        ZevProperty translation(node->LclTranslation);
        ZevAnimCurve* curve = translation.GetCurve(layer, "T", "X", true);
        const float values[] = {0.0f, 2.0f, 1.0f};
        curve->KeyModifyBegin();
        for (int i = 0; i < 3; ++i) {
            const int index = curve->KeyAdd(ZevTime(ZevTime::kTicksPerSecond * i));
            curve->KeySet(index, ZevTime(ZevTime::kTicksPerSecond * i), values[i], KFCurveKeyFlag::Cubic,
                          i == 1 ? middleTangent : KFCurveKeyFlag::TangeantAuto, 0.0f, 0.0f, 0, 0.3333f, 0.3333f,
                          0.0f, 0.0f);
        }
        curve->KeyModifyEnd();
        return curve;
    }

    ZevAnimLayer* AddStack(const char* name)
    {
        ZevAnimStack* stack = ZevAnimStack::Create(scene, name);
        ZevAnimLayer* layer = ZevAnimLayer::Create(scene, (std::string(name) + " layer").c_str());
        stack->ConnectMember(layer);
        return layer;
    }

    // A quad with normals, UVs and one material.
    ZevMesh* BuildQuad(const char* name)
    {
        using LE = ZevLayerElement;
        ZevMesh* mesh = ZevMesh::Create(scene, name);
        mesh->InitControlPoints(4);
        for (int i = 0; i < 4; ++i)
            mesh->SetControlPointAt(ZevVector4(i & 1 ? 1.0 : 0.0, i & 2 ? 1.0 : 0.0, 0.0, 0.0), i);
        mesh->BeginPolygon();
        for (int corner : {0, 1, 3, 2})
            mesh->AddPolygon(corner);
        mesh->EndPolygon();
        if (mesh->GetLayerCount() == 0)
            mesh->CreateLayer();
        ZevLayer* layer = mesh->GetLayer(0);
        ZevLayerElementNormal* normals = ZevLayerElementNormal::Create(mesh, "");
        normals->SetMappingMode(LE::ByPolygonVertex);
        normals->SetReferenceMode(LE::Direct);
        for (int i = 0; i < 4; ++i)
            normals->GetDirectArray().Add(ZevVector4(0, 0, 1, 0));
        layer->SetNormals(normals);
        ZevLayerElementUV* uvs = ZevLayerElementUV::Create(mesh, "map1");
        uvs->SetMappingMode(LE::ByPolygonVertex);
        uvs->SetReferenceMode(LE::Direct);
        for (int corner : {0, 1, 3, 2})
            uvs->GetDirectArray().Add(ZevVector2(corner & 1 ? 1.0 : 0.0, corner & 2 ? 1.0 : 0.0));
        layer->SetUVs(uvs, LE::TextureDiffuse);
        ZevLayerElementMaterial* materials = ZevLayerElementMaterial::Create(mesh, "");
        materials->SetMappingMode(LE::AllSame);
        materials->SetReferenceMode(LE::IndexToDirect);
        materials->GetIndexArray().Add(0);
        layer->SetMaterials(materials);
        return mesh;
    }

    // What the model converter reads: nodes with transforms and user
    // properties under a level-of-detail group, meshes with normals, UVs and
    // materials of both classes with file and layered textures, a shader
    // implementation with its binding table, a stack with curves, settings,
    // and the scene information with a thumbnail.
    void BuildConverterScene()
    {
        ZevNode* lod = AddNode(scene->GetRootNode(), "model");
        lod->SetNodeAttribute(ZevLODGroup::Create(scene, "lod"));
        lod->LclTranslation.Set(ZevDouble3(1, 2, 3));
        lod->LclRotation.Set(ZevDouble3(0, 90, 0));
        UserProperty(lod, ZevBuiltInDataType::KString, "asset").Set(ZevString("rock"));
        UserProperty(lod, ZevBuiltInDataType::Number, "mass", true).Set(12.5);
        ZevNode* levels[2] = {AddNode(lod, "level0"), AddNode(lod, "level1")};
        levels[1]->LclScaling.Set(ZevDouble3(0.5, 0.5, 0.5));
        for (ZevNode* level : levels)
            level->SetNodeAttribute(BuildQuad((std::string(level->GetName()) + "_mesh").c_str()));

        ZevSurfacePhong* phong = ZevSurfacePhong::Create(scene, "stone");
        phong->Diffuse.Set(ZevDouble3(0.4, 0.4, 0.35));
        phong->Shininess.Set(12.0);
        ZevFileTexture* albedo = ZevFileTexture::Create(scene, "albedo");
        albedo->SetFileName("/textures/albedo.png");
        albedo->SetUVScaling(ZevVector2(2.0, 2.0));
        phong->Diffuse.ConnectSrcObject(albedo);
        ZevSurfaceLambert* lambert = ZevSurfaceLambert::Create(scene, "moss");
        ZevLayeredTexture* layered = ZevLayeredTexture::Create(scene, "mossLayers");
        for (const char* name : {"mossBase", "mossTop"}) {
            ZevFileTexture* texture = ZevFileTexture::Create(scene, name);
            texture->SetFileName((std::string("/textures/") + name + ".png").c_str());
            layered->GetRootProperty().ConnectSrcObject(texture);
        }
        layered->SetTextureBlendMode(1, ZevLayeredTexture::eModulate);
        layered->SetTextureAlpha(1, 0.5);
        lambert->Diffuse.ConnectSrcObject(layered);
        levels[0]->AddMaterial(phong);
        levels[1]->AddMaterial(lambert);

        ZevImplementation* implementation = ZevImplementation::Create(scene, "stoneShader");
        ZevBindingTable* table = ZevBindingTable::Create(scene, "stoneBindings");
        ZevBindingTableEntry& entry = table->AddNewEntry();
        entry.SetSource("DiffuseColor");
        entry.SetEntryType("ZevPropertyEntry", true);
        entry.SetDestination("diffuse");
        entry.SetEntryType("ZevSemanticEntry", false);
        implementation->GetRootProperty().ConnectSrcObject(table);
        phong->GetRootProperty().ConnectSrcObject(implementation);

        AnimateTranslationX(lod, AddStack("Idle"), KFCurveKeyFlag::TangeantUser);

        scene->GetGlobalSettings()->SetAmbientColor(ZevColor(0.25, 0.5, 0.75, 1.0));
        scene->GetGlobalSettings()->SetTimeMode(6);

        ZevDocumentInfo* info = scene->GetDocumentInfo();
        info->mTitle = "Rock";
        info->mComment = "with, commas and \"quotes\"";
        ZevThumbnail* thumbnail = ZevThumbnail::Create(scene, "preview");
        thumbnail->SetImageSize(ZevThumbnail::e64x64);
        for (int i = 0; i < thumbnail->GetImageByteCount(); ++i)
            thumbnail->GetImageData()[i] = static_cast<uint8_t>(i * 7);
        info->SetSceneThumbnail(thumbnail);
    }
};

TEST_F(Zev7AnimationTest, CurvesRoundTripWithTheirKeysAndKeylessCurvesAreNotWritten)
{
    ZevNode* node = AddNode(scene->GetRootNode(), "mover");
    ZevAnimLayer* layer = AddStack("Walk");
    AnimateTranslationX(node, layer, KFCurveKeyFlag::TangeantUser | KFCurveKeyFlag::GenericBreak);
    ZevProperty(node->LclTranslation).GetCurve(layer, "T", "Y", true);
    for (int form : {0, 1}) {
        const std::string path = (scratch / ("curves" + std::to_string(form) + ".zev")).string();
        ASSERT_EQ(WriteScene(scene, path, "ZEV201900", form), "");
        ZevScene* read = ReadScene(path);
        ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
        EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*scene, *read)), "") << form;
        read->Destroy();
        if (form == 0) {
            const std::string text = test_support::ReadFileBytes(path);
            const size_t first = text.find("AnimationCurve: ");
            ASSERT_NE(first, std::string::npos);
            EXPECT_EQ(text.find("AnimationCurve: ", first + 1), std::string::npos) << "the keyless curve";
            EXPECT_NE(text.find("KeyVer: 4009"), std::string::npos);
        }
    }
}

// Keys with both progressive-clamp bits go to ZEV201100 files as user
// tangents with the curve's slopes there; the scene keeps its keys.
TEST_F(Zev7AnimationTest, OldKeyVersionGetsUserTangentsThroughACopy)
{
    ZevNode* node = AddNode(scene->GetRootNode(), "mover");
    ZevAnimLayer* layer = AddStack("Walk");
    ZevAnimCurve* curve = AnimateTranslationX(node, layer, KFCurveKeyFlag::TangeantAuto | kZev7TestClampProgressive);
    const int curvesBefore = scene->GetSrcObjectCount<ZevAnimCurve>();
    const float left = curve->EvaluateLeftDerivative(ZevTime(ZevTime::kTicksPerSecond));
    const float right = curve->EvaluateRightDerivative(ZevTime(ZevTime::kTicksPerSecond));
    const struct {
        const char* version;
        const char* keyVersion;
    } cases[] = {{"ZEV201100", "KeyVer: 4007"}, {"ZEV201200", "KeyVer: 4009"}};
    for (const auto& c : cases) {
        const std::string path = (scratch / (std::string(c.version) + ".zev")).string();
        ASSERT_EQ(WriteScene(scene, path, c.version, 0), "");
        EXPECT_NE(test_support::ReadFileBytes(path).find(c.keyVersion), std::string::npos) << c.version;
        EXPECT_EQ(curve->KeyGetTangentMode(1, true) & kZev7TestClampProgressive, kZev7TestClampProgressive);
        EXPECT_EQ(scene->GetSrcObjectCount<ZevAnimCurve>(), curvesBefore);

        ZevScene* read = ReadScene(path);
        ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
        ZevNode* readNode = read->GetRootNode()->GetChild(0);
        ZevAnimStack* stack = read->GetSrcObject<ZevAnimStack>(0);
        ASSERT_TRUE(readNode && stack);
        ZevAnimCurve* readCurve =
            ZevProperty(readNode->LclTranslation).GetCurve(static_cast<ZevAnimLayer*>(stack->GetMember(ZevCriteria::ObjectType(ZevAnimLayer::ClassId), 0)), "T", "X", false);
        ASSERT_NE(readCurve, nullptr) << c.version;
        ASSERT_EQ(readCurve->KeyGetCount(), 3);
        if (std::string(c.version) == "ZEV201100") {
            EXPECT_EQ(readCurve->KeyGetTangentMode(1, true) & (KFCurveKeyFlag::TangentModeMask | kZev7TestClampProgressive),
                      KFCurveKeyFlag::TangeantUser);
            EXPECT_NEAR(readCurve->KeyGetLeftDerivative(1), left, 1e-5);
            EXPECT_NEAR(readCurve->KeyGetRightDerivative(1), right, 1e-5);
        } else {
            EXPECT_EQ(readCurve->KeyGetTangentMode(1, true) & kZev7TestClampProgressive, kZev7TestClampProgressive);
        }
        read->Destroy();
    }
}

TEST_F(Zev7AnimationTest, TheConvertersSceneSurvivesWriteReadWriteRead)
{
    BuildConverterScene();
    for (int form : {0, 1}) {
        const std::string first = (scratch / ("first" + std::to_string(form) + ".zev")).string();
        ASSERT_EQ(WriteScene(scene, first, "ZEV201900", form), "");
        ZevScene* read = ReadScene(first, "firstRead");
        ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
        EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*scene, *read)), "") << form;

        const std::string second = (scratch / ("second" + std::to_string(form) + ".zev")).string();
        ASSERT_EQ(WriteScene(read, second, "ZEV201900", form), "");
        ZevScene* again = ReadScene(second, "secondRead");
        ASSERT_NE(again, nullptr) << lastStatus.GetErrorText();
        EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*read, *again)), "") << form;
        const ZevGlobalSettings* settings = again->GetGlobalSettings();
        EXPECT_EQ(settings->GetTimeMode(), 6);
        again->Destroy();
        read->Destroy();
    }
}

} // namespace
