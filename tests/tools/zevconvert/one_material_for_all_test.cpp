// A textured square of two triangles with two materials, whose material
// layer is changed to give one material to the whole mesh or one per
// polygon, converted by the built converter to every format that writes
// materials: read back, each polygon takes the material its index named.
// The scene's preparation for writing orders the material layer's own
// array by first use, so "all blue" and "blue then red" leave that array
// in another order than the node's materials. COLLADA writes one polygon
// element, for the material the polygons use.

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cmath>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/program_run.h"
#include "tests/support/written_collada_check.h"

namespace {

using program_test::ProgramRun;
using program_test::WriteBytes;

constexpr char kSquare[] =
    "mtllib square.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "usemtl red\nf 1/1 2/2 3/3\n"
    "usemtl blue\nf 1/1 3/3 4/4\n";
constexpr char kSquareLibrary[] = "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n";

// The ASCII scene with its material layer mapped as given, one index for
// "AllSame" or one per polygon for "ByPolygon".
std::string WithMaterialLayer(std::string scene, const std::string& mapping, const std::vector<int>& indices)
{
    const size_t layer = scene.find("LayerElementMaterial: 0 {");
    if (layer == std::string::npos)
        return "";
    const std::string byPolygon = "MappingInformationType: \"ByPolygon\"";
    const size_t mappingAt = scene.find(byPolygon, layer);
    const size_t materials = scene.find("Materials: *", layer);
    const size_t close = materials == std::string::npos ? materials : scene.find('}', materials);
    if (mappingAt == std::string::npos || close == std::string::npos)
        return "";
    std::string values;
    for (const int index : indices)
        values += (values.empty() ? "" : ",") + std::to_string(index);
    scene.replace(materials, close + 1 - materials,
                  "Materials: *" + std::to_string(indices.size()) + " {\n\t\t\t\ta: " + values + "\n\t\t\t}");
    scene.replace(mappingAt, byPolygon.size(), "MappingInformationType: \"" + mapping + "\"");
    return scene;
}

std::string OneMaterialForAll(const std::string& scene, int index) { return WithMaterialLayer(scene, "AllSame", {index}); }

// The square written to ASCII ZEV by the converter, from its OBJ source.
std::string SquareScene(const test_support::ScratchFolder& scratch)
{
    WriteBytes(scratch / "square.obj", kSquare);
    WriteBytes(scratch / "square.mtl", kSquareLibrary);
    const ProgramRun ascii =
        program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "--form ascii square.obj square.zev");
    EXPECT_EQ(ascii.exitCode, 0) << ascii.err;
    return test_support::ReadFileBytes(scratch / "square.zev");
}

// The diffuse colour ("1 0 0") of the material each polygon of the dump
// takes, by the sum of its corners' x: 2 for the square's first triangle,
// 1 for its second. Every format keeps x (DXF turns only y and z), while
// some write the polygons grouped by material.
std::map<int, std::string> PolygonColours(const std::string& dump)
{
    std::vector<double> xs;
    std::vector<int> keys;
    std::vector<std::string> names;
    std::map<std::string, std::string> colours;
    for (const std::string& line : program_test::Lines(dump)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "v") {
            double x = 0;
            words >> x;
            xs.push_back(x);
        } else if (word == "f") {
            double sum = 0;
            for (int point = 0; words >> point;)
                sum += point >= 0 && point < static_cast<int>(xs.size()) ? xs[static_cast<size_t>(point)] : 100;
            keys.push_back(static_cast<int>(std::lround(sum)));
        } else if (line.rfind("    polygon materials ", 0) == 0) {
            words >> word;
            while (words >> std::quoted(word))
                names.push_back(word);
        } else if (line.rfind("material \"", 0) == 0) {
            std::string name;
            words >> std::quoted(name);
            const size_t kd = line.find(" Kd ");
            std::istringstream colour(kd == std::string::npos ? "" : line.substr(kd + 4));
            double r = 0, g = 0, b = 0;
            colour >> r >> g >> b;
            std::ostringstream text;
            text << r << ' ' << g << ' ' << b;
            colours[name] = text.str();
        }
    }
    std::map<int, std::string> byPolygon;
    for (size_t p = 0; p < keys.size(); ++p)
        byPolygon[keys[p]] = p < names.size() && colours.count(names[p]) ? colours[names[p]] : "none";
    return byPolygon;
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

void CollectPrimitives(xmlNode* element, std::vector<WrittenPrimitive>& primitives)
{
    for (xmlNode* child = xmlFirstElementChild(element); child; child = xmlNextElementSibling(child)) {
        const std::string name = reinterpret_cast<const char*>(child->name);
        if (name == "triangles" || name == "polylist" || name == "polygons") {
            WrittenPrimitive primitive{name, PropertyOf(child, "material"), PropertyOf(child, "count"), ""};
            for (xmlNode* p = xmlFirstElementChild(child); p; p = xmlNextElementSibling(p)) {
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

std::vector<WrittenPrimitive> PrimitivesOf(const std::filesystem::path& file)
{
    std::vector<WrittenPrimitive> primitives;
    xmlDoc* document = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET);
    if (document) {
        CollectPrimitives(xmlDocGetRootElement(document), primitives);
        xmlFreeDoc(document);
    }
    return primitives;
}

TEST(ZevconvertOneMaterialForAll, WritesOnePolygonElementThatReadsBackWithBothMaterials)
{
    test_support::ScratchFolder scratch;
    const std::string scene = SquareScene(scratch);
    for (const int index : {0, 1}) {
        const std::string used = index == 0 ? "red" : "blue";
        SCOPED_TRACE("all " + used);
        const std::string edited = OneMaterialForAll(scene, index);
        ASSERT_FALSE(edited.empty()) << scene;
        WriteBytes(scratch / "same.zev", edited);
        const ProgramRun converted = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "same.zev out.dae");
        ASSERT_EQ(converted.exitCode, 0) << converted.err;
        EXPECT_EQ(test_support::WrittenColladaProblems(scratch / "out.dae"), "");

        const std::vector<WrittenPrimitive> primitives = PrimitivesOf(scratch / "out.dae");
        ASSERT_EQ(primitives.size(), 1u);
        EXPECT_EQ(primitives[0].element, "triangles");
        EXPECT_EQ(primitives[0].material, used);
        EXPECT_EQ(primitives[0].count, "2");
        EXPECT_FALSE(primitives[0].p.empty());

        const ProgramRun imported = program_test::RunProgram(scratch.Path(), ZEVIMPORT_BINARY, "--dump out.dae");
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
        const std::vector<std::string> lines = program_test::Lines(imported.out);
        ASSERT_FALSE(lines.empty());
        // Imported, whatever the reader notes beside (a transform it bakes).
        EXPECT_EQ(lines[0].rfind("status 0 imported", 0), 0u) << lines[0];
        std::vector<std::string> bound;
        bool twoPolygons = false;
        for (const std::string& line : lines) {
            if (line.rfind("    material ", 0) == 0)
                bound.push_back(line.substr(4));
            if (line.rfind("    mesh points 4 polygons 2 ", 0) == 0)
                twoPolygons = true;
            EXPECT_EQ(line.find("notification \"ERROR"), std::string::npos) << line;
        }
        EXPECT_EQ(bound, (std::vector<std::string>{"material 0 \"red\"", "material 1 \"blue\""}));
        EXPECT_TRUE(twoPolygons) << imported.out;
    }
}

TEST(ZevconvertOneMaterialForAll, EveryWriterBindsEachPolygonToTheMaterialItsIndexNames)
{
    test_support::ScratchFolder scratch;
    const std::string scene = SquareScene(scratch);
    const std::string red = "1 0 0";
    const std::string blue = "0 0 1";
    struct Source {
        const char* what;
        const char* mapping;
        std::vector<int> indices;
        // The colour of the first triangle's material, then the second's.
        std::string first;
        std::string second;
    };
    const Source sources[] = {
        {"all red", "AllSame", {0}, red, red},
        {"all blue", "AllSame", {1}, blue, blue},
        {"red then blue", "ByPolygon", {0, 1}, red, blue},
        {"blue then red", "ByPolygon", {1, 0}, blue, red},
        {"both blue", "ByPolygon", {1, 1}, blue, blue},
    };
    struct Output {
        const char* file;
        const char* options;
    };
    const Output outputs[] = {
        {"out.obj", ""},
        {"out.dxf", ""},
        {"out.dae", ""},
        {"binary7.zev", ""},
        {"ascii7.zev", "--form ascii"},
        {"binary6.zev", "--file-version ZEV201000"},
        {"ascii6.zev", "--file-version ZEV201000 --form ascii"},
    };
    for (const Source& source : sources) {
        const std::string edited = WithMaterialLayer(scene, source.mapping, source.indices);
        ASSERT_FALSE(edited.empty()) << scene;
        WriteBytes(scratch / "edited.zev", edited);
        for (const Output& output : outputs) {
            SCOPED_TRACE(std::string(source.what) + " to " + output.file + " " + output.options);
            const ProgramRun converted = program_test::RunProgram(
                scratch.Path(), ZEVCONVERT_BINARY, std::string(output.options) + " edited.zev " + output.file);
            ASSERT_EQ(converted.exitCode, 0) << converted.err;
            const ProgramRun imported =
                program_test::RunProgram(scratch.Path(), ZEVIMPORT_BINARY, std::string("--dump ") + output.file);
            ASSERT_EQ(imported.exitCode, 0) << imported.err;
            EXPECT_EQ(imported.out.rfind("status 0 imported", 0), 0u) << imported.out;
            EXPECT_EQ(imported.out.find("notification \"ERROR"), std::string::npos) << imported.out;
            const std::map<int, std::string> expected{{2, source.first}, {1, source.second}};
            EXPECT_EQ(PolygonColours(imported.out), expected) << imported.out;
        }
    }
}

} // namespace
