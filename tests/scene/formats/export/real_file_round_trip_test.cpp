// Every real file of tests/data/models that a writer takes, written as ZEV 7
// binary, ZEV 7 ASCII and in its own format, then read back: the node tree,
// the meshes (points within 1e-5, polygon sizes), materials, textures,
// curves and keys, and takes must come back. What differs must be listed
// below with its reason. Each material of a 3DS or OBJ file names exactly
// the textures its file gives it, when read and after every round trip.
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_user_notification.h"
#include "tests/scene/core/file_notifications.h"
#include "tests/scene/formats/export/owned_manager.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/written_collada_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

const std::filesystem::path kModels = std::filesystem::path(TEST_SOURCE_DIR) / "../../../data/models";

struct Point {
    double x, y, z;
};

struct MeshFacts {
    std::vector<Point> points;         // in global coordinates
    std::map<int, int> polygonSizes;   // corners -> polygons
};

// What a scene holds, as far as the round trip compares it.
struct Snapshot {
    std::vector<std::string> nodes;    // paths from the root, depth first
    std::map<std::string, MeshFacts> meshes;
    std::set<std::string> materials;   // those on a node
    std::set<std::string> textures;    // file names, without folders
    // Each material on a node: the file names of the textures it names.
    std::map<std::string, std::set<std::string>> materialTextures;
    std::size_t curves = 0;
    std::size_t keys = 0;
    std::set<std::string> takes;
};

void Walk(ZevNode* node, const std::string& path, Snapshot& snapshot)
{
    for (int i = 0; i < node->GetChildCount(); ++i) {
        ZevNode* child = node->GetChild(i);
        const std::string childPath = path + "/" + child->GetName();
        snapshot.nodes.push_back(childPath);
        if (ZevMesh* mesh = child->GetMesh()) {
            MeshFacts& facts = snapshot.meshes[childPath];
            const ZevAffineMatrix global = child->EvaluateGlobalTransform();
            for (int p = 0; p < mesh->GetControlPointsCount(); ++p) {
                const ZevVector4 at = global.TransformPoint(mesh->GetControlPointAt(p));
                facts.points.push_back({at[0], at[1], at[2]});
            }
            for (int p = 0; p < mesh->GetPolygonCount(); ++p)
                ++facts.polygonSizes[mesh->GetPolygonSize(p)];
        }
        Walk(child, childPath, snapshot);
    }
}

std::string FileNameOnly(const std::string& path)
{
    return path.substr(path.find_last_of("/\\") + 1);
}

// The file textures a property names; a layered texture holds its layers
// on its root property.
void CollectTextures(const ZevProperty& property, std::set<std::string>& files)
{
    const ZevCriteria textures = ZevCriteria::ObjectType(ZevTexture::ClassId);
    for (int i = 0; i < property.GetSrcObjectCount(textures); ++i) {
        ZevObject* texture = property.GetSrcObject(textures, i);
        if (ZevFileTexture* file = ZevFileTexture::Cast(texture))
            files.insert(FileNameOnly(file->GetFileName()));
        else if (texture)
            CollectTextures(texture->GetRootProperty(), files);
    }
}

std::set<std::string> MaterialTextures(const ZevSurfaceMaterial& material)
{
    std::set<std::string> files;
    for (ZevProperty p = material.GetFirstProperty(); p.IsValid(); p = material.GetNextProperty(p))
        CollectTextures(p, files);
    return files;
}

Snapshot TakeSnapshot(ZevScene* scene)
{
    Snapshot snapshot;
    Walk(scene->GetRootNode(), "", snapshot);
    for (int i = 0; i < scene->GetSrcObjectCount<ZevSurfaceMaterial>(); ++i) {
        ZevSurfaceMaterial* material = scene->GetSrcObject<ZevSurfaceMaterial>(i);
        if (material->GetRootProperty().GetDstObjectCount(ZevCriteria::ObjectType(ZevNode::ClassId)) > 0) {
            snapshot.materials.insert(material->GetName());
            const std::set<std::string> files = MaterialTextures(*material);
            snapshot.materialTextures[material->GetName()].insert(files.begin(), files.end());
        }
    }
    for (int i = 0; i < scene->GetSrcObjectCount<ZevFileTexture>(); ++i) {
        const std::string file = scene->GetSrcObject<ZevFileTexture>(i)->GetFileName();
        snapshot.textures.insert(FileNameOnly(file));
    }
    for (int i = 0; i < scene->GetSrcObjectCount<ZevAnimCurve>(); ++i) {
        ++snapshot.curves;
        snapshot.keys += scene->GetSrcObject<ZevAnimCurve>(i)->KeyGetCount();
    }
    for (int i = 0; i < scene->GetSrcObjectCount<ZevAnimStack>(); ++i)
        snapshot.takes.insert(scene->GetSrcObject<ZevAnimStack>(i)->GetName());
    return snapshot;
}

// Every point of `a` lies within 1e-5 of one of `b`.
bool Covers(const std::vector<Point>& a, std::vector<Point> b)
{
    constexpr double kTolerance = 1e-5;
    std::sort(b.begin(), b.end(), [](const Point& l, const Point& r) { return l.x < r.x; });
    for (const Point& p : a) {
        auto at = std::lower_bound(b.begin(), b.end(), p.x - kTolerance,
                                   [](const Point& q, double x) { return q.x < x; });
        bool found = false;
        for (; at != b.end() && at->x <= p.x + kTolerance && !found; ++at)
            found = std::abs(at->y - p.y) <= kTolerance && std::abs(at->z - p.z) <= kTolerance;
        if (!found)
            return false;
    }
    return true;
}

// The names of the facts that differ, with a line each saying how; the
// textures of each material only when asked.
std::map<std::string, std::string> Differences(const Snapshot& before, const Snapshot& after,
                                               bool materialTextures)
{
    std::map<std::string, std::string> found;
    if (before.nodes != after.nodes)
        found["nodes"] = std::to_string(before.nodes.size()) + " nodes, " + std::to_string(after.nodes.size()) +
                         " read back";
    std::size_t pointsDiffer = 0, polygonsDiffer = 0;
    for (const auto& [path, facts] : before.meshes) {
        auto other = after.meshes.find(path);
        if (other == after.meshes.end()) {
            ++pointsDiffer;
            ++polygonsDiffer;
            continue;
        }
        if (!Covers(facts.points, other->second.points) || !Covers(other->second.points, facts.points))
            ++pointsDiffer;
        if (facts.polygonSizes != other->second.polygonSizes)
            ++polygonsDiffer;
    }
    if (pointsDiffer > 0 || before.meshes.size() != after.meshes.size())
        found["points"] = std::to_string(pointsDiffer) + " of " + std::to_string(before.meshes.size()) +
                          " meshes; " + std::to_string(after.meshes.size()) + " meshes read back";
    if (polygonsDiffer > 0)
        found["polygons"] = std::to_string(polygonsDiffer) + " meshes with other polygon sizes";
    if (before.materials != after.materials)
        found["materials"] = std::to_string(before.materials.size()) + " materials, " +
                             std::to_string(after.materials.size()) + " read back";
    if (before.textures != after.textures)
        found["textures"] = std::to_string(before.textures.size()) + " textures, " +
                            std::to_string(after.textures.size()) + " read back";
    if (materialTextures && before.materialTextures != after.materialTextures)
        found["material textures"] = "the textures of " + std::to_string(before.materialTextures.size()) +
                                     " materials differ after reading back";
    if (before.curves != after.curves || before.keys != after.keys)
        found["curves"] = std::to_string(before.curves) + " curves of " + std::to_string(before.keys) + " keys, " +
                          std::to_string(after.curves) + " of " + std::to_string(after.keys) + " read back";
    if (before.takes != after.takes)
        found["takes"] = std::to_string(before.takes.size()) + " takes, " + std::to_string(after.takes.size()) +
                         " read back";
    return found;
}

struct Target {
    std::string name;           // "zev binary", "zev ascii" or "own"
    std::string description;    // the writer's, for ZEV
};

std::string Lowered(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string FileText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using MaterialTextureFacts = std::map<std::string, std::set<std::string>>;

// 3DS: the texture maps of each material as the manifest's chunk walker
// lists them (the second reader's list says the same, an empty map name
// for none).
MaterialTextureFacts TdsMaterialTextureFacts(const std::filesystem::path& file)
{
    const std::string all = FileText(file.parent_path() / "manifest.json");
    const std::size_t at = all.find("\"path\": \"" + file.filename().string() + "\"");
    if (at == std::string::npos)
        return {};
    const std::size_t next = all.find("\"path\": ", at + 1);
    const std::string entry = all.substr(at, next == std::string::npos ? std::string::npos : next - at);
    const std::regex material("\\{\\s*\"name\": \"([^\"]*)\"((?:,\\s*\"texture\\d_map\": \"[^\"]*\")*)\\s*\\}");
    const std::regex map("\"texture\\d_map\": \"([^\"]*)\"");
    MaterialTextureFacts facts;
    for (std::sregex_iterator it(entry.begin(), entry.end(), material), end; it != end; ++it) {
        std::set<std::string>& maps = facts[(*it)[1]];
        const std::string listed = (*it)[2];
        for (std::sregex_iterator m(listed.begin(), listed.end(), map); m != end; ++m) {
            if (!(*m)[1].str().empty())
                maps.insert((*m)[1]);
        }
    }
    return facts;
}

// OBJ: the diffuse map ("map_Kd", the one map an OBJ material brings into
// a scene) of each material of the libraries the file names.
MaterialTextureFacts ObjMaterialTextureFacts(const std::filesystem::path& file)
{
    MaterialTextureFacts facts;
    std::istringstream obj(FileText(file));
    for (std::string line; std::getline(obj, line);) {
        std::istringstream words(line);
        std::string keyword, library;
        if (!(words >> keyword >> library) || keyword != "mtllib")
            continue;
        std::istringstream mtl(FileText(file.parent_path() / library));
        std::string current;
        for (std::string statement; std::getline(mtl, statement);) {
            std::istringstream parts(statement);
            std::string name, value;
            parts >> name;
            std::getline(parts >> std::ws, value);
            while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
                value.pop_back();
            if (name == "newmtl") {
                current = value;
                facts[current];
            } else if (name == "map_Kd" && !current.empty()) {
                facts[current].insert(FileNameOnly(value));
            }
        }
    }
    return facts;
}

// What differs between the materials' textures and the file's facts, one
// line per material; empty when they agree.
std::string MaterialTextureMismatches(const Snapshot& snapshot, const MaterialTextureFacts& facts)
{
    const auto names = [](const std::set<std::string>& files) {
        std::string text;
        for (const std::string& file : files)
            text += (text.empty() ? "" : " ") + file;
        return "{" + text + "}";
    };
    std::string mismatches;
    for (const auto& [material, files] : snapshot.materialTextures) {
        const auto fact = facts.find(material);
        // A material the reader makes for geometry without one (named after
        // its node) has no texture of the file to name.
        if (fact == facts.end() && !files.empty())
            mismatches += "  " + material + ", not a material of the file, names " + names(files) + "\n";
        else if (fact != facts.end() && fact->second != files)
            mismatches += "  " + material + " names " + names(files) + ", the file gives " + names(fact->second) + "\n";
    }
    return mismatches;
}

// A difference the round trip shows today: file, target, fact, and why;
// and the line in which the writer says it, where the writer has one.
struct Expected {
    std::string file;
    std::string target;
    std::string fact;
    std::string reason;
    std::string said = "";
};

// Differences that a format or its writer cannot avoid, one line each.
const std::vector<Expected> kExpected{
    // COLLADA, OBJ and DXF writers triangulate every mesh they write.
    {"duck.dae", "own", "polygons", "the writer triangulates"},
    {"library_animation_clips.dae", "own", "polygons", "the writer triangulates"},
    {"skin_2_influence.dae", "own", "polygons", "the writer triangulates"},
    {"lineTest.dxf", "own", "polygons", "the writer triangulates"},
    {"POLI-ALL210_12.DXF", "own", "polygons", "the writer triangulates"},
    {"cornell_box.obj", "own", "polygons", "the writer triangulates"},
    // The COLLADA writer samples each clip's transforms at the scene's rate
    // (and at the keys off it): every curve comes back, with more keys.
    {"library_animation_clips.dae", "own", "curves", "the writer samples transforms at the scene's rate"},
    // Block inserts without geometry become nodes on reading; the writer
    // writes faces only, so nodes without a mesh are not written.
    {"insert_bricscad_level_1.dxf", "own", "nodes", "nodes without a mesh are not written",
     "not written: 7 nodes without a mesh (.dxf holds meshes only)"},
    // The Cornell box's front wall is an object without faces, a node
    // without a mesh, which a file of "g" groups holds no place for: an
    // empty group reads as none, and "o" is passed over beside groups.
    {"cornell_box.obj", "own", "nodes", "nodes without a mesh are not written",
     "not written: 1 node without a mesh (.obj holds meshes only)"},
    // OBJ material names take '_' for '.'.
    {"map-bump.obj", "own", "materials", "the writer writes '.' in material names as '_'"},
    {"map-bump.obj", "own", "material textures", "the writer writes '.' in material names as '_'"},
};

TEST(RealFileRoundTrip, WrittenScenesReadBackAsTheyWere)
{
    const std::vector<Target> targets{{"zev binary", "ZEV binary (*.zev)"}, {"zev ascii", "ZEV ascii (*.zev)"},
                                      {"own", ""}};
    std::set<std::tuple<std::string, std::string, std::string>> expected;
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> saidByWrite;
    for (const Expected& e : kExpected) {
        expected.insert({e.file, e.target, e.fact});
        if (!e.said.empty())
            saidByWrite[{e.file, e.target}].push_back(e.said);
    }

    test_support::ScratchFolder scratch;
    std::size_t trips = 0;
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    std::ostringstream unexpected;
    for (const char* format : {"3ds", "dae", "dxf", "obj"}) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(kModels / format)) {
            if (Lowered(entry.path().extension().string()) == std::string(".") + format)
                files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        ASSERT_FALSE(files.empty()) << format;
        for (const std::filesystem::path& file : files) {
            const std::string name = file.filename().string();
            SCOPED_TRACE(name);
            OwnedManager original;
            std::string error;
            ZevScene* read = original.Read(file, error);
            ASSERT_NE(read, nullptr) << error;
            const Snapshot before = TakeSnapshot(read);
            // Which material names which texture is checked for the formats
            // whose facts say it.
            const bool texturesChecked = format == std::string("3ds") || format == std::string("obj");
            if (texturesChecked) {
                const MaterialTextureFacts facts =
                    format == std::string("3ds") ? TdsMaterialTextureFacts(file) : ObjMaterialTextureFacts(file);
                EXPECT_EQ(MaterialTextureMismatches(before, facts), "") << "materials whose textures are not the file's";
            }

            for (const Target& target : targets) {
                SCOPED_TRACE(target.name);
                OwnedManager writing;
                ZevScene* scene = writing.Read(file, error);
                ASSERT_NE(scene, nullptr) << error;
                // The writer keeps its notes once the notification is open.
                ZevUserNotification::Create(writing.manager, nullptr, nullptr);
                const std::size_t notesBefore = FileNotificationDetails(*writing.manager).size();
                const ZevIOPluginRegistry* registry = writing.manager->GetIOPluginRegistry();
                const int writer = target.description.empty() ? registry->FindWriterIdByExtension(format)
                                                               : registry->FindWriterIdByDescription(
                                                                     target.description.c_str());
                if (writer < 0) {
                    ASSERT_TRUE(target.description.empty()) << "no ZEV writer";
                    continue;  // no writer takes this format
                }
                const std::filesystem::path out =
                    scratch / (file.stem().string() + "." + (target.description.empty() ? format : "zev"));
                ASSERT_TRUE(writing.Write(scene, out, writer, error)) << error;
                if (out.extension() == ".dae") {
                    EXPECT_EQ(test_support::WrittenColladaProblems(out), "");
                }
                // What the writer lost of a whole real file, it says.
                const std::vector<std::string> notes = FileNotificationDetails(*writing.manager);
                for (const std::string& line : saidByWrite[{name, target.name}]) {
                    const bool said = std::any_of(notes.begin() + static_cast<std::ptrdiff_t>(notesBefore), notes.end(),
                                                  [&](const std::string& note) { return note.rfind(line, 0) == 0; });
                    EXPECT_TRUE(said) << "the writer does not say: " << line << "\nit says: "
                                      << testing::PrintToString(notes);
                }

                OwnedManager reading;
                ZevScene* back = reading.Read(out, error);
                ASSERT_NE(back, nullptr) << error;
                ++trips;
                for (const auto& [fact, how] : Differences(before, TakeSnapshot(back), texturesChecked)) {
                    seen.insert({name, target.name, fact});
                    if (!expected.contains({name, target.name, fact}))
                        unexpected << "  {\"" << name << "\", \"" << target.name << "\", \"" << fact << "\", \""
                                   << how << "\"},\n";
                }
            }
        }
    }
    EXPECT_TRUE(unexpected.str().empty()) << "differences not listed:\n" << unexpected.str();
    for (const Expected& e : kExpected)
        EXPECT_TRUE(seen.contains({e.file, e.target, e.fact}))
            << e.file << " " << e.target << " " << e.fact << " comes back now: remove it from the list";
    EXPECT_GE(trips, 30u);
}

} // namespace
