/*
 * Gives access to a geometry's target shapes by blend shape, channel and shape index, and applies
 * the pivot to the geometry's points. The indexed calls go through FindChannel, which checks the
 * indices and fills in the optional status; callers then act on the channel or return a neutral
 * result. Shapes are not stored here: they are reached through the blend-shape deformers and their
 * channels. ApplyPivot stands apart and rewrites control points, matching shapes and normals in
 * place.
 */
#include "scene/animation/zev_anim_curve.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"

namespace {

void SetStatus(ZevStatus* status, int code)
{
    if (status)
        status->SetCode(code);
}

} // namespace

// Clears the status first, so a code left from an earlier call cannot be taken for this one's
// result. The blend shape index is checked here, while the channel index is left to
// GetBlendShapeChannel, whose null is reported as out of range.
const ZevBlendShapeChannel* ZevGeometry::FindChannel(int blendShapeIndex, int channelIndex, ZevStatus* status) const
{
    if (status)
        status->Clear();
    const ZevBlendShape* blendShape = nullptr;
    if (blendShapeIndex >= 0 && blendShapeIndex < GetDeformerCount(ZevDeformer::eBlendShape))
        blendShape = static_cast<const ZevBlendShape*>(GetDeformer(blendShapeIndex, ZevDeformer::eBlendShape));
    const ZevBlendShapeChannel* channel = blendShape ? blendShape->GetBlendShapeChannel(channelIndex) : nullptr;
    if (!channel)
        SetStatus(status, ZevStatus::kIndexOutOfRange);
    return channel;
}

// The blend shape and channel must already exist, since neither is created here. Bad indices are
// reported before a null shape is. The result of AddTargetShape is returned without touching the
// status, so false can come with a cleared status.
bool ZevGeometry::AddShape(int blendShapeIndex, int channelIndex, ZevShape* shape, double fullWeightPercent,
                           ZevStatus* status)
{
    auto* channel = const_cast<ZevBlendShapeChannel*>(FindChannel(blendShapeIndex, channelIndex, status));
    if (!channel)
        return false;
    if (!shape) {
        if (status)
            status->SetCode(ZevStatus::kInvalidParameter, "Invalid parameter");
        return false;
    }
    return channel->AddTargetShape(shape, fullWeightPercent);
}

void ZevGeometry::ClearShape()
{
    // Collected before anything is disconnected, because disconnecting changes the deformer list
    // that GetDeformer indexes. The blend shapes are only detached here, not destroyed.
    ZevArray<ZevDeformer*> blendShapes;
    const int count = GetDeformerCount(ZevDeformer::eBlendShape);
    for (int i = 0; i < count; ++i)
        blendShapes.Add(GetDeformer(i, ZevDeformer::eBlendShape));
    for (ZevDeformer* blendShape : blendShapes)
        GetRootProperty().DisconnectSrcObject(blendShape);
}

// Sums over all channels of all blend shapes. FindShapeAt walks in the same order, so its valid
// indices run from 0 to this total minus one.
int ZevGeometry::GetShapeCount() const
{
    int total = 0;
    const int count = GetDeformerCount(ZevDeformer::eBlendShape);
    for (int i = 0; i < count; ++i) {
        const auto* blendShape = static_cast<const ZevBlendShape*>(GetDeformer(i, ZevDeformer::eBlendShape));
        for (int c = 0; c < blendShape->GetBlendShapeChannelCount(); ++c)
            total += blendShape->GetBlendShapeChannel(c)->GetTargetShapeCount();
    }
    return total;
}

int ZevGeometry::GetShapeCount(int blendShapeIndex, int channelIndex, ZevStatus* status) const
{
    const ZevBlendShapeChannel* channel = FindChannel(blendShapeIndex, channelIndex, status);
    // -1 marks bad indices and keeps them apart from 0, a channel without shapes.
    return channel ? channel->GetTargetShapeCount() : -1;
}

const ZevShape* ZevGeometry::GetShape(int blendShapeIndex, int channelIndex, int shapeIndex,
                                      ZevStatus* status) const
{
    const ZevBlendShapeChannel* channel = FindChannel(blendShapeIndex, channelIndex, status);
    if (!channel)
        return nullptr;
    const ZevShape* shape = channel->GetTargetShape(shapeIndex);
    if (!shape)
        SetStatus(status, ZevStatus::kIndexOutOfRange);
    return shape;
}

ZevShape* ZevGeometry::GetShape(int blendShapeIndex, int channelIndex, int shapeIndex, ZevStatus* status)
{
    // The const reference selects the const overload, which holds the lookup; without it this
    // method would call itself forever.
    const ZevGeometry& self = *this;
    return const_cast<ZevShape*>(self.GetShape(blendShapeIndex, channelIndex, shapeIndex, status));
}

void ZevGeometry::SetBlendShapeChannelPercent(int blendShapeIndex, int channelIndex, double percent)
{
    SetChannelPercent(const_cast<ZevBlendShapeChannel*>(FindChannel(blendShapeIndex, channelIndex, nullptr)),
                      percent);
}

double ZevGeometry::GetBlendShapeChannelPercent(int blendShapeIndex, int channelIndex) const
{
    return GetChannelPercent(FindChannel(blendShapeIndex, channelIndex, nullptr));
}

void ZevGeometry::SetChannelPercent(ZevBlendShapeChannel* channel, double percent)
{
    if (channel)
        channel->DeformPercent.Set(percent);
}

// A missing channel reads as 0.0, so callers cannot tell it from a channel that is really at zero.
// SetChannelPercent likewise ignores null without a report.
double ZevGeometry::GetChannelPercent(const ZevBlendShapeChannel* channel)
{
    return channel ? channel->DeformPercent.Get() : 0.0;
}

ZevAnimCurve* ZevGeometry::GetShapeChannel(int blendShapeIndex, int channelIndex, ZevAnimLayer* layer, bool create,
                                           ZevStatus* status)
{
    auto* channel = const_cast<ZevBlendShapeChannel*>(FindChannel(blendShapeIndex, channelIndex, status));
    if (!channel)
        return nullptr;
    // Checked after the channel lookup, so bad indices are reported as out of range even when the
    // layer is null too.
    if (!layer) {
        SetStatus(status, ZevStatus::kUnknownError);
        return nullptr;
    }
    ZevProperty& percent = channel->DeformPercent;
    return percent.GetCurve(layer, percent.GetName().Buffer(), nullptr, create);
}

// Bakes the pivot into the points: the full transform for positions, the rotation alone for
// normals. Without a pivot nothing changes. The pivot is only read, so a second call would
// transform the points again.
void ZevGeometry::ApplyPivot()
{
    if (!mPivot)
        return;
    const ZevAffineMatrix& pivot = *mPivot;
    const int count = GetControlPointsCount();
    ZevVector4* points = GetControlPoints();
    for (int i = 0; i < count; ++i)
        points[i] = pivot.TransformPoint(points[i]);

    const int blendShapes = GetDeformerCount(ZevDeformer::eBlendShape);
    for (int b = 0; b < blendShapes; ++b) {
        auto* blendShape = static_cast<ZevBlendShape*>(GetDeformer(b, ZevDeformer::eBlendShape));
        for (int c = 0; c < blendShape->GetBlendShapeChannelCount(); ++c) {
            ZevBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(c);
            for (int s = 0; s < channel->GetTargetShapeCount(); ++s) {
                ZevShape* shape = channel->GetTargetShape(s);
                // The loop below uses the geometry's own point count as its bound, so a shape with
                // another count is left untouched rather than overrun.
                if (shape->GetControlPointsCount() != count)
                    continue;
                ZevVector4* shapePoints = shape->GetControlPoints();
                for (int i = 0; i < count; ++i)
                    shapePoints[i] = pivot.TransformPoint(shapePoints[i]);
            }
        }
    }

    ZevLayer* layer = GetLayer(0);
    ZevLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
    if (!normals)
        return;
    // Normals are directions, so the pivot's translation must not shift them. Its scaling is left
    // out as well.
    ZevAffineMatrix rotation;
    rotation.SetRotation(pivot.GetRotation());
    // Only the direct array is changed. Each stored normal is turned once, however many index
    // entries may refer to it.
    auto& array = normals->GetDirectArray();
    void* locked = array.GetLocked(ZevLayerElementArray::LockReadWrite, eZevTypeDouble4);
    if (!locked)
        return;
    auto* values = static_cast<ZevVector4*>(locked);
    const int normalCount = array.GetCount();
    for (int i = 0; i < normalCount; ++i) {
        // Copied because each new component is computed from all three old ones. The fourth
        // component is carried over unchanged.
        const ZevVector4 n = values[i];
        ZevVector4 turned(0.0, 0.0, 0.0, n[3]);
        // Multiplies the normal as a row vector. With rotation rows (0,1,0), (-1,0,0), (0,0,1),
        // the normal (1,0,0) picks out the first row and becomes (0,1,0).
        for (int column = 0; column < 3; ++column)
            turned[column] = n[0] * rotation[0][column] + n[1] * rotation[1][column] + n[2] * rotation[2][column];
        values[i] = turned;
    }
    // Ends the lock taken above, with the same element type. The early return needs no release
    // because no lock was obtained there.
    array.Release(&locked, eZevTypeDouble4);
}
