// The node walk of the 3DS writer: the axis conversions, meshes, lights,
// cameras and dummy nodes, each followed by its keyframer node.

#include "scene/formats/3ds/plugins/tds_file_writer.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_quaternion.h"
#include "scene/formats/3ds/tds_camera_records.h"
#include "scene/formats/3ds/tds_light_records.h"
#include "scene/formats/3ds/tds_motion_records.h"
#include "scene/formats/3ds/tds_records.h"
#include "scene/formats/3ds/tds_scene_settings.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_geometry_converter.h"

#include <cstring>

namespace {

// Record names hold 10 characters.
void ThreeDsCopyName(char* field, const char* name)
{
    // At most 10 of the 11 cleared bytes are overwritten, so the field always ends in a zero byte.
    // A 12-character name loses its last two characters.
    std::memset(field, 0, 11);
    std::memcpy(field, name, strnlen(name, 10));
}

} // namespace

// A quarter turn about the X axis from Y-up to Z-up, so (1, 2, 3) becomes (1, -3, 2). The minus
// sign keeps the handedness, and the fourth component passes through. SamplePositionTrack applies
// the same mapping to its keys, and the two must stay in step, or a node's record and its position
// track would disagree.
ZevVector4 ThreeDsToZUp(const ZevVector4& position)
{
    return ZevVector4(position[0], -position[2], position[1], position[3]);
}

// Scale factors have no direction, so the axes trade places without the minus sign of
// ThreeDsToZUp: (1, 2, 3) becomes (1, 3, 2). A negated factor would mirror the object.
ZevVector4 ThreeDsSwapYZ(const ZevVector4& scale)
{
    return ZevVector4(scale[0], scale[2], scale[1], scale[3]);
}

// Euler angles cannot be swapped axis by axis, so the rotation goes through a quaternion. Its
// vector part is mapped like a position and its scalar part stays, because changing the axes moves
// the rotation axis but not the angle. A turn of 90 degrees about Y, roughly (0, 0.707, 0, 0.707),
// becomes (0, 0, 0.707, 0.707), which is 90 degrees about Z.
ZevVector4 ThreeDsConvertRotation(const ZevVector4& rotation)
{
    ZevAffineMatrix matrix;
    matrix.SetRotationOnly(rotation);
    const ZevQuaternion q = matrix.GetQuaternionOnly();
    matrix.SetQuaternion(ZevQuaternion(q[0], -q[2], q[1], q[3]));
    return matrix.GetRotationOnly();
}

// Starts each vector from the stored property value and then overrides single channels with their
// curve's value at time zero. A node animated only in Y therefore keeps its stored X and Z. The
// results are still in the scene's own axes; the exporters convert them later.
void ThreeDsFileWriter::TransformAtTimeZero(ZevNode* node, ZevVector4& translation, ZevVector4& rotation,
                                            ZevVector4& scaling)
{
    ZevTypedProperty<ZevDouble3>* const properties[3] = {&node->LclTranslation, &node->LclRotation,
                                                         &node->LclScaling};
    ZevVector4* const vectors[3] = {&translation, &rotation, &scaling};
    static const char* const kChannels[3] = {"X", "Y", "Z"};
    for (int p = 0; p < 3; ++p) {
        const ZevDouble3 stored = properties[p]->Get();
        *vectors[p] = ZevVector4(stored[0], stored[1], stored[2], 1.0);
        // Without an animation layer the channel loop does not run and the stored values stand.
        for (int c = 0; c < 3 && mAnimLayer; ++c) {
            ZevAnimCurve* curve = properties[p]->GetCurve(mAnimLayer, nullptr, kChannels[c], false);
            if (curve)
                (*vectors[p])[c] = double(curve->Evaluate(ZevTime(0)));
        }
    }
}

// Writes the node's records according to its attribute type, then recurses into the children, so a
// parent's records are put before those of its descendants. Each record is put into the database
// and released straight afterwards, and a null record from an exporter is skipped.
void ThreeDsFileWriter::ExportNode(ZevNode* node)
{
    if (!node)
        return;
    ZevVector4 translation;
    ZevVector4 rotation;
    ZevVector4 scaling;
    TransformAtTimeZero(node, translation, rotation, scaling);
    const char* name = node->GetName();
    ZevNodeAttribute* attribute = node->GetNodeAttribute();
    // A node without an attribute gets -1, which matches none of the types tested below and so
    // falls to the dummy branch.
    const int type = attribute ? attribute->GetAttributeType() : -1;

    if (type == ZevNodeAttribute::eMesh || type == ZevNodeAttribute::eNurbs || type == ZevNodeAttribute::ePatch) {
        if (mMesh) {
            // The flag is switched off only while a triangulated NURBS or patch is exported. It is
            // put back at the end of this branch, so the meshes that follow in the walk keep the
            // caller's setting.
            const bool texture = mTexture;
            if (type != ZevNodeAttribute::eMesh) {
                mTexture = false;
                ZevGeometryConverter converter(mManager);
                converter.Triangulate(attribute, true, false);
                // Triangulation puts a new attribute on the node, so the old pointer must not be
                // used any further. The type is tested again below because the conversion may not
                // have produced a mesh.
                attribute = node->GetNodeAttribute();
            }
            if (attribute && attribute->GetAttributeType() == ZevNodeAttribute::eMesh) {
                ThreeDsMeshObject* record =
                    ExportMesh(static_cast<ZevMesh*>(attribute), translation, rotation, scaling, name);
                if (record) {
                    ThreeDsPutMesh(mDatabase, record);
                    ThreeDsFreeMeshObject(&record);
                }
            }
            // The motion is built from the node's own transform and does not depend on whether a
            // mesh record was made above.
            ThreeDsObjectMotion* motion = ExportObjectMotion(node);
            if (motion) {
                ThreeDsPutObjectMotion(mDatabase, motion);
                ThreeDsReleaseObjectMotion(&motion);
            }
            mTexture = texture;
        }
    } else if (type == ZevNodeAttribute::eLight) {
        auto* light = static_cast<ZevLight*>(attribute);
        // Type 0 is written as an omni light and type 2 as a spotlight. Any other type gets no
        // record, but its children are still walked.
        const int lightType = light->LightType.Get();
        if (mLight && lightType == 0) {
            ThreeDsLight* record = ExportOmniLight(light, translation, name);
            if (record) {
                ThreeDsPutOmniLight(mDatabase, record);
                ThreeDsReleaseLight(&record);
            }
            ThreeDsOmniLightMotion* motion = ExportOmniLightMotion(node);
            if (motion) {
                ThreeDsPutOmniLightMotion(mDatabase, motion);
                ThreeDsReleaseOmniLightMotion(&motion);
            }
        } else if (mLight && lightType == 2) {
            ThreeDsLight* record = ExportSpotLight(light, translation, rotation, name);
            if (record) {
                ThreeDsPutSpotLight(mDatabase, record);
                ThreeDsReleaseLight(&record);
            }
            ThreeDsSpotLightMotion* motion = ExportSpotLightMotion(node);
            if (motion) {
                ThreeDsPutSpotLightMotion(mDatabase, motion);
                ThreeDsReleaseSpotLightMotion(&motion);
            }
        }
    } else if (type == ZevNodeAttribute::eCamera) {
        if (mCamera) {
            ThreeDsCamera* record = ExportCamera(static_cast<ZevCamera*>(attribute), translation, name);
            if (record) {
                ThreeDsPutCamera(mDatabase, record);
                ThreeDsReleaseCamera(&record);
            }
            ThreeDsCameraMotion* motion = ExportCameraMotion(node);
            if (motion) {
                ThreeDsPutCameraMotion(mDatabase, motion);
                ThreeDsReleaseCameraMotion(&motion);
            }
        }
    } else {
        // This branch takes nodes without an attribute and those of any type not handled above.
        // The reference node is not written as a dummy; its scale becomes the master scale
        // instead. X alone is enough, since IsReaderReferenceNode accepts only equal factors: a
        // scale of 2.54 gives a master scale of about 1.0.
        const bool rootScale = IsReaderReferenceNode(node);
        if (rootScale)
            mMasterScaleFactor = node->LclScaling.Get()[0] * 0.393700787;
        // A node connected to some \"LookAtProperty\" is the target of another node. Its motion
        // belongs in the target track of that light or camera, so it gets no dummy of its own.
        bool target = false;
        for (int i = 0; i < node->GetRootProperty().GetDstPropertyCount() && !target; ++i)
            target = std::strcmp(node->GetRootProperty().GetDstProperty(i).GetName().Buffer(), "LookAtProperty") == 0;
        // A node without a parent, such as the scene root, becomes a dummy only when
        // mReferenceNode is set.
        if ((node->GetParent() || mReferenceNode) && !rootScale && !target) {
            ThreeDsObjectMotion* motion = ExportObjectMotion(node);
            if (motion) {
                // ExportObjectMotion has put the node's own name into the name field. A dummy
                // carries the fixed name there and its own name as the instance, and
                // ThreeDsListName joins the two with a dot when a child refers to it as parent.
                // The bounds are a unit cube around the origin.
                ThreeDsCopyName(motion->name, "$$$DUMMY");
                ThreeDsCopyName(motion->instance, name);
                motion->boundMinimum = ThreeDsPoint{-0.5f, -0.5f, -0.5f};
                motion->boundMaximum = ThreeDsPoint{0.5f, 0.5f, 0.5f};
                ThreeDsPutObjectMotion(mDatabase, motion);
                ThreeDsReleaseObjectMotion(&motion);
            }
        }
    }

    // Children are visited even when the node itself was skipped or its kind is switched off.
    for (int i = 0; i < node->GetChildCount(false); ++i)
        ExportNode(node->GetChild(i));
}

// Recognises a node by its shape: a direct child of the root, without attribute, with the fixed
// name, no rotation or translation, and one positive scale on all axes. ExportNode and ParentName
// both rely on this answer, so that a node left out of the file is not named as a parent in object
// records.
bool ThreeDsFileWriter::IsReaderReferenceNode(const ZevNode* node) const
{
    if (!node || node->GetParent() != mRootNode || node->GetNodeAttribute() ||
        std::strcmp(node->GetName(), "Zev_Root") != 0)
        return false;
    // The cast serves only to read the properties; nothing is changed through it.
    auto* stored = const_cast<ZevNode*>(node);
    const ZevDouble3 rotation = stored->LclRotation.Get();
    const ZevDouble3 translation = stored->LclTranslation.Get();
    const ZevDouble3 scaling = stored->LclScaling.Get();
    for (int i = 0; i < 3; ++i) {
        if (rotation[i] != 0.0 || translation[i] != 0.0)
            return false;
    }
    // The comparison is exact, without tolerance: (2.54, 2.54, 2.54) passes, while (1, 1, 2) or a
    // zero scale does not.
    return scaling[0] == scaling[1] && scaling[1] == scaling[2] && scaling[0] > 0.0;
}

namespace {

// What omni lights and spotlights share: name, position, colour, multiplier.
void ThreeDsFillLight(ThreeDsLight* record, ZevLight* light, const ZevVector4& translation, const char* name)
{
    // The record must already exist; both light exporters check that before they call this.
    ThreeDsCopyName(record->name, name);
    const ZevVector4 position = ThreeDsToZUp(translation);
    record->position = ThreeDsPoint{float(position[0]), float(position[1]), float(position[2])};
    const ZevDouble3 color = light->Color.Get();
    record->color = ThreeDsColor{float(color[0]), float(color[1]), float(color[2])};
    // Intensity is a percentage in the scene and a factor in the record, so 100 becomes 1.0 and 50
    // becomes 0.5.
    record->multiplier = float(light->Intensity.Get() / 100.0);
}

} // namespace

// Returns null when no record could be made. Otherwise the caller owns the record and releases it
// after putting it.
ThreeDsLight* ThreeDsFileWriter::ExportOmniLight(ZevLight* light, const ZevVector4& translation, const char* name)
{
    ThreeDsLight* record = nullptr;
    ThreeDsInitOmniLight(&record);
    if (record)
        ThreeDsFillLight(record, light, translation, name);
    return record;
}

ThreeDsLight* ThreeDsFileWriter::ExportSpotLight(ZevLight* light, const ZevVector4& translation, const ZevVector4&,
                                                 const char* name)
{
    ThreeDsLight* record = nullptr;
    ThreeDsInitSpotLight(&record);
    if (!record)
        return nullptr;
    ThreeDsFillLight(record, light, translation, name);
    // The spotlight part is a separate block behind a pointer and is filled only when it is there.
    if (record->spot)
        record->spot->hotspot = float(light->OuterAngle.Get());
    return record;
}

// Fills the camera's name, position and target, and also puts the camera's background colour into
// the database as a side effect. The background is therefore put before ExportNode puts the camera
// itself.
ThreeDsCamera* ThreeDsFileWriter::ExportCamera(ZevCamera* camera, const ZevVector4& translation, const char* name)
{
    ThreeDsCamera* record = nullptr;
    ThreeDsInitCamera(&record);
    if (!record)
        return nullptr;
    ThreeDsCopyName(record->name, name);
    const ZevVector4 position = ThreeDsToZUp(translation);
    record->position = ThreeDsPoint{float(position[0]), float(position[1]), float(position[2])};
    // The target comes from the first node that holds this camera. Without a holder or a look-at
    // node, the record keeps the target that ThreeDsInitCamera left in it.
    ZevNode* holder = camera->GetNode(0);
    if (ZevNode* target = holder ? holder->GetTarget() : nullptr) {
        const ZevDouble3 stored = target->LclTranslation.Get();
        const ZevVector4 at = ThreeDsToZUp(ZevVector4(stored[0], stored[1], stored[2], 1.0));
        record->target = ThreeDsPoint{float(at[0]), float(at[1]), float(at[2])};
    }
    // The background has its own record, released here. If it cannot be made, the camera is still
    // returned.
    ThreeDsBackground* background = nullptr;
    ThreeDsInitBackground(&background);
    if (background) {
        const ZevDouble3 colour = camera->BackgroundColor.Get();
        background->solid = ThreeDsColor{float(colour[0]), float(colour[1]), float(colour[2])};
        ThreeDsPutBackground(mDatabase, background);
        ThreeDsReleaseBackground(&background);
    }
    return record;
}
