// COLLADA export. Ratios to read:
// - ExportAnimatedNodes/1000 over /250 (300 frames each, SingleMatrix):
//   the "per_node_frame" counters of the "_min" rows (the least disturbed
//   of five repetitions on a shared machine), within 1.5x when the cost is
//   linear;
// - ExportMaterials/2000 over /500 (one material per node): the
//   "per_material" counters, within 2x when material look-ups are keyed;
// - ExportLargeMesh (500k triangles): "build_s" (the writer making the
//   geometry element) over "save_s" (the XML library saving that
//   element's document), within 2x, both timed in the same run;
//   "build_faults" and "save_faults" are the minor page faults of each.
// - ExportHeldChannels/250/0 over /250/1 (300 frames, every node with a
//   channel held by one key beside a moving one): separate transforms,
//   which write the held value as the channel's still value, over the
//   single matrix, by "per_node_frame" of the "_min" rows.

#include "bench/minor_faults.h"
#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_xml_document_writer.h"
#include "scene/core/zev_xml_text.h"
#include "scene/formats/collada/collada_file_writer.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_io_settings.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Builds scenes in memory and times the COLLADA writer on them. Most runs go through
// ColladaExportBenchScene: helpers fill its scene, one untimed Write warms up, and the loop then
// writes the same unchanged scene again and again to one temporary path. The large mesh run
// instead calls ExportMesh directly and saves the element itself, so that the two halves can be
// timed apart. Counters turn the times into a cost per unit of work, which is what makes different
// scene sizes comparable.
constexpr int kFrames = 300;

// The process id keeps two runs of the program at the same time from writing over each other,
// while each call within one process gives the same path, so the destructor below can find the
// file to remove.
std::string ColladaExportBenchPath()
{
    return "/tmp/collada_export_bench_" + std::to_string(getpid()) + ".dae";
}

struct ColladaExportBenchScene {
    ColladaExportBenchScene() : manager(ZevManager::Create()), scene(ZevScene::Create(manager, "bench")) {}
    ~ColladaExportBenchScene()
    {
        std::remove(ColladaExportBenchPath().c_str());
        manager->Destroy();
    }
    ZevNode* Node(const char* name)
    {
        ZevNode* node = ZevNode::Create(scene, name);
        scene->GetRootNode()->AddChild(node);
        return node;
    }
    // Makes a new writer for each call, so no writer state carries over between iterations. A
    // failed FileCreate ends the call with false before Write is tried, and null settings leave
    // the writer as constructed.
    bool Write(ZevStatus& status, ZevIOSettings* settings = nullptr)
    {
        ColladaFileWriter writer(*manager, 0, status);
        if (settings)
            writer.SetIOSettings(settings);
        const std::string path = ColladaExportBenchPath();
        return writer.FileCreate(path.c_str()) && writer.Write(scene);
    }
    // Must stay declared before scene: members are initialized in declaration order, and the scene
    // is created from the manager.
    ZevManager* manager;
    ZevScene* scene;
};

// A triangle mesh on the node, with one material element.
ZevMesh* ColladaExportBenchMesh(ZevScene* scene, ZevNode* node, int side)
{
    ZevMesh* mesh = ZevMesh::Create(scene, "");
    node->SetNodeAttribute(mesh);
    mesh->InitControlPoints(side * side);
    // Points lie row by row: index i is column i % side of row i / side. With side 501, point 502
    // is column 1 of row 1, at (0.01, 0, 0.01).
    for (int i = 0; i < side * side; ++i)
        mesh->SetControlPointAt(ZevVector4((i % side) * 0.01, 0.0, (i / side) * 0.01, 1.0), i);
    for (int z = 0; z + 1 < side; ++z) {
        for (int x = 0; x + 1 < side; ++x) {
            // a and b are neighbours on one row, c and d the points below them on the next. With
            // side 2 they are 0, 1, 2 and 3, giving the triangles 0 1 3 and 0 3 2, which share the
            // diagonal from a to d.
            const int a = z * side + x, b = a + 1, c = a + side, d = c + 1;
            const int corners[2][3] = {{a, b, d}, {a, d, c}};
            for (const auto& triangle : corners) {
                mesh->BeginPolygon(-1, -1, -1, false);
                for (int corner : triangle)
                    mesh->AddPolygon(corner);
                mesh->EndPolygon();
            }
        }
    }
    return mesh;
}

// Node `n`, its X moving linearly from 0 to n over the frames.
ZevNode* ColladaExportBenchMovingNode(ColladaExportBenchScene& bench, ZevAnimLayer* layer, int n)
{
    ZevNode* node = bench.Node(("n" + std::to_string(n)).c_str());
    ZevAnimCurve* curve = node->LclTranslation.GetCurve(layer, "Lcl Translation", "X", true);
    curve->KeyModifyBegin();
    for (int k = 0; k < 2; ++k) {
        ZevTime time;
        // The two keys stand at 0 and 300 / 30 = 10 seconds, so the curve spans kFrames at 30
        // frames a second.
        time.SetSeconds(k * (kFrames / 30.0));
        const int index = curve->KeyAdd(time);
        // Key 0 has the value 0 and key 1 the value n, so node 5 moves from 0 to 5. Node 0 gets
        // two equal keys and stays in place.
        curve->KeySetValue(index, static_cast<float>(n * k));
        curve->KeySetInterpolation(index, KFCurveKeyFlag::Linear);
    }
    curve->KeyModifyEnd();
    return node;
}

void BM_ExportAnimatedNodes(benchmark::State& state)
{
    const int nodes = static_cast<int>(state.range(0));
    ColladaExportBenchScene bench;
    ZevAnimStack* stack = ZevAnimStack::Create(bench.scene, "take");
    ZevAnimLayer* layer = ZevAnimLayer::Create(bench.scene, "base");
    stack->ConnectMember(layer);
    for (int n = 0; n < nodes; ++n) {
        ColladaExportBenchMovingNode(bench, layer, n);
    }
    ZevStatus status;
    // The result is not looked at here; a failing write shows up in the loop, which checks every
    // call.
    bench.Write(status); // warm-up
    for (auto _ : state) {
        if (!bench.Write(status)) {
            state.SkipWithError("the write failed");
            break;
        }
    }
    // Rate and invert together give the seconds spent per unit, whatever the iteration count. The
    // 300 steps have 301 end points, so 250 nodes make 75250 units, and a write of one second
    // would show about 13.3 microseconds.
    state.counters["per_node_frame"] = benchmark::Counter(static_cast<double>(nodes) * (kFrames + 1),
                                                          benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}

// Each node's height held by a curve of one key, its X moving.
void BM_ExportHeldChannels(benchmark::State& state)
{
    const int nodes = static_cast<int>(state.range(0));
    const bool singleMatrix = state.range(1) != 0;
    ColladaExportBenchScene bench;
    ZevIOSettings* settings = ZevIOSettings::Create(bench.manager, "");
    ZevDeclareColladaExportOptions(*settings);
    // Set after the export options have been declared on the settings, so that this value replaces
    // whatever the declaration put there.
    settings->SetBoolProp("Export|AdvOptGrp|Collada|SingleMatrix", singleMatrix);
    ZevAnimStack* stack = ZevAnimStack::Create(bench.scene, "take");
    ZevAnimLayer* layer = ZevAnimLayer::Create(bench.scene, "base");
    stack->ConnectMember(layer);
    for (int n = 0; n < nodes; ++n) {
        ZevNode* node = ColladaExportBenchMovingNode(bench, layer, n);
        ZevAnimCurve* held = node->LclTranslation.GetCurve(layer, "Lcl Translation", "Y", true);
        held->KeyModifyBegin();
        const int index = held->KeyAdd(ZevTime());
        // Each node holds a slightly different height, from 95.5 for node 0 to 97.99 for node 249,
        // so the still values differ between nodes.
        held->KeySetValue(index, 95.5f + 0.01f * static_cast<float>(n));
        held->KeyModifyEnd();
    }
    ZevStatus status;
    bench.Write(status, settings); // warm-up
    for (auto _ : state) {
        if (!bench.Write(status, settings)) {
            state.SkipWithError("the write failed");
            break;
        }
    }
    // The settings were created from the manager, so they go before the destructor of bench
    // destroys it. A failed write leaves the loop by break and still passes here.
    settings->Destroy();
    state.counters["per_node_frame"] = benchmark::Counter(static_cast<double>(nodes) * (kFrames + 1),
                                                          benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}

void BM_ExportMaterials(benchmark::State& state)
{
    const int materials = static_cast<int>(state.range(0));
    ColladaExportBenchScene bench;
    for (int m = 0; m < materials; ++m) {
        const std::string name = "m" + std::to_string(m);
        ZevNode* node = bench.Node(name.c_str());
        // Side 2 gives four points and two triangles, so the geometry work per node stays small
        // and constant while the number of materials grows.
        ZevMesh* mesh = ColladaExportBenchMesh(bench.scene, node, 2);
        ZevLayerElementMaterial* element = mesh->CreateElementMaterial();
        element->SetMappingMode(ZevLayerElement::AllSame);
        element->SetReferenceMode(ZevLayerElement::IndexToDirect);
        element->GetIndexArray().Add(0);
        // The names differ (matm0, matm1 and so on), so the scene really holds as many materials
        // as nodes, and none can stand in for another.
        node->AddMaterial(ZevSurfacePhong::Create(bench.scene, ("mat" + name).c_str()));
    }
    ZevStatus status;
    bench.Write(status);
    for (auto _ : state) {
        if (!bench.Write(status)) {
            state.SkipWithError("the write failed");
            break;
        }
    }
    // Seconds per material. A search through all materials for each node would do four times the
    // work per material at 2000 as at 500, so growth of that kind shows directly in this counter.
    state.counters["per_material"] = benchmark::Counter(
        static_cast<double>(materials), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ExportLargeMesh(benchmark::State& state)
{
    ColladaExportBenchScene bench;
    ZevNode* node = bench.Node("grid");
    ColladaExportBenchMesh(bench.scene, node, 501); // 500 x 500 quads: 500k triangles
    ZevStatus status;
    // One writer serves all iterations. FileCreate is not called, because ExportMesh returns the
    // element and the loop saves it itself.
    ColladaFileWriter writer(*bench.manager, 0, status);
    double build = 0.0;
    double save = 0.0;
    long buildFaults = 0;
    long saveFaults = 0;
    for (auto _ : state) {
        // The fault count is read before the clock starts, so reading it is not charged to the
        // build. The second reading follows the built time stamp and so falls into the save time.
        const long startFaults = BenchMinorFaults();
        const auto start = std::chrono::steady_clock::now();
        xmlNode* mesh = writer.ExportMesh(node);
        const auto built = std::chrono::steady_clock::now();
        const long builtFaults = BenchMinorFaults();
        xmlDoc* document = xmlNewDoc(ZevXmlText("1.0"));
        // The document takes ownership of the element here, so xmlFreeDoc below releases both.
        xmlDocSetRootElement(document, mesh);
        const bool saved = ZevSaveXmlDocument(document, ColladaExportBenchPath().c_str());
        const auto end = std::chrono::steady_clock::now();
        buildFaults += builtFaults - startFaults;
        saveFaults += BenchMinorFaults() - builtFaults;
        // Freed after the end time was taken, so it counts in neither part, and before the check,
        // so a failed iteration releases its document too.
        xmlFreeDoc(document);
        if (!mesh || !saved) {
            state.SkipWithError("the mesh was not written");
            break;
        }
        build += std::chrono::duration<double>(built - start).count();
        save += std::chrono::duration<double>(end - built).count();
    }
    state.counters["build_s"] = build / static_cast<double>(state.iterations());
    state.counters["save_s"] = save / static_cast<double>(state.iterations());
    state.counters["build_faults"] = static_cast<double>(buildFaults) / static_cast<double>(state.iterations());
    state.counters["save_faults"] = static_cast<double>(saveFaults) / static_cast<double>(state.iterations());
    // A ratio of the two sums, which equals the ratio of the averages above; zero stands for no
    // save time at all.
    state.counters["build_over_save"] = save > 0.0 ? build / save : 0.0;
}

// The least disturbed repetition.
double ColladaExportBenchMinimum(const std::vector<double>& values)
{
    // min_element returns the end iterator for an empty range, which must not be dereferenced,
    // hence the test.
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

} // namespace

// Each repetition calls the function anew and so builds its own scene and warms up again. With
// aggregates only, the single repetitions are not listed, and the added min statistic is the row
// to read.
BENCHMARK(BM_ExportAnimatedNodes)
    ->Arg(250)
    ->Arg(1000)
    ->Iterations(2)
    ->Repetitions(5)
    ->ComputeStatistics("min", ColladaExportBenchMinimum)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportHeldChannels)
    ->Args({250, 0})
    ->Args({250, 1})
    ->Iterations(2)
    ->Repetitions(5)
    ->ComputeStatistics("min", ColladaExportBenchMinimum)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportMaterials)->Arg(500)->Arg(2000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportLargeMesh)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
