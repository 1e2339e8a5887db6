// Scenes of 1,000 and 5,000 nodes, each with a cube and a translation
// animated over 300 frames, and scenes of 2,660 and 26,600 still cubes
// whose long names clash once cut to the format's ten characters, written
// by the 3DS writer. Ratios: the larger scene per node against the smaller
// one of the same kind (scaling).
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/3ds/plugins/tds_file_writer.h"
#include "scene/formats/3ds/tds_toolkit.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Builds one scene of separate cube meshes under the manager, which the caller destroys to free
// everything made here. With animated false the stack and layer still exist but no curve is added,
// so that run times the geometry and the names.
ZevScene* TdsExportScene(ZevManager* manager, int objects, bool animated = true)
{
    ZevScene* scene = ZevScene::Create(manager, "bench");
    ZevAnimStack* stack = ZevAnimStack::Create(scene, "Take 001");
    ZevAnimLayer* layer = ZevAnimLayer::Create(scene, "Base Layer");
    stack->ConnectMember(layer);
    static const int kCube[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    ZevTime end;
    end.SetTime(0, 0, 0, 300, 0, 6);
    for (int o = 0; o < objects; ++o) {
        ZevMesh* mesh = ZevMesh::Create(scene, "");
        mesh->InitControlPoints(8);
        for (int p = 0; p < 8; ++p)
            mesh->GetControlPoints()[p] = ZevVector4(p & 1, (p >> 1 & 1) ^ (p & 1), p >> 2, 1.0);
        for (const auto& side : kCube) {
            mesh->BeginPolygon(-1, -1, -1, true);
            for (int corner : side)
                mesh->AddPolygon(corner, -1);
            mesh->EndPolygon();
        }
        // The prefix decides whether names clash. "Still_Cube_Number_" has 18 characters, so cut
        // to ten each still name becomes "Still_Cube", while "Cube4999" has eight and stays
        // distinct.
        ZevNode* node =
            ZevNode::Create(scene, ((animated ? "Cube" : "Still_Cube_Number_") + std::to_string(o)).c_str());
        node->SetNodeAttribute(mesh);
        scene->GetRootNode()->AddChild(node);
        if (!animated)
            continue;
        node->LclTranslation.GetCurveNode(layer, true);
        ZevAnimCurve* x = node->LclTranslation.GetCurve(layer, nullptr, "X", true);
        x->KeyModifyBegin();
        // Two keys move each cube ten units along X from its own start: cube 7 goes from 7 to 17.
        x->KeySetTCB(0, ZevTime(0), float(o), 0, 0, 0);
        x->KeySetTCB(1, end, float(o + 10), 0, 0, 0);
        x->KeyModifyEnd();
    }
    return scene;
}

void TimeExports(benchmark::State& state, bool animated)
{
    const int objects = static_cast<int>(state.range(0));
    const std::string path =
        "/tmp/bench_tds_export_" + std::string(animated ? "" : "still_") + std::to_string(objects) + ".3ds";
    for (auto _ : state) {
        state.PauseTiming();
        ZevManager* manager = ZevManager::Create();
        ZevScene* scene = TdsExportScene(manager, objects, animated);
        ZevStatus status;
        // The toolkit's error state is shared by the program, so leftovers are cleared before each
        // timed export.
        ThreeDsClearErrors();
        state.ResumeTiming();
        {
            // The inner block makes the writer's destructor run while the clock does, and before
            // the manager it refers to is destroyed.
            ThreeDsFileWriter writer(*manager, 0, status);
            // A failed FileCreate skips Write. SkipWithError does not leave the loop body, so the
            // manager is still destroyed below.
            if (!writer.FileCreate(path.c_str()) || !writer.Write(scene))
                state.SkipWithError("the 3DS file was not written");
        }
        state.PauseTiming();
        manager->Destroy();
        state.ResumeTiming();
    }
    // Rate with invert gives the measured time divided by this count, in seconds: 2 exports of
    // 1,000 cubes in 0.02 s give 0.02 / 2,000, or 10 microseconds each.
    state.counters["us_per_object"] =
        benchmark::Counter(static_cast<double>(objects) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TdsExport(benchmark::State& state) { TimeExports(state, true); }

void BM_TdsExportStillMeshes(benchmark::State& state) { TimeExports(state, false); }

} // namespace

BENCHMARK(BM_TdsExport)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(2);
// The iteration count is fixed because building scenes is untimed, and the library would otherwise
// repeat it until enough timed work had added up.
BENCHMARK(BM_TdsExportStillMeshes)->Arg(266)->Arg(2660)->Arg(26600)->Unit(benchmark::kMillisecond)->Iterations(2);
