// Real drawings damaged where users met the damage: a group code that is no
// number, sections named as each other, a code-0 group without its value,
// a code changed so that two records run together. Each is refused in every
// grouping mode, with a reason that names the line; nothing is read as if
// whole.
#include "dxf_test_support.h"

#include "scene/formats/dxf/dxf_file_writer.h"
#include "scene/io/zev_io_base.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

const std::string kRealFiles = std::string(TEST_SOURCE_DIR) + "/../../../data/models/dxf/";
const std::string kShippedModels = std::string(TEST_SOURCE_DIR) + "/../../../../data/Assets/Models/";

// A shipped model as the DXF writer draws it: polyface meshes, the way a
// user gets a drawing of a model.
std::string ShippedModelDrawing(const std::string& model)
{
    ZevManager* manager = ZevManager::Create();
    ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
    manager->SetIOSettings(settings);
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevImporter* importer = ZevImporter::Create(manager, "");
    const std::string source = kShippedModels + model;
    EXPECT_TRUE(importer->Initialize(source.c_str(), -1, settings) && importer->Import(scene, false)) << model;
    importer->Destroy();
    ScratchFolder folder;
    const std::string path = folder.Sub("model.dxf");
    ZevStatus status;
    DxfFileWriter writer(*manager, 0, status);
    EXPECT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose()) << model;
    manager->Destroy();
    return ScratchFolder::ReadFile(path);
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

// The index of the code line of the n-th (0-based) code-0 group naming the
// word, after the line index `from`.
size_t CodeZeroOf(const std::vector<std::string>& lines, const std::string& word, int n, size_t from = 0)
{
    for (size_t i = from; i + 1 < lines.size(); i += 2) {
        if (Trimmed(lines[i]) == "0" && Trimmed(lines[i + 1]) == word && n-- == 0)
            return i;
    }
    ADD_FAILURE() << "no group 0 " << word;
    return 0;
}

// The index of the name line of the section of that name.
size_t SectionName(const std::vector<std::string>& lines, const std::string& name)
{
    for (size_t i = 0; i + 3 < lines.size(); i += 2) {
        if (Trimmed(lines[i + 1]) == "SECTION" && Trimmed(lines[i + 3]) == name)
            return i + 3;
    }
    ADD_FAILURE() << "no section " << name;
    return 0;
}

std::string LineLabel(size_t index)
{
    return "Line " + std::to_string(index + 1) + ": ";
}

struct Damage {
    const char* what;
    std::function<std::string()> whole;
    // Changes the lines and gives the reason the read must give.
    std::function<std::string(std::vector<std::string>&)> damage;
};

TEST(DxfDamagedFiles, EachDamagedRealDrawingIsRefusedNamingItsLine)
{
    const auto sphere = [] { return ShippedModelDrawing("sphere.zev"); };
    const auto file = [](const char* name) { return [name] { return ScratchFolder::ReadFile(kRealFiles + name); }; };
    const auto letterFor = [](const char* word, int n) {
        return [word, n](std::vector<std::string>& lines) {
            const size_t code = CodeZeroOf(lines, word, n);
            lines[code].replace(lines[code].find('0'), 1, "O");
            return LineLabel(code) + "the group code \"O\" is not a number";
        };
    };
    const auto renamed = [](const char* from, const char* to) {
        return [from, to](std::vector<std::string>& lines) {
            const size_t name = SectionName(lines, from);
            lines[name] = to;
            return name;
        };
    };
    const Damage cases[] = {
        // The sphere's first VERTEX records are its points, the last its faces.
        {"a letter for the code before a polyface point", sphere, letterFor("VERTEX", 10)},
        {"a letter for the code before a polyface face", sphere, letterFor("VERTEX", 600)},
        {"a letter for the code before a LINE", file("lineTest.dxf"), letterFor("LINE", 0)},
        {"a code 0 set to 8 before a polyface point", sphere,
         [](std::vector<std::string>& lines) {
             const size_t previous = CodeZeroOf(lines, "VERTEX", 9);
             const size_t code = CodeZeroOf(lines, "VERTEX", 10);
             // The point before it has its layer already.
             lines[code] = "  8";
             return LineLabel(code) + "a second group 8 in the VERTEX of line " + std::to_string(previous + 1);
         }},
        {"ENTITIES named HEADER", file("POLI-ALL210_12.DXF"),
         [&](std::vector<std::string>& lines) {
             const size_t name = renamed("ENTITIES", "HEADER")(lines);
             const size_t entity = name + 1;
             return LineLabel(entity) + "\"" + Trimmed(lines[entity + 1]) +
                    "\" in the HEADER section, where only header variables belong";
         }},
        {"HEADER named ENTITIES", file("POLI-ALL210_12.DXF"),
         [&](std::vector<std::string>& lines) {
             const size_t name = renamed("HEADER", "ENTITIES")(lines);
             return LineLabel(name + 1) + "header variable \"" + Trimmed(lines[name + 2]) +
                    "\" in the ENTITIES section, where only entities belong";
         }},
        {"ENTITIES named HEADER in a drawing of classes and objects", file("columns_R2007.dxf"),
         [&](std::vector<std::string>& lines) {
             const size_t name = renamed("ENTITIES", "HEADER")(lines);
             return LineLabel(name + 1) + "\"" + Trimmed(lines[name + 2]) +
                    "\" in the HEADER section, where only header variables belong";
         }},
        {"HEADER named ENTITIES in a drawing of classes and objects", file("columns_R2007.dxf"),
         [&](std::vector<std::string>& lines) {
             const size_t name = renamed("HEADER", "ENTITIES")(lines);
             return LineLabel(name + 1) + "header variable \"$ACADVER\" in the ENTITIES section, where only entities belong";
         }},
        {"the first group 0 without its value", file("POLI-ALL210_12.DXF"),
         [](std::vector<std::string>& lines) {
             lines[1] = "";
             return LineLabel(0) + "a group 0 without a value, where an entity or section is named";
         }},
        {"the ENTITIES section's group 0 without its value", file("POLI-ALL210_12.DXF"),
         [](std::vector<std::string>& lines) {
             const size_t section = SectionName(lines, "ENTITIES") - 3;
             lines[section + 1] = "";
             return LineLabel(section) + "a group 0 without a value, where an entity or section is named";
         }},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = SplitLines(c.whole());
        ASSERT_GT(lines.size(), 10u);
        const std::string reason = c.damage(lines);
        for (const int mode : {0, 1, 2}) {
            DxfReadFixture f;
            EXPECT_FALSE(f.ReadText(JoinLines(lines), mode)) << mode;
            EXPECT_EQ(f.status.GetCode(), 1) << mode;
            EXPECT_EQ(f.status.GetErrorText(), reason) << mode;
        }
    }
}

// The undamaged drawings the cases start from read whole, with nothing said.
TEST(DxfDamagedFiles, TheWholeShippedModelDrawingReadsWithNothingSaid)
{
    for (const int mode : {0, 1, 2}) {
        DxfReadFixture f;
        ASSERT_TRUE(f.ReadText(ShippedModelDrawing("sphere.zev"), mode)) << mode;
        EXPECT_EQ(f.status.GetCode(), 0) << mode;
        EXPECT_STREQ(f.status.GetErrorText(), "") << mode;
        EXPECT_FALSE(f.ChildNames().empty()) << mode;
    }
}

} // namespace
