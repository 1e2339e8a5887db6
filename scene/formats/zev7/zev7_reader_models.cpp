// Model, NodeAttribute and GenericNode records on reading, the top-level
// camera switcher, and the switcher's camera indices after the read.

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_attribute_fields.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_reader_state.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_lod_group.h"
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
#include <string>
#include <vector>


bool Zev7FileReader::ReadModel(ZevNode* node)
{
    // The order matters: pivots and limits are worked out from the properties, so the update has
    // to follow ReadObjectProperties. Shading, culling and target rotations have methods of their
    // own, which this one does not call.
    Zev7ReadModelOpeningFields(*mImpl->fieldFile, *node);
    ReadObjectProperties(node);
    node->UpdatePivotsAndLimitsFromProperties();
    return true;
}

// Like the other small readers here, this returns true whatever the record holds, so the result
// does not tell whether the field was there.
bool Zev7FileReader::ReadModelShading(ZevNode* node)
{
    Zev7ReadModelShadingField(*mImpl->fieldFile, *node);
    return true;
}

bool Zev7FileReader::ReadModelCulling(ZevNode* node)
{
    Zev7ReadModelCullingField(*mImpl->fieldFile, *node);
    return true;
}

bool Zev7FileReader::ReadModelTargetRotations(ZevNode* node)
{
    Zev7ReadModelTargetRotationFields(*mImpl->fieldFile, *node);
    return true;
}

bool Zev7FileReader::ReadGenericNode(ZevObject* object)
{
    // The value is not used; properties are read the same way for every version.
    mImpl->fieldFile->FieldReadNamedInt("Version", 100);
    ReadObjectProperties(object);
    return true;
}

bool Zev7FileReader::ReadNullSize(ZevNull* null)
{
    Zev7ReadNullSizeField(*mImpl->fieldFile, *null);
    return true;
}

// The subtype picks the class, the fields particular to that class are read, and the properties
// follow for all of them. The attribute is returned unregistered: ReadObject enters it under its
// id and connects it. Null means that nothing was made, as for id 0, which is refused before
// anything is read.
ZevNodeAttribute* Zev7FileReader::ReadNodeAttribute(const char* subtype, const char* name, int64_t id,
                                                   ZevObject* referencedObject)
{
    if (id == 0)
        return nullptr;
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    const Zev7PropertyTemplateMap* templates = &mImpl->propertyTemplates;
    // The cast is unchecked, so only classes derived from ZevNodeAttribute may be passed. The
    // definition name stays empty except for lights.
    auto make = [&](const ZevClassId& classId, const char* definition = "") {
        return static_cast<ZevNodeAttribute*>(
            Zev7CreateObjectOfClass(classId, *mManager, name, referencedObject, templates, definition));
    };
    const auto is = [subtype](const char* candidate) { return std::strcmp(subtype, candidate) == 0; };
    ZevNodeAttribute* attribute = nullptr;
    if (is("CachedEffect")) {
        attribute = make(ZevCachedEffect::ClassId);
    } else if (is("LodGroup")) {
        attribute = make(ZevLODGroup::ClassId);
    } else if (is("Null")) {
        attribute = make(ZevNull::ClassId);
        if (attribute)
            ReadNullSize(static_cast<ZevNull*>(attribute));
    } else if (is("Light")) {
        attribute = make(ZevLight::ClassId, "RVZLightDefinition");
    } else if (is("Camera")) {
        attribute = make(ZevCamera::ClassId);
        if (attribute)
            ReadCamera(static_cast<ZevCamera*>(attribute));
    } else if (is("CameraStereo")) {
        attribute = make(ZevCameraStereo::ClassId);
        // Only the version is taken here; the stereo camera's other field is read after its
        // properties, at the end of this method.
        if (attribute)
            file.FieldReadNamedInt("Version", 0);
    } else if (is("CameraSwitcher")) {
        attribute = make(ZevCameraSwitcher::ClassId);
        if (attribute)
            ReadCameraSwitcher(static_cast<ZevCameraSwitcher*>(attribute));
    } else if (is("Optical")) {
        attribute = make(ZevOpticalReference::ClassId);
    } else if (is("Marker") || is("OpticalMarker") || is("IKEffector") || is("FKEffector")) {
        attribute = make(ZevMarker::ClassId);
        if (attribute) {
            ZevMarker* marker = static_cast<ZevMarker*>(attribute);
            // Marker gives 0, OpticalMarker 1, IKEffector 3, and FKEffector, the one left over, 2.
            // A subtype added to the condition above would also end up as 2 unless it gets its own
            // test here. The type is set before ReadMarker sees the object.
            marker->SetType(is("Marker") ? 0 : is("OpticalMarker") ? 1 : is("IKEffector") ? 3 : 2);
            ReadMarker(marker);
        }
    } else if (Zev7IsSkeletonSubtype(subtype)) {
        attribute = make(ZevSkeleton::ClassId);
        // Several subtypes share this class, so the subtype is passed along for the field reader
        // to tell them apart.
        if (attribute)
            Zev7ReadSkeletonFields(file, *static_cast<ZevSkeleton*>(attribute), subtype);
    } else {
        // Subtypes without a branch of their own are resolved to a class through the run-time
        // class table, and a null class id ends the record with no attribute.
        const ZevClassId classId =
            ClassIdForZevType<ZevNodeAttribute>("NodeAttribute", subtype, *mManager, &mImpl->runtimeClasses);
        if (classId.IsNull())
            return nullptr;
        // With ZevNodeAttribute as the base, an object of an unrelated class is refused and comes
        // back as null, which is what makes the cast below valid.
        ZevObject* object = CreateObjectOfRecordClass(name, referencedObject, classId, ZevNodeAttribute::ClassId);
        attribute = static_cast<ZevNodeAttribute*>(object);
    }
    if (!attribute)
        return nullptr;
    ReadObjectProperties(attribute);
    // Unlike the fields of the other subtypes, this one is read after the properties. The cast
    // holds because the same subtype test chose ZevCameraStereo above.
    if (is("CameraStereo"))
        ReadCameraStereoPrecompFile(static_cast<ZevCameraStereo*>(attribute));
    return attribute;
}

bool Zev7FileReader::ReadCamera(ZevCamera* camera)
{
    Zev7ReadCameraFields(*mImpl->fieldFile, *camera);
    return true;
}

bool Zev7FileReader::ReadCameraSwitcher(ZevCameraSwitcher* switcher)
{
    Zev7ReadCameraSwitcherFields(*mImpl->fieldFile, *switcher);
    return true;
}

bool Zev7FileReader::ReadGlobalCameraSwitcher(ZevScene* scene)
{
    // The scene is passed on as a pointer without a null test, whereas the other field readers
    // here get a reference.
    Zev7ReadSwitcherSectionField(*mImpl->fieldFile, scene);
    return true;
}

bool Zev7FileReader::ReadCameraStereoPrecompFile(ZevCameraStereo* stereo)
{
    Zev7ReadCameraStereoPrecompField(*mImpl->fieldFile, *stereo, mIOSettings);
    return true;
}

bool Zev7FileReader::ReadMarker(ZevMarker* marker)
{
    Zev7ReadMarkerFields(*mImpl->fieldFile, *marker);
    return true;
}

bool Zev7FileReader::ConvertCameraSwitcherIndices(ZevScene* scene)
{
    // The path goes from the scene's global switcher to its node and back to the switcher that
    // node carries, and a null at any link gives a null switcher, which is still passed on. Nodes
    // get their attributes with the connections, so this has to run after those are made.
    ZevCameraSwitcher* global = scene ? scene->GlobalCameraSettings().GetCameraSwitcher() : nullptr;
    ZevNode* switcherNode = global ? global->GetNode() : nullptr;
    ZevCameraSwitcher* switcher = switcherNode ? switcherNode->GetCameraSwitcher() : nullptr;
    Zev7RemapSwitcherCameraIndices(scene, switcher, 0);
    return true;
}
