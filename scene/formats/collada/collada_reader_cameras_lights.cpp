// Cameras and lights of the libraries, with the animation hooks of their
// field of view, colour, cone and intensity.

#include "scene/formats/collada/collada_file_reader.h"

#include "scene/core/zev_xml_text.h"
#include "scene/geometry/zev_light.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_scene.h"

#include <cstring>

namespace {

// Null parent gives no visits, so callers can pass the result of a failed lookup. Text and comment
// nodes between elements are passed over; without that test the whitespace of an indented file
// would reach the visitors and end in their "unrecognized" warnings.
template <typename Visit>
void ForEachOpticsChild(const xmlNode* parent, Visit visit)
{
    for (xmlNode* child = parent ? parent->children : nullptr; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            visit(child);
    }
}

} // namespace

// Builds the camera in two passes over <optics>: <technique_common> sets projection, angles,
// planes and aspect, then the <technique> elements set the film values. The order matters because
// the aspect ratio derives a film width that an explicit horizontal_aperture must be able to
// replace. A missing <optics> or <technique_common> is an error and gives null, while an unknown
// parameter costs a warning and reading goes on.
ZevCamera* ColladaFileReader::ReadCamera(xmlNode* element)
{
    const ZevString id = ColladaSupport::GetAttribute(element, "id");
    ZevCamera* camera = ZevCamera::Create(mScene, "");
    if (!camera)
        return nullptr;
    ColladaSupport::SetNameAndColladaId(camera, ColladaSupport::GetAttribute(element, "name"), id);
    xmlNode* optics = ColladaSupport::FindChildElement(element, "optics");
    if (!optics) {
        ReportError(ZevString("No <optics> element found for camera element with ID \"") + id + "\".");
        return nullptr;
    }
    xmlNode* common = ColladaSupport::FindChildElement(optics, "technique_common");
    if (!common) {
        ReportError(ZevString("No <technique_common> element found for camera element with ID \"") + id + "\".");
        return nullptr;
    }
    ForEachOpticsChild(common, [&](xmlNode* projection) {
        if (ColladaSupport::IsNamed(projection, "perspective")) {
            camera->ProjectionType.Set(0);
        } else if (ColladaSupport::IsNamed(projection, "orthographic")) {
            camera->ProjectionType.Set(1);
        } else {
            // An unknown projection is not fatal: its parameters are still read below, as those of
            // a perspective camera.
            ReportWarning(ZevString("Unknown camera type: ") + ZevPlainText(projection->name) + "." +
                          " Camera type will be set to Perspective.");
            camera->ProjectionType.Set(0);
        }
        // -1 marks an angle that was not given, so an angle of 0 still counts as present. The
        // values are gathered here and applied after the children are visited, because the
        // aperture mode depends on which of the two angles turned up, whatever their order in the
        // file.
        double xfov = -1, yfov = -1, width = 0, height = 0;
        ForEachOpticsChild(projection, [&](xmlNode* parameter) {
            const double value = ColladaSupport::ElementReal(parameter);
            // The address an animation channel uses for this parameter: camera ID "cam1" and sid
            // "yfov" give "cam1/yfov".
            const ZevString target = id + "/" + ColladaSupport::GetAttribute(parameter, "sid");
            if (ColladaSupport::IsNamed(parameter, "xfov") || ColladaSupport::IsNamed(parameter, "yfov")) {
                (ColladaSupport::IsNamed(parameter, "xfov") ? xfov : yfov) = value;
                ReadPropertyAnimation(camera->FieldOfView, target, nullptr);
            } else if (ColladaSupport::IsNamed(parameter, "znear")) {
                camera->SetNearPlane(value);
            } else if (ColladaSupport::IsNamed(parameter, "zfar")) {
                camera->SetFarPlane(value);
            } else if (ColladaSupport::IsNamed(parameter, "xmag") || ColladaSupport::IsNamed(parameter, "ymag")) {
                // Both magnifications write the same property, so when a file gives both, the
                // later one in document order stays.
                camera->OrthoZoom.Set(value);
            } else if (ColladaSupport::IsNamed(parameter, "aspect_ratio")) {
                const double w = camera->AspectWidth.Get();
                // A ratio of 0 would divide by zero, so it leaves aspect and film as they are.
                // Otherwise the width is kept and the height follows: width 320 with ratio 1.6
                // gives height 200. The film width is derived from the film height in the same
                // ratio, using the height held at this moment, before the <technique> elements are
                // read.
                if (value != 0.0) {
                    camera->SetAspect(0, w, w / value);
                    camera->FilmWidth.Set(camera->FilmHeight.Get() * value);
                }
            } else if (ColladaSupport::IsNamed(parameter, "LEFT")) {
                width -= value;
            } else if (ColladaSupport::IsNamed(parameter, "RIGHT")) {
                width += value;
            } else if (ColladaSupport::IsNamed(parameter, "TOP")) {
                height -= value;
            } else if (ColladaSupport::IsNamed(parameter, "BOTTOM")) {
                height += value;
            } else {
                ReportWarning(ZevString("Unrecognized camera parameter: ") + ZevPlainText(parameter->name));
            }
        });
        if (width != 0 && height != 0)
            camera->SetAspect(0, width, height);
        // A single angle decides both the field of view and the aperture mode that says which axis
        // it measures: 1 for xfov, 2 for yfov. Setting one without the other would apply a
        // horizontal angle vertically or the reverse.
        if (xfov >= 0 && yfov < 0) {
            camera->FieldOfView.Set(xfov);
            camera->SetApertureMode(1);
        } else if (yfov >= 0 && xfov < 0) {
            camera->FieldOfView.Set(yfov);
            camera->SetApertureMode(2);
        } else if (xfov >= 0 && yfov >= 0) {
            camera->SetApertureMode(0);
        }
    });
    // Fixed values, not read from the file: the interest lies one unit down the negative Z axis,
    // the direction a COLLADA camera looks along.
    camera->InterestPosition.Set(ZevDouble3(0, 0, -1));
    camera->FocusDistance.Set(5.0);
    // The techniques are read whatever their profile, in document order, so a later one overrides
    // an earlier one. They come after the common part so that explicit apertures win over the film
    // width computed from aspect_ratio.
    for (xmlNode* technique = ColladaSupport::FindChildElement(optics, "technique"); technique;
         technique = ColladaSupport::FindChildElement(optics, "technique", technique)) {
        ForEachOpticsChild(technique, [&](xmlNode* parameter) {
            const double value = ColladaSupport::ElementReal(parameter);
            if (ColladaSupport::IsNamed(parameter, "vertical_aperture"))
                camera->FilmHeight.Set(value);
            else if (ColladaSupport::IsNamed(parameter, "horizontal_aperture"))
                camera->FilmWidth.Set(value);
            else if (ColladaSupport::IsNamed(parameter, "lens_squeeze"))
                camera->FilmSqueezeRatio.Set(value);
            else
                ReportWarning(ZevString("Unrecognized camera technique parameter: ") + ZevPlainText(parameter->name));
        });
    }
    return camera;
}

// Null does not always mean failure: an <ambient> element makes no light object but adds its
// colour to the scene's global ambient colour, so a light holding nothing else returns null. For
// the other kinds the light is created first and its parameters are then written into it, with
// their animations attached on the way. The MAYA technique comes last, since its intensity needs
// that light.
ZevLight* ColladaFileReader::ReadLight(xmlNode* element)
{
    const ZevString id = ColladaSupport::GetAttribute(element, "id");
    xmlNode* common = ColladaSupport::FindChildElement(element, "technique_common");
    if (!common) {
        ReportError(ZevString("No <technique_common> element found for light element \"") + id + "\".");
        return nullptr;
    }
    ZevLight* light = nullptr;
    // Colour animations may address one component; the property's channels are called X, Y and Z,
    // so .R, .G and .B are paired with them by position. The two tables must keep the same order.
    static const char* const kChannels[3] = {"X", "Y", "Z"};
    static const char* const kMembers[3] = {".R", ".G", ".B"};
    for (xmlNode* kind = common->children; kind; kind = kind->next) {
        if (kind->type != XML_ELEMENT_NODE)
            continue;
        const bool ambient = ColladaSupport::IsNamed(kind, "ambient");
        if (!ambient) {
            int type = -1;
            if (ColladaSupport::IsNamed(kind, "directional"))
                type = 1;
            else if (ColladaSupport::IsNamed(kind, "point"))
                type = 0;
            else if (ColladaSupport::IsNamed(kind, "spot"))
                type = 2;
            // An unknown kind ends the reading before a light is created for it.
            if (type < 0) {
                ReportWarning(ZevString("Unknown light type: ") + ZevPlainText(kind->name));
                return nullptr;
            }
            light = ZevLight::Create(mScene, "");
            if (!light)
                return nullptr;
            light->LightType.Set(type);
            ColladaSupport::SetNameAndColladaId(light, ColladaSupport::GetAttribute(element, "name"), id);
        }
        ForEachOpticsChild(kind, [&](xmlNode* parameter) {
            const ZevString target = id + "/" + ColladaSupport::GetAttribute(parameter, "sid");
            if (ColladaSupport::IsNamed(parameter, "color")) {
                double r = 0, g = 0, b = 0;
                ColladaSupport::ParseDouble3(ColladaSupport::GetElementText(parameter), r, g, b);
                if (ambient) {
                    ZevGlobalSettings* settings = mScene->GetGlobalSettings();
                    if (settings) {
                        const ZevColor c = settings->GetAmbientColor();
                        // Added to what is there, so that several ambient lights sum up: a red of
                        // 0.2 followed by one of 0.1 gives 0.3. The fourth component is kept.
                        settings->SetAmbientColor(ZevColor(c[0] + r, c[1] + g, c[2] + b, c[3]));
                    }
                } else if (light) {
                    ZevProperty color = light->FindProperty("Color");
                    if (color.IsValid()) {
                        color.Set(ZevDouble3(r, g, b));
                        // The whole colour is tried first, then its components: for "sun/color"
                        // the targets are "sun/color", "sun/color.R", "sun/color.G" and
                        // "sun/color.B", the last three on channels X, Y and Z. The static value
                        // is set before, so a colour without animation keeps it.
                        ReadPropertyAnimation(color, target, nullptr);
                        for (int k = 0; k < 3; ++k)
                            ReadPropertyAnimation(color, target + kMembers[k], kChannels[k]);
                    }
                }
            } else if (ColladaSupport::IsNamed(parameter, "falloff_angle")) {
                if (light) {
                    light->OuterAngle.Set(ColladaSupport::ElementReal(parameter));
                    ReadPropertyAnimation(light->OuterAngle, target, nullptr);
                }
            } else {
                // Parameters without a counterpart here, such as <constant_attenuation>, are
                // reported and dropped; the light itself is kept.
                ReportWarning(ZevString("Unsupported light attribute <") + ZevPlainText(parameter->name) +
                              "> on light \"" + id + "\"");
            }
        });
    }
    if (xmlNode* maya = ColladaSupport::FindTechnique(element, "MAYA")) {
        ForEachOpticsChild(maya, [&](xmlNode* parameter) {
            if (ColladaSupport::IsNamed(parameter, "intensity")) {
                // No light object exists when the element held just ambient light, and the
                // intensity then has nowhere to go.
                if (light) {
                    // A fraction of the property's percent, keys as the value.
                    light->Intensity.Set(ColladaSupport::ElementReal(parameter) * 100.0);
                    ReadScaledPropertyAnimation(light->Intensity,
                                                id + "/" + ColladaSupport::GetAttribute(parameter, "sid"), nullptr,
                                                100.0);
                }
            } else {
                ReportWarning(ZevString("Unsupported light parameter (MAYA technique): <") +
                              ZevPlainText(parameter->name) + "> on light element \"" + id + "\"");
            }
        });
    }
    return light;
}
