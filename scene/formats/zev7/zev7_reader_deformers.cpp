// Deformer records on reading: skins, clusters (also the inline "Link"
// form of older geometry records), blend shapes and their channels,
// vertex-cache deformers, caches and geometry weighted maps.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_matrix.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_string.h"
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

// Past this a weighted map names more elements than any geometry a file
// can carry; its tables would only eat memory.
constexpr int kZev7MaximumWeightedMapCount = 1 << 22;

// The current field's double array into a matrix: the first values fill
// it row by row, the rest of its elements become 0.
void Zev7ReadMatrixValues(ZevFieldFile& file, ZevAffineMatrix& matrix)
{
    int count = 0;
    const double* values = file.FieldReadArrayDouble(count);
    for (int i = 0; i < 16; ++i)
        matrix[i / 4][i % 4] = values && i < count ? values[i] : 0.0;
}

// A named matrix field read over the identity; false (matrix untouched)
// without the field.
bool Zev7ReadNamedMatrix(ZevFieldFile& file, const char* name, ZevAffineMatrix& matrix)
{
    if (!file.FieldReadBegin(name))
        return false;
    Zev7ReadMatrixValues(file, matrix);
    file.FieldReadEnd();
    return true;
}

// a x b as general 4x4 matrices, kept in an affine one.
ZevAffineMatrix Zev7GeneralProduct(const ZevAffineMatrix& a, const ZevAffineMatrix& b)
{
    const ZevMatrix product = ZevMatrix(a) * ZevMatrix(b);
    ZevAffineMatrix result;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            result[row][column] = product.Get(row, column);
    return result;
}

int Zev7LinkModeFromName(const char* name)
{
    const ZevString mode(name ? name : "");
    if (mode.CompareNoCase("Additive") == 0)
        return ZevCluster::eAdditive;
    if (mode.CompareNoCase("Total1") == 0)
        return ZevCluster::eTotalOne;
    return ZevCluster::eNormalize;
}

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

// "Mode" and "UserData", shared by both cluster forms.
void Zev7ReadClusterModeAndUserData(ZevFieldFile& file, ZevCluster& cluster)
{
    cluster.SetLinkMode(ZevCluster::eNormalize);
    if (file.FieldReadBegin("Mode")) {
        cluster.SetLinkMode(Zev7LinkModeFromName(file.FieldReadString()));
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("UserData")) {
        const std::string id = file.FieldReadString();
        const std::string data = file.FieldReadString();
        cluster.SetUserData(id.c_str(), data.c_str());
        file.FieldReadEnd();
    }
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
    if (n <= 0 || !target)
        return;
    int count = 0;
    const double* values = mImpl->fieldFile->FieldReadArrayDouble(count);
    const int copied = values ? std::min(n, count) : 0;
    for (int i = 0; i < n; ++i)
        target[i] = i < copied ? values[i] : 0.0;
}

bool Zev7FileReader::ReadSkin(ZevSkin* skin)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    const int version = file.FieldReadNamedInt("Version", 100);
    ReadObjectProperties(skin);
    if (file.FieldReadBegin("Link_DeformAcuracy")) {
        skin->SetDeformAccuracy(file.FieldReadDouble());
        file.FieldReadEnd();
    }
    if (version <= 100)
        return true;
    skin->SetSkinningType(ZevSkin::eRigid);
    if (file.FieldReadBegin("SkinningType")) {
        skin->SetSkinningType(Zev7SkinningTypeFromName(file.FieldReadString()));
        file.FieldReadEnd();
    }
    if (skin->GetSkinningType() != ZevSkin::eBlend || !file.FieldReadBegin("Indexes"))
        return true;
    int count = 0;
    const int32_t* indices = file.FieldReadArrayInt(count);
    skin->SetControlPointCount(count);
    for (int i = 0; i < count; ++i)
        skin->GetControlPointIndices()[i] = indices[i];
    file.FieldReadEnd();
    if (count > 0 && file.FieldReadBegin("BlendWeights")) {
        ReadDoublesInto(count, skin->GetControlPointBlendWeights());
        file.FieldReadEnd();
    }
    return true;
}

bool Zev7FileReader::ReadCluster(ZevCluster* cluster)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    Zev7ReadVersionAndProperties(*this, file, cluster);
    Zev7ReadClusterModeAndUserData(file, *cluster);
    int count = 0;
    if (file.FieldReadBegin("Indexes")) {
        const int32_t* indices = file.FieldReadArrayInt(count);
        cluster->SetControlPointCount(count);
        for (int i = 0; i < count; ++i)
            cluster->GetControlPointIndices()[i] = indices[i];
        file.FieldReadEnd();
    }
    if (count > 0 && file.FieldReadBegin("Weights")) {
        ReadDoublesInto(count, cluster->GetControlPointWeights());
        file.FieldReadEnd();
    }
    ZevAffineMatrix transform;
    Zev7ReadNamedMatrix(file, "Transform", transform);
    ZevAffineMatrix link;
    Zev7ReadNamedMatrix(file, "TransformLink", link);
    // The file holds inverse(L) x T.
    cluster->SetTransformMatrix(Zev7GeneralProduct(link, transform));
    cluster->SetTransformLinkMatrix(link);
    if (file.FieldReadBegin("AssociateModel")) {
        if (file.FieldReadBlockBegin()) {
            ZevAffineMatrix associate;
            if (Zev7ReadNamedMatrix(file, "Transform", associate))
                cluster->SetTransformAssociateModelMatrix(Zev7GeneralProduct(link, associate));
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    ZevAffineMatrix parent;
    if (Zev7ReadNamedMatrix(file, "TransformParent", parent))
        cluster->SetTransformParentMatrix(parent);
    return true;
}

bool Zev7FileReader::ReadLinkCluster(ZevCluster* cluster)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    cluster->SetLinkName(ZevObject::StripPrefix(file.FieldReadString()).Buffer());
    if (!file.FieldReadBlockBegin())
        return true;
    Zev7ReadClusterModeAndUserData(file, *cluster);
    int count = 0;
    if (file.FieldReadBegin("Indexes")) {
        // Plain values: the count is what the field holds.
        count = file.FieldReadGetValueCount();
        cluster->SetControlPointCount(count);
        for (int i = 0; i < count; ++i)
            cluster->GetControlPointIndices()[i] = file.FieldReadInt();
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("Weights")) {
        const int present = file.FieldReadGetValueCount();
        for (int i = 0; i < count; ++i)
            cluster->GetControlPointWeights()[i] = i < present ? file.FieldReadDouble() : 0.0;
        file.FieldReadEnd();
    }
    ZevAffineMatrix transform;
    Zev7ReadNamedMatrix(file, "Transform", transform);
    cluster->SetTransformMatrix(transform);
    ZevAffineMatrix link;
    if (Zev7ReadNamedMatrix(file, "TransformLink", link))
        cluster->SetTransformLinkMatrix(link);
    ZevAffineMatrix storedTransform;
    ZevAffineMatrix storedLink;
    cluster->GetTransformMatrix(storedTransform);
    cluster->GetTransformLinkMatrix(storedLink);
    cluster->SetTransformMatrix(storedLink * storedTransform);
    if (file.FieldReadBegin("AssociateModel")) {
        cluster->SetAssociateModelName(ZevObject::StripPrefix(file.FieldReadString()).Buffer());
        if (file.FieldReadBlockBegin()) {
            ZevAffineMatrix associate;
            if (Zev7ReadNamedMatrix(file, "Transform", associate)) {
                cluster->SetTransformAssociateModelMatrix(associate);
                cluster->GetTransformAssociateModelMatrix(associate);
                cluster->SetTransformAssociateModelMatrix(storedLink * associate);
            }
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    ZevAffineMatrix parent;
    if (Zev7ReadNamedMatrix(file, "TransformParent", parent))
        cluster->SetTransformParentMatrix(parent);
    file.FieldReadBlockEnd();
    return true;
}

bool Zev7FileReader::ReadEmbeddedLinks(ZevGeometry* geometry)
{
    if (!geometry || !Zev7OptionBool(mIOSettings, "Import|AdvOptGrp|FileFormat|Zev|Link", true))
        return true;
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    ZevSkin* skin = nullptr;
    const int links = file.FieldGetInstanceCount("Link");
    for (int i = 0; i < links; ++i) {
        if (!file.FieldReadBegin("Link"))
            break;
        // Made in the document being read, so the scene keeps them.
        ZevCluster* cluster = mImpl->document ? ZevCluster::Create(mImpl->document, "") : ZevCluster::Create(mManager, "");
        if (cluster && !ReadLinkCluster(cluster)) {
            cluster->Destroy();
            cluster = nullptr;
        }
        if (cluster) {
            if (!skin && geometry->GetDeformerCount(ZevDeformer::eSkin) == 0) {
                skin = mImpl->document ? ZevSkin::Create(mImpl->document, "") : ZevSkin::Create(mManager, "");
                if (skin)
                    geometry->AddDeformer(skin);
            }
            if (skin)
                skin->AddCluster(cluster);
        }
        file.FieldReadEnd();
    }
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
    if (file.FieldReadBegin("DeformPercent")) {
        channel->DeformPercent.Set(file.FieldReadDouble());
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("FullWeights")) {
        int count = 0;
        const double* weights = file.FieldReadArrayDouble(count);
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
    ZevString relative;
    ZevString absolute;
    cache->GetCacheFileName(relative, absolute);
    if (ZevFileUtils::Exist(absolute.Buffer()) || relative.IsEmpty())
        return true;
    // The cache moved along with the file: look beside the file.
    ZevString folder = file.GetFullFilePath("");
    if (folder.IsEmpty() || ZevPathUtils::IsRelative(folder.Buffer()))
        folder = ZevPathUtils::GetFolderName(ZevPathUtils::GetFullPath(folder.Buffer()).Buffer());
    const ZevString candidate = ZevPathUtils::Normalize((folder + "/" + relative).Buffer());
    if (ZevFileUtils::Exist(candidate.Buffer()))
        cache->SetCacheFileName(relative.Buffer(), candidate.Buffer());
    return true;
}

bool Zev7FileReader::ReadGeometryWeightedMap(ZevGeometryWeightedMap* weightedMap)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    file.FieldReadNamedInt("PatchVersion", 100);
    const int sources = file.FieldReadNamedInt("SourceCount", 0);
    const int destinations = file.FieldReadNamedInt("DestinationCount", 0);
    if (sources < 1 || destinations < 1)
        return false;
    if (sources > kZev7MaximumWeightedMapCount || destinations > kZev7MaximumWeightedMapCount) {
        ReportInvalidParameter("weighted map counts");
        return false;
    }
    ZevWeightedMapping mapping(sources, destinations);
    for (int turn = 0; turn < sources; ++turn) {
        if (!file.FieldReadBegin("IndexMapping"))
            break;
        const int source = file.FieldReadInt();
        const int pairs = file.FieldReadInt();
        // Pairs outside the counts are skipped (Add refuses them); no more
        // pairs than the field holds values for.
        const int present = std::min(pairs, file.FieldReadGetRemainingCount() / 2);
        for (int k = 0; k < present; ++k) {
            const int destination = file.FieldReadInt();
            const double weight = file.FieldReadDouble();
            mapping.Add(source, destination, weight);
        }
        file.FieldReadEnd();
    }
    weightedMap->SetValues(&mapping);
    return true;
}

bool Zev7FileReader::ReadDeformerRecord(ZevObject* object, const char* kind)
{
    const std::string recordKind = kind;
    if (recordKind == "Deformer") {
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
        return false;
    }
    if (recordKind == "Cache" && ZevCache::Cast(object))
        return ReadCache(ZevCache::Cast(object));
    if (recordKind == "GeometryWeightedMap" && ZevGeometryWeightedMap::Cast(object)) {
        ReadGeometryWeightedMap(ZevGeometryWeightedMap::Cast(object));
        return true;
    }
    return false;
}
