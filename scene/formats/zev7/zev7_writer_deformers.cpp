// Deformer records on writing: skins, clusters, blend shapes and their
// channels, vertex-cache deformers, caches and geometry weighted maps.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/formats/zev7/zev7_file_writer.h"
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

void Zev7WriteMatrixField(ZevFieldFile& file, const char* name, const ZevAffineMatrix& matrix)
{
    double values[16];
    for (int i = 0; i < 16; ++i)
        values[i] = matrix[i / 4][i % 4];
    file.FieldWriteBegin(name);
    file.FieldWriteArrayDouble(16, values);
    file.FieldWriteEnd();
}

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
    file.FieldWriteNamedDouble("Link_DeformAcuracy", skin->GetDeformAccuracy());
    if (GetExportVersionNumber() > 201100) {
        if (const char* type = Zev7SkinningTypeName(skin->GetSkinningType()))
            file.FieldWriteNamedString("SkinningType", type);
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
    if (cluster->GetLinkMode() == ZevCluster::eAdditive)
        file.FieldWriteNamedString("Mode", "Additive");
    else if (cluster->GetLinkMode() == ZevCluster::eTotalOne)
        file.FieldWriteNamedString("Mode", "Total1");
    file.FieldWriteBegin("UserData");
    file.FieldWriteString(cluster->GetUserDataID().Buffer());
    file.FieldWriteString(cluster->GetUserData().Buffer());
    file.FieldWriteEnd();
    const int count = cluster->GetControlPointIndicesCount();
    if (count > 0) {
        file.FieldWriteBegin("Indexes");
        file.FieldWriteArrayInt(count, cluster->GetControlPointIndices());
        file.FieldWriteEnd();
        file.FieldWriteBegin("Weights");
        file.FieldWriteArrayDouble(count, cluster->GetControlPointWeights());
        file.FieldWriteEnd();
    }
    ZevAffineMatrix transform;
    ZevAffineMatrix link;
    cluster->GetTransformMatrix(transform);
    cluster->GetTransformLinkMatrix(link);
    // The reader multiplies by the link matrix again.
    const ZevAffineMatrix inverseLink = link.Inverse();
    Zev7WriteMatrixField(file, "Transform", inverseLink * transform);
    Zev7WriteMatrixField(file, "TransformLink", link);
    const ZevCriteria nodes = ZevCriteria::ObjectType(ZevNode::ClassId);
    if (cluster->SrcModelReference.GetSrcObjectCount(nodes) > 0) {
        ZevAffineMatrix associate;
        cluster->GetTransformAssociateModelMatrix(associate);
        file.FieldWriteBegin("AssociateModel");
        file.FieldWriteBlockBegin();
        Zev7WriteMatrixField(file, "Transform", inverseLink * associate);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    if (cluster->IsTransformParentSet()) {
        ZevAffineMatrix parent;
        cluster->GetTransformParentMatrix(parent);
        Zev7WriteMatrixField(file, "TransformParent", parent);
    }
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
    file.FieldWriteNamedDouble("DeformPercent", channel->DeformPercent.Get());
    const int targets = channel->GetTargetShapeCount();
    if (targets > 0) {
        // One weight per target, whatever the weight array holds.
        std::vector<double> weights(size_t(targets), 100.0);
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

bool Zev7FileWriter::WriteGeometryWeightedMaps(ZevDocument* document)
{
    if (!document)
        return false;
    const ZevCriteria maps = ZevCriteria::ObjectType(ZevGeometryWeightedMap::ClassId);
    const ZevProperty& members = document->GetRootProperty();
    ZevStreamFieldFile& file = *mState->fieldFile;
    for (int i = 0; i < members.GetSrcObjectCount(maps) && !mState->cancelled; ++i) {
        auto* weightedMap = static_cast<ZevGeometryWeightedMap*>(members.GetSrcObject(maps, i));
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

bool Zev7FileWriter::WriteGeometryWeightedMapBody(ZevGeometryWeightedMap* weightedMap)
{
    ZevStreamFieldFile& file = *mState->fieldFile;
    const ZevWeightedMapping* mapping = weightedMap->GetValues();
    using Side = ZevWeightedMapping;
    const int sources = mapping ? mapping->GetElementCount(Side::eSource) : 0;
    file.FieldWriteNamedInt("Version", 100);
    file.FieldWriteNamedInt("SourceCount", sources);
    file.FieldWriteNamedInt("DestinationCount", mapping ? mapping->GetElementCount(Side::eDestination) : 0);
    for (int source = 0; source < sources; ++source) {
        const int pairs = mapping->GetRelationCount(Side::eSource, source);
        if (pairs == 0)
            continue;
        file.FieldWriteBegin("IndexMapping");
        file.FieldWriteInt(source);
        file.FieldWriteInt(pairs);
        for (int k = 0; k < pairs; ++k) {
            const ZevWeightedMapping::Element& pair = mapping->GetRelation(Side::eSource, source, k);
            file.FieldWriteInt(pair.mIndex);
            file.FieldWriteDouble(pair.mWeight);
        }
        file.FieldWriteEnd();
    }
    return true;
}
