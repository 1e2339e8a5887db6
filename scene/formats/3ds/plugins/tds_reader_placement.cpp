// Nodes of the 3DS reader that no keyframer node places: those made for the
// objects of a kind the keyframer has no nodes of, and meshes no node
// names. They have no tracks, so they take where their object records put
// them, and the records' own values, as static values without curves.

#include "scene/formats/3ds/plugins/tds_file_reader.h"

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_vector.h"
#include "scene/formats/3ds/tds_camera_records.h"
#include "scene/formats/3ds/tds_light_records.h"
#include "scene/formats/3ds/tds_records.h"
#include "scene/model/zev_node.h"

namespace {

// The placement in the scene's Y-up frame, its origin scaled as the reader
// scales positions.
ZevAffineMatrix ThreeDsYUpPlacement(const float* localMatrix, double scale)
{
    const ZevAffineMatrix zUp = ThreeDsMeshPlacement(localMatrix);
    auto yUp = [&zUp](int row, double factor) {
        const ZevVector4 r = zUp.GetRow(row);
        return ZevVector4(r[0] * factor, r[2] * factor, -r[1] * factor, 0.0);
    };
    // The Y-up axes are the file's X, Z and -Y.
    ZevAffineMatrix placement;
    placement.SetRow(0, yUp(0, 1.0));
    placement.SetRow(1, yUp(2, 1.0));
    placement.SetRow(2, yUp(1, -1.0));
    ZevVector4 origin = yUp(3, scale);
    origin[3] = 1.0;
    placement.SetRow(3, origin);
    return placement;
}

ThreeDsPoint ThreeDsColorValue(const ThreeDsColor& color)
{
    return ThreeDsPoint{color.red, color.green, color.blue};
}

} // namespace

void ThreeDsFileReader::PlaceMeshNode(ZevNode* node, const ThreeDsMeshObject* record)
{
    if (!node || !record)
        return;
    // The mesh's points are in its own frame: the node stands where its
    // matrix puts it, with no pivot.
    const double scale = mReferenceNode ? 1.0 : mScaleFactor;
    const ZevAffineMatrix placement = ThreeDsYUpPlacement(record->localMatrix, scale);
    const ZevVector4 translation = placement.GetTranslation();
    const ZevVector4 rotation = placement.GetRotation();
    const ZevVector4 scaling = placement.GetScaling();
    node->LclTranslation.Set(ZevDouble3(translation[0], translation[1], translation[2]));
    node->LclRotation.Set(ZevDouble3(rotation[0], rotation[1], rotation[2]));
    node->LclScaling.Set(ZevDouble3(scaling[0], scaling[1], scaling[2]));
}

// A track of one value and no key headers sets the static value alone.
void ThreeDsFileReader::PlaceOmniLightNode(ZevNode* node, const ThreeDsLight& light)
{
    const ThreeDsPoint color = ThreeDsColorValue(light.color);
    ImportPositionTrack(node, 1, nullptr, &light.position);
    ImportColorTrack(node, 1, nullptr, &color);
}

void ThreeDsFileReader::PlaceSpotLightNode(ZevNode* node, ZevNode* target, const ThreeDsLight& light)
{
    PlaceOmniLightNode(node, light);
    if (!light.spot)
        return;
    ImportHotspotTrack(node, 1, nullptr, &light.spot->hotspot);
    ImportPositionTrack(target, 1, nullptr, &light.spot->target);
}

void ThreeDsFileReader::PlaceCameraNode(ZevNode* node, ZevNode* target, const ThreeDsCamera& camera)
{
    ImportPositionTrack(node, 1, nullptr, &camera.position);
    ImportFovTrack(node, 1, nullptr, &camera.fieldOfView);
    ImportRollTrack(node, 1, nullptr, &camera.roll);
    ImportPositionTrack(target, 1, nullptr, &camera.target);
}
