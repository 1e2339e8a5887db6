// Skinning: each cluster's matrix from its link's motion since bind time,
// blended per point linearly or as dual quaternions. A cluster's matrix is
// computed once and applied to all its points; nothing is allocated here.

#include "scene/animation/zev_deformations_evaluator.h"

#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_node.h"

#include <cmath>
#include <cstring>

namespace {

// A blended rotation no longer than this is not divided by its length, so shares that cancel out
// do not lead to a division by almost zero.
constexpr double kDualQuaternionEpsilon = 2.220446049250313e-16; // 2^-52

// Every cluster of every skin that has a link, with its index in its skin.
template <typename Visit>
void ForEachLinkedCluster(const ZevGeometry& geometry, Visit visit)
{
    const int skins = geometry.GetDeformerCount(ZevDeformer::eSkin);
    for (int s = 0; s < skins; ++s) {
        const ZevSkin* skin = static_cast<const ZevSkin*>(geometry.GetDeformer(s, ZevDeformer::eSkin));
        if (!skin)
            continue;
        // c starts at 0 again in each skin. The visiting order matters to additive mode, where
        // products of shares do not commute.
        for (int c = 0; c < skin->GetClusterCount(); ++c) {
            ZevCluster* cluster = skin->GetCluster(c);
            if (cluster && cluster->GetLink())
                visit(*cluster, c);
        }
    }
}

// Calls use(point index, weight) for each of the cluster's entries that
// names a point of the geometry with a nonzero weight.
template <typename Use>
void ForEachInfluence(const ZevCluster& cluster, int count, Use use)
{
    const int entries = cluster.GetControlPointIndicesCount();
    const int* indices = cluster.GetControlPointIndices();
    const double* weights = cluster.GetControlPointWeights();
    for (int j = 0; j < entries; ++j) {
        const int k = indices[j];
        const double w = weights[j];
        // k goes straight into buffers of count entries, so a negative or too large index must
        // stop here. Negative weights pass.
        if (k >= 0 && k < count && w != 0.0)
            use(k, w);
    }
}

// Only the columns a point transform reads: the fourth column of a sum is
// never used.
void AddScaled(ZevAffineMatrix& sum, const ZevAffineMatrix& matrix, double weight)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c)
            sum[r][c] += matrix[r][c] * weight;
    }
}

// w * M with (1 - w) on the diagonal: the additive mode's share of a cluster.
ZevAffineMatrix AdditiveShare(const ZevAffineMatrix& matrix, double weight)
{
    // A weight of 1 gives the matrix itself and 0 the identity. With weight 0.25 a translation of
    // 8 becomes 2, and a diagonal entry of 1 stays 0.25 + 0.75 = 1. All four columns are filled
    // because the result is multiplied with another matrix.
    ZevAffineMatrix share;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            share[r][c] = matrix[r][c] * weight + (r == c ? 1.0 - weight : 0.0);
    }
    return share;
}

// Points act as row vectors, so the translation is row 3. It is added in full whatever p[3] holds,
// and p[3] passes through unchanged.
ZevVector4 TransformPoint(const ZevAffineMatrix& m, const ZevVector4& p)
{
    return ZevVector4(p[0] * m[0][0] + p[1] * m[1][0] + p[2] * m[2][0] + m[3][0],
                      p[0] * m[0][1] + p[1] * m[1][1] + p[2] * m[2][1] + m[3][1],
                      p[0] * m[0][2] + p[1] * m[1][2] + p[2] * m[2][2] + m[3][2], p[3]);
}

double RotationDot(const ZevDualQuaternion& a, const ZevDualQuaternion& b)
{
    const ZevQuaternion& qa = a.GetFirstQuaternion();
    const ZevQuaternion& qb = b.GetFirstQuaternion();
    return qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
}

double RotationLength(const ZevDualQuaternion& dq)
{
    return std::sqrt(RotationDot(dq, dq));
}

} // namespace

ZevAffineMatrix ZevDeformationsEvaluator::ComputeClusterDeformation(const ZevAffineMatrix& globalPosition,
                                                                    const ZevTime& time, ZevCluster* cluster,
                                                                    ZevPose* pose) const
{
    ZevAffineMatrix referenceInitial;
    cluster->GetTransformMatrix(referenceInitial);
    // The geometric transform goes on the right so that it reaches the points before the bind
    // matrix does.
    referenceInitial *= GetGeometry(mGeometry->GetNode(0));
    ZevAffineMatrix linkInitial;
    cluster->GetTransformLinkMatrix(linkInitial);
    ZevNode* link = cluster->GetLink();
    const ZevAffineMatrix linkCurrent = GetGlobalPosition(link, time, pose, nullptr);

    ZevNode* associate = cluster->GetAssociateModel();
    // Without an associate model an additive cluster falls through to the general formula below.
    if (cluster->GetLinkMode() == ZevCluster::eAdditive && associate) {
        ZevAffineMatrix associateInitial;
        cluster->GetTransformAssociateModelMatrix(associateInitial);
        associateInitial *= GetGeometry(associate);
        const ZevAffineMatrix associateCurrent = GetGlobalPosition(associate, time, pose, nullptr);
        const ZevAffineMatrix linkGeometryInitial = linkInitial * GetGeometry(link);
        return referenceInitial.Inverse() * associateInitial * associateCurrent.Inverse() * linkCurrent *
               linkGeometryInitial.Inverse() * referenceInitial;
    }
    // Products act from right to left: from the mesh at bind time to global space, into the link's
    // bind space, out through the link's current position, and back into the mesh's present space.
    // If link and mesh both stand where they were bound, the factors cancel to the identity.
    return (globalPosition.Inverse() * linkCurrent) * (linkInitial.Inverse() * referenceInitial);
}

void ZevDeformationsEvaluator::ComputeLinearDeformation(ZevVector4* points, const ZevTime& time,
                                                        const ZevAffineMatrix& globalPosition, ZevPose* pose)
{
    // One mode, taken from a single cluster, governs the whole accumulation;
    // ComputeClusterDeformation still looks at each cluster's own mode.
    const int mode = GetLinkMode();
    ZevAffineMatrix* matrices = mClusterMatrices.GetArray();
    double* weights = mClusterWeights.GetArray();
    // The sums are zero between calls (Init zeroes them, and every call
    // clears each one as it is used up), which saves a pass over them.
    std::memset(weights, 0, sizeof(double) * static_cast<size_t>(mCount));
    // Additive shares are multiplied together, so they need the identity as a start; the zeros
    // kept for the sums would wipe out each product.
    if (mode == ZevCluster::eAdditive) {
        for (int k = 0; k < mCount; ++k)
            matrices[k].SetIdentity();
    }

    ForEachLinkedCluster(*mGeometry, [&](ZevCluster& cluster, int) {
        const ZevAffineMatrix vertexTransform = ComputeClusterDeformation(globalPosition, time, &cluster, pose);
        ForEachInfluence(cluster, mCount, [&](int k, double w) {
            if (mode == ZevCluster::eAdditive) {
                // Left multiplication applies this cluster after those already visited. The 1.0
                // set next only marks the point as touched, since the share already holds the
                // weight.
                matrices[k] = AdditiveShare(vertexTransform, w) * matrices[k];
                weights[k] = 1.0;
            } else {
                AddScaled(matrices[k], vertexTransform, w);
                weights[k] += w;
            }
        });
    });

    for (int k = 0; k < mCount; ++k) {
        const double weight = weights[k];
        if (weight != 0.0) {
            ZevVector4 moved = TransformPoint(matrices[k], points[k]);
            if (mode == ZevCluster::eNormalize) {
                // With weights 0.5 and 0.25 and both clusters taking x to 7, the sum is 5.25, and
                // dividing by 0.75 restores 7.
                const double inverse = 1.0 / weight;
                for (int i = 0; i < 4; ++i)
                    moved[i] *= inverse;
            } else if (mode == ZevCluster::eTotalOne) {
                // With weight 0.6, x going from 10 to 20 gives 12 + 4 = 16. A sum above 1 makes
                // rest negative and pushes the point past the moved position.
                const double rest = 1.0 - weight;
                for (int i = 0; i < 4; ++i)
                    moved[i] += points[k][i] * rest;
            }
            points[k] = moved;
        }
        // Runs for untouched points too: the next call counts on zero sums, and additive mode has
        // put an identity in each entry.
        std::memset(static_cast<void*>(&matrices[k]), 0, sizeof(ZevAffineMatrix));
    }
}

void ZevDeformationsEvaluator::ComputeDualQuaternionDeformation(ZevVector4* points, const ZevTime& time,
                                                                const ZevAffineMatrix& globalPosition,
                                                                ZevPose* pose)
{
    const int mode = GetLinkMode();
    ZevDualQuaternion* blended = mClusterDualQuaternions.GetArray();
    double* weights = mClusterWeights.GetArray();
    // Zero has to be written out, because a default-constructed dual quaternion serves below as
    // the motion that leaves a point at rest.
    const ZevDualQuaternion zero(0, 0, 0, 0, 0, 0, 0, 0);
    for (int k = 0; k < mCount; ++k)
        blended[k] = zero;
    std::memset(weights, 0, sizeof(double) * static_cast<size_t>(mCount));

    ForEachLinkedCluster(*mGeometry, [&](ZevCluster& cluster, int clusterIndex) {
        const ZevAffineMatrix vertexTransform = ComputeClusterDeformation(globalPosition, time, &cluster, pose);
        // Only rotation and translation survive here; scaling in the cluster's matrix does not
        // reach the points.
        const ZevDualQuaternion motion(vertexTransform.GetQuaternion(), vertexTransform.GetTranslation());
        ForEachInfluence(cluster, mCount, [&](int k, double w) {
            const ZevDualQuaternion share = motion * w;
            if (mode == ZevCluster::eAdditive) {
                blended[k] = share;
                weights[k] = 1.0;
                return;
            }
            // q and -q are the same rotation, so a share on the opposite side is subtracted; added
            // as it is, it would cancel part of the blend instead of joining it.
            if (clusterIndex == 0)
                blended[k] = share;
            else if (RotationDot(motion, blended[k]) >= 0.0)
                blended[k] += share;
            else
                blended[k] -= share;
            weights[k] += w;
        });
    });

    const ZevDualQuaternion rest;
    for (int k = 0; k < mCount; ++k) {
        const double weight = weights[k];
        if (weight == 0.0)
            continue;
        ZevDualQuaternion motion = blended[k];
        // The weight the clusters leave over keeps the point where it is.
        if (mode == ZevCluster::eTotalOne && weight < 1.0)
            motion += (RotationDot(rest, motion) >= 0.0 ? rest : -rest) * (1.0 - weight);
        // Two shares of one motion weighted 0.3 and 0.4 have length 0.7, and dividing by it brings
        // back the unit motion.
        const double length = RotationLength(motion);
        if (length > kDualQuaternionEpsilon)
            motion /= length;
        // Normalising already divided by the weights' sum.
        points[k] = motion.Deform(points[k]);
    }
}
