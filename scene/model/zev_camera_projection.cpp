// Camera projections from the film back, lens and clip planes, and the
// view tests built on them.

#include "scene/core/zev_affine_matrix.h"
#include "scene/model/zev_camera.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kInchToCentimetre = 2.54;

// Shared by every camera and thread; built once, never written.
const ZevMatrix& IdentityProjection()
{
    static const ZevMatrix identity;
    return identity;
}

ZevMatrix PerspectiveMatrix(double width, double height, double filmWidthCm, double focalLength, double nearPlane,
                            double farPlane, bool heightDrivesAngle)
{
    ZevMatrix projection;
    const double aspect = width / height;
    // Pixels per centimetre of film times the focal length in centimetres, doubled: twice the
    // focal length in pixels. With 1920 by 1080 pixels, 2 cm of film and 50 mm this is 9600, so
    // the height gives a half-angle tangent of 0.1125, a y scale of 8.89 and an x scale of 5.
    const double filmPixels = (width / filmWidthCm) * (focalLength * 0.1) * 2.0;
    const double spanned = heightDrivesAngle ? height : width;
    // The doubling and halving cancel, so this equals spanned / filmPixels.
    const double halfTangent = std::tan(std::atan(spanned / filmPixels) * 2.0 * 0.5);
    projection[0][0] = (1.0 / halfTangent) / aspect;
    projection[1][1] = 1.0 / halfTangent;
    projection[2][2] = (farPlane + nearPlane) / (nearPlane - farPlane);
    projection[2][3] = -1.0;
    projection[3][2] = 2.0 * farPlane * nearPlane / (nearPlane - farPlane);
    return projection;
}

ZevMatrix OrthographicMatrix(double width, double height, double zoom, double nearPlane, double farPlane)
{
    ZevMatrix projection;
    projection[0][0] = 2.0 / (zoom * width);
    projection[1][1] = 2.0 / (zoom * height);
    // Depth runs from 0 at the near plane to 1 at the far plane: with planes at 10 and 110, z =
    // -10 gives 0.1 - 0.1 = 0.
    projection[2][2] = 1.0 / (nearPlane - farPlane);
    projection[3][2] = nearPlane / (nearPlane - farPlane);
    return projection;
}

} // namespace

ZevMatrix ZevCamera::ComputeProjectionMatrix(int width, int height, bool heightDrivesAngle)
{
    const double filmWidth = FilmWidth.Get();
    const double filmHeight = FilmHeight.Get();
    const double nearPlane = NearPlane.Get();
    const double farPlane = FarPlane.Get();
    // The negated comparisons also turn away NaN, which a plain <= 0 test would let through.
    if (width <= 0 || height <= 0 || !(filmWidth > 0.0) || !(filmHeight > 0.0) || !(nearPlane > 0.0) ||
        farPlane < nearPlane)
        return ZevMatrix();

    const double filmWidthCm = filmWidth * kInchToCentimetre;
    const double filmHeightCm = filmHeight * kInchToCentimetre;
    const int type = ProjectionType.Get();
    ZevMatrix projection;
    if (type == 0) {
        const double focalLength = FocalLength.Get();
        if (!(focalLength > 0.0))
            return ZevMatrix();
        projection = PerspectiveMatrix(width, height, filmWidthCm, focalLength, nearPlane, farPlane,
                                       heightDrivesAngle);
    } else if (type == 1) {
        projection = OrthographicMatrix(width, height, OrthoZoom.Get(), nearPlane, farPlane);
    } else {
        // Other types keep the identity and get no film offset.
        return projection;
    }

    // An offset on either axis shifts the image.
    double offsetX = FilmOffsetX.Get() * kInchToCentimetre;
    double offsetY = FilmOffsetY.Get() * kInchToCentimetre;
    if (offsetX != 0.0 || offsetY != 0.0) {
        if (type == 1) {
            offsetX *= OrthoZoom.Get();
            offsetY *= OrthoZoom.Get();
        }
        ZevAffineMatrix shift;
        // An offset becomes a share of the film, times 2 because the image spans -1..1: in
        // perspective, 0.1 inch on a 1 inch film gives -0.2. Multiplying from the left applies the
        // shift after the projection.
        shift.SetTranslationOnly(ZevVector4(-(offsetX / filmWidthCm * 2.0), -(offsetY / filmHeightCm * 2.0), 0.0));
        projection = ZevMatrix(shift) * projection;
    }
    return projection;
}

ZevMatrix ZevCamera::ComputeViewProjectionMatrix(int width, int height, const ZevMatrix& view)
{
    const ZevMatrix projection = ComputeProjectionMatrix(width, height, true);
    // The identity marks unusable input and is passed on unturned, so a caller can test for it
    // here too.
    if (projection == IdentityProjection())
        return IdentityProjection();
    ZevAffineMatrix turn;
    // The projection looks down -z while camera space has its depth on x; a quarter turn about y
    // takes +x to -z.
    turn.SetRotation(ZevVector4(0.0, 90.0, 0.0));
    return (projection * ZevMatrix(turn)) * view;
}

bool ZevCamera::IsPointInView(const ZevMatrix& screen, const ZevMatrix& camera, const ZevVector4& point)
{
    const ZevVector4 inCamera = camera.MultNormalize(point);
    // Depth needs its own test because a point behind the camera can still divide into the -1..1
    // square.
    if (inCamera[0] < NearPlane.Get() || inCamera[0] > FarPlane.Get())
        return false;
    const ZevVector4 onScreen = screen.MultNormalize(point);
    return onScreen[0] >= -1.0 && onScreen[0] <= 1.0 && onScreen[1] >= -1.0 && onScreen[1] <= 1.0;
}

bool ZevCamera::IsBoundingBoxInView(const ZevMatrix& screen, const ZevMatrix& camera, const ZevVector4 corners[8])
{
    const double nearPlane = NearPlane.Get();
    const double farPlane = FarPlane.Get();
    // A flag turns true once some corner is on the inner side of its limit, so one left false
    // means all eight are outside it. Corners at x = -3 and x = 3 pass both side limits although
    // neither is on screen.
    bool beforeFar = false;
    bool beyondNear = false;
    for (int i = 0; i < 8; ++i) {
        const double distance = camera.MultNormalize(corners[i])[0];
        beyondNear |= distance >= nearPlane;
        beforeFar |= distance <= farPlane;
    }
    if (!beyondNear || !beforeFar)
        return false;

    bool rightOfLeft = false;
    bool leftOfRight = false;
    bool belowTop = false;
    bool aboveBottom = false;
    for (int i = 0; i < 8; ++i) {
        const ZevVector4 onScreen = screen.MultNormalize(corners[i]);
        rightOfLeft |= onScreen[0] > -1.0;
        leftOfRight |= onScreen[0] < 1.0;
        belowTop |= onScreen[1] < 1.0;
        aboveBottom |= onScreen[1] > -1.0;
    }
    return rightOfLeft && leftOfRight && belowTop && aboveBottom;
}

ZevVector4 ZevCamera::RemoveProjection(const ZevVector4& a, const ZevVector4& b)
{
    const double length = b.DotProduct(b);
    if (length == 0.0)
        return a;
    // Dividing by the squared length lets b have any length: a (3, 4, 0) and b (2, 0, 0) give 6 /
    // 4 = 1.5, and (0, 4, 0) remains.
    return a - b * (a.DotProduct(b) / length);
}

double ZevCamera::DivideByImageAspect(unsigned int width, unsigned int height, double value)
{
    // A zero size counts as 1, so nothing divides by zero. For 1920 by 1080, a value of 90 becomes
    // 50.625.
    const double w = std::max(width, 1u);
    const double h = std::max(height, 1u);
    return value / (w / h);
}
