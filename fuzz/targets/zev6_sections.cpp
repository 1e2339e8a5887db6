// Bytes opened as a ZEV 6 field file (both record widths; ASCII is found
// by the field file itself) and walked by the ZEV 6 reader's routines: the
// open-time global settings and statistics, the Summary, the main
// section's options and takes (take files beside it included), and the
// property block, layer elements and constraint content of every "Objects"
// record, the deformer readers and inline links and shapes, the model
// reader (with the record's subtype) and every geometry reader on each.
// They must refuse or read, never crash, hang, read outside the bytes or
// allocate what the bytes do not hold.
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scene_manager.h"
#include "fuzz/support/scratch_folder.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/geometry/zev_cache.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_geometry_weighted_map.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/geometry/zev_patch.h"
#include "scene/geometry/zev_subdiv.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_vertex_cache_deformer.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_default_io_options.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// The deformer readers on one record, each on a fresh object and from the
// record's first field; the inline links and shapes into a mesh of a scene.
void ReadZev6DeformerRecord(ZevManager& manager, Zev6FileReader& reader, ZevStreamFieldFile& file)
{
    ZevSkin* skin = ZevSkin::Create(&manager, "skin");
    fuzz::Check(reader.ReadSkin(skin), "ReadSkin answered false");
    skin->Destroy();
    file.FieldReadRewind();
    ZevCluster* cluster = ZevCluster::Create(&manager, "cluster");
    fuzz::Check(reader.ReadCluster(cluster), "ReadCluster answered false");
    cluster->Destroy();
    file.FieldReadRewind();
    ZevVertexCacheDeformer* deformer = ZevVertexCacheDeformer::Create(&manager, "deformer");
    reader.ReadVertexCacheDeformer(deformer);
    deformer->Destroy();
    file.FieldReadRewind();
    ZevCache* cache = ZevCache::Create(&manager, "cache");
    reader.ReadCache(cache);
    cache->Destroy();
    file.FieldReadRewind();
    ZevGeometryWeightedMap* weightedMap = ZevGeometryWeightedMap::Create(&manager, "map");
    reader.ReadGeometryWeightedMap(weightedMap);
    weightedMap->Destroy();
    file.FieldReadRewind();
    ZevScene* scene = ZevScene::Create(&manager, "deformed");
    ZevMesh* mesh = ZevMesh::Create(scene, "deformed");
    reader.ReadLinks(mesh);
    file.FieldReadRewind();
    reader.ReadShapes(mesh);
    scene->Destroy();
    file.FieldReadRewind();
}

// The model reader on one record into a node of the walk's scene, then each
// geometry reader on a fresh object. The scene keeps what the reader made
// until the walk ends: the object table names attributes for later records.
void ReadZev6ModelAndGeometryRecord(Zev6FileReader& reader, ZevStreamFieldFile& file, ZevScene& scene,
                                    const std::string& subtype)
{
    ZevNode* node = ZevNode::Create(&scene, "model");
    fuzz::Check(reader.ReadModel(node, subtype.c_str(), nullptr), "ReadModel answered false");
    if (ZevNodeAttribute* attribute = node->GetNodeAttribute())
        if (!attribute->GetDocument())
            scene.GetRootProperty().ConnectSrcObject(attribute);
    file.FieldReadRewind();
    reader.ReadSwitcherSection(&scene);
    const auto each = [&](const auto& read) {
        read();
        file.FieldReadRewind();
    };
    ZevMesh* mesh = ZevMesh::Create(&scene, "mesh");
    each([&] { fuzz::Check(reader.ReadMesh(mesh), "ReadMesh answered false"); });
    ZevSubDiv* subdiv = ZevSubDiv::Create(&scene, "subdiv");
    each([&] { reader.ReadSubdiv(subdiv); });
    ZevNurbs* nurbs = ZevNurbs::Create(&scene, "nurbs");
    each([&] { reader.ReadNurbs(nurbs); });
    ZevNurbsSurface* surface = ZevNurbsSurface::Create(&scene, "surface");
    each([&] { reader.ReadNurbsSurface(surface); });
    ZevPatch* patch = ZevPatch::Create(&scene, "patch");
    each([&] { reader.ReadPatch(patch); });
    ZevNurbsCurve* curve = ZevNurbsCurve::Create(&scene, "curve");
    each([&] { reader.ReadNurbsCurve(curve); });
    ZevTrimNurbsSurface* trim = ZevTrimNurbsSurface::Create(&scene, "trim");
    each([&] { reader.ReadTrimNurbsSurface(trim); });
    ZevBoundary* boundary = ZevBoundary::Create(&scene, "boundary");
    each([&] { reader.ReadBoundary(boundary); });
}

// Every record of the "Objects" block gets its property block read into a
// node with a light, so records marked for the attribute have one.
void ReadZev6ObjectRecords(ZevManager& manager, Zev6FileReader& reader, ZevStreamFieldFile& file)
{
    if (!file.FieldReadBegin("Objects"))
        return;
    if (file.FieldReadBlockBegin()) {
        ZevNode* node = ZevNode::Create(&manager, "record");
        ZevLight* light = ZevLight::Create(&manager, "light");
        node->SetNodeAttribute(light);
        ZevConstraintParent* constraint = ZevConstraintParent::Create(&manager, "constraint");
        constraint->AddConstraintSource(node);
        ZevScene* scene = ZevScene::Create(&manager, "models");
        int visited = 0;
        const int groups = file.FieldGetCount();
        for (int g = 0; g < groups && visited < 4096; ++g) {
            const int instances = file.FieldGetInstanceCount(file.FieldGetName(g));
            for (int i = 0; i < instances && visited < 4096; ++i, ++visited) {
                if (!file.FieldReadBeginByIndex(g, i))
                    continue;
                std::string subtype;
                if (file.FieldReadGetValueCount() >= 2) {
                    file.FieldReadString();
                    subtype = file.FieldReadString();
                }
                if (file.FieldReadBlockBegin()) {
                    fuzz::Check(reader.ReadProperties(node, file, true), "ReadProperties answered false");
                    ZevMesh* mesh = ZevMesh::Create(&manager, "layers");
                    fuzz::Check(reader.ReadLayerElements(mesh), "ReadLayerElements answered false");
                    mesh->Destroy();
                    file.FieldReadRewind();
                    fuzz::Check(reader.ReadConstraint(constraint), "ReadConstraint answered false");
                    file.FieldReadRewind();
                    ReadZev6DeformerRecord(manager, reader, file);
                    ReadZev6ModelAndGeometryRecord(reader, file, *scene, subtype);
                    file.FieldReadBlockEnd();
                }
                file.FieldReadEnd();
            }
        }
        scene->Destroy();
        constraint->Destroy();
        // The attribute first: a node takes its attribute along.
        light->Destroy();
        node->Destroy();
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
}

void WalkZev6Sections(ZevManager& manager, ZevIOSettings& settings, const std::string& path, bool wide)
{
    ZevStatus status;
    ZevStreamFieldFile file(wide, &status);
    if (!file.OpenFile(path.c_str(), nullptr, false, false))
        return;
    {
        Zev6FileReader reader(manager, nullptr, 0, status);
        reader.SetIOSettings(&settings);
        reader.AttachFieldFile(&file);
        reader.PeekGlobalSettings();
        reader.CollectStatistics();
        reader.ReadSummary();
        reader.CheckPassword("");
        if (file.OpenMainSection()) {
            reader.ReadOptions();
            reader.PreReadTakes();
            ReadZev6ObjectRecords(manager, reader, file);
            file.CloseSection();
        }
        reader.WriteSummary();
    }
    file.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ZevManager* manager = fuzz::SceneManager();
    const fuzz::InputObjects inputObjects;
    const std::filesystem::path folder = fuzz::FreshScratchFolder();
    const std::string input = (folder / "input.zev").string();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::WriteFile(input, bytes);
    ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
    ZevAddCommonIOSettings(*settings, true);
    ZevDeclareZevImportOptions(*settings);
    for (bool wide : {false, true})
        WalkZev6Sections(*manager, *settings, input, wide);
    settings->Destroy();
    // The routines only read: the file on disk is what was handed in.
    std::string after;
    {
        std::FILE* check = std::fopen(input.c_str(), "rb");
        if (check) {
            char buffer[4096];
            size_t got = 0;
            while ((got = std::fread(buffer, 1, sizeof(buffer), check)) > 0)
                after.append(buffer, got);
            std::fclose(check);
        }
    }
    fuzz::Check(after == bytes, "reading a file changed it");
    return 0;
}
