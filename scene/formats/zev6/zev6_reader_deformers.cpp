// Deformer records on reading, with the record's block current in the
// attached field file: skins (deform accuracy only, the skinning type stays
// rigid), clusters and the inline "Link" fields of geometry records with
// their lists as plain values, vertex-cache deformers, caches and weighted
// maps. The fields are read as the ZEV 7 reader reads them; the links and
// shapes of geometry records are in zev6_reader_links.cpp.

#include "scene/core/zev_status.h"
#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/formats/zev7/zev7_deformer_fields.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/geometry/zev_cache.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_geometry_weighted_map.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_vertex_cache_deformer.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

namespace {

// "Version" (its value plays no part) and the property block that open
// most deformer records; false without an object or a field file.
bool Zev6ReadRecordOpening(Zev6FileReader& reader, ZevObject* object)
{
    ZevStreamFieldFile* file = reader.GetFieldFile();
    if (!object || !file)
        return false;
    file->FieldReadNamedInt("Version", 100);
    reader.ReadObjectProperties(object, *file, true);
    return true;
}

} // namespace

bool Zev6FileReader::ReadSkin(ZevSkin* skin)
{
    if (!Zev6ReadRecordOpening(*this, skin))
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    if (file.FieldReadBegin("Link_DeformAcuracy")) {
        skin->SetDeformAccuracy(file.FieldReadDouble());
        file.FieldReadEnd();
    }
    return true;
}

bool Zev6FileReader::ReadCluster(ZevCluster* cluster)
{
    if (!Zev6ReadRecordOpening(*this, cluster))
        return false;
    ZevStreamFieldFile& file = *mFieldFile;
    Zev7ReadClusterModeAndUserData(file, *cluster);
    Zev7ReadClusterIndexFields(file, *cluster, Zev7ListForm::eValueLists);
    Zev7ReadClusterMatrixFields(file, *cluster, Zev7ListForm::eValueLists);
    return true;
}

bool Zev6FileReader::ReadVertexCacheDeformer(ZevVertexCacheDeformer* deformer)
{
    return Zev6ReadRecordOpening(*this, deformer);
}

bool Zev6FileReader::ReadCache(ZevCache* cache)
{
    if (!Zev6ReadRecordOpening(*this, cache))
        return false;
    Zev7RepairCacheFileName(*mFieldFile, *cache);
    return true;
}

bool Zev6FileReader::ReadLinkCluster(ZevCluster* cluster)
{
    if (!cluster || !mFieldFile)
        return false;
    Zev7ReadLinkClusterField(*mFieldFile, *cluster, Zev7ListForm::eValueLists);
    return true;
}

bool Zev6FileReader::ReadGeometryWeightedMap(ZevGeometryWeightedMap* weightedMap)
{
    if (!weightedMap || !mFieldFile)
        return false;
    const Zev7WeightedMapRead read = Zev7ReadWeightedMapFields(*mFieldFile, *weightedMap);
    if (read == Zev7WeightedMapRead::eTooLarge)
        mStatus->SetCode(ZevStatus::kInvalidParameter, "Invalid parameter while reading weighted map counts");
    return read == Zev7WeightedMapRead::eRead;
}
