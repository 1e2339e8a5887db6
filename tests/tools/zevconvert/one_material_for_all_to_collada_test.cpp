// A textured square of two triangles with two materials, whose material
// layer is changed to give one material to the whole mesh, converted to
// COLLADA by the built converter: the document holds one polygon element,
// for the material the polygons use, and the importer reads it back with
// both materials bound.

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>
#include <vector>

#include "tests/tools/program_run.h"

namespace {

using program_test::ProgramRun;
using program_test::WriteBytes;

// Both triangles share the edge from corner 1 to corner 3, and each has its own material, so the
// converted scene starts out with a material per polygon.
constexpr char kSquare[] =
    "mtllib square.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "usemtl red\nf 1/1 2/2 3/3\n"
    "usemtl blue\nf 1/1 3/3 4/4\n";
constexpr char kSquareLibrary[] = "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n";

// The ASCII scene with its material layer mapped "AllSame" to the one index.
std::string OneMaterialForAll(std::string scene, int index)
{
    // The later searches start from this position, so a mapping type belonging to an earlier layer
    // is not the one edited.
    const size_t layer = scene.find("LayerElementMaterial: 0 {");
    if (layer == std::string::npos)
        return "";
    const std::string byPolygon = "MappingInformationType: \"ByPolygon\"";
    const size_t mapping = scene.find(byPolygon, layer);
    const size_t materials = scene.find("Materials: *", layer);
    const size_t close = materials == std::string::npos ? materials : scene.find('}', materials);
    // An empty result tells the caller that the scene text lacks the expected layout; the test
    // asserts on it before writing anything.
    if (mapping == std::string::npos || close == std::string::npos)
        return "";
    // The array is replaced before the mapping type. With the type ahead of it in the layer, the
    // type's position still holds after the array changes length; the other way round, "AllSame",
    // two characters shorter than "ByPolygon", would shift the array's position.
    scene.replace(materials, close + 1 - materials, "Materials: *1 {\n\t\t\t\ta: " + std::to_string(index) + "\n\t\t\t}");
    scene.replace(mapping, byPolygon.size(), "MappingInformationType: \"AllSame\"");
    return scene;
}

// Name, "material" and "count" of each polygon element, and its "p" text.
struct WrittenPrimitive {
    std::string element;
    std::string material;
    std::string count;
    std::string p;
};

std::string PropertyOf(xmlNode* element, const char* name)
{
    xmlChar* value = xmlGetProp(element, reinterpret_cast<const xmlChar*>(name));
    const std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

// Walks the tree depth first and appends in document order. It does not descend into a polygon
// element once found, only into other elements.
void CollectPrimitives(xmlNode* element, std::vector<WrittenPrimitive>& primitives)
{
    for (xmlNode* child = xmlFirstElementChild(element); child; child = xmlNextElementSibling(child)) {
        const std::string name = reinterpret_cast<const char*>(child->name);
        if (name == "triangles" || name == "polylist" || name == "polygons") {
            WrittenPrimitive primitive{name, PropertyOf(child, "material"), PropertyOf(child, "count"), ""};
            for (xmlNode* p = xmlFirstElementChild(child); p; p = xmlNextElementSibling(p)) {
                // Where an element has several "p" children, the text of the last one is kept.
                if (xmlStrEqual(p->name, reinterpret_cast<const xmlChar*>("p"))) {
                    xmlChar* text = xmlNodeGetContent(p);
                    primitive.p = text ? reinterpret_cast<const char*>(text) : "";
                    xmlFree(text);
                }
            }
            primitives.push_back(primitive);
        } else {
            CollectPrimitives(child, primitives);
        }
    }
}

// A file that cannot be parsed gives an empty list, which the test reports as a wrong number of
// elements.
std::vector<WrittenPrimitive> PrimitivesOf(const std::filesystem::path& file)
{
    std::vector<WrittenPrimitive> primitives;
    xmlDoc* document = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET);
    if (document) {
        CollectPrimitives(xmlDocGetRootElement(document), primitives);
        // The collected entries hold copied strings, not nodes, so they outlive the document.
        xmlFreeDoc(document);
    }
    return primitives;
}

TEST(ZevconvertOneMaterialForAll, WritesOnePolygonElementThatReadsBackWithBothMaterials)
{
    test_support::ScratchFolder scratch;
    WriteBytes(scratch / "square.obj", kSquare);
    WriteBytes(scratch / "square.mtl", kSquareLibrary);
    // The ASCII form is needed because OneMaterialForAll edits the scene as text.
    const ProgramRun ascii =
        program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "--form ascii square.obj square.zev");
    ASSERT_EQ(ascii.exitCode, 0) << ascii.err;
    const std::string scene = test_support::ReadFileBytes(scratch / "square.zev");
    // Each pass edits the same untouched scene text and overwrites same.zev and out.dae. Index 0
    // names red and 1 names blue, the order in which the import lists them below.
    for (const int index : {0, 1}) {
        const std::string used = index == 0 ? "red" : "blue";
        SCOPED_TRACE("all " + used);
        const std::string edited = OneMaterialForAll(scene, index);
        ASSERT_FALSE(edited.empty()) << scene;
        WriteBytes(scratch / "same.zev", edited);
        const ProgramRun converted = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "same.zev out.dae");
        ASSERT_EQ(converted.exitCode, 0) << converted.err;

        const std::vector<WrittenPrimitive> primitives = PrimitivesOf(scratch / "out.dae");
        // A fatal check, since the lines after it read primitives[0].
        ASSERT_EQ(primitives.size(), 1u);
        EXPECT_EQ(primitives[0].element, "triangles");
        EXPECT_EQ(primitives[0].material, used);
        // Both triangles sit in the one element, whichever material the index picks.
        EXPECT_EQ(primitives[0].count, "2");
        EXPECT_FALSE(primitives[0].p.empty());

        const ProgramRun imported = program_test::RunProgram(scratch.Path(), ZEVIMPORT_BINARY, "--dump out.dae");
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
        const std::vector<std::string> lines = program_test::Lines(imported.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "status 0 imported");
        std::vector<std::string> bound;
        bool twoPolygons = false;
        for (const std::string& line : lines) {
            // rfind from position 0 is a prefix test. The four leading spaces are then cut, so the
            // line for red is kept as material 0 "red".
            if (line.rfind("    material ", 0) == 0)
                bound.push_back(line.substr(4));
            if (line.rfind("    mesh points 4 polygons 2 ", 0) == 0)
                twoPolygons = true;
            // Checked on every line, since an error notification could accompany a status that
            // reads as imported.
            EXPECT_EQ(line.find("notification \"ERROR"), std::string::npos) << line;
        }
        // Both materials must come back in their order, though the polygons use just one of them;
        // a material dropped as unused would fail here.
        EXPECT_EQ(bound, (std::vector<std::string>{"material 0 \"red\"", "material 1 \"blue\""}));
        EXPECT_TRUE(twoPolygons) << imported.out;
    }
}

} // namespace
