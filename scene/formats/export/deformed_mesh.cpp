/*
 * Works out where a mesh's control points end up once its blend shapes and its first skin are
 * applied, and supplies the node matrices that takes. Both passes rewrite the caller's point array
 * in place. The blend shape pass measures each target against the points it is handed, so it has
 * to run before the skin pass; after it, the targets would be compared with points already moved.
 * The skin pass asks a caller-chosen function for node matrices, so a writer can use evaluated or
 * static transforms with the same code.
 */
#include "scene/formats/export/deformed_mesh.h"

#include "scene/core/zev_alloc.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_node.h"

#include <cstring>

ZevAffineMatrix EvaluatedGlobalMatrix(ZevNode* node)
{
    return node ? node->EvaluateGlobalTransform() : ZevAffineMatrix();
}

ZevAffineMatrix ComputeStaticLocalMatrix(ZevNode* node)
{
    ZevAffineMatrix local;
    if (!node)
        return local;
    const ZevDouble3 t = node->LclTranslation.Get();
    const ZevDouble3 r = node->LclRotation.Get();
    const ZevDouble3 s = node->LclScaling.Get();
    local.SetTranslation(ZevVector4(t[0], t[1], t[2], 0.0));
    local.SetRotation(ZevVector4(r[0], r[1], r[2], 0.0));
    local.SetScaling(ZevVector4(s[0], s[1], s[2], 0.0));
    return local;
}

ZevAffineMatrix ComputeStaticGlobalMatrix(ZevNode* node)
{
    // Iterative so a deep hierarchy cannot exhaust the stack.
    ZevAffineMatrix global = ComputeStaticLocalMatrix(node);
    // Each parent goes on the left, so a node N under P under root R gives R * P * N. A null node
    // skips the loop and returns the default matrix.
    for (ZevNode* parent = node ? node->GetParent() : nullptr; parent; parent = parent->GetParent())
        global = ComputeStaticLocalMatrix(parent) * global;
    return global;
}

// Scales all sixteen entries, the last diagonal one included, so the result is a proper transform
// again only after AddToMatrixDiagonal has added 1 - s.
void ScaleMatrixEntries(ZevAffineMatrix& m, double s)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            m[row][column] *= s;
}

// After scaling by w, adding 1 - w here gives w * M + (1 - w) * I. With w = 0.25 a last diagonal
// entry of 1 becomes 0.25 and then 1 again.
void AddToMatrixDiagonal(ZevAffineMatrix& m, double s)
{
    for (int i = 0; i < 4; ++i)
        m[i][i] += s;
}

void AddMatrixEntries(ZevAffineMatrix& m, const ZevAffineMatrix& other)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            m[row][column] += other[row][column];
}

namespace {

// The shape a channel gives at weight w: below the first full weight the
// base blends towards target 0, between two full weights the neighbours
// blend linearly, at or above the last the last target applies fully.
// Adds (shape - base) to the result; nothing for w <= 0.
void AddBlendChannelOffset(ZevBlendShapeChannel& channel, const ZevVector4* base, ZevVector4* result, int n)
{
    const double w = channel.DeformPercent.Get();
    const int targets = channel.GetTargetShapeCount();
    const double* full = channel.GetTargetShapeFullWeights();
    const int weights = channel.GetFullWeightsCount();
    // Targets and full weights are paired by index, so an index that only one of the two lists has
    // is ignored.
    const int count = targets < weights ? targets : weights;
    // Written as a negated comparison so that a NaN weight is turned away too.
    if (!(w > 0.0) || count == 0 || !full)
        return;

    int upper = 0;
    // Stops at the first full weight not below w, which relies on the weights ascending. With full
    // weights 50 and 100 and w = 75, upper is 1, low is 50, span is 50 and t is 0.5.
    while (upper < count && full[upper] < w)
        ++upper;
    ZevShape* to = nullptr;
    ZevShape* from = nullptr;
    double t = 1.0;
    if (upper == count) {
        to = channel.GetTargetShape(count - 1);
    } else if (full[upper] == w) {
        // Exactly on a full weight, t stays 1 and there is no neighbour to blend from, so the
        // target applies whole.
        to = channel.GetTargetShape(upper);
    } else {
        to = channel.GetTargetShape(upper);
        const double low = upper == 0 ? 0.0 : full[upper - 1];
        from = upper == 0 ? nullptr : channel.GetTargetShape(upper - 1);
        const double span = full[upper] - low;
        // The test keeps a zero or NaN span out of the division; the target then applies whole.
        t = span > 0.0 ? (w - low) / span : 1.0;
    }
    if (!to)
        return;
    const ZevVector4* toPoints = to->GetControlPoints();
    const int toCount = to->GetControlPointsCount();
    const ZevVector4* fromPoints = from ? from->GetControlPoints() : nullptr;
    const int fromCount = from ? from->GetControlPointsCount() : 0;
    // Points a short target lacks count as the base.
    for (int k = 0; k < n; ++k) {
        const ZevVector4 b = base[k];
        const ZevVector4 a = fromPoints && k < fromCount ? fromPoints[k] : b;
        const ZevVector4 z = toPoints && k < toCount ? toPoints[k] : b;
        // The base is taken off again because result already starts from it. With base 0,
        // neighbour 2, target 6 and t = 0.5 the blend is 4, so 4 is added.
        for (int c = 0; c < 4; ++c)
            result[k][c] += (a[c] + (z[c] - a[c]) * t) - b[c];
    }
}

} // namespace

void ApplyBlendShapeDeformation(ZevMesh* mesh, ZevVector4* points)
{
    if (!mesh || !points)
        return;
    const int n = mesh->GetControlPointsCount();
    if (n <= 0)
        return;
    // The offsets gather in a second array because each channel needs the points as they were
    // passed in. Written straight into points, the first channel's result would become the second
    // channel's base.
    ZevVector4* result = static_cast<ZevVector4*>(ZevMalloc(sizeof(ZevVector4) * static_cast<size_t>(n)));
    // A failed allocation leaves the points as they came, with no sign of it to the caller.
    if (!result)
        return;
    std::memcpy(static_cast<void*>(result), points, sizeof(ZevVector4) * static_cast<size_t>(n));
    const int deformers = mesh->GetDeformerCount(ZevDeformer::eBlendShape);
    for (int d = 0; d < deformers; ++d) {
        auto* blendShape = static_cast<ZevBlendShape*>(mesh->GetDeformer(d, ZevDeformer::eBlendShape));
        if (!blendShape)
            continue;
        const int channels = blendShape->GetBlendShapeChannelCount();
        for (int c = 0; c < channels; ++c) {
            ZevBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(c);
            if (channel)
                AddBlendChannelOffset(*channel, points, result, n);
        }
    }
    std::memcpy(static_cast<void*>(points), result, sizeof(ZevVector4) * static_cast<size_t>(n));
    ZevFree(result);
}

namespace {

// The matrix that moves a point of the mesh with one cluster: the
// cluster's bind relation undone at the link's current place. Additive
// skins refer clusters with an associate model to that model.
ZevAffineMatrix ClusterVertexTransform(ZevCluster& cluster, ZevNode& link, const ZevAffineMatrix& meshGlobal,
                                       bool useAssociate, ZevNodeGlobalMatrix globalOf)
{
    ZevAffineMatrix transform;
    ZevAffineMatrix reference = meshGlobal;
    // The bind matrix and the current reference must switch to the associate model together;
    // mixing one of them with the mesh's would leave an offset even in the bind pose.
    if (useAssociate && cluster.GetAssociateModel()) {
        cluster.GetTransformAssociateModelMatrix(transform);
        reference = globalOf(cluster.GetAssociateModel());
    } else {
        cluster.GetTransformMatrix(transform);
    }
    ZevAffineMatrix linkInitial;
    cluster.GetTransformLinkMatrix(linkInitial);
    const ZevAffineMatrix relativeInitial = linkInitial.Inverse() * transform;
    const ZevAffineMatrix relativeCurrent = globalOf(&link).Inverse() * reference;
    // Multiplied out this is reference⁻¹ * link now * link at bind⁻¹ * transform at bind. When
    // link and reference stand where they were bound, the factors cancel to the identity and the
    // point stays put.
    return relativeCurrent.Inverse() * relativeInitial;
}

// Normalize and total-one modes: the blended matrix only ever moves the
// point it belongs to, and applying a weighted sum of matrices equals the
// weighted sum of the applied matrices, so each point keeps the sum of its
// moved positions (x, y, z) instead of a matrix.
void BlendSkinPositions(ZevSkin& skin, int mode, const ZevAffineMatrix& meshGlobal, ZevVector4* points, int n,
                        ZevNodeGlobalMatrix globalOf)
{
    // Four doubles per point: the weighted x, y and z, then the total weight. They must start at
    // zero because the clusters add to them.
    auto* sums = static_cast<double*>(ZevCalloc(static_cast<size_t>(n) * 4, sizeof(double)));
    if (!sums)
        return;
    const int clusters = skin.GetClusterCount();
    for (int c = 0; c < clusters; ++c) {
        ZevCluster* cluster = skin.GetCluster(c);
        ZevNode* link = cluster ? cluster->GetLink() : nullptr;
        if (!link)
            continue;
        const ZevAffineMatrix v = ClusterVertexTransform(*cluster, *link, meshGlobal, false, globalOf);
        const int count = cluster->GetControlPointIndicesCount();
        const int* indices = cluster->GetControlPointIndices();
        const double* weights = cluster->GetControlPointWeights();
        for (int i = 0; i < count; ++i) {
            const int k = indices[i];
            const double w = weights[i];
            // Indices outside the mesh have no point to move.
            if (k < 0 || k >= n || w == 0.0)
                continue;
            const ZevVector4& p = points[k];
            double* sum = sums + 4 * static_cast<size_t>(k);
            // Row 3 of the matrix holds the translation, so a point is multiplied as a row vector
            // with an implied fourth component of 1.
            for (int column = 0; column < 3; ++column)
                sum[column] += w * (p[0] * v[0][column] + p[1] * v[1][column] + p[2] * v[2][column] + v[3][column]);
            sum[3] += w;
        }
    }
    for (int k = 0; k < n; ++k) {
        const double* sum = sums + 4 * static_cast<size_t>(k);
        const double weight = sum[3];
        // Points that no cluster weighs keep their place, and the division below never sees a
        // zero.
        if (weight == 0.0)
            continue;
        const ZevVector4 rest = points[k];
        ZevVector4 moved(sum[0], sum[1], sum[2], rest[3]);
        // With weights adding up to 0.75, mode 0 divides the summed x, y and z by 0.75, while the
        // other mode fills the missing 0.25 with the unmoved position.
        if (mode == 0)
            moved /= weight;
        else
            moved += rest * (1.0 - weight);
        points[k] = moved;
    }
    ZevFree(sums);
}

} // namespace

void ApplySkinDeformation(ZevMesh* mesh, const ZevAffineMatrix& meshGlobal, ZevVector4* points,
                          ZevNodeGlobalMatrix globalOf)
{
    if (!mesh || !points || !globalOf || mesh->GetDeformerCount(ZevDeformer::eSkin) == 0)
        return;
    auto* skin = static_cast<ZevSkin*>(mesh->GetDeformer(0, ZevDeformer::eSkin));
    if (!skin || skin->GetClusterCount() == 0 || !skin->GetCluster(0))
        return;
    // The first cluster's link mode decides for the whole skin, which is why a skin without a
    // first cluster is left alone above.
    const int mode = skin->GetCluster(0)->GetLinkMode();
    const int n = mesh->GetControlPointsCount();
    if (n <= 0)
        return;
    if (mode != 1) {
        BlendSkinPositions(*skin, mode, meshGlobal, points, n, globalOf);
        return;
    }

    // Additive mode composes matrices per point, in cluster order.
    auto* accumulated = static_cast<ZevAffineMatrix*>(ZevMalloc(sizeof(ZevAffineMatrix) * static_cast<size_t>(n)));
    // Zeroed memory, so each point starts as untouched.
    auto* touched = static_cast<bool*>(ZevCalloc(static_cast<size_t>(n), sizeof(bool)));
    if (!accumulated || !touched) {
        ZevFree(accumulated);
        ZevFree(touched);
        return;
    }
    // The array is raw memory, so each matrix is constructed in place here and destroyed by hand
    // in the last loop.
    for (int k = 0; k < n; ++k)
        new (&accumulated[k]) ZevAffineMatrix();

    const int clusters = skin->GetClusterCount();
    for (int c = 0; c < clusters; ++c) {
        ZevCluster* cluster = skin->GetCluster(c);
        ZevNode* link = cluster ? cluster->GetLink() : nullptr;
        if (!link)
            continue;
        const ZevAffineMatrix vertexTransform = ClusterVertexTransform(*cluster, *link, meshGlobal, true, globalOf);
        const int count = cluster->GetControlPointIndicesCount();
        const int* indices = cluster->GetControlPointIndices();
        const double* weights = cluster->GetControlPointWeights();
        for (int i = 0; i < count; ++i) {
            const int k = indices[i];
            const double w = weights[i];
            if (k < 0 || k >= n || w == 0.0)
                continue;
            ZevAffineMatrix m = vertexTransform;
            ScaleMatrixEntries(m, w);
            AddToMatrixDiagonal(m, 1.0 - w);
            // The new matrix goes on the left and so acts after those of earlier clusters. Matrix
            // products do not commute, so a different cluster order can give a different shape.
            accumulated[k] = m * accumulated[k];
            touched[k] = true;
        }
    }
    for (int k = 0; k < n; ++k) {
        if (touched[k])
            points[k] = accumulated[k].TransformPoint(points[k]);
        accumulated[k].~ZevAffineMatrix();
    }
    ZevFree(accumulated);
    ZevFree(touched);
}
