// Skin clusters rebuilt through a weighted control-point mapping.

#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_skin.h"
#include "scene/processing/converter/zev_geometry_converter.h"
#include "scene/processing/zev_weighted_mapping.h"

#include <cmath>

// Replaces the skins of the destination with one built from the source's first skin. The old skins
// go even when the source has none, so the destination then ends up without a skin.
void ZevGeometryConverter::TransferSkin(ZevGeometry* source, ZevGeometry* destination, ZevWeightedMapping* mapping)
{
    if (!source || !destination || !mapping)
        return;
    ZevSkin* skin = ZevSkin::Cast(source->GetDeformer(0, ZevDeformer::eSkin));
    ZevArray<ZevCluster*> clusters;
    if (skin)
        for (int i = 0; i < skin->GetClusterCount(); ++i)
            clusters.Add(skin->GetCluster(i));
    while (ZevDeformer* old = destination->GetDeformer(0, ZevDeformer::eSkin)) {
        old->Destroy();
        // The skin is still first after being destroyed, so the loop could not end; the transfer
        // is given up before anything new is built.
        if (destination->GetDeformer(0, ZevDeformer::eSkin) == old)
            return;
    }
    if (!skin)
        return;
    ZevArray<ZevCluster*> rebuilt;
    RebuildClusters(clusters, source->GetControlPointsCount(), rebuilt, destination->GetControlPointsCount(), mapping);
    // Cloning brings over the skin itself, while its clusters are swapped for the rebuilt ones. If
    // it fails, nothing has taken the rebuilt clusters yet, so they are destroyed here.
    ZevSkin* clone = ZevSkin::Cast(skin->Clone(0));
    if (!clone) {
        for (ZevCluster* cluster : rebuilt)
            cluster->Destroy();
        return;
    }
    // The clone's own cluster copies make way for the rebuilt ones.
    while (clone->GetClusterCount() > 0) {
        ZevCluster* copy = clone->GetCluster(0);
        clone->RemoveCluster(copy);
        // A cluster that still has a destination, such as another skin, is in use elsewhere and is
        // only detached from the clone.
        if (copy && copy->GetRootProperty().GetDstObjectCount() == 0)
            copy->Destroy();
        // The removal had no effect, and asking again would repeat forever.
        if (clone->GetClusterCount() > 0 && clone->GetCluster(0) == copy)
            break;
    }
    for (ZevCluster* cluster : rebuilt)
        clone->AddCluster(cluster);
    destination->AddDeformer(clone);
}

void ZevGeometryConverter::RebuildClusters(const ZevArray<ZevCluster*>& clusters, int sourceCount,
                                           ZevArray<ZevCluster*>& rebuilt, int destinationCount,
                                           ZevWeightedMapping* mapping)
{
    (void)destinationCount;
    // The first cluster decides the link mode for the whole list, so nothing is rebuilt when it is
    // null.
    if (clusters.IsEmpty() || !mapping || !clusters[0])
        return;
    const int linkMode = clusters[0]->GetLinkMode();
    // Changes the caller's mapping, not a copy; later users of the same mapping see the normalised
    // weights.
    mapping->Normalize(ZevWeightedMapping::eDestination, true);
    // Here the clusters are the source side and the source's control points the destination side,
    // so normalising by destination evens out the weights that the clusters share on one point.
    ZevWeightedMapping clusterMapping(clusters.GetCount(), sourceCount);
    FillClusterMapping(clusters, &clusterMapping);
    if (linkMode == 0)
        clusterMapping.Normalize(ZevWeightedMapping::eDestination, true);
    for (int i = 0; i < clusters.GetCount(); ++i) {
        const ZevCluster* old = clusters[i];
        // A null entry is skipped but keeps its number, so i still matches the cluster's row in
        // clusterMapping.
        ZevCluster* cluster = old ? ZevCluster::Create(mManager, "") : nullptr;
        if (!cluster)
            continue;
        cluster->SetLink(old->GetLink());
        cluster->SetAssociateModel(old->GetAssociateModel());
        cluster->SetUserData(old->GetUserDataID().Buffer(), old->GetUserData().Buffer());
        // One scratch matrix serves the three getters; each result is handed on before the next
        // call overwrites it.
        ZevAffineMatrix matrix;
        cluster->SetTransformMatrix(old->GetTransformMatrix(matrix));
        cluster->SetTransformLinkMatrix(old->GetTransformLinkMatrix(matrix));
        cluster->SetTransformAssociateModelMatrix(old->GetTransformAssociateModelMatrix(matrix));
        // For mode 0 the normalising was done above and is now part of the weights, so the new
        // cluster is stored with mode 2. Other modes are kept.
        cluster->SetLinkMode(linkMode == 0 ? 2 : linkMode);
        ComputeClusterWeights(i, clusterMapping, *mapping, cluster);
        rebuilt.Add(cluster);
    }
}

// Chains two mappings, from cluster to source point and from source point to destination point,
// and adds up the products. Cluster weights 0.5 and 1.0 on two source points that relate to one
// destination point by 0.4 and 0.6 give 0.2 + 0.6 = 0.8.
void ZevGeometryConverter::ComputeClusterWeights(int clusterIndex, const ZevWeightedMapping& clusterMapping,
                                                 const ZevWeightedMapping& mapping, ZevCluster* cluster)
{
    if (!cluster)
        return;
    ZevArray<double> accumulators;
    const int destinationCount = mapping.GetElementCount(ZevWeightedMapping::eDestination);
    if (!accumulators.Resize(destinationCount))
        return;
    for (double& value : accumulators)
        value = 0.0;
    const int entries = clusterMapping.GetRelationCount(ZevWeightedMapping::eSource, clusterIndex);
    for (int e = 0; e < entries; ++e) {
        const ZevWeightedMapping::Element& entry = clusterMapping.GetRelation(ZevWeightedMapping::eSource, clusterIndex, e);
        const int relations = mapping.GetRelationCount(ZevWeightedMapping::eSource, entry.mIndex);
        for (int r = 0; r < relations; ++r) {
            const ZevWeightedMapping::Element& relation = mapping.GetRelation(ZevWeightedMapping::eSource, entry.mIndex, r);
            // Products are added as absolute values, so contributions of opposite sign do not
            // cancel out.
            if (relation.mIndex >= 0 && relation.mIndex < destinationCount)
                accumulators[relation.mIndex] += std::fabs(entry.mWeight * relation.mWeight);
        }
    }
    // Points the cluster does not reach stay at zero and are left out of it.
    for (int d = 0; d < destinationCount; ++d)
        if (accumulators[d] != 0.0)
            cluster->AddControlPointIndex(d, accumulators[d]);
}

const ZevArray<ZevCluster*>& ZevGeometryConverter::FillClusterMapping(const ZevArray<ZevCluster*>& clusters,
                                                                      ZevWeightedMapping* mapping)
{
    if (!mapping)
        return clusters;
    for (int i = 0; i < clusters.GetCount(); ++i) {
        const ZevCluster* cluster = clusters[i];
        // The row of a null cluster stays empty instead of shifting the later ones.
        if (!cluster)
            continue;
        const int* indices = cluster->GetControlPointIndices();
        const double* weights = cluster->GetControlPointWeights();
        // Control points without a weight array are entered with weight 0.
        for (int k = 0; k < cluster->GetControlPointIndicesCount(); ++k)
            mapping->Add(i, indices[k], weights ? weights[k] : 0.0);
    }
    return clusters;
}

// Answers the sum of the last destination element alone. start is not added to it; it is the
// answer only when there are no destination elements.
double ZevGeometryConverter::GetLastRelationSum(double start, const ZevWeightedMapping& mapping)
{
    const int count = mapping.GetElementCount(ZevWeightedMapping::eDestination);
    if (count <= 0)
        return start;
    return mapping.GetRelationSum(ZevWeightedMapping::eDestination, count - 1, true);
}
