#pragma once

// Saving a scene through the COLLADA writer directly and parsing what it
// wrote; small scenes to save.

#include "collada_reader_test_support.h"

#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_xml_document_helper.h"
#include "scene/formats/collada/collada_file_writer.h"
#include "scene/formats/collada/collada_support.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_io_settings.h"
#include "tests/support/written_collada_check.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class ColladaWriterTest : public ColladaReaderTest {
protected:
    void SetUp() override
    {
        ColladaReaderTest::SetUp();
        settings = ZevIOSettings::Create(manager, "");
        ZevDeclareColladaExportOptions(*settings);
        outPath = ScratchFile("written.dae");
    }
    void TearDown() override
    {
        if (written)
            XmlDocumentHelper::FreeDocumentOf(written);
        delete writer;
        writer = nullptr;
        settings->Destroy();
        ColladaReaderTest::TearDown();
    }

    static int64_t FixedClock() { return 1700000000; } // 2023-11-14T22:13:20Z

    void SetOptions(bool triangulate, bool singleMatrix, double frameRate = 30.0)
    {
        settings->SetBoolProp("Export|AdvOptGrp|Collada|Triangulate", triangulate);
        settings->SetBoolProp("Export|AdvOptGrp|Collada|SingleMatrix", singleMatrix);
        settings->SetDoubleProp("Export|AdvOptGrp|Collada|FrameRate", frameRate);
    }

    // Saves the scene; the parsed document element, or null.
    xmlNode* Export(ZevDocument* document = nullptr)
    {
        if (written)
            XmlDocumentHelper::FreeDocumentOf(written);
        written = nullptr;
        delete writer;
        writer = new ColladaFileWriter(*manager, 0, status);
        writer->SetIOSettings(settings);
        writer->SetClock(&FixedClock);
        if (!writer->FileCreate(outPath.c_str()))
            return nullptr;
        writeResult = writer->Write(document ? document : scene);
        writer->FileClose();
        const std::string text = WrittenText();
        if (text.empty())
            return nullptr;
        // Whatever the scene, what is written is a document other programs read.
        EXPECT_EQ(test_support::WrittenColladaProblems(outPath), "");
        written = XmlDocumentHelper::ReadMemory(text.data(), text.size());
        return written;
    }

    std::string WrittenText() const
    {
        std::ifstream in(outPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The element of the library whose "id" is given.
    xmlNode* Find(const char* library, const char* id) const
    {
        return ColladaSupport::FindChildByAttribute(ColladaSupport::FindChildElement(written, library), "id", id, "");
    }

    // The visual scene's node element of the given name, at any depth.
    xmlNode* NodeElement(const char* name) const
    {
        ZevArray<xmlNode*> nodes;
        ColladaSupport::CollectDescendants(written, "node", nodes);
        for (int i = 0; i < nodes.GetCount(); ++i) {
            if (ColladaSupport::AttributeEquals(nodes[i], "name", name))
                return nodes[i];
        }
        return nullptr;
    }

    static std::string Text(const xmlNode* element) { return ColladaSupport::GetElementText(element).Buffer(); }

    // Polygons of the given sizes over consecutive control points on a
    // line; materials by polygon when given.
    ZevMesh* MeshNode(const char* name, const std::vector<int>& sizes, const std::vector<int>& materials = {})
    {
        ZevNode* node = SceneNode(name);
        ZevMesh* mesh = ZevMesh::Create(scene, "");
        node->SetNodeAttribute(mesh);
        int points = 0;
        for (int size : sizes)
            points += size;
        // Each polygon convex, on a circle of its own height.
        mesh->InitControlPoints(points);
        int point = 0;
        for (size_t p = 0; p < sizes.size(); ++p) {
            for (int v = 0; v < sizes[p]; ++v) {
                const double angle = 6.283185307179586 * v / sizes[p];
                mesh->SetControlPointAt(ZevVector4(std::cos(angle), std::sin(angle), static_cast<double>(p), 1.0),
                                        point++);
            }
        }
        if (!materials.empty()) {
            ZevLayerElementMaterial* element = mesh->CreateElementMaterial();
            element->SetMappingMode(ZevLayerElement::ByPolygon);
            element->SetReferenceMode(ZevLayerElement::IndexToDirect);
        }
        int next = 0;
        for (size_t p = 0; p < sizes.size(); ++p) {
            mesh->BeginPolygon(materials.empty() ? -1 : materials[p], -1, -1, false);
            for (int v = 0; v < sizes[p]; ++v)
                mesh->AddPolygon(next++);
            mesh->EndPolygon();
        }
        return mesh;
    }

    // A node of a mesh of one square with one blend shape of one channel,
    // whose target "smile" lifts every point to height 1; its weight is 0.
    ZevBlendShapeChannel* MorphedMeshNode(const char* name)
    {
        ZevMesh* mesh = MeshNode(name, {4});
        ZevBlendShape* blend = ZevBlendShape::Create(scene, "");
        ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(scene, "");
        ZevShape* shape = ZevShape::Create(scene, "smile");
        shape->InitControlPoints(4);
        for (int p = 0; p < 4; ++p)
            shape->SetControlPointAt(ZevVector4(p, 1, 0, 1), p);
        channel->AddTargetShape(shape);
        channel->DeformPercent.Set(0.0);
        blend->AddBlendShapeChannel(channel);
        mesh->AddDeformer(blend);
        return channel;
    }

    ZevIOSettings* settings = nullptr;
    ColladaFileWriter* writer = nullptr;
    xmlNode* written = nullptr;
    bool writeResult = false;
    std::string outPath;
};

// The scene's take of the name, or null.
inline ZevAnimStack* ColladaStackNamed(ZevScene* scene, const char* name)
{
    for (int i = 0; i < scene->GetSrcObjectCount<ZevAnimStack>(); ++i) {
        ZevAnimStack* stack = scene->GetSrcObject<ZevAnimStack>(i);
        if (ZevString(stack->GetName()) == name)
            return stack;
    }
    return nullptr;
}

// The names of the folder's files whose extension is the given one (".dae"),
// compared without case, sorted.
inline std::vector<std::string> ColladaFilesEndingWith(const std::string& folder, const std::string& extension)
{
    std::vector<std::string> files;
    DIR* directory = opendir(folder.c_str());
    while (dirent* entry = directory ? readdir(directory) : nullptr) {
        const std::string name = entry->d_name;
        if (name.size() <= extension.size())
            continue;
        std::string tail = name.substr(name.size() - extension.size());
        for (char& c : tail)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (tail == extension)
            files.push_back(name);
    }
    if (directory)
        closedir(directory);
    std::sort(files.begin(), files.end());
    return files;
}
