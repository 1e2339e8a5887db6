#include "scene/formats/zev7/zev7_deformer_fields.h"

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_field_file.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_matrix.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_string.h"
#include "scene/formats/zev7/zev7_geometry_fields.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cache.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_geometry_weighted_map.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_node.h"
#include "scene/processing/zev_weighted_mapping.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Past this a weighted map names more elements than any geometry a file
// can carry; its tables would only eat memory.
constexpr int kZevDeformerMaximumWeightedMapCount = 1 << 22;

void ZevDeformerWriteMatrix(Zev7GeometryFieldSink& sink, const char* name, const ZevAffineMatrix& matrix)
{
    double values[16];
    for (int i = 0; i < 16; ++i)
        values[i] = matrix[i / 4][i % 4];
    sink.WriteDoubles(name, 16, values);
}

// The current field's matrix: the values present fill it row by row, the
// rest of its elements become 0.
void ZevDeformerReadMatrixValues(ZevFieldFile& file, ZevAffineMatrix& matrix, Zev7ListForm form)
{
    double values[16];
    Zev7ReadDoubleList(file, 16, values, form);
    for (int i = 0; i < 16; ++i)
        matrix[i / 4][i % 4] = values[i];
}

// A named matrix field read over the matrix given; false (matrix
// untouched) without the field.
bool ZevDeformerReadNamedMatrix(ZevFieldFile& file, const char* name, ZevAffineMatrix& matrix, Zev7ListForm form)
{
    if (!file.FieldReadBegin(name))
        return false;
    ZevDeformerReadMatrixValues(file, matrix, form);
    file.FieldReadEnd();
    return true;
}

// a x b as general 4x4 matrices, kept in an affine one.
ZevAffineMatrix ZevDeformerGeneralProduct(const ZevAffineMatrix& a, const ZevAffineMatrix& b)
{
    const ZevMatrix product = ZevMatrix(a) * ZevMatrix(b);
    ZevAffineMatrix result;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            result[row][column] = product.Get(row, column);
    return result;
}

int ZevDeformerLinkModeFromName(const char* name)
{
    const ZevString mode(name ? name : "");
    if (mode.CompareNoCase("Additive") == 0)
        return ZevCluster::eAdditive;
    if (mode.CompareNoCase("Total1") == 0)
        return ZevCluster::eTotalOne;
    return ZevCluster::eNormalize;
}

ZevLayerElementNormal* ZevDeformerFirstNormalElement(ZevGeometryBase& geometry)
{
    ZevLayer* layer = geometry.GetLayer(0, ZevLayerElement::Normal);
    return layer ? layer->GetNormals() : nullptr;
}

ZevVector4 ZevDeformerPointOffset(const ZevAffineMatrix& pivot, const ZevVector4& shape, const ZevVector4& base)
{
    const ZevVector4 a = pivot.TransformPoint(shape);
    const ZevVector4 b = pivot.TransformPoint(base);
    return ZevVector4(a[0] - b[0], a[1] - b[1], a[2] - b[2], 0.0);
}

// The first polygon-vertex position of each control point; -1 for a
// point no polygon uses.
std::vector<int> ZevDeformerFirstPolygonVertexOfPoints(const ZevMesh& mesh)
{
    std::vector<int> first(size_t(mesh.GetControlPointsCount()), -1);
    const int* vertices = mesh.GetPolygonVertices();
    for (int v = mesh.GetPolygonVertexCount() - 1; v >= 0; --v) {
        const int point = vertices[v];
        if (point >= 0 && point < int(first.size()))
            first[size_t(point)] = v;
    }
    return first;
}

// Three offsets per index of the normals the shape moves; zeros where the
// shape's normals do not match the base's or no normal belongs to a point.
std::vector<double> ZevDeformerNormalOffsets(ZevShape& shape, ZevMesh& base, ZevLayerElementNormal& baseNormals,
                                             const std::vector<int>& indices, bool moved,
                                             const ZevAffineMatrix& pivot)
{
    std::vector<double> offsets(indices.size() * 3, 0.0);
    ZevLayerElementNormal* shapeNormals = ZevDeformerFirstNormalElement(shape);
    const int mapping = baseNormals.GetMappingMode();
    auto& baseValues = baseNormals.GetDirectArray();
    const bool usable = moved && shapeNormals && shapeNormals->GetDirectArray().GetCount() == baseValues.GetCount() &&
                        shapeNormals->GetMappingMode() == mapping &&
                        shapeNormals->GetReferenceMode() == baseNormals.GetReferenceMode() &&
                        (mapping == ZevLayerElement::ByControlPoint || mapping == ZevLayerElement::ByPolygonVertex);
    if (!usable)
        return offsets;
    auto& shapeValues = shapeNormals->GetDirectArray();
    auto& baseIndices = baseNormals.GetIndexArray();
    const std::vector<int> firstVertex =
        mapping == ZevLayerElement::ByPolygonVertex ? ZevDeformerFirstPolygonVertexOfPoints(base) : std::vector<int>();
    for (size_t k = 0; k < indices.size(); ++k) {
        int item = indices[k];
        if (mapping == ZevLayerElement::ByPolygonVertex) {
            item = item < int(firstVertex.size()) ? firstVertex[size_t(item)] : -1;
            // A point no polygon uses has no normal to move.
            if (item < 0)
                continue;
        }
        if (baseNormals.GetReferenceMode() != ZevLayerElement::Direct)
            item = item < baseIndices.GetCount() ? baseIndices.GetAt(item) : -1;
        if (item < 0 || item >= baseValues.GetCount() || item >= shapeValues.GetCount())
            continue;
        const ZevVector4 offset = ZevDeformerPointOffset(pivot, shapeValues.GetAt(item), baseValues.GetAt(item));
        for (int c = 0; c < 3; ++c)
            offsets[k * 3 + size_t(c)] = offset[c];
    }
    return offsets;
}

// The current field's numbers: the array value, or every plain value.
template <typename T, typename ReadArray, typename ReadValue>
std::vector<T> ZevDeformerReadNumbers(ZevFieldFile& file, Zev7ListForm form, ReadArray readArray, ReadValue readValue)
{
    std::vector<T> numbers;
    if (form == Zev7ListForm::eArrays) {
        int count = 0;
        const T* values = readArray(count);
        if (values && count > 0)
            numbers.assign(values, values + count);
    } else {
        numbers.resize(size_t(std::max(0, file.FieldReadGetValueCount())));
        for (T& number : numbers)
            number = readValue();
    }
    return numbers;
}

std::vector<double> ZevDeformerReadDoubles(ZevFieldFile& file, Zev7ListForm form)
{
    return ZevDeformerReadNumbers<double>(
        file, form, [&](int& count) { return file.FieldReadArrayDouble(count); },
        [&] { return file.FieldReadDouble(); });
}

double ZevDeformerShapeComponent(double value, bool recordForm)
{
    return recordForm && std::fabs(value) <= 1e-6 ? 0.0 : value;
}

ZevVector4 ZevDeformerShapeVector(const double* values, double w, bool recordForm)
{
    return ZevVector4(ZevDeformerShapeComponent(values[0], recordForm), ZevDeformerShapeComponent(values[1], recordForm),
                      ZevDeformerShapeComponent(values[2], recordForm), recordForm ? 0.0 : w);
}

} // namespace

// ---- writing

void Zev7WriteClusterFields(Zev7GeometryFieldSink& sink, ZevCluster& cluster)
{
    ZevFieldFile& file = sink.File();
    if (cluster.GetLinkMode() == ZevCluster::eAdditive)
        file.FieldWriteNamedString("Mode", "Additive");
    else if (cluster.GetLinkMode() == ZevCluster::eTotalOne)
        file.FieldWriteNamedString("Mode", "Total1");
    file.FieldWriteBegin("UserData");
    file.FieldWriteString(cluster.GetUserDataID().Buffer());
    file.FieldWriteString(cluster.GetUserData().Buffer());
    file.FieldWriteEnd();
    const int count = cluster.GetControlPointIndicesCount();
    sink.WriteInts("Indexes", count, cluster.GetControlPointIndices());
    sink.WriteDoubles("Weights", count, cluster.GetControlPointWeights());
    ZevAffineMatrix transform;
    ZevAffineMatrix link;
    cluster.GetTransformMatrix(transform);
    cluster.GetTransformLinkMatrix(link);
    // The reader multiplies by the link matrix again.
    const ZevAffineMatrix inverseLink = link.Inverse();
    ZevDeformerWriteMatrix(sink, "Transform", inverseLink * transform);
    ZevDeformerWriteMatrix(sink, "TransformLink", link);
    const ZevCriteria nodes = ZevCriteria::ObjectType(ZevNode::ClassId);
    if (cluster.SrcModelReference.GetSrcObjectCount(nodes) > 0) {
        ZevAffineMatrix associate;
        cluster.GetTransformAssociateModelMatrix(associate);
        file.FieldWriteBegin("AssociateModel");
        file.FieldWriteBlockBegin();
        ZevDeformerWriteMatrix(sink, "Transform", inverseLink * associate);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    if (cluster.IsTransformParentSet()) {
        ZevAffineMatrix parent;
        cluster.GetTransformParentMatrix(parent);
        ZevDeformerWriteMatrix(sink, "TransformParent", parent);
    }
}

void Zev7WriteWeightedMapFields(ZevFieldFile& file, ZevGeometryWeightedMap& weightedMap)
{
    const ZevWeightedMapping* mapping = weightedMap.GetValues();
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
}

std::vector<int> Zev7FindChangedControlPoints(const ZevGeometryBase& shape, const ZevGeometryBase& base, bool exact)
{
    std::vector<int> changed;
    const int count = std::min(shape.GetControlPointsCount(), base.GetControlPointsCount());
    for (int i = 0; i < count; ++i) {
        const ZevVector4 a = shape.GetControlPointAt(i);
        const ZevVector4 b = base.GetControlPointAt(i);
        for (int c = 0; c < 3; ++c) {
            // Written so that a coordinate that is not a number differs.
            const bool differs = exact ? !(a[c] == b[c]) : std::fabs(a[c] - b[c]) > 1e-6;
            if (differs) {
                changed.push_back(i);
                break;
            }
        }
    }
    return changed;
}

void Zev7WriteShapeOffsetFields(Zev7GeometryFieldSink& sink, ZevShape& shape, ZevGeometry& base, bool exact)
{
    const ZevAffineMatrix pivot = base.GetPivot();
    std::vector<int> indices;
    bool moved = false;
    if (shape.GetControlPointsCount() == base.GetControlPointsCount()) {
        indices = Zev7FindChangedControlPoints(shape, base, exact);
        moved = !indices.empty();
    }
    if (!moved)
        indices.assign(1, 0);
    sink.WriteInts("Indexes", int(indices.size()), indices.data());

    std::vector<double> offsets(indices.size() * 3, 0.0);
    for (size_t k = 0; moved && k < indices.size(); ++k) {
        const ZevVector4 offset =
            ZevDeformerPointOffset(pivot, shape.GetControlPointAt(indices[k]), base.GetControlPointAt(indices[k]));
        for (int c = 0; c < 3; ++c)
            offsets[k * 3 + size_t(c)] = offset[c];
    }
    sink.WriteDoubles("Vertices", int(offsets.size()), offsets.data());

    ZevMesh* mesh = ZevMesh::Cast(&base);
    ZevLayerElementNormal* baseNormals = mesh ? ZevDeformerFirstNormalElement(*mesh) : nullptr;
    if (baseNormals) {
        const std::vector<double> normalOffsets =
            ZevDeformerNormalOffsets(shape, *mesh, *baseNormals, indices, moved, pivot);
        sink.WriteDoubles("Normals", int(normalOffsets.size()), normalOffsets.data());
    }
}

void Zev7ForEachFirstTargetShape(ZevGeometry& geometry,
                                 const std::function<void(ZevBlendShapeChannel&, ZevShape&)>& visit)
{
    const int blendShapes = geometry.GetDeformerCount(ZevDeformer::eBlendShape);
    for (int b = 0; b < blendShapes; ++b) {
        auto* blendShape = static_cast<ZevBlendShape*>(geometry.GetDeformer(b, ZevDeformer::eBlendShape));
        for (int c = 0; blendShape && c < blendShape->GetBlendShapeChannelCount(); ++c) {
            ZevBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(c);
            if (ZevShape* shape = channel ? channel->GetTargetShape(0) : nullptr)
                visit(*channel, *shape);
        }
    }
}

// ---- reading

void Zev7ReadDoubleList(ZevFieldFile& file, int n, double* target, Zev7ListForm form)
{
    if (n <= 0 || !target)
        return;
    int count = 0;
    const double* values = nullptr;
    if (form == Zev7ListForm::eArrays)
        values = file.FieldReadArrayDouble(count);
    else
        count = file.FieldReadGetRemainingCount();
    const int copied = form == Zev7ListForm::eArrays && !values ? 0 : std::min(n, count);
    for (int i = 0; i < n; ++i) {
        if (i >= copied)
            target[i] = 0.0;
        else
            target[i] = values ? values[i] : file.FieldReadDouble();
    }
}

void Zev7ReadClusterModeAndUserData(ZevFieldFile& file, ZevCluster& cluster)
{
    cluster.SetLinkMode(ZevCluster::eNormalize);
    if (file.FieldReadBegin("Mode")) {
        cluster.SetLinkMode(ZevDeformerLinkModeFromName(file.FieldReadString()));
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("UserData")) {
        const std::string id = file.FieldReadString();
        const std::string data = file.FieldReadString();
        cluster.SetUserData(id.c_str(), data.c_str());
        file.FieldReadEnd();
    }
}

void Zev7ReadClusterIndexFields(ZevFieldFile& file, ZevCluster& cluster, Zev7ListForm form)
{
    int count = 0;
    if (file.FieldReadBegin("Indexes")) {
        if (form == Zev7ListForm::eArrays) {
            const int32_t* indices = file.FieldReadArrayInt(count);
            if (!indices)
                count = 0;
            cluster.SetControlPointCount(count);
            for (int i = 0; i < count; ++i)
                cluster.GetControlPointIndices()[i] = indices[i];
        } else {
            // Plain values: the count is what the field holds.
            count = file.FieldReadGetValueCount();
            cluster.SetControlPointCount(count);
            for (int i = 0; i < count; ++i)
                cluster.GetControlPointIndices()[i] = file.FieldReadInt();
        }
        file.FieldReadEnd();
    }
    if (count > 0 && file.FieldReadBegin("Weights")) {
        Zev7ReadDoubleList(file, count, cluster.GetControlPointWeights(), form);
        file.FieldReadEnd();
    }
}

void Zev7ReadClusterMatrixFields(ZevFieldFile& file, ZevCluster& cluster, Zev7ListForm form)
{
    ZevAffineMatrix transform;
    ZevDeformerReadNamedMatrix(file, "Transform", transform, form);
    ZevAffineMatrix link;
    ZevDeformerReadNamedMatrix(file, "TransformLink", link, form);
    // The file holds inverse(L) x T.
    cluster.SetTransformMatrix(ZevDeformerGeneralProduct(link, transform));
    cluster.SetTransformLinkMatrix(link);
    if (file.FieldReadBegin("AssociateModel")) {
        if (file.FieldReadBlockBegin()) {
            ZevAffineMatrix associate;
            if (ZevDeformerReadNamedMatrix(file, "Transform", associate, form))
                cluster.SetTransformAssociateModelMatrix(ZevDeformerGeneralProduct(link, associate));
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    ZevAffineMatrix parent;
    if (ZevDeformerReadNamedMatrix(file, "TransformParent", parent, form))
        cluster.SetTransformParentMatrix(parent);
}

void Zev7ReadLinkClusterField(ZevFieldFile& file, ZevCluster& cluster, Zev7ListForm form)
{
    cluster.SetLinkName(ZevObject::StripPrefix(file.FieldReadString()).Buffer());
    if (!file.FieldReadBlockBegin())
        return;
    Zev7ReadClusterModeAndUserData(file, cluster);
    // Indices and weights are plain values in both forms.
    Zev7ReadClusterIndexFields(file, cluster, Zev7ListForm::eValueLists);
    ZevAffineMatrix transform;
    ZevDeformerReadNamedMatrix(file, "Transform", transform, form);
    cluster.SetTransformMatrix(transform);
    ZevAffineMatrix link;
    if (ZevDeformerReadNamedMatrix(file, "TransformLink", link, form))
        cluster.SetTransformLinkMatrix(link);
    ZevAffineMatrix storedTransform;
    ZevAffineMatrix storedLink;
    cluster.GetTransformMatrix(storedTransform);
    cluster.GetTransformLinkMatrix(storedLink);
    cluster.SetTransformMatrix(storedLink * storedTransform);
    if (file.FieldReadBegin("AssociateModel")) {
        cluster.SetAssociateModelName(ZevObject::StripPrefix(file.FieldReadString()).Buffer());
        if (file.FieldReadBlockBegin()) {
            ZevAffineMatrix associate;
            if (ZevDeformerReadNamedMatrix(file, "Transform", associate, form)) {
                cluster.SetTransformAssociateModelMatrix(associate);
                cluster.GetTransformAssociateModelMatrix(associate);
                cluster.SetTransformAssociateModelMatrix(storedLink * associate);
            }
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    ZevAffineMatrix parent;
    if (ZevDeformerReadNamedMatrix(file, "TransformParent", parent, form))
        cluster.SetTransformParentMatrix(parent);
    file.FieldReadBlockEnd();
}

void Zev7ReadEmbeddedLinkFields(ZevFieldFile& file, ZevGeometry& geometry, ZevManager& manager, ZevDocument* document,
                                Zev7ListForm form)
{
    ZevSkin* skin = nullptr;
    const int links = file.FieldGetInstanceCount("Link");
    for (int i = 0; i < links; ++i) {
        if (!file.FieldReadBegin("Link"))
            break;
        // Made in the document being read, so the scene keeps them.
        ZevCluster* cluster = document ? ZevCluster::Create(document, "") : ZevCluster::Create(&manager, "");
        if (cluster) {
            Zev7ReadLinkClusterField(file, *cluster, form);
            if (!skin && geometry.GetDeformerCount(ZevDeformer::eSkin) == 0) {
                skin = document ? ZevSkin::Create(document, "") : ZevSkin::Create(&manager, "");
                if (skin)
                    geometry.AddDeformer(skin);
            }
            if (skin)
                skin->AddCluster(cluster);
        }
        file.FieldReadEnd();
    }
}

void Zev7RepairCacheFileName(ZevStreamFieldFile& file, ZevCache& cache)
{
    ZevString relative;
    ZevString absolute;
    cache.GetCacheFileName(relative, absolute);
    if (ZevFileUtils::Exist(absolute.Buffer()) || relative.IsEmpty())
        return;
    // The cache moved along with the file: look beside the file.
    ZevString folder = file.GetFullFilePath("");
    if (folder.IsEmpty() || ZevPathUtils::IsRelative(folder.Buffer()))
        folder = ZevPathUtils::GetFolderName(ZevPathUtils::GetFullPath(folder.Buffer()).Buffer());
    const ZevString candidate = ZevPathUtils::Normalize((folder + "/" + relative).Buffer());
    if (ZevFileUtils::Exist(candidate.Buffer()))
        cache.SetCacheFileName(relative.Buffer(), candidate.Buffer());
}

bool Zev7ReadShapeOffsetFields(ZevFieldFile& file, ZevShape& shape, bool recordForm, Zev7ListForm form)
{
    if (file.FieldReadBegin("Indexes")) {
        const std::vector<int32_t> indices = ZevDeformerReadNumbers<int32_t>(
            file, form, [&](int& count) { return file.FieldReadArrayInt(count); }, [&] { return file.FieldReadInt(); });
        const int count = int(indices.size());
        shape.SetControlPointIndicesCount(count);
        for (int i = 0; i < count; ++i)
            shape.GetControlPointIndices()[i] = indices[size_t(i)];
        shape.SetControlPointCount(count);
        shape.InitNormals(count);
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("Vertices")) {
        const std::vector<double> values = ZevDeformerReadDoubles(file, form);
        const int points = int(values.size() / 3);
        if (points > shape.GetControlPointsCount()) {
            file.FieldReadEnd();
            return false;
        }
        ZevVector4* target = shape.GetControlPoints();
        for (int i = 0; i < points; ++i)
            target[i] = ZevDeformerShapeVector(values.data() + 3 * i, target[i][3], recordForm);
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("Normals")) {
        const std::vector<double> values = ZevDeformerReadDoubles(file, form);
        if (shape.GetLayerCount() == 0)
            shape.CreateLayer();
        ZevLayer* layer = shape.GetLayer(0);
        ZevLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
        if (layer && !normals) {
            normals = ZevLayerElementNormal::Create(&shape, "");
            layer->SetNormals(normals);
        }
        if (normals) {
            normals->SetMappingMode(ZevLayerElement::ByControlPoint);
            normals->SetReferenceMode(ZevLayerElement::Direct);
            auto& direct = normals->GetDirectArray();
            const int stored = std::min(int(values.size() / 3), direct.GetCount());
            for (int i = 0; i < stored; ++i)
                direct.SetAt(i, ZevDeformerShapeVector(values.data() + 3 * i, direct.GetAt(i)[3], recordForm));
        }
        file.FieldReadEnd();
    }
    return true;
}

bool Zev7ReadEmbeddedShapeFields(ZevFieldFile& file, ZevGeometry& geometry, ZevDocument& document,
                                 const std::function<bool(ZevShape&)>& readInline)
{
    const int fields = file.FieldGetInstanceCount("Shape");
    if (fields <= 0)
        return true;
    ZevBlendShape* blendShape = ZevBlendShape::Create(&document, "");
    if (!blendShape)
        return false;
    geometry.AddDeformer(blendShape);
    ZevString blendShapeName;
    bool created = true;
    for (int i = 0; i < fields && created; ++i) {
        if (!file.FieldReadBegin("Shape"))
            break;
        const ZevString name = ZevObject::StripPrefix(file.FieldReadString());
        const int dot = name.ReverseFind('.');
        const ZevString channelName = dot >= 0 ? name.Mid(size_t(dot) + 1) : name;
        if (i == 0 && dot >= 0)
            blendShapeName = name.Left(size_t(dot));
        ZevShape* shape = ZevShape::Create(&document, name.Buffer());
        if (!shape) {
            created = false;
            file.FieldReadEnd();
            break;
        }
        readInline(*shape);
        ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(&document, channelName.Buffer());
        if (channel) {
            blendShape->AddBlendShapeChannel(channel);
            if (!channel->AddTargetShape(shape, 100.0)) {
                shape->Destroy();
                channel->Destroy();
            }
        } else {
            shape->Destroy();
        }
        file.FieldReadEnd();
    }
    blendShape->SetName(blendShapeName.Buffer());
    if (blendShape->GetBlendShapeChannelCount() == 0)
        blendShape->Destroy();
    return created;
}

Zev7WeightedMapRead Zev7ReadWeightedMapFields(ZevFieldFile& file, ZevGeometryWeightedMap& weightedMap)
{
    file.FieldReadNamedInt("PatchVersion", 100);
    const int sources = file.FieldReadNamedInt("SourceCount", 0);
    const int destinations = file.FieldReadNamedInt("DestinationCount", 0);
    if (sources < 1 || destinations < 1)
        return Zev7WeightedMapRead::eNoMapping;
    if (sources > kZevDeformerMaximumWeightedMapCount || destinations > kZevDeformerMaximumWeightedMapCount)
        return Zev7WeightedMapRead::eTooLarge;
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
    weightedMap.SetValues(&mapping);
    return Zev7WeightedMapRead::eRead;
}
