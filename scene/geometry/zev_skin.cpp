/*
 * Manages a skin's links and its per-point data. The geometry is a destination of the root
 * property and the clusters are its sources, so counts and lookups read the connections rather
 * than a list of their own. Point indices and blend weights sit in two parallel arrays. Copy and
 * Clone both duplicate clusters, and an object flag keeps them from doing it twice.
 */
#include "scene/geometry/zev_skin.h"
#include "scene/core/zev_connection_by_class.h"

#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_deformer_links.h"
#include "scene/geometry/zev_geometry.h"

void ZevSkin::Construct(const ZevObject* cloneSource)
{
    ZevDeformer::Construct(cloneSource);
    mSkinningType = eRigid;
    mDeformAccuracy = 50.0;
}

bool ZevSkin::SetGeometry(ZevGeometry* geometry) { return ZevReplaceDstObject(*this, ZevGeometry::ClassId, geometry); }

ZevGeometry* ZevSkin::GetGeometry() const { return ZevDstObjectOf<ZevGeometry>(GetRootProperty(), 0); }

bool ZevSkin::AddCluster(ZevCluster* cluster) { return GetRootProperty().ConnectSrcObject(cluster); }

ZevCluster* ZevSkin::RemoveCluster(ZevCluster* cluster)
{
    return cluster && GetRootProperty().DisconnectSrcObject(cluster) ? cluster : nullptr;
}

int ZevSkin::GetClusterCount() const { return ZevCountSrcObjectsOf<ZevCluster>(GetRootProperty()); }

ZevCluster* ZevSkin::GetCluster(int index) const { return ZevSrcObjectOf<ZevCluster>(GetRootProperty(), index); }

void ZevSkin::AddControlPointIndex(int index, double blendWeight)
{
    if (index < 0)
        return;
    mControlPointIndices.Add(index);
    // Index and weight are appended together, so entry i of one array belongs to entry i of the
    // other. A weight of 1.5 is stored as 1.0 and one of -0.2 as 0.0.
    mBlendWeights.Add(blendWeight <= 0.0 ? 0.0 : (blendWeight >= 1.0 ? 1.0 : blendWeight));
}

void ZevSkin::SetControlPointCount(int count)
{
    // Both arrays must get the same length, or the pairing of index and weight breaks.
    mControlPointIndices.Resize(count);
    mBlendWeights.Resize(count);
}

void ZevSkin::Compact()
{
    mControlPointIndices.Resize(mControlPointIndices.GetCount());
    mBlendWeights.Resize(mBlendWeights.GetCount());
}

ZevObject& ZevSkin::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    const auto& skin = static_cast<const ZevSkin&>(other);
    ZevDeformer::Copy(other);
    mDeformAccuracy = skin.mDeformAccuracy;
    mSkinningType = skin.mSkinningType;
    mControlPointIndices = skin.mControlPointIndices;
    mBlendWeights = skin.mBlendWeights;
    // Set while Clone fills a new skin; Clone then adds the clusters itself, and copying them here
    // too would double them.
    if (GetObjectFlags(eZevObjectGeometryFlag))
        return *this;
    const int count = skin.GetClusterCount();
    for (int i = 0; i < count; ++i) {
        ZevCluster* cluster = ZevCluster::Create(GetManagerInterface(), "");
        if (!cluster)
            continue;
        cluster->Copy(*skin.GetCluster(i));
        AddCluster(cluster);
    }
    return *this;
}

ZevObject* ZevSkin::Clone(int cloneType, ZevObject* container, void* cloneSet) const
{
    if (cloneType != 0)
        return ZevDeformer::Clone(cloneType, container, cloneSet);
    ZevObject* clone = ZevCreateCloneOf(*this, container, ZevSkin::ClassId);
    if (!clone)
        return nullptr;
    clone->SetObjectFlags(eZevObjectGeometryFlag, true);
    clone->Copy(*this);
    clone->SetObjectFlags(eZevObjectGeometryFlag, false);
    const int count = GetClusterCount();
    for (int i = 0; i < count; ++i) {
        ZevCluster* cluster = GetCluster(i);
        ZevObject* clusterClone = cluster->Clone(0, container, cloneSet);
        // A cluster whose clone fails is left out, so the result can hold fewer clusters than this
        // skin. The type test has to come before the cast below.
        if (!clusterClone || !clusterClone->GetClassId().Is(ZevCluster::ClassId))
            continue;
        static_cast<ZevSkin*>(clone)->AddCluster(static_cast<ZevCluster*>(clusterClone));
        ZevRecordClone(cloneSet, cluster, clusterClone);
    }
    return clone;
}
