// Acclaim skeleton records: dof and order tables, the segment tree, and the
// base transforms a read skeleton derives from its bone directions.

#include "scene/formats/motion/zev_asf_document.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/core/zev_alloc.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace zev_asf {

namespace {

// Row = rotation order, entry k = the axis (0 x, 1 y, 2 z) that the k-th angle of that order turns
// about. Order 2 is y, z, x. The rows must agree with the two tables below, which use the same
// order numbers.
constexpr int kAxisTables[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
// Indexed by (last rotation axis) * 3 + (the one before it).
constexpr int kOrderOfLastTwoAxes[9] = {5, 5, 2, 4, 4, 1, 3, 0, 0};
// The rotation dofs written last for each order, in list order.
constexpr int kRotationDofsOfOrder[6][3] = {{eRx, eRy, eRz}, {eRx, eRz, eRy}, {eRy, eRz, eRx},
                                            {eRy, eRx, eRz}, {eRz, eRx, eRy}, {eRz, eRy, eRx}};

// An order outside 0 to 5 falls back to order 0, so the tables are not indexed out of bounds.
int ValidOrder(int order) { return order >= 0 && order < 6 ? order : 0; }

} // namespace

int DofAxis(int dof)
{
    if (IsTranslationDof(dof))
        return dof;
    // Rotation dofs are numbered backwards, rz, ry, rx, so the distance from eRx is the axis: rx
    // gives 0, rz gives 2. A value that is no dof also gives 0.
    return IsRotationDof(dof) ? eRx - dof : 0;
}

const char* DofToken(int dof)
{
    static const char* const kTokens[6] = {"tx", "ty", "tz", "rz", "ry", "rx"};
    return dof >= 0 && dof < 6 ? kTokens[dof] : "";
}

// Scans from the end of the list, since the last two rotation axes settle the third. For "rz ry
// rx", last is 0 and beforeLast 1, so entry 1 gives order 5: z, y, x.
int DofRotationOrder(const int* dofs, int count)
{
    int last = -1;
    int beforeLast = -1;
    for (int i = count - 1; i >= 0 && beforeLast < 0; --i) {
        if (!IsRotationDof(dofs[i]))
            continue;
        if (last < 0)
            last = DofAxis(dofs[i]);
        else
            beforeLast = DofAxis(dofs[i]);
    }
    if (last < 0)
        return 0;
    // With a single rotation dof, y stands in for the missing axis, and the table still puts the
    // dof's own axis last: rz alone reads entry 7, order 0.
    return kOrderOfLastTwoAxes[last * 3 + (beforeLast < 0 ? 1 : beforeLast)];
}

void RotationDofsOfOrder(int order, int dofs[3])
{
    for (int i = 0; i < 3; ++i)
        dofs[i] = kRotationDofsOfOrder[ValidOrder(order)][i];
}

const int* AxisTable(int order) { return kAxisTables[ValidOrder(order)]; }

// Moves angles from the order's sequence into x, y, z slots. In order 2, (10, 20, 30) means y 10,
// z 20, x 30 and becomes (30, 10, 20). TakeAngles undoes it, given the same order.
ZevVector4 PlaceAngles(const ZevVector4& applicationAngles, int order)
{
    const int* table = AxisTable(order);
    ZevVector4 slots(0.0, 0.0, 0.0, 0.0);
    for (int k = 0; k < 3; ++k)
        slots[table[k]] = applicationAngles[k];
    return slots;
}

ZevVector4 TakeAngles(const ZevVector4& slots, int order)
{
    const int* table = AxisTable(order);
    return ZevVector4(slots[table[0]], slots[table[1]], slots[table[2]], 0.0);
}

ZevVector4 PlacedEulerAngles(const ZevAffineMatrix& matrix, int order)
{
    return PlaceAngles(matrix.GetEulerRotation(ValidOrder(order)), order);
}

// The way back from PlacedEulerAngles; both calls need the same order, or the slots are read as
// other angles.
ZevAffineMatrix RotationOfPlacedAngles(const ZevVector4& slots, int order)
{
    ZevAffineMatrix rotation;
    rotation.SetEulerRotation(TakeAngles(slots, order), ValidOrder(order));
    return rotation;
}

} // namespace zev_asf

// ---- segments

ZevAsfSegment* ZevAsfSegment::Create(const char* text)
{
    // Placement new on ZevMalloc memory: the segment must be released with DestroyAndFree, not
    // delete.
    void* place = ZevMalloc(sizeof(ZevAsfSegment));
    if (!place)
        return nullptr;
    ZevAsfSegment* segment = new (place) ZevAsfSegment();
    segment->SetName(text);
    return segment;
}

// Frees the whole subtree but does not unlink this segment from its parent, so RemoveChild has to
// come first while the parent lives on.
void ZevAsfSegment::DestroyAndFree()
{
    this->~ZevAsfSegment();
    ZevFree(this);
}

ZevAsfSegment::ZevAsfSegment() = default;

ZevAsfSegment::~ZevAsfSegment()
{
    DestroyCurves(0, eCurveCount);
    for (ZevAsfSegment* child : children)
        child->DestroyAndFree();
    children.Clear();
}

// Slots are nulled after the destroy, so a second call, or the destructor later, finds nothing
// left to destroy. The range is clipped at eCurveCount.
void ZevAsfSegment::DestroyCurves(int first, int count)
{
    for (int i = first; i < first + count && i < eCurveCount; ++i) {
        if (curves[i])
            curves[i]->Destroy();
        curves[i] = nullptr;
    }
}

void ZevAsfSegment::SetName(const char* text) { name = text ? text : ""; }

// Depth first, the segment itself before its children; the comparison is case-sensitive and the
// first of several equal names wins.
ZevAsfSegment* ZevAsfSegment::FindSegment(const char* text)
{
    if (!text)
        return nullptr;
    if (std::strcmp(name.Buffer(), text) == 0)
        return this;
    for (ZevAsfSegment* child : children) {
        if (ZevAsfSegment* found = child->FindSegment(text))
            return found;
    }
    return nullptr;
}

int ZevAsfSegment::CountWithDofs() const
{
    int count = dofCount > 0 ? 1 : 0;
    for (const ZevAsfSegment* child : children)
        count += child->CountWithDofs();
    return count;
}

ZevAsfSegment* ZevAsfSegment::GetChild(int index) const
{
    return index >= 0 && index < children.GetCount() ? children[index] : nullptr;
}

// Takes ownership, but does not take the child out of an earlier parent's list; the caller must do
// that, or both parents would free it.
void ZevAsfSegment::AddChild(ZevAsfSegment* child)
{
    if (!child)
        return;
    child->parent = this;
    children.Add(child);
}

// Hands ownership back to the caller, who must free the child or add it elsewhere.
void ZevAsfSegment::RemoveChild(ZevAsfSegment* child)
{
    const int index = children.Find(child);
    if (index < 0)
        return;
    child->parent = nullptr;
    children.RemoveAt(index);
}

// True for the segment itself. When true, adding this segment below other would close a loop, and
// the recursive methods would not end.
bool ZevAsfSegment::IsSelfOrAncestorOf(const ZevAsfSegment* other) const
{
    for (const ZevAsfSegment* walk = other; walk; walk = walk->parent) {
        if (walk == this)
            return true;
    }
    return false;
}

int ZevAsfSegment::GetDepth() const
{
    int depth = 0;
    for (const ZevAsfSegment* walk = parent; walk; walk = walk->parent)
        ++depth;
    return depth;
}

int ZevAsfSegment::GetHeight() const
{
    int height = 0;
    for (const ZevAsfSegment* child : children) {
        const int below = child->GetHeight() + 1;
        height = below > height ? below : height;
    }
    return height;
}

bool ZevAsfSegment::HasTranslationDof() const
{
    for (int i = 0; i < dofCount; ++i) {
        if (zev_asf::IsTranslationDof(dofs[i]))
            return true;
    }
    return false;
}

bool ZevAsfSegment::HasRotationDof() const
{
    for (int i = 0; i < dofCount; ++i) {
        if (zev_asf::IsRotationDof(dofs[i]))
            return true;
    }
    return false;
}

// Must run after a change of axisAngles or axisOrder and before ComputeBaseTransforms, which
// copies both matrices to the children.
void ZevAsfSegment::UpdateAxisMatrices()
{
    axisMatrix.SetEulerRotation(axisAngles, axisOrder >= 0 && axisOrder < 6 ? axisOrder : 0);
    inverseAxisMatrix = axisMatrix.Inverse();
}

// Expresses offset and axis relative to the parent's axis frame. Parent axis 30 and own axis 50
// degrees about z leave a base rotation of 20. A set flag leaves its base value untouched.
void ZevAsfSegment::SetBaseFromParent(bool baseTInOffset, bool baseRInPreRotation)
{
    if (!baseTInOffset)
        baseTranslation = parentInverseAxisMatrix.TransformPoint(offset);
    if (!baseRInPreRotation)
        baseRotation = zev_asf::PlacedEulerAngles(parentInverseAxisMatrix * axisMatrix, GetRotationOrder());
}

void ZevAsfSegment::ComputeBaseTransforms(bool baseTInOffset, bool baseRInPreRotation)
{
    const ZevVector4 zero(0.0, 0.0, 0.0, 0.0);
    const bool both = baseTInOffset && baseRInPreRotation;
    if (parent) {
        boneVector = direction * length;
        // A child starts where its parent's bone ends, so parents must be computed before
        // children: direction (0, 1, 0) and length 5 give the children the offset (0, 5, 0).
        offset = parent->boneVector;
        parentAxisMatrix = parent->axisMatrix;
        parentInverseAxisMatrix = parent->inverseAxisMatrix;
        if (both) {
            baseTranslation = zero;
            baseRotation = zero;
        } else {
            SetBaseFromParent(baseTInOffset, baseRInPreRotation);
        }
    } else if (both) {
        // The root position stays in the rotation offset for the node.
        baseTranslation = zero;
        baseRotation = zero;
        offset = zero;
        boneVector = direction * length;
    } else {
        if (!baseTInOffset)
            baseTranslation = boneVector;
        if (!baseRInPreRotation)
            baseRotation = zev_asf::PlacedEulerAngles(axisMatrix, GetRotationOrder());
    }
    for (ZevAsfSegment* child : children)
        child->ComputeBaseTransforms(baseTInOffset, baseRInPreRotation);
}

// Folds children without dofs into this segment, deepest first; the segment it is called on stays.
// Needs the offsets of ComputeBaseTransforms, and running that again afterwards would overwrite
// the summed offsets.
void ZevAsfSegment::RemoveDummySegments(bool baseTInOffset, bool baseRInPreRotation)
{
    // Backwards, because removal shifts later entries and adopted grandchildren are appended;
    // those were already handled by the recursive call.
    for (int i = children.GetCount() - 1; i >= 0; --i) {
        ZevAsfSegment* child = children[i];
        child->RemoveDummySegments(baseTInOffset, baseRInPreRotation);
        if (child->dofCount != 0)
            continue;
        for (ZevAsfSegment* grandchild : child->children) {
            grandchild->parentAxisMatrix = child->parentAxisMatrix;
            grandchild->parentInverseAxisMatrix = child->parentInverseAxisMatrix;
            // Keeps the grandchild in place: (0, 5, 0) and (0, 3, 0) become (0, 8, 0).
            // SetBaseFromParent below needs this sum and the new parent matrices.
            grandchild->offset = child->offset + grandchild->offset;
            AddChild(grandchild);
            grandchild->SetBaseFromParent(baseTInOffset, baseRInPreRotation);
        }
        // The grandchildren now belong to this segment; left in the list, they would be freed with
        // the child.
        child->children.Clear();
        RemoveChild(child);
        child->DestroyAndFree();
    }
}

void ZevAsfSegment::PruneEndSegments()
{
    for (int i = children.GetCount() - 1; i >= 0; --i) {
        ZevAsfSegment* child = children[i];
        const bool animated = (child->translationNode && child->translationNode->IsAnimated(true)) ||
                              (child->rotationNode && child->rotationNode->IsAnimated(true));
        // Only a childless end site of exactly zero length without animation goes. The test runs
        // before the recursion, so a segment left childless by this pass is not removed in it.
        if (child->endSite && child->children.GetCount() == 0 && child->length == 0.0 && !animated) {
            RemoveChild(child);
            child->DestroyAndFree();
        }
    }
    for (ZevAsfSegment* child : children)
        child->PruneEndSegments();
}

// ---- document

ZevAsfDocument* ZevAsfDocument::Create()
{
    void* place = ZevMalloc(sizeof(ZevAsfDocument));
    return place ? new (place) ZevAsfDocument() : nullptr;
}

void ZevAsfDocument::DestroyAndFree()
{
    this->~ZevAsfDocument();
    ZevFree(this);
}

ZevAsfDocument::ZevAsfDocument() = default;

ZevAsfDocument::~ZevAsfDocument() { SetRoot(nullptr); }

// Null becomes an empty name; a name too long for the buffer is cut, still terminated.
void ZevAsfDocument::SetName(const char* text) { std::snprintf(mName, sizeof(mName), "%s", text ? text : ""); }

// Takes ownership and frees the old tree first, so the new root must not be a segment inside it.
// Setting the same root again changes nothing.
void ZevAsfDocument::SetRoot(ZevAsfSegment* root)
{
    if (mRoot && mRoot != root)
        mRoot->DestroyAndFree();
    mRoot = root;
}
