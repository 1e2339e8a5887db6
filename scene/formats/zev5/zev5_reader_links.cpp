// ZEV 5 skins and clusters: the legacy "Link" fields of a geometry (linked
// by name after the read), the "Deformer" objects of the object layout, and
// the object layout's video clips.

#include "scene/formats/zev5/zev5_reader_content.h"

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_path.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_skin.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_media_clip.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <strings.h>
#include <vector>

namespace {

// Sixteen doubles of the named field, row by row; identity when absent.
ZevAffineMatrix Zev5ReadLinkMatrix(ZevStreamFieldFile& file, const char* name)
{
    static const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double values[16];
    file.FieldReadNamedDoubleValues(name, values, 16, kIdentity);
    ZevAffineMatrix matrix;
    // Row r takes values 4r to 4r+3, so row 3 is filled from values 12 to 15.
    for (int row = 0; row < 4; ++row)
        matrix.SetRow(row, ZevVector4(values[row * 4], values[row * 4 + 1], values[row * 4 + 2], values[row * 4 + 3]));
    return matrix;
}

} // namespace

// Shared by the legacy links and the object layout's clusters. It expects the reader to be
// positioned inside the cluster's fields already. With keepNames false the associate model's name
// is not stored, though its matrix is still read.
void Zev5ContentReader::ReadClusterBody(ZevCluster& cluster, bool keepNames)
{
    // Mode 0 covers both an absent field and any text other than the two compared below, which
    // match without regard to case.
    int mode = 0;
    if (mFile.FieldReadBegin("Mode")) {
        const char* text = mFile.FieldReadString();
        if (strcasecmp(text, "Additive") == 0)
            mode = 1;
        else if (strcasecmp(text, "Total1") == 0)
            mode = 2;
        mFile.FieldReadEnd();
    }
    cluster.SetLinkMode(mode);
    if (mFile.FieldReadBegin("UserData")) {
        // The id is copied into a string of its own before the second value is read, so it does
        // not depend on the first returned pointer staying valid.
        const std::string id = mFile.FieldReadString();
        cluster.SetUserData(id.c_str(), mFile.FieldReadString());
        mFile.FieldReadEnd();
    }
    // The weights follow the indices present; missing weights are 0.
    int count = 0;
    if (mFile.FieldReadBegin("Indexes")) {
        count = mFile.FieldReadGetValueCount();
        cluster.SetControlPointCount(count);
        for (int i = 0; i < count; ++i) {
            cluster.GetControlPointIndices()[i] = mFile.FieldReadInt();
            cluster.GetControlPointWeights()[i] = 0.0;
        }
        mFile.FieldReadEnd();
    }
    if (mFile.FieldReadBegin("Weights")) {
        // Takes the smaller of the two counts, so the weight array is never written past the
        // indices. With 5 indices and 3 weights, the last two weights stay 0; without "Indexes"
        // the count is 0 and no weight is read.
        const int weights = mFile.FieldReadGetValueCount() < count ? mFile.FieldReadGetValueCount() : count;
        for (int i = 0; i < weights; ++i)
            cluster.GetControlPointWeights()[i] = mFile.FieldReadDouble();
        mFile.FieldReadEnd();
    }
    const ZevAffineMatrix transform = Zev5ReadLinkMatrix(mFile, "Transform");
    const ZevAffineMatrix link = Zev5ReadLinkMatrix(mFile, "TransformLink");
    // The file's "Transform" is multiplied on the left by the link matrix before it is stored. If
    // "TransformLink" is absent, the link is identity and the transform goes in unchanged.
    cluster.SetTransformMatrix(link * transform);
    cluster.SetTransformLinkMatrix(link);
    if (mFile.FieldReadBegin("AssociateModel")) {
        // The name is kept as text because the model is looked up later, in ResolveClusterLinks.
        if (keepNames)
            cluster.SetAssociateModelName(StripPrefix(mFile.FieldReadString()));
        if (mFile.FieldReadBlockBegin()) {
            // This "Transform" is the one nested in the "AssociateModel" block, not the cluster's
            // own read above; it is combined with the same link matrix.
            cluster.SetTransformAssociateModelMatrix(link * Zev5ReadLinkMatrix(mFile, "Transform"));
            mFile.FieldReadBlockEnd();
        }
        mFile.FieldReadEnd();
    }
    // Presence is tested first because Zev5ReadLinkMatrix returns identity for an absent field,
    // and that would be stored as if the file had given a parent matrix.
    if (mFile.FieldGetInstanceCount("TransformParent") > 0)
        cluster.SetTransformParentMatrix(Zev5ReadLinkMatrix(mFile, "TransformParent"));
}

// Turns each legacy "Link" field into a cluster and gathers the clusters under one skin. Link
// targets are stored by name only; ResolveClusterLinks must run afterwards to connect them to
// nodes. With the link option off, nothing is read.
bool Zev5ContentReader::ReadGeometryLinks(ZevGeometry& geometry)
{
    if (!Option("Import|AdvOptGrp|FileFormat|Zev|Link", true))
        return true;
    ZevSkin* skin = nullptr;
    // Each pass opens the next "Link" field, and the end call at the bottom must run even if no
    // cluster could be created.
    while (mFile.FieldReadBegin("Link")) {
        ZevCluster* cluster = ZevCluster::Create(geometry.GetScene(), "");
        if (cluster) {
            cluster->SetLinkName(StripPrefix(mFile.FieldReadString()));
            if (mFile.FieldReadBlockBegin()) {
                ReadClusterBody(*cluster, true);
                mFile.FieldReadBlockEnd();
            }
            // The skin is made when the first cluster needs it, so a geometry without links gets
            // none. If the geometry already has a skin, its first one is used instead.
            if (!skin && geometry.GetDeformerCount(ZevDeformer::eSkin) < 1) {
                skin = ZevSkin::Create(geometry.GetScene(), "");
                if (skin)
                    geometry.AddDeformer(skin);
            }
            if (!skin)
                skin = static_cast<ZevSkin*>(geometry.GetDeformer(0, ZevDeformer::eSkin));
            // A cluster that no skin takes is destroyed here rather than left unattached.
            if (!skin || !skin->AddCluster(cluster))
                cluster->Destroy();
        }
        mFile.FieldReadEnd();
    }
    return true;
}

bool Zev5ContentReader::ReadSkin(ZevSkin& skin)
{
    mFile.FieldReadNamedInt("Version", 100);
    skin.SetMultiLayer(mFile.FieldReadNamedInt("MultiLayer", 0) != 0);
    ReadPropertiesBlock(skin);
    // Without this field, the accuracy stays at whatever the skin held after its properties block
    // was read.
    if (mFile.FieldReadBegin("Link_DeformAcuracy")) {
        skin.SetDeformAccuracy(mFile.FieldReadDouble());
        mFile.FieldReadEnd();
    }
    return true;
}

bool Zev5ContentReader::ReadCluster(ZevCluster& cluster)
{
    mFile.FieldReadNamedInt("Version", 100);
    mFile.FieldReadNamedInt("MultiLayer", 0);
    ReadPropertiesBlock(cluster);
    // Passing false leaves the associate model's name unset, so ResolveClusterLinks finds an empty
    // name and skips that lookup for these clusters.
    ReadClusterBody(cluster, false);
    return true;
}

// Connects clusters to nodes by the names stored during the read. The nodes must already be in the
// tree under their final names, since each lookup searches down from the root.
void Zev5ContentReader::ResolveClusterLinks(ZevNode& root)
{
    // Depth first from the root, without recursion: trees can be deep.
    std::vector<ZevNode*> pending{&root};
    while (!pending.empty()) {
        ZevNode* node = pending.back();
        pending.pop_back();
        // Children are pushed last to first, so the first child is popped next and the tree is
        // visited in child order.
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            pending.push_back(node->GetChild(i));
        ZevGeometry* geometry = node->GetGeometry();
        // Resolves the geometry's first skin, the same one ReadGeometryLinks adds its clusters to.
        ZevSkin* skin = geometry && geometry->GetDeformerCount(ZevDeformer::eSkin) > 0
                            ? static_cast<ZevSkin*>(geometry->GetDeformer(0, ZevDeformer::eSkin))
                            : nullptr;
        for (int i = 0; skin && i < skin->GetClusterCount(); ++i) {
            ZevCluster* cluster = skin->GetCluster(i);
            // If no node has the name, the cluster's link is left as it was. The associate model
            // below differs: once it has a name, the lookup's result is set even when it is null.
            if (ZevNode* link = root.FindChild(cluster->GetLinkName().Buffer(), true))
                cluster->SetLink(link);
            const ZevString associate = cluster->GetAssociateModelName();
            if (!associate.IsEmpty())
                cluster->SetAssociateModel(root.FindChild(associate.Buffer(), true));
        }
    }
}

// Handles the object layout's clips; a legacy file returns at once, its clips being read by
// ReadMedia.
bool Zev5ContentReader::ReadVideo(ZevVideo& video)
{
    if (IsLegacy())
        return true;
    ReadPropertiesBlock(video);
    video.SetUseMipMap(mFile.FieldReadNamedBool("UseMipMap", false));
    // An absent version reads as 0, so the two original-file fields are taken only when the file
    // states a version above 100.
    if (mFile.FieldReadNamedInt("Version", 0) > 100) {
        video.SetOriginalFormat(mFile.FieldReadNamedBool("OriginalFormat", true));
        video.SetOriginalFilename(mFile.FieldReadNamedString("OriginalFilename", ""));
    }
    mFile.FieldReadNamedString("Filename", "");
    // The starting name is the one the video holds after its properties block was read. It goes
    // through the extraction call before being stored back.
    ZevString fileName = video.GetFileName();
    ZevString relativeName(mFile.FieldReadNamedString("RelativeFilename", ""));
    const bool extract = Option("Import|AdvOptGrp|FileFormat|Zev|ExtractEmbeddedData", true);
    if (extract && mFile.FieldReadBegin("Content")) {
        mFile.FieldReadEmbeddedFile(fileName, relativeName, nullptr);
        mFile.FieldReadEnd();
    }
    video.SetFileName(fileName.Buffer());
    video.SetRelativeFileName(relativeName.Buffer());
    // If the named file does not exist, the relative name is resolved through the ZEV file's own
    // path. The result replaces the file name only if it exists; otherwise the earlier name stays.
    if (extract && !ZevFileUtils::Exist(fileName.Buffer()) && !relativeName.IsEmpty()) {
        const ZevString local = ZevPathUtils::Normalize(mFile.GetFullFilePath(relativeName.Buffer()));
        if (ZevFileUtils::Exist(local.Buffer()))
            video.SetFileName(local.Buffer());
    }
    return true;
}
