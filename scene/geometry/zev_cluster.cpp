/*
 * Ties one node to weighted control points and keeps four matrices for it. The link and the
 * associate model are held as source-object connections, the link on the root property and the
 * model through SrcModelReference, with a name stored beside each. SetLink and SetAssociateModel
 * update connection and name together; Reset clears them, and Construct and Copy build on that
 * state. Indices and weights are parallel arrays that must keep equal length. Matrices are stored
 * in full, but the getters rebuild them from their parts.
 */
#include "scene/geometry/zev_cluster.h"
#include "scene/core/zev_connection_by_class.h"

#include "scene/model/zev_class_property.h"
#include "scene/model/zev_node.h"

namespace {

// The elements are copied into an affine matrix because that type can split them into translation,
// rotation and scaling. What those three cannot express, such as shear, is lost, so a matrix set
// and read back may differ.
ZevAffineMatrix& RebuildAffine(const ZevMatrix& stored, ZevAffineMatrix& matrix)
{
    ZevAffineMatrix full;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            full[row][column] = stored.Get(row, column);
    }
    matrix.SetTransform(full.GetTranslation(), full.GetRotation(), full.GetScaling());
    return matrix;
}

} // namespace

void ZevCluster::ConstructProperties(bool forceSet)
{
    ZevSubDeformer::ConstructProperties(forceSet);
    SrcModelReference = ZevInitClassReferenceProperty(*this, "SrcModelReference", forceSet);
}

// cloneSource is only passed to the base; none of it reaches the cluster's own fields here.
void ZevCluster::Construct(const ZevObject* cloneSource)
{
    ZevSubDeformer::Construct(cloneSource);
    Reset();
}

void ZevCluster::Reset()
{
    mUserDataId = "";
    mUserData = "";
    mLinkMode = eAdditive;
    mTransform.SetIdentity();
    mTransformLink.SetIdentity();
    mTransformAssociateModel.SetIdentity();
    mTransformParent.SetIdentity();
    mTransformParentSet = false;
    mControlPointIndices.Clear();
    mWeights.Clear();
    mLinkName = "";
    mAssociateModelName = "";
    if (ZevNode* link = GetLink())
        GetRootProperty().DisconnectSrcObject(link);
    if (SrcModelReference.IsValid() && SrcModelReference.NotifySetRequest())
        SrcModelReference.DisconnectAllSrcObject();
}

void ZevCluster::SetLink(const ZevNode* node)
{
    if (!node)
        return;
    // One link at a time keeps the name and the connected node in agreement.
    if (ZevNode* current = GetLink()) {
        // Setting the same node again must not disconnect and reconnect it.
        if (current == node)
            return;
        GetRootProperty().DisconnectSrcObject(current);
    }
    ZevNode* link = const_cast<ZevNode*>(node);
    GetRootProperty().ConnectSrcObject(link);
    mLinkName = link->GetName();
}

// Takes the first connected source object that is a ZevNode, which relies on SetLink keeping one
// at a time.
ZevNode* ZevCluster::GetLink() const { return ZevSrcObjectOf<ZevNode>(GetRootProperty(), 0); }

void ZevCluster::SetAssociateModel(ZevNode* node)
{
    if (node) {
        ZevSetReferencedObject(SrcModelReference, node);
    } else if (SrcModelReference.NotifySetRequest()) {
        SrcModelReference.DisconnectAllSrcObject();
    }
    mAssociateModelName = node ? node->GetName() : "";
}

ZevNode* ZevCluster::GetAssociateModel() const
{
    return static_cast<ZevNode*>(ZevGetReferencedObject(SrcModelReference, ZevNode::ClassId));
}

// Repeated indices are appended, not merged: adding 7 twice gives two entries, each with its own
// weight.
void ZevCluster::AddControlPointIndex(int index, double weight)
{
    if (index < 0)
        return;
    mControlPointIndices.Add(index);
    mWeights.Add(weight);
}

void ZevCluster::SetControlPointCount(int count)
{
    mControlPointIndices.Resize(count);
    mWeights.Resize(count);
}

ZevAffineMatrix& ZevCluster::GetTransformMatrix(ZevAffineMatrix& matrix) const
{
    return RebuildAffine(mTransform, matrix);
}

ZevAffineMatrix& ZevCluster::GetTransformLinkMatrix(ZevAffineMatrix& matrix) const
{
    return RebuildAffine(mTransformLink, matrix);
}

ZevAffineMatrix& ZevCluster::GetTransformAssociateModelMatrix(ZevAffineMatrix& matrix) const
{
    return RebuildAffine(mTransformAssociateModel, matrix);
}

ZevAffineMatrix& ZevCluster::GetTransformParentMatrix(ZevAffineMatrix& matrix) const
{
    return RebuildAffine(mTransformParent, matrix);
}

void ZevCluster::SetUserData(const char* id, const char* data)
{
    mUserDataId = id ? id : "";
    mUserData = data ? data : "";
}

ZevString ZevCluster::GetUserData(const char* id) const
{
    return mUserDataId.CompareNoCase(id ? id : "") == 0 ? mUserData : ZevString("");
}

ZevObject& ZevCluster::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    const auto& cluster = static_cast<const ZevCluster&>(other);
    // Dropping the old connections first matters when the source has no link, as SetLink is then
    // not called to replace the former one.
    Reset();
    ZevSubDeformer::Copy(other);
    if (ZevNode* link = cluster.GetLink())
        SetLink(link);
    SetAssociateModel(cluster.GetAssociateModel());
    mUserDataId = cluster.mUserDataId;
    mUserData = cluster.mUserData;
    mLinkMode = cluster.mLinkMode;
    mTransform = cluster.mTransform;
    mTransformLink = cluster.mTransformLink;
    mTransformAssociateModel = cluster.mTransformAssociateModel;
    mTransformParent = cluster.mTransformParent;
    mTransformParentSet = cluster.mTransformParentSet;
    mControlPointIndices = cluster.mControlPointIndices;
    mWeights = cluster.mWeights;
    return *this;
}
