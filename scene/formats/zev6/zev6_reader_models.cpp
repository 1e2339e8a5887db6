// Model records on reading: the model's own fields, its node attribute
// (read inside the model, shared by name, or cloned from a reference), the
// attribute kinds with fields of their own, the producer cameras and the
// camera switcher. The fields are those the ZEV 7 reader reads.

#include "scene/formats/zev6/zev6_file_reader.h"

#include "scene/core/zev_manager.h"
#include "scene/formats/zev6/zev6_reader_guards.h"
#include "scene/formats/zev6/zev6_reference_list.h"
#include "scene/formats/zev7/zev7_attribute_fields.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_lod_group.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/geometry/zev_patch.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_stereo.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_null.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_skeleton.h"

#include <cstring>
#include <type_traits>

namespace {

// Builds each model node from its record and gives it a node attribute. ReadModel drives the work:
// opening fields first, then the attribute through ReadModelNodeAttribute, then the node's
// properties, whose values are finally copied onto the attribute. CreateNodeAttribute picks the
// class from the kind string, has the kind's own fields read from the still open model block, and
// enters the result in the object table so that later models can share it by name. ReadCamera
// leaves its three vectors in mLastCameraVectors, and ReadModel uses them after the copy to
// restore a producer camera.
bool Zev6IsProducerCameraName(const char* name)
{
    static const char* const kProducerCameras[] = {"Producer Perspective", "Producer Top",   "Producer Front",
                                                   "Producer Back",        "Producer Right", "Producer Left",
                                                   "Producer Bottom"};
    for (const char* candidate : kProducerCameras)
        if (std::strcmp(name, candidate) == 0)
            return true;
    return false;
}

ZevDouble3 Zev6Double3(const double* values) { return ZevDouble3(values[0], values[1], values[2]); }

bool Zev6SameVector(const ZevDouble3& vector, const double* values)
{
    // Exact comparison without a tolerance, which suits values that were copied rather than
    // computed; a difference in the last bit counts as different, and so does a NaN component.
    return vector[0] == values[0] && vector[1] == values[1] && vector[2] == values[2];
}

// ZEV 6 files keep attribute values on the model: each attribute property
// takes the value of the node's property of that name and data type.
void Zev6CopyModelValuesToAttribute(ZevNode& node, ZevNodeAttribute& attribute)
{
    for (ZevProperty property = attribute.GetFirstProperty(); property.IsValid();
         property = attribute.GetNextProperty(property)) {
        const ZevProperty source = node.FindProperty(property.GetName(), property.GetPropertyDataType());
        // An attribute property with no match on the node keeps the value it already has, for
        // instance one read from the attribute's own fields.
        if (source.IsValid())
            property.CopyValue(source);
    }
}

} // namespace

// Must be called with the file inside the model's block. Returns false only for a null node or
// when there is no field file; a model whose attribute could not be made still counts as read,
// because the result of ReadModelNodeAttribute is not used here.
bool Zev6FileReader::ReadModel(ZevNode* node, const char* subtype, Zev6ReferenceList* references)
{
    if (!node || !mFieldFile)
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    Zev7ReadModelOpeningFields(file, *node);
    bool allProperties = true;
    // Comes before the properties because it decides allProperties: true when the node gets a new
    // attribute, false when the attribute is shared or none was made.
    ReadModelNodeAttribute(node, subtype ? subtype : "", allProperties, references);
    ReadObjectProperties(node, file, allProperties);
    node->UpdatePivotsAndLimitsFromProperties();
    ZevNodeAttribute* attribute = node->GetNodeAttribute();
    if (!attribute)
        return true;
    // Has to follow ReadObjectProperties, since it copies the values just read onto the node. It
    // also overwrites what the attribute's own fields had set, which is why the producer cameras
    // need the step further down.
    Zev6CopyModelValuesToAttribute(*node, *attribute);
    if (file.IsBinary() && attribute->GetAttributeType() == ZevNodeAttribute::eCameraStereo)
        ReadCameraStereoPrecomp(static_cast<ZevCameraStereo*>(attribute));
    ZevCamera* camera = ZevCast<ZevCamera>(attribute);
    // Position alone decides whether all three vectors are put back. If the camera's fields gave
    // 0, 0, 400 and the copy left 0, 0, 0, the positions differ and Position, UpVector and
    // InterestPosition all return to the field values; with equal positions the copied values
    // stay.
    if (camera && Zev6IsProducerCameraName(node->GetName()) &&
        !Zev6SameVector(camera->Position.Get(), mLastCameraVectors[0])) {
        // The camera's own fields win over the model's property block.
        camera->Position.Set(Zev6Double3(mLastCameraVectors[0]));
        camera->UpVector.Set(Zev6Double3(mLastCameraVectors[1]));
        camera->InterestPosition.Set(Zev6Double3(mLastCameraVectors[2]));
    }
    return true;
}

void Zev6FileReader::ReadModelShading(ZevNode* node) { Zev7ReadModelShadingField(*mFieldFile, *node); }

void Zev6FileReader::ReadModelCulling(ZevNode* node) { Zev7ReadModelCullingField(*mFieldFile, *node); }

void Zev6FileReader::ReadModelTargetRotations(ZevNode* node) { Zev7ReadModelTargetRotationFields(*mFieldFile, *node); }

// Takes one of three ways: no attribute name makes an unnamed attribute, a name without a
// reference shares or creates one, and a name with a reference creates one from the referenced
// object. Returns false only when the name belongs to an object that is not a node attribute, and
// the node then gets none.
bool Zev6FileReader::ReadModelNodeAttribute(ZevNode* node, const char* subtype, bool& allProperties,
                                            Zev6ReferenceList* references)
{
    allProperties = true;
    ZevStreamFieldFile& file = *mFieldFile;
    const ZevString referenceName = file.FieldReadNamedString("NodeAttributeRefTo", "");
    const ZevString fullName = file.FieldReadNamedString("NodeAttributeName", "");
    ZevNodeAttribute* attribute = nullptr;
    if (fullName.IsEmpty()) {
        attribute = CreateNodeAttribute(subtype, "", "", nullptr);
    } else if (referenceName.IsEmpty()) {
        // A second model naming the same attribute gets the very same object: its record's
        // attribute fields are not read again, and allProperties turns false. This works only
        // because CreateNodeAttribute entered the first one under its full name.
        if (ZevObject* found = FindReadObject(fullName.Buffer())) {
            allProperties = false;
            ZevNodeAttribute* shared = ZevCast<ZevNodeAttribute>(found);
            if (!shared)
                return false;
            node->SetNodeAttribute(shared);
            return true;
        }
        // The object itself is named without its prefix, while the table key stays the full name
        // that later records use.
        attribute = CreateNodeAttribute(subtype, ZevObject::StripPrefix(fullName.Buffer()).Buffer(),
                                        fullName.Buffer(), nullptr);
    } else {
        ZevObject* referenced = nullptr;
        ZevString objectName;
        bool external = false;
        ZevObject* resolved = nullptr;
        // Without a reference list, or with a name it does not hold, referenced stays null and the
        // attribute is created without a source. An external reference brings its object along; an
        // internal one only brings a name, so its object must have been read before this model.
        if (references && references->Find(referenceName.Buffer(), objectName, external, resolved))
            referenced = external ? resolved : FindReadObject(objectName.Buffer());
        attribute = CreateNodeAttribute(subtype, ZevObject::StripPrefix(fullName.Buffer()).Buffer(),
                                        fullName.Buffer(), referenced);
    }
    // An unknown kind yields no attribute; the node is kept without one and the method still
    // reports success.
    if (attribute)
        node->SetNodeAttribute(attribute);
    else
        allProperties = false;
    return true;
}

// Returns null for a null or unknown kind. Attaching the attribute to a node is left to the
// caller, but the kind's fields are read here, so the file must still be inside the record that
// holds them.
ZevNodeAttribute* Zev6FileReader::CreateNodeAttribute(const char* kind, const char* name, const char* fullName,
                                                      ZevObject* referencedObject)
{
    if (!kind || !mFieldFile)
        return nullptr;
    ZevStreamFieldFile& file = *mFieldFile;
    const auto is = [kind](const char* candidate) { return std::strcmp(kind, candidate) == 0; };
    // The typed null pointer only carries the class into the lambda, where T is deduced from it;
    // it is never dereferenced.
    const auto make = [&](auto* typeTag, const char* definition) {
        using T = std::remove_pointer_t<decltype(typeTag)>;
        return CreateObjectOfClass<T>(*mManager, name, referencedObject, &mPropertyTemplates, definition);
    };
    ZevNodeAttribute* attribute = nullptr;
    if (is("LodGroup")) {
        attribute = make(static_cast<ZevLODGroup*>(nullptr), "");
    } else if (is("Null")) {
        ZevNull* null = make(static_cast<ZevNull*>(nullptr), "");
        if (null)
            ReadNullSize(null);
        attribute = null;
    } else if (is("Marker") || is("OpticalMarker") || is("FKEffector") || is("IKEffector")) {
        ZevMarker* marker = make(static_cast<ZevMarker*>(nullptr), "");
        if (marker) {
            // Stores the kind as a number: Marker gives 0, OpticalMarker 1, FKEffector 2, and
            // IKEffector, the only one left in this branch, 3.
            marker->SetType(is("Marker") ? 0 : is("OpticalMarker") ? 1 : is("FKEffector") ? 2 : 3);
            ReadMarker(marker);
        }
        attribute = marker;
    } else if (Zev7IsSkeletonSubtype(kind)) {
        ZevSkeleton* skeleton = make(static_cast<ZevSkeleton*>(nullptr), "");
        if (skeleton)
            Zev7ReadSkeletonFields(file, *skeleton, kind);
        attribute = skeleton;
    } else if (is("Nurb")) {
        ZevNurbs* nurbs = make(static_cast<ZevNurbs*>(nullptr), "");
        if (nurbs)
            ReadNurbs(nurbs);
        attribute = nurbs;
    } else if (is("Patch")) {
        ZevPatch* patch = make(static_cast<ZevPatch*>(nullptr), "");
        if (patch)
            ReadPatch(patch);
        attribute = patch;
    } else if (is("Mesh")) {
        ZevMesh* mesh = make(static_cast<ZevMesh*>(nullptr), "");
        if (mesh)
            ReadMesh(mesh);
        attribute = mesh;
    } else if (is("Light")) {
        ZevLight* light = make(static_cast<ZevLight*>(nullptr), "RVZLightDefinition");
        if (light)
            ReadLight(light);
        attribute = light;
    } else if (is("Camera")) {
        ZevCamera* camera = make(static_cast<ZevCamera*>(nullptr), "");
        if (camera)
            ReadCamera(camera);
        attribute = camera;
    } else if (is("CameraStereo")) {
        attribute = make(static_cast<ZevCameraStereo*>(nullptr), "");
        // The version is read and its value dropped. The precomp field waits for ReadModel, which
        // reads it after the model's values have reached the attribute, and only from binary
        // files.
        if (attribute)
            file.FieldReadNamedInt("Version", 0);
    } else if (is("CameraSwitcher")) {
        ZevCameraSwitcher* switcher = make(static_cast<ZevCameraSwitcher*>(nullptr), "");
        if (switcher)
            ReadCameraSwitcher(switcher);
        attribute = switcher;
    } else if (is("Optical")) {
        attribute = make(static_cast<ZevOpticalReference*>(nullptr), "");
    }
    if (attribute)
        EnterObject(fullName, attribute);
    return attribute;
}

void Zev6FileReader::ReadNullSize(ZevNull* null) { Zev7ReadNullSizeField(*mFieldFile, *null); }

void Zev6FileReader::ReadMarker(ZevMarker* marker) { Zev7ReadMarkerFields(*mFieldFile, *marker); }

void Zev6FileReader::ReadCamera(ZevCamera* camera)
{
    Zev7ReadCameraFields(*mFieldFile, *camera);
    // Kept for ReadModel, which compares them with the camera after the model's properties were
    // copied over it. Each camera read replaces them, so they hold the latest camera only.
    const ZevDouble3 vectors[3] = {camera->Position.Get(), camera->UpVector.Get(), camera->InterestPosition.Get()};
    for (int v = 0; v < 3; ++v)
        for (int c = 0; c < 3; ++c)
            mLastCameraVectors[v][c] = vectors[v][c];
}

void Zev6FileReader::ReadLight(ZevLight* light)
{
    ZevStreamFieldFile& file = *mFieldFile;
    // A missing version reads as 0, so colour, intensity, cone angle and fog are taken from these
    // fields only from version 202 on; a light of version 201 keeps what it has.
    if (file.FieldReadNamedInt("LightTypeVersion", 0) > 201) {
        double color[3];
        // The colour is set only when the field could be read, whereas the three values below are
        // set in any case, with 0.0 as their default.
        if (Zev7ReadNamedDouble3(file, "Color", color))
            light->Color.Set(Zev6Double3(color));
        light->Intensity.Set(file.FieldReadNamedDouble("Intensity", 0.0));
        light->OuterAngle.Set(file.FieldReadNamedDouble("ConeAngle", 0.0));
        light->Fog.Set(file.FieldReadNamedDouble("Fog", 0.0));
    }
    light->LightType.Set(file.FieldReadNamedInt("LightType", 0));
    light->CastLightOnObject.Set(file.FieldReadNamedBool("CastLight", true));
}

void Zev6FileReader::ReadCameraStereoPrecomp(ZevCameraStereo* stereo)
{
    Zev7ReadCameraStereoPrecompField(*mFieldFile, *stereo, mIOSettings);
}

void Zev6FileReader::ReadCameraSwitcher(ZevCameraSwitcher* switcher)
{
    Zev7ReadCameraSwitcherFields(*mFieldFile, *switcher);
}

void Zev6FileReader::ReadSwitcherSection(ZevScene* scene)
{
    if (mFieldFile)
        Zev7ReadSwitcherSectionField(*mFieldFile, scene);
}

void Zev6FileReader::RemapCameraSwitcherIndices(ZevScene* scene)
{
    if (scene)
        Zev7RemapSwitcherCameraIndices(scene, scene->GlobalCameraSettings().GetCameraSwitcher(), 1);
}
