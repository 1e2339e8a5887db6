// 1M control points, each moved by 4 clusters of weight 0.25 (normalize
// mode), through ApplySkinDeformation; the baseline in the same program is
// a plain linear blend of the same four matrices per point.
#include "scene/core/zev_manager.h"
#include "scene/formats/export/deformed_mesh.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Compares ApplySkinDeformation with a hand-written blend on one shared scene: a mesh whose points
// all follow the same four bones. The scene is built once, on first use, and holds both the skin
// for the library call and the bones' matrices for the baseline. Each benchmark works on its own
// copy of the control points, so the mesh keeps its undeformed positions for the other.
constexpr int kDeformPoints = 1000000;
constexpr int kDeformInfluences = 4;

struct DeformScene {
    DeformScene()
    {
        manager = ZevManager::Create();
        scene = ZevScene::Create(manager, "bench");
        mesh = ZevMesh::Create(scene, "");
        mesh->InitControlPoints(kDeformPoints);
        for (int k = 0; k < kDeformPoints; ++k)
            mesh->GetControlPoints()[k] = ZevVector4(k * 0.001, 1.0, 2.0, 1.0);
        ZevSkin* skin = ZevSkin::Create(scene, "");
        mesh->AddDeformer(skin);
        // Bone c sits at x = c, turned 10c degrees about Y, so the four matrices differ.
        for (int c = 0; c < kDeformInfluences; ++c) {
            ZevNode* bone = ZevNode::Create(scene, "");
            scene->GetRootNode()->AddChild(bone);
            bone->LclTranslation.Set(ZevDouble3(c, 0, 0));
            bone->LclRotation.Set(ZevDouble3(0, 10.0 * c, 0));
            ZevCluster* cluster = ZevCluster::Create(scene, "");
            cluster->SetLink(bone);
            cluster->SetLinkMode(0);
            // Every cluster lists every point, so the weights of a point sum to 4 * 0.25 = 1.
            for (int k = 0; k < kDeformPoints; ++k)
                cluster->AddControlPointIndex(k, 0.25);
            skin->AddCluster(cluster);
            // Taken after the bone is parented and posed; evaluated earlier, the matrix would miss
            // that pose.
            matrices.push_back(bone->EvaluateGlobalTransform());
        }
    }
    ~DeformScene() { manager->Destroy(); }

    ZevManager* manager;
    ZevScene* scene;
    ZevMesh* mesh;
    std::vector<ZevAffineMatrix> matrices;
};

// The static is built by whichever benchmark calls first, before its timed loop, and destroyed at
// program exit.
DeformScene& SharedDeformScene()
{
    static DeformScene scene;
    return scene;
}

void BM_SkinDeformation(benchmark::State& state)
{
    DeformScene& s = SharedDeformScene();
    std::vector<ZevVector4> points(s.mesh->GetControlPoints(), s.mesh->GetControlPoints() + kDeformPoints);
    for (auto _ : state) {
        ApplySkinDeformation(s.mesh, ZevAffineMatrix(), points.data());
        benchmark::DoNotOptimize(points.data());
    }
}

void BM_PlainBlend(benchmark::State& state)
{
    DeformScene& s = SharedDeformScene();
    std::vector<ZevVector4> points(s.mesh->GetControlPoints(), s.mesh->GetControlPoints() + kDeformPoints);
    for (auto _ : state) {
        for (int k = 0; k < kDeformPoints; ++k) {
            ZevAffineMatrix blended;
            // Clears the matrix so the sum starts from zero; any entry left over would be added to
            // the blend.
            ScaleMatrixEntries(blended, 0.0);
            for (const ZevAffineMatrix& m : s.matrices) {
                // Scaling works in place, so a copy keeps the shared matrices intact for the next
                // point.
                ZevAffineMatrix weighted = m;
                // Must match the cluster weight set in DeformScene. The bones' x offsets 0, 1, 2
                // and 3 then blend to 1.5.
                ScaleMatrixEntries(weighted, 0.25);
                AddMatrixEntries(blended, weighted);
            }
            // The result overwrites its input, so later iterations blend points that have already
            // moved; the work per point stays the same.
            points[k] = blended.TransformPoint(points[k]);
        }
        benchmark::DoNotOptimize(points.data());
    }
}

} // namespace

BENCHMARK(BM_SkinDeformation)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainBlend)->Unit(benchmark::kMillisecond)->Iterations(3);
