// The camera manipulator's properties, its access to the camera and its
// nodes, and attaching and detaching cameras. Gestures and updates live in
// zev_camera_manipulator_gestures.cpp, framing in zev_camera_framing.cpp.

#include "scene/processing/zev_camera_manipulator.h"

#include "scene/animation/zev_anim_curve_node.h"
#include "scene/core/zev_connect_event.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_class_property.h"
#include "scene/model/zev_node.h"
#include "scene/processing/zev_camera_manipulator_math.h"

namespace {

// A missing node yields the default vector, so callers need no check of their own.
ZevVector4 NodeTranslation(const ZevNode* node)
{
    return node ? ZevToVector4(node->LclTranslation.Get(), 1.0) : ZevVector4();
}

// The property, and the channels of its curve node in the current layer.
void SetTripleAndChannels(ZevTypedProperty<ZevDouble3>& property, const ZevVector4& value)
{
    property.Set(ZevToDouble3(value));
    // An existing curve node keeps its own channel values, which would still hold the old triple
    // if only the property were set.
    if (ZevAnimCurveNode* curves = property.GetCurveNode(false)) {
        for (int channel = 0; channel < 3; ++channel)
            curves->SetChannelValue(channel, value[channel]);
    }
}

ZevAffineMatrix RotationOf(const ZevDouble3& angles)
{
    ZevAffineMatrix rotation;
    rotation.SetRotationOnly(ZevToVector4(angles));
    return rotation;
}

} // namespace

void ZevCameraManipulator::ConstructProperties(bool force)
{
    using Type = ZevBuiltInDataType;
    ZevObject::ConstructProperties(force);
    Camera = ZevInitClassReferenceProperty(*this, "Camera", force);
    // Both sizes start at zero and FocusOnScreenPoint passes them on as they are, so they need
    // setting before it is used.
    ViewportWidth = ZevInitClassProperty(*this, Type::Float, "ViewportWidth", force, 0.0f);
    ViewportHeight = ZevInitClassProperty(*this, Type::Float, "ViewportHeight", force, 0.0f);
    Smooth = ZevInitClassProperty(*this, Type::Bool, "Smooth", force, true);
    SmoothSpeed = ZevInitClassProperty(*this, Type::Number, "SmoothSpeed", force, 10.0);
    InvertX = ZevInitClassProperty(*this, Type::Bool, "InvertX", force, false);
    InvertY = ZevInitClassProperty(*this, Type::Bool, "InvertY", force, false);
    Restore = ZevInitClassProperty(*this, Type::Bool, "Restore", force, false);
}

void ZevCameraManipulator::Construct(const ZevObject* cloneSource)
{
    ZevObject::Construct(cloneSource);
    SetObjectFlags(eZevObjectSavable, false);
    Resync();
}

void ZevCameraManipulator::Destruct(bool recursive)
{
    // The camera is reached through the Camera property, so this must come before the base class
    // tears the object down.
    if (Restore.Get())
        RestoreSavedState();
    ZevObject::Destruct(recursive);
}

bool ZevCameraManipulator::ConnectNotify(const ZevConnectEvent& event)
{
    const bool cameraRequest = event.type == eZevConnectRequest && event.direction == eZevConnectEventSrc &&
                               event.destination && event.source && *event.destination == Camera;
    // Covers connections made directly on the property, which bypass the test in SetCamera.
    // Returning false at the request stage turns the connection down.
    if (cameraRequest) {
        ZevObject* source = event.source->GetZevObject();
        if (ZevIsOf(source, ZevCamera::ClassId)) {
            ZevCamera* camera = static_cast<ZevCamera*>(source);
            if (camera->Roll.IsAnimated() || IsNodeChainAnimated(camera->GetNode(0)))
                return false;
        }
    }
    return ZevObject::ConnectNotify(event);
}

bool ZevCameraManipulator::PropertyNotify(int type, ZevProperty& property)
{
    if (property == Camera) {
        // The request arrives while the old camera is still connected, the last moment at which
        // its state can be put back.
        if (type == eZevPropertySetRequest && Restore.Get()) {
            RestoreSavedState();
        } else if (type == eZevPropertySet) {
            // The state is saved before AimAtInterest turns the camera; the other order would
            // record the turned rotation as the original one.
            SaveState();
            AimAtInterest();
            Resync();
        }
    }
    return ZevObject::PropertyNotify(type, property);
}

bool ZevCameraManipulator::SetCamera(ZevCamera* camera)
{
    // Refused before anything changes, so the old camera stays attached.
    if (camera && (camera->Roll.IsAnimated() || IsNodeChainAnimated(camera->GetNode(0))))
        return false;
    if (camera)
        return ZevSetReferencedObject(Camera, camera);
    // Detaching raises the same two notifications as setting a camera: the request lets
    // PropertyNotify restore the old camera before it is disconnected, and the closing one makes
    // SaveState drop the saved state.
    if (!Camera.NotifySetRequest())
        return false;
    const bool detached = Camera.DisconnectAllSrcObject();
    Camera.NotifySet();
    return detached;
}

void ZevCameraManipulator::SaveState()
{
    // Without a camera the getters give default vectors, and the flag keeps RestoreSavedState from
    // using them. ComputeFitPosition also reads the saved position and interest, for the direction
    // of a camera without perspective.
    mHasSavedState = GetCamera() != nullptr;
    mSavedPosition = GetCameraPosition();
    mSavedRotation = GetCameraRotation();
    mSavedInterest = GetInterestPosition();
}

void ZevCameraManipulator::RestoreSavedState()
{
    if (!mHasSavedState || !GetCamera())
        return;
    SetCameraPosition(mSavedPosition);
    SetCameraRotation(mSavedRotation);
    SetInterestPosition(mSavedInterest);
}

// ---- the camera and its nodes

ZevCamera* ZevCameraManipulator::GetCamera() const
{
    return static_cast<ZevCamera*>(ZevGetReferencedObject(Camera, ZevCamera::ClassId));
}

ZevNode* ZevCameraManipulator::GetCameraNode() const
{
    const ZevCamera* camera = GetCamera();
    // Only the first node is steered, even if the camera is attached to several.
    return camera ? camera->GetNode(0) : nullptr;
}

ZevNode* ZevCameraManipulator::GetTargetNode() const
{
    const ZevNode* node = GetCameraNode();
    return node ? node->GetTarget() : nullptr;
}

ZevNode* ZevCameraManipulator::GetUpTargetNode() const
{
    const ZevNode* node = GetCameraNode();
    return node ? node->GetTargetUp() : nullptr;
}

int ZevCameraManipulator::ProjectionType() const
{
    const ZevCamera* camera = GetCamera();
    // Falls back to 0, the value ComputeFitPosition takes for perspective.
    return camera ? camera->ProjectionType.Get() : 0;
}

ZevVector4 ZevCameraManipulator::GetCameraPosition() const { return NodeTranslation(GetCameraNode()); }

ZevVector4 ZevCameraManipulator::GetCameraRotation() const
{
    const ZevNode* node = GetCameraNode();
    return node ? ZevToVector4(node->LclRotation.Get(), 1.0) : ZevVector4();
}

ZevVector4 ZevCameraManipulator::GetInterestPosition() const
{
    // A target node takes precedence over the camera's own interest. SetInterestPosition chooses
    // in the same order, so a value written is read back from the same place.
    if (const ZevNode* target = GetTargetNode())
        return NodeTranslation(target);
    const ZevCamera* camera = GetCamera();
    return camera ? ZevToVector4(camera->InterestPosition.Get(), 1.0) : ZevVector4();
}

ZevVector4 ZevCameraManipulator::GetUpTargetPosition() const { return NodeTranslation(GetUpTargetNode()); }

void ZevCameraManipulator::SetCameraPosition(const ZevVector4& position)
{
    if (ZevNode* node = GetCameraNode())
        SetTripleAndChannels(node->LclTranslation, position);
}

void ZevCameraManipulator::SetCameraRotation(const ZevVector4& rotation)
{
    if (ZevNode* node = GetCameraNode())
        SetTripleAndChannels(node->LclRotation, rotation);
}

void ZevCameraManipulator::SetInterestPosition(const ZevVector4& position)
{
    if (ZevNode* target = GetTargetNode())
        SetTripleAndChannels(target->LclTranslation, position);
    else if (ZevCamera* camera = GetCamera())
        camera->InterestPosition.Set(ZevToDouble3(position));
}

void ZevCameraManipulator::SetUpTargetPosition(const ZevVector4& position)
{
    if (ZevNode* upTarget = GetUpTargetNode())
        SetTripleAndChannels(upTarget->LclTranslation, position);
}

// ---- rotations

ZevAffineMatrix ZevCameraManipulator::ComputeRotationMatrix() const
{
    const ZevNode* node = GetCameraNode();
    if (!node)
        return ZevAffineMatrix();
    return RotationOf(node->LclRotation.Get()) * RotationOf(node->PostRotation.Get());
}

void ZevCameraManipulator::ApplyRotationMatrix(const ZevAffineMatrix& rotation)
{
    const ZevNode* node = GetCameraNode();
    if (!node)
        return;
    // Undoes the product in ComputeRotationMatrix. For a wanted rotation R and post-rotation P the
    // node stores R times the inverse of P, and multiplying by P again gives R. Changing the order
    // in one method means changing it in the other.
    const ZevAffineMatrix local = rotation * RotationOf(node->PostRotation.Get()).Inverse();
    SetCameraRotation(local.GetRotationOnly());
}

// Builds three perpendicular unit axes from the line of sight and returns the distance. Position
// (0,0,10), interest at the origin and up (0,1,0) give a = (0,0,1), c = (-1,0,0), b = (0,1,0) and
// 10. upHint must not run parallel to the line of sight, since the cross product would then be
// zero.
double ZevCameraManipulator::ComputeLookAxes(ZevVector4& a, ZevVector4& b, ZevVector4& c, const ZevVector4& position,
                                             const ZevVector4& interest, const ZevVector4& upHint)
{
    a = position - interest;
    // Measured before a is normalized, after which the length is lost.
    const double distance = ZevLength3(a);
    if (ZevCameraDirectionIsZero(a))
        a = ZevVector4(1.0, 0.0, 0.0, 0.0);
    else
        a.Normalize();
    const ZevVector4 up = ZevCameraDirectionIsZero(upHint) ? ZevVector4(0.0, 1.0, 0.0, 0.0) : upHint;
    c = a.CrossProduct(up);
    c.Normalize();
    b = c.CrossProduct(a);
    b.Normalize();
    return distance;
}

double ZevCameraManipulator::ComputeLookMatrix(ZevAffineMatrix& matrix, const ZevVector4& position,
                                               const ZevVector4& interest, const ZevVector4& upHint)
{
    ZevVector4 a, b, c;
    const double distance = ComputeLookAxes(a, b, c, position, interest, upHint);
    // The axes become rows over an identity matrix, so the result is a rotation without
    // translation.
    matrix.SetIdentity();
    matrix.SetRow(0, ZevVector4(a[0], a[1], a[2], 0.0));
    matrix.SetRow(1, ZevVector4(b[0], b[1], b[2], 0.0));
    matrix.SetRow(2, ZevVector4(c[0], c[1], c[2], 0.0));
    return distance;
}

void ZevCameraManipulator::AimAtInterest()
{
    const ZevCamera* camera = GetCamera();
    if (!camera || !GetCameraNode())
        return;
    ZevAffineMatrix look;
    // Turns the camera where it stands; neither position nor interest is written.
    ComputeLookMatrix(look, GetCameraPosition(), GetInterestPosition(), ZevToVector4(camera->UpVector.Get(), 1.0));
    ApplyRotationMatrix(look);
}

// Parents count as well, because an animated ancestor moves the camera even when its own node has
// no curves. A null node counts as not animated, so a camera without a node is accepted.
bool ZevCameraManipulator::IsNodeChainAnimated(ZevNode* node)
{
    for (const ZevNode* current = node; current; current = current->GetParent()) {
        if (current->LclTranslation.IsAnimated() || current->LclRotation.IsAnimated() ||
            current->LclScaling.IsAnimated())
            return true;
    }
    return false;
}
