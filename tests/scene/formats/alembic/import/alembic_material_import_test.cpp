// Material networks into surface materials and their assignment.
#include "alembic_import_test_support.h"

#include "scene/formats/alembic/import/alembic_material_converter.h"
#include "scene/formats/alembic/import/alembic_scene_importer.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"

#include <cmath>

namespace {

using namespace alembic_import_test;

// Writes small shading networks into archives and checks which materials, textures and mesh links
// the importer makes of them. The network tests share one path: node specs go to the writer, the
// finished bytes to a scratch file, and Open then Import fill a new scene from it. Results are
// read from the scene by looking the material up under its archive name and following its
// connections. The fixture's manager creates the scene, while the formula check needs neither
// manager nor archive.
class AlembicMaterialImportTest : public ManagerTest {};

TEST(AlembicMaterialShininess, EccentricityConvertsToAnExponent)
{
    // The inputs sit around two limits. 0.049 gives exactly 300 while 0.05 is already on the curve
    // at about 274.75, so the result jumps there; 0.9 must equal the value at 0.5, about 2.152, so
    // the curve is flat between those two.
    EXPECT_DOUBLE_EQ(AlembicMaterialConverter::ShininessFromEccentricity(0.049f), 300.0);
    EXPECT_NEAR(AlembicMaterialConverter::ShininessFromEccentricity(0.05f), 274.75, 0.05);
    EXPECT_NEAR(AlembicMaterialConverter::ShininessFromEccentricity(0.5f), 2.152, 0.001);
    EXPECT_DOUBLE_EQ(AlembicMaterialConverter::ShininessFromEccentricity(0.9f),
                     AlembicMaterialConverter::ShininessFromEccentricity(0.5f));
}

TEST_F(AlembicMaterialImportTest, ABlinnNetworkWithATextureIsAssignedToItsMesh)
{
    writer::ArchiveWriter archive;
    writer::MaterialNodeSpec texture;
    texture.name = "tex";
    texture.type = "file";
    // The accented letter is one 32-bit character here and must reach the texture as the two UTF-8
    // bytes c3 a9 compared at the end of the material checks.
    texture.wideStringParams = {{"fileTextureName", U"b\u00e9ton.png"}};
    writer::MaterialNodeSpec surface;
    surface.name = "surface";
    surface.type = "blinn";
    surface.floatParams = {{"eccentricity", 0.5f}, {"diffuse", 0.25f}};
    surface.colorParams = {{"specularColor", {0.5f, 0.25f, 1.0f}}, {"color", {0.1f, 0.2f, 0.3f}}};
    surface.connections = {"color", "tex"};
    // Order matters: the file node stands before the surface that names it. The Lambert test lists
    // them the other way round and gets no texture.
    writer::AddMaterial(archive.top(), "mat", {texture, surface});
    writer::MeshSpec spec;
    spec.positions = {{0, 0, 0, 1, 0, 0, 0, 1, 0}};
    spec.faceIndices = {{0, 1, 2}};
    spec.faceCounts = {{3}};
    writer::ObjectSpec& mesh = writer::AddPolyMesh(archive.top(), "mesh", spec);
    // The assignment goes into the mesh's first property compound and names the material by its
    // full archive path. It has to be added before finish() turns the archive into bytes.
    mesh.properties.properties[0]->compound.addScalar(".material.assign", writer::kString, 1,
                                                      {writer::StringBytes({"/mat"})});
    ScratchArchive file(archive.finish(), "materials.abc");

    AlembicSceneImporter importer(true);
    ASSERT_TRUE(importer.Open(file.Path().c_str(), 1));
    ZevScene* scene = NewScene();
    ASSERT_TRUE(importer.Import(scene));

    ZevSurfacePhong* phong = FindSceneObject<ZevSurfacePhong>(*scene, "mat");
    ASSERT_NE(phong, nullptr);
    EXPECT_NEAR(phong->Shininess.Get(), 2.152, 0.001);
    EXPECT_DOUBLE_EQ(phong->DiffuseFactor.Get(), 0.25);
    EXPECT_DOUBLE_EQ(phong->Specular.Get()[2], 1.0);
    // The texture feeds the colour, which stays white.
    EXPECT_DOUBLE_EQ(phong->Diffuse.Get()[0], 1.0);
    ASSERT_EQ(phong->Diffuse.GetSrcObjectCount(), 1);
    auto* fileTexture = ZevFileTexture::Cast(phong->Diffuse.GetSrcObject(0));
    ASSERT_NE(fileTexture, nullptr);
    EXPECT_NE(std::string(fileTexture->GetFileName()).find("b\xc3\xa9ton.png"), std::string::npos);

    // The material was added to the archive first, yet child 0 is the mesh, so a material takes no
    // place in the node tree.
    ZevNode* meshNode = scene->GetRootNode()->GetChild(0);
    ASSERT_STREQ(meshNode->GetName(), "mesh");
    ASSERT_EQ(meshNode->GetMaterialCount(), 1);
    EXPECT_EQ(meshNode->GetMaterial(0), phong);
    ZevMesh* meshAttribute = ZevMesh::Cast(meshNode->GetNodeAttribute());
    ASSERT_NE(meshAttribute, nullptr);
    ZevLayerElementMaterial* element = meshAttribute->GetElementMaterial(0);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetMappingMode(), ZevLayerElement::AllSame);
    EXPECT_EQ(element->GetReferenceMode(), ZevLayerElement::IndexToDirect);
    // One entry covers the whole mesh: its value 0 picks material 0 of the node, which is the
    // Phong checked above.
    ASSERT_EQ(element->GetIndexArray().GetCount(), 1);
    EXPECT_EQ(element->GetIndexArray().GetAt(0), 0);
}

TEST_F(AlembicMaterialImportTest, LambertIgnoresPhongParametersAndLateFileNodes)
{
    writer::ArchiveWriter archive;
    writer::MaterialNodeSpec surface;
    surface.name = "surface";
    surface.type = "lambert";
    // Only the incandescence has a counterpart to check on a Lambert, its emissive colour; the
    // specular colour must not turn the material into a Phong.
    surface.colorParams = {{"specularColor", {1, 1, 1}}, {"incandescence", {0.5f, 0.5f, 0.5f}}};
    surface.connections = {"color", "tex"};
    writer::MaterialNodeSpec texture;
    texture.name = "tex";
    texture.type = "file";
    texture.stringParams = {{"fileTextureName", "late.png"}};
    writer::AddMaterial(archive.top(), "mat", {surface, texture});
    ScratchArchive file(archive.finish(), "lambert.abc");

    AlembicSceneImporter importer(true);
    ASSERT_TRUE(importer.Open(file.Path().c_str(), 1));
    ZevScene* scene = NewScene();
    ASSERT_TRUE(importer.Import(scene));
    ZevSurfaceLambert* lambert = FindSceneObject<ZevSurfaceLambert>(*scene, "mat");
    ASSERT_NE(lambert, nullptr);
    // Finding the material by the Lambert class does not rule out a Phong, so the failed cast is
    // what shows a plain Lambert.
    EXPECT_EQ(ZevSurfacePhong::Cast(lambert), nullptr);
    EXPECT_DOUBLE_EQ(lambert->Emissive.Get()[1], 0.5);
    EXPECT_EQ(lambert->Diffuse.GetSrcObjectCount(), 0);
    // The late file node is not merely left unconnected: no texture object is made for it at all.
    EXPECT_EQ(CountSceneObjects<ZevFileTexture>(*scene), 0);
}

} // namespace
