/*
 * Manages the deformers connected as sources of a geometry's root property, and a pivot matrix
 * that is allocated only when one is set. Deformers are looked up among the connections on each
 * call, so an index can mean another deformer once one has been removed. Copying and cloning
 * duplicate the pivot and deformers instead of sharing them.
 */
#include "scene/geometry/zev_geometry.h"
#include "scene/core/zev_connection_by_class.h"

#include "scene/core/zev_alloc.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_geometry_weighted_map.h"
#include "scene/processing/zev_clone_manager.h"

#include <cmath>
#include <new>

namespace {

// A default matrix serves as the identity. Each of the 16 cells may be off by up to 1e-6, so
// 1.0000005 on the diagonal still counts as identity.
bool DiffersFromIdentity(const ZevAffineMatrix& matrix)
{
    const ZevAffineMatrix identity;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            if (std::fabs(matrix[row][column] - identity[row][column]) > 1e-6)
                return true;
        }
    }
    return false;
}

} // namespace

ZevGeometry::~ZevGeometry()
{
    FreeShapeNames();
    FreePivot();
}

void ZevGeometry::Construct(const ZevObject* cloneSource)
{
    ZevGeometryBase::Construct(cloneSource);
    // A clone does not take over its source's pointer; CopyPivot later gives it a matrix of its
    // own, so each is freed once.
    mPivot = nullptr;
}

void ZevGeometry::Destruct(bool recursive)
{
    FreePivot();
    ZevGeometryBase::Destruct(recursive);
}

void ZevGeometry::FreePivot()
{
    // The matrix was built by placement new in memory from ZevMalloc, so its destructor is called
    // by hand and delete must not be used. Clearing the pointer lets both Destruct and the
    // destructor call this.
    if (mPivot) {
        mPivot->~ZevAffineMatrix();
        ZevFree(mPivot);
        mPivot = nullptr;
    }
}

void ZevGeometry::FreeShapeNames()
{
    // The lists own their strings, which are destroyed and freed by hand like the pivot; null
    // slots are allowed.
    for (ZevArray<ZevString*>& list : mShapeNames) {
        for (ZevString* name : list) {
            if (name) {
                name->~ZevString();
                ZevFree(name);
            }
        }
        list.Clear();
    }
}

void ZevGeometry::SetDocument(ZevObject* document)
{
    ZevObject* current = GetDocument();
    // Only gaining a first document or losing the current one reaches the base; going straight
    // from one document to another changes nothing here.
    if ((document && !current) || (!document && current))
        ZevGeometryBase::SetDocument(document);
}

// ---- deformers

int ZevGeometry::AddDeformer(ZevDeformer* deformer)
{
    if (!deformer)
        return -1;
    // The count is taken before connecting, so the first deformer added gives 0 and the third
    // gives 2.
    const int count = GetDeformerCount();
    return GetRootProperty().ConnectSrcObject(deformer) ? count : -1;
}

ZevDeformer* ZevGeometry::RemoveDeformer(int index, ZevStatus* status)
{
    if (status)
        status->Clear();
    ZevDeformer* deformer = ZevSrcObjectOf<ZevDeformer>(GetRootProperty(), index);
    if (index < 0 || !deformer) {
        if (status)
            status->SetCode(4);
        return nullptr;
    }
    // The deformer is disconnected but not destroyed, so the caller can still use the returned
    // pointer.
    GetRootProperty().DisconnectSrcObject(deformer);
    return deformer;
}

int ZevGeometry::GetDeformerCount() const { return ZevCountSrcObjectsOf<ZevDeformer>(GetRootProperty()); }

int ZevGeometry::GetDeformerCount(int type) const
{
    const int count = GetDeformerCount();
    // Since 0 means any type, deformers that report eUnknown cannot be counted separately.
    if (type == 0)
        return count;
    int matching = 0;
    for (int i = 0; i < count; ++i)
        matching += ZevSrcObjectOf<ZevDeformer>(GetRootProperty(), i)->GetDeformerType() == type;
    return matching;
}

ZevDeformer* ZevGeometry::GetDeformer(int index, ZevStatus* status) const
{
    if (status)
        status->Clear();
    ZevDeformer* deformer = ZevSrcObjectOf<ZevDeformer>(GetRootProperty(), index);
    if (!deformer && status)
        status->SetCode(4);
    return deformer;
}

ZevDeformer* ZevGeometry::GetDeformer(int index, int type, ZevStatus* status) const
{
    if (type == 0)
        return GetDeformer(index, status);
    const int count = GetDeformerCount();
    // found counts the matches passed so far. With a skin, a blend shape and a skin connected,
    // index 1 of type eSkin is met at i == 2. A negative index skips the loop and ends in the
    // error below.
    for (int i = 0, found = 0; i < count && index >= 0; ++i) {
        ZevDeformer* deformer = ZevSrcObjectOf<ZevDeformer>(GetRootProperty(), i);
        if (deformer->GetDeformerType() != type)
            continue;
        if (found++ == index) {
            if (status)
                status->Clear();
            return deformer;
        }
    }
    if (status)
        status->SetCode(1, "Cannot retrieve deformer");
    return nullptr;
}

ZevGeometryWeightedMap* ZevGeometry::GetSourceGeometryWeightedMap() const
{
    return ZevSrcObjectOf<ZevGeometryWeightedMap>(GetRootProperty(), 0);
}

int ZevGeometry::GetDestinationGeometryWeightedMapCount() const
{
    return ZevCountDstObjectsOf<ZevGeometryWeightedMap>(GetRootProperty());
}

ZevGeometryWeightedMap* ZevGeometry::GetDestinationGeometryWeightedMap(int index) const
{
    return ZevDstObjectOf<ZevGeometryWeightedMap>(GetRootProperty(), index);
}

// ---- pivot

ZevAffineMatrix& ZevGeometry::GetPivot(ZevAffineMatrix& pivot) const
{
    // The caller's matrix receives a copy, so changing it does not change the stored pivot.
    pivot = mPivot ? *mPivot : ZevAffineMatrix();
    return pivot;
}

void ZevGeometry::SetPivot(const ZevAffineMatrix& pivot)
{
    if (!mPivot) {
        void* memory = ZevMalloc(sizeof(ZevAffineMatrix));
        // Without memory the geometry simply stays without a pivot.
        if (!memory)
            return;
        mPivot = new (memory) ZevAffineMatrix();
    }
    *mPivot = pivot;
}

void ZevGeometry::CopyPivot(const ZevGeometry& other)
{
    ZevAffineMatrix pivot;
    other.GetPivot(pivot);
    // An existing pivot is overwritten even by the identity, or the old one would survive the
    // copy.
    if (mPivot || DiffersFromIdentity(pivot))
        SetPivot(pivot);
}

// ---- copy and clone

void ZevGeometry::CopyDeformers(const ZevGeometry& other)
{
    // Copying onto itself would remove the deformers before they could be cloned.
    if (&other == this)
        return;
    while (ZevDeformer* deformer = GetSrcObject<ZevDeformer>(0)) {
        // Disconnecting comes first: otherwise this geometry would be counted among the
        // destinations below and the deformer would never be destroyed. It also brings the next
        // deformer to index 0 for the loop.
        GetRootProperty().DisconnectSrcObject(deformer);
        // A deformer shared with another geometry lives on there.
        if (deformer->GetRootProperty().GetDstObjectCount(ZevCriteria::ObjectType(ZevGeometry::ClassId)) == 0)
            deformer->Destroy();
    }
    const int count = other.GetDeformerCount();
    for (int i = 0; i < count; ++i) {
        ZevObject* clone = other.GetSrcObject<ZevDeformer>(i)->Clone(0, nullptr, nullptr);
        if (clone && clone->GetClassId().Is(ZevDeformer::ClassId))
            GetRootProperty().ConnectSrcObject(clone);
    }
}

ZevObject& ZevGeometry::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    const auto& geometry = static_cast<const ZevGeometry&>(other);
    ZevGeometryBase::Copy(other);
    CopyPivot(geometry);
    // Clone raises this flag around its call to Copy because it clones the deformers itself;
    // without the check the clone would get them twice.
    if (!GetObjectFlags(eZevObjectGeometryFlag))
        CopyDeformers(geometry);
    return *this;
}

ZevObject* ZevGeometry::Clone(int cloneType, ZevObject* container, void* cloneSet) const
{
    if (cloneType != 0)
        return ZevGeometryBase::Clone(cloneType, container, cloneSet);
    ZevManagerInterface* manager = GetManagerInterface();
    ZevObject* created = manager ? manager->CreateNewObjectFromClassId(GetClassId(), GetName(), container, nullptr) : nullptr;
    if (!created)
        return nullptr;
    if (!created->GetClassId().Is(ZevGeometry::ClassId)) {
        created->Destroy();
        return nullptr;
    }
    auto* clone = static_cast<ZevGeometry*>(created);
    clone->SetObjectFlags(eZevObjectGeometryFlag, true);
    clone->Copy(*this);
    // Lowered again at once, so that later copies onto the clone do replace its deformers.
    clone->SetObjectFlags(eZevObjectGeometryFlag, false);
    const int count = GetDeformerCount();
    auto* set = static_cast<ZevCloneManager::CloneSet*>(cloneSet);
    for (int i = 0; i < count; ++i) {
        ZevDeformer* deformer = GetSrcObject<ZevDeformer>(i);
        // Unlike CopyDeformers, this passes the container and clone set on, so the deformers' own
        // cloning can use them.
        ZevObject* deformerClone = deformer->Clone(0, container, cloneSet);
        if (!deformerClone || !deformerClone->GetClassId().Is(ZevDeformer::ClassId))
            continue;
        clone->AddDeformer(static_cast<ZevDeformer*>(deformerClone));
        // The pair is keyed by the original deformer, in the same form as ZevRecordClone enters
        // it.
        if (set) {
            ZevCloneManager::CloneSetElement element(2, 1, 0);
            element.mObjectClone = deformerClone;
            set->insert({deformer, element});
        }
    }
    return clone;
}
