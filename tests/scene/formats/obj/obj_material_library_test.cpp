#include "obj_test_support.h"

#include "scene/geometry/zev_surface_material.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kTriangle = "v 0 0 0\nv 1 0 0\nv 1 1 0\n";

// Reads a library of one block named M and a triangle that uses name.
ZevSurfaceMaterial* ReadLibraryMaterial(ObjReadFixture& f, const std::string& block, const std::string& name = "M")
{
    f.Write("model.mtl", "newmtl M\n" + block + "\n");
    if (!f.ReadText(std::string("mtllib model.mtl\n") + kTriangle + "usemtl " + name + "\nf 1 2 3\n"))
        return nullptr;
    ZevNode* node = f.Parent()->GetChild(0);
    return node->GetMaterialCount() > 0 ? node->GetMaterial(0) : nullptr;
}

TEST(ObjMaterialLibrary, DiffuseAloneGivesAPhongMaterial)
{
    ObjReadFixture f;
    ZevSurfaceMaterial* material = ReadLibraryMaterial(f, "Kd 0.5 0.5 0.5");
    ASSERT_NE(material, nullptr);
    ASSERT_TRUE(material->GetClassId().Is(ZevSurfacePhong::ClassId));
    auto* phong = static_cast<ZevSurfacePhong*>(material);
    EXPECT_DOUBLE_EQ(phong->Diffuse.Get()[1], 0.5);
    EXPECT_DOUBLE_EQ(phong->DiffuseFactor.Get(), 1.0);
    EXPECT_STREQ(phong->GetName(), "M");
}

TEST(ObjMaterialLibrary, IlluminationBelowTwoGivesALambertWithoutSpecular)
{
    ObjReadFixture f;
    ZevSurfaceMaterial* material = ReadLibraryMaterial(f, "illum 1\nKs 1 1 1\nNs 50\nKa 0.2 0.3 0.4");
    ASSERT_NE(material, nullptr);
    EXPECT_TRUE(material->GetClassId().Is(ZevSurfaceLambert::ClassId));
    EXPECT_FALSE(material->GetClassId().Is(ZevSurfacePhong::ClassId));
    EXPECT_DOUBLE_EQ(static_cast<ZevSurfaceLambert*>(material)->Ambient.Get()[2], 0.4);
}

TEST(ObjMaterialLibrary, TransparencyComesFromDissolveOrFilter)
{
    struct Case {
        const char* block;
        double factor;
    };
    for (const Case& c : {Case{"d 0.25", 0.75}, Case{"Tf 0.5 0.5 0.5", 0.5}, Case{"Tr 0.3", 0.3}}) {
        ObjReadFixture f;
        auto* material = static_cast<ZevSurfaceLambert*>(ReadLibraryMaterial(f, c.block));
        ASSERT_NE(material, nullptr) << c.block;
        EXPECT_DOUBLE_EQ(material->TransparencyFactor.Get(), c.factor) << c.block;
        EXPECT_DOUBLE_EQ(material->TransparentColor.Get()[0], 1.0) << c.block;
    }
}

TEST(ObjMaterialLibrary, NamesCompareCaseSensitively)
{
    ObjReadFixture f;
    f.Write("model.mtl", "newmtl m1\nKd 1 0 0\n");
    ASSERT_TRUE(f.ReadText(std::string("mtllib model.mtl\n") + kTriangle + "usemtl M1\nf 1 2 3\n"));
    ASSERT_EQ(f.Notifications().size(), 1u);
    EXPECT_EQ(f.Notifications()[0], "Unable to read material \"M1\" in .mtl file\n");
    // Only the converter's stand-in material, never the library's.
    for (const std::string& name : ObjReadFixture::MaterialNames(*f.Parent()->GetChild(0)))
        EXPECT_NE(name, "m1");
}

TEST(ObjMaterialLibrary, AMaterialUnknownWithoutLibraryIsReportedEachTime)
{
    ObjReadFixture f;
    ASSERT_TRUE(f.ReadText(std::string(kTriangle) + "usemtl red\nf 1 2 3\nusemtl red\nf 1 2 3\n"));
    EXPECT_EQ(f.NotificationCount(), 2);
    for (const std::string& name : ObjReadFixture::MaterialNames(*f.Parent()->GetChild(0)))
        EXPECT_NE(name, "red");
}

TEST(ObjMaterialLibrary, LibrariesResolveOnlyInsideTheObjFolder)
{
    for (const char* name : {"../outside.mtl", "/etc/passwd", "sub/../../outside.mtl"}) {
        ObjReadFixture f;
        ASSERT_TRUE(f.ReadText(std::string("mtllib ") + name + "\n" + kTriangle + "f 1 2 3\n")) << name;
        ASSERT_FALSE(f.Notifications().empty()) << name;
        EXPECT_EQ(f.Notifications()[0], std::string("Unable to load material library ") + name + "\n") << name;
    }
    ObjReadFixture f;
    std::filesystem::create_directory(f.folder.Sub("sub"));
    f.Write("sub/inside.mtl", "newmtl M\nKd 0 1 0\n");
    ASSERT_TRUE(f.ReadText(std::string("mtllib sub/inside.mtl\n") + kTriangle + "usemtl M\nf 1 2 3\n"));
    EXPECT_TRUE(f.Notifications().empty());
    EXPECT_EQ(ObjReadFixture::MaterialNames(*f.Parent()->GetChild(0)), std::vector<std::string>{"M"});
}

TEST(ObjMaterialLibrary, ALastLineWithoutLineEndStillCounts)
{
    ObjReadFixture f;
    f.Write("model.mtl", "newmtl M\nKd 0 0 1");
    ASSERT_TRUE(f.ReadText(std::string("mtllib model.mtl\n") + kTriangle + "usemtl M\nf 1 2 3"));
    auto* material = static_cast<ZevSurfaceLambert*>(f.Parent()->GetChild(0)->GetMaterial(0));
    ASSERT_NE(material, nullptr);
    EXPECT_DOUBLE_EQ(material->Diffuse.Get()[2], 1.0);
}

// A library cut inside its last statement: that material is not read (as a
// material the library lacks is not) and the notification names it, the
// one before it is; a whole statement without its line end is read.
TEST(ObjMaterialLibrary, AMaterialTheLibrarysEndCutsIsNotRead)
{
    for (const char* last : {"Kd 0 0", "Kd 0 0 0.", "Ns 1e+", "map_Kd", "ma", "K"}) {
        ObjReadFixture f;
        f.Write("model.mtl", std::string("newmtl A\nKd 1 0 0\nnewmtl M\nKa 0 0 0\n") + last);
        ASSERT_TRUE(f.ReadText(std::string("mtllib model.mtl\n") + kTriangle + "usemtl A\nf 1 2 3\nusemtl M\nf 1 2 3\n"))
            << last;
        EXPECT_EQ(f.Notifications(), std::vector<std::string>{"Unable to read material \"M\" in .mtl file\n"}) << last;
    }
    for (const char* last : {"Kd 0 0 1", "Kd spectral", "Ns 10", "map_Kd t.png", "Km 1"}) {
        ObjReadFixture f;
        f.Write("model.mtl", std::string("newmtl M\n") + last);
        ASSERT_TRUE(f.ReadText(std::string("mtllib model.mtl\n") + kTriangle + "usemtl M\nf 1 2 3\n")) << last;
        // Read whole; a statement the material takes nothing from is said.
        std::vector<std::string> said;
        if (std::string(last) == "Km 1")
            said = {"Material statement not supported : Km 1 in \"M\" (line 2 of \"model.mtl\")\n"};
        if (std::string(last) == "Kd spectral")
            said = {"Material statement not read : Kd spectral in \"M\" (line 2 of \"model.mtl\"): not one or three "
                    "numbers; the diffuse colour keeps its default\n"};
        EXPECT_EQ(f.Notifications(), said) << last;
    }
}

// The statements a material takes nothing from (maps beside the diffuse
// one, other values, words unknown) are each named with their text and
// line on reading, so that a map dropped and the file it names can be found; what
// the material does take is read as before.
TEST(ObjMaterialLibrary, StatementsTheMaterialTakesNothingFromAreNamed)
{
    const std::string whole = ScratchFolder::ReadFile(ObjDataFolder() + "cornell_box.mtl");
    const std::string block = "newmtl white\n";
    const size_t at = whole.find(block);
    ASSERT_NE(at, std::string::npos);
    const std::string added = "map_Bump bump.jpg\nbump -bm 0.5 b.jpg\nmap_Ks s.png\nmap_d d.png\nNi 1.5\nfoo bar\n"
                              "# a comment\n";
    ObjReadFixture f;
    f.Write("cornell_box.mtl", whole.substr(0, at + block.size()) + added + whole.substr(at + block.size()));
    ASSERT_TRUE(f.ReadText(ScratchFolder::ReadFile(ObjDataFolder() + "cornell_box.obj"), "cornell_box.obj"));
    EXPECT_EQ(f.Notifications(), (std::vector<std::string>{
                                     "Material statement not supported : map_Bump bump.jpg in \"white\" (line 2 of \"cornell_box.mtl\")\n",
                                     "Material statement not supported : bump -bm 0.5 b.jpg in \"white\" (line 3 of \"cornell_box.mtl\")\n",
                                     "Material statement not supported : map_Ks s.png in \"white\" (line 4 of \"cornell_box.mtl\")\n",
                                     "Material statement not supported : map_d d.png in \"white\" (line 5 of \"cornell_box.mtl\")\n",
                                     "Material statement not supported : Ni 1.5 in \"white\" (line 6 of \"cornell_box.mtl\")\n",
                                     "Material statement not supported : foo bar in \"white\" (line 7 of \"cornell_box.mtl\")\n",
                                 }));
    ZevSurfaceMaterial* white = f.scene->GetMaterial("white");
    ASSERT_NE(white, nullptr);
    EXPECT_DOUBLE_EQ(static_cast<ZevSurfaceLambert*>(white)->Diffuse.Get()[1], 1.0);
}

// A colour of one number is a grey, as the format has it; a statement whose
// numbers cannot be read is named with its line, and the value keeps what
// it had. The real library changed in one place; its other materials and
// statements read as before, and the whole library says nothing.
TEST(ObjMaterialLibrary, ColourStatementsOfOneNumberAreGreyAndUnreadableOnesAreSaid)
{
    const std::string whole = ScratchFolder::ReadFile(ObjDataFolder() + "cornell_box.mtl");
    const std::string obj = ScratchFolder::ReadFile(ObjDataFolder() + "cornell_box.obj");
    struct Case {
        const char* from;
        const char* to;
        // What "white" gets: its diffuse and ambient colours, the
        // transparency factor (negative: none set).
        std::vector<double> diffuse;
        std::vector<double> ambient;
        double transparency;
        const char* said;
    };
    const std::string not3 = "not one or three numbers; ";
    const Case cases[] = {
        {"Kd 1 1 1", "Kd 1 1 1", {1, 1, 1}, {0, 0, 0}, -1, ""},
        {"Kd 1 1 1", "Kd 0.5", {0.5, 0.5, 0.5}, {0, 0, 0}, -1, ""},
        {"Kd 1 1 1", "Kd 0.5 # grey", {0.5, 0.5, 0.5}, {0, 0, 0}, -1, ""},
        {"Kd 1 1 1", "Kd  0.25\t", {0.25, 0.25, 0.25}, {0, 0, 0}, -1, ""},
        {"Ka 0 0 0\nKd 1 1 1", "Ka 0.2\nKd 1 1 1", {1, 1, 1}, {0.2, 0.2, 0.2}, -1, ""},
        {"Kd 1 1 1", "Kd 1 1 1\nTf 0.25", {1, 1, 1}, {0, 0, 0}, 0.75, ""},
        {"Kd 1 1 1", "Kd 1 0 abc", {0.8, 0.8, 0.8}, {0, 0, 0}, -1,
         "Material statement not read : Kd 1 0 abc in \"white\" (line 3 of \"cornell_box.mtl\"): not one or three "
         "numbers; the diffuse colour keeps its default\n"},
        {"Kd 1 1 1", "Kd 0.5 0.5", {0.8, 0.8, 0.8}, {0, 0, 0}, -1,
         "Material statement not read : Kd 0.5 0.5 in \"white\" (line 3 of \"cornell_box.mtl\"): not one or three "
         "numbers; the diffuse colour keeps its default\n"},
        {"Kd 1 1 1", "Kd 1abc", {0.8, 0.8, 0.8}, {0, 0, 0}, -1,
         "Material statement not read : Kd 1abc in \"white\" (line 3 of \"cornell_box.mtl\"): not one or three "
         "numbers; the diffuse colour keeps its default\n"},
        {"Kd 1 1 1", "Kd", {0.8, 0.8, 0.8}, {0, 0, 0}, -1,
         "Material statement not read : Kd in \"white\" (line 3 of \"cornell_box.mtl\"): not one or three numbers; the "
         "diffuse colour keeps its default\n"},
        {"Ka 0 0 0\nKd 1 1 1", "Ka x 0 0\nKd 1 1 1", {1, 1, 1}, {0.2, 0.2, 0.2}, -1,
         "Material statement not read : Ka x 0 0 in \"white\" (line 2 of \"cornell_box.mtl\"): not one or three "
         "numbers; the ambient colour keeps its default\n"},
        {"Kd 1 1 1", "Kd 1 1 1\nd -", {1, 1, 1}, {0, 0, 0}, -1,
         "Material statement not read : d - in \"white\" (line 4 of \"cornell_box.mtl\"): no number; the transparency "
         "keeps its default\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        const size_t at = whole.find(c.from);
        ASSERT_NE(at, std::string::npos);
        ObjReadFixture f;
        f.Write("cornell_box.mtl", whole.substr(0, at) + c.to + whole.substr(at + std::strlen(c.from)));
        ASSERT_TRUE(f.ReadText(obj, "cornell_box.obj"));
        EXPECT_EQ(f.Notifications(), *c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{});
        auto* white = static_cast<ZevSurfaceLambert*>(f.scene->GetMaterial("white"));
        ASSERT_NE(white, nullptr);
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(white->Diffuse.Get()[k], c.diffuse[static_cast<size_t>(k)]) << k;
            EXPECT_DOUBLE_EQ(white->Ambient.Get()[k], c.ambient[static_cast<size_t>(k)]) << k;
        }
        if (c.transparency >= 0) {
            EXPECT_DOUBLE_EQ(white->TransparencyFactor.Get(), c.transparency);
        }
        // The other materials are read as the whole library gives them.
        auto* red = static_cast<ZevSurfaceLambert*>(f.scene->GetMaterial("red"));
        ASSERT_NE(red, nullptr);
        EXPECT_DOUBLE_EQ(red->Diffuse.Get()[0], 1.0);
        EXPECT_DOUBLE_EQ(red->Diffuse.Get()[1], 0.0);
    }
}

// Blocks found through the libraries as a sequential reading of each one
// finds them: the first block of a name in the first library holding it,
// names compared byte for byte, line ends of every kind. The blocks of its
// name left out, in that library or a later one, are said with their lines.
TEST(ObjMaterialLibrary, BlocksAreFoundAsReadingInOrderFindsThem)
{
    // "newmtl A" begins before the first 64 KiB read ends and its "Kd" line
    // after: the block's reading crosses a read boundary.
    std::string padding;
    while (padding.size() < 65536 - 20)
        padding += "# padding line\n";
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> libraries;
        std::string use;
        double red; // diffuse red of the block found; negative: none found
        // A block left out for one of its name found first.
        std::string said;
    };
    const std::vector<Case> cases = {
        {"repeated name", {{"a.mtl", "newmtl A\nKd 0.1 0 0\nnewmtl A\nKd 0.2 0 0\n"}}, "A", 0.1,
         "Material \"A\" is defined again on line 3 of \"a.mtl\"; the first definition, on line 1 of \"a.mtl\", is "
         "read\n"},
        {"repeated name, three times",
         {{"a.mtl", "newmtl B\nKd 0.1 0 0\nnewmtl A\nKd 0.15 0 0\nnewmtl A\nKd 0.2 0 0\nnewmtl A\n"}},
         "A",
         0.15,
         "Material \"A\" is defined again on lines 5, 7 of \"a.mtl\"; the first definition, on line 3 of \"a.mtl\", is "
         "read\n"},
        {"first library wins", {{"a.mtl", "newmtl A\nKd 0.3 0 0\n"}, {"b.mtl", "newmtl A\nKd 0.4 0 0\n"}}, "A", 0.3,
         "Material \"A\" is defined again on line 1 of \"b.mtl\"; the first definition, on line 1 of \"a.mtl\", is "
         "read\n"},
        {"libraries in line order", {{"b.mtl", "newmtl A\nKd 0.4 0 0\n"}, {"a.mtl", "newmtl A\nKd 0.3 0 0\n"}}, "A", 0.4,
         "Material \"A\" is defined again on line 1 of \"a.mtl\"; the first definition, on line 1 of \"b.mtl\", is "
         "read\n"},
        {"second library", {{"a.mtl", "newmtl B\nKd 0.1 0 0\n"}, {"b.mtl", "newmtl A\nKd 0.45 0 0\n"}}, "A", 0.45, ""},
        {"missing name", {{"a.mtl", "newmtl B\nKd 0.1 0 0\n"}, {"b.mtl", "newmtl C\nKd 0.1 0 0\n"}}, "A", -1.0, ""},
        {"case differs", {{"a.mtl", "newmtl Red\nKd 0.1 0 0\n"}}, "red", -1.0, ""},
        {"no final line end", {{"a.mtl", "newmtl B\nKd 0.1 0 0\nnewmtl A\nKd 0.6 0 0"}}, "A", 0.6, ""},
        {"carriage returns", {{"a.mtl", "newmtl B\rKd 0.1 0 0\rnewmtl A\rKd 0.7 0 0\r"}}, "A", 0.7, ""},
        {"carriage return line feeds", {{"a.mtl", "newmtl B\r\nKd 0.1 0 0\r\nnewmtl A\r\nKd 0.75 0 0\r\n"}}, "A", 0.75, ""},
        {"continued name line", {{"a.mtl", "newmtl B\nKd 0.1 0 0\nnewmtl A \\\n extra\nKd 0.9 0 0\n"}}, "A", 0.9, ""},
        {"continued statement", {{"a.mtl", "newmtl B\nKd 0.1 0 0 \\\nnewmtl A\nKd 0.2 0 0\nnewmtl A\nKd 0.35 0 0\n"}}, "A", 0.35, ""},
        {"block across a read boundary", {{"a.mtl", "newmtl B\nKd 0.1 0 0\n" + padding + "newmtl A\n# x\nKd 0.55 0 0\nnewmtl C\n"}}, "A", 0.55, ""},
        {"block after a long library", {{"a.mtl", padding + padding + "newmtl A\nKd 0.65 0 0\n"}}, "A", 0.65, ""},
    };
    for (const Case& c : cases) {
        ObjReadFixture f;
        std::string mtllib = "mtllib";
        for (const auto& [name, text] : c.libraries) {
            f.Write(name, text);
            mtllib += " " + name;
        }
        ASSERT_TRUE(f.ReadText(mtllib + "\n" + kTriangle + "usemtl " + c.use + "\nf 1 2 3\n")) << c.label;
        ZevNode* node = f.Parent()->GetChild(0);
        ZevSurfaceMaterial* found = nullptr;
        for (int i = 0; i < node->GetMaterialCount(); ++i) {
            if (c.use == node->GetMaterial(i)->GetName())
                found = node->GetMaterial(i);
        }
        if (c.red < 0) {
            EXPECT_EQ(found, nullptr) << c.label;
            EXPECT_EQ(f.Notifications(), std::vector<std::string>{"Unable to read material \"" + c.use + "\" in .mtl file\n"})
                << c.label;
            continue;
        }
        ASSERT_NE(found, nullptr) << c.label;
        EXPECT_EQ(f.Notifications(), c.said.empty() ? std::vector<std::string>() : std::vector<std::string>{c.said})
            << c.label;
        EXPECT_DOUBLE_EQ(static_cast<ZevSurfaceLambert*>(found)->Diffuse.Get()[0], c.red) << c.label;
    }
}

// Every material of a big library used in reverse order, or a missing name
// used again and again: the library is read about twice in all, not once
// per lookup.
TEST(ObjMaterialLibrary, ManyLookupsReadTheLibraryAboutTwice)
{
    constexpr int kMaterials = 2000;
    auto red = [](int i) { return std::to_string(i % 1000 / 1000.0); };
    std::string library;
    for (int i = 0; i < kMaterials; ++i)
        library += "newmtl m" + std::to_string(i) + "\n# block " + std::to_string(i) + "\nKd " + red(i) + " 0.5 0.5\n\n";
    std::string everyMaterial;
    for (int i = kMaterials - 1; i >= 0; --i)
        everyMaterial += "usemtl m" + std::to_string(i) + "\nf 1 2 3\n";
    std::string missing;
    for (int i = 0; i < 100; ++i)
        missing += "usemtl absent\nf 1 2 3\n";

    for (const bool found : {true, false}) {
        const std::string& uses = found ? everyMaterial : missing;
        ObjReadFixture f;
        f.Write("many.mtl", library);
        ObjFileReader reader(*f.manager, 0, f.status);
        ASSERT_TRUE(reader.FileOpen(f.Write("model.obj", "mtllib many.mtl\n" + (kTriangle + uses)).c_str()));
        ASSERT_TRUE(reader.Read(f.scene));
        EXPECT_LE(reader.GetMaterialLibraryBytesRead(), 2 * static_cast<long long>(library.size()));
        if (!found) {
            EXPECT_EQ(f.NotificationCount(), 100);
            continue;
        }
        EXPECT_TRUE(f.Notifications().empty());
        ZevNode* node = f.Parent()->GetChild(0);
        ASSERT_EQ(node->GetMaterialCount(), kMaterials);
        for (int i = 0; i < kMaterials; ++i) {
            auto* material = static_cast<ZevSurfaceLambert*>(node->GetMaterial(i));
            const std::string name = material->GetName();
            EXPECT_DOUBLE_EQ(material->Diffuse.Get()[0], std::stod(red(std::stoi(name.substr(1))))) << name;
        }
    }
}

} // namespace
