// "camera" and "light" elements, and the light that carries the scene's
// ambient colour.

#include "scene/formats/collada/collada_file_writer.h"

#include "scene/formats/collada/collada_sources.h"

#include "scene/core/zev_xml_text.h"
#include "scene/geometry/zev_light.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cmath>

namespace {

// Appends a child holding the number as text. A null sid leaves the attribute out; the aspect
// ratio and the film values below are written that way.
xmlNode* ColladaAddValue(xmlNode* parent, const char* name, double value, const char* sid)
{
    xmlNode* element = ColladaSupport::NewChild(parent, name, ZevString(value).Buffer());
    if (sid)
        ColladaSupport::SetAttribute(element, "sid", sid);
    return element;
}

// Inches to centimetres by the single-precision 2.54, cut to five decimals.
double ColladaApertureCentimetres(double inches)
{
    // The float 2.54 is slightly under 2.54 and floor never rounds up, so 1 inch gives
    // 253999.99... before the cut and 2.53999 after it, not 2.54.
    return std::floor(inches * static_cast<double>(2.54f) * 100000.0) / 100000.0;
}

ZevString ColladaColorText(const ZevDouble3& color)
{
    return ZevString(color[0]) + " " + ZevString(color[1]) + " " + ZevString(color[2]);
}

// The fourth component is dropped, so only the first three reach the text.
ZevString ColladaColorText(const ZevVector4& color) { return ColladaColorText(ZevDouble3(color[0], color[1], color[2])); }

} // namespace

xmlNode* ColladaFileWriter::ExportCameraToLibrary(ZevNode* node)
{
    // A null result means the error is already reported, and nothing is added to the library.
    xmlNode* camera = ExportCamera(node);
    if (camera)
        AddToLibrary(mCameras, camera);
    return camera;
}

xmlNode* ColladaFileWriter::ExportLightToLibrary(ZevNode* node)
{
    // A null node is valid here: ExportLight then builds the ambient light, which joins the
    // library like the others.
    xmlNode* light = ExportLight(node);
    if (light)
        AddToLibrary(mLights, light);
    return light;
}

// Builds the id that ExportCamera and ExportLight put on their elements. An unnamed camera on node
// "Rig" gets "Rig-camera", an unnamed light "Rig-light". A camera is looked for first, and the
// result is empty when the node has neither a camera nor a light of a written type. The node must
// not be null.
ZevString ColladaFileWriter::AttributeElementId(ZevNode* node) const
{
    if (ZevCamera* camera = node->GetCamera()) {
        const ZevString name = camera->GetNameAsString();
        return name.IsEmpty() ? node->GetNameAsString() + "-camera" : name;
    }
    ZevLight* light = node->GetLight();
    // The same test decides in ExportLight whether an element is kept, so a light that is not
    // written gets no id.
    if (!light || !ColladaLightTypeWritten(light->LightType.Get()))
        return ZevString();
    const ZevString name = light->GetNameAsString();
    return name.IsEmpty() ? node->GetNameAsString() + "-light" : name;
}

xmlNode* ColladaFileWriter::ExportCamera(ZevNode* node)
{
    ZevCamera* camera = node->GetCamera();
    if (!camera) {
        ReportError(ZevString("Could not get camera for node ") + SaidName(node));
        return nullptr;
    }
    xmlNode* element = xmlNewNode(nullptr, ZevXmlText("camera"));
    const ZevString id = AttributeElementId(node);
    ColladaSupport::SetAttribute(element, "id", id.Buffer());
    // An unnamed camera is named after its id.
    SetNameAttribute(element, GivenName(camera)[0] != '\0' ? GivenName(camera) : id.Buffer());
    xmlNode* optics = ColladaSupport::NewChild(element, "optics");
    xmlNode* common = ColladaSupport::NewChild(optics, "technique_common");
    // Every projection type other than 1 is written as perspective.
    const bool orthographic = camera->ProjectionType.Get() == 1;
    xmlNode* projection = ColladaSupport::NewChild(common, orthographic ? "orthographic" : "perspective");
    if (!orthographic) {
        // The mode picks which angles are written: both for 0, one for 1 and 2, and for 3 a
        // horizontal angle computed from the focal length. An unknown mode only warns, and the
        // camera is still written without an angle.
        switch (camera->GetApertureMode()) {
        case 0:
            ColladaAddValue(projection, "xfov", HeldValue(camera->FieldOfViewX), "xfov");
            ColladaAddValue(projection, "yfov", HeldValue(camera->FieldOfViewY), "yfov");
            break;
        case 1:
            ColladaAddValue(projection, "xfov", HeldValue(camera->FieldOfView), "xfov");
            break;
        case 2:
            ColladaAddValue(projection, "yfov", HeldValue(camera->FieldOfView), "yfov");
            break;
        case 3:
            ColladaAddValue(projection, "xfov", camera->ComputeFieldOfView(HeldValue(camera->FocalLength)), "xfov");
            break;
        default:
            // Named as the id is made: after the camera, or its node.
            ReportWarning(ZevString("Warning: unknown camera aperture mode for camera: ") +
                          SaidName(GivenName(camera)[0] != '\0' ? static_cast<ZevObject*>(camera) : node));
            break;
        }
    } else {
        ColladaAddValue(projection, "xmag", camera->OrthoZoom.Get(), "xmag");
    }
    // Used twice: as the divisor of the aspect ratio, where 1.5 by 1.0 inches gives 1.5, and as
    // the vertical film size below.
    const double height = camera->GetApertureHeight();
    ColladaAddValue(projection, "aspect_ratio", camera->GetApertureWidth() / height, nullptr);
    ColladaAddValue(projection, "znear", camera->GetNearPlane(), "znear");
    ColladaAddValue(projection, "zfar", camera->GetFarPlane(), "zfar");
    // The common profile keeps only the ratio of the apertures, so their sizes and the squeeze go
    // into this extra technique.
    xmlNode* film = ColladaSupport::AddTechnique(optics, "FCOLLADA");
    ColladaAddValue(film, "vertical_aperture", ColladaApertureCentimetres(height), nullptr);
    ColladaAddValue(film, "horizontal_aperture", ColladaApertureCentimetres(camera->GetApertureWidth()), nullptr);
    ColladaAddValue(film, "lens_squeeze", camera->GetSqueezeRatio(), nullptr);
    return element;
}

// With a null node, writes the scene's ambient colour as a light named "SceneAmbient". With a
// node, writes that node's light, or returns null if it has none or its type is not written.
xmlNode* ColladaFileWriter::ExportLight(ZevNode* node)
{
    ZevLight* light = node ? node->GetLight() : nullptr;
    if (node && !light) {
        ReportError(ZevString("Could not get light for node ") + SaidName(node));
        return nullptr;
    }
    // For a type that is not written this id is empty, which does no harm because the element is
    // freed further down.
    const ZevString name = light ? AttributeElementId(node) : ZevString("SceneAmbient");
    xmlNode* element = xmlNewNode(nullptr, ZevXmlText("light"));
    ColladaSupport::SetAttribute(element, "id", name.Buffer());
    SetNameAttribute(element, light && GivenName(light)[0] != '\0' ? GivenName(light) : name.Buffer());
    xmlNode* common = ColladaSupport::NewChild(element, "technique_common");
    if (!light) {
        const ZevGlobalSettings* settings = mScene->GetGlobalSettings();
        // Without global settings the ambient light is still written, in black.
        const ZevColor ambient = settings ? settings->GetAmbientColor() : ZevColor(0.0, 0.0, 0.0);
        xmlNode* ambientElement = ColladaSupport::NewChild(common, "ambient");
        ColladaSupport::NewChild(ambientElement, "color",
                                 ColladaColorText(ZevDouble3(ambient[0], ambient[1], ambient[2])).Buffer());
        return element;
    }
    static const char* const kTypeNames[3] = {"point", "directional", "spot"};
    const int type = light->LightType.Get();
    // Must stay ahead of the kTypeNames lookup, which has entries for types 0 to 2 only.
    if (!ColladaLightTypeWritten(type)) {
        // Area and volume lights have no form in the format: a note, not a failure.
        ReportWarning(ZevString("Unknown light type: ") + type);
        // The element is not yet attached to any parent, so it is freed here together with its
        // technique_common child.
        xmlFreeNode(element);
        return nullptr;
    }
    xmlNode* typed = ColladaSupport::NewChild(common, kTypeNames[type]);
    xmlNode* color = ColladaSupport::NewChild(typed, "color", ColladaColorText(HeldVector(light->Color)).Buffer());
    ColladaSupport::SetAttribute(color, "sid", "color");
    if (type == ZevLight::eSpot)
        ColladaAddValue(typed, "falloff_angle", HeldValue(light->OuterAngle), "angle");
    xmlNode* technique = ColladaSupport::AddTechnique(element, "MAYA");
    // Intensity is held as a percentage, so 100 is written as 1.
    ColladaAddValue(technique, "intensity", HeldValue(light->Intensity) / 100.0, "intensity");
    return element;
}
