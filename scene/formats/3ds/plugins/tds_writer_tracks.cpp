// Keyframer tracks of the 3DS writer: every track sampled at whole frames of
// 30 frames per second from frame 0, rotations as relative angle-axis keys,
// computed targets and roll for lights and cameras without a look-at node.

#include "scene/formats/3ds/plugins/tds_file_writer.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_quaternion.h"
#include "scene/core/zev_time_span.h"
#include "scene/formats/3ds/tds_motion_records.h"
#include "scene/geometry/zev_light.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_node.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr double kThreeDsPi = 3.14159265358979323846;

// Turns a frame number into a time at 30 frames per second, so frame 45 lies at 1.5 seconds.
// FrameCount counts with the same time mode 6; if only one of them changed, tracks would end too
// early or too late.
ZevTime ThreeDsFrameTime(uint32_t frame)
{
    ZevTime time;
    time.SetTime(0, 0, 0, int64_t(frame), 0, 6);
    return time;
}

// Clears the whole header first, so that every field other than the frame number and the flags is
// zero, whatever the key memory held before.
void ThreeDsFrameHeader(ThreeDsKeyHeader& key, uint32_t frame)
{
    std::memset(&key, 0, sizeof(key));
    key.frame = frame;
    key.splineFlags = 7;
}

// The curves a record samples; fixed curves made here are freed with it.
class ThreeDsSampledCurves {
public:
    // Keeps a reference to the spare list, which must outlive this object. The writer passes its
    // own member, so that one record's fixed curves can serve the next.
    ThreeDsSampledCurves(ZevAnimLayer* layer, bool animation, ZevArray<KFCurve*>& spareFixed)
        : mLayer(layer), mAnimation(animation), mSpareFixed(spareFixed)
    {
    }
    // Fixed curves go back to the spares, unchanged since they hold one key.
    ~ThreeDsSampledCurves()
    {
        // Only curves made here are handled. Scene curves returned by Channel are in neither list
        // and stay untouched. Every pointer handed out for an own curve ends its use here, so the
        // sampling must be finished before this object goes out of scope.
        for (KFCurve* curve : mOwned)
            curve->Destroy();
        for (KFCurve* curve : mFixed) {
            // If the spare list cannot take the curve, nobody else would hold it, so it is
            // destroyed at once.
            if (mSpareFixed.Add(curve) < 0)
                curve->Destroy();
        }
    }
    // A copy would hold the same curve pointers and destroy or hand back each of them a second
    // time.
    ThreeDsSampledCurves(const ThreeDsSampledCurves&) = delete;
    ThreeDsSampledCurves& operator=(const ThreeDsSampledCurves&) = delete;

    // A curve giving the value at every time.
    KFCurve* Fixed(double value)
    {
        // Takes a spare from the end of the list before creating a new curve. Removing it from the
        // list matters: two values of one record must not share a curve, or the second would
        // overwrite the first.
        KFCurve* curve = nullptr;
        if (mSpareFixed.GetCount() > 0) {
            curve = mSpareFixed[mSpareFixed.GetCount() - 1];
            mSpareFixed.RemoveLast();
        } else {
            curve = KFCurve::Create();
        }
        if (!curve)
            return nullptr;
        // The curve has to be listed before it is handed out, since the list is what frees it.
        // When that fails it is destroyed and the caller gets null.
        if (mFixed.Add(curve) < 0) {
            curve->Destroy();
            return nullptr;
        }
        // A spare's one key is set over; a new curve gets it.
        curve->KeySetTCB(0, ZevTime(0), float(value), 0.0f, 0.0f, 0.0f);
        return curve;
    }
    // Gives a curve without keys for the caller to fill, or null. It is destroyed with the record
    // rather than kept as a spare, because it may hold many keys while a spare must hold just one.
    KFCurve* Empty()
    {
        KFCurve* curve = KFCurve::Create();
        if (curve)
            mOwned.Add(curve);
        return curve;
    }
    // The scene's curve of the channel ("X", "Y", "Z" or none) when it
    // has keys and animation is written; a fixed curve of the stored value
    // otherwise.
    KFCurve* Channel(ZevProperty property, const char* channel, double stored)
    {
        if (mAnimation && mLayer) {
            ZevAnimCurve* curve = property.GetCurve(mLayer, nullptr, channel, false);
            KFCurve* keys = curve ? curve->GetKFCurve() : nullptr;
            if (keys && keys->KeyGetCount() > 0)
                return keys;
        }
        return Fixed(stored);
    }
    // Decides each channel on its own, so X may come from the scene's curve while Y and Z are
    // fixed at their stored values. An entry is null when its fixed curve could not be made.
    void Vector(ZevTypedProperty<ZevDouble3>& property, KFCurve* curves[3])
    {
        static const char* const kChannels[3] = {"X", "Y", "Z"};
        const ZevDouble3 stored = property.Get();
        for (int c = 0; c < 3; ++c)
            curves[c] = Channel(property, kChannels[c], stored[c]);
    }

private:
    ZevAnimLayer* mLayer;
    bool mAnimation;
    // Curves from Empty, destroyed with this object.
    ZevArray<KFCurve*> mOwned;
    // Curves from Fixed, handed back to the spare list at the end.
    ZevArray<KFCurve*> mFixed;
    ZevArray<KFCurve*>& mSpareFixed;
};

// Takes and returns full angles in degrees. The tangent of the half angle is scaled by width over
// height and by the squeeze ratio; scaling the angle itself would be wrong, as the relation is not
// linear. A vertical 90 degrees with a film twice as wide as high and a squeeze of 1 gives 2 *
// atan(2), about 126.9 degrees. A film height of zero counts as an aspect of 1 to avoid the
// division.
double ThreeDsHorizontalFieldOfView(ZevCamera* camera, double vertical)
{
    const double height = camera->FilmHeight.Get();
    const double aspect = height != 0.0 ? camera->FilmWidth.Get() / height : 1.0;
    return 2.0 * std::atan(std::tan(vertical * 0.017453292519943295 * 0.5) * aspect * camera->FilmSqueezeRatio.Get()) *
           57.29577951308232;
}

// All three curves must be non-null. The fourth component is 1, as for a point.
ZevVector4 ThreeDsSampleVector(KFCurve* const curves[3], ZevTime time)
{
    return ZevVector4(curves[0]->Evaluate(time), curves[1]->Evaluate(time), curves[2]->Evaluate(time), 1.0);
}

// Tells the kinds that ExportNode writes under their own name from those it writes as dummies. The
// list must match the branches there, or children would name their parent by the wrong form. A
// null node or one without an attribute is not a leaf kind.
bool ThreeDsIsLeafKind(const ZevNode* node)
{
    const ZevNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
    const int type = attribute ? attribute->GetAttributeType() : -1;
    return type == ZevNodeAttribute::eMesh || type == ZevNodeAttribute::eNurbs || type == ZevNodeAttribute::ePatch ||
           type == ZevNodeAttribute::eLight || type == ZevNodeAttribute::eCamera;
}

// The node-list name under which a node is written: its own name, or the
// dummy's name for a node written as a dummy; cut to 20 characters.
void ThreeDsListName(const ZevNode* node, char* buffer)
{
    // Cutting a long name to 63 characters here does no harm, as only the first 20 are copied out.
    // The dummy prefix takes 9 of these, which leaves 11 for the node's name: a plain group
    // \"Arm\" becomes \"$$$DUMMY.Arm\". The buffer must have 21 bytes, and clearing it first
    // supplies the terminator.
    char text[64];
    if (ThreeDsIsLeafKind(node))
        std::snprintf(text, sizeof(text), "%s", node->GetName());
    else
        std::snprintf(text, sizeof(text), "$$$DUMMY.%s", node->GetName());
    std::memset(buffer, 0, 21);
    std::memcpy(buffer, text, strnlen(text, 20));
}

} // namespace

// Works out the animation interval of every node together with its descendants in one pass and
// stores it for FrameCount. Without this, each node's count would walk its whole subtree again.
// The map is keyed by node pointer and describes the scene as it is now, so it has to be gathered
// again after nodes or curves change.
void ThreeDsFileWriter::GatherSubtreeIntervals()
{
    mSubtreeIntervals.clear();
    if (!mRootNode)
        return;
    // As a node's animation interval gathers them: the curve nodes on the
    // stack's first layer of the node's and its attribute's properties.
    ZevAnimLayer* layer =
        mAnimStack ? static_cast<ZevAnimLayer*>(mAnimStack->GetMember(ZevCriteria::ObjectType(ZevAnimLayer::ClassId), 0))
                   : nullptr;
    const ZevCriteria curveNodes = ZevCriteria::ObjectType(ZevAnimCurveNode::ClassId);
    // Widens the span by the curve nodes of all properties of one object, leaving out those that
    // belong to another layer. It dereferences the layer, so it may be called only when there is
    // one.
    const auto widen = [&](const ZevObject& object, ZevTimeSpan& span) {
        for (ZevProperty property = object.GetFirstProperty(); property.IsValid();
             property = object.GetNextProperty(property)) {
            const int count = property.GetSrcObjectCount(curveNodes);
            for (int i = 0; i < count; ++i) {
                auto* curveNode = static_cast<ZevAnimCurveNode*>(property.GetSrcObject(curveNodes, i));
                if (curveNode && layer->HasMember(curveNode))
                    curveNode->GetAnimationInterval(span);
            }
        }
    };
    struct Visited {
        ZevNode* node;
        // Index of the parent in the list below, or -1 for the root. An index stays valid when the
        // vector grows, which a pointer would not.
        int parent;
        ZevTimeSpan span;
    };
    // Start at plus infinity and stop at minus infinity is the neutral element of a union: joining
    // it changes nothing. FrameCount recognises a subtree without animation by these same ends.
    const ZevTimeSpan empty{ZevTime(ZevTime::kInfinite), ZevTime(ZevTime::kMinusInfinite)};
    std::vector<Visited> nodes{{mRootNode, -1, empty}};
    // The list grows while it is walked, so the size is read anew on each pass and the node
    // pointer is copied out before anything is appended. Appending may move the elements, and a
    // reference into the vector would then dangle.
    for (size_t i = 0; i < nodes.size(); ++i) {
        ZevNode* node = nodes[i].node;
        for (int c = 0; c < node->GetChildCount(); ++c)
            nodes.push_back({node->GetChild(c), int(i), empty});
    }
    // Children come after their parent: from the back, each subtree is
    // complete before it joins its parent's. Widening is a union, so the
    // order of the keys does not matter.
    for (size_t i = nodes.size(); i-- > 0;) {
        // A reference is fine here, since the vector no longer grows.
        Visited& visited = nodes[i];
        // Without a layer the spans stay empty and every node gets a single key.
        if (layer) {
            widen(*visited.node, visited.span);
            if (ZevNodeAttribute* attribute = visited.node->GetNodeAttribute())
                widen(*attribute, visited.span);
        }
        if (visited.parent >= 0)
            nodes[size_t(visited.parent)].span.UnionAssignment(visited.span);
        // All descendants have joined by now, so the stored span is final.
        mSubtreeIntervals[visited.node] = visited.span;
    }
}

// Gives the number of keys from frame 0 up to the last animated frame of the node's subtree, and
// at least 1. A stop at frame 60 gives 61 keys, because frame 0 counts too. The start of the
// interval does not shorten the track: animation from frame 20 to 60 also gives 61 keys.
uint32_t ThreeDsFileWriter::FrameCount(ZevNode* node)
{
    if (!mAnimationFlag || !node)
        return 1;
    ZevTimeSpan span;
    // A node that was not gathered is asked for its interval directly, which gives the count
    // without the stored result.
    const auto gathered = mSubtreeIntervals.find(node);
    if (gathered != mSubtreeIntervals.end())
        span = gathered->second;
    else
        node->GetAnimationInterval(span, mAnimStack, 0);
    // An empty interval (nothing animated) gives one key.
    if (span.GetStop().Get() == ZevTime::kMinusInfinite || span.GetStart().Get() == ZevTime::kInfinite)
        return 1;
    // An interval that ends before frame 0 yields a negative frame and is reduced to one key.
    const int64_t frames = span.GetStop().GetFrameCount(6);
    return frames < 0 ? 1u : uint32_t(frames + 1);
}

// Writes the parent's node-list name into a buffer of 21 bytes, or an empty string when there is
// no parent. Only ExportObjectMotion passes objectRecord as true.
void ThreeDsFileWriter::ParentName(ZevNode* node, char* buffer, bool objectRecord) const
{
    std::memset(buffer, 0, 21);
    const ZevNode* parent = node ? node->GetParent() : nullptr;
    if (!parent)
        return;
    // ExportNode writes no dummy for the reference node, so an object below it cannot name it as
    // parent. It is attached to the root's dummy when mReferenceNode is set and has no parent
    // otherwise.
    if (objectRecord && IsReaderReferenceNode(parent)) {
        if (mReferenceNode)
            std::strcpy(buffer, "$$$DUMMY.RootNod");
        return;
    }
    ThreeDsListName(parent, buffer);
}

// The node must not be null. The name is cut to 10 characters like the names of the mesh, light
// and camera records, which lets a motion record match the object it moves. The name buffer needs
// 11 bytes and the parent buffer 21.
void ThreeDsFileWriter::NameRecord(ZevNode* node, char* name, char* parent, bool objectRecord) const
{
    std::memset(name, 0, 11);
    std::memcpy(name, node->GetName(), strnlen(node->GetName(), 10));
    ParentName(node, parent, objectRecord);
}

// Writes one key per frame with the axis change of ThreeDsToZUp, so a curve value of (1, 2, 3) is
// stored as (1, -3, 2). Like the other samplers it expects non-null curves and room for count
// entries in both arrays.
void ThreeDsFileWriter::SamplePositionTrack(ThreeDsKeyHeader* keys, ThreeDsPoint* values, KFCurve* x, KFCurve* y,
                                            KFCurve* z, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        ThreeDsFrameHeader(keys[i], i);
        const ZevTime time = ThreeDsFrameTime(i);
        values[i] = ThreeDsPoint{x->Evaluate(time), -z->Evaluate(time), y->Evaluate(time)};
    }
}

// Y and Z trade places without a sign change, as in ThreeDsSwapYZ.
void ThreeDsFileWriter::SampleScaleTrack(ThreeDsKeyHeader* keys, ThreeDsPoint* values, KFCurve* x, KFCurve* y,
                                         KFCurve* z, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        ThreeDsFrameHeader(keys[i], i);
        const ZevTime time = ThreeDsFrameTime(i);
        values[i] = ThreeDsPoint{x->Evaluate(time), z->Evaluate(time), y->Evaluate(time)};
        // A scale that is practically zero on all three axes is replaced by 1. A single zero axis
        // is kept: (0, 0, 0) becomes (1, 1, 1), but (0, 0, 2) stays.
        if (std::fabs(values[i].x) <= 1e-5f && std::fabs(values[i].y) <= 1e-5f && std::fabs(values[i].z) <= 1e-5f)
            values[i] = ThreeDsPoint{1.0f, 1.0f, 1.0f};
    }
}

// The three curves are colour channels, not axes, so their order is kept and nothing is negated.
void ThreeDsFileWriter::SampleColorTrack(ThreeDsKeyHeader* keys, ThreeDsPoint* values, KFCurve* x, KFCurve* y,
                                         KFCurve* z, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        ThreeDsFrameHeader(keys[i], i);
        const ZevTime time = ThreeDsFrameTime(i);
        values[i] = ThreeDsPoint{x->Evaluate(time), y->Evaluate(time), z->Evaluate(time)};
    }
}

void ThreeDsFileWriter::SampleFloatTrack(ThreeDsKeyHeader* keys, float* values, KFCurve* curve, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        ThreeDsFrameHeader(keys[i], i);
        values[i] = curve->Evaluate(ThreeDsFrameTime(i));
    }
}

// Each key holds the turn since the key before it, not the absolute orientation. Angles of 0, 10
// and 30 degrees about X thus become steps of 0, 10 and 20 degrees. The keys must be made in frame
// order, since each one needs the matrix of the frame before.
void ThreeDsFileWriter::SampleRotationTrack(ThreeDsKeyHeader* keys, ThreeDsRotationValue* values, KFCurve* x,
                                            KFCurve* y, KFCurve* z, uint32_t count)
{
    // The first frame is measured against this default-constructed matrix, so its key carries the
    // starting orientation.
    ZevAffineMatrix previous;
    for (uint32_t i = 0; i < count; ++i) {
        ThreeDsFrameHeader(keys[i], i);
        const ZevTime time = ThreeDsFrameTime(i);
        ZevAffineMatrix current;
        current.SetRotation(ZevVector4(x->Evaluate(time), y->Evaluate(time), z->Evaluate(time)));
        ZevQuaternion q = (current * previous.Inverse()).GetQuaternion();
        q.Normalize();
        // Updated only after the step has been taken from the old value.
        previous = current;
        // Rounding can push the scalar part slightly past 1 in size, and acos would then return
        // NaN.
        const float w = float(q[3]) > 1.0f ? 1.0f : (float(q[3]) < -1.0f ? -1.0f : float(q[3]));
        // The angle is in radians and negated, and the axis is mapped like a position. The axis is
        // the quaternion's vector part as it stands, so its length is the sine of the half angle.
        // A step of 90 degrees about Y gives an angle of about -1.571 and the axis (0, 0, 0.707).
        ThreeDsRotationValue value{-2.0f * std::acos(w), float(q[0]), float(-q[2]), float(q[1])};
        // Without a turn the axis has practically no length and no direction. A fixed axis along
        // negative X with angle zero stands in for it.
        if (std::fabs(value.angle) <= 1e-5f && std::fabs(value.x) <= 1e-5f && std::fabs(value.y) <= 1e-5f &&
            std::fabs(value.z) <= 1e-5f) {
            value.x = -1.0f;
            value.angle = 0.0f;
        }
        values[i] = value;
    }
}

// Builds the position, rotation and scale tracks for meshes and dummies alike; for a dummy,
// ExportNode then replaces the name. The caller releases the record.
ThreeDsObjectMotion* ThreeDsFileWriter::ExportObjectMotion(ZevNode* node)
{
    if (!node)
        return nullptr;
    // The count covers the whole subtree, so a still parent of a moving child gets as many keys as
    // the child's animation needs.
    const uint32_t t = FrameCount(node);
    ThreeDsSampledCurves curves(mAnimLayer, mAnimationFlag, mSpareFixedCurves);
    KFCurve* translation[3];
    KFCurve* rotation[3];
    KFCurve* scaling[3];
    curves.Vector(node->LclTranslation, translation);
    curves.Vector(node->LclRotation, rotation);
    curves.Vector(node->LclScaling, scaling);
    // All curves are checked before the record is made, so returning null here leaves no record to
    // release.
    for (KFCurve* curve : {translation[0], translation[1], translation[2], rotation[0], rotation[1], rotation[2],
                           scaling[0], scaling[1], scaling[2]}) {
        if (!curve)
            return nullptr;
    }
    ThreeDsObjectMotion* record = nullptr;
    ThreeDsInitObjectMotion(&record, t, t, t, 0, 0);
    if (!record || !record->position.keys || !record->rotation.keys || !record->scale.keys)
        return record;
    NameRecord(node, record->name, record->parent, true);
    SamplePositionTrack(record->position.keys, record->position.values, translation[0], translation[1],
                        translation[2], t);
    SampleRotationTrack(record->rotation.keys, record->rotation.values, rotation[0], rotation[1], rotation[2], t);
    SampleScaleTrack(record->scale.keys, record->scale.values, scaling[0], scaling[1], scaling[2], t);
    return record;
}

// Writes position and colour only, as an omni light has no direction. Position comes from the node
// and colour from the light attribute.
ThreeDsOmniLightMotion* ThreeDsFileWriter::ExportOmniLightMotion(ZevNode* node)
{
    ZevLight* light = node ? node->GetLight() : nullptr;
    if (!light)
        return nullptr;
    const uint32_t t = FrameCount(node);
    ThreeDsSampledCurves curves(mAnimLayer, mAnimationFlag, mSpareFixedCurves);
    KFCurve* translation[3];
    KFCurve* color[3];
    curves.Vector(node->LclTranslation, translation);
    curves.Vector(light->Color, color);
    ThreeDsOmniLightMotion* record = nullptr;
    ThreeDsInitOmniLightMotion(&record, t, t);
    if (!record || !record->position.keys || !record->color.keys || !translation[0] || !color[0])
        return record;
    NameRecord(node, record->name, record->parent, false);
    SamplePositionTrack(record->position.keys, record->position.values, translation[0], translation[1],
                        translation[2], t);
    SampleColorTrack(record->color.keys, record->color.values, color[0], color[1], color[2], t);
    return record;
}

namespace {

// The target track's curves and key count: the look-at node's translation,
// or a point computed per frame from the node's position and rotation
// (`ahead` turned by the rotation), with the camera's roll where asked.
struct ThreeDsTargetCurves {
    // The curves belong to the scene or to the ThreeDsSampledCurves that made them, so this struct
    // never frees them and must not outlive that object.
    KFCurve* curves[3] = {nullptr, nullptr, nullptr};
    // Set only for a computed target with a roll source; null in the other cases.
    KFCurve* roll = nullptr;
    // Keys in the target track. With a look-at node this follows that node's animation and may
    // differ from the count of the other tracks.
    uint32_t count = 0;
};

// Stands in for a missing look-at node by placing a point at a fixed offset in front of the node,
// one key per frame. The points are in the scene's axes; SamplePositionTrack converts them when
// the track is written.
ThreeDsTargetCurves ThreeDsComputedTarget(ThreeDsSampledCurves& sampled, KFCurve* const translation[3],
                                          KFCurve* const rotation[3], const ZevVector4& ahead, uint32_t count,
                                          KFCurve* rollSource)
{
    ThreeDsTargetCurves target;
    target.count = count;
    for (KFCurve*& curve : target.curves)
        curve = sampled.Empty();
    if (rollSource)
        target.roll = sampled.Empty();
    // On failure all curves are returned as null, which the callers detect by testing the first
    // one. The curves already made are freed by their owner.
    if (!target.curves[0] || !target.curves[1] || !target.curves[2] || (rollSource && !target.roll))
        return ThreeDsTargetCurves{};
    for (uint32_t i = 0; i < count; ++i) {
        const ZevTime time = ThreeDsFrameTime(i);
        ZevAffineMatrix matrix;
        matrix.SetRotation(ThreeDsSampleVector(rotation, time));
        const ZevVector4 p = ThreeDsSampleVector(translation, time);
        // The offset is turned first and the position added afterwards, so the distance stays the
        // same. For an offset of (10, 0, 0) and a position of (0, 5, 0), no rotation gives (10, 5,
        // 0) and 90 degrees about Y gives (10, 5, 0) turned to (0, 5, -10).
        const ZevVector4 turned = matrix.TransformPoint(ZevVector4(ahead[0], ahead[1], ahead[2], 1.0));
        const ZevVector4 point(turned[0] + p[0], turned[1] + p[1], turned[2] + p[2], 1.0);
        for (int c = 0; c < 3; ++c)
            target.curves[c]->KeySetTCB(int(i), time, float(point[c]), 0.0f, 0.0f, 0.0f);
        if (rollSource) {
            // The roll is read from how far the node's turned Z axis rises above the horizontal
            // plane: 90 degrees minus the angle between it and the Y axis. Unrotated, the axis is
            // (0, 0, 1), the cosine is 0 and the roll is 0. Turned 30 degrees about X, its Y part
            // is -0.5, acos gives 120 degrees and the roll is -30.
            const ZevVector4 up = matrix.TransformPoint(ZevVector4(0.0, 0.0, 1.0, 1.0));
            double cosine = up[1];
            // Keeps acos in its domain when rounding takes the component past 1 in size.
            cosine = cosine > 1.0 ? 1.0 : (cosine < -1.0 ? -1.0 : cosine);
            double angle = 90.0 - std::acos(cosine) * 180.0 / kThreeDsPi;
            // The size of the angle does not tell which way up the node is. The cross product
            // gives a horizontal direction to the side, and the sign flips unless the turned Z
            // axis ends nearer to it than to its opposite. In the example of 30 degrees at the
            // origin, the direction is (0, 0, 10), the axis is nearer to it, and -30 stays.
            const ZevVector4 c = point.CrossProduct(ZevVector4(0.0, 1.0, 0.0));
            const ZevVector4 u(up[0] + p[0], up[1] + p[1], up[2] + p[2]);
            const ZevVector4 toC(c[0] - u[0], c[1] - u[1], c[2] - u[2]);
            const ZevVector4 toMinusC(-c[0] - u[0], -c[1] - u[1], -c[2] - u[2]);
            if (toC.Length() >= toMinusC.Length())
                angle = -angle;
            // The source's own roll at this time is added, so the caller must use this curve
            // instead of the source and not add the two again.
            target.roll->KeySetTCB(int(i), time, float(angle + rollSource->Evaluate(time)), 0.0f, 0.0f, 0.0f);
        }
    }
    return target;
}

// Uses the look-at node's own translation curves and leaves the roll null. A curve that could not
// be made is null as well.
ThreeDsTargetCurves ThreeDsLookAtTarget(ThreeDsSampledCurves& sampled, ZevNode* target, uint32_t count)
{
    ThreeDsTargetCurves result;
    result.count = count;
    sampled.Vector(target->LclTranslation, result.curves);
    return result;
}

} // namespace

ThreeDsSpotLightMotion* ThreeDsFileWriter::ExportSpotLightMotion(ZevNode* node)
{
    ZevLight* light = node ? node->GetLight() : nullptr;
    if (!light)
        return nullptr;
    const uint32_t t = FrameCount(node);
    ThreeDsSampledCurves curves(mAnimLayer, mAnimationFlag, mSpareFixedCurves);
    KFCurve* translation[3];
    KFCurve* rotation[3];
    KFCurve* color[3];
    curves.Vector(node->LclTranslation, translation);
    curves.Vector(node->LclRotation, rotation);
    curves.Vector(light->Color, color);
    // One curve feeds both the hotspot and the falloff track, so the two angles are equal in every
    // key.
    KFCurve* angle = curves.Channel(light->OuterAngle, nullptr, light->OuterAngle.Get());
    KFCurve* zero = curves.Fixed(0.0);
    ZevNode* lookAt = node->GetTarget();
    // Without a look-at node the light points along its own negative Y axis. An unrotated light at
    // (0, 50, 0) gets the target (0, 40, 0), which is stored as (0, 0, 40) after the axis change.
    const ThreeDsTargetCurves target =
        lookAt ? ThreeDsLookAtTarget(curves, lookAt, FrameCount(lookAt))
               : ThreeDsComputedTarget(curves, translation, rotation, ZevVector4(0.0, -10.0, 0.0), t, nullptr);
    for (KFCurve* curve : {translation[0], rotation[0], color[0], angle, zero, target.curves[0]}) {
        if (!curve)
            return nullptr;
    }
    ThreeDsSpotLightMotion* record = nullptr;
    // The roll of a spotlight is constantly zero, so one key is enough. The count given here must
    // match the 1 passed to SampleFloatTrack for the roll below.
    ThreeDsInitSpotLightMotion(&record, t, t, t, t, 1, target.count);
    if (!record || !record->position.keys || !record->color.keys || !record->hotspot.keys || !record->falloff.keys ||
        !record->roll.keys || !record->targetPosition.keys)
        return record;
    NameRecord(node, record->name, record->parent, false);
    // A computed target is derived from the light's local translation and so lies in the space of
    // the light's parent. It takes over that parent name, copied as the full 21 bytes with its
    // terminator.
    if (lookAt)
        ThreeDsListName(lookAt, record->targetParent);
    else
        std::memcpy(record->targetParent, record->parent, 21);
    SamplePositionTrack(record->position.keys, record->position.values, translation[0], translation[1],
                        translation[2], t);
    SampleColorTrack(record->color.keys, record->color.values, color[0], color[1], color[2], t);
    SampleFloatTrack(record->hotspot.keys, record->hotspot.values, angle, t);
    SampleFloatTrack(record->falloff.keys, record->falloff.values, angle, t);
    SampleFloatTrack(record->roll.keys, record->roll.values, zero, 1);
    SamplePositionTrack(record->targetPosition.keys, record->targetPosition.values, target.curves[0],
                        target.curves[1], target.curves[2], target.count);
    return record;
}

// Builds the position, field of view, roll and target tracks. The camera's rotation has no track
// of its own: without a look-at node it reaches the file through the computed target and roll.
ThreeDsCameraMotion* ThreeDsFileWriter::ExportCameraMotion(ZevNode* node)
{
    ZevCamera* camera = node ? node->GetCamera() : nullptr;
    if (!camera)
        return nullptr;
    const uint32_t t = FrameCount(node);
    ThreeDsSampledCurves curves(mAnimLayer, mAnimationFlag, mSpareFixedCurves);
    KFCurve* translation[3];
    KFCurve* rotation[3];
    curves.Vector(node->LclTranslation, translation);
    curves.Vector(node->LclRotation, rotation);

    double fieldOfView;
    // The track holds a horizontal angle, and the aperture mode decides where it comes from. Modes
    // 0 and 1 read it from a property and mode 3 derives it from the focal length. Any other mode
    // takes the stored angle as vertical and converts it.
    switch (camera->GetApertureMode()) {
    case 1:
        fieldOfView = camera->FieldOfView.Get();
        break;
    case 0:
        fieldOfView = camera->FieldOfViewX.Get();
        break;
    case 3:
        fieldOfView = camera->ComputeFieldOfView(camera->FocalLength.Get());
        break;
    default:
        fieldOfView = ThreeDsHorizontalFieldOfView(camera, camera->FieldOfView.Get());
        break;
    }
    KFCurve* fov = nullptr;
    ZevAnimCurve* fovCurve =
        mAnimationFlag && mAnimLayer ? camera->FieldOfView.GetCurve(mAnimLayer, nullptr, nullptr, false) : nullptr;
    if (fovCurve && fovCurve->GetKFCurve() && fovCurve->GetKFCurve()->KeyGetCount() > 0) {
        // The vertical angle of the scene's curve, as horizontal, per frame.
        fov = curves.Empty();
        // If the curve could not be made, the loop does not run and the null check further down
        // ends the export.
        for (uint32_t i = 0; fov && i < t; ++i) {
            const ZevTime time = ThreeDsFrameTime(i);
            fov->KeySetTCB(int(i), time,
                           float(ThreeDsHorizontalFieldOfView(camera, fovCurve->GetKFCurve()->Evaluate(time))), 0.0f,
                           0.0f, 0.0f);
        }
    } else {
        fov = curves.Fixed(fieldOfView);
    }
    KFCurve* roll = curves.Channel(camera->Roll, nullptr, camera->Roll.Get());
    ZevNode* lookAt = node->GetTarget();
    // The camera looks along its own positive X axis, unlike the spotlight, so the offset differs.
    // Its roll curve goes in as the source and comes back combined with the roll taken from the
    // rotation.
    ThreeDsTargetCurves target =
        lookAt ? ThreeDsLookAtTarget(curves, lookAt, FrameCount(lookAt))
               : ThreeDsComputedTarget(curves, translation, rotation, ZevVector4(10.0, 0.0, 0.0), t, roll);
    // With a look-at node the camera's own roll is used as it is. Otherwise the combined curve
    // replaces it, and a failed computation leaves null here, which the check below catches.
    if (!lookAt)
        roll = target.roll;
    for (KFCurve* curve : {translation[0], rotation[0], fov, roll, target.curves[0]}) {
        if (!curve)
            return nullptr;
    }
    ThreeDsCameraMotion* record = nullptr;
    // The target track has its own count, because a look-at node may be animated for longer or
    // shorter than the camera.
    ThreeDsInitCameraMotion(&record, t, t, t, target.count);
    if (!record || !record->position.keys || !record->fieldOfView.keys || !record->roll.keys ||
        !record->targetPosition.keys)
        return record;
    NameRecord(node, record->name, record->parent, false);
    if (lookAt)
        ThreeDsListName(lookAt, record->targetParent);
    else
        std::memcpy(record->targetParent, record->parent, 21);
    SamplePositionTrack(record->position.keys, record->position.values, translation[0], translation[1],
                        translation[2], t);
    SampleFloatTrack(record->fieldOfView.keys, record->fieldOfView.values, fov, t);
    SampleFloatTrack(record->roll.keys, record->roll.values, roll, t);
    SamplePositionTrack(record->targetPosition.keys, record->targetPosition.values, target.curves[0],
                        target.curves[1], target.curves[2], target.count);
    return record;
}
