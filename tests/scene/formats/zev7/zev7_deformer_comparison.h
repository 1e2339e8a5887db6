/*
 * Compares the deformers and weighted maps of two scenes and appends a text to a shared list for
 * what differs, so a list left empty means no difference was found. Control runs from a node to
 * its geometries, then by deformer type to skins with clusters, blend shapes with channels and
 * shapes, or vertex caches; weighted maps are compared scene by scene. Elements are paired by
 * position, so counts are checked before any loop, and unequal counts are reported in place of the
 * elements. The first argument is the expected side, and messages show the value of the second.
 * The location text grows on the way down, so a difference names its place.
 */
#pragma once

// The deformer part of a round-trip comparison: a geometry's skins with
// their clusters (links, modes, indices, weights, matrices), its blend
// shapes with their channels and target shapes (full shapes, as after a
// read), its vertex caches; and the weighted maps of a scene.

#include "tests/scene/formats/zev7/zev7_geometry_comparison.h"

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cache.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_geometry_weighted_map.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_vertex_cache_deformer.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_weighted_mapping.h"

#include <string>
#include <vector>

inline void Zev7CompareMatrices(const ZevAffineMatrix& expected, const ZevAffineMatrix& actual, const std::string& what,
                                std::vector<std::string>& differences)
{
    // One index walks all sixteen elements row by row: i = 6 is row 1, column 2.
    for (int i = 0; i < 16; ++i)
        Zev7CompareValue(expected[i / 4][i % 4], actual[i / 4][i % 4], what, differences);
}

// Takes the linked node's name, or the stored link name if no node is linked. A cluster tied to a
// node "hip" therefore equals one that holds just the name "hip".
inline std::string Zev7LinkNameOf(const ZevCluster& cluster)
{
    if (const ZevNode* link = cluster.GetLink())
        return link->GetName();
    return cluster.GetLinkName().Buffer();
}

inline void Zev7CompareClusters(ZevCluster& a, ZevCluster& b, const std::string& at,
                                std::vector<std::string>& differences)
{
    if (Zev7LinkNameOf(a) != Zev7LinkNameOf(b))
        differences.push_back(at + ": link " + Zev7LinkNameOf(b));
    if (a.GetLinkMode() != b.GetLinkMode())
        differences.push_back(at + ": link mode " + std::to_string(b.GetLinkMode()));
    // Wrapping one side in std::string makes this a comparison of text; two plain char pointers
    // would be compared by address.
    if (std::string(a.GetUserDataID().Buffer()) != b.GetUserDataID().Buffer() ||
        std::string(a.GetUserData().Buffer()) != b.GetUserData().Buffer())
        differences.push_back(at + ": user data");
    // Indices and weights are compared by position, so the same points listed in another order
    // count as differences. Both sides are indexed with a's count, which needs the counts to be
    // equal.
    if (a.GetControlPointIndicesCount() != b.GetControlPointIndicesCount()) {
        differences.push_back(at + ": index count " + std::to_string(b.GetControlPointIndicesCount()));
    } else {
        for (int i = 0; i < a.GetControlPointIndicesCount(); ++i) {
            if (a.GetControlPointIndices()[i] != b.GetControlPointIndices()[i])
                differences.push_back(at + ": index " + std::to_string(i));
            Zev7CompareValue(a.GetControlPointWeights()[i], b.GetControlPointWeights()[i], at + ": weight", differences);
        }
    }
    // Each side has its own matrix for the getters to fill. With one shared by both, the second
    // call could overwrite the first result and a matrix would be compared with itself.
    ZevAffineMatrix x, y;
    Zev7CompareMatrices(a.GetTransformMatrix(x), b.GetTransformMatrix(y), at + ": transform", differences);
    Zev7CompareMatrices(a.GetTransformLinkMatrix(x), b.GetTransformLinkMatrix(y), at + ": link matrix", differences);
    // The associate matrix counts only where the expected cluster refers to an associate model.
    if (a.SrcModelReference.GetSrcObjectCount() > 0)
        Zev7CompareMatrices(a.GetTransformAssociateModelMatrix(x), b.GetTransformAssociateModelMatrix(y),
                            at + ": associate matrix", differences);
    // The second test is reached with both flags equal, so asking a alone is enough to know that
    // both sides have a parent matrix.
    if (a.IsTransformParentSet() != b.IsTransformParentSet())
        differences.push_back(at + ": parent set");
    else if (a.IsTransformParentSet())
        Zev7CompareMatrices(a.GetTransformParentMatrix(x), b.GetTransformParentMatrix(y), at + ": parent matrix",
                            differences);
}

inline void Zev7CompareSkins(ZevSkin& a, ZevSkin& b, const std::string& at, std::vector<std::string>& differences,
                             const Zev7ComparisonOptions& options = {})
{
    // skinBlendingSkipped covers the skinning type here and the blend weights below; accuracy and
    // clusters are compared whatever the options say.
    if (a.GetSkinningType() != b.GetSkinningType() && !options.skinBlendingSkipped)
        differences.push_back(at + ": skinning type " + std::to_string(b.GetSkinningType()));
    Zev7CompareValue(a.GetDeformAccuracy(), b.GetDeformAccuracy(), at + ": accuracy", differences);
    // Blend weights travel for blended skins only.
    if (a.GetSkinningType() == ZevSkin::eBlend && !options.skinBlendingSkipped) {
        if (a.GetControlPointIndicesCount() != b.GetControlPointIndicesCount()) {
            differences.push_back(at + ": blend index count");
        } else {
            for (int i = 0; i < a.GetControlPointIndicesCount(); ++i) {
                if (a.GetControlPointIndices()[i] != b.GetControlPointIndices()[i])
                    differences.push_back(at + ": blend index " + std::to_string(i));
                Zev7CompareValue(a.GetControlPointBlendWeights()[i], b.GetControlPointBlendWeights()[i],
                                 at + ": blend weight", differences);
            }
        }
    }
    // Returning here keeps GetCluster below within the range of both skins.
    if (a.GetClusterCount() != b.GetClusterCount()) {
        differences.push_back(at + ": cluster count " + std::to_string(b.GetClusterCount()));
        return;
    }
    for (int i = 0; i < a.GetClusterCount(); ++i)
        Zev7CompareClusters(*a.GetCluster(i), *b.GetCluster(i), at + ":cluster " + std::to_string(i), differences);
}

inline void Zev7CompareShapes(ZevShape& a, ZevShape& b, const std::string& at, std::vector<std::string>& differences)
{
    if (std::string(a.GetName()) != b.GetName())
        differences.push_back(at + ": name " + b.GetName());
    Zev7CompareControlPoints(a, b, at, differences);
    // Normals are compared where the expected shape holds its own.
    ZevLayer* layer = a.GetLayer(0);
    // Fetched without a check, because a missing layer on this side matters only if the expected
    // shape has normals; it is tested for null there.
    ZevLayer* other = b.GetLayer(0);
    if (layer && layer->GetNormals()) {
        if (!other || !other->GetNormals()) {
            differences.push_back(at + ": normals missing");
            return;
        }
        // The direct arrays are compared entry by entry, and the mapping modes are not part of
        // this comparison.
        auto& x = layer->GetNormals()->GetDirectArray();
        auto& y = other->GetNormals()->GetDirectArray();
        if (x.GetCount() != y.GetCount()) {
            differences.push_back(at + ": normal count " + std::to_string(y.GetCount()));
            return;
        }
        // Three components are compared per normal; the fourth is left out.
        for (int i = 0; i < x.GetCount(); ++i)
            for (int c = 0; c < 3; ++c)
                Zev7CompareValue(x.GetAt(i)[c], y.GetAt(i)[c], at + ": normal " + std::to_string(i), differences);
    }
}

inline void Zev7CompareBlendShapes(ZevBlendShape& a, ZevBlendShape& b, const std::string& at,
                                   std::vector<std::string>& differences)
{
    // Channels are matched by position, so with unequal counts nothing further is compared for
    // this blend shape.
    if (a.GetBlendShapeChannelCount() != b.GetBlendShapeChannelCount()) {
        differences.push_back(at + ": channel count " + std::to_string(b.GetBlendShapeChannelCount()));
        return;
    }
    for (int i = 0; i < a.GetBlendShapeChannelCount(); ++i) {
        ZevBlendShapeChannel* x = a.GetBlendShapeChannel(i);
        ZevBlendShapeChannel* y = b.GetBlendShapeChannel(i);
        // The location uses the expected channel's name, so it still points to the right channel
        // when the other side's name differs.
        const std::string channelAt = at + ":channel " + x->GetName();
        if (std::string(x->GetName()) != y->GetName())
            differences.push_back(channelAt + ": name " + y->GetName());
        Zev7CompareValue(x->DeformPercent.Get(), y->DeformPercent.Get(), channelAt + ": percent", differences);
        if (x->GetTargetShapeCount() != y->GetTargetShapeCount()) {
            differences.push_back(channelAt + ": target count " + std::to_string(y->GetTargetShapeCount()));
            // Skips the targets of this channel only; the following channels are still compared.
            continue;
        }
        for (int t = 0; t < x->GetTargetShapeCount(); ++t) {
            // Target counts are equal by now, so t is in range for the weights and shapes of both
            // channels.
            Zev7CompareValue(x->GetTargetShapeFullWeights()[t], y->GetTargetShapeFullWeights()[t],
                             channelAt + ": full weight", differences);
            Zev7CompareShapes(*x->GetTargetShape(t), *y->GetTargetShape(t), channelAt + ":target", differences);
        }
    }
}

inline void Zev7CompareVertexCaches(ZevVertexCacheDeformer& a, ZevVertexCacheDeformer& b, const std::string& at,
                                    std::vector<std::string>& differences)
{
    if (std::string(a.ChannelName.Get().Buffer()) != b.ChannelName.Get().Buffer())
        differences.push_back(at + ": channel name");
    ZevCache* x = a.GetCache();
    ZevCache* y = b.GetCache();
    // Two missing caches are equal and a single missing one is a difference. Either way there are
    // no file names to compare, hence the return.
    if (!x || !y) {
        if (x != y)
            differences.push_back(at + ": cache presence");
        return;
    }
    ZevString relativeA, absoluteA, relativeB, absoluteB;
    x->GetCacheFileName(relativeA, absoluteA);
    y->GetCacheFileName(relativeB, absoluteB);
    // Either name can cause the difference, but the message shows the absolute one. If that looks
    // right, the relative name is what differs.
    if (std::string(relativeA.Buffer()) != relativeB.Buffer() || std::string(absoluteA.Buffer()) != absoluteB.Buffer())
        differences.push_back(at + ": cache file " + absoluteB.Buffer());
}

inline void Zev7CompareGeometryDeformers(ZevGeometry& a, ZevGeometry& b, const std::string& path,
                                         std::vector<std::string>& differences,
                                         const Zev7ComparisonOptions& options = {})
{
    // Each type is counted and indexed by itself, so a skin added before or after a blend shape
    // makes no difference, while the order within one type does.
    for (int type : {ZevDeformer::eSkin, ZevDeformer::eBlendShape, ZevDeformer::eVertexCache}) {
        if (type == ZevDeformer::eBlendShape && options.blendShapesSkipped)
            continue;
        const std::string at = path + ":deformer type " + std::to_string(type);
        const int count = a.GetDeformerCount(type);
        if (count != b.GetDeformerCount(type)) {
            differences.push_back(at + ": count " + std::to_string(b.GetDeformerCount(type)));
            continue;
        }
        for (int i = 0; i < count; ++i) {
            ZevDeformer* x = a.GetDeformer(i, type);
            ZevDeformer* y = b.GetDeformer(i, type);
            // The static_casts rely on GetDeformer having been asked for this very type.
            if (type == ZevDeformer::eSkin)
                Zev7CompareSkins(*static_cast<ZevSkin*>(x), *static_cast<ZevSkin*>(y), at, differences, options);
            else if (type == ZevDeformer::eBlendShape)
                Zev7CompareBlendShapes(*static_cast<ZevBlendShape*>(x), *static_cast<ZevBlendShape*>(y), at,
                                       differences);
            else
                Zev7CompareVertexCaches(*static_cast<ZevVertexCacheDeformer*>(x),
                                        *static_cast<ZevVertexCacheDeformer*>(y), at, differences);
        }
    }
}

inline void Zev7CompareNodeDeformers(const ZevNode& expected, const ZevNode& actual, const std::string& path,
                                     std::vector<std::string>& differences, const Zev7ComparisonOptions& options = {})
{
    // Visits the attributes that both nodes have; a difference in their number is not reported
    // here.
    const int count = std::min(expected.GetNodeAttributeCount(), actual.GetNodeAttributeCount());
    for (int i = 0; i < count; ++i) {
        // The comparing functions take non-const references, hence the const_cast. A pair is
        // compared only if both casts yield a geometry, so other attributes are passed over.
        ZevGeometry* a = const_cast<ZevGeometry*>(ZevGeometry::Cast(expected.GetNodeAttributeByIndex(i)));
        ZevGeometry* b = const_cast<ZevGeometry*>(ZevGeometry::Cast(actual.GetNodeAttributeByIndex(i)));
        if (a && b)
            Zev7CompareGeometryDeformers(*a, *b, path, differences, options);
    }
}

inline void Zev7CompareWeightedMaps(const ZevScene& expected, const ZevScene& actual,
                                    std::vector<std::string>& differences)
{
    // The same criteria serve the counts and the lookups, which makes i a valid index on both
    // sides and the static_casts below correct.
    const ZevCriteria maps = ZevCriteria::ObjectType(ZevGeometryWeightedMap::ClassId);
    const int count = expected.GetRootProperty().GetSrcObjectCount(maps);
    if (count != actual.GetRootProperty().GetSrcObjectCount(maps)) {
        differences.push_back("weighted map count");
        return;
    }
    using Side = ZevWeightedMapping;
    for (int i = 0; i < count; ++i) {
        const ZevWeightedMapping* a =
            static_cast<ZevGeometryWeightedMap*>(expected.GetRootProperty().GetSrcObject(maps, i))->GetValues();
        const ZevWeightedMapping* b =
            static_cast<ZevGeometryWeightedMap*>(actual.GetRootProperty().GetSrcObject(maps, i))->GetValues();
        const std::string at = "weighted map " + std::to_string(i);
        // A map without a mapping equals another one without; the next map is still compared after
        // either outcome.
        if (!a || !b) {
            if ((a != nullptr) != (b != nullptr))
                differences.push_back(at + ": mapping presence");
            continue;
        }
        if (a->GetElementCount(Side::eSource) != b->GetElementCount(Side::eSource) ||
            a->GetElementCount(Side::eDestination) != b->GetElementCount(Side::eDestination)) {
            differences.push_back(at + ": counts");
            continue;
        }
        // Pairs are walked from the source side. The map of BuildDeformedScene has three sources
        // with 2, 0 and 1 pairs, so its middle source has an equal count of 0 and no pairs to
        // visit.
        for (int s = 0; s < a->GetElementCount(Side::eSource); ++s) {
            if (a->GetRelationCount(Side::eSource, s) != b->GetRelationCount(Side::eSource, s)) {
                differences.push_back(at + ": pairs of " + std::to_string(s));
                continue;
            }
            for (int k = 0; k < a->GetRelationCount(Side::eSource, s); ++k) {
                if (a->GetRelation(Side::eSource, s, k).mIndex != b->GetRelation(Side::eSource, s, k).mIndex)
                    differences.push_back(at + ": pair index");
                Zev7CompareValue(a->GetRelation(Side::eSource, s, k).mWeight, b->GetRelation(Side::eSource, s, k).mWeight,
                                 at + ": pair weight", differences);
            }
        }
    }
}
