// Every 3DS file of the test data imports and agrees with its manifest.
#include "tds_reader_test_support.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_time.h"
#include "scene/formats/3ds/tds_scene_settings.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_take_info.h"
#include "tests/scene/core/file_notifications.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

std::string TdsDataFolder()
{
    return std::string(TEST_SOURCE_DIR) + "/../../../data/models/3ds/";
}

// The manifest's text of one file's entry.
std::string TdsManifestEntry(const std::string& file)
{
    std::ifstream in(TdsDataFolder() + "manifest.json");
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const size_t at = all.find("\"path\": \"" + file + "\"");
    if (at == std::string::npos)
        return "";
    const size_t next = all.find("\"path\": ", at + 1);
    return all.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

int TdsManifestNumber(const std::string& entry, const std::string& fact)
{
    std::smatch match;
    if (!std::regex_search(entry, match, std::regex("\"" + fact + "\": (\\d+)")))
        return -1;
    return std::stoi(match[1]);
}

void CountTdsNodes(ZevNode& node, int& count)
{
    for (int i = 0; i < node.GetChildCount(); ++i) {
        ++count;
        CountTdsNodes(*node.GetChild(i), count);
    }
}

// Keyframer nodes whose parent is another node (the walker's parent 65535
// is none).
int TdsManifestChildNodes(const std::string& entry)
{
    const std::regex parent("\"type\": \"[a-z]+\",\\s*\"parent\": (\\d+)");
    int children = 0;
    for (std::sregex_iterator it(entry.begin(), entry.end(), parent), end; it != end; ++it)
        children += std::stoi((*it)[1]) != 65535;
    return children;
}

// What a read gives, to compare two reads: each node with its mesh's
// counts, each curve with its keys.
std::vector<std::string> TdsSceneDigest(ZevScene& scene)
{
    std::vector<std::string> digest;
    for (int i = 0; i < scene.GetSrcObjectCount<ZevNode>(); ++i) {
        ZevNode* node = scene.GetSrcObject<ZevNode>(i);
        ZevMesh* mesh = node->GetMesh();
        digest.push_back(std::string(node->GetName()) + " " +
                         (mesh ? std::to_string(mesh->GetControlPointsCount()) + " " +
                                     std::to_string(mesh->GetPolygonCount()) + " " +
                                     std::to_string(mesh->GetControlPointAt(mesh->GetControlPointsCount() - 1)[0])
                               : std::string("-")));
    }
    for (int i = 0; i < scene.GetSrcObjectCount<ZevAnimCurve>(); ++i) {
        const ZevAnimCurve* curve = scene.GetSrcObject<ZevAnimCurve>(i);
        std::string keys = "curve";
        for (int k = 0; k < curve->KeyGetCount(); ++k)
            keys += " " + std::to_string(curve->KeyGetValue(k));
        digest.push_back(keys);
    }
    return digest;
}

TEST(TdsRealFiles, EveryFileImportsAndMatchesItsManifest)
{
    for (const char* name : {"cube_hierarchy.3ds", "cube_with_materials.3ds", "RotatingCube.3DS", "test1.3ds"}) {
        const std::string entry = TdsManifestEntry(name);
        ASSERT_FALSE(entry.empty()) << name;
        TdsReadFixture f;
        // Without the smoothing split a mesh has one control point per vertex.
        f.Option("Smoothgroup", false);
        ASSERT_TRUE(f.Read(TdsDataFolder() + name)) << name << ": " << f.status.GetErrorText();
        // A whole file reads without a word.
        EXPECT_EQ(FileNotificationDetails(*f.manager), std::vector<std::string>{}) << name;

        ZevNode* top = f.Node("Zev_Root");
        ASSERT_NE(top, nullptr) << name;
        int nodes = 0;
        CountTdsNodes(*top, nodes);
        EXPECT_EQ(nodes, TdsManifestNumber(entry, "keyframer_node_count")) << name;
        EXPECT_EQ(nodes - top->GetChildCount(), TdsManifestChildNodes(entry)) << name;

        // Each object: the first node holding its mesh has its counts.
        // The chunk walker's objects (the second reader's meshes carry no first point).
        const std::regex object(
            "\\{\\s*\"name\": \"([^\"]*)\",\\s*\"points\": (\\d+),\\s*\"first_point\"[^}]*?\"faces\": (\\d+)");
        int objects = 0;
        for (std::sregex_iterator it(entry.begin(), entry.end(), object), end; it != end; ++it) {
            ++objects;
            const std::string objectName = (*it)[1];
            ZevNode* node = f.Node(objectName.c_str());
            for (int i = 0; !node || !node->GetMesh(); ++i) {
                ASSERT_LT(i, f.scene->GetSrcObjectCount<ZevNode>()) << name << ": no node holds " << objectName;
                ZevNode* candidate = f.scene->GetSrcObject<ZevNode>(i);
                const std::string candidateName = candidate->GetName();
                if (candidate->GetMesh() && candidateName.rfind(objectName + ".", 0) == 0)
                    node = candidate;
            }
            EXPECT_EQ(node->GetMesh()->GetControlPointsCount(), std::stoi((*it)[2])) << name << " " << objectName;
            EXPECT_EQ(node->GetMesh()->GetPolygonCount(), std::stoi((*it)[3])) << name << " " << objectName;
        }
        EXPECT_EQ(objects, TdsManifestNumber(entry, "trimesh_count")) << name;

        ZevTakeInfo* take = f.scene->GetTakeInfo(ZevString("Take 001"));
        ASSERT_NE(take, nullptr) << name;
        // The keys lie within the file's animation length (a file without
        // animated tracks gets the 150-frame default take).
        EXPECT_EQ(take->mLocalTimeSpan.GetStart().GetFrameCount(6), 0) << name;
        const int64_t stop = take->mLocalTimeSpan.GetStop().GetFrameCount(6);
        EXPECT_TRUE(stop == 150 || stop <= TdsManifestNumber(entry, "frames")) << name << ": " << stop;
    }
}

// Counts and lengths of RotatingCube.3DS and cube_with_materials.3ds
// changed as files come damaged or written wrong (byte offsets from their
// chunk walk): where the bytes hold whole items, those are read, the read
// gives the whole file's scene and the notification says where the file
// disagreed with itself. A face count, which says where the face list's
// sub-chunks start, cannot be read past: the read is refused and the
// notification names the chunk.
TEST(TdsRealFiles, CountsAndLengthsTheFileContradictsAreReadAsItsBytesSay)
{
    struct Case {
        const char* file;
        uint32_t at;  // of the little-endian count or length
        int bytes;    // 2 or 4
        uint32_t value;
        bool read;
        const char* said;
    };
    const Case cases[] = {
        {"RotatingCube.3DS", 2, 4, 16, true, "M3DMAGIC gives its length as 16 bytes and holds 5009: read to the file's end\n"},
        {"RotatingCube.3DS", 2, 4, 808, true, "M3DMAGIC gives its length as 808 bytes and holds 5009: read to the file's end\n"},
        {"RotatingCube.3DS", 2, 4, 500, true, "M3DMAGIC gives its length as 500 bytes and holds 5009: read to the file's end\n"},
        // POINT_ARRAY at 60: u16 count at 66 (26 points).
        {"RotatingCube.3DS", 66, 2, 20, true, "POINT_ARRAY at byte 60 announces 20 entries and holds 26: the 26 held read\n"},
        {"RotatingCube.3DS", 66, 2, 30, true, "POINT_ARRAY at byte 60 announces 30 entries and holds 26: the 26 held read\n"},
        // TEX_VERTS at 380: count at 386.
        {"RotatingCube.3DS", 386, 2, 0, true, "TEX_VERTS at byte 380 announces 0 entries and holds 26: the 26 held read\n"},
        // POS_TRACK_TAG at 909 and ROT_TRACK_TAG at 947: u32 key count 16 bytes in.
        {"RotatingCube.3DS", 925, 4, 0, true, "POS_TRACK_TAG at byte 909 announces 0 keys and holds 1: the 1 held read\n"},
        {"RotatingCube.3DS", 963, 4, 0, true, "ROT_TRACK_TAG at byte 947 announces 0 keys and holds 182: the 182 held read\n"},
        {"RotatingCube.3DS", 963, 4, 100, true, "ROT_TRACK_TAG at byte 947 announces 100 keys and holds 182: the 182 held read\n"},
        // MSH_MAT_GROUP "white" at 1564: count at 1576 (4 faces).
        {"cube_with_materials.3ds", 1576, 2, 1, true, "MSH_MAT_GROUP at byte 1564 announces 1 faces and holds 4: the 4 held read\n"},
        // FACE_ARRAY at 650: count at 656 (12 faces).
        {"RotatingCube.3DS", 656, 2, 11, false, "FACE_ARRAY at byte 650 holds bytes at 746 that are no chunk inside it\n"},
    };
    for (const Case& c : cases) {
        TdsReadFixture whole;
        ASSERT_TRUE(whole.Read(TdsDataFolder() + c.file)) << c.file;
        std::string bytes = ScratchFolder::ReadFile(TdsDataFolder() + c.file);
        ASSERT_LT(c.at + c.bytes, bytes.size());
        for (int i = 0; i < c.bytes; ++i)
            bytes[c.at + i] = static_cast<char>((c.value >> (8 * i)) & 0xff);
        TdsReadFixture f;
        const std::string path = f.folder.Sub(c.file);
        ScratchFolder::WriteFile(path, bytes);
        EXPECT_EQ(f.Read(path), c.read) << c.file << " at " << c.at << ": " << f.status.GetErrorText();
        EXPECT_EQ(FileNotificationDetails(*f.manager), std::vector<std::string>{c.said}) << c.file << " at " << c.at;
        if (c.read)
            EXPECT_EQ(TdsSceneDigest(*f.scene), TdsSceneDigest(*whole.scene)) << c.file << " at " << c.at;
        else
            EXPECT_TRUE(f.status.IsError()) << c.file << " at " << c.at;
    }
}

// A fuller digest for damage that could lose materials or maps: the
// meshes and curves, and each node's materials with their texture files.
std::vector<std::string> TdsSceneAndMaterialsDigest(ZevScene& scene)
{
    std::vector<std::string> digest = TdsSceneDigest(scene);
    for (int i = 0; i < scene.GetSrcObjectCount<ZevNode>(); ++i) {
        ZevNode* node = scene.GetSrcObject<ZevNode>(i);
        std::string line = std::string(node->GetName()) + " materials";
        for (int m = 0; m < node->GetMaterialCount(); ++m)
            line += std::string(" ") + node->GetMaterial(m)->GetName();
        digest.push_back(line);
    }
    for (int i = 0; i < scene.GetSrcObjectCount<ZevFileTexture>(); ++i)
        digest.push_back(std::string("texture ") + scene.GetSrcObject<ZevFileTexture>(i)->GetRelativeFileName());
    return digest;
}

// Chunks of RotatingCube.3DS and cube_with_materials.3ds whose length is
// set to 6 (a header alone) while their sub-chunks follow, as files come
// written wrong: the 3D editor chunk, an object and its mesh, the
// keyframer and a node of it, a material, a colour and a texture map.
// Their sub-chunks, which their parent would not hold, are read as theirs
// up to the parent's end: the read gives the whole file's scene and the
// notification names the chunk.
TEST(TdsRealFiles, ChunksWhoseLengthSaysSixReadTheSubChunksThatFollowThem)
{
    struct Case {
        const char* file;
        uint32_t at; // the chunk's header
        const char* said;
    };
    const Case cases[] = {
        {"RotatingCube.3DS", 16, "MDATA at byte 16 gives its length as 6 bytes and is followed by 3 of its own chunks: read as its content, to byte 808\n"},
        {"RotatingCube.3DS", 42, "NAMED_OBJECT at byte 42 gives its length as 6 bytes and is followed by 1 of its own chunks: read as its content, to byte 808\n"},
        {"RotatingCube.3DS", 54, "N_TRI_OBJECT at byte 54 gives its length as 6 bytes and is followed by 4 of its own chunks: read as its content, to byte 808\n"},
        {"RotatingCube.3DS", 808, "KFDATA at byte 808 gives its length as 6 bytes and is followed by 4 of its own chunks: read as its content, to byte 5009\n"},
        {"RotatingCube.3DS", 859, "OBJECT_NODE_TAG at byte 859 gives its length as 6 bytes and is followed by 6 of its own chunks: read as its content, to byte 5009\n"},
        {"cube_with_materials.3ds", 42, "MAT_ENTRY at byte 42 gives its length as 6 bytes and is followed by 13 of its own chunks: read as its content, to byte 381\n"},
        {"cube_with_materials.3ds", 58, "MAT_AMBIENT at byte 58 gives its length as 6 bytes and is followed by 2 of its own chunks: read as its content, to byte 82\n"},
        {"cube_with_materials.3ds", 218, "MAT_TEXMAP at byte 218 gives its length as 6 bytes and is followed by 14 of its own chunks: read as its content, to byte 363\n"},
    };
    for (const Case& c : cases) {
        TdsReadFixture whole;
        ASSERT_TRUE(whole.Read(TdsDataFolder() + c.file)) << c.file;
        std::string bytes = ScratchFolder::ReadFile(TdsDataFolder() + c.file);
        ASSERT_LT(c.at + 6, bytes.size());
        const char six[4] = {6, 0, 0, 0};
        bytes.replace(c.at + 2, 4, six, 4);
        TdsReadFixture f;
        const std::string path = f.folder.Sub(c.file);
        ScratchFolder::WriteFile(path, bytes);
        EXPECT_TRUE(f.Read(path)) << c.file << " at " << c.at << ": " << f.status.GetErrorText();
        EXPECT_EQ(FileNotificationDetails(*f.manager), std::vector<std::string>{c.said}) << c.file << " at " << c.at;
        EXPECT_EQ(TdsSceneAndMaterialsDigest(*f.scene), TdsSceneAndMaterialsDigest(*whole.scene))
            << c.file << " at " << c.at;
    }
}

// The file at the path with one byte changed at `at` (and those of more),
// read into the fixture.
bool ReadTdsPathWithByte(TdsReadFixture& f, const std::string& source, uint32_t at, char value,
                         const std::vector<std::pair<uint32_t, char>>& more = {})
{
    std::string bytes = ScratchFolder::ReadFile(source);
    EXPECT_LT(at, bytes.size()) << source;
    if (at >= bytes.size())
        return false;
    bytes[at] = value;
    for (const auto& [other, otherValue] : more) {
        EXPECT_LT(other, bytes.size()) << source;
        if (other < bytes.size())
            bytes[other] = otherValue;
    }
    const std::string path = f.folder.Sub(source.substr(source.find_last_of('/') + 1));
    ScratchFolder::WriteFile(path, bytes);
    return f.Read(path);
}

// The same for a file of the 3DS test data.
bool ReadTdsWithByte(TdsReadFixture& f, const char* file, uint32_t at, char value)
{
    return ReadTdsPathWithByte(f, TdsDataFolder() + file, at, value);
}

// One byte of a real file changed where its structure lives (byte offsets
// from the files' chunk walk): an object's name that is no longer its
// node's, and the ids of the 3D editor chunk, a mesh, a face list, the
// keyframer, a node and a track. The read says what it passed over, with
// its place and size, and the names that no longer meet.
TEST(TdsRealFiles, ChangedIdsAndNamesAreSaid)
{
    const std::string boxNode = "OBJECT_NODE_TAG \"Box01\" names \"Box01\", which is no mesh the 3D editor holds: "
                                "the node is read without a mesh\n";
    struct Case {
        const char* file;
        uint32_t at;
        char value;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        // Box08's NAMED_OBJECT at 6301, its name from 6307.
        {"test1.3ds", 6308, ' ',
         {"OBJECT_NODE_TAG \"Box08\" names \"Box08\", which is no mesh the 3D editor holds: the node is read without "
          "a mesh\n",
          "mesh \"B x08\" of the 3D editor is named by no keyframer node: kept in a node of its own name\n"}},
        // MDATA at 16, holding the one object.
        {"RotatingCube.3DS", 16, 0x3C,
         {"chunk 0x3D3C at byte 16, 792 bytes, inside M3DMAGIC: an id the reader does not know, passed over\n",
          boxNode}},
        // Box01's N_TRI_OBJECT at 54.
        {"RotatingCube.3DS", 54, 0x01,
         {"chunk 0x4101 at byte 54, 754 bytes, inside NAMED_OBJECT: an id the reader does not know, passed over\n",
          boxNode}},
        // Its FACE_ARRAY at 650.
        {"RotatingCube.3DS", 650, 0x21,
         {"chunk 0x4121 at byte 650, 158 bytes, inside N_TRI_OBJECT: an id the reader does not know, passed over\n"}},
        // KFDATA at 808 made a node tag, which the main chunk does not hold;
        // without keyframer the mesh gets a node of its own, as in any such file.
        {"RotatingCube.3DS", 808, 0x01,
         {"AMBIENT_NODE_TAG (0xB001) at byte 808, 4201 bytes, inside M3DMAGIC: no chunk it holds, passed over\n"}},
        // Box01's ROT_TRACK_TAG at 947.
        {"RotatingCube.3DS", 947, 0x2B,
         {"chunk 0xB02B at byte 947, 4024 bytes, inside OBJECT_NODE_TAG: an id the reader does not know, passed "
          "over\n"}},
        // Box08's OBJECT_NODE_TAG at 10150.
        {"test1.3ds", 10150, 0x0B,
         {"chunk 0xB00B at byte 10150, 168 bytes, inside KFDATA: an id the reader does not know, passed over\n",
          "mesh \"Box08\" of the 3D editor is named by no keyframer node: kept in a node of its own name\n"}},
    };
    for (const Case& c : cases) {
        TdsReadFixture f;
        EXPECT_TRUE(ReadTdsWithByte(f, c.file, c.at, c.value)) << c.file << " at " << c.at << ": "
                                                              << f.status.GetErrorText();
        EXPECT_EQ(FileNotificationDetails(*f.manager), c.said) << c.file << " at " << c.at;
    }
}

// One byte of a chunk id changed so that the chunk reads as another the
// format knows (byte offsets from the files' chunk walk): a track made a
// track of another kind or a second of one kind, a node made a node of
// another kind, a material's chunks made one another, a face list or its
// smoothing groups made a chunk the mesh does not hold there. The read says
// what it passed over or read otherwise, with its place.
TEST(TdsRealFiles, IdsChangedIntoOtherKnownIdsAreSaid)
{
    const std::string converter = std::string(TEST_SOURCE_DIR) + "/../../../data/converter/";
    struct Case {
        std::string file;
        uint32_t at;
        char value;
        bool read;
        std::vector<std::string> said;
        std::vector<std::pair<uint32_t, char>> more = {};
    };
    const Case cases[] = {
        // RotatingCube.3DS: Box01's SMOOTH_GROUP at 754 inside its FACE_ARRAY
        // at 650, its node's ROT_TRACK_TAG at 947 and SCL_TRACK_TAG at 4971.
        {"RotatingCube.3DS", 755, 0x00, true,
         {"chunk 0x0050 at byte 754, 54 bytes, inside FACE_ARRAY: an id the reader does not know, passed over\n"}},
        {"RotatingCube.3DS", 650, 0x50, true,
         {"SMOOTH_GROUP (0x4150) at byte 650, 158 bytes, inside N_TRI_OBJECT: no chunk it holds, passed over\n"}},
        {"RotatingCube.3DS", 4971, 0x21, true,
         {"ROT_TRACK_TAG at byte 4971, 38 bytes, inside OBJECT_NODE_TAG at byte 859: a second one where the file "
          "holds one, passed over\n"}},
        {"RotatingCube.3DS", 4971, 0x23, true,
         {"FOV_TRACK_TAG (0xB023) at byte 4971, 38 bytes, inside OBJECT_NODE_TAG: no chunk it holds, passed over\n"}},
        // Rotation keys read as scale keys run past the track: refused.
        {"RotatingCube.3DS", 947, 0x22, false,
         {"SCL_TRACK_TAG at byte 4971, 38 bytes, inside OBJECT_NODE_TAG at byte 859: a second one where the file "
          "holds one, passed over\n"}},
        // cube_with_materials.3ds: material "tex" at 42, its MAT_AMBIENT at
        // 58, its MAT_TEXMAP at 218 holding MAT_MAPNAME at 232.
        {"cube_with_materials.3ds", 58, 0x20, true,
         {"MAT_DIFFUSE at byte 82, 24 bytes, inside MAT_ENTRY at byte 42: a second one where the file holds one, "
          "passed over\n"}},
        {"cube_with_materials.3ds", 219, 0x00, true,
         {"NULL_CHUNK (0x0000) at byte 218, 145 bytes, inside MAT_ENTRY: no chunk it holds, passed over\n"}},
        {"cube_with_materials.3ds", 232, 0x10, true,
         {"MAT_ACUBIC (0xA310) at byte 232, 18 bytes, inside MAT_TEXMAP: no chunk it holds, passed over\n"}},
        // lights_cameras_tracks.3ds: the nodes of the camera "Cam" at 597
        // (its target at 735), of the omni light "Omni" at 803 (COL_TRACK_TAG
        // at 872) and of the spotlight "Spot" at 928 (its target at 1125).
        {converter + "lights_cameras_tracks.3ds", 872, 0x26, true,
         {"MORPH_TRACK_TAG (0xB026) at byte 872, 56 bytes, inside LIGHT_NODE_TAG: no chunk it holds, passed over\n"}},
        {converter + "lights_cameras_tracks.3ds", 597, 0x01, true,
         {"POS_TRACK_TAG (0xB020) at byte 627, 38 bytes, inside AMBIENT_NODE_TAG: no chunk it holds, passed over\n",
          "FOV_TRACK_TAG (0xB023) at byte 665, 40 bytes, inside AMBIENT_NODE_TAG: no chunk it holds, passed over\n",
          "ROLL_TRACK_TAG (0xB024) at byte 705, 30 bytes, inside AMBIENT_NODE_TAG: no chunk it holds, passed over\n",
          "AMBIENT_NODE_TAG \"Cam\" names the camera \"Cam\", while an ambient node stands for the scene's ambient "
          "light: passed over\n",
          "TARGET_NODE_TAG \"Cam\" is the target of no CAMERA_NODE_TAG of its name: passed over\n"}},
        {converter + "lights_cameras_tracks.3ds", 597, 0x04, true,
         {"FOV_TRACK_TAG (0xB023) at byte 665, 40 bytes, inside TARGET_NODE_TAG: no chunk it holds, passed over\n",
          "ROLL_TRACK_TAG (0xB024) at byte 705, 30 bytes, inside TARGET_NODE_TAG: no chunk it holds, passed over\n",
          "TARGET_NODE_TAG \"Cam\" is the target of no CAMERA_NODE_TAG of its name: passed over\n"}},
        {converter + "lights_cameras_tracks.3ds", 928, 0x05, true,
         {"HOT_TRACK_TAG (0xB027) at byte 1035, 30 bytes, inside LIGHT_NODE_TAG: no chunk it holds, passed over\n",
          "FALL_TRACK_TAG (0xB028) at byte 1065, 30 bytes, inside LIGHT_NODE_TAG: no chunk it holds, passed over\n",
          "ROLL_TRACK_TAG (0xB024) at byte 1095, 30 bytes, inside LIGHT_NODE_TAG: no chunk it holds, passed over\n",
          "L_TARGET_NODE_TAG \"Spot\" is the target of no SPOTLIGHT_NODE_TAG of its name: passed over\n",
          "LIGHT_NODE_TAG \"Spot\" names \"Spot\", which is no omni light the 3D editor holds: the node is read "
          "without a light\n"}},
        // Two ambient nodes: the omni light's, and the spotlight's with its
        // name's first byte (at 948) changed.
        {converter + "lights_cameras_tracks.3ds", 803, 0x01, true,
         {"POS_TRACK_TAG (0xB020) at byte 834, 38 bytes, inside AMBIENT_NODE_TAG: no chunk it holds, passed over\n",
          "POS_TRACK_TAG (0xB020) at byte 959, 38 bytes, inside AMBIENT_NODE_TAG: no chunk it holds, passed over\n",
          "HOT_TRACK_TAG (0xB027) at byte 1035, 30 bytes, inside AMBIENT_NODE_TAG: no chunk it holds, passed over\n",
          "FALL_TRACK_TAG (0xB028) at byte 1065, 30 bytes, inside AMBIENT_NODE_TAG: no chunk it holds, passed over\n",
          "ROLL_TRACK_TAG (0xB024) at byte 1095, 30 bytes, inside AMBIENT_NODE_TAG: no chunk it holds, passed over\n",
          "AMBIENT_NODE_TAG \"Omni\" names the light \"Omni\", while an ambient node stands for the scene's ambient "
          "light: passed over\n",
          "AMBIENT_NODE_TAG \"Xpot\" is a second ambient node, where the keyframer holds one: passed over\n",
          "L_TARGET_NODE_TAG \"Spot\" is the target of no SPOTLIGHT_NODE_TAG of its name: passed over\n"},
         {{928, 0x01}, {948, 'X'}}},
    };
    for (const Case& c : cases) {
        TdsReadFixture f;
        const std::string source = c.file.find('/') == std::string::npos ? TdsDataFolder() + c.file : c.file;
        const bool read = ReadTdsPathWithByte(f, source, c.at, c.value, c.more);
        EXPECT_EQ(read, c.read) << c.file << " at " << c.at << ": " << f.status.GetErrorText();
        EXPECT_EQ(FileNotificationDetails(*f.manager), c.said) << c.file << " at " << c.at;
    }
}

// A node's NODE_HDR whose id changed into another, in cube_hierarchy.3ds
// (the node at 1479, "Cube" instance "01", its NODE_HDR at 1493 after its
// NODE_ID): the chunk is named with its id and byte, and the node lost with
// it, with its tracks; the node's own position track, later, is read.
TEST(TdsRealFiles, ANodeHeaderWhoseIdChangedIsNamedWithWhatIsLost)
{
    const std::string lost = " at byte 1493, 17 bytes, inside OBJECT_NODE_TAG at byte 1479: where its NODE_HDR "
                             "belongs, its bytes read as one, of \"Cube\"; the node is left out, and its position, "
                             "rotation and scale tracks with it\n";
    const struct {
        char value;
        std::string said;
    } cases[] = {
        {0x20, "POS_TRACK_TAG (0xB020)" + lost},
        {0x22, "SCL_TRACK_TAG (0xB022)" + lost},
        {0x30, "NODE_ID (0xB030)" + lost},
        {0x1F, "chunk 0xB01F" + lost},
    };
    TdsReadFixture whole;
    ASSERT_TRUE(whole.Read(TdsDataFolder() + "cube_hierarchy.3ds"));
    for (const auto& c : cases) {
        TdsReadFixture f;
        EXPECT_TRUE(ReadTdsWithByte(f, "cube_hierarchy.3ds", 1493, c.value)) << f.status.GetErrorText();
        EXPECT_EQ(FileNotificationDetails(*f.manager), std::vector<std::string>{c.said}) << int(c.value);
        EXPECT_EQ(f.scene->GetSrcObjectCount<ZevNode>() + 1, whole.scene->GetSrcObjectCount<ZevNode>());
    }
}

// A file cut short: the read is refused, and the refusal and the
// notification say where, by the chunk that announces more bytes than the
// file holds after it.
TEST(TdsRealFiles, AFileCutShortSaysWhereItEnds)
{
    const struct {
        const char* file;
        size_t size;
        const char* where;
    } cases[] = {
        // RotatingCube.3DS: MDATA at 16 (792 bytes), KFDATA at 808 (4201).
        {"RotatingCube.3DS", 2504, "KFDATA at byte 808 announces 4201 bytes, of which the file holds 1696"},
        {"RotatingCube.3DS", 100, "MDATA at byte 16 announces 792 bytes, of which the file holds 84"},
        {"RotatingCube.3DS", 808, "M3DMAGIC at byte 0 announces 5009 bytes, of which the file holds 808"},
        {"RotatingCube.3DS", 811, "M3DMAGIC at byte 0 announces 5009 bytes, of which the file holds 811"},
        {"cube_hierarchy.3ds", 1536, "KFDATA at byte 1245 announces 1827 bytes, of which the file holds 291"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " cut at " + std::to_string(c.size));
        TdsReadFixture f;
        const std::string path = f.folder.Sub(c.file);
        ScratchFolder::WriteFile(path, ScratchFolder::ReadFile(TdsDataFolder() + c.file).substr(0, c.size));
        EXPECT_FALSE(f.Read(path));
        const std::string where = std::string(c.where) + ": the file ends short";
        EXPECT_EQ(std::string(f.status.GetErrorText()),
                  "3DS-ERR_CREATING_DATABASE: Error occurred while creating database: " + where);
        EXPECT_EQ(FileNotificationDetails(*f.manager), std::vector<std::string>{where + "\n"});
    }
}

// A face naming a point its object lacks refuses the read; the status and
// a note name the object, its FACE_ARRAY and the face with its byte, with
// smoothing groups read or not. RotatingCube.3DS: "Box01" of 26 points, its
// FACE_ARRAY at 650, 12 faces of four 2-byte words from 658.
TEST(TdsRealFiles, AFaceNamingAPointItsObjectLacksIsNamedWithItsPlace)
{
    const struct {
        int face;
        int corner;
        uint16_t point;
    } cases[] = {{3, 1, 260}, {0, 0, 26}, {11, 2, 65535}};
    for (bool smoothing : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.face) + " " + std::to_string(c.point) + (smoothing ? " smoothed" : ""));
            TdsReadFixture f;
            f.Option("Smoothgroup", smoothing);
            const uint32_t at = 658 + 8 * c.face + 2 * c.corner;
            EXPECT_FALSE(ReadTdsPathWithByte(f, TdsDataFolder() + "RotatingCube.3DS", at, char(c.point & 0xFF),
                                             {{at + 1, char(c.point >> 8)}}));
            const std::string where = "FACE_ARRAY at byte 650 of object \"Box01\": face " + std::to_string(c.face) +
                                      ", at byte " + std::to_string(658 + 8 * c.face) + ", names point " +
                                      std::to_string(c.point) + " of its 26 points";
            EXPECT_EQ(f.status.GetCode(), 4);
            EXPECT_EQ(std::string(f.status.GetErrorText()),
                      std::string(ThreeDsErrorText(ERR_INVALID_DATA)) + ": " + where);
            EXPECT_EQ(FileNotificationDetails(*f.manager), std::vector<std::string>{where + "\n"});
        }
    }
}

// Per polygon of each mesh node, the name of the material its index names.
std::vector<std::string> TdsPolygonMaterialNames(ZevScene& scene)
{
    std::vector<std::string> names;
    for (int i = 0; i < scene.GetSrcObjectCount<ZevNode>(); ++i) {
        ZevNode* node = scene.GetSrcObject<ZevNode>(i);
        ZevMesh* mesh = node->GetMesh();
        ZevLayerElementMaterial* element = mesh && mesh->GetLayer(0) ? mesh->GetLayer(0)->GetMaterials() : nullptr;
        for (int p = 0; element && p < mesh->GetPolygonCount(); ++p) {
            const int index = element->GetIndexArray().GetAt(p);
            const ZevSurfaceMaterial* material = node->GetMaterial(index);
            names.push_back(material ? material->GetName() : "-");
        }
    }
    return names;
}

// A material group entry naming a face past its object's faces names no
// face: it is passed over and said with the group, the entry and their
// bytes, and the read goes on, every other face as the file gives it.
// cube_with_materials.3ds: object "cube" of 12 faces, its groups "green"
// at byte 1529 (entries from 1543) and "white" at 1564 (from 1578).
TEST(TdsRealFiles, AMaterialGroupEntryPastTheFacesIsPassedOverAndSaid)
{
    const std::string source = TdsDataFolder() + "cube_with_materials.3ds";
    const std::string green = "MSH_MAT_GROUP \"green\" at byte 1529 of object \"cube\": ";
    const std::string white = "MSH_MAT_GROUP \"white\" at byte 1564 of object \"cube\": ";
    const struct {
        const char* what;
        std::vector<std::pair<uint32_t, uint16_t>> entries;  // byte, face named
        std::vector<std::string> said;
        uint16_t greenCount = 2;  // the count word of "green", at byte 1541
    } cases[] = {
        {"the face count", {{1545, 12}}, {green + "entry 1, at byte 1545, names face 12 of its 12 faces: passed over\n"}},
        {"two of a group",
         {{1578, 40}, {1584, 65535}},
         {white + "entry 0, at byte 1578, names face 40 of its 12 faces: passed over, as is 1 more entry naming a "
                  "face it lacks\n"}},
        {"one of each of two groups",
         {{1543, 13}, {1580, 12}},
         {green + "entry 0, at byte 1543, names face 13 of its 12 faces: passed over\n",
          white + "entry 1, at byte 1580, names face 12 of its 12 faces: passed over\n"}},
        // Its count, said once, does not move its entries.
        {"of a group whose count its bytes contradict",
         {{1545, 12}},
         {"MSH_MAT_GROUP at byte 1529 announces 1 faces and holds 2: the 2 held read\n",
          green + "entry 1, at byte 1545, names face 12 of its 12 faces: passed over\n"},
         1},
    };
    TdsReadFixture whole;
    ASSERT_TRUE(whole.Read(source)) << whole.status.GetErrorText();
    const std::vector<std::string> wholeMaterials = TdsPolygonMaterialNames(*whole.scene);
    ASSERT_EQ(wholeMaterials.size(), 12u);
    const std::string bytes = ScratchFolder::ReadFile(source);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TdsReadFixture f;
        std::vector<std::pair<uint32_t, char>> changed = {{1541, char(c.greenCount)}};
        std::vector<std::string> expected = wholeMaterials;
        for (const auto& [at, face] : c.entries) {
            changed.emplace_back(at, char(face & 0xFF));
            changed.emplace_back(at + 1, char(face >> 8));
            // The face the entry named keeps no material of the group.
            expected[uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8] = "";
        }
        EXPECT_TRUE(ReadTdsPathWithByte(f, source, changed[0].first, changed[0].second,
                                        {changed.begin() + 1, changed.end()}))
            << f.status.GetErrorText();
        EXPECT_EQ(f.status.GetCode(), 0);
        EXPECT_EQ(FileNotificationDetails(*f.manager), c.said);
        std::vector<std::string> materials = TdsPolygonMaterialNames(*f.scene);
        ASSERT_EQ(materials.size(), expected.size());
        for (size_t p = 0; p < expected.size(); ++p) {
            if (expected[p].empty())
                materials[p] = "";
        }
        EXPECT_EQ(materials, expected);
    }
}

// Each control point of the node's mesh where the scene puts it at frame 0.
std::vector<ZevVector4> TdsPlacedPoints(ZevNode& node)
{
    std::vector<ZevVector4> points;
    ZevMesh* mesh = node.GetMesh();
    const ZevAffineMatrix global = node.EvaluateGlobalTransform(ZevTime(0));
    for (int i = 0; mesh && i < mesh->GetControlPointsCount(); ++i)
        points.push_back(global.TransformPoint(mesh->GetControlPointAt(i)));
    return points;
}

// Box08 of test1.3ds renamed "B x08" in its object: its node keeps its
// place and animation without a mesh, and the mesh is kept in a node of its
// own name under the top node that stands where the whole file's node puts
// it, with the same materials, with the reference node or without (lengths
// then scaled in the nodes).
TEST(TdsRealFiles, AMeshNoNodeNamesIsKeptWhereTheFilePlacesIt)
{
    for (bool reference : {true, false}) {
        SCOPED_TRACE(reference ? "reference node" : "no reference node");
        TdsReadFixture whole;
        whole.Option("ReferenceNode", reference);
        ASSERT_TRUE(whole.Read(TdsDataFolder() + "test1.3ds")) << whole.status.GetErrorText();
        TdsReadFixture f;
        f.Option("ReferenceNode", reference);
        ASSERT_TRUE(ReadTdsWithByte(f, "test1.3ds", 6308, ' ')) << f.status.GetErrorText();

        ZevNode* named = f.Node("Box08");
        ZevNode* kept = f.Node("B x08");
        ZevNode* original = whole.Node("Box08");
        ASSERT_NE(named, nullptr);
        ASSERT_NE(kept, nullptr);
        ASSERT_NE(original, nullptr);
        EXPECT_EQ(named->GetMesh(), nullptr);
        EXPECT_STREQ(named->GetParent()->GetName(), original->GetParent()->GetName());
        EXPECT_EQ(
            named->EvaluateGlobalTransform(ZevTime(0)).Compare(original->EvaluateGlobalTransform(ZevTime(0)), 1e-9), 0);

        ASSERT_NE(kept->GetMesh(), nullptr);
        EXPECT_EQ(kept->GetParent(), reference ? f.Node("Zev_Root") : f.scene->GetRootNode());
        EXPECT_EQ(kept->GetMesh()->GetPolygonCount(), original->GetMesh()->GetPolygonCount());
        const std::vector<ZevVector4> keptPoints = TdsPlacedPoints(*kept);
        const std::vector<ZevVector4> originalPoints = TdsPlacedPoints(*original);
        ASSERT_EQ(keptPoints.size(), originalPoints.size());
        ASSERT_FALSE(keptPoints.empty());
        for (size_t i = 0; i < keptPoints.size(); ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(keptPoints[i][k], originalPoints[i][k], 1e-3) << "point " << i << " axis " << k;
        ASSERT_EQ(kept->GetMaterialCount(), original->GetMaterialCount());
        for (int m = 0; m < kept->GetMaterialCount(); ++m)
            EXPECT_STREQ(kept->GetMaterial(m)->GetName(), original->GetMaterial(m)->GetName());
    }
}


// The file with its keyframer cut off. These files hold it last in the main
// chunk, so the main chunk ends where it starts. Empty without one.
std::string TdsWithoutKeyframer(const std::string& bytes)
{
    auto u16 = [&bytes](size_t at) { return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8; };
    size_t at = 6;
    while (at + 6 <= bytes.size()) {
        const uint32_t length = u16(at + 2) | u16(at + 4) << 16;
        if (u16(at) == 0xB000) {
            std::string cut = bytes.substr(0, at);
            for (int i = 0; i < 4; ++i)
                cut[2 + i] = static_cast<char>((at >> (8 * i)) & 0xff);
            return cut;
        }
        if (length < 6)
            break;
        at += length;
    }
    return "";
}

struct TdsFileMesh {
    std::string name;
    std::vector<ThreeDsPoint> points;
    std::vector<ThreeDsFace> faces;
};

// The meshes of a 3DS file as the toolkit holds them: the 3D editor's
// points, which stand in the world, and the faces. masterScale: the file's.
std::vector<TdsFileMesh> TdsFileMeshes(const std::string& path, float& masterScale)
{
    std::vector<TdsFileMesh> meshes;
    ThreeDsFile* file = ThreeDsOpenFile(path.c_str(), "rb");
    ThreeDsDatabase* database = nullptr;
    ThreeDsInitDatabase(&database);
    ThreeDsLoadDatabase(file, database);
    ThreeDsMeshSettings* settings = nullptr;
    ThreeDsInitMeshSettings(&settings);
    ThreeDsGetMeshSettings(database, &settings);
    masterScale = settings ? settings->masterScale : 0.0f;
    for (uint32_t i = 0; i < ThreeDsMeshCount(database) && !ThreeDsErrorsPending(); ++i) {
        ThreeDsMeshObject* mesh = nullptr;
        ThreeDsGetMeshByIndex(database, i, &mesh);
        if (!mesh)
            break;
        meshes.push_back({mesh->name, std::vector<ThreeDsPoint>(mesh->vertices, mesh->vertices + mesh->vertexCount),
                          std::vector<ThreeDsFace>(mesh->faces, mesh->faces + mesh->faceCount)});
        ThreeDsFreeMeshObject(&mesh);
    }
    EXPECT_FALSE(ThreeDsErrorsPending()) << path << ": " << ThreeDsLastErrorText();
    ThreeDsReleaseMeshSettings(&settings);
    ThreeDsReleaseDatabase(&database);
    ThreeDsCloseFile(file);
    return meshes;
}

// The real files with their keyframer cut off, and test1.3ds so cut with
// Box02's object renamed Box01: every mesh gets a node of its name holding
// it, and each corner of each face lands, through its node, where the
// file's point stands, turned to Y-up and scaled, with the reference node
// or without. Nothing is said.
TEST(TdsRealFiles, WithoutTheKeyframerEachMeshStandsWhereTheFilePutsIt)
{
    struct Case {
        const char* file;
        const char* renamed; // an object's name, given the name of an earlier one
    };
    const Case cases[] = {{"cube_hierarchy.3ds", nullptr},
                          {"cube_with_materials.3ds", nullptr},
                          {"RotatingCube.3DS", nullptr},
                          {"test1.3ds", nullptr},
                          {"test1.3ds", "Box02"}};
    for (const Case& c : cases) {
        for (bool reference : {true, false}) {
            SCOPED_TRACE(std::string(c.file) + (c.renamed ? " with " + std::string(c.renamed) + " renamed" : "") +
                         (reference ? ", reference node" : ", no reference node"));
            std::string bytes = TdsWithoutKeyframer(ScratchFolder::ReadFile(TdsDataFolder() + c.file));
            ASSERT_FALSE(bytes.empty());
            if (c.renamed) {
                const size_t at = bytes.find(std::string(c.renamed) + '\0');
                ASSERT_NE(at, std::string::npos);
                bytes.replace(at, 5, "Box01");
            }
            TdsReadFixture f;
            f.Option("ReferenceNode", reference);
            const std::string path = f.folder.Sub(c.file);
            ScratchFolder::WriteFile(path, bytes);
            float masterScale = 0.0f;
            const std::vector<TdsFileMesh> meshes = TdsFileMeshes(path, masterScale);
            ASSERT_FALSE(meshes.empty());
            ASSERT_TRUE(f.Read(path)) << f.status.GetErrorText();
            EXPECT_EQ(FileNotificationDetails(*f.manager), std::vector<std::string>{});
            const double scale = 2.54 * (masterScale > 0.0f ? masterScale : 1.0);

            // The nodes holding meshes, in the order they were made.
            std::vector<ZevNode*> nodes;
            for (int i = 0; i < f.scene->GetSrcObjectCount<ZevNode>(); ++i) {
                if (f.scene->GetSrcObject<ZevNode>(i)->GetMesh())
                    nodes.push_back(f.scene->GetSrcObject<ZevNode>(i));
            }
            ASSERT_EQ(nodes.size(), meshes.size());
            for (size_t m = 0; m < meshes.size(); ++m) {
                const TdsFileMesh& file = meshes[m];
                ZevNode* node = nodes[m];
                EXPECT_EQ(node->GetName(), file.name);
                ZevMesh* mesh = node->GetMesh();
                ASSERT_EQ(mesh->GetPolygonCount(), int(file.faces.size())) << file.name;
                const ZevAffineMatrix global = node->EvaluateGlobalTransform(ZevTime(0));
                double farthest = 0.0;
                for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
                    const ThreeDsFace& face = file.faces[size_t(p)];
                    const uint16_t corners[3] = {face.v1, face.v2, face.v3};
                    for (int k = 0; k < 3; ++k) {
                        const ZevVector4 at =
                            global.TransformPoint(mesh->GetControlPointAt(mesh->GetPolygonVertex(p, k)));
                        const ThreeDsPoint& point = file.points[corners[k]];
                        const double expected[3] = {point.x * scale, point.z * scale, -point.y * scale};
                        for (int axis = 0; axis < 3; ++axis)
                            farthest = std::max(farthest, std::fabs(at[axis] - expected[axis]));
                    }
                }
                EXPECT_LT(farthest, 1e-3) << file.name;
            }
        }
    }
}

} // namespace
