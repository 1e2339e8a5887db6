// CgFX shader materials: their parameters as "setparam" values of the
// material's effect instance and the effect's reference to the shader file.

#include "collada_writer_test_support.h"

#include "scene/core/zev_data_type.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_xml_text.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_entry_view.h"
#include "scene/geometry/zev_implementation.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Builds scenes whose materials carry a CGFX shader implementation, exports each scene once and
// compares the written XML with expected values. CgfxMaterial stores the new shader's binding
// table in the fixture and Bind appends to that table, so Bind has to be called for the material
// made last. ShowOnMesh then puts the material on a mesh node. Reading back through SetParams or
// Find makes sense only after Export has succeeded.
class ColladaWriterCgfx : public ColladaWriterTest {
protected:
    // A material whose default (and only) implementation is a CgFX shader
    // described by the given file names.
    ZevSurfaceMaterial* CgfxMaterial(const char* name, const char* absoluteUrl, const char* relativeUrl)
    {
        ZevSurfaceMaterial* material = ZevSurfaceMaterial::Create(scene, name);
        ZevImplementation* implementation = ZevImplementation::Create(scene, "");
        material->AddImplementation(implementation);
        material->SetDefaultImplementation(implementation);
        implementation->Language.Set(ZevString("CGFX"));
        // The table name has to equal the RootBindingName set next, since that string is what ties
        // the implementation to its root table. The call also replaces the table of an earlier
        // material.
        table = implementation->AddNewTable("root", "shader");
        implementation->RootBindingName.Set(ZevString("root"));
        table->DescAbsoluteURL.Set(ZevString(absoluteUrl));
        table->DescRelativeURL.Set(ZevString(relativeUrl));
        return material;
    }

    // A shader parameter: a property of the material bound from its name
    // to the shader's name for it.
    ZevProperty Bind(ZevSurfaceMaterial* material, ZevBuiltInDataType type, const char* source,
                     const char* destination)
    {
        // Entries are appended, so the order of the Bind calls is the order the parameter test
        // expects in the file. The flag of SetEntryType tells the two sides apart: true types the
        // source as a property, false the destination as a shader semantic.
        ZevBindingTableEntry& entry = table->AddNewEntry();
        entry.SetSource(source);
        entry.SetEntryType(ZevPropertyEntryView::sEntryType, true);
        entry.SetDestination(destination);
        entry.SetEntryType(ZevSemanticEntryView::sEntryType, false);
        // The property takes the same name as the entry's source; this shared string is the link
        // between the two. The caller sets a value on the returned property or connects a texture
        // to it.
        return ZevProperty::Create(material, ZevGetBuiltInDataType(type), source, "", true);
    }

    // A one-triangle mesh node showing the material.
    void ShowOnMesh(const char* node, ZevSurfaceMaterial* material)
    {
        ZevMesh* mesh = MeshNode(node, {3});
        ZevLayerElementMaterial* element = mesh->CreateElementMaterial();
        // AllSame needs a single index for the whole mesh. The 0 added below picks the first
        // material of the node, which AddMaterial supplies.
        element->SetMappingMode(ZevLayerElement::AllSame);
        element->SetReferenceMode(ZevLayerElement::IndexToDirect);
        element->GetIndexArray().Add(0);
        mesh->GetNode()->AddMaterial(material);
    }

    // The "setparam" elements of the material as (ref, value element name,
    // value text) rows.
    std::vector<std::vector<std::string>> SetParams(const char* material) const
    {
        std::vector<std::vector<std::string>> rows;
        xmlNode* instance = ColladaSupport::FindChildElement(Find("library_materials", material), "instance_effect");
        // Passing the current element back in continues the search behind it; without that
        // argument the loop would find the first "setparam" again and never end.
        for (xmlNode* param = ColladaSupport::FindChildElement(instance, "setparam"); param;
             param = ColladaSupport::FindChildElement(instance, "setparam", param)) {
            // Each value element adds two strings to the ref, so a "setparam" with one value gives
            // a row of three and one with two values a row of five, which fails the comparison.
            std::vector<std::string> row{ColladaSupport::GetAttribute(param, "ref").Buffer()};
            for (xmlNode* value = param->children; value; value = value->next) {
                // Whitespace between elements is parsed as text nodes, which are no values.
                if (value->type != XML_ELEMENT_NODE)
                    continue;
                row.push_back(reinterpret_cast<const char*>(value->name));
                // A surface keeps its image in a nested "init_from", so its type is joined with
                // that text: type "2D" and image "stone-image" give "2D stone-image". Other values
                // give their own text.
                xmlNode* init = ColladaSupport::FindChildElement(value, "init_from");
                row.push_back(init ? ColladaSupport::GetAttribute(value, "type").Buffer() + std::string(" ") + Text(init)
                                   : Text(value));
            }
            rows.push_back(row);
        }
        return rows;
    }

    // Null until CgfxMaterial runs, and Bind dereferences it unchecked.
    ZevBindingTable* table = nullptr;
};

TEST_F(ColladaWriterCgfx, ParametersBecomeSetParamsInBindingOrder)
{
    ZevSurfaceMaterial* glow = CgfxMaterial("glow", "/fx/glow.cgfx", "");
    Bind(glow, ZevBuiltInDataType::Integer, "count", "uCount").Set(7);
    Bind(glow, ZevBuiltInDataType::Vector, "tint", "uTint").Set(ZevDouble3(0.25, 0.5, 1));
    Bind(glow, ZevBuiltInDataType::Float, "gain", "uGain").Set(1.5f);
    ZevDouble4x4 frame;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            frame[row].mData[column] = row == column ? 1.0 : 0.0;
    }
    // The translation sits in the last row here but is written in the last column: 1, 2 and 3 are
    // expected as the 4th, 8th and 12th of the sixteen numbers.
    frame[3].mData[0] = 1; // translation (1, 2, 3)
    frame[3].mData[1] = 2;
    frame[3].mData[2] = 3;
    Bind(glow, ZevBuiltInDataType::MatrixTransformation, "frame", "uFrame").Set(frame);
    // A plain matrix as well: the reader makes those of "float4x4" values.
    frame[3].mData[0] = 4;
    // Differs from "frame" in the x translation alone, 4 instead of 1, while uFrame still expects
    // the 1 it was set with.
    Bind(glow, ZevBuiltInDataType::Matrix, "plain", "uPlain").Set(frame);
    Bind(glow, ZevBuiltInDataType::KString, "label", "uLabel").Set(ZevString("hot"));
    ZevFileTexture* stone = ZevFileTexture::Create(scene, "stone");
    stone->SetFileName("/maps/stone.png");
    // The connected texture decides the outcome: despite its Vector type the parameter is expected
    // as a "surface", not as a "float3" like uTint.
    Bind(glow, ZevBuiltInDataType::Vector, "map", "uMap").ConnectSrcObject(stone);
    Bind(glow, ZevBuiltInDataType::Bool, "flag", "uFlag").Set(true);
    // This entry has no destination either, which is why the expected warning quotes an empty
    // parameter name. The export still has to succeed with the eight other parameters.
    table->AddNewEntry().SetSource("missing"); // names no property
    ShowOnMesh("lamp", glow);

    ASSERT_NE(Export(), nullptr);
    const std::vector<std::vector<std::string>> expected = {
        {"uCount", "int", "7"},
        {"uTint", "float3", "0.250000 0.500000 1.000000"},
        {"uGain", "float", "1.500000"},
        {"uFrame", "float4x4",
         "1.000000 0.000000 0.000000 1.000000 0.000000 1.000000 0.000000 2.000000 "
         "0.000000 0.000000 1.000000 3.000000 0.000000 0.000000 0.000000 1.000000"},
        {"uPlain", "float4x4",
         "1.000000 0.000000 0.000000 4.000000 0.000000 1.000000 0.000000 2.000000 "
         "0.000000 0.000000 1.000000 3.000000 0.000000 0.000000 0.000000 1.000000"},
        // A text is an "enum", the one value of a "setparam" that holds one.
        {"uLabel", "enum", "hot"},
        {"uMap", "surface", "2D stone-image"},
        {"uFlag", "bool", "true"},
    };
    // Comparing whole vectors also catches extra, missing and reordered parameters.
    EXPECT_EQ(SetParams("glow"), expected) << WrittenText();
    // A binding of no property has no value to hold: no "setparam", said.
    EXPECT_TRUE(HasMessage("Warning: The shader parameter \"\" of material \"glow\" has no value the document "
                           "can hold: it is not written"));
    // The surface refers to its image by this id, so the image has to be in the library too.
    EXPECT_NE(Find("library_images", "stone-image"), nullptr);
}

TEST_F(ColladaWriterCgfx, EffectNamesTheShaderFile)
{
    // The absolute description path first, the relative one when it is empty.
    const std::vector<std::pair<const char*, const char*>> urls = {{"/fx/glow.cgfx", "rel/other.fx"},
                                                                   {"", "shaders/rim.fx"}};
    // Rows pair with those of urls by index. The profile is the extension of the chosen file:
    // "shaders/rim.fx" gives "fx".
    const std::vector<std::pair<std::string, std::string>> expected = {{"/fx/glow.cgfx", "cgfx"},
                                                                       {"shaders/rim.fx", "fx"}};
    for (size_t i = 0; i < urls.size(); ++i) {
        const std::string name = "m" + std::to_string(i);
        // Both materials go into one scene and one export, so the index keeps the names apart:
        // material "m0" on node "nm0" is looked up later as effect "m0-fx".
        ShowOnMesh(("n" + name).c_str(), CgfxMaterial(name.c_str(), urls[i].first, urls[i].second));
    }
    ASSERT_NE(Export(), nullptr);
    for (size_t i = 0; i < urls.size(); ++i) {
        const std::string id = "m" + std::to_string(i) + "-fx";
        xmlNode* effect = Find("library_effects", id.c_str());
        ASSERT_NE(effect, nullptr) << id;
        xmlNode* technique =
            ColladaSupport::FindChildElement(ColladaSupport::FindChildElement(effect, "profile_COMMON"), "technique");
        xmlNode* shading = ColladaSupport::FindChildElement(technique, "constant");
        ASSERT_NE(shading, nullptr) << id;
        // The shading element has to be there but hold no child elements; whitespace inside it
        // would not fail the check.
        EXPECT_EQ(xmlFirstElementChild(shading), nullptr) << id;
        xmlNode* extra = ColladaSupport::FindChildElement(effect, "extra");
        EXPECT_EQ(ColladaSupport::GetAttribute(extra, "type"), "import") << id;
        xmlNode* import =
            ColladaSupport::FindChildElement(ColladaSupport::FindTechnique(extra, "NVIDIA_FXCOMPOSER"), "import");
        ASSERT_NE(import, nullptr) << id;
        EXPECT_EQ(ColladaSupport::GetAttribute(import, "url").Buffer(), expected[i].first) << id;
        EXPECT_EQ(ColladaSupport::GetAttribute(import, "profile").Buffer(), expected[i].second) << id;
        // Tests presence alone, so an empty attribute passes.
        EXPECT_NE(xmlHasProp(import, ZevXmlText("compiler_options")), nullptr) << id;
    }
}

} // namespace
