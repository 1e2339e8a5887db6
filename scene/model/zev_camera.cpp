// Camera properties and the operations that keep output format, aspect,
// film back, lens and clip planes consistent.

#include "scene/model/zev_camera.h"
#include "scene/core/zev_angle_units.h"

#include "scene/core/zev_property_flags.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_class_property.h"

#include <cmath>
#include <iterator>

namespace {

using Type = ZevBuiltInDataType;

// The position of a label is the number its enum property stores, here and in the lists below, so
// labels must not be reordered: AspectRatioMode 0 is "Window Size".
const char* const kAspectModes[] = {"Window Size", "Fixed Ratio", "Fixed Resolution", "Fixed Width", "Fixed Height"};
// Position 0 means a free film size and has no row in kFilmFormatSizes. Label n belongs to row n -
// 1, so "35mm Anamorphic" at 7 goes with the row {0.864, 0.732, 2.0}.
const char* const kFilmFormats[] = {"Aperture Format",     "16mm Theatrical",    "Super 16mm",
                                    "35mm Academy",        "35mm TV Projection", "35mm Full Aperture",
                                    "35mm 185 Projection", "35mm Anamorphic",    "70mm Projection",
                                    "VistaVision",         "DynaVision",         "IMax"};
const char* const kFilmRollOrders[] = {"Rotate-Translate", "Translate-Rotate"};
// Only the vertical mode makes ApertureMillimetres measure the film height; the other modes lead
// to the squeezed width.
const char* const kApertureModes[] = {"Horizontal And Vertical", "Horizontal", "Vertical", "Focal Length"};
const char* const kGateFits[] = {"No Fit", "Vertical Fit", "Horizontal Fit", "Fill Fit", "Overscan Fit", "Stretch Fit"};
// Label 0 is what SetAspect, and SetPixelRatio on a changed ratio, fall back to. Labels 1 to 10
// pair with kOutputFormats rows 0 to 9, so a new format needs a label, a row and a higher bound in
// SetFormat.
const char* const kCameraFormats[] = {"Custom Format", "D1 NTSC",   "NTSC",      "PAL",       "D1 PAL",     "HD",
                                      "640 x 480",     "320 x 200", "320 x 240", "128 x 128", "Full Screen"};
// Shared by the back and front plane mode properties, so an edit reaches both. Their default 2 is
// "When Media".
const char* const kPlaneModes[] = {"Disabled", "Always", "When Media"};
const char* const kDistanceModes[] = {"Relative To Interest", "Absolute From Camera"};
const char* const kSafeAreaStyles[] = {"Round", "Square"};
const char* const kProjectionTypes[] = {"Perspective", "Orthogonal"};
const char* const kFocusSources[] = {"Camera Interest", "Specific Distance"};
const char* const kFrameSamplingTypes[] = {"Uniform", "Stochastic"};

// Width and height are pixel counts. SetFormat stores them as they are for the fixed resolution
// mode and turns one or both into ratios for the other fixed modes.
struct OutputFormat {
    double width;
    double height;
    double pixelRatio;
};
// Indexed by "CameraFormat" 1..10.
const OutputFormat kOutputFormats[] = {
    {720, 486, 0.8999999999775},    {640, 480, 0.999999999975},     {570, 486, 1.1368421052347366},
    {720, 576, 1.06666666664},      {1920, 1080, 0.99999999995625}, {640, 480, 0.999999999975},
    {320, 200, 0.8333333333124999}, {320, 240, 0.999999999975},     {128, 128, 1.3333333333},
    {1280, 1024, 1.06666666664},
};

struct FilmFormat {
    double width;
    double height;
    double squeeze;
};
// Indexed by "FilmFormatIndex" 1..11.
const FilmFormat kFilmFormatSizes[] = {
    {0.404, 0.295, 1.0}, {0.493, 0.292, 1.0}, {0.864, 0.63, 1.0},  {0.816, 0.612, 1.0},
    {0.98, 0.735, 1.0},  {0.825, 0.446, 1.0}, {0.864, 0.732, 2.0}, {2.066, 0.906, 1.0},
    {1.485, 0.991, 1.0}, {2.08, 1.48, 1.0},   {2.772, 2.072, 1.0},
};

constexpr double kMillimetresPerInch = 25.4;
// Floor for film width, film height and also the squeeze ratio. It keeps the divisor of
// FilmAspectRatio above zero after SetApertureHeight.
constexpr double kSmallestFilmSize = 0.0001;

// The value when above the floor, else the floor (a NaN gives the floor).
double AtLeast(double value, double floor) { return value > floor ? value : floor; }

// Each limit applies only when the property has one. A NaN fails both comparisons and comes back
// unchanged, unlike in AtLeast.
double ClampToLimits(const ZevProperty& property, double value)
{
    if (property.HasMinLimit() && value < property.GetMinLimit())
        return property.GetMinLimit();
    if (property.HasMaxLimit() && value > property.GetMaxLimit())
        return property.GetMaxLimit();
    return value;
}

} // namespace

// Binds the property members to their named properties in an order that matters: FilmAspectRatio
// and FocalLength are computed from properties bound earlier, so their lines cannot move up. The
// limits follow the list, and with forceSet the last block replaces the lens values the list gave.
void ZevCamera::ConstructProperties(bool forceSet)
{
    ZevNodeAttribute::ConstructProperties(forceSet);
    Position = ZevInitClassProperty(*this, Type::Vector, "Position", forceSet, ZevDouble3(0, 0, 0), ZevPropertyFlags::kAnimatable);
    UpVector = ZevInitClassProperty(*this, Type::Vector, "UpVector", forceSet, ZevDouble3(0, 1, 0), ZevPropertyFlags::kAnimatable);
    InterestPosition =
        ZevInitClassProperty(*this, Type::Vector, "InterestPosition", forceSet, ZevDouble3(0, 0, 0), ZevPropertyFlags::kAnimatable);
    Roll = ZevInitClassProperty(*this, Type::Roll, "Roll", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    OpticalCenterX = ZevInitClassProperty(*this, Type::OpticalCenterX, "OpticalCenterX", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    OpticalCenterY = ZevInitClassProperty(*this, Type::OpticalCenterY, "OpticalCenterY", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    BackgroundColor = ZevInitClassProperty(*this, Type::Color, "BackgroundColor", forceSet,
                                           ZevDouble3(0.63, 0.63, 0.63), ZevPropertyFlags::kAnimatable);
    TurnTable = ZevInitClassProperty(*this, Type::Number, "TurnTable", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    DisplayTurnTableIcon = ZevInitClassProperty(*this, Type::Bool, "DisplayTurnTableIcon", forceSet, false);
    UseMotionBlur = ZevInitClassProperty(*this, Type::Bool, "UseMotionBlur", forceSet, false);
    UseRealTimeMotionBlur = ZevInitClassProperty(*this, Type::Bool, "UseRealTimeMotionBlur", forceSet, true);
    // The registered name has spaces and differs from the member, so a search by name needs this
    // exact string. The texture, foreground opacity, 2D magnifier and projection type properties
    // differ from their members too.
    MotionBlurIntensity =
        ZevInitClassProperty(*this, Type::Number, "Motion Blur Intensity", forceSet, 1.0, ZevPropertyFlags::kAnimatable);
    AspectRatioMode = ZevInitClassProperty(*this, Type::Enum, "AspectRatioMode", forceSet, 0);
    ZevAddEnumValues(AspectRatioMode, kAspectModes, static_cast<int>(std::size(kAspectModes)));
    AspectWidth = ZevInitClassProperty(*this, Type::Number, "AspectWidth", forceSet, 320.0);
    AspectHeight = ZevInitClassProperty(*this, Type::Number, "AspectHeight", forceSet, 200.0);
    PixelAspectRatio = ZevInitClassProperty(*this, Type::Number, "PixelAspectRatio", forceSet, 1.0);
    FilmOffsetX = ZevInitClassProperty(*this, Type::Number, "FilmOffsetX", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    FilmOffsetY = ZevInitClassProperty(*this, Type::Number, "FilmOffsetY", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    FilmWidth = ZevInitClassProperty(*this, Type::Number, "FilmWidth", forceSet, 0.816);
    FilmHeight = ZevInitClassProperty(*this, Type::Number, "FilmHeight", forceSet, 0.612);
    // Reads both film sizes back, so they must be bound first. The defaults give 0.816 / 0.612 =
    // 1.3333.
    FilmAspectRatio =
        ZevInitClassProperty(*this, Type::Number, "FilmAspectRatio", forceSet, FilmWidth.Get() / FilmHeight.Get());
    FilmSqueezeRatio = ZevInitClassProperty(*this, Type::Number, "FilmSqueezeRatio", forceSet, 1.0);
    // Starts at 0 although the default film size equals that of format 4, "35mm TV Projection":
    // the index records a chosen format and is not derived from the size.
    FilmFormatIndex = ZevInitClassProperty(*this, Type::Enum, "FilmFormatIndex", forceSet, 0);
    ZevAddEnumValues(FilmFormatIndex, kFilmFormats, static_cast<int>(std::size(kFilmFormats)));
    PreScale = ZevInitClassProperty(*this, Type::Number, "PreScale", forceSet, 1.0, ZevPropertyFlags::kAnimatable);
    FilmTranslateX = ZevInitClassProperty(*this, Type::Number, "FilmTranslateX", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    FilmTranslateY = ZevInitClassProperty(*this, Type::Number, "FilmTranslateY", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    FilmRollPivotX = ZevInitClassProperty(*this, Type::Number, "FilmRollPivotX", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    FilmRollPivotY = ZevInitClassProperty(*this, Type::Number, "FilmRollPivotY", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    FilmRollValue = ZevInitClassProperty(*this, Type::Number, "FilmRollValue", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    FilmRollOrder = ZevInitClassProperty(*this, Type::Enum, "FilmRollOrder", forceSet, 0);
    ZevAddEnumValues(FilmRollOrder, kFilmRollOrders, static_cast<int>(std::size(kFilmRollOrders)));
    // Has to be bound before FocalLength, whose default is computed through this mode. The default
    // 2 is "Vertical".
    ApertureMode = ZevInitClassProperty(*this, Type::Enum, "ApertureMode", forceSet, 2);
    ZevAddEnumValues(ApertureMode, kApertureModes, static_cast<int>(std::size(kApertureModes)));
    GateFit = ZevInitClassProperty(*this, Type::Enum, "GateFit", forceSet, 0);
    ZevAddEnumValues(GateFit, kGateFits, static_cast<int>(std::size(kGateFits)));
    // With forceSet these three angles do not last: the end of the method sets 25.115, 40.0 and
    // 40.0 instead.
    FieldOfView = ZevInitClassProperty(*this, Type::FieldOfView, "FieldOfView", forceSet, 40.0, ZevPropertyFlags::kAnimatable);
    FieldOfViewX = ZevInitClassProperty(*this, Type::FieldOfViewX, "FieldOfViewX", forceSet, 1.0, ZevPropertyFlags::kAnimatable);
    FieldOfViewY = ZevInitClassProperty(*this, Type::FieldOfViewY, "FieldOfViewY", forceSet, 1.0, ZevPropertyFlags::kAnimatable);
    // ComputeFocalLength reads the aperture mode and film size from this object, so it works only
    // once they are bound. In vertical mode with height 0.612, 40 degrees gives 15.5448 / tan(20)
    // / 2, about 21.35 mm.
    FocalLength =
        ZevInitClassProperty(*this, Type::Number, "FocalLength", forceSet, ComputeFocalLength(40.0), ZevPropertyFlags::kAnimatable);
    CameraFormat = ZevInitClassProperty(*this, Type::Enum, "CameraFormat", forceSet, 0);
    ZevAddEnumValues(CameraFormat, kCameraFormats, static_cast<int>(std::size(kCameraFormats)));
    UseFrameColor = ZevInitClassProperty(*this, Type::Bool, "UseFrameColor", forceSet, false);
    FrameColor = ZevInitClassProperty(*this, Type::Color, "FrameColor", forceSet, ZevDouble3(0.3, 0.3, 0.3));
    ShowName = ZevInitClassProperty(*this, Type::Bool, "ShowName", forceSet, true);
    ShowInfoOnMoving = ZevInitClassProperty(*this, Type::Bool, "ShowInfoOnMoving", forceSet, true);
    ShowGrid = ZevInitClassProperty(*this, Type::Bool, "ShowGrid", forceSet, true);
    ShowOpticalCenter = ZevInitClassProperty(*this, Type::Bool, "ShowOpticalCenter", forceSet, false);
    ShowAzimut = ZevInitClassProperty(*this, Type::Bool, "ShowAzimut", forceSet, true);
    ShowTimeCode = ZevInitClassProperty(*this, Type::Bool, "ShowTimeCode", forceSet, false);
    ShowAudio = ZevInitClassProperty(*this, Type::Bool, "ShowAudio", forceSet, false);
    AudioColor = ZevInitClassProperty(*this, Type::Vector, "AudioColor", forceSet, ZevDouble3(0, 1, 0));
    NearPlane = ZevInitClassProperty(*this, Type::Number, "NearPlane", forceSet, 10.0);
    FarPlane = ZevInitClassProperty(*this, Type::Number, "FarPlane", forceSet, 4000.0);
    AutoComputeClipPanes = ZevInitClassProperty(*this, Type::Bool, "AutoComputeClipPanes", forceSet, false);
    ViewCameraToLookAt = ZevInitClassProperty(*this, Type::Bool, "ViewCameraToLookAt", forceSet, true);
    ViewFrustumNearFarPlane = ZevInitClassProperty(*this, Type::Bool, "ViewFrustumNearFarPlane", forceSet, false);
    ViewFrustumBackPlaneMode = ZevInitClassProperty(*this, Type::Enum, "ViewFrustumBackPlaneMode", forceSet, 2);
    ZevAddEnumValues(ViewFrustumBackPlaneMode, kPlaneModes, static_cast<int>(std::size(kPlaneModes)));
    // Starts at the FarPlane default, as FrontPlaneDistance starts at the NearPlane one, but only
    // through repeated literals: SetNearPlane and SetFarPlane do not move these distances.
    BackPlaneDistance = ZevInitClassProperty(*this, Type::Number, "BackPlaneDistance", forceSet, 4000.0, ZevPropertyFlags::kAnimatable);
    BackPlaneDistanceMode = ZevInitClassProperty(*this, Type::Enum, "BackPlaneDistanceMode", forceSet, 1);
    ZevAddEnumValues(BackPlaneDistanceMode, kDistanceModes, static_cast<int>(std::size(kDistanceModes)));
    ViewFrustumFrontPlaneMode = ZevInitClassProperty(*this, Type::Enum, "ViewFrustumFrontPlaneMode", forceSet, 2);
    ZevAddEnumValues(ViewFrustumFrontPlaneMode, kPlaneModes, static_cast<int>(std::size(kPlaneModes)));
    FrontPlaneDistance = ZevInitClassProperty(*this, Type::Number, "FrontPlaneDistance", forceSet, 10.0, ZevPropertyFlags::kAnimatable);
    FrontPlaneDistanceMode = ZevInitClassProperty(*this, Type::Enum, "FrontPlaneDistanceMode", forceSet, 1);
    ZevAddEnumValues(FrontPlaneDistanceMode, kDistanceModes, static_cast<int>(std::size(kDistanceModes)));
    LockMode = ZevInitClassProperty(*this, Type::Bool, "LockMode", forceSet, false);
    LockInterestNavigation = ZevInitClassProperty(*this, Type::Bool, "LockInterestNavigation", forceSet, false);
    BackPlateFitImage = ZevInitClassProperty(*this, Type::Bool, "BackPlateFitImage", forceSet, false);
    BackPlateCrop = ZevInitClassProperty(*this, Type::Bool, "BackPlateCrop", forceSet, false);
    BackPlateCenter = ZevInitClassProperty(*this, Type::Bool, "BackPlateCenter", forceSet, true);
    BackPlateKeepRatio = ZevInitClassProperty(*this, Type::Bool, "BackPlateKeepRatio", forceSet, true);
    BackgroundAlphaTreshold = ZevInitClassProperty(*this, Type::Number, "BackgroundAlphaTreshold", forceSet, 0.5);
    ShowBackplate = ZevInitClassProperty(*this, Type::Bool, "ShowBackplate", forceSet, true);
    BackPlaneOffsetX = ZevInitClassProperty(*this, Type::Number, "BackPlaneOffsetX", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    BackPlaneOffsetY = ZevInitClassProperty(*this, Type::Number, "BackPlaneOffsetY", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    BackPlaneRotation = ZevInitClassProperty(*this, Type::Number, "BackPlaneRotation", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    BackPlaneScaleX = ZevInitClassProperty(*this, Type::Number, "BackPlaneScaleX", forceSet, 1.0, ZevPropertyFlags::kAnimatable);
    BackPlaneScaleY = ZevInitClassProperty(*this, Type::Number, "BackPlaneScaleY", forceSet, 1.0, ZevPropertyFlags::kAnimatable);
    // A reference property takes no default value; it is given an object later, as
    // SetForegroundTexture does for the foreground one.
    BackgroundTexture = ZevInitClassReferenceProperty(*this, "Background Texture", forceSet);
    FrontPlateFitImage = ZevInitClassProperty(*this, Type::Bool, "FrontPlateFitImage", forceSet, true);
    FrontPlateCrop = ZevInitClassProperty(*this, Type::Bool, "FrontPlateCrop", forceSet, false);
    FrontPlateCenter = ZevInitClassProperty(*this, Type::Bool, "FrontPlateCenter", forceSet, true);
    FrontPlateKeepRatio = ZevInitClassProperty(*this, Type::Bool, "FrontPlateKeepRatio", forceSet, true);
    ForegroundOpacity = ZevInitClassProperty(*this, Type::Number, "Foreground Opacity", forceSet, 1.0);
    ShowFrontplate = ZevInitClassProperty(*this, Type::Bool, "ShowFrontplate", forceSet, true);
    FrontPlaneOffsetX = ZevInitClassProperty(*this, Type::Number, "FrontPlaneOffsetX", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    FrontPlaneOffsetY = ZevInitClassProperty(*this, Type::Number, "FrontPlaneOffsetY", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    FrontPlaneRotation = ZevInitClassProperty(*this, Type::Number, "FrontPlaneRotation", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    FrontPlaneScaleX = ZevInitClassProperty(*this, Type::Number, "FrontPlaneScaleX", forceSet, 1.0, ZevPropertyFlags::kAnimatable);
    FrontPlaneScaleY = ZevInitClassProperty(*this, Type::Number, "FrontPlaneScaleY", forceSet, 1.0, ZevPropertyFlags::kAnimatable);
    ForegroundTexture = ZevInitClassReferenceProperty(*this, "Foreground Texture", forceSet);
    DisplaySafeArea = ZevInitClassProperty(*this, Type::Bool, "DisplaySafeArea", forceSet, false);
    DisplaySafeAreaOnRender = ZevInitClassProperty(*this, Type::Bool, "DisplaySafeAreaOnRender", forceSet, false);
    SafeAreaDisplayStyle = ZevInitClassProperty(*this, Type::Enum, "SafeAreaDisplayStyle", forceSet, 1);
    ZevAddEnumValues(SafeAreaDisplayStyle, kSafeAreaStyles, static_cast<int>(std::size(kSafeAreaStyles)));
    // The ratio 4:3, written out as a literal and not tied to AspectWidth, AspectHeight or
    // FilmAspectRatio.
    SafeAreaAspectRatio = ZevInitClassProperty(*this, Type::Number, "SafeAreaAspectRatio", forceSet, 1.33333333333333);
    Use2DMagnifierZoom = ZevInitClassProperty(*this, Type::Bool, "Use2DMagnifierZoom", forceSet, false);
    Magnifier2DZoom = ZevInitClassProperty(*this, Type::Number, "2D Magnifier Zoom", forceSet, 100.0, ZevPropertyFlags::kAnimatable);
    Magnifier2DX = ZevInitClassProperty(*this, Type::Number, "2D Magnifier X", forceSet, 50.0, ZevPropertyFlags::kAnimatable);
    Magnifier2DY = ZevInitClassProperty(*this, Type::Number, "2D Magnifier Y", forceSet, 50.0, ZevPropertyFlags::kAnimatable);
    ProjectionType = ZevInitClassProperty(*this, Type::Enum, "CameraProjectionType", forceSet, 0);
    ZevAddEnumValues(ProjectionType, kProjectionTypes, static_cast<int>(std::size(kProjectionTypes)));
    OrthoZoom = ZevInitClassProperty(*this, Type::Number, "OrthoZoom", forceSet, 1.0);
    UseRealTimeDOFAndAA = ZevInitClassProperty(*this, Type::Bool, "UseRealTimeDOFAndAA", forceSet, false);
    UseDepthOfField = ZevInitClassProperty(*this, Type::Bool, "UseDepthOfField", forceSet, false);
    FocusSource = ZevInitClassProperty(*this, Type::Enum, "FocusSource", forceSet, 0);
    ZevAddEnumValues(FocusSource, kFocusSources, static_cast<int>(std::size(kFocusSources)));
    FocusAngle = ZevInitClassProperty(*this, Type::Number, "FocusAngle", forceSet, 3.5);
    FocusDistance = ZevInitClassProperty(*this, Type::Number, "FocusDistance", forceSet, 200.0);
    UseAntialiasing = ZevInitClassProperty(*this, Type::Bool, "UseAntialiasing", forceSet, false);
    AntialiasingIntensity = ZevInitClassProperty(*this, Type::Number, "AntialiasingIntensity", forceSet, 0.77777);
    AntialiasingMethod = ZevInitClassProperty(*this, Type::Enum, "AntialiasingMethod", forceSet, 0);
    ZevAddEnumValues(AntialiasingMethod, kFocusSources, static_cast<int>(std::size(kFocusSources)));
    UseAccumulationBuffer = ZevInitClassProperty(*this, Type::Bool, "UseAccumulationBuffer", forceSet, false);
    FrameSamplingCount = ZevInitClassProperty(*this, Type::Integer, "FrameSamplingCount", forceSet, 7);
    FrameSamplingType = ZevInitClassProperty(*this, Type::Enum, "FrameSamplingType", forceSet, 1);
    ZevAddEnumValues(FrameSamplingType, kFrameSamplingTypes, static_cast<int>(std::size(kFrameSamplingTypes)));

    // SetPixelRatio and the clip plane setters read their limits back through ClampToLimits, so a
    // number changed here changes what they accept. The angle limits stop short of 180 degrees,
    // where the tangent of the half angle in ComputeFocalLength grows without bound.
    PixelAspectRatio.SetLimits(0.05, 20.0);
    FieldOfView.SetLimits(1.0, 179.0);
    FieldOfViewX.SetLimits(1.0, 179.0);
    FieldOfViewY.SetLimits(1.0, 179.0);
    // Near and far share one range, so a plane that is dragged along by the other still lands
    // within its own limits.
    NearPlane.SetLimits(0.001, 600000.0);
    FarPlane.SetLimits(0.001, 600000.0);

    // Has to stay after the list, which would otherwise put its own lens defaults back over these
    // values.
    if (forceSet) {
        // The class defaults: 25.115 as stored in single precision.
        FieldOfView.Set(static_cast<double>(25.115f));
        FieldOfViewX.Set(40.0);
        FieldOfViewY.Set(40.0);
        // Computed from the film back bound above, so that lens and angle agree: in vertical mode
        // 15.5448 / tan(12.5575) / 2 is about 34.89 mm. The double 25.115 is used here, not the
        // single precision value stored in FieldOfView.
        FocalLength.Set(ComputeFocalLength(25.115));
    }
}

ZevStringList ZevCamera::GetTypeFlags() const
{
    ZevStringList flags;
    flags.Add("Camera");
    return flags;
}

void ZevCamera::Reset()
{
    RestorePropertyDefaults();
    // Set apart from the property defaults, to the same +Y direction as the UpVector default, with
    // w = 1.
    mLastUpVector.Set(0.0, 1.0, 0.0, 1.0);
}

ZevObject& ZevCamera::Copy(const ZevObject& other)
{
    // A refused source leaves this camera untouched. The check must come before the static_cast
    // below, which does not verify the type itself.
    if (!CanCopyFrom(other))
        return *this;
    ZevObject::Copy(other);
    const ZevCamera& source = static_cast<const ZevCamera&>(other);
    // The media names are plain members, assigned one by one; another plain member that should
    // follow a copy needs its own line here.
    mBackgroundMediaName = source.mBackgroundMediaName;
    mBackgroundFileName = source.mBackgroundFileName;
    return *this;
}

// ---- output format and aspect

void ZevCamera::SetFormat(int format)
{
    // Read before the mode is overwritten below, because it decides at the end in which form the
    // size is kept.
    const int previousMode = AspectRatioMode.Get();
    // An index outside the table only marks the format as custom; size, mode and pixel ratio stay
    // as they are.
    if (format < 1 || format > 10) {
        CameraFormat.Set(0);
        return;
    }
    const OutputFormat& size = kOutputFormats[format - 1];
    AspectWidth.Set(size.width);
    AspectHeight.Set(size.height > 1.0 ? size.height : 1.0);
    CameraFormat.Set(0);
    // The sizes just stored are pixel counts, so the mode is switched to the one that reads them
    // that way.
    AspectRatioMode.Set(static_cast<int>(eFixedResolution));
    SetPixelRatio(size.pixelRatio);
    // Must follow SetPixelRatio, which resets CameraFormat to 0 whenever the ratio changes.
    CameraFormat.Set(format);

    // Converts the pixel size to the form the previous mode uses and restores that mode. A camera
    // that was in window size mode is not switched back: it ends in fixed resolution.
    switch (previousMode) {
    case eFixedRatio:
        // The width takes the whole picture ratio, pixel ratio included: format 1 gives 720 / 486
        // * 0.9 = 1.3333. It is computed first because the next line replaces the 486 it divides
        // by.
        AspectWidth.Set(AspectWidth.Get() / AspectHeight.Get() * PixelAspectRatio.Get());
        AspectHeight.Set(1.0);
        AspectRatioMode.Set(static_cast<int>(eFixedRatio));
        break;
    case eFixedWidth:
        // The width stays in pixels and the height becomes a fraction of it: format 1 gives 486 /
        // 720 = 0.675. The pixel ratio is left out here.
        AspectHeight.Set(AspectHeight.Get() / AspectWidth.Get());
        AspectRatioMode.Set(static_cast<int>(eFixedWidth));
        break;
    case eFixedHeight:
        // Mirror of the fixed width case: the height stays in pixels and the width becomes a
        // multiple of it, 720 / 486 = 1.4815 for format 1.
        AspectWidth.Set(AspectWidth.Get() / AspectHeight.Get());
        AspectRatioMode.Set(static_cast<int>(eFixedHeight));
        break;
    default:
        break;
    }
}

// What width and height mean depends on the mode: pixels where the floor is 1.0, ratios where it
// is 0.001. Window size stores both unchecked. The floors also replace zero, negative and NaN
// input.
void ZevCamera::SetAspect(int mode, double width, double height)
{
    switch (mode) {
    case eWindowSize:
        AspectWidth.Set(width);
        AspectHeight.Set(height);
        break;
    case eFixedRatio:
        // The ratio is carried by the width alone against a height of 1, so the height argument is
        // ignored in this mode.
        AspectWidth.Set(AtLeast(width, 0.001));
        AspectHeight.Set(1.0);
        break;
    case eFixedResolution:
        AspectWidth.Set(AtLeast(width, 1.0));
        AspectHeight.Set(AtLeast(height, 1.0));
        break;
    case eFixedWidth:
        AspectWidth.Set(AtLeast(width, 1.0));
        AspectHeight.Set(AtLeast(height, 0.001));
        break;
    case eFixedHeight:
        AspectWidth.Set(AtLeast(width, 0.001));
        AspectHeight.Set(AtLeast(height, 1.0));
        break;
    default:
        break;
    }
    // A size set by hand no longer matches a table row, so the format becomes custom even if the
    // numbers happen to equal one.
    CameraFormat.Set(0);
    AspectRatioMode.Set(mode);
}

void ZevCamera::SetPixelRatio(double ratio)
{
    // An unchanged ratio returns before the reset below, so the current camera format survives.
    if (ratio == PixelAspectRatio.Get())
        return;
    // The comparison above uses the ratio as passed, the store the clamped one: 25 is stored as
    // 20, and passing 25 again still runs to the end and resets the format.
    PixelAspectRatio.Set(ClampToLimits(PixelAspectRatio, ratio));
    CameraFormat.Set(0);
}

// ---- film back and lens

void ZevCamera::SetApertureFormat(int format)
{
    // Format 0, or one outside the table, keeps the current film size and only marks it as custom.
    // SetFilmSize relies on this to finish a manual change.
    if (format < 1 || format > 11) {
        FilmFormatIndex.Set(0);
    } else {
        const FilmFormat& film = kFilmFormatSizes[format - 1];
        FilmFormatIndex.Set(format);
        FilmWidth.Set(film.width);
        FilmHeight.Set(film.height);
        FilmSqueezeRatio.Set(film.squeeze);
    }
    // Runs in both branches, so the ratio also follows a manual size change. The squeeze does not
    // enter: format 7 gives 0.864 / 0.732 = 1.1803.
    FilmAspectRatio.Set(FilmWidth.Get() / FilmHeight.Get());
}

// Common path of the width, height and squeeze setters. The property passed in must be one of this
// camera's own, since the reset and the new aspect ratio apply to this camera.
void ZevCamera::SetFilmSize(ZevTypedProperty<double>& property, double value)
{
    if (value == property.Get())
        return;
    property.Set(AtLeast(value, kSmallestFilmSize));
    // Must come after the store, because the call recomputes FilmAspectRatio from the sizes now
    // held.
    SetApertureFormat(0);
}

void ZevCamera::SetApertureWidth(double width) { SetFilmSize(FilmWidth, width); }

void ZevCamera::SetApertureHeight(double height) { SetFilmSize(FilmHeight, height); }

void ZevCamera::SetSqueezeRatio(double ratio) { SetFilmSize(FilmSqueezeRatio, ratio); }

namespace {

// The film dimension the lens formulas work with, in millimetres. The squeeze counts only for the
// width, so in vertical mode changing it leaves angle and focal length results alone.
double ApertureMillimetres(const ZevCamera& camera)
{
    if (camera.ApertureMode.Get() == ZevCamera::eVertical)
        return camera.FilmHeight.Get() * kMillimetresPerInch;
    return camera.FilmWidth.Get() * kMillimetresPerInch * camera.FilmSqueezeRatio.Get();
}

} // namespace

// Takes twice the angle whose tangent is half the aperture over the focal length: 15.5448 mm of
// aperture and 34.89 mm of focal length give about 25.1 degrees. Nothing is stored, and the result
// is not clamped to the FieldOfView limits.
double ZevCamera::ComputeFieldOfView(double focalLength) const
{
    // Avoids the division by zero; 0 is then a marker, as it lies below the 1 degree minimum of
    // FieldOfView.
    if (focalLength == 0.0)
        return 0.0;
    return std::atan(ApertureMillimetres(*this) / focalLength * 0.5) * 2.0 * kZevDegreesPerRadian;
}

// Inverse of ComputeFieldOfView for the same aperture, with the angle in degrees. Both read the
// current film back, so a result goes stale once film size, squeeze or aperture mode changes.
double ZevCamera::ComputeFocalLength(double angle) const
{
    // An angle of 0 would divide by tan(0) = 0, so it gives 0 instead.
    if (angle == 0.0)
        return 0.0;
    return ApertureMillimetres(*this) / std::tan(angle * kZevRadiansPerDegree * 0.5) * 0.5;
}

// ---- clip planes

void ZevCamera::SetNearPlane(double distance)
{
    // Keeps near at or below far by moving the other plane: with far at 4000, a near distance of
    // 5000 takes far to 5000 as well.
    NearPlane.Set(ClampToLimits(NearPlane, distance));
    const double nearValue = NearPlane.Get();
    const double farValue = FarPlane.Get();
    FarPlane.Set(farValue > nearValue ? farValue : nearValue);
}

// The reverse of SetNearPlane, where the plane being set wins and near gives way: with near at 10,
// a far distance of 5 brings near down to 5.
void ZevCamera::SetFarPlane(double distance)
{
    FarPlane.Set(ClampToLimits(FarPlane, distance));
    const double nearValue = NearPlane.Get();
    const double farValue = FarPlane.Get();
    NearPlane.Set(nearValue < farValue ? nearValue : farValue);
}

// ---- foreground texture

bool ZevCamera::SetForegroundTexture(ZevTexture* texture) { return ZevSetReferencedObject(ForegroundTexture, texture); }

ZevTexture* ZevCamera::GetForegroundTexture() const
{
    // The class id passed along asks for a ZevTexture, which the static_cast relies on; a null
    // result stays null through the cast.
    return static_cast<ZevTexture*>(ZevGetReferencedObject(ForegroundTexture, ZevTexture::ClassId));
}
