// Material networks: nodes in order, their type, target, parameters and
// connections, and material assignment paths.
#include "abc_test_support.h"
#include "abc_test_writer.h"

#include <gtest/gtest.h>

namespace {

using namespace zev_alembic;
namespace writer = abc_test_writer;

// Writes two linked nodes and reads them back through the typed schema, then reads the assignment
// path of a second object.
TEST(AbcMaterialNetwork, NodesParametersAndConnections)
{
    writer::ArchiveWriter archive;
    writer::MaterialNodeSpec texture;
    texture.name = "tex";
    texture.type = "file";
    texture.stringParams = {{"fileTextureName", "wood.png"}};
    // The writer takes UTF-32 text and the reader returns UTF-16, so the check below compares
    // against a u"" literal.
    texture.wideStringParams = {{"wideName", U"b\u00e4r.png"}};
    writer::MaterialNodeSpec surface;
    surface.name = "surf";
    surface.type = "lambert";
    surface.colorParams = {{"color", {0.5f, 0.25f, 1.0f}}};
    surface.floatParams = {{"diffuse", 0.8f}};
    // Four strings make two connections, each an input followed by its source. "tex.outColor"
    // splits at the dot into node and output; "tex" has no dot, so it is all node and the output
    // reads as empty.
    surface.connections = {"color", "tex.outColor", "diffuse", "tex"};
    // The order of this list decides the node indices below: the texture is 0 and the surface is
    // 1.
    writer::AddMaterial(archive.top(), "mat1", {texture, surface});
    writer::ObjectSpec& assigned = archive.top().addChild("assigned");
    assigned.properties.addScalar(".material.assign", writer::kString, 1, {writer::StringBytes({"/mat1"})});
    Abc::IArchive opened = abc_test_support::OpenArchiveBytes(archive.finish());

    AbcMaterial::IMaterial material(opened.getTop(), "mat1");
    ASSERT_TRUE(material.valid());
    EXPECT_TRUE(AbcMaterial::IMaterial::matches(material.getHeader()));
    const AbcMaterial::IMaterialSchema& schema = material.getSchema();
    ASSERT_EQ(schema.getNumNetworkNodes(), 2u);

    AbcMaterial::IMaterialSchema::NetworkNode tex = schema.getNetworkNode(0);
    ASSERT_TRUE(tex.valid());
    EXPECT_EQ(tex.getName(), "tex");
    std::string text;
    ASSERT_TRUE(tex.getNodeType(text));
    EXPECT_EQ(text, "file");
    ASSERT_TRUE(tex.getTarget(text));
    // The spec sets no target, so this is the value the writer supplies by itself.
    EXPECT_EQ(text, "app");
    EXPECT_EQ(Abc::IStringProperty(tex.getParameters(), "fileTextureName").getValue(), "wood.png");
    EXPECT_EQ(Abc::IWstringProperty(tex.getParameters(), "wideName").getValue(), u"b\u00e4r.png");
    EXPECT_EQ(tex.getNumConnections(), 0u);

    AbcMaterial::IMaterialSchema::NetworkNode surf = schema.getNetworkNode(1);
    ASSERT_TRUE(surf.getNodeType(text));
    EXPECT_EQ(text, "lambert");
    Abc::ICompoundProperty params = surf.getParameters();
    // Connections are kept apart from parameters, so just color and diffuse are counted.
    ASSERT_EQ(params.getNumProperties(), 2u);
    EXPECT_EQ(Abc::IFloatProperty(params, "diffuse").getValue(), 0.8f);
    EXPECT_EQ(Abc::IC3fProperty(params, "color").getValue(), Abc::C3f(0.5f, 0.25f, 1.0f));
    ASSERT_EQ(surf.getNumConnections(), 2u);
    std::string input, node, output;
    ASSERT_TRUE(surf.getConnection(0, input, node, output));
    EXPECT_EQ(input, "color");
    EXPECT_EQ(node, "tex");
    EXPECT_EQ(output, "outColor");
    ASSERT_TRUE(surf.getConnection(1, input, node, output));
    EXPECT_EQ(node, "tex");
    EXPECT_EQ(output, "");
    // An index equal to the count is refused by the return value, and on the next line by an
    // invalid node.
    EXPECT_FALSE(surf.getConnection(2, input, node, output));
    EXPECT_FALSE(schema.getNetworkNode(2).valid());

    std::string path;
    EXPECT_TRUE(AbcMaterial::getMaterialAssignmentPath(opened.getTop().getChild("assigned"), path));
    EXPECT_EQ(path, "/mat1");
    // The material object has no assignment property, which gives false instead of an empty path.
    EXPECT_FALSE(AbcMaterial::getMaterialAssignmentPath(opened.getTop().getChild("mat1"), path));
}

// Builds the compounds by hand to store what AddMaterial is not asked for elsewhere: a repeated
// input, a marked string and a stray scalar among the nodes.
TEST(AbcMaterialNetwork, RepeatedInputsTakeTheLastValueAndTypedStringsMustBePlain)
{
    writer::ArchiveWriter archive;
    writer::ObjectSpec& object =
        archive.top().addChild("m", writer::SchemaObjectMetaData("AbcMaterial_Material_v1", ".material", false));
    writer::CompoundSpec& nodes = object.properties.addCompound(".material").addCompound(".nodes");
    writer::CompoundSpec& node = nodes.addCompound("n");
    // The interpretation in the metadata means this is no longer a plain string property, so
    // getNodeType fails below although the text is stored. The node itself stays usable.
    node.addScalar("type", writer::kString, 1, {writer::StringBytes({"phong"})}, 0, "interpretation=odd");
    node.addArray(".connections", writer::kString, 1,
        {{writer::StringBytes({"color", "a.out", "color", "b.out2"}), {4}}});
    // A scalar is not a node, but it still takes an index: the count below is 2 and entry 1 is
    // invalid.
    nodes.addScalar("notANode", writer::kInt32, 1, {writer::ValueBytes(std::vector<int32_t>{1})});
    Abc::IArchive opened = abc_test_support::OpenArchiveBytes(archive.finish());
    AbcMaterial::IMaterial material(opened.getTop(), "m");
    const AbcMaterial::IMaterialSchema& schema = material.getSchema();
    ASSERT_EQ(schema.getNumNetworkNodes(), 2u);
    EXPECT_FALSE(schema.getNetworkNode(1).valid());
    AbcMaterial::IMaterialSchema::NetworkNode n = schema.getNetworkNode(0);
    std::string text;
    EXPECT_FALSE(n.getNodeType(text));
    // Both pairs are counted even though they name the same input. Asking for the first gives b
    // and out2, the values of the last pair for color.
    ASSERT_EQ(n.getNumConnections(), 2u);
    std::string input, nodeName, output;
    ASSERT_TRUE(n.getConnection(0, input, nodeName, output));
    EXPECT_EQ(nodeName, "b");
    EXPECT_EQ(output, "out2");
}

} // namespace
