/*
 * Checks how the converter turns a scene's materials into a model's materials and how it prints a
 * scene as text. The material tests build a scene in memory and hand it straight to
 * ConvertMaterials, then look up the results by material name. The dump tests call DumpNode and
 * DumpProperties without a converter object; both write to a stream and take the indent by
 * reference, so they must leave it as they found it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <sstream>
#include <string>
#include <vector>

#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_implementation.h"
#include "tests/support/scratch_folder.h"
#include "tests/tools/converter/zev/converter_scene_support.h"
#include "tools/converter/zev/zev_model_converter.h"

namespace {

using converter_test::TestScene;

// A converter whose dumps are kept for the test to read.
struct RecordingConverter {
  // The output function keeps a pointer to this object, so the object must stay where it was built
  // for as long as its converter is used.
  explicit RecordingConverter(const std::filesystem::path& root) : converter(root) {
    converter.SetDumpOutput([this](std::string_view text) { dumps.emplace_back(text); });
  }
  ZevModelConverter converter;
  std::vector<std::string> dumps;
};

TEST(MaterialConversion, PhongAndLambertFillTheirFieldsAndTheFirstOfOneNameStays) {
  test_support::ScratchFolder root;
  TestScene test;
  ZevSurfacePhong* shiny = ZevSurfacePhong::Create(test.scene, "shiny");
  shiny->Shininess.Set(20.0);
  shiny->Specular.Set(ZevDouble3(0.5, 0.25, 1));
  shiny->Diffuse.Set(ZevDouble3(0.1, 0.2, 0.3));
  ZevSurfaceLambert* flat = ZevSurfaceLambert::Create(test.scene, "flat");
  flat->Diffuse.Set(ZevDouble3(0.5, 0.5, 0.5));
  flat->TransparencyFactor.Set(0.25);
  // A second "shiny", in black. If it replaced the first, the diffuse colour checked below would
  // be 0, 0, 0.
  ZevSurfaceLambert* again = ZevSurfaceLambert::Create(test.scene, "shiny");
  again->Diffuse.Set(ZevDouble3(0, 0, 0));

  RecordingConverter recording(root.path);
  geometry::CMF model("m");
  recording.converter.ConvertMaterials(model, test.scene);
  const auto& materials = model.GetMaterials();
  ASSERT_EQ(materials.size(), 2u);

  const geometry::Material& phong = *materials.at("shiny");
  // The bits of 20.0f: 20 is 1.25 times 2 to the 4th, so the stored exponent is 127 + 4 = 131 and
  // the fraction is 0.25.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(phong.specularPower), 0x41A00000u);
  EXPECT_EQ(phong.specularColor, (std::array<float, 3>{0.5f, 0.25f, 1.0f}));
  EXPECT_EQ(phong.diffuseColor, (std::array<float, 3>{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(phong.pixelShader, "Phong.cso");

  const geometry::Material& lambert = *materials.at("flat");
  EXPECT_EQ(lambert.specularPower, 0.0f);
  EXPECT_EQ(lambert.specularColor, (std::array<float, 3>{0, 0, 0}));
  // The factor is taken over as it is: 0.25 stays 0.25 and is not turned into 1 - 0.25 = 0.75.
  EXPECT_EQ(lambert.alpha, 0.25f);
  EXPECT_EQ(lambert.pixelShader, "Lambert.cso");

  // Each material's listing is sent once, on its own.
  ASSERT_EQ(recording.dumps.size(), 3u);
  EXPECT_EQ(recording.dumps[1].find("shiny"), std::string::npos);
  EXPECT_EQ(recording.dumps[1].rfind("__________Material__________\nName : flat\nProperties\n\n", 0), 0u);
}

TEST(MaterialConversion, TexturesAreRelativeToTheAssetRootAndThoseOutsideAreDropped) {
  test_support::ScratchFolder root;
  TestScene test;
  ZevSurfacePhong* material = ZevSurfacePhong::Create(test.scene, "wood");
  auto texture = [&](const char* name, const std::filesystem::path& file) {
    ZevFileTexture* t = ZevFileTexture::Create(test.scene, name);
    t->SetFileName(file.string().c_str());
    return t;
  };
  material->Diffuse.ConnectSrcObject(texture("bark", root.path / "Textures" / "bark.png"));
  // This file lies inside the root and is still missing from the result: only the first texture of
  // a property is taken.
  material->Diffuse.ConnectSrcObject(texture("second", root.path / "second.png"));
  material->Specular.ConnectSrcObject(texture("outside", root.path.parent_path() / "elsewhere.png"));
  // The "." in the path must vanish, so that the texture is stored as "n.png".
  material->NormalMap.ConnectSrcObject(texture("normal", root.path / "." / "n.png"));

  RecordingConverter recording(root.path);
  geometry::CMF model("m");
  recording.converter.ConvertMaterials(model, test.scene);
  EXPECT_EQ(model.GetMaterials().at("wood")->textures, (std::vector<std::string>{"Textures/bark.png", "n.png"}));
}

TEST(MaterialConversion, AShaderImplementationGivesTheShaderFileAndItsBoundTextures) {
  test_support::ScratchFolder root;
  TestScene test;
  ZevSurfacePhong* material = ZevSurfacePhong::Create(test.scene, "fx");
  // Set only to show that it is ignored: with a shader implementation the specular power stays 0
  // and does not become 20.
  material->Shininess.Set(20.0);
  ZevFileTexture* albedo = ZevFileTexture::Create(test.scene, "albedo");
  albedo->SetFileName((root.path / "albedo.png").string().c_str());
  material->Diffuse.ConnectSrcObject(albedo);
  ZevImplementation* implementation = ZevImplementation::Create(test.scene, "shader");
  ZevBindingTable* table = ZevBindingTable::Create(test.scene, "bindings");
  table->DescAbsoluteURL.Set(ZevString("Custom.cso"));
  ZevBindingTableEntry& entry = table->AddNewEntry();
  // The entry names a property of the material, and the texture is found through that property:
  // here the albedo connected to Diffuse.
  entry.SetSource("DiffuseColor");
  entry.SetEntryType("ZevPropertyEntry", true);
  implementation->GetRootProperty().ConnectSrcObject(table);
  implementation->RenderAPI.Set(ZevString("DirectX"));
  implementation->Language.Set(ZevString("CGFX"));
  // The table hangs on the implementation and the implementation on the material; without this
  // last link the material would be converted as a plain Phong one.
  material->GetRootProperty().ConnectDstObject(implementation);

  RecordingConverter recording(root.path);
  geometry::CMF model("m");
  recording.converter.ConvertMaterials(model, test.scene);
  const geometry::Material& converted = *model.GetMaterials().at("fx");
  EXPECT_EQ(converted.pixelShader, "Custom.cso");
  EXPECT_EQ(converted.specularPower, 0.0f);  // the colours stay as constructed
  // The same picture is listed twice, once for the Diffuse property and once for the table's
  // entry; repeats are kept.
  EXPECT_EQ(converted.textures, (std::vector<std::string>{"albedo.png", "albedo.png"}));
}

TEST(MaterialConversion, ANameThatLeavesTheFolderIsRefused) {
  test_support::ScratchFolder root;
  TestScene test;
  ZevSurfaceLambert::Create(test.scene, "../escape");
  RecordingConverter recording(root.path);
  geometry::CMF model("m");
  // Refused by this step itself, as the name would later be used for a file.
  EXPECT_THROW(recording.converter.ConvertMaterials(model, test.scene), std::invalid_argument);
}

TEST(SceneDump, ANodeListsItsTransformAttributesAndChildren) {
  TestScene test;
  ZevNode* node = test.AddNode(test.Root(), "pine");
  node->LclTranslation.Set(ZevDouble3(1, 2.5, 0));
  std::ostringstream out;
  int indent = 0;
  ZevModelConverter::DumpNode(indent, out, node);
  EXPECT_EQ(indent, 0);
  // The headings for attributes and children appear even when nothing stands under them.
  EXPECT_EQ(out.str(),
            "__________Node__________\nName : pine\nTranslation : (1,2.5,0)\nRotation : (0,0,0)\n"
            "Scaling : (1,1,1)\n\tAttributes\n\n\n\tChildren\n\n\n");

  test.AddTriangle(node, "leaf");
  std::ostringstream nested;
  ZevModelConverter::DumpNode(indent, nested, node);
  EXPECT_EQ(indent, 0);
  // Each level adds two tabs: the node starts at none, its child "leaf" at two, and the child's
  // mesh at four, with the headings on the odd steps between.
  EXPECT_NE(nested.str().find("\n\t\t__________Node__________\n\t\tName : leaf\n"), std::string::npos);
  EXPECT_NE(nested.str().find("\n\t\t\t\tmesh : leaf_mesh\n\t\t\t\tProperties\n\n"), std::string::npos);
}

TEST(SceneDump, PropertiesAreListedWithTheirTypeNameAndValueText) {
  TestScene test;
  ZevNode* node = test.AddNode(test.Root(), "n");
  TestScene::AddUserProperty(node, ZevBuiltInDataType::KString, "note").Set(ZevString("hello"));
  std::ostringstream out;
  // Starting at 1 shows that the given indent is the base: the heading gets one tab and the
  // properties two.
  int indent = 1;
  EXPECT_FALSE(ZevModelConverter::DumpProperties(indent, out, node));
  EXPECT_EQ(indent, 1);
  EXPECT_EQ(out.str().rfind("\tProperties\n\n\t\t(", 0), 0u);
  // Searched for anywhere in the text, because the node's built-in properties are listed as well.
  EXPECT_NE(out.str().find("\t\t(KString) note : hello\n"), std::string::npos) << out.str();
}

}  // namespace
