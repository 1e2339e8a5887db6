// What splitting and merging control points do to the deformers that name
// them: the clusters of the first skin and the target shapes of every blend
// shape follow the points.

#include "scene/geometry/zev_mesh.h"

#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element_removal.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"

namespace {

using LE = ZevLayerElement;

// The per-point values of an element mapped ByControlPoint, through its
// index array when it has one; false for any other mapping.
template <typename T>
bool PerPointValues(ZevLayerElementTemplate<T>* element, int count, ZevArray<T>& values)
{
    if (!element || element->GetMappingMode() != LE::ByControlPoint)
        return false;
    if (!values.Resize(count))
        return false;
    ZevLayerElementArrayTemplate<T>& direct = element->GetDirectArray();
    ZevLayerElementArrayTemplate<int>& indices = element->GetIndexArray();
    const bool indexed = element->GetReferenceMode() != LE::Direct;
    for (int i = 0; i < count; ++i) {
        int at = i;
        if (indexed)
            at = i < indices.GetCount() ? indices.GetAt(i) : -1;
        values[i] = at >= 0 && at < direct.GetCount() ? direct.GetAt(at) : T();
    }
    return true;
}

// Shape point k of the rebuilt shape takes the values of old point from[k]
// (-1: zero); per-point normals and diffuse UVs follow the points.
void RebuildShapePoints(ZevShape& shape, const ZevArray<int>& from)
{
    const int oldCount = shape.GetControlPointsCount();
    const int count = from.GetCount();
    const auto source = [&](int k) { return from[k] >= 0 && from[k] < oldCount ? from[k] : -1; };

    ZevArray<ZevVector4> points;
    if (!points.Resize(count))
        return;
    for (int k = 0; k < count; ++k)
        points[k] = source(k) >= 0 ? shape.GetControlPointAt(source(k)) : ZevVector4(0.0, 0.0, 0.0, 0.0);

    ZevLayer* layer = shape.GetLayer(0);
    ZevArray<ZevVector4> oldNormals;
    const bool normals = layer && PerPointValues(layer->GetNormals(), oldCount, oldNormals);
    ZevLayerElementUV* oldUVs = layer ? layer->GetUVs(LE::TextureDiffuse) : nullptr;
    ZevArray<ZevVector2> oldUVValues;
    const bool uvs = PerPointValues(oldUVs, oldCount, oldUVValues);

    shape.InitControlPoints(count);
    for (int k = 0; k < count; ++k)
        shape.GetControlPoints()[k] = points[k];
    if (normals) {
        shape.InitNormals(count);
        ZevLayerElementArrayTemplate<ZevVector4>& direct = layer->GetNormals()->GetDirectArray();
        for (int k = 0; k < count && k < direct.GetCount(); ++k)
            direct.SetAt(k, source(k) >= 0 ? oldNormals[source(k)] : ZevVector4());
    }
    if (uvs) {
        // The old element may be shared with another geometry: the shape
        // gets one of its own.
        ZevLayerElementUV* own = ZevLayerElementUV::Create(&shape, oldUVs->GetName().Buffer());
        if (!own)
            return;
        own->SetMappingMode(LE::ByControlPoint);
        own->SetReferenceMode(LE::Direct);
        ZevLayerElementArrayTemplate<ZevVector2>& direct = own->GetDirectArray();
        direct.SetCount(count);
        for (int k = 0; k < count; ++k)
            direct.SetAt(k, source(k) >= 0 ? oldUVValues[source(k)] : ZevVector2());
        // One that another container owns is only let go of.
        if (oldUVs->GetOwner() == &shape)
            ZevRemoveLayerElement(shape, oldUVs);
        layer->SetUVs(own, LE::TextureDiffuse);
    }
}

template <typename Visit>
void ForEachTargetShape(ZevMesh& mesh, Visit visit)
{
    for (int b = 0; b < mesh.GetDeformerCount(ZevDeformer::eBlendShape); ++b) {
        auto* blendShape = static_cast<ZevBlendShape*>(mesh.GetDeformer(b, ZevDeformer::eBlendShape));
        for (int c = 0; blendShape && c < blendShape->GetBlendShapeChannelCount(); ++c) {
            ZevBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(c);
            for (int s = 0; channel && s < channel->GetTargetShapeCount(); ++s) {
                if (ZevShape* shape = channel->GetTargetShape(s))
                    visit(*shape);
            }
        }
    }
}

ZevSkin* FirstSkin(ZevMesh& mesh)
{
    return static_cast<ZevSkin*>(mesh.GetDeformer(0, ZevDeformer::eSkin));
}

// Which entries of a list of point indices survive a merge, and their new
// indices. A merged point's entry moves to the point it merges into unless
// the list names that point already; indices past the points stay as they
// are, negative ones go.
void MergedEntries(const int* indices, int count, const ZevArray<int>& map, const ZevArray<int>& renumbered,
                   ZevArray<int>& keptEntries, ZevArray<int>& newIndices)
{
    const int n = map.GetCount();
    ZevArray<char> listed;
    listed.Resize(n);
    for (char& flag : listed)
        flag = 0;
    for (int k = 0; k < count; ++k) {
        if (indices[k] >= 0 && indices[k] < n && map[indices[k]] == indices[k])
            listed[indices[k]] = 1;
    }
    keptEntries.Clear();
    newIndices.Clear();
    for (int k = 0; k < count; ++k) {
        const int i = indices[k];
        if (i < 0)
            continue;
        if (i >= n) {
            keptEntries.Add(k);
            newIndices.Add(i);
            continue;
        }
        const int into = map[i];
        if (into != i) {
            if (listed[into])
                continue;
            listed[into] = 1;
        }
        keptEntries.Add(k);
        newIndices.Add(renumbered[into]);
    }
}

} // namespace

void ZevMesh::SplitDeformerPoints(const ZevArray<int>& splitFrom, int pointCount)
{
    // The later copies of each point, in increasing order.
    ComponentMap copies;
    copies.mOffsets.Resize(pointCount + 1);
    for (int& offset : copies.mOffsets)
        offset = 0;
    for (int origin : splitFrom)
        ++copies.mOffsets[origin + 1];
    for (int c = 0; c < pointCount; ++c)
        copies.mOffsets[c + 1] += copies.mOffsets[c];
    copies.mData.Resize(splitFrom.GetCount());
    ZevArray<int> fill = copies.mOffsets;
    for (int k = 0; k < splitFrom.GetCount(); ++k)
        copies.mData[fill[splitFrom[k]]++] = pointCount + k;

    if (ZevSkin* skin = FirstSkin(*this)) {
        for (int c = 0; c < skin->GetClusterCount(); ++c) {
            ZevCluster* cluster = skin->GetCluster(c);
            const int entries = cluster ? cluster->GetControlPointIndicesCount() : 0;
            for (int k = 0; k < entries; ++k) {
                // Adding may move the storage: read afresh each time.
                const int i = cluster->GetControlPointIndices()[k];
                const double weight = cluster->GetControlPointWeights()[k];
                if (i < 0 || i >= pointCount)
                    continue;
                for (int j = 0; j < copies.GetCount(i); ++j)
                    cluster->AddControlPointIndex(copies.GetValue(i, j), weight);
            }
        }
    }

    ForEachTargetShape(*this, [&](ZevShape& shape) {
        ZevArray<int> from;
        const int entries = shape.GetControlPointIndicesCount();
        const int count = shape.GetControlPointsCount();
        if (entries != 0 && entries != count)
            return; // no point of the shape can be told apart safely
        if (entries == 0) {
            // A full shape: the copies take their origin's values.
            from.Resize(pointCount + splitFrom.GetCount());
            for (int k = 0; k < from.GetCount(); ++k)
                from[k] = k < pointCount ? k : splitFrom[k - pointCount];
            RebuildShapePoints(shape, from);
            return;
        }
        // A partial shape: each listed point's copies join the list with
        // the listed point's values.
        for (int k = 0; k < count; ++k)
            from.Add(k);
        for (int k = 0; k < entries; ++k) {
            const int i = shape.GetControlPointIndices()[k];
            if (i < 0 || i >= pointCount)
                continue;
            for (int j = 0; j < copies.GetCount(i); ++j) {
                from.Add(k);
                shape.AddControlPointIndex(copies.GetValue(i, j));
            }
        }
        if (from.GetCount() != count)
            RebuildShapePoints(shape, from);
    });
}

void ZevMesh::MergeDeformerPoints(const ZevArray<int>& map, const ZevArray<int>& renumbered, int keptCount)
{
    ZevArray<int> keptEntries;
    ZevArray<int> newIndices;
    if (ZevSkin* skin = FirstSkin(*this)) {
        for (int c = 0; c < skin->GetClusterCount(); ++c) {
            ZevCluster* cluster = skin->GetCluster(c);
            if (!cluster)
                continue;
            // Only the lists change: link, associate model, matrices and
            // user data stay with the cluster.
            const int entries = cluster->GetControlPointIndicesCount();
            MergedEntries(cluster->GetControlPointIndices(), entries, map, renumbered, keptEntries, newIndices);
            ZevArray<double> weights;
            for (int k : keptEntries)
                weights.Add(cluster->GetControlPointWeights()[k]);
            cluster->SetControlPointCount(0);
            for (int k = 0; k < keptEntries.GetCount(); ++k)
                cluster->AddControlPointIndex(newIndices[k], weights[k]);
        }
    }

    const int n = map.GetCount();
    ForEachTargetShape(*this, [&](ZevShape& shape) {
        const int count = shape.GetControlPointsCount();
        const int entries = shape.GetControlPointIndicesCount();
        if (entries != 0 && entries != count)
            return;
        ZevArray<int> from;
        if (entries == 0) {
            if (count == n) {
                for (int i = 0; i < n; ++i) {
                    if (map[i] == i)
                        from.Add(i);
                }
            } else {
                for (int k = 0; k < count && k < keptCount; ++k)
                    from.Add(k);
            }
        } else {
            MergedEntries(shape.GetControlPointIndices(), entries, map, renumbered, keptEntries, newIndices);
            shape.Reset();
            for (int k = 0; k < keptEntries.GetCount(); ++k) {
                from.Add(keptEntries[k]);
                shape.AddControlPointIndex(newIndices[k]);
            }
        }
        if (from.GetCount() != count)
            RebuildShapePoints(shape, from);
    });
}
