// Deformer records on writing: skins, clusters, blend shapes and their
// channels, vertex-cache deformers, caches and geometry weighted maps.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/formats/zev7/zev7_deformer_fields.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/formats/zev7/zev7_geometry_fields.h"
#include "scene/formats/zev7/zev7_write_state.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cache.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_geometry_weighted_map.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_vertex_cache_deformer.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_node.h"
#include "scene/processing/zev_weighted_mapping.h"

#include <vector>

namespace {

// Null stands for a type without a stored name; WriteSkin then leaves the "SkinningType" field
// out.
const char* Zev7SkinningTypeName(int type)
{
    switch (type) {
    case ZevSkin::eLinear: return "Linear";
    case ZevSkin::eDualQuaternion: return "DualQuaternion";
    case ZevSkin::eBlend: return "Blend";
    default: return nullptr;
    }
}

} // namespace

bool Zev7FileWriter::WriteSkin(ZevSkin* skin)
{
    if (!skin || !WriteObjectHeader(skin, "Deformer"))
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 101);
    WriteObjectPropertiesReportingProgress(skin);
    // This field is written for every export version, unlike the skinning type and the per-point
    // arrays below.
    file.FieldWriteNamedDouble("Link_DeformAcuracy", skin->GetDeformAccuracy());
    // The bound excludes 201100 itself: exports to 201100 or earlier carry no skinning type,
    // indexes or blend weights.
    if (GetExportVersionNumber() > 201100) {
        if (const char* type = Zev7SkinningTypeName(skin->GetSkinningType()))
            file.FieldWriteNamedString("SkinningType", type);
        // One count serves both arrays, so entry i of "BlendWeights" belongs to entry i of
        // "Indexes". A blend skin with 4 indices writes 4 of each; a linear one writes only the 4
        // indices. With a count of 0 neither field appears.
        const int count = skin->GetControlPointIndicesCount();
        if (count > 0) {
            file.FieldWriteBegin("Indexes");
            file.FieldWriteArrayInt(count, skin->GetControlPointIndices());
            file.FieldWriteEnd();
            if (skin->GetSkinningType() == ZevSkin::eBlend) {
                file.FieldWriteBegin("BlendWeights");
                file.FieldWriteArrayDouble(count, skin->GetControlPointBlendWeights());
                file.FieldWriteEnd();
            }
        }
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

bool Zev7FileWriter::WriteCluster(ZevCluster* cluster)
{
    if (!cluster || !WriteObjectHeader(cluster, "Deformer"))
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    WriteObjectPropertiesReportingProgress(cluster);
    // The cluster's own fields go through a sink wrapped around the open file, so they land in
    // this block after the properties.
    Zev7GeometryFieldSink sink(file, false);
    Zev7WriteClusterFields(sink, *cluster);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

bool Zev7FileWriter::WriteBlendShape(ZevBlendShape* blendShape)
{
    return WriteVersionedPropertiesRecord(blendShape, "Deformer", "Version");
}

bool Zev7FileWriter::WriteBlendShapeChannel(ZevBlendShapeChannel* channel)
{
    if (!channel || !WriteObjectHeader(channel, "Deformer"))
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    WriteObjectPropertiesReportingProgress(channel);
    // The percentage is written as a field of its own, in addition to the property block before
    // it.
    file.FieldWriteNamedDouble("DeformPercent", channel->DeformPercent.Get());
    const int targets = channel->GetTargetShapeCount();
    // A channel without target shapes gets no "FullWeights" field, not an empty array.
    if (targets > 0) {
        // One weight per target, whatever the weight array holds.
        std::vector<double> weights(size_t(targets), 100.0);
        // The loop stops at the shorter of the two counts. With 3 targets and stored weights 40
        // and 80 the file gets 40, 80, 100; with 5 stored weights only the first 3 are used. The
        // array length thus matches the number of targets.
        for (int i = 0; i < targets && i < channel->GetFullWeightsCount(); ++i)
            weights[size_t(i)] = channel->GetTargetShapeFullWeights()[i];
        file.FieldWriteBegin("FullWeights");
        file.FieldWriteArrayDouble(targets, weights.data());
        file.FieldWriteEnd();
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

bool Zev7FileWriter::WriteVertexCacheDeformer(ZevVertexCacheDeformer* deformer)
{
    return WriteVersionedPropertiesRecord(deformer, "Deformer", "Version");
}

bool Zev7FileWriter::WriteCache(ZevCache* cache)
{
    return WriteVersionedPropertiesRecord(cache, "Cache", "Version");
}

// Maps are found as members of the document's root property, and each gets a record of its own.
// Cancelling ends the walk between two maps, and the result is still true.
bool Zev7FileWriter::WriteGeometryWeightedMaps(ZevDocument* document)
{
    if (!document)
        return false;
    const ZevCriteria maps = ZevCriteria::ObjectType(ZevGeometryWeightedMap::ClassId);
    const ZevProperty& members = document->GetRootProperty();
    ZevStreamFieldFile& file = *mState->fieldFile;
    for (int i = 0; i < members.GetSrcObjectCount(maps) && !mState->cancelled; ++i) {
        // The criteria let through only objects of this class, which is what the unchecked cast
        // relies on.
        auto* weightedMap = static_cast<ZevGeometryWeightedMap*>(members.GetSrcObject(maps, i));
        // The savable flag is tested before the header, so a map that is not to be saved opens no
        // record. Both refusals skip to the next map before the block begins.
        if (!weightedMap->GetObjectFlags(ZevObject::eZevObjectSavable) ||
            !WriteObjectHeader(weightedMap, "GeometryWeightedMap"))
            continue;
        file.FieldWriteBlockBegin();
        WriteGeometryWeightedMapBody(weightedMap);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    return true;
}

// Writes only the content: WriteGeometryWeightedMaps has opened the record and its block and
// closes both afterwards.
bool Zev7FileWriter::WriteGeometryWeightedMapBody(ZevGeometryWeightedMap* weightedMap)
{
    Zev7WriteWeightedMapFields(*mState->fieldFile, *weightedMap);
    return true;
}
