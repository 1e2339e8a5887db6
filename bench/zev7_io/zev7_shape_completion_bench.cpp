// Completing the shapes of a read: a 30,000-point grid mesh with normals
// per polygon vertex, and 10 or 100 sparse shapes of it (200 moved points
// each) turned into full shapes with normals. Compare
// BM_Zev7CompleteShapes/100 with /10 (target: within 12x).

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// 174 points a side give 173 * 173 = 29,929 quads, hence 119,716 polygon vertices that carry
// normals.
constexpr int kGridSide = 174; // 30,276 points
constexpr int kMovedPoints = 200;

// Created on the first call and kept for the whole process, so the /10 and /100 runs share one
// manager while each builds its own scene.
ZevManager& ShapeBenchManager()
{
    static ZevManager* manager = ZevManager::Create();
    return *manager;
}

ZevMesh* BuildShapeBenchGrid(ZevScene* scene)
{
    ZevMesh* mesh = ZevMesh::Create(scene, "grid");
    mesh->InitControlPoints(kGridSide * kGridSide);
    for (int i = 0; i < kGridSide * kGridSide; ++i)
        mesh->SetControlPointAt(ZevVector4(i % kGridSide, i / kGridSide, 0.0, 0.0), i);
    for (int row = 0; row + 1 < kGridSide; ++row) {
        for (int column = 0; column + 1 < kGridSide; ++column) {
            // Both loops stop one short of the side, so the opposite corner stays in the grid: the
            // last quad starts at 172 * 174 + 172 = 30,100 and reaches 30,275, the last point. The
            // first quad is 0, 1, 175, 174, around its edge.
            const int corner = row * kGridSide + column;
            mesh->BeginPolygon();
            for (int point : {corner, corner + 1, corner + kGridSide + 1, corner + kGridSide})
                mesh->AddPolygon(point);
            mesh->EndPolygon();
        }
    }
    mesh->CreateLayer();
    mesh->GenerateNormals(true, false, false);
    return mesh;
}

// The shape as a file leaves it: offsets at its moved points only.
void MakeShapeSparse(ZevShape* shape, int seed)
{
    // Emptied first because the indices below are appended, and the same shape comes back here in
    // every iteration.
    shape->SetControlPointIndicesCount(0);
    // Within a shape the indices are distinct, as 199 * 151 = 30,049 is less than the point count.
    // The seed shifts the start: seed 1 begins at 7919 and wraps to 142 at k = 149.
    for (int k = 0; k < kMovedPoints; ++k)
        shape->AddControlPointIndex((seed * 7919 + k * 151) % (kGridSide * kGridSide));
    shape->InitControlPoints(kMovedPoints);
    // Entry k belongs to the k-th index above; every fifth offset is zero.
    for (int k = 0; k < kMovedPoints; ++k)
        shape->SetControlPointAt(ZevVector4(0.0, 0.0, 0.1 * (k % 5), 0.0), k);
    shape->InitNormals(kMovedPoints);
}

void BM_Zev7CompleteShapes(benchmark::State& state)
{
    const int shapeCount = static_cast<int>(state.range(0));
    ZevManager& manager = ShapeBenchManager();
    ZevScene* scene = ZevScene::Create(&manager, "shapes");
    ZevMesh* mesh = BuildShapeBenchGrid(scene);
    ZevBlendShape* blendShape = ZevBlendShape::Create(scene, "morph");
    // CompleteShapes is given only the scene, so each shape has to hang from the mesh through
    // blend shape and channel.
    mesh->AddDeformer(blendShape);
    std::vector<ZevShape*> shapes;
    for (int i = 0; i < shapeCount; ++i) {
        ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(scene, ("channel" + std::to_string(i)).c_str());
        blendShape->AddBlendShapeChannel(channel);
        ZevShape* shape = ZevShape::Create(scene, ("shape" + std::to_string(i)).c_str());
        channel->AddTargetShape(shape);
        shapes.push_back(shape);
    }
    ZevStatus status;
    Zev7FileReader reader(manager, nullptr, 0, status);
    for (auto _ : state) {
        // Completion leaves the shapes full, so they are made sparse again, untimed, before each
        // pass.
        state.PauseTiming();
        for (int i = 0; i < shapeCount; ++i)
            MakeShapeSparse(shapes[size_t(i)], i);
        state.ResumeTiming();
        reader.CompleteShapes(scene);
        // A shape left sparse would still count 200 points instead of 30,276.
        if (shapes.back()->GetControlPointsCount() != kGridSide * kGridSide)
            state.SkipWithError("shape not completed");
    }
    // Items are shapes, so the rates of /10 and /100 compare directly.
    state.SetItemsProcessed(state.iterations() * shapeCount);
    status.Clear();
    scene->Destroy();
}

BENCHMARK(BM_Zev7CompleteShapes)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace
