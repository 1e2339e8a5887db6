// Every writer that writes materials writes each polygon with the material
// its index names, read back, also where the material element's own array
// is in another order than the node's materials.
#include "scene/core/zev_status.h"
#include "scene/formats/3ds/plugins/tds_file_writer.h"
#include "scene/formats/zev5/zev5_writer.h"
#include "scene/geometry/zev_polygon_materials.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "tests/scene/formats/export/owned_manager.h"
#include "tests/scene/geometry/material_square.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/written_collada_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using LE = ZevLayerElement;

std::string WrittenDiffuse(const ZevSurfaceMaterial& material)
{
    const ZevDouble3 colour = material.FindProperty(ZevSurfaceMaterial::sDiffuse).Get<ZevDouble3>();
    std::ostringstream text;
    text << std::lround(colour[0] * 100) / 100.0 << ' ' << std::lround(colour[1] * 100) / 100.0 << ' '
         << std::lround(colour[2] * 100) / 100.0;
    return text.str();
}

// The material of each polygon of the scene's meshes (its name, or its
// diffuse colour where the format keeps no names; "none" without one), by
// the sum of the polygon's corners' x (2 for the square's first triangle,
// 1 for its second): every format keeps x, while some write the polygons
// grouped by material.
std::map<int, std::string> WrittenPolygons(ZevScene& scene, bool byName)
{
    std::map<int, std::string> polygons;
    for (int i = 0; i < scene.GetSrcObjectCount<ZevNode>(); ++i) {
        ZevNode* node = scene.GetSrcObject<ZevNode>(i);
        ZevMesh* mesh = node->GetMesh();
        if (!mesh || mesh->GetLayerCount() == 0)
            continue;
        const ZevPolygonMaterials materials(mesh->GetLayer(0)->GetMaterials(), *node);
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            double sum = 0;
            for (int k = 0; k < mesh->GetPolygonSize(p); ++k)
                sum += mesh->GetControlPointAt(mesh->GetPolygonVertex(p, k))[0];
            const int number = materials.OfPolygon(*mesh, p);
            const ZevSurfaceMaterial* material = number >= 0 ? node->GetMaterial(number) : nullptr;
            polygons[static_cast<int>(std::lround(sum))] =
                !material ? "none" : byName ? material->GetName() : WrittenDiffuse(*material);
        }
    }
    return polygons;
}

// The 3DS and ZEV 5 writers, which the registry does not list, are made
// directly.
enum class MadeWriter { kRegistry, kThreeDs, kZev5 };

struct MaterialWriter {
    const char* file;
    MadeWriter made;
    // The registry's writer of this description, else of the file's
    // extension.
    const char* description;
    // Whether materials come back under their names: a drawing keeps
    // colours only, and 3DS names a textured material after its numbers.
    bool keepsNames;
};

const MaterialWriter kObj{"out.obj", MadeWriter::kRegistry, "", true};
const MaterialWriter kDxf{"out.dxf", MadeWriter::kRegistry, "", false};
const MaterialWriter kCollada{"out.dae", MadeWriter::kRegistry, "", true};
const MaterialWriter kThreeDs{"out.3ds", MadeWriter::kThreeDs, "", false};
const MaterialWriter kZev7Binary{"binary7.zev", MadeWriter::kRegistry, "ZEV binary (*.zev)", true};
const MaterialWriter kZev7Ascii{"ascii7.zev", MadeWriter::kRegistry, "ZEV ascii (*.zev)", true};
const MaterialWriter kZev6Binary{"binary6.zev", MadeWriter::kRegistry, "ZEV 6.0 binary (*.zev)", true};
const MaterialWriter kZev6Ascii{"ascii6.zev", MadeWriter::kRegistry, "ZEV 6.0 ascii (*.zev)", true};
const MaterialWriter kZev5{"five.zev", MadeWriter::kZev5, "", true};

// Writes the scene with the writer and reads the file back into polygons;
// empty with a failure when either fails.
std::map<int, std::string> WrittenAndRead(OwnedManager& writing, ZevScene* scene, const MaterialWriter& writer,
                                          const std::filesystem::path& out)
{
    std::string error;
    if (writer.made == MadeWriter::kThreeDs) {
        ZevStatus status;
        ThreeDsFileWriter tds(*writing.manager, 0, status);
        const bool written = tds.FileCreate(out.c_str()) && tds.Write(scene);
        tds.FileClose();
        EXPECT_TRUE(written) << status.GetErrorText();
    } else if (writer.made == MadeWriter::kZev5) {
        ZevStatus status;
        Zev5SceneWriter zev5(*writing.manager, nullptr, 0, status);
        const bool written = zev5.FileCreate(out.c_str()) && zev5.Write(scene);
        zev5.FileClose();
        EXPECT_TRUE(written) << status.GetErrorText();
    } else {
        const ZevIOPluginRegistry* registry = writing.manager->GetIOPluginRegistry();
        const int id = *writer.description ? registry->FindWriterIdByDescription(writer.description)
                                           : registry->FindWriterIdByExtension(out.extension().c_str() + 1);
        EXPECT_GE(id, 0);
        EXPECT_TRUE(writing.Write(scene, out, id, error)) << error;
        if (out.extension() == ".dae") {
            EXPECT_EQ(test_support::WrittenColladaProblems(out), "");
        }
    }
    OwnedManager reading;
    ZevScene* back = reading.Read(out, error);
    EXPECT_NE(back, nullptr) << error;
    return back ? WrittenPolygons(*back, writer.keepsNames) : std::map<int, std::string>();
}

struct MaterialSource {
    const char* what;
    LE::EMappingMode mapping;
    std::vector<int> indices;
    // The materials of the first triangle and the second.
    const char* first;
    const char* second;
};

const MaterialSource kSources[] = {
    {"red then blue", LE::ByPolygon, {0, 1}, "red", "blue"},
    {"blue then red", LE::ByPolygon, {1, 0}, "blue", "red"},
    {"all blue", LE::AllSame, {1}, "blue", "blue"},
};

// The square of two triangles with the materials red and blue, polygons
// mapped to them as the source says.
ZevScene* RedAndBlueSquare(ZevManager* manager, const MaterialSource& source)
{
    ZevScene* scene = ZevScene::Create(manager, "");
    MaterialSquare(scene, "square", {{0, 1, 2}, {0, 2, 3}}, {{"red", ZevDouble3(1, 0, 0)}, {"blue", ZevDouble3(0, 0, 1)}},
                   source.mapping, source.indices);
    return scene;
}

// By name, or by diffuse colour.
std::map<int, std::string> ExpectedPolygons(const MaterialSource& source, bool byName)
{
    const auto shown = [&](const std::string& name) {
        return byName ? name : name == "blue" ? std::string("0 0 1") : std::string("1 0 0");
    };
    return {{2, shown(source.first)}, {1, shown(source.second)}};
}

// As readers leave a scene whose mesh has a diffuse texture element without
// textures: the writers that prepare the scene take the element as it is
// and rebuild the material element's own array in the order of first use.
TEST(PolygonMaterialsWritten, EveryWriterWritesEachPolygonWithTheMaterialItsIndexNames)
{
    test_support::ScratchFolder scratch;
    for (const MaterialSource& source : kSources) {
        for (const MaterialWriter& writer :
             {kObj, kDxf, kCollada, kThreeDs, kZev7Binary, kZev7Ascii, kZev6Binary, kZev6Ascii}) {
            SCOPED_TRACE(std::string(source.what) + " to " + writer.file);
            OwnedManager writing;
            ZevScene* scene = RedAndBlueSquare(writing.manager, source);
            ZevMesh* mesh = scene->GetRootNode()->GetChild(0)->GetMesh();
            ZevLayerElementTexture* textures = ZevLayerElementTexture::Create(mesh, "");
            textures->SetMappingMode(LE::AllSame);
            textures->SetReferenceMode(LE::Direct);
            mesh->GetLayer(0)->SetTextures(LE::TextureDiffuse, textures);
            EXPECT_EQ(WrittenAndRead(writing, scene, writer, scratch / writer.file),
                      ExpectedPolygons(source, writer.keepsNames));
        }
    }
}

// Rebuilt in the order of first use before the write (the toolkit's
// rebuild of the material layers, which a ZEV 5 read ends with): the
// writers that prepare the scene first read the element through its own
// array as well.
TEST(PolygonMaterialsWritten, ARenumberedMaterialLayerIsReadThroughItsOwnArray)
{
    test_support::ScratchFolder scratch;
    for (const MaterialSource& source : kSources) {
        for (const MaterialWriter& writer :
             {kObj, kDxf, kCollada, kThreeDs, kZev7Binary, kZev7Ascii, kZev6Binary, kZev6Ascii, kZev5}) {
            SCOPED_TRACE(std::string(source.what) + " to " + writer.file);
            OwnedManager writing;
            ZevScene* scene = RedAndBlueSquare(writing.manager, source);
            scene->BuildMaterialLayersDirectArray();
            EXPECT_EQ(WrittenAndRead(writing, scene, writer, scratch / writer.file),
                      ExpectedPolygons(source, writer.keepsNames));
        }
    }
}

// The square with a diffuse texture and UVs by corner, which the 3DS
// writer writes from a copy split at its corners.
ZevScene* TexturedByCornerSquare(ZevManager* manager, const MaterialSource& source,
                                 const std::filesystem::path& picture)
{
    ZevScene* scene = RedAndBlueSquare(manager, source);
    ZevMesh* mesh = scene->GetRootNode()->GetChild(0)->GetMesh();
    ZevLayerElementUV* uvs = mesh->CreateElementUV("map");
    uvs->SetMappingMode(LE::ByPolygonVertex);
    uvs->SetReferenceMode(LE::IndexToDirect);
    for (int corner = 0; corner < 6; ++corner) {
        uvs->GetDirectArray().Add(ZevVector2(corner * 0.1, 1.0 - corner * 0.1));
        uvs->GetIndexArray().Add(corner);
    }
    ZevFileTexture* texture = ZevFileTexture::Create(scene, "stone");
    texture->SetFileName(picture.c_str());
    ZevLayerElementTexture* textures = ZevLayerElementTexture::Create(mesh, "");
    textures->SetMappingMode(LE::AllSame);
    textures->SetReferenceMode(LE::IndexToDirect);
    textures->GetDirectArray().Add(texture);
    textures->GetIndexArray().Add(0);
    mesh->GetLayer(0)->SetTextures(LE::TextureDiffuse, textures);
    return scene;
}

// The copy split at the corners is the writer's own: the caller's node
// keeps its one mesh and its materials in their order, also where the
// material element's own array is in another order (as a ZEV 5 read
// leaves it).
TEST(PolygonMaterialsWritten, AThreeDsMeshSplitAtItsCornersKeepsEachPolygonsMaterialAndTheCallersNode)
{
    test_support::ScratchFolder scratch;
    std::ofstream(scratch / "stone.png") << "picture";
    for (const bool renumbered : {false, true}) {
        for (const MaterialSource& source : kSources) {
            SCOPED_TRACE(std::string(source.what) + (renumbered ? ", renumbered" : ""));
            OwnedManager writing;
            ZevScene* scene = TexturedByCornerSquare(writing.manager, source, scratch / "stone.png");
            if (renumbered)
                scene->BuildMaterialLayersDirectArray();
            const int meshesBefore = scene->GetGeometryCount();
            EXPECT_EQ(WrittenAndRead(writing, scene, kThreeDs, scratch / "out.3ds"),
                      ExpectedPolygons(source, kThreeDs.keepsNames));
            const ZevNode* node = scene->GetRootNode()->GetChild(0);
            EXPECT_EQ(node->GetNodeAttributeCount(), 1);
            EXPECT_EQ(scene->GetGeometryCount(), meshesBefore);
            EXPECT_EQ(MaterialNames(*node), (std::vector<std::string>{"red", "blue"}));
            EXPECT_EQ(WrittenPolygons(*scene, true), ExpectedPolygons(source, true));
        }
    }
}

} // namespace
