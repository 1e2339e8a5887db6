/*
 * Builds a small sample scene in memory that touches many object kinds: a level-of-detail model,
 * meshes, skinning, a blend shape, materials, textures, a shader binding and an animation.
 * Zev7BuildConverterScene is the entry that ties it together; it builds the model once per copy
 * and then fills in the scene-wide settings and document information. The other functions create
 * objects in the scene they are given and connect them to their owners. A suffix passed down
 * through the model code keeps object names distinct between copies.
 */
#include "support/scene_samples/zev7_converter_scene.h"

ZevNode* Zev7ConverterAddNode(ZevScene* scene, ZevNode* parent, const std::string& name)
{
    ZevNode* node = ZevNode::Create(scene, name.c_str());
    parent->AddChild(node);
    return node;
}

ZevProperty Zev7ConverterUserProperty(ZevObject* object, ZevBuiltInDataType which, const char* name,
                                      bool animatable)
{
    // The property is created first and flagged afterwards, since the flags are set on the
    // property that Create returns.
    ZevProperty property = ZevProperty::Create(object, ZevGetBuiltInDataType(which), name, "", false);
    property.ModifyFlag(ZevPropertyFlags::kUserDefined, true);
    property.ModifyFlag(ZevPropertyFlags::kAnimatable, animatable);
    return property;
}

ZevAnimCurve* Zev7AnimateTranslationX(ZevNode* node, ZevAnimLayer* layer, uint32_t middleTangent)
{
    ZevProperty translation(node->LclTranslation);
    // Names the X channel of the translation on the given layer. The curve is used at once, so the
    // call has to deliver one even for a node that has no animation yet.
    ZevAnimCurve* curve = translation.GetCurve(layer, "T", "X", true);
    const float values[] = {0.0f, 2.0f, 1.0f};
    // Key edits are bracketed by this call and KeyModifyEnd, and an early return between them
    // would leave the curve in its editing state.
    curve->KeyModifyBegin();
    for (int i = 0; i < 3; ++i) {
        // KeyAdd returns the position of the new key, which KeySet then fills, so both must get
        // the same time. The keys fall at 0, 1 and 2 seconds with values 0, 2 and 1, and
        // middleTangent applies to the one at 1 second.
        const int index = curve->KeyAdd(ZevTime(ZevTime::kTicksPerSecond * i));
        curve->KeySet(index, ZevTime(ZevTime::kTicksPerSecond * i), values[i], KFCurveKeyFlag::Cubic,
                      i == 1 ? middleTangent : KFCurveKeyFlag::TangeantAuto, 0.0f, 0.0f, 0, 0.3333f, 0.3333f, 0.0f,
                      0.0f);
    }
    curve->KeyModifyEnd();
    return curve;
}

ZevAnimLayer* Zev7AddStack(ZevScene* scene, const std::string& name)
{
    ZevAnimStack* stack = ZevAnimStack::Create(scene, name.c_str());
    ZevAnimLayer* layer = ZevAnimLayer::Create(scene, (name + " layer").c_str());
    // Creating the layer in the scene does not place it in the stack; this connection does.
    stack->ConnectMember(layer);
    return layer;
}

ZevMesh* Zev7BuildQuad(ZevScene* scene, const std::string& name)
{
    using LE = ZevLayerElement;
    ZevMesh* mesh = ZevMesh::Create(scene, name.c_str());
    mesh->InitControlPoints(4);
    // Bit 0 of the index gives X and bit 1 gives Y, so points 0 to 3 lie at (0,0), (1,0), (0,1)
    // and (1,1).
    for (int i = 0; i < 4; ++i)
        mesh->SetControlPointAt(ZevVector4(i & 1 ? 1.0 : 0.0, i & 2 ? 1.0 : 0.0, 0.0, 0.0), i);
    mesh->BeginPolygon();
    // Walks around the outline; the order 0, 1, 2, 3 would cross over itself. Seen from positive Z
    // this runs counter-clockwise, which agrees with the normals below.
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
    // Values are stored per polygon corner, so they must follow the corner order used for the
    // polygon: the third entry belongs to point 3 and is (1,1).
    for (int corner : {0, 1, 3, 2})
        uvs->GetDirectArray().Add(ZevVector2(corner & 1 ? 1.0 : 0.0, corner & 2 ? 1.0 : 0.0));
    layer->SetUVs(uvs, LE::TextureDiffuse);
    ZevLayerElementMaterial* materials = ZevLayerElementMaterial::Create(mesh, "");
    materials->SetMappingMode(LE::AllSame);
    materials->SetReferenceMode(LE::IndexToDirect);
    // One index covers the whole mesh and selects material 0; the level nodes get their one
    // material in Zev7BuildConverterModel.
    materials->GetIndexArray().Add(0);
    layer->SetMaterials(materials);
    return mesh;
}

void Zev7DeformQuad(ZevScene* scene, ZevMesh* mesh, ZevNode* bone, const std::string& suffix)
{
    ZevSkin* skin = ZevSkin::Create(scene, ("skin" + suffix).c_str());
    skin->SetSkinningType(ZevSkin::eBlend);
    skin->AddControlPointIndex(3, 0.5);
    mesh->AddDeformer(skin);
    ZevCluster* cluster = ZevCluster::Create(scene, ("boneCluster" + suffix).c_str());
    cluster->SetLink(bone);
    cluster->SetLinkMode(ZevCluster::eNormalize);
    // Point 3 gets weight 0.5 and the others 1.0. The same point carries the skin's blend weight
    // and the raised shape position, so the mesh needs at least four points.
    for (int i = 0; i < 4; ++i)
        cluster->AddControlPointIndex(i, i == 3 ? 0.5 : 1.0);
    cluster->SetTransformLinkMatrix(
        ZevAffineMatrix(ZevVector4(0.0, 1.0, 0.0, 1.0), ZevVector4(0.0, 0.0, 30.0, 0.0), ZevVector4(1, 1, 1, 1)));
    skin->AddCluster(cluster);

    ZevBlendShape* morph = ZevBlendShape::Create(scene, ("morph" + suffix).c_str());
    mesh->AddDeformer(morph);
    ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(scene, ("lift" + suffix).c_str());
    channel->DeformPercent.Set(30.0);
    morph->AddBlendShapeChannel(channel);
    ZevShape* shape = ZevShape::Create(scene, ("liftShape" + suffix).c_str());
    shape->InitControlPoints(mesh->GetControlPointsCount());
    // The target shape holds full positions, not offsets, so unchanged points are copied from the
    // mesh. Point 3 is overwritten after the loop, raised by 0.5 in Z; at 30 percent a linear
    // blend lifts it by 0.15.
    for (int i = 0; i < mesh->GetControlPointsCount(); ++i)
        shape->SetControlPointAt(mesh->GetControlPointAt(i), i);
    shape->SetControlPointAt(ZevVector4(1.0, 1.0, 0.5, 0.0), 3);
    channel->AddTargetShape(shape);
}

void Zev7BuildConverterModel(ZevScene* scene, const std::string& suffix)
{
    using B = ZevBuiltInDataType;
    ZevNode* lod = Zev7ConverterAddNode(scene, scene->GetRootNode(), "model" + suffix);
    lod->SetNodeAttribute(ZevLODGroup::Create(scene, ("lod" + suffix).c_str()));
    lod->LclTranslation.Set(ZevDouble3(1, 2, 3));
    lod->LclRotation.Set(ZevDouble3(0, 90, 0));
    Zev7ConverterUserProperty(lod, B::KString, "asset").Set(ZevString("rock"));
    Zev7ConverterUserProperty(lod, B::Number, "mass", true).Set(12.5);
    ZevNode* levels[2] = {Zev7ConverterAddNode(scene, lod, "level0" + suffix),
                          Zev7ConverterAddNode(scene, lod, "level1" + suffix)};
    levels[1]->LclScaling.Set(ZevDouble3(0.5, 0.5, 0.5));
    ZevMesh* meshes[2];
    for (int i = 0; i < 2; ++i) {
        meshes[i] = Zev7BuildQuad(scene, std::string(levels[i]->GetName()) + "_mesh");
        levels[i]->SetNodeAttribute(meshes[i]);
    }
    ZevNode* bone = Zev7ConverterAddNode(scene, lod, "bone" + suffix);
    bone->LclTranslation.Set(ZevDouble3(0, 1, 0));
    Zev7DeformQuad(scene, meshes[0], bone, suffix);

    ZevSurfacePhong* phong = ZevSurfacePhong::Create(scene, ("stone" + suffix).c_str());
    phong->Diffuse.Set(ZevDouble3(0.4, 0.4, 0.35));
    phong->Shininess.Set(12.0);
    ZevFileTexture* albedo = ZevFileTexture::Create(scene, ("albedo" + suffix).c_str());
    albedo->SetFileName("/textures/albedo.png");
    albedo->SetUVScaling(ZevVector2(2.0, 2.0));
    phong->Diffuse.ConnectSrcObject(albedo);
    ZevSurfaceLambert* lambert = ZevSurfaceLambert::Create(scene, ("moss" + suffix).c_str());
    ZevLayeredTexture* layered = ZevLayeredTexture::Create(scene, ("mossLayers" + suffix).c_str());
    // The connection order decides the layer index, so index 1 in the blend mode and alpha calls
    // below means mossTop. Object names get the suffix but file names do not, so copies refer to
    // the same image files.
    for (const char* name : {"mossBase", "mossTop"}) {
        ZevFileTexture* texture = ZevFileTexture::Create(scene, (name + suffix).c_str());
        texture->SetFileName((std::string("/textures/") + name + ".png").c_str());
        layered->GetRootProperty().ConnectSrcObject(texture);
    }
    layered->SetTextureBlendMode(1, ZevLayeredTexture::eModulate);
    layered->SetTextureAlpha(1, 0.5);
    lambert->Diffuse.ConnectSrcObject(layered);
    levels[0]->AddMaterial(phong);
    levels[1]->AddMaterial(lambert);

    ZevImplementation* implementation = ZevImplementation::Create(scene, ("stoneShader" + suffix).c_str());
    ZevBindingTable* table = ZevBindingTable::Create(scene, ("stoneBindings" + suffix).c_str());
    ZevBindingTableEntry& entry = table->AddNewEntry();
    entry.SetSource("DiffuseColor");
    entry.SetEntryType("ZevPropertyEntry", true);
    entry.SetDestination("diffuse");
    entry.SetEntryType("ZevSemanticEntry", false);
    // Links the table to the implementation and, on the next line, the implementation to the
    // material, so the binding can be found starting from phong.
    implementation->GetRootProperty().ConnectSrcObject(table);
    phong->GetRootProperty().ConnectSrcObject(implementation);

    Zev7AnimateTranslationX(lod, Zev7AddStack(scene, "Idle" + suffix), KFCurveKeyFlag::TangeantUser);
}

void Zev7BuildConverterScene(ZevScene* scene, int copies)
{
    // The first copy has no suffix: three copies give model, model1 and model2. With zero copies
    // the loop is skipped, but the settings and document information are still written.
    for (int copy = 0; copy < copies; ++copy)
        Zev7BuildConverterModel(scene, copy == 0 ? "" : std::to_string(copy));

    scene->GetGlobalSettings()->SetAmbientColor(ZevColor(0.25, 0.5, 0.75, 1.0));
    scene->GetGlobalSettings()->SetTimeMode(6);

    ZevDocumentInfo* info = scene->GetDocumentInfo();
    info->mTitle = "Rock";
    info->mComment = "with, commas and \"quotes\"";
    ZevThumbnail* thumbnail = ZevThumbnail::Create(scene, "preview");
    thumbnail->SetImageSize(ZevThumbnail::e64x64);
    // The image size has to be set first, since it determines the byte count. The pattern wraps at
    // 256, so byte 37 holds 259 - 256 = 3.
    for (int i = 0; i < thumbnail->GetImageByteCount(); ++i)
        thumbnail->GetImageData()[i] = static_cast<uint8_t>(i * 7);
    info->SetSceneThumbnail(thumbnail);
}
