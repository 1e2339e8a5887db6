#pragma once

// A camera: the image it produces (output format, aspect, pixel ratio), its
// film back, lens, clip planes, projection and viewer options. The
// operations here keep those properties consistent with each other.

#include "scene/core/zev_matrix.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_time.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_vector.h"
#include "scene/model/zev_node_attribute.h"

class ZevTexture;

class ZevCamera : public ZevRegisteredClass<ZevCamera, ZevNodeAttribute> {
public:
    // "ApertureMode" values.
    enum ApertureMode { eHorizAndVert, eHorizontal, eVertical, eFocalLength };
    // "AspectRatioMode" values.
    enum AspectRatioMode { eWindowSize, eFixedRatio, eFixedResolution, eFixedWidth, eFixedHeight };

    using ZevRegisteredClass::ZevRegisteredClass;

    ZevObject& Copy(const ZevObject& other) override;
    void ConstructProperties(bool forceSet) override;
    ZevStringList GetTypeFlags() const override;
    int GetAttributeType() const override { return eCamera; }

    // Every property but the references back to its class default.
    virtual void Reset();

    // ---- output format and aspect
    void SetFormat(int format);
    int GetFormat() const { return CameraFormat.Get(); }
    void SetAspect(int mode, double width, double height);
    int GetAspectRatioMode() const { return AspectRatioMode.Get(); }
    // Clamped to the property's limits; a change makes the format custom.
    void SetPixelRatio(double ratio);
    double GetPixelRatio() const { return PixelAspectRatio.Get(); }

    // ---- film back (inches) and lens (millimetres, degrees)
    void SetApertureFormat(int format);
    int GetApertureFormat() const { return FilmFormatIndex.Get(); }
    void SetApertureMode(int mode) { ApertureMode.Set(mode); }
    int GetApertureMode() const { return ApertureMode.Get(); }
    void SetApertureWidth(double width);
    double GetApertureWidth() const { return FilmWidth.Get(); }
    void SetApertureHeight(double height);
    double GetApertureHeight() const { return FilmHeight.Get(); }
    void SetSqueezeRatio(double ratio);
    double GetSqueezeRatio() const { return FilmSqueezeRatio.Get(); }
    // The aperture is the film height in vertical mode, else the film
    // width times the squeeze ratio; 0 gives 0.
    double ComputeFieldOfView(double focalLength) const;
    double ComputeFocalLength(double angle) const;

    // ---- clip planes: the near plane never ends beyond the far plane
    void SetNearPlane(double distance);
    double GetNearPlane() const { return NearPlane.Get(); }
    void SetFarPlane(double distance);
    double GetFarPlane() const { return FarPlane.Get(); }

    // ---- image strings: null or "" empties; an empty one reads null
    void SetBackgroundMediaName(const char* name) { mBackgroundMediaName = name ? name : ""; }
    const char* GetBackgroundMediaName() const { return TextOrNull(mBackgroundMediaName); }
    void SetBackgroundFileName(const char* name) { mBackgroundFileName = name ? name : ""; }
    const char* GetBackgroundFileName() const { return TextOrNull(mBackgroundFileName); }
    void SetForegroundMediaName(const char* name) { mForegroundMediaName = name ? name : ""; }
    const char* GetForegroundMediaName() const { return TextOrNull(mForegroundMediaName); }
    void SetForegroundFileName(const char* name) { mForegroundFileName = name ? name : ""; }
    const char* GetForegroundFileName() const { return TextOrNull(mForegroundFileName); }

    // ---- plate and frustum options
    void SetBackgroundAlphaTreshold(double value) { BackgroundAlphaTreshold.Set(value); }
    double GetBackgroundAlphaTreshold() const { return BackgroundAlphaTreshold.Get(); }
    void SetBackPlateFitImage(bool value) { BackPlateFitImage.Set(value); }
    bool GetBackPlateFitImage() const { return BackPlateFitImage.Get(); }
    void SetBackPlateCrop(bool value) { BackPlateCrop.Set(value); }
    bool GetBackPlateCrop() const { return BackPlateCrop.Get(); }
    void SetBackPlateCenter(bool value) { BackPlateCenter.Set(value); }
    bool GetBackPlateCenter() const { return BackPlateCenter.Get(); }
    void SetBackPlateKeepRatio(bool value) { BackPlateKeepRatio.Set(value); }
    bool GetBackPlateKeepRatio() const { return BackPlateKeepRatio.Get(); }
    void SetShowFrontplate(bool value) { ShowFrontplate.Set(value); }
    bool GetShowFrontplate() const { return ShowFrontplate.Get(); }
    void SetFrontPlateFitImage(bool value) { FrontPlateFitImage.Set(value); }
    bool GetFrontPlateFitImage() const { return FrontPlateFitImage.Get(); }
    void SetFrontPlateCrop(bool value) { FrontPlateCrop.Set(value); }
    bool GetFrontPlateCrop() const { return FrontPlateCrop.Get(); }
    void SetFrontPlateCenter(bool value) { FrontPlateCenter.Set(value); }
    bool GetFrontPlateCenter() const { return FrontPlateCenter.Get(); }
    void SetFrontPlateKeepRatio(bool value) { FrontPlateKeepRatio.Set(value); }
    bool GetFrontPlateKeepRatio() const { return FrontPlateKeepRatio.Get(); }
    void SetForegroundOpacity(double value) { ForegroundOpacity.Set(value); }
    double GetForegroundOpacity() const { return ForegroundOpacity.Get(); }
    void SetBackPlaneDistanceMode(int mode) { BackPlaneDistanceMode.Set(mode); }
    int GetBackPlaneDistanceMode() const { return BackPlaneDistanceMode.Get(); }
    void SetFrontPlaneDistance(double distance) { FrontPlaneDistance.Set(distance); }
    double GetFrontPlaneDistance() const { return FrontPlaneDistance.Get(); }
    void SetFrontPlaneDistanceMode(int mode) { FrontPlaneDistanceMode.Set(mode); }
    int GetFrontPlaneDistanceMode() const { return FrontPlaneDistanceMode.Get(); }
    void SetViewFrustumFrontPlaneMode(int mode) { ViewFrustumFrontPlaneMode.Set(mode); }
    int GetViewFrustumFrontPlaneMode() const { return ViewFrustumFrontPlaneMode.Get(); }
    void SetViewFrustumBackPlaneMode(int mode) { ViewFrustumBackPlaneMode.Set(mode); }
    int GetViewFrustumBackPlaneMode() const { return ViewFrustumBackPlaneMode.Get(); }
    void SetViewCameraToLookAt(bool value) { ViewCameraToLookAt.Set(value); }
    bool GetViewCameraToLookAt() const { return ViewCameraToLookAt.Get(); }
    void SetViewFrustumNearFarPlane(bool value) { ViewFrustumNearFarPlane.Set(value); }
    bool GetViewFrustumNearFarPlane() const { return ViewFrustumNearFarPlane.Get(); }

    // ---- foreground texture (a reference property)
    bool SetForegroundTexture(ZevTexture* texture);
    ZevTexture* GetForegroundTexture() const;

    // ---- evaluation at a time, through the node holding the camera (the
    // first one) when there is one, else from the camera's own properties
    ZevVector4 EvaluatePosition(const ZevTime& time = ZevTime(ZevTime::kInfinite));
    ZevVector4 EvaluateLookAtPosition(const ZevTime& time = ZevTime(ZevTime::kInfinite));
    // Kept on the same side as the last one; becomes the last up vector.
    ZevVector4 EvaluateUpDirection(const ZevVector4& cameraPosition, const ZevVector4& lookAtPosition,
                                   const ZevTime& time = ZevTime(ZevTime::kInfinite));

    // ---- projection. Width and height are the image size in pixels. The
    // identity when the image, film, clip planes or focal length cannot
    // make a projection.
    ZevMatrix ComputeProjectionMatrix(int width, int height, bool heightDrivesAngle = true);
    ZevMatrix ComputeViewProjectionMatrix(int width, int height, const ZevMatrix& view);
    // Direction of the ray through the pixel (y grows downwards); updates
    // the last up vector.
    ZevVector4 ComputeScreenRayDirection(float x, float y, float width, float height,
                                         const ZevTime& time = ZevTime(ZevTime::kInfinite));
    // The camera matrix maps x to the distance along the view; the screen
    // matrix maps what is visible into the square -1..1. Clip planes and
    // the square's border count as inside.
    bool IsPointInView(const ZevMatrix& screen, const ZevMatrix& camera, const ZevVector4& point);
    // Conservative: false only when all eight corners lie beyond one limit.
    bool IsBoundingBoxInView(const ZevMatrix& screen, const ZevMatrix& camera, const ZevVector4 corners[8]);
    // The part of a at right angles to b; a itself for a zero b.
    static ZevVector4 RemoveProjection(const ZevVector4& a, const ZevVector4& b);
    static double DivideByImageAspect(unsigned int width, unsigned int height, double value);

    // The up vector the last up-direction evaluation produced.
    const ZevVector4& GetLastUpVector() const { return mLastUpVector; }
    void SetLastUpVector(const ZevVector4& up) { mLastUpVector = up; }

    // ---- properties, in creation order
    ZevTypedProperty<ZevDouble3> Position;
    ZevTypedProperty<ZevDouble3> UpVector;
    ZevTypedProperty<ZevDouble3> InterestPosition;
    ZevTypedProperty<double> Roll;
    ZevTypedProperty<double> OpticalCenterX;
    ZevTypedProperty<double> OpticalCenterY;
    ZevTypedProperty<ZevDouble3> BackgroundColor;
    ZevTypedProperty<double> TurnTable;
    ZevTypedProperty<bool> DisplayTurnTableIcon;
    ZevTypedProperty<bool> UseMotionBlur;
    ZevTypedProperty<bool> UseRealTimeMotionBlur;
    ZevTypedProperty<double> MotionBlurIntensity;
    ZevTypedProperty<int> AspectRatioMode;
    ZevTypedProperty<double> AspectWidth;
    ZevTypedProperty<double> AspectHeight;
    ZevTypedProperty<double> PixelAspectRatio;
    ZevTypedProperty<double> FilmOffsetX;
    ZevTypedProperty<double> FilmOffsetY;
    ZevTypedProperty<double> FilmWidth;
    ZevTypedProperty<double> FilmHeight;
    ZevTypedProperty<double> FilmAspectRatio;
    ZevTypedProperty<double> FilmSqueezeRatio;
    ZevTypedProperty<int> FilmFormatIndex;
    ZevTypedProperty<double> PreScale;
    ZevTypedProperty<double> FilmTranslateX;
    ZevTypedProperty<double> FilmTranslateY;
    ZevTypedProperty<double> FilmRollPivotX;
    ZevTypedProperty<double> FilmRollPivotY;
    ZevTypedProperty<double> FilmRollValue;
    ZevTypedProperty<int> FilmRollOrder;
    ZevTypedProperty<int> ApertureMode;
    ZevTypedProperty<int> GateFit;
    ZevTypedProperty<double> FieldOfView;
    ZevTypedProperty<double> FieldOfViewX;
    ZevTypedProperty<double> FieldOfViewY;
    ZevTypedProperty<double> FocalLength;
    ZevTypedProperty<int> CameraFormat;
    ZevTypedProperty<bool> UseFrameColor;
    ZevTypedProperty<ZevDouble3> FrameColor;
    ZevTypedProperty<bool> ShowName;
    ZevTypedProperty<bool> ShowInfoOnMoving;
    ZevTypedProperty<bool> ShowGrid;
    ZevTypedProperty<bool> ShowOpticalCenter;
    ZevTypedProperty<bool> ShowAzimut;
    ZevTypedProperty<bool> ShowTimeCode;
    ZevTypedProperty<bool> ShowAudio;
    ZevTypedProperty<ZevDouble3> AudioColor;
    ZevTypedProperty<double> NearPlane;
    ZevTypedProperty<double> FarPlane;
    ZevTypedProperty<bool> AutoComputeClipPanes;
    ZevTypedProperty<bool> ViewCameraToLookAt;
    ZevTypedProperty<bool> ViewFrustumNearFarPlane;
    ZevTypedProperty<int> ViewFrustumBackPlaneMode;
    ZevTypedProperty<double> BackPlaneDistance;
    ZevTypedProperty<int> BackPlaneDistanceMode;
    ZevTypedProperty<int> ViewFrustumFrontPlaneMode;
    ZevTypedProperty<double> FrontPlaneDistance;
    ZevTypedProperty<int> FrontPlaneDistanceMode;
    ZevTypedProperty<bool> LockMode;
    ZevTypedProperty<bool> LockInterestNavigation;
    ZevTypedProperty<bool> BackPlateFitImage;
    ZevTypedProperty<bool> BackPlateCrop;
    ZevTypedProperty<bool> BackPlateCenter;
    ZevTypedProperty<bool> BackPlateKeepRatio;
    ZevTypedProperty<double> BackgroundAlphaTreshold;
    ZevTypedProperty<bool> ShowBackplate;
    ZevTypedProperty<double> BackPlaneOffsetX;
    ZevTypedProperty<double> BackPlaneOffsetY;
    ZevTypedProperty<double> BackPlaneRotation;
    ZevTypedProperty<double> BackPlaneScaleX;
    ZevTypedProperty<double> BackPlaneScaleY;
    ZevProperty BackgroundTexture;
    ZevTypedProperty<bool> FrontPlateFitImage;
    ZevTypedProperty<bool> FrontPlateCrop;
    ZevTypedProperty<bool> FrontPlateCenter;
    ZevTypedProperty<bool> FrontPlateKeepRatio;
    ZevTypedProperty<double> ForegroundOpacity;
    ZevTypedProperty<bool> ShowFrontplate;
    ZevTypedProperty<double> FrontPlaneOffsetX;
    ZevTypedProperty<double> FrontPlaneOffsetY;
    ZevTypedProperty<double> FrontPlaneRotation;
    ZevTypedProperty<double> FrontPlaneScaleX;
    ZevTypedProperty<double> FrontPlaneScaleY;
    ZevProperty ForegroundTexture;
    ZevTypedProperty<bool> DisplaySafeArea;
    ZevTypedProperty<bool> DisplaySafeAreaOnRender;
    ZevTypedProperty<int> SafeAreaDisplayStyle;
    ZevTypedProperty<double> SafeAreaAspectRatio;
    ZevTypedProperty<bool> Use2DMagnifierZoom;
    ZevTypedProperty<double> Magnifier2DZoom;
    ZevTypedProperty<double> Magnifier2DX;
    ZevTypedProperty<double> Magnifier2DY;
    ZevTypedProperty<int> ProjectionType;
    ZevTypedProperty<double> OrthoZoom;
    ZevTypedProperty<bool> UseRealTimeDOFAndAA;
    ZevTypedProperty<bool> UseDepthOfField;
    ZevTypedProperty<int> FocusSource;
    ZevTypedProperty<double> FocusAngle;
    ZevTypedProperty<double> FocusDistance;
    ZevTypedProperty<bool> UseAntialiasing;
    ZevTypedProperty<double> AntialiasingIntensity;
    ZevTypedProperty<int> AntialiasingMethod;
    ZevTypedProperty<bool> UseAccumulationBuffer;
    ZevTypedProperty<int> FrameSamplingCount;
    ZevTypedProperty<int> FrameSamplingType;

private:
    // A film-back value kept away from zero; a change makes the film custom.
    void SetFilmSize(ZevTypedProperty<double>& property, double value);
    static const char* TextOrNull(const ZevString& text) { return text.IsEmpty() ? nullptr : text.Buffer(); }

    ZevString mBackgroundMediaName;
    ZevString mBackgroundFileName;
    ZevString mForegroundMediaName;
    ZevString mForegroundFileName;
    ZevVector4 mLastUpVector;
};
