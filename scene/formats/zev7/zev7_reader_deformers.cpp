// Deformer records on reading: skins, clusters (also the inline "Link"
// form of older geometry records), blend shapes and their channels,
// vertex-cache deformers, caches and geometry weighted maps.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_matrix.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_string.h"
#include "scene/formats/zev7/zev7_deformer_fields.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_reader_state.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cache.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_geometry_weighted_map.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_vertex_cache_deformer.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_document.h"
#include "scene/processing/zev_weighted_mapping.h"

#include <algorithm>
#include <string>

namespace {

// Matches without regard to case. A null or unknown name falls through to rigid, with no error
// reported.
int Zev7SkinningTypeFromName(const char* name)
{
    const ZevString type(name ? name : "");
    if (type.CompareNoCase("Linear") == 0)
        return ZevSkin::eLinear;
    if (type.CompareNoCase("DualQuaternion") == 0)
        return ZevSkin::eDualQuaternion;
    if (type.CompareNoCase("Blend") == 0)
        return ZevSkin::eBlend;
    return ZevSkin::eRigid;
}

// "Version" (its value plays no part) and the property block, which open
// the body of most deformer records.
void Zev7ReadVersionAndProperties(Zev7FileReader& reader, ZevFieldFile& file, ZevObject* object)
{
    file.FieldReadNamedInt("Version", 100);
    reader.ReadObjectProperties(object);
}

} // namespace

void Zev7FileReader::ReadDoublesInto(int n, double* target)
{
    Zev7ReadDoubleList(*mImpl->fieldFile, n, target, Zev7ListForm::eArrays);
}

// Reads in stages that depend on each other: the version decides whether a skinning type is looked
// for, the type decides whether indices are, and the number of indices decides how many blend
// weights are read. Each early return happens with no field left open.
bool Zev7FileReader::ReadSkin(ZevSkin* skin)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    // A record without "Version" counts as 100 and therefore stops after the properties and the
    // deform accuracy, keeping the skinning type the skin has.
    const int version = file.FieldReadNamedInt("Version", 100);
    ReadObjectProperties(skin);
    if (file.FieldReadBegin("Link_DeformAcuracy")) {
        skin->SetDeformAccuracy(file.FieldReadDouble());
        file.FieldReadEnd();
    }
    if (version <= 100)
        return true;
    // Set before the field is looked for, so a newer record without "SkinningType" ends up rigid
    // whatever the skin held before.
    skin->SetSkinningType(ZevSkin::eRigid);
    if (file.FieldReadBegin("SkinningType")) {
        skin->SetSkinningType(Zev7SkinningTypeFromName(file.FieldReadString()));
        file.FieldReadEnd();
    }
    // The test of the type comes first, so "Indexes" is opened only for a blend skin. For the
    // other types nothing is open here and there is nothing to close.
    if (skin->GetSkinningType() != ZevSkin::eBlend || !file.FieldReadBegin("Indexes"))
        return true;
    int count = 0;
    const int32_t* indices = file.FieldReadArrayInt(count);
    // The count must be set before the loop writes through GetControlPointIndices.
    skin->SetControlPointCount(count);
    for (int i = 0; i < count; ++i)
        skin->GetControlPointIndices()[i] = indices[i];
    file.FieldReadEnd();
    // Weights pair with the indices one to one, so the number of indices is the number asked for:
    // five indices ask for five weights. With no indices the weights are not looked at.
    if (count > 0 && file.FieldReadBegin("BlendWeights")) {
        ReadDoublesInto(count, skin->GetControlPointBlendWeights());
        file.FieldReadEnd();
    }
    return true;
}

// The property block goes first, then the mode and user data, the index fields and the matrices.
// The result is true whatever those helpers found.
bool Zev7FileReader::ReadCluster(ZevCluster* cluster)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    Zev7ReadVersionAndProperties(*this, file, cluster);
    Zev7ReadClusterModeAndUserData(file, *cluster);
    Zev7ReadClusterIndexFields(file, *cluster, Zev7ListForm::eArrays);
    Zev7ReadClusterMatrixFields(file, *cluster, Zev7ListForm::eArrays);
    return true;
}

bool Zev7FileReader::ReadLinkCluster(ZevCluster* cluster)
{
    Zev7ReadLinkClusterField(*mImpl->fieldFile, *cluster, Zev7ListForm::eArrays);
    return true;
}

// A null geometry or a switched-off links option skips the inline links but still counts as
// success, so leaving out the skinning does not fail the geometry record.
bool Zev7FileReader::ReadEmbeddedLinks(ZevGeometry* geometry)
{
    if (!geometry || !Zev7LinksOption(*mImpl, mIOSettings))
        return true;
    Zev7ReadEmbeddedLinkFields(*mImpl->fieldFile, *geometry, *mManager, mImpl->document, Zev7ListForm::eArrays);
    return true;
}

bool Zev7FileReader::ReadBlendShape(ZevBlendShape* blendShape)
{
    Zev7ReadVersionAndProperties(*this, *mImpl->fieldFile, blendShape);
    return true;
}

bool Zev7FileReader::ReadBlendShapeChannel(ZevBlendShapeChannel* channel)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    Zev7ReadVersionAndProperties(*this, file, channel);
    // Comes after the property block, so a "DeformPercent" field overrides a value the block gave;
    // without the field that value stays.
    if (file.FieldReadBegin("DeformPercent")) {
        channel->DeformPercent.Set(file.FieldReadDouble());
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("FullWeights")) {
        int count = 0;
        const double* weights = file.FieldReadArrayDouble(count);
        // Sizes the channel's array before the loop fills it. An empty field still sets the count
        // to 0.
        channel->SetFullWeightsCount(count);
        for (int i = 0; i < count; ++i)
            channel->GetTargetShapeFullWeights()[i] = weights[i];
        file.FieldReadEnd();
    }
    return true;
}

bool Zev7FileReader::ReadVertexCacheDeformer(ZevVertexCacheDeformer* deformer)
{
    Zev7ReadVersionAndProperties(*this, *mImpl->fieldFile, deformer);
    return true;
}

bool Zev7FileReader::ReadCache(ZevCache* cache)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    Zev7ReadVersionAndProperties(*this, file, cache);
    // Has to follow the property block, so that it works on the cache as the block left it.
    Zev7RepairCacheFileName(file, *cache);
    return true;
}

// True only when the map was read. Counts that are too large also put an invalid parameter error
// into the status; any other failure returns false without setting a status here.
bool Zev7FileReader::ReadGeometryWeightedMap(ZevGeometryWeightedMap* weightedMap)
{
    const Zev7WeightedMapRead read = Zev7ReadWeightedMapFields(*mImpl->fieldFile, *weightedMap);
    if (read == Zev7WeightedMapRead::eTooLarge)
        ReportInvalidParameter("weighted map counts");
    return read == Zev7WeightedMapRead::eRead;
}

// Picks the reader by the record's kind and then by the object's class, and passes on that
// reader's result. False can therefore mean either that no reader fits or that the reader failed.
bool Zev7FileReader::ReadDeformerRecord(ZevObject* object, const char* kind)
{
    // The kind must not be null, as std::string cannot be built from a null pointer.
    const std::string recordKind = kind;
    if (recordKind == "Deformer") {
        // Each cast is tested before its reader is called, because ReadSkin and its siblings take
        // the pointer without a null check.
        if (ZevSkin* skin = ZevSkin::Cast(object))
            return ReadSkin(skin);
        if (ZevCluster* cluster = ZevCluster::Cast(object))
            return ReadCluster(cluster);
        if (ZevBlendShape* blendShape = ZevBlendShape::Cast(object))
            return ReadBlendShape(blendShape);
        if (ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Cast(object))
            return ReadBlendShapeChannel(channel);
        if (ZevVertexCacheDeformer* deformer = ZevVertexCacheDeformer::Cast(object))
            return ReadVertexCacheDeformer(deformer);
        // The kind is right, but the object is none of the classes tested above.
        return false;
    }
    if (recordKind == "Cache" && ZevCache::Cast(object))
        return ReadCache(ZevCache::Cast(object));
    if (recordKind == "GeometryWeightedMap" && ZevGeometryWeightedMap::Cast(object)) {
        // The result is dropped and the record counts as handled. A map that is too large shows up
        // only through the status that ReadGeometryWeightedMap sets.
        ReadGeometryWeightedMap(ZevGeometryWeightedMap::Cast(object));
        return true;
    }
    return false;
}
