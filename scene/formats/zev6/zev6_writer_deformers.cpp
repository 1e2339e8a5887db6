// Deformer records, inline shapes and weighted maps on writing. The
// fields are the ZEV 7 writer's with every list of numbers written as
// plain values of its field; a skin keeps only its deform accuracy, and a
// shape lists every point it moves at all.

#include "scene/core/zev_connection_criteria.h"
#include "scene/formats/zev6/zev6_file_writer.h"
#include "scene/formats/zev7/zev7_deformer_fields.h"
#include "scene/formats/zev7/zev7_geometry_fields.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_geometry_weighted_map.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_vertex_cache_deformer.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_scene.h"

namespace {

// The savable objects of the class in the scene's order.
template <typename T>
std::vector<T*> Zev6SavableSceneObjects(ZevScene& scene)
{
    std::vector<T*> objects;
    const ZevCriteria criteria = ZevCriteria::ObjectType(T::ClassId);
    const ZevProperty& root = scene.GetRootProperty();
    // The criteria restricts the sources to the class T, which is why the static_cast below needs
    // no further check. Objects not flagged savable are dropped without disturbing the order of
    // the rest.
    for (int i = 0; i < root.GetSrcObjectCount(criteria); ++i) {
        ZevObject* object = root.GetSrcObject(criteria, i);
        if (object && object->GetObjectFlags(ZevObject::eZevObjectSavable))
            objects.push_back(static_cast<T*>(object));
    }
    return objects;
}

// The record of the object: its header, then its block filled by body.
template <typename Body>
bool Zev6WriteRecord(Zev6FileWriter& writer, ZevObject* object, const char* kind, Body body)
{
    // If the header fails, body never runs and no block is left open. Once it succeeds, body must
    // leave its own fields and blocks closed, because the two closing calls below end the record's
    // block and field.
    if (!object || !writer.WriteObjectHeader(object, kind))
        return false;
    ZevStreamFieldFile& file = *writer.GetFieldFile();
    file.FieldWriteBlockBegin();
    body(file);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

} // namespace

bool Zev6FileWriter::WriteDeformers(ZevScene* scene)
{
    if (!scene)
        return false;
    // Records come out grouped by class: skins, then clusters, then vertex caches. Shapes are
    // absent here because WriteGeometryShapes puts them inside their geometry's record. Single
    // failures do not end the run.
    for (ZevSkin* skin : Zev6SavableSceneObjects<ZevSkin>(*scene))
        WriteSkin(skin);
    for (ZevCluster* cluster : Zev6SavableSceneObjects<ZevCluster>(*scene))
        WriteCluster(cluster);
    for (ZevVertexCacheDeformer* deformer : Zev6SavableSceneObjects<ZevVertexCacheDeformer>(*scene))
        WriteVertexCacheDeformer(deformer);
    return true;
}

bool Zev6FileWriter::WriteSkin(ZevSkin* skin)
{
    return Zev6WriteRecord(*this, skin, "Deformer", [&](ZevStreamFieldFile& file) {
        file.FieldWriteNamedInt("Version", 100);
        WriteObjectPropertiesReportingProgress(skin);
        // The spelling with one c is part of the field name in the file; correcting it would write
        // a different field.
        file.FieldWriteNamedDouble("Link_DeformAcuracy", skin->GetDeformAccuracy());
    });
}

bool Zev6FileWriter::WriteCluster(ZevCluster* cluster)
{
    // WriteClusterBody writes through mFieldFile, so the file handed to the lambda goes unused.
    return Zev6WriteRecord(*this, cluster, "Deformer", [&](ZevStreamFieldFile&) { WriteClusterBody(cluster); });
}

// Writes the contents only; the caller must have the cluster's record and block open, as
// WriteCluster does through Zev6WriteRecord.
void Zev6FileWriter::WriteClusterBody(ZevCluster* cluster)
{
    mFieldFile->FieldWriteNamedInt("Version", 100);
    WriteObjectPropertiesReportingProgress(cluster);
    Zev7GeometryFieldSink sink(*mFieldFile, true);
    Zev7WriteClusterFields(sink, *cluster);
}

bool Zev6FileWriter::WriteVertexCacheDeformer(ZevVertexCacheDeformer* deformer)
{
    return Zev6WriteRecord(*this, deformer, "Deformer", [&](ZevStreamFieldFile& file) {
        file.FieldWriteNamedInt("Version", 100);
        WriteObjectPropertiesReportingProgress(deformer);
    });
}

std::vector<int> Zev6FileWriter::FindChangedControlPoints(const ZevGeometryBase& shape, const ZevGeometryBase& base)
{
    return Zev7FindChangedControlPoints(shape, base, true);
}

bool Zev6FileWriter::WriteShape(ZevShape* shape, const char* name, ZevGeometry* geometry)
{
    if (!shape || !geometry)
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    // A shape here is a plain nested field with a name, not an object record, so it has no object
    // header and does not go through Zev6WriteRecord. A null name is written as an empty string to
    // keep the value in place.
    file.FieldWriteBegin("Shape");
    file.FieldWriteString(name ? name : "");
    file.FieldWriteBlockBegin();
    Zev7GeometryFieldSink sink(file, true);
    Zev7WriteShapeOffsetFields(sink, *shape, *geometry, true);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

bool Zev6FileWriter::WriteGeometryShapes(ZevGeometryBase* geometry)
{
    ZevGeometry* deformed = ZevGeometry::Cast(geometry);
    // Geometry that does not cast to ZevGeometry, and trimmed surfaces, have no inline shapes;
    // that counts as success, not failure.
    if (!deformed || geometry->GetAttributeType() == ZevNodeAttribute::eTrimNurbsSurface)
        return true;
    // The channel argument is ignored: the field carries the shape's own name, not its channel's.
    Zev7ForEachFirstTargetShape(*deformed, [this, deformed](ZevBlendShapeChannel&, ZevShape& shape) {
        WriteShape(&shape, shape.GetName(), deformed);
    });
    return true;
}

bool Zev6FileWriter::WriteGeometryWeightedMaps(ZevScene* scene)
{
    if (!scene)
        return false;
    // The body runs inside Zev6WriteRecord before the loop moves on, so capturing the loop
    // variable by reference still refers to the current map.
    for (ZevGeometryWeightedMap* weightedMap : Zev6SavableSceneObjects<ZevGeometryWeightedMap>(*scene))
        Zev6WriteRecord(*this, weightedMap, "GeometryWeightedMap",
                        [&](ZevStreamFieldFile&) { WriteGeometryWeightedMapBody(weightedMap); });
    return true;
}

// Expects the "GeometryWeightedMap" block to be open already, as WriteGeometryWeightedMaps
// arranges.
bool Zev6FileWriter::WriteGeometryWeightedMapBody(ZevGeometryWeightedMap* weightedMap)
{
    Zev7WriteWeightedMapFields(*mFieldFile, *weightedMap);
    return true;
}
