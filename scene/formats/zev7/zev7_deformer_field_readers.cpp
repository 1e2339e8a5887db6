// The deformer and shape fields on reading, for both versions.

#include "scene/formats/zev7/zev7_deformer_fields.h"

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_field_file.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_matrix.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_string.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cache.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_geometry_weighted_map.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_document.h"
#include "scene/processing/zev_weighted_mapping.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

namespace {

// Past this a weighted map names more elements than any geometry a file
// can carry; its tables would only eat memory.
constexpr int kZevDeformerMaximumWeightedMapCount = 1 << 22;

// The current field's matrix: the values present fill it row by row, the
// rest of its elements become 0.
void ZevDeformerReadMatrixValues(ZevFieldFile& file, ZevAffineMatrix& matrix, Zev7ListForm form)
{
    // Zev7ReadDoubleList sets all sixteen values, so none is used unset when the field is short.
    // Value 6, for example, goes to row 1, column 2.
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
    // A field that is there but holds no values still overwrites the matrix, with zeros.
    ZevDeformerReadMatrixValues(file, matrix, form);
    file.FieldReadEnd();
    return true;
}

// a x b as general 4x4 matrices, kept in an affine one.
ZevAffineMatrix ZevDeformerGeneralProduct(const ZevAffineMatrix& a, const ZevAffineMatrix& b)
{
    // ZevMatrix multiplies all sixteen elements, so the fourth column is computed like the others
    // instead of being taken as fixed.
    const ZevMatrix product = ZevMatrix(a) * ZevMatrix(b);
    ZevAffineMatrix result;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            result[row][column] = product.Get(row, column);
    return result;
}

// Letter case does not matter. Null, empty and unknown names all give eNormalize, which is also
// what a cluster without a "Mode" field gets.
int ZevDeformerLinkModeFromName(const char* name)
{
    const ZevString mode(name ? name : "");
    if (mode.CompareNoCase("Additive") == 0)
        return ZevCluster::eAdditive;
    if (mode.CompareNoCase("Total1") == 0)
        return ZevCluster::eTotalOne;
    return ZevCluster::eNormalize;
}

// The current field's numbers: the array value, or every plain value.
template <typename T, typename ReadArray, typename ReadValue>
std::vector<T> ZevDeformerReadNumbers(ZevFieldFile& file, Zev7ListForm form, ReadArray readArray, ReadValue readValue)
{
    std::vector<T> numbers;
    if (form == Zev7ListForm::eArrays) {
        int count = 0;
        const T* values = readArray(count);
        // A missing array leaves the vector empty, so callers see no numbers rather than an error.
        if (values && count > 0)
            numbers.assign(values, values + count);
    } else {
        // The lower bound of 0 matters because a negative count cast to size_t would ask for an
        // enormous vector.
        numbers.resize(size_t(std::max(0, file.FieldReadGetValueCount())));
        for (T& number : numbers)
            number = readValue();
    }
    return numbers;
}

std::vector<double> ZevDeformerReadDoubles(ZevFieldFile& file, Zev7ListForm form)
{
    // Only the lambda that fits the form is called, so the field is read either as one array or
    // value by value, not both.
    return ZevDeformerReadNumbers<double>(
        file, form, [&](int& count) { return file.FieldReadArrayDouble(count); },
        [&] { return file.FieldReadDouble(); });
}

double ZevDeformerShapeComponent(double value, bool recordForm)
{
    // In record form, magnitudes up to 1e-6 become exactly 0: 5e-7 is dropped and 2e-6 is kept.
    // This is the same tolerance Zev7FindChangedControlPoints uses when it is not exact.
    return recordForm && std::fabs(value) <= 1e-6 ? 0.0 : value;
}

// Three numbers must be readable at values. The fourth component is 0 in record form; otherwise it
// is the w given, with which callers keep the one already stored.
ZevVector4 ZevDeformerShapeVector(const double* values, double w, bool recordForm)
{
    return ZevVector4(ZevDeformerShapeComponent(values[0], recordForm), ZevDeformerShapeComponent(values[1], recordForm),
                      ZevDeformerShapeComponent(values[2], recordForm), recordForm ? 0.0 : w);
}

} // namespace

// ---- reading

void Zev7ReadDoubleList(ZevFieldFile& file, int n, double* target, Zev7ListForm form)
{
    // With nothing to fill, no value of the field is consumed.
    if (n <= 0 || !target)
        return;
    int count = 0;
    const double* values = nullptr;
    if (form == Zev7ListForm::eArrays)
        values = file.FieldReadArrayDouble(count);
    else
        count = file.FieldReadGetRemainingCount();
    // A null array counts as no values, whatever count says. With n = 4, a field of 2 numbers
    // fills two elements and zeroes the other two, while of 6 numbers only the first 4 are used.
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
    // Set before looking for the field, because Zev7WriteClusterFields writes no "Mode" for a
    // normalizing cluster.
    cluster.SetLinkMode(ZevCluster::eNormalize);
    if (file.FieldReadBegin("Mode")) {
        cluster.SetLinkMode(ZevDeformerLinkModeFromName(file.FieldReadString()));
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("UserData")) {
        // The id comes first and the data second, in the order Zev7WriteClusterFields puts them.
        const std::string id = file.FieldReadString();
        const std::string data = file.FieldReadString();
        cluster.SetUserData(id.c_str(), data.c_str());
        file.FieldReadEnd();
    }
}

void Zev7ReadClusterIndexFields(ZevFieldFile& file, ZevCluster& cluster, Zev7ListForm form)
{
    // The number of indices also decides how many weights are read. It stays 0 without an
    // "Indexes" field, and "Weights" is then not opened at all.
    int count = 0;
    if (file.FieldReadBegin("Indexes")) {
        if (form == Zev7ListForm::eArrays) {
            const int32_t* indices = file.FieldReadArrayInt(count);
            if (!indices)
                count = 0;
            // The count must be set before the index and weight pointers are fetched, since both
            // arrays are written through them for count elements.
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
        // A short weight list is padded: 3 indices with 2 weights leave the third point a weight
        // of 0.
        Zev7ReadDoubleList(file, count, cluster.GetControlPointWeights(), form);
        file.FieldReadEnd();
    }
}

void Zev7ReadClusterMatrixFields(ZevFieldFile& file, ZevCluster& cluster, Zev7ListForm form)
{
    // The stored transform is relative to the link, so both matrices must be read before the
    // cluster's transform can be set. With plain translations along one axis, a transform of 12
    // and a link of 10 are stored as 2 and 10, and the product gives 12 again.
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
            // This matrix is stored relative to the link as well and gets the same product.
            // Without the inner field the cluster's associate matrix is not touched.
            if (ZevDeformerReadNamedMatrix(file, "Transform", associate, form))
                cluster.SetTransformAssociateModelMatrix(ZevDeformerGeneralProduct(link, associate));
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    ZevAffineMatrix parent;
    // The parent matrix is stored as it is, without the link. It is set only when the field
    // exists, as the writer asks IsTransformParentSet before writing one.
    if (ZevDeformerReadNamedMatrix(file, "TransformParent", parent, form))
        cluster.SetTransformParentMatrix(parent);
}

void Zev7ReadLinkClusterField(ZevFieldFile& file, ZevCluster& cluster, Zev7ListForm form)
{
    // The link's name is the field's own value and has to be read before its block is entered.
    cluster.SetLinkName(ZevObject::StripPrefix(file.FieldReadString()).Buffer());
    // A field without a block gives the cluster its link name and nothing else.
    if (!file.FieldReadBlockBegin())
        return;
    Zev7ReadClusterModeAndUserData(file, cluster);
    // Indices and weights are plain values in both forms.
    Zev7ReadClusterIndexFields(file, cluster, Zev7ListForm::eValueLists);
    ZevAffineMatrix transform;
    ZevDeformerReadNamedMatrix(file, "Transform", transform, form);
    // The transform goes in as stored for now; it can be multiplied only once the link matrix is
    // known.
    cluster.SetTransformMatrix(transform);
    ZevAffineMatrix link;
    if (ZevDeformerReadNamedMatrix(file, "TransformLink", link, form))
        cluster.SetTransformLinkMatrix(link);
    // Both matrices are read back from the cluster, so that without a "TransformLink" field the
    // product uses the link matrix the cluster already has.
    ZevAffineMatrix storedTransform;
    ZevAffineMatrix storedLink;
    cluster.GetTransformMatrix(storedTransform);
    cluster.GetTransformLinkMatrix(storedLink);
    // Replaces the stored, link-relative transform set above with the full one.
    cluster.SetTransformMatrix(storedLink * storedTransform);
    if (file.FieldReadBegin("AssociateModel")) {
        cluster.SetAssociateModelName(ZevObject::StripPrefix(file.FieldReadString()).Buffer());
        if (file.FieldReadBlockBegin()) {
            ZevAffineMatrix associate;
            if (ZevDeformerReadNamedMatrix(file, "Transform", associate, form)) {
                cluster.SetTransformAssociateModelMatrix(associate);
                cluster.GetTransformAssociateModelMatrix(associate);
                // As with the transform, the stored value is first put into the cluster and read
                // back, then replaced by its product with the link matrix.
                cluster.SetTransformAssociateModelMatrix(storedLink * associate);
            }
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    ZevAffineMatrix parent;
    if (ZevDeformerReadNamedMatrix(file, "TransformParent", parent, form))
        cluster.SetTransformParentMatrix(parent);
    // Only the block ends here; Zev7ReadEmbeddedLinkFields closes the "Link" field around it.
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
            // The skin is made along with the first cluster, so a geometry without links gets no
            // empty skin. Later clusters join the same one.
            if (!skin && geometry.GetDeformerCount(ZevDeformer::eSkin) == 0) {
                skin = document ? ZevSkin::Create(document, "") : ZevSkin::Create(&manager, "");
                if (skin)
                    geometry.AddDeformer(skin);
            }
            if (skin)
                skin->AddCluster(cluster);
        }
        // Closed even when no cluster could be made, so that the next turn reaches the next "Link"
        // field.
        file.FieldReadEnd();
    }
}

void Zev7RepairCacheFileName(ZevStreamFieldFile& file, ZevCache& cache)
{
    ZevString relative;
    ZevString absolute;
    cache.GetCacheFileName(relative, absolute);
    // An absolute path that exists is left alone, and without a relative name there is nothing to
    // look for elsewhere.
    if (ZevFileUtils::Exist(absolute.Buffer()) || relative.IsEmpty())
        return;
    // The cache moved along with the file: look beside the file.
    ZevString folder = file.GetFullFilePath("");
    if (folder.IsEmpty() || ZevPathUtils::IsRelative(folder.Buffer()))
        folder = ZevPathUtils::GetFolderName(ZevPathUtils::GetFullPath(folder.Buffer()).Buffer());
    // With a folder of "/work" and a relative name of "caches/a.bin", the candidate is
    // "/work/caches/a.bin".
    const ZevString candidate = ZevPathUtils::Normalize((folder + "/" + relative).Buffer());
    // The names change only when the candidate exists; otherwise the cache keeps the path the file
    // gave.
    if (ZevFileUtils::Exist(candidate.Buffer()))
        cache.SetCacheFileName(relative.Buffer(), candidate.Buffer());
}

bool Zev7ReadShapeOffsetFields(ZevFieldFile& file, ZevShape& shape, bool recordForm, Zev7ListForm form)
{
    // The indices must come first because they size the rest: the shape holds one point and one
    // normal per listed index, not per point of the base. Indices 4 and 9 make a shape of two
    // points, and the first vertex triple belongs to point 4.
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
        // Only whole triples count, so 7 values make 2 points and the last value is ignored.
        const int points = int(values.size() / 3);
        // More points than indices would be written past the control point array, so the read
        // fails, after closing the field to keep begin and end paired. Fewer are accepted, and the
        // remaining points keep what they had.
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
        // The layer and its normal element are made only where the shape does not have them yet.
        if (shape.GetLayerCount() == 0)
            shape.CreateLayer();
        ZevLayer* layer = shape.GetLayer(0);
        ZevLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
        if (layer && !normals) {
            normals = ZevLayerElementNormal::Create(&shape, "");
            layer->SetNormals(normals);
        }
        if (normals) {
            // Normals follow the same order as the indices, one per shape point, so the element is
            // switched to direct values by control point.
            normals->SetMappingMode(ZevLayerElement::ByControlPoint);
            normals->SetReferenceMode(ZevLayerElement::Direct);
            auto& direct = normals->GetDirectArray();
            // Surplus normals are dropped, where surplus vertices fail the read: with room for 2
            // normals, 9 values store only the first 6.
            const int stored = std::min(int(values.size() / 3), direct.GetCount());
            for (int i = 0; i < stored; ++i)
                direct.SetAt(i, ZevDeformerShapeVector(values.data() + 3 * i, direct.GetAt(i)[3], recordForm));
        }
        file.FieldReadEnd();
    }
    return true;
}

bool Zev7ReadEmbeddedShapeFields(ZevFieldFile& file, ZevGeometry& geometry, ZevManager& manager, ZevDocument* document,
                                 const std::function<bool(ZevShape&)>& readInline)
{
    // The tag is a null pointer that carries just the type to create and is not dereferenced.
    // Objects are made in the document when there is one, else in the manager.
    const auto make = [&](auto* typeTag, const char* name) {
        using T = std::remove_pointer_t<decltype(typeTag)>;
        return document ? T::Create(document, name) : T::Create(&manager, name);
    };
    const int fields = file.FieldGetInstanceCount("Shape");
    if (fields <= 0)
        return true;
    ZevBlendShape* blendShape = make(static_cast<ZevBlendShape*>(nullptr), "");
    if (!blendShape)
        return false;
    geometry.AddDeformer(blendShape);
    ZevString blendShapeName;
    bool created = true;
    for (int i = 0; i < fields && created; ++i) {
        if (!file.FieldReadBegin("Shape"))
            break;
        const ZevString name = ZevObject::StripPrefix(file.FieldReadString());
        // The split is at the last dot: "Face.Smile" gives the blend shape "Face" and the channel
        // "Smile", while the shape keeps the whole name. Without a dot the channel takes the whole
        // name. Only the first field names the blend shape.
        const int dot = name.ReverseFind('.');
        const ZevString channelName = dot >= 0 ? name.Mid(size_t(dot) + 1) : name;
        if (i == 0 && dot >= 0)
            blendShapeName = name.Left(size_t(dot));
        ZevShape* shape = make(static_cast<ZevShape*>(nullptr), name.Buffer());
        if (!shape) {
            // Ends the loop and makes the result false; channels made by earlier turns stay.
            created = false;
            file.FieldReadEnd();
            break;
        }
        // Called while this "Shape" field is open, so the callback reads the fields of this
        // instance.
        readInline(*shape);
        ZevBlendShapeChannel* channel = make(static_cast<ZevBlendShapeChannel*>(nullptr), channelName.Buffer());
        if (channel) {
            blendShape->AddBlendShapeChannel(channel);
            // When the channel refuses the shape, both are destroyed, so no channel is left
            // without its target.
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
    // The blend shape was attached before any channel existed, so one that ended up with none is
    // taken away again.
    if (blendShape->GetBlendShapeChannelCount() == 0)
        blendShape->Destroy();
    return created;
}

Zev7WeightedMapRead Zev7ReadWeightedMapFields(ZevFieldFile& file, ZevGeometryWeightedMap& weightedMap)
{
    file.FieldReadNamedInt("PatchVersion", 100);
    const int sources = file.FieldReadNamedInt("SourceCount", 0);
    const int destinations = file.FieldReadNamedInt("DestinationCount", 0);
    // A missing count reads as 0 and ends here too, with the weighted map unchanged.
    if (sources < 1 || destinations < 1)
        return Zev7WeightedMapRead::eNoMapping;
    // Checked before the mapping is built, because its constructor is given these counts. 4194304
    // still passes, 4194305 does not.
    if (sources > kZevDeformerMaximumWeightedMapCount || destinations > kZevDeformerMaximumWeightedMapCount)
        return Zev7WeightedMapRead::eTooLarge;
    ZevWeightedMapping mapping(sources, destinations);
    // There may be fewer fields than sources, since the writer leaves out sources without pairs;
    // the first one missing ends the loop.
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
