#pragma once

// Reading COLLADA text or a file into a scene through the reader directly,
// with the notification details it left.

#include "collada_test_support.h"

#include "tests/support/scratch_folder.h"

#include "scene/core/zev_status.h"
#include "scene/formats/collada/collada_file_reader.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/processing/zev_user_notification.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

class ColladaReaderTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        notification = ZevUserNotification::Create(manager, "", "");
    }
    void TearDown() override
    {
        delete reader;
        reader = nullptr;
        ZevUserNotification::Destroy(manager);
        // The status text is a toolkit string: gone before the block count.
        status = ZevStatus();
        SceneTest::TearDown();
    }

    // Writes the text to a file of its own and reads it; the result of Read
    // (false when FileOpen failed).
    bool ReadText(const std::string& text)
    {
        path = ScratchFile("read.dae");
        std::ofstream(path, std::ios::binary) << text;
        return ReadFile(path);
    }

    // A new name in the test's scratch folder, which goes with everything in
    // it when the test ends: "<n>-<name>".
    std::string ScratchFile(const std::string& name)
    {
        return (scratch / (std::to_string(++scratchFiles) + "-" + name)).string();
    }

    bool ReadFile(const std::string& file)
    {
        delete reader;
        status.Clear();
        reader = new ColladaFileReader(*manager, 0, status);
        if (!reader->FileOpen(file.c_str()))
            return false;
        const bool read = reader->Read(scene);
        reader->FileClose();
        return read;
    }

    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        ZevNotificationEntry* entry = notification ? notification->GetEntry(ZevUserNotification::eFileReadOrWrite)
                                                   : nullptr;
        for (int i = 0; entry && i < entry->GetDetailCount(); ++i)
            texts.push_back(entry->GetDetail(i)->Buffer());
        return texts;
    }

    bool HasMessage(const std::string& text) const
    {
        for (const std::string& message : Messages()) {
            if (message.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    // A node of the scene by name, searched through the whole tree.
    ZevNode* FindNode(const char* name, ZevNode* from = nullptr) const
    {
        ZevNode* node = from ? from : scene->GetRootNode();
        if (ZevString(node->GetName()) == name)
            return node;
        for (int i = 0; i < node->GetChildCount(); ++i) {
            if (ZevNode* found = FindNode(name, node->GetChild(i)))
                return found;
        }
        return nullptr;
    }

    test_support::ScratchFolder scratch;
    int scratchFiles = 0;
    ZevStatus status;
    ColladaFileReader* reader = nullptr;
    ZevUserNotification* notification = nullptr;
    std::string path;
};

// A document around a visual scene body and the libraries given.
inline std::string ColladaDocument(const std::string& nodes, const std::string& libraries = "",
                                   const std::string& asset = "", const char* version = "1.4.1")
{
    return std::string("<COLLADA version=\"") + version + "\">" + (asset.empty() ? "" : "<asset>" + asset + "</asset>") +
           libraries + "<library_visual_scenes><visual_scene id=\"vs\">" + nodes +
           "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#vs\"/></scene></COLLADA>";
}

// One animation of two keys (times 0 and 1) whose channel drives the target.
inline std::string ColladaTargetAnimation(const std::string& id, const std::string& target,
                                          const char* outputs = "0 5", int stride = 1)
{
    return "<animation id=\"" + id + "\"><source id=\"" + id +
           "-in\"><float_array>0 1</float_array><technique_common><accessor count=\"2\"/></technique_common></source>"
           "<source id=\"" + id + "-out\"><float_array>" + outputs +
           "</float_array><technique_common><accessor count=\"2\" stride=\"" + std::to_string(stride) +
           "\"/></technique_common></source><sampler id=\"" + id + "-s\"><input semantic=\"INPUT\" source=\"#" + id +
           "-in\"/><input semantic=\"OUTPUT\" source=\"#" + id + "-out\"/></sampler><channel source=\"#" + id +
           "-s\" target=\"" + target + "\"/></animation>";
}

// A geometry "g" with four points, normals and UVs, and the primitives given.
inline std::string ColladaQuadGeometry(const std::string& primitives, const std::string& asset = "")
{
    return R"(<library_geometries><geometry id="g" name="quad">)" + asset + R"(<mesh>
      <source id="pos"><float_array count="12">0 0 0 1 0 0 1 1 0 0 1 0</float_array>
        <technique_common><accessor count="4" stride="3"/></technique_common></source>
      <source id="nrm"><float_array count="3">0 0 1</float_array>
        <technique_common><accessor count="1" stride="3"/></technique_common></source>
      <source id="uv"><float_array count="8">0 0 1 0 1 1 0 1</float_array>
        <technique_common><accessor count="4" stride="2"/></technique_common></source>
      <vertices id="v"><input semantic="POSITION" source="#pos"/></vertices>)" +
           primitives + "</mesh></geometry></library_geometries>";
}

inline const char* const kColladaGeometryNode = R"(<node id="n"><instance_geometry url="#g"/></node>)";

// Reads a document of the quad geometry with the primitives given, instanced
// by node "n"; the mesh of "n", or null.
class ColladaReaderMeshTest : public ColladaReaderTest {
protected:
    ZevMesh* ReadMesh(const std::string& primitives, const std::string& nodes = kColladaGeometryNode,
                      const std::string& libraries = "", const std::string& asset = "", const std::string& geometryAsset = "")
    {
        if (!ReadText(ColladaDocument(nodes, libraries + ColladaQuadGeometry(primitives, geometryAsset), asset)))
            return nullptr;
        ZevNode* node = FindNode("n");
        ZevNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
        return attribute && attribute->GetClassId().Is(ZevMesh::ClassId) ? static_cast<ZevMesh*>(attribute) : nullptr;
    }
};
