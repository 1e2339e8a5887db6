// Keyframer tracks of the 3DS reader: each track sets its property's static
// value from its first key and, with animation on, becomes one curve per
// channel with one TCB key per file key at 30 frames per second.

#include "scene/formats/3ds/plugins/tds_file_reader.h"

#include "scene/animation/filters/zev_anim_curve_filter_bezier_fit_key_reducer.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_filter_unroll.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_quaternion.h"
#include "scene/core/zev_time.h"
#include "scene/core/zev_vector.h"
#include "scene/formats/3ds/tds_light_records.h"
#include "scene/formats/3ds/tds_motion_records.h"
#include "scene/geometry/zev_light.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <climits>
#include <cmath>

namespace {

// One key's value, already converted to what the property stores. Three-channel tracks fill X, Y
// and Z in order; single-channel tracks use only v[0] and leave zeros in the rest.
struct ThreeDsTrackValue {
    double v[3];
};

// The keys a track writes: frames strictly increasing (as signed numbers);
// a key at or before the last written frame is skipped.
ZevArray<int> ThreeDsWrittenKeys(uint32_t count, const ThreeDsKeyHeader* keys)
{
    // Holds indices into the file's key array, not frame numbers, so a key's header and its value
    // can later be looked up by the same index. Frames 0, 10, 10, 5, 20 give indices 0, 1, 4.
    ZevArray<int> written;
    if (!keys)
        return written;
    written.Reserve(int(count));
    // The 64-bit copy keeps the comparison in one signed type. The extra test below lets a first
    // key at INT32_MIN through, so key 0 is always written and a track with keys never yields an
    // empty list.
    int64_t last = INT32_MIN;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t frame = int32_t(keys[i].frame);
        if (frame > last || (i == 0 && frame == last)) {
            written.Add(int(i));
            last = frame;
        }
    }
    return written;
}

// The rotation of a 3DS axis and angle in the Y-up frame, angle negated.
ZevQuaternion ThreeDsKeyRotation(const ThreeDsRotationValue& value)
{
    // The axis takes the same (x, z, -y) mapping as positions, so rotations and translations agree
    // on the frame. The angle is in radians: file axis (0, 0, 1) with a quarter turn becomes axis
    // (0, 1, 0) and half angle -pi/4, giving the quaternion (0, -0.707, 0, 0.707).
    ZevVector4 axis(value.x, value.z, -value.y);
    axis.Normalize();
    const double half = -double(value.angle) / 2.0;
    const double s = std::sin(half);
    ZevQuaternion rotation(axis[0] * s, axis[1] * s, axis[2] * s, std::cos(half));
    rotation.Normalize();
    return rotation;
}

// Gets Euler angles by way of a rotation matrix. A matrix holds no count of full turns, so the
// angles of neighbouring keys may jump although the motion is smooth; the rotation track asks for
// the unroll filter for that reason.
ThreeDsTrackValue ThreeDsEulerOf(const ZevQuaternion& rotation)
{
    // SetQuaternion on an identity matrix (scaling exactly 1, no
    // translation) then GetRotation, on copied identities.
    static const ZevAffineMatrix identity;
    ZevAffineMatrix block(identity);
    block.SetQuaternionOnly(rotation);
    ZevAffineMatrix matrix(identity);
    matrix.SetRotationOnly(block.GetRotationOnly());
    const ZevVector4 euler = matrix.GetRotation();
    return ThreeDsTrackValue{{euler[0], euler[1], euler[2]}};
}

// Writes the values of the written keys into the property's curves (three
// channels X, Y, Z, or the single curve); false when a curve is missing.
bool ThreeDsWriteTrackCurves(ZevProperty property, ZevAnimLayer* layer, int channels, const ThreeDsKeyHeader* keys,
                             const ZevArray<int>& written, const ZevArray<ThreeDsTrackValue>& values, bool unroll,
                             bool filter, ZevArray<ThreeDsTrackCurveNode>& made)
{
    // The shared last step of the tracks: find or make the curves, replace their keys, then run
    // the requested filters. `values` is indexed by position in `written`, whereas `keys` is
    // indexed by the file index stored there, so `values` needs one entry per written key.
    ZevAnimCurveNode* node = property.GetCurveNode(layer, true);
    if (!node)
        return false;
    // Recorded before the channels are looked up, so the node stays in the list even when a
    // missing curve makes this function return false. WidenByTrackCurves reads the list later and
    // uses the owner to decide whether the node counts.
    made.Add(ThreeDsTrackCurveNode{node, property.GetZevObject()});
    // Each channel's curve of the property's curve node, made when missing,
    // as the property's GetCurve gives it; the node is looked up once.
    static const char* const kChannels[3] = {"X", "Y", "Z"};
    // All curves are collected before one is changed. A failure on the third channel therefore
    // leaves the keys of the first two as they were, and no key edit is left open.
    ZevAnimCurve* curves[3] = {nullptr, nullptr, nullptr};
    for (int c = 0; c < channels; ++c) {
        // A single-channel property is looked up with a null name instead of X, Y or Z.
        const int channel = node->GetChannelIndex(channels == 1 ? nullptr : kChannels[c]);
        if (channel < 0)
            return false;
        curves[c] = node->GetCurve(static_cast<unsigned int>(channel));
        if (!curves[c])
            curves[c] = node->CreateCurve(node->GetName(), static_cast<unsigned int>(channel));
        if (!curves[c])
            return false;
    }
    // Clearing first keeps keys from an earlier write out of the result. The buffer then gets its
    // full size, because the loop below sets keys by index rather than appending them. No return
    // may be put between KeyModifyBegin and KeyModifyEnd.
    for (int c = 0; c < channels; ++c) {
        curves[c]->KeyModifyBegin();
        curves[c]->KeyClear();
        curves[c]->ResizeKeyBuffer(written.GetCount());
    }
    for (int w = 0; w < written.GetCount(); ++w) {
        const ThreeDsKeyHeader& key = keys[written[w]];
        ZevTime time;
        // The frame is read as signed, just as in ThreeDsWrittenKeys, so key times rise with the
        // index.
        time.SetTime(0, 0, 0, int32_t(key.frame), 0, 6);
        // Each spline parameter counts only when its flag bit is set, otherwise it is 0. Flags of
        // 5 (1 + 4) take tension and bias from the key and leave continuity at 0.
        const float tension = (key.splineFlags & 1) ? key.tension : 0.0f;
        const float continuity = (key.splineFlags & 2) ? key.continuity : 0.0f;
        const float bias = (key.splineFlags & 4) ? key.bias : 0.0f;
        for (int c = 0; c < channels; ++c)
            curves[c]->KeySetTCB(w, time, float(values[w].v[c]), tension, continuity, bias);
    }
    for (int c = 0; c < channels; ++c)
        curves[c]->KeyModifyEnd();
    // Runs once the key edits are closed. The unroll filter gets all three curves together, since
    // it judges a rotation as a whole; the fixed count of 3 means `unroll` may only be set for a
    // three-channel property.
    if (unroll) {
        ZevAnimCurveFilterUnroll unrollFilter;
        unrollFilter.SetTestPath(true);
        unrollFilter.SetPathThreshold(0.25);
        unrollFilter.Apply(curves, 3);
    }
    // Key reduction comes after unrolling, so the reducer fits the continuous angles and not the
    // jumps between equivalent ones. With it on, a curve can end up with fewer keys than were
    // written.
    if (filter) {
        ZevAnimCurveFilterBezierFitKeyReducer reducer;
        reducer.SetPrecision(1.0);
        reducer.Apply(curves, channels);
    }
    return true;
}

// Values of a point track after a per-point conversion, for the written keys.
template <typename Convert>
ZevArray<ThreeDsTrackValue> ThreeDsConvertPoints(const ZevArray<int>& written, const ThreeDsPoint* values,
                                                 Convert convert)
{
    ZevArray<ThreeDsTrackValue> converted;
    converted.Reserve(written.GetCount());
    for (int index : written)
        converted.Add(convert(values[index]));
    return converted;
}

// Widens each single value to the three-slot form, so one-channel tracks can share
// ThreeDsWriteTrackCurves.
ZevArray<ThreeDsTrackValue> ThreeDsConvertFloats(const ZevArray<int>& written, const float* values)
{
    ZevArray<ThreeDsTrackValue> converted;
    converted.Reserve(written.GetCount());
    for (int index : written)
        converted.Add(ThreeDsTrackValue{{values[index], 0.0, 0.0}});
    return converted;
}

} // namespace

// Also used for the targets of spot lights and cameras. A null node gives false; a track with no
// keys sets the origin and gives true.
bool ThreeDsFileReader::ImportPositionTrack(ZevNode* node, uint32_t count, const ThreeDsKeyHeader* keys,
                                            const ThreeDsPoint* values)
{
    if (!node)
        return false;
    // With a reference node set, positions keep the file's units; otherwise they are multiplied by
    // the scale factor. At a factor of 0.1 the point (10, 20, 30) becomes (1, 3, -2).
    const double scale = mReferenceNode ? 1.0 : mScaleFactor;
    auto convert = [scale](const ThreeDsPoint& p) {
        return ThreeDsTrackValue{{p.x * scale, p.z * scale, -p.y * scale}};
    };
    const ThreeDsTrackValue first = count && values ? convert(values[0]) : ThreeDsTrackValue{{0.0, 0.0, 0.0}};
    node->LclTranslation.Set(ZevDouble3(first.v[0], first.v[1], first.v[2]));
    // The static value is already set here, so having nothing to animate counts as success.
    if (!count || !values || !keys || !mAnimation)
        return true;
    const ZevArray<int> written = ThreeDsWrittenKeys(count, keys);
    return ThreeDsWriteTrackCurves(node->LclTranslation, mAnimLayer, 3, keys, written,
                                   ThreeDsConvertPoints(written, values, convert), false, mFilter, mTrackCurveNodes);
}

bool ThreeDsFileReader::ImportRotationTrack(ZevNode* node, uint32_t count, const ThreeDsKeyHeader* keys,
                                            const ThreeDsRotationValue* values)
{
    if (!node)
        return false;
    const ThreeDsRotationValue none{0.0f, 0.0f, 1.0f, 0.0f};
    // The first key has no predecessor, so its own rotation is the absolute orientation. It equals
    // the first curve key below, where the same rotation is multiplied onto the identity.
    const ThreeDsTrackValue first = ThreeDsEulerOf(ThreeDsKeyRotation(count && values ? values[0] : none));
    node->LclRotation.Set(ZevDouble3(first.v[0], first.v[1], first.v[2]));
    if (!count || !values || !keys || !mAnimation)
        return true;
    // Each key rotates from the orientation of the key before it.
    const ZevArray<int> written = ThreeDsWrittenKeys(count, keys);
    ZevArray<ThreeDsTrackValue> converted;
    converted.Reserve(written.GetCount());
    // Runs over the written keys only, so a skipped key adds no rotation. The new rotation is
    // multiplied on the left and so applies after the earlier ones. Three keys of a quarter turn
    // about the file's Z axis give -90, -180 and -270 degrees about Y. Normalizing at each step
    // keeps rounding errors from building up over long tracks.
    ZevQuaternion accumulated(0.0, 0.0, 0.0, 1.0);
    for (int index : written) {
        accumulated = ThreeDsKeyRotation(values[index]) * accumulated;
        accumulated.Normalize();
        converted.Add(ThreeDsEulerOf(accumulated));
    }
    return ThreeDsWriteTrackCurves(node->LclRotation, mAnimLayer, 3, keys, written, converted, true, mFilter,
                                   mTrackCurveNodes);
}

bool ThreeDsFileReader::ImportScaleTrack(ZevNode* node, uint32_t count, const ThreeDsKeyHeader* keys,
                                         const ThreeDsPoint* values)
{
    if (!node)
        return false;
    // Y and Z swap as for positions, but without the sign change: a scale factor belongs to an
    // axis whichever way it points, and a negative one would mirror the object. (1, 2, 3) becomes
    // (1, 3, 2). The scene's scale factor is not applied either.
    auto convert = [](const ThreeDsPoint& p) { return ThreeDsTrackValue{{p.x, p.z, p.y}}; };
    const ThreeDsTrackValue first = count && values ? convert(values[0]) : ThreeDsTrackValue{{1.0, 1.0, 1.0}};
    node->LclScaling.Set(ZevDouble3(first.v[0], first.v[1], first.v[2]));
    if (!count || !values || !keys || !mAnimation)
        return true;
    const ZevArray<int> written = ThreeDsWrittenKeys(count, keys);
    return ThreeDsWriteTrackCurves(node->LclScaling, mAnimLayer, 3, keys, written,
                                   ThreeDsConvertPoints(written, values, convert), false, mFilter, mTrackCurveNodes);
}

bool ThreeDsFileReader::ImportColorTrack(ZevNode* node, uint32_t count, const ThreeDsKeyHeader* keys,
                                         const ThreeDsPoint* values)
{
    // The color lives on the attribute, not on the node, and a light is preferred to a marker.
    // With neither, the result is false even for a track without keys, unlike the single-channel
    // tracks.
    ZevNodeAttribute* attribute = nullptr;
    if (node) {
        if (ZevLight* light = node->GetLight())
            attribute = light;
        else if (ZevMarker* marker = node->GetMarker())
            attribute = marker;
    }
    if (!attribute)
        return false;
    auto convert = [](const ThreeDsPoint& p) { return ThreeDsTrackValue{{p.x, p.y, p.z}}; };
    const ThreeDsTrackValue first = count && values ? convert(values[0]) : ThreeDsTrackValue{{1.0, 1.0, 1.0}};
    attribute->Color.Set(ZevDouble3(first.v[0], first.v[1], first.v[2]));
    if (!count || !values || !keys || !mAnimation)
        return true;
    const ZevArray<int> written = ThreeDsWrittenKeys(count, keys);
    return ThreeDsWriteTrackCurves(attribute->Color, mAnimLayer, 3, keys, written,
                                   ThreeDsConvertPoints(written, values, convert), false, mFilter, mTrackCurveNodes);
}

namespace {

// A one-channel track on a property of the node's light or camera: the
// static value only when the attribute exists; false when keys would be
// written and it does not.
bool ThreeDsImportSingleTrack(ZevTypedProperty<double>* property, ZevAnimLayer* layer, bool animation, bool filter,
                              uint32_t count, const ThreeDsKeyHeader* keys, const float* values, double fallback,
                              ZevArray<ThreeDsTrackCurveNode>& made)
{
    // Decides both outcomes: whether a missing property is a failure and whether curves are
    // written. A keyed track on a node without the attribute still succeeds while animation is
    // off.
    const bool keyed = count && values && keys && animation;
    if (!property)
        return !keyed;
    property->Set(count && values ? double(values[0]) : fallback);
    if (!keyed)
        return true;
    const ZevArray<int> written = ThreeDsWrittenKeys(count, keys);
    return ThreeDsWriteTrackCurves(*property, layer, 1, keys, written, ThreeDsConvertFloats(written, values), false,
                                   filter, made);
}

} // namespace

bool ThreeDsFileReader::ImportHotspotTrack(ZevNode* node, uint32_t count, const ThreeDsKeyHeader* keys,
                                           const float* values)
{
    // Drives the light's OuterAngle, with 45 when the track is empty. The property's address is
    // formed only if the light exists; null hands the decision to ThreeDsImportSingleTrack.
    ZevLight* light = node ? node->GetLight() : nullptr;
    return ThreeDsImportSingleTrack(light ? &light->OuterAngle : nullptr, mAnimLayer, mAnimation, mFilter, count,
                                    keys, values, 45.0, mTrackCurveNodes);
}

bool ThreeDsFileReader::ImportFovTrack(ZevNode* node, uint32_t count, const ThreeDsKeyHeader* keys,
                                       const float* values)
{
    ZevCamera* camera = node ? node->GetCamera() : nullptr;
    return ThreeDsImportSingleTrack(camera ? &camera->FieldOfView : nullptr, mAnimLayer, mAnimation, mFilter, count,
                                    keys, values, 45.0, mTrackCurveNodes);
}

bool ThreeDsFileReader::ImportRollTrack(ZevNode* node, uint32_t count, const ThreeDsKeyHeader* keys,
                                        const float* values)
{
    ZevCamera* camera = node ? node->GetCamera() : nullptr;
    return ThreeDsImportSingleTrack(camera ? &camera->Roll : nullptr, mAnimLayer, mAnimation, mFilter, count, keys,
                                    values, 0.0, mTrackCurveNodes);
}

bool ThreeDsFileReader::AnimateObjectNodes()
{
    // Nodes and motion records are parallel lists, matched by index.
    for (int i = 0; i < mObjectNodes.GetCount(); ++i) {
        const ThreeDsObjectMotion* record = mObjectNodeRecords[i];
        ZevNode* node = mObjectNodes[i];
        if (!record || !node)
            continue;
        // Nodes that did not come from the keyframer are placed from the mesh record of the same
        // index, or from null past the end of that list, and their tracks are not read.
        if (!mObjectNodesFromKeyframer) {
            PlaceMeshNode(node, i < mMeshRecords.GetCount() ? mMeshRecords[i] : nullptr);
            continue;
        }
        // The first failing track ends the whole import: later tracks of this node and all later
        // nodes are left out, while nodes already done keep their curves.
        if (!ImportPositionTrack(node, record->position.keyCount, record->position.keys, record->position.values) ||
            !ImportRotationTrack(node, record->rotation.keyCount, record->rotation.keys, record->rotation.values) ||
            !ImportScaleTrack(node, record->scale.keyCount, record->scale.keys, record->scale.values))
            return false;
    }
    return true;
}

bool ThreeDsFileReader::AnimateOmniLightNodes()
{
    for (int i = 0; i < mOmniLightNodes.GetCount(); ++i) {
        const ThreeDsOmniLightMotion* record = mOmniLightNodeRecords[i];
        ZevNode* node = mOmniLightNodes[i];
        if (!record || !node)
            continue;
        // A node not made by the keyframer but without a light record of its own still falls
        // through to the tracks. Track results are ignored, so a failed color track does not stop
        // the other lights.
        if (!mOmniLightNodesFromKeyframer && i < mOmniLightRecords.GetCount() && mOmniLightRecords[i]) {
            PlaceOmniLightNode(node, *mOmniLightRecords[i]);
        } else {
            ImportPositionTrack(node, record->position.keyCount, record->position.keys, record->position.values);
            ImportColorTrack(node, record->color.keyCount, record->color.keys, record->color.values);
        }
        // The multiplier of the light the node names.
        const int named = size_t(i) < mOmniLightOfNode.size() ? mOmniLightOfNode[size_t(i)] : -1;
        // Applies to both branches above. `named` can differ from `i`, as several nodes may name
        // one light; -1 leaves the intensity alone. A multiplier of 1.5 gives 150.
        if (ZevLight* light = node->GetLight()) {
            if (named >= 0 && mOmniLightRecords[named])
                light->Intensity.Set(mOmniLightRecords[named]->multiplier * 100.0);
        }
    }
    return true;
}

bool ThreeDsFileReader::AnimateSpotLightNodes()
{
    for (int i = 0; i < mSpotLightNodes.GetCount(); ++i) {
        const ThreeDsSpotLightMotion* record = mSpotLightNodeRecords[i];
        ZevNode* node = mSpotLightNodes[i];
        if (!record || !node)
            continue;
        // When true, the light record places both the light and its target, so neither the tracks
        // here nor the target track further down may run and overwrite that placement.
        const bool own = !mSpotLightNodesFromKeyframer && i < mSpotLightRecords.GetCount() && mSpotLightRecords[i];
        if (own) {
            PlaceSpotLightNode(node, mSpotLightTargetNodes[i], *mSpotLightRecords[i]);
        } else {
            ImportPositionTrack(node, record->position.keyCount, record->position.keys, record->position.values);
            ImportColorTrack(node, record->color.keyCount, record->color.keys, record->color.values);
            ImportHotspotTrack(node, record->hotspot.keyCount, record->hotspot.keys, record->hotspot.values);
        }
        const int named = size_t(i) < mSpotLightOfNode.size() ? mSpotLightOfNode[size_t(i)] : -1;
        if (ZevLight* light = node->GetLight()) {
            if (named >= 0 && mSpotLightRecords[named])
                light->Intensity.Set(mSpotLightRecords[named]->multiplier * 100.0);
        }
        if (!own)
            ImportPositionTrack(mSpotLightTargetNodes[i], record->targetPosition.keyCount, record->targetPosition.keys,
                                record->targetPosition.values);
    }
    return true;
}

bool ThreeDsFileReader::AnimateCameraNodes()
{
    for (int i = 0; i < mCameraNodes.GetCount(); ++i) {
        const ThreeDsCameraMotion* record = mCameraNodeRecords[i];
        ZevNode* node = mCameraNodes[i];
        if (!record || !node)
            continue;
        // The camera record sets up camera and target together, hence the `continue` past all four
        // tracks. Otherwise the target is moved by its own position track, and a null target is
        // passed over because the result is ignored.
        if (!mCameraNodesFromKeyframer && i < mCameraRecords.GetCount() && mCameraRecords[i]) {
            PlaceCameraNode(node, mCameraTargetNodes[i], *mCameraRecords[i]);
            continue;
        }
        ImportPositionTrack(node, record->position.keyCount, record->position.keys, record->position.values);
        ImportFovTrack(node, record->fieldOfView.keyCount, record->fieldOfView.keys, record->fieldOfView.values);
        ImportRollTrack(node, record->roll.keyCount, record->roll.keys, record->roll.values);
        ImportPositionTrack(mCameraTargetNodes[i], record->targetPosition.keyCount, record->targetPosition.keys,
                            record->targetPosition.values);
    }
    return true;
}

namespace {

// Whether the node stands in the subtree of the root (the root included).
bool ThreeDsUnderRoot(const ZevNode* node, const ZevNode* root)
{
    // Climbs the parents, so the cost is the node's depth and not the size of the scene. A null
    // root matches nothing, since the loop ends before a null node is compared.
    for (; node; node = node->GetParent()) {
        if (node == root)
            return true;
    }
    return false;
}

// Whether the root's walk meets the object: a node of its subtree, or the
// first attribute of one.
bool ThreeDsRootMeets(ZevObject* owner, const ZevNode* root)
{
    if (!owner)
        return false;
    if (owner->GetClassId().Is(ZevNode::ClassId))
        return ThreeDsUnderRoot(static_cast<const ZevNode*>(owner), root);
    if (!owner->GetClassId().Is(ZevNodeAttribute::ClassId))
        return false;
    auto* attribute = static_cast<ZevNodeAttribute*>(owner);
    // An attribute can be shared by several nodes; one node under the root that has it as its
    // first attribute is enough.
    for (int i = 0; i < attribute->GetNodeCount(); ++i) {
        ZevNode* node = attribute->GetNode(i);
        if (node && node->GetNodeAttribute() == attribute && ThreeDsUnderRoot(node, root))
            return true;
    }
    return false;
}

} // namespace

bool ThreeDsFileReader::WidenByTrackCurves(ZevScene* scene, ZevTimeSpan& span) const
{
    // The walk looks at the stack's first layer, which holds only the
    // curve nodes the tracks made.
    if (!scene || !mAnimStack || !mAnimLayer ||
        mAnimStack->GetMember(ZevCriteria::ObjectType(ZevAnimLayer::ClassId), 0) != mAnimLayer)
        return false;
    const ZevNode* root = scene->GetRootNode();
    // A node's tracks follow one another: its answer serves them all.
    ZevObject* lastOwner = nullptr;
    // The answer is reused while the owner stays the same. A spot light's position, color, hotspot
    // and target curves belong to node, light, light and target, so four entries need three
    // lookups. The order in which tracks are recorded affects only the speed, not the result.
    bool lastMet = false;
    for (const ThreeDsTrackCurveNode& made : mTrackCurveNodes) {
        if (!lastOwner || made.owner != lastOwner) {
            lastOwner = made.owner;
            lastMet = ThreeDsRootMeets(made.owner, root);
        }
        if (made.curveNode && lastMet)
            made.curveNode->GetAnimationInterval(span);
    }
    return true;
}
