// Skinning speed: 200k control points, 64 clusters, 4 influences per
// point, frames 0..99 of an animated skeleton. The deformations
// evaluator's linear skinning per frame against a plain loop blending the
// same precomputed cluster matrices in the same run (target: within 3x);
// dual-quaternion skinning is shown beside them.

#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/animation/zev_deformations_evaluator.h"
#include "scene/core/zev_manager.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Measures skinning of one synthetic mesh by the deformations evaluator and by a hand-written
// blend loop. SkinnedScene builds the mesh, bones and clusters for one skinning type, and Scene
// keeps one instance per type so that the benchmarks can share it. ClusterOf and kWeights define
// the influences for both the scene and the plain loop, which keeps their inputs the same. main
// releases the scenes itself after the benchmarks have run.
constexpr int kPoints = 200000;
constexpr int kClusters = 64;
constexpr int kInfluences = 4;
constexpr int kFrames = 100;
// Adds up to 1, so normalising by the total leaves the weights essentially unchanged.
constexpr double kWeights[kInfluences] = {0.4, 0.3, 0.2, 0.1};

// Runs of 97 neighbouring points share their clusters. The offsets 0, 17, 34 and 51 differ modulo
// 64, so a point never gets the same cluster twice: point 1000 gets 10, 27, 44 and 61, and point
// 199999 wraps to 13, 30, 47 and 0.
int ClusterOf(int point, int influence) { return (point / 97 + influence * 17) % kClusters; }

// The cast comes before the multiplication because frame 2 already gives 3,079,077,200 ticks, more
// than a 32-bit int holds.
ZevTime FrameTime(int frame) { return ZevTime(int64_t(frame) * 1539538600); }

// The raw pointers refer to objects created under the manager, which is the only thing the
// destructor destroys. They must not be used after that.
struct SkinnedScene {
    ZevManager* manager = ZevManager::Create();
    ZevScene* scene = nullptr;
    ZevNode* body = nullptr;
    ZevMesh* mesh = nullptr;
    ZevSkin* skin = nullptr;
    std::vector<ZevCluster*> clusters;

    explicit SkinnedScene(int skinningType)
    {
        scene = ZevScene::Create(manager, "scene");
        ZevAnimStack* stack = ZevAnimStack::Create(scene, "take");
        ZevAnimLayer* layer = ZevAnimLayer::Create(scene, "base");
        stack->ConnectMember(layer);
        scene->SetCurrentAnimationStack(stack);

        body = ZevNode::Create(scene, "body");
        scene->GetRootNode()->AddChild(body);
        mesh = ZevMesh::Create(scene, "mesh");
        body->SetNodeAttribute(mesh);
        mesh->InitControlPoints(kPoints);
        // Lays the points out in layers of 100 by 100: point 12345 lands at x 45, y 23, z 1.2345.
        for (int i = 0; i < kPoints; ++i)
            mesh->SetControlPointAt(ZevVector4(i % 100, (i / 100) % 100, i / 10000.0, 1.0), i);

        skin = ZevSkin::Create(scene, "skin");
        skin->SetSkinningType(skinningType);
        mesh->AddDeformer(skin);
        for (int c = 0; c < kClusters; ++c) {
            ZevNode* bone = ZevNode::Create(scene, "bone");
            scene->GetRootNode()->AddChild(bone);
            bone->LclTranslation.Set(ZevDouble3(c * 0.5, 1.0, 0.0));
            bone->LclRotation.Set(ZevDouble3(c * 3.0, 10.0, c * 1.5));
            ZevCluster* cluster = ZevCluster::Create(scene, "cluster");
            cluster->SetLinkMode(ZevCluster::eNormalize);
            cluster->SetLink(bone);
            // The bind pose has the bone at the same x but at y = 0 and unrotated, while its local
            // transform above puts it at y = 1 with a rotation. The difference is what makes the
            // skinning move the points.
            cluster->SetTransformLinkMatrix(
                ZevAffineMatrix(ZevVector4(c * 0.5, 0, 0), ZevVector4(0, 0, 0), ZevVector4(1, 1, 1)));
            skin->AddCluster(cluster);
            clusters.push_back(cluster);
        }
        // Spreads 800,000 influences over the clusters. With points in the outer loop, each
        // cluster receives its indices in ascending order.
        for (int i = 0; i < kPoints; ++i) {
            for (int k = 0; k < kInfluences; ++k)
                clusters[ClusterOf(i, k)]->AddControlPointIndex(i, kWeights[k]);
        }
    }
    ~SkinnedScene()
    {
        if (manager)
            manager->Destroy();
    }
};

// Built on first use, released before the toolkit's process-wide state.
std::unique_ptr<SkinnedScene> scenes[4];

// The skinning type is used directly as the index into scenes, so it must lie between 0 and 3.
// Building happens on the first request, which the benchmarks make before their timed loops.
SkinnedScene& Scene(int type)
{
    if (!scenes[type])
        scenes[type] = std::make_unique<SkinnedScene>(type);
    return *scenes[type];
}

void BM_EvaluatorSkinning(benchmark::State& state)
{
    SkinnedScene& s = Scene(static_cast<int>(state.range(0)));
    ZevDeformationsEvaluator evaluator;
    // Done once, outside the timing. On failure the benchmark is marked as skipped and returns
    // before it enters the loop.
    if (!evaluator.Init(s.body, s.mesh)) {
        state.SkipWithError("init failed");
        return;
    }
    const ZevVector4* original = s.mesh->GetControlPoints();
    std::vector<ZevVector4> points(original, original + kPoints);
    int frame = 0;
    for (auto _ : state) {
        // The evaluator deforms the array in place, so each iteration restores the original points
        // first; otherwise deformations would pile up from frame to frame. This copy is included
        // in the measured time.
        std::copy(original, original + kPoints, points.begin());
        evaluator.ComputeSkinDeformation(points.data(), FrameTime(frame));
        benchmark::DoNotOptimize(points.data());
        // Steps through frames 0 to 99 and starts again, so successive iterations ask for
        // different times.
        frame = (frame + 1) % kFrames;
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    state.SetLabel(state.range(0) == ZevSkin::eLinear ? "linear" : "dual quaternion");
}
BENCHMARK(BM_EvaluatorSkinning)->Arg(ZevSkin::eLinear)->Arg(ZevSkin::eDualQuaternion)->Unit(benchmark::kMillisecond);

// The same weighted blend of the same cluster matrices, point-major over
// flat index and weight arrays, matrices computed once outside the loop.
void BM_PlainLinearLoop(benchmark::State& state)
{
    SkinnedScene& s = Scene(ZevSkin::eLinear);
    std::vector<ZevAffineMatrix> matrices(kClusters);
    for (int c = 0; c < kClusters; ++c) {
        ZevAffineMatrix link;
        ZevAffineMatrix transform;
        s.clusters[c]->GetTransformLinkMatrix(link);
        s.clusters[c]->GetTransformMatrix(transform);
        // Read from right to left: mesh space to the bind-time world, then into the bone's space
        // at binding, then out to the world with the bone's pose at frame 1. One fixed frame
        // suffices because only the blending is timed.
        matrices[c] = s.clusters[c]->GetLink()->EvaluateGlobalTransform(FrameTime(1)) * link.Inverse() * transform;
    }
    // Influence k of point i sits at i * kInfluences + k in both arrays, so the inner loop reads
    // them in sequence.
    std::vector<int> indices(kPoints * kInfluences);
    std::vector<double> weights(kPoints * kInfluences);
    for (int i = 0; i < kPoints; ++i) {
        for (int k = 0; k < kInfluences; ++k) {
            indices[i * kInfluences + k] = ClusterOf(i, k);
            weights[i * kInfluences + k] = kWeights[k];
        }
    }
    const ZevVector4* original = s.mesh->GetControlPoints();
    std::vector<ZevVector4> points(kPoints);
    for (auto _ : state) {
        for (int i = 0; i < kPoints; ++i) {
            // Sum of the weighted matrices, with row 3 holding the translation. The fourth column
            // is left out because an affine matrix has constants there.
            double m[4][3] = {};
            double total = 0.0;
            for (int k = 0; k < kInfluences; ++k) {
                const ZevAffineMatrix& c = matrices[indices[i * kInfluences + k]];
                const double w = weights[i * kInfluences + k];
                for (int r = 0; r < 4; ++r) {
                    for (int col = 0; col < 3; ++col)
                        m[r][col] += c[r][col] * w;
                }
                total += w;
            }
            const ZevVector4& p = original[i];
            // Blending the matrices first means one transform per point rather than four. Dividing
            // by the total corresponds to the clusters' eNormalize mode, and the fourth component
            // is passed through unchanged.
            points[i] = ZevVector4((p[0] * m[0][0] + p[1] * m[1][0] + p[2] * m[2][0] + m[3][0]) / total,
                                   (p[0] * m[0][1] + p[1] * m[1][1] + p[2] * m[2][1] + m[3][1]) / total,
                                   (p[0] * m[0][2] + p[1] * m[1][2] + p[2] * m[2][2] + m[3][2]) / total, p[3]);
        }
        benchmark::DoNotOptimize(points.data());
    }
    // Counts points, as the evaluator benchmark does, so the items per second of the two can be
    // compared directly.
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_PlainLinearLoop)->Unit(benchmark::kMillisecond);

} // namespace

// Written out instead of using the library's stock main so that the scenes can be released before
// static destruction begins. Unrecognised arguments end the program before any scene is built.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    // Slots that a benchmark filter left unused are null, and resetting those does nothing.
    for (std::unique_ptr<SkinnedScene>& scene : scenes)
        scene.reset();
    benchmark::Shutdown();
    return 0;
}
