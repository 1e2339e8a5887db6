// ZEV 5 target shapes: per-geometry blend shapes whose targets store
// offsets from the geometry's points at listed indices.

#include "scene/formats/zev5/zev5_reader_content.h"
#include "scene/formats/zev5/zev5_shape_offsets.h"

#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_shape.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <vector>

// Turns a geometry's Shape fields into one blend shape deformer, in which each shape read becomes
// the target of a channel of its own. ReadShape builds a target's absolute points from the
// geometry's points plus the stored offsets, so the geometry's control points must be loaded
// before this runs. A target that cannot be attached is discarded and the rest are still read;
// false is returned only when an object cannot be created.
bool Zev5ContentReader::ReadGeometryShapes(ZevGeometry& geometry)
{
    if (!Option("Import|AdvOptGrp|FileFormat|Zev|Shape", true))
        return true;
    ZevBlendShape* blendShape = ZevBlendShape::Create(geometry.GetScene(), "");
    if (!blendShape)
        return false;
    geometry.AddDeformer(blendShape);
    bool ok = true;
    while (mFile.FieldReadBegin("Shape")) {
        ZevShape* shape = ZevShape::Create(geometry.GetScene(), StripPrefix(mFile.FieldReadString()));
        if (!shape) {
            ok = false;
        } else if (!ReadShape(*shape, geometry)) {
            // Not yet linked to a channel, so the shape is destroyed here by itself.
            shape->Destroy();
        } else {
            ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(geometry.GetScene(), "");
            if (!channel) {
                shape->Destroy();
                ok = false;
            } else if (!blendShape->AddBlendShapeChannel(channel) || !channel->AddTargetShape(shape, 100.0)) {
                // Either call may have failed, so neither object is kept: a channel without its
                // target would be of no use to the deformer.
                shape->Destroy();
                channel->Destroy();
            }
        }
        mFile.FieldReadEnd();
    }
    return ok;
}

// Reads the indices first, because both the point and the normal offsets are applied through them.
// A Shape field without a block succeeds and leaves the shape with no points.
bool Zev5ContentReader::ReadShape(ZevShape& shape, ZevGeometry& geometry)
{
    if (!mFile.FieldReadBlockBegin())
        return true;
    std::vector<int> indices;
    if (mFile.FieldReadBegin("Indexes")) {
        const int count = mFile.FieldReadGetValueCount();
        for (int i = 0; i < count; ++i)
            indices.push_back(mFile.FieldReadInt());
        mFile.FieldReadEnd();
    }
    if (mFile.FieldReadBegin("Vertices")) {
        const int count = geometry.GetControlPointsCount();
        // The shape gets as many points as the geometry and starts as a copy of it, so points that
        // the indices do not list stay at their base position.
        shape.InitControlPoints(count);
        for (int i = 0; i < count; ++i)
            shape.SetControlPointAt(geometry.GetControlPointAt(i), i);
        // Offsets are added to the copy: a base point (1, 2, 3) with offset (0, 0.5, 0) becomes
        // (1, 2.5, 3). The fourth component is left alone.
        Zev5ReadShapeOffsets(mFile, indices, count, [&shape](int index, const double* offset) {
            ZevVector4 point = shape.GetControlPointAt(index);
            for (int c = 0; c < 3; ++c)
                point[c] += offset[c];
            shape.SetControlPointAt(point, index);
        });
        mFile.FieldReadEnd();
    }
    // Normals are handled for meshes alone; for other geometry the shape consists of its points.
    if (geometry.GetAttributeType() == ZevNodeAttribute::eMesh) {
        if (shape.GetLayer(0) == nullptr)
            shape.CreateLayer();
        ZevLayer* layer = shape.GetLayer(0);
        ZevLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
        if (normals && mFile.FieldReadBegin("Normals")) {
            normals->SetMappingMode(ZevLayerElement::ByControlPoint);
            ZevLayerElementArrayTemplate<ZevVector4>& values = normals->GetDirectArray();
            // Three numbers make one normal, so a field of 12 values gives 4.
            const int deltas = mFile.FieldReadGetValueCount() / 3;
            values.Resize(deltas);
            Zev5ReadShapeOffsets(mFile, indices, deltas, [&values](int index, const double* offset) {
                ZevVector4 normal = values.GetAt(index);
                for (int c = 0; c < 3; ++c)
                    normal[c] += offset[c];
                values.SetAt(index, normal);
            });
            mFile.FieldReadEnd();
        }
    }
    mFile.FieldReadBlockEnd();
    return true;
}
