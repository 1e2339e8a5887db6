/*
 * Derives a left and a right eye from one centre camera: where each stands, how it is turned and
 * how far its film is shifted. The stereo mode selects which of separation, toe-in and zero
 * parallax take part, both in the local matrices and in the film offsets. Global matrices place
 * the local ones under the camera's node. Matrices and offsets are returned to the caller and not
 * written to the eye cameras; just the shared lens, film and clip properties are connected to
 * them, once both references are set.
 */
#include "scene/model/zev_camera_stereo.h"
#include "scene/core/zev_angle_units.h"

#include "scene/core/zev_property_flags.h"
#include "scene/model/zev_class_property.h"
#include "scene/model/zev_node.h"

#include <cmath>

namespace {

using Type = ZevBuiltInDataType;

const char* const kStereoModes[] = {"None", "Converged", "Off-axis", "Parallel"};

ZevCamera* CameraOf(const ZevProperty& property)
{
    // The cast relies on the class id handed to the lookup.
    return static_cast<ZevCamera*>(ZevGetReferencedObject(property, ZevCamera::ClassId));
}

// Emptying the reference is what a null camera asks for.
bool SetCamera(ZevProperty& property, ZevCamera* camera)
{
    bool refused = false;
    const bool linked = ZevSetReferencedObject(property, camera, &refused);
    // A null camera links nothing, so it counts as success unless the change was refused; a real
    // camera must have been linked.
    return linked || (!refused && camera == nullptr);
}

} // namespace

void ZevCameraStereo::ConstructProperties(bool forceSet)
{
    ZevCamera::ConstructProperties(forceSet);
    Stereo = ZevInitClassProperty(*this, Type::Enum, "Stereo", forceSet, 0);
    // The count is written by hand and must follow the length of kStereoModes.
    ZevAddEnumValues(Stereo, kStereoModes, 4);
    InteraxialSeparation =
        ZevInitClassProperty(*this, Type::Number, "InteraxialSeparation", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    ZeroParallax = ZevInitClassProperty(*this, Type::Number, "ZeroParallax", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    ToeInAdjust = ZevInitClassProperty(*this, Type::Number, "ToeInAdjust", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    FilmOffsetRightCam = ZevInitClassProperty(*this, Type::Number, "FilmOffsetRightCam", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    FilmOffsetLeftCam = ZevInitClassProperty(*this, Type::Number, "FilmOffsetLeftCam", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    RightCamera = ZevInitClassReferenceProperty(*this, "RightCamera", forceSet);
    LeftCamera = ZevInitClassReferenceProperty(*this, "LeftCamera", forceSet);
    PrecompFileName = ZevInitClassProperty(*this, Type::KString, "PrecompFileName", forceSet, ZevString(""));
    RelativePrecompFileName =
        ZevInitClassProperty(*this, Type::KString, "RelativePrecompFileName", forceSet, ZevString(""));
}

ZevStringList ZevCameraStereo::GetTypeFlags() const
{
    ZevStringList flags;
    flags.Add("CameraStereo");
    return flags;
}

void ZevCameraStereo::Reset() { RestorePropertyDefaults(); }

ZevCamera* ZevCameraStereo::GetLeftCamera() const { return CameraOf(LeftCamera); }

ZevCamera* ZevCameraStereo::GetRightCamera() const { return CameraOf(RightCamera); }

bool ZevCameraStereo::SetLeftCamera(ZevCamera* camera) { return SetCamera(LeftCamera, camera); }

bool ZevCameraStereo::SetRightCamera(ZevCamera* camera) { return SetCamera(RightCamera, camera); }

// side: -1 left, +1 right.
ZevAffineMatrix ZevCameraStereo::EyeLocalMatrix(double side) const
{
    ZevVector4 t(0.0, 0.0, 0.0, 1.0);
    ZevVector4 r(0.0, 0.0, 0.0, 1.0);
    const ZevVector4 s(1.0, 1.0, 1.0, 1.0);
    const int mode = Stereo.Get();
    const double separation = InteraxialSeparation.Get();
    // Half the separation to either side: 6 puts the left eye at x = -3 and the right at 3.
    // Parallel mode adds nothing more.
    if (mode != eNone)
        t[0] = separation * 0.5 * side;
    if (mode == eOffAxis)
        r[1] = ToeInAdjust.Get() * side;
    if (mode == eConverged) {
        const double parallax = ZeroParallax.Get();
        // The angle whose tangent is half the separation over the parallax distance: 6 and 30 give
        // atan(0.1), about 5.71 degrees, negative for the left eye. A zero parallax adds no
        // convergence instead of dividing by zero.
        const double convergence = parallax != 0.0 ? std::atan(separation / (parallax * 2.0)) * kZevDegreesPerRadian : 0.0;
        r[1] = (ToeInAdjust.Get() + convergence) * side;
    }
    return ZevAffineMatrix(t, r, s);
}

ZevAffineMatrix ZevCameraStereo::GetLeftCameraLocalMatrix() const { return EyeLocalMatrix(-1.0); }

ZevAffineMatrix ZevCameraStereo::GetRightCameraLocalMatrix() const { return EyeLocalMatrix(1.0); }

ZevAffineMatrix ZevCameraStereo::EyeGlobalMatrix(double side) const
{
    ZevNode* node = GetNode();
    // Without a node there is no place to start from, and the eye's local offset is dropped too.
    if (!node)
        return ZevAffineMatrix();
    // The node is evaluated at time 0. The eye matrix stands on the right, so its offset and turn
    // act in the node's own space.
    return node->EvaluateGlobalTransform(ZevTime(0), ZevNode::kSourcePivot, false, false) * EyeLocalMatrix(side);
}

ZevAffineMatrix ZevCameraStereo::GetLeftCameraGlobalMatrix() const { return EyeGlobalMatrix(-1.0); }

ZevAffineMatrix ZevCameraStereo::GetRightCameraGlobalMatrix() const { return EyeGlobalMatrix(1.0); }

// side: +1 left, -1 right (the off-axis term shifts the eyes apart).
double ZevCameraStereo::EyeFilmOffsetX(const ZevCamera* eye, double ownOffset, double side) const
{
    if (!eye)
        return 0.0;
    // The eye's own offset survives just for a mode the switch does not list.
    double value = eye->FilmOffsetX.Get();
    switch (Stereo.Get()) {
    case eNone:
    case eParallel:
        value = 0.0;
        break;
    case eConverged:
        value = ownOffset;
        break;
    case eOffAxis: {
        const double parallax = ZeroParallax.Get();
        // Focal length is in millimetres and film offsets are in inches; 50.8 is 2 * 25.4, which
        // halves the separation and converts. A focal length of 50.8, separation 6 and parallax 30
        // give 0.2 inch, added for the left eye and subtracted for the right. Separation and
        // parallax must share a unit, as their ratio is what counts.
        const double shift = parallax != 0.0 ? FocalLength.Get() * InteraxialSeparation.Get() / (parallax * 50.8) : 0.0;
        value = ownOffset + shift * side;
        break;
    }
    default:
        break;
    }
    return value;
}

double ZevCameraStereo::ComputeLeftFilmOffsetX() const
{
    return EyeFilmOffsetX(GetLeftCamera(), FilmOffsetLeftCam.Get(), 1.0);
}

double ZevCameraStereo::ComputeRightFilmOffsetX() const
{
    return EyeFilmOffsetX(GetRightCamera(), FilmOffsetRightCam.Get(), -1.0);
}

bool ZevCameraStereo::ConnectProperties()
{
    ZevCamera* left = GetLeftCamera();
    ZevCamera* right = GetRightCamera();
    // Checked before connecting anything, so one missing eye never leaves the other connected
    // alone.
    if (!left || !right)
        return false;
    for (ZevCamera* eye : {left, right}) {
        // The eye's property takes this camera's as its source. FilmOffsetX is not connected,
        // because the two eyes need different values.
        eye->FocalLength.ConnectSrcProperty(FocalLength);
        eye->FarPlane.ConnectSrcProperty(FarPlane);
        eye->NearPlane.ConnectSrcProperty(NearPlane);
        eye->FilmWidth.ConnectSrcProperty(FilmWidth);
        eye->FilmHeight.ConnectSrcProperty(FilmHeight);
        eye->FilmSqueezeRatio.ConnectSrcProperty(FilmSqueezeRatio);
    }
    return true;
}
