// Geometry attributes in the old layout (control points, complemented
// polygon ends, layer-0 fields, further texture layers), with the
// materials, textures, skin links and shapes that belong to them.

#include "scene/formats/zev5/zev5_writer.h"
#include "scene/formats/zev5/zev5_writer_support.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/geometry/zev_patch.h"
#include "scene/geometry/zev_polygon_materials.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_geometry_converter.h"

#include <cctype>
#include <cstdint>
#include <vector>

namespace {

// Textures and materials reuse the same low bits, which works because their records live in two
// separate maps, mTextureChannels and mMaterialChannels. A value must be read back with the
// constants of the map it came from.
constexpr uintptr_t kZev5WriteTranslationFlag = 1;
constexpr uintptr_t kZev5WriteRotationFlag = 2;
constexpr uintptr_t kZev5WriteScalingFlag = 4;
constexpr uintptr_t kZev5WriteAmbientFlag = 1;
constexpr uintptr_t kZev5WriteDiffuseFlag = 2;
constexpr uintptr_t kZev5WriteSpecularFlag = 4;
constexpr uintptr_t kZev5WriteEmissiveFlag = 8;
// Set in every record, so a record without animated channels is not null.
constexpr uintptr_t kZev5WriteRecordFlag = 0x100;

bool Zev5WriteVectorAnimated(ZevObject& object, const char* name)
{
    return Zev5WriteChannelAnimated(object.FindProperty(name));
}

// Read access to a layer element array's values for the length of a
// scope; the values stay valid until it ends.
template <typename T>
class Zev5WriteArrayView {
public:
    // Takes the read lock at construction and holds it until the view is destroyed, so callers put
    // a view in its own block when the lock should end early. The array passed in must outlive the
    // view.
    explicit Zev5WriteArrayView(ZevLayerElementArrayTemplate<T>& array) : mArray(array)
    {
        mCount = array.GetCount();
        // An empty array is not locked at all, so there is nothing to release for it later.
        mValues = mCount > 0 ? array.GetLocked(ZevLayerElementArray::LockRead) : nullptr;
        // A lock that yields no values is turned into a count of zero. A loop bounded by Count()
        // then never touches the null pointer.
        if (!mValues)
            mCount = 0;
    }
    // Releases the lock only if one was obtained; mValues is null for an empty array and for a
    // failed lock.
    ~Zev5WriteArrayView()
    {
        if (mValues)
            mArray.Release(&mValues);
    }
    // Copying is ruled out because two views holding the same pointer would each release the one
    // lock.
    Zev5WriteArrayView(const Zev5WriteArrayView&) = delete;
    Zev5WriteArrayView& operator=(const Zev5WriteArrayView&) = delete;
    int Count() const { return mCount; }
    // There is no range check here. The index must lie in 0 to Count() - 1, and an empty view has
    // no valid index.
    const T& operator[](int index) const { return mValues[index]; }

private:
    ZevLayerElementArrayTemplate<T>& mArray;
    // Null means nothing is locked; both the count and the destructor depend on that.
    T* mValues = nullptr;
    int mCount = 0;
};

// Writes the field even when the array is empty, so the file then holds the name with no values.
// The address of the first value is taken only after the count is known to be above zero.
void Zev5WriteIntArrayField(ZevStreamFieldFile& file, const char* name, ZevLayerElementArrayTemplate<int>& array)
{
    Zev5WriteArrayView<int> values(array);
    file.FieldWriteBegin(name);
    if (values.Count() > 0)
        Zev5WriteIntValues(file, values.Count(), &values[0]);
    file.FieldWriteEnd();
}

// Carries a direction through the pivot by moving its tip and the origin as points and
// subtracting, which cancels the pivot's translation. With a pivot that only moves by (5, 0, 0),
// the direction (0, 1, 0) gives (5, 1, 0) minus (5, 0, 0), which is (0, 1, 0) again. The result is
// not normalized, so a scaling pivot changes its length.
ZevVector4 Zev5WriteDirection(const ZevAffineMatrix& pivot, const ZevVector4& direction)
{
    const ZevVector4 moved = pivot.TransformPoint(ZevVector4(direction[0], direction[1], direction[2], 1.0));
    const ZevVector4 origin = pivot.TransformPoint(ZevVector4(0.0, 0.0, 0.0, 1.0));
    return ZevVector4(moved[0] - origin[0], moved[1] - origin[1], moved[2] - origin[2], 0.0);
}

// The normals the legacy "Normals" field holds: one per control point or
// one per polygon corner, read back by their count. Direct arrays of those
// two mappings go as they are; any other layout (through an index, by
// polygon, one for all) as each control point or corner sees it, a zero
// normal where it sees none, so the count still places them.
std::vector<ZevVector4> Zev5WrittenNormals(ZevMesh& mesh, ZevLayerElementNormal& normals)
{
    const int mapping = normals.GetMappingMode();
    // This view covers the whole function, since all branches but the last read the direct values
    // through it.
    Zev5WriteArrayView<ZevVector4> direct(normals.GetDirectArray());
    std::vector<ZevVector4> written;
    // These two layouts already have one value per point or per corner in file order, so they are
    // copied without looking at the mesh.
    if (normals.GetReferenceMode() == ZevLayerElement::Direct &&
        (mapping == ZevLayerElement::ByControlPoint || mapping == ZevLayerElement::ByPolygonVertex)) {
        written.reserve(static_cast<size_t>(direct.Count()));
        for (int i = 0; i < direct.Count(); ++i)
            written.push_back(direct[i]);
        return written;
    }
    // Only a by-control-point element that goes through an index gets here, as the direct one
    // returned above.
    if (mapping == ZevLayerElement::ByControlPoint) {
        Zev5WriteArrayView<int> index(normals.GetIndexArray());
        const int pointCount = mesh.GetControlPointsCount();
        // Filling with zero normals first fixes the length at the point count, whatever the index
        // array holds. With 4 points, indices {2, -1, 0} and 3 direct values, the result is
        // direct[2], zero, direct[0], zero.
        written.assign(static_cast<size_t>(pointCount), ZevVector4(0.0, 0.0, 0.0, 0.0));
        for (int i = 0; i < pointCount && i < index.Count(); ++i)
            if (index[i] >= 0 && index[i] < direct.Count())
                written[static_cast<size_t>(i)] = direct[index[i]];
        return written;
    }
    if (mapping == ZevLayerElement::AllSame) {
        Zev5WriteArrayView<int> index(normals.GetIndexArray());
        // One normal for the whole mesh is entry 0 of a direct array, or the entry named by the
        // first index. An empty index array gives -1, which the next line turns into a zero
        // normal.
        const int at = normals.GetReferenceMode() == ZevLayerElement::Direct ? 0 : index.Count() > 0 ? index[0] : -1;
        const ZevVector4 normal = at >= 0 && at < direct.Count() ? direct[at] : ZevVector4(0.0, 0.0, 0.0, 0.0);
        // The single normal is repeated for each polygon corner, so the field's length marks it as
        // a per-corner list.
        written.assign(static_cast<size_t>(mesh.GetPolygonVertexCount()), normal);
        return written;
    }
    // What remains, such as by-polygon or indexed per-corner normals, is resolved corner by corner
    // through the mesh's own lookup, in polygon order.
    written.reserve(static_cast<size_t>(mesh.GetPolygonVertexCount()));
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        for (int k = 0; k < mesh.GetPolygonSize(p); ++k) {
            // Declared inside the loop so it starts at zero for each corner; a lookup that sets
            // nothing then leaves a zero normal and not the previous corner's.
            ZevVector4 normal(0.0, 0.0, 0.0, 0.0);
            mesh.GetPolygonVertexNormal(p, k, normal);
            written.push_back(normal);
        }
    }
    return written;
}

void Zev5WriteMatrixField(ZevStreamFieldFile& file, const char* name, const ZevAffineMatrix& matrix)
{
    // The sixteen values are laid out row after row, so row 1, column 2 lands at position 6.
    double values[16];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            values[row * 4 + column] = matrix.Get(row, column);
    file.FieldWriteNamedDoubleValues(name, 16, values);
}

// The effective mapping of a texture layer's UV element: what the file can
// hold, without touching the scene's element.
int Zev5WriteUsableUVMapping(ZevLayerElementUV& uvs, ZevGeometry& geometry, bool isMesh, int polygonVertexCount)
{
    int mapping = uvs.GetMappingMode();
    const int reference = uvs.GetReferenceMode();
    // Relies on the order of the mapping enumeration, in which modes above ByPolygonVertex are
    // ones this layout cannot hold. A reference mode other than direct or index-to-direct is
    // refused as well, because the count below would have no array to come from.
    if (mapping > ZevLayerElement::ByPolygonVertex ||
        (reference != ZevLayerElement::Direct && reference != ZevLayerElement::IndexToDirect))
        return ZevLayerElement::None;
    // The array that is addressed per point or per corner decides the count: the index array when
    // there is one, otherwise the direct array.
    const int entries = reference == ZevLayerElement::Direct ? uvs.GetDirectArray().GetCount()
                                                             : uvs.GetIndexArray().GetCount();
    // A per-point mapping is usable only with exactly one entry per control point. For a cube with
    // 8 points, 8 entries keep the mapping and 24 turn it into None.
    if (mapping == ZevLayerElement::ByControlPoint && entries != geometry.GetControlPointsCount())
        mapping = ZevLayerElement::None;
    // Corners exist only on a mesh, and there must be one entry for each. The same cube has 24
    // corners in its 6 quads, so 24 entries pass here and 8 do not.
    if (mapping == ZevLayerElement::ByPolygonVertex && (!isMesh || entries != polygonVertexCount))
        mapping = ZevLayerElement::None;
    return mapping;
}

} // namespace

// Walks the tree children first, then builds the node's old-style shape channels once per
// animation stack, addressed by the stack's name. ReleaseLegacyShapeChannels undoes this with the
// same names, so stacks must not be added, removed or renamed between the two calls.
void Zev5SceneWriter::PrepareLegacyShapeChannels(ZevNode& node)
{
    for (int i = 0; i < node.GetChildCount(); ++i)
        PrepareLegacyShapeChannels(*node.GetChild(i));
    ZevGeometry* geometry = node.GetGeometry();
    ZevObject* scene = node.GetScene();
    // Nodes without geometry, or not in a scene, are passed over, but only after their children
    // were handled.
    if (!geometry || !scene)
        return;
    // Starting from a cleared set means the channels come from the stacks found now and from
    // nothing built earlier.
    geometry->ClearLegacyShapeChannels();
    for (int i = 0; i < scene->GetSrcObjectCount<ZevAnimStack>(); ++i)
        geometry->BuildLegacyShapeChannels(scene->GetSrcObject<ZevAnimStack>(i)->GetName());
}

// Mirrors PrepareLegacyShapeChannels over the same tree and must see the same geometry and stacks
// to undo all of its work.
void Zev5SceneWriter::ReleaseLegacyShapeChannels(ZevNode& node)
{
    for (int i = 0; i < node.GetChildCount(); ++i)
        ReleaseLegacyShapeChannels(*node.GetChild(i));
    ZevGeometry* geometry = node.GetGeometry();
    ZevObject* scene = node.GetScene();
    if (!geometry || !scene)
        return;
    // Each stack's channels are released by name before the set as a whole is cleared.
    for (int i = 0; i < scene->GetSrcObjectCount<ZevAnimStack>(); ++i)
        geometry->ReleaseLegacyShapeChannels(scene->GetSrcObject<ZevAnimStack>(i)->GetName());
    geometry->ClearLegacyShapeChannels();
}

// Records, before the objects are written, which properties of each scene texture and material are
// animated. WriteTexture and WriteMaterial look their object up by address and turn the bits into
// lists of names, so this has to run ahead of them for those lists to appear.
void Zev5SceneWriter::CollectAnimatedChannels(ZevScene& scene)
{
    for (int i = 0; i < scene.GetTextureCount(); ++i) {
        ZevTexture* texture = scene.GetTexture(i);
        uintptr_t flags = kZev5WriteRecordFlag;
        if (Zev5WriteVectorAnimated(*texture, "Translation"))
            flags |= kZev5WriteTranslationFlag;
        if (Zev5WriteVectorAnimated(*texture, "Rotation"))
            flags |= kZev5WriteRotationFlag;
        if (Zev5WriteVectorAnimated(*texture, "Scaling"))
            flags |= kZev5WriteScalingFlag;
        // The flag bits themselves are stored in place of a pointer, so nothing is allocated and
        // the value must never be dereferenced. A texture with animated Translation and Scaling is
        // stored as 0x100 + 1 + 4, or 0x105.
        mTextureChannels.Add(texture, reinterpret_cast<void*>(flags));
    }
    for (int i = 0; i < scene.GetMaterialCount(); ++i) {
        ZevSurfaceMaterial* material = scene.GetMaterial(i);
        uintptr_t flags = kZev5WriteRecordFlag;
        if (Zev5WriteVectorAnimated(*material, "Ambient"))
            flags |= kZev5WriteAmbientFlag;
        if (Zev5WriteVectorAnimated(*material, "Diffuse"))
            flags |= kZev5WriteDiffuseFlag;
        if (Zev5WriteVectorAnimated(*material, "Specular"))
            flags |= kZev5WriteSpecularFlag;
        if (Zev5WriteVectorAnimated(*material, "Emissive"))
            flags |= kZev5WriteEmissiveFlag;
        // Stored the same way as for textures but with the material bits: animated Diffuse and
        // Emissive give 0x100 + 2 + 8, or 0x10A.
        mMaterialChannels.Add(material, reinterpret_cast<void*>(flags));
    }
}

// Dropping the entries is enough, because their values are flags and own nothing. The keys are
// object addresses, so records kept after a scene is gone could be matched by a new object at the
// same address.
void Zev5SceneWriter::ReleaseAnimatedChannels()
{
    mTextureChannels.Clear();
    mMaterialChannels.Clear();
}

// Writes what belongs to the geometry in a fixed order: materials, textures, skin links, shapes,
// then the texture layers. The mesh, NURBS and patch writers all call it ahead of their own point
// data.
void Zev5SceneWriter::WriteGeometryContents(ZevGeometry& geometry)
{
    // Materials hang on the node, not on the geometry, and the first node that uses the geometry
    // supplies them. Without a node the remaining parts are still written.
    ZevNode* node = geometry.GetNode(0);
    if (node) {
        // Node order matters here, since the mesh's Materials field refers to materials by their
        // position on the node.
        for (int i = 0; i < node->GetMaterialCount(); ++i) {
            if (ZevSurfaceMaterial* material = node->GetMaterial(i))
                WriteMaterial(*material);
        }
    }
    // Textures are gathered from the diffuse element of each layer, not just layer 0, in the order
    // of the element's direct array.
    for (int l = 0; l < geometry.GetLayerCount(); ++l) {
        ZevLayerElementTexture* textures = geometry.GetLayer(l)->GetTextures(ZevLayerElement::TextureDiffuse);
        if (!textures)
            continue;
        ZevLayerElementArrayTemplate<void*>& direct = textures->GetDirectArray();
        for (int t = 0; t < direct.GetCount(); ++t) {
            // The direct array holds untyped pointers, which is why each entry is cast and checked
            // for null.
            if (ZevTexture* texture = static_cast<ZevTexture*>(direct.GetAt(t)))
                WriteTexture(*texture);
        }
    }
    if (geometry.GetDeformerCount(ZevDeformer::eSkin) > 0) {
        // Only the first skin is written; clusters of further skins on the same geometry do not
        // reach the file.
        ZevSkin* skin = static_cast<ZevSkin*>(geometry.GetDeformer(0, ZevDeformer::eSkin));
        for (int c = 0; skin && c < skin->GetClusterCount(); ++c) {
            if (ZevCluster* cluster = skin->GetCluster(c))
                WriteLink(*cluster);
        }
    }
    if (geometry.GetDeformerCount(ZevDeformer::eBlendShape) > 0) {
        // As with skins, only the first blend shape is used.
        ZevBlendShape* blendShape = static_cast<ZevBlendShape*>(geometry.GetDeformer(0, ZevDeformer::eBlendShape));
        for (int c = 0; blendShape && c < blendShape->GetBlendShapeChannelCount(); ++c) {
            ZevBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(c);
            // One shape per channel is written, namely its first target. Channels without a
            // target, and further targets of a channel, are left out.
            ZevShape* shape = channel && channel->GetTargetShapeCount() > 0 ? channel->GetTargetShape(0) : nullptr;
            if (shape)
                WriteShape(*shape, shape->GetName(), geometry);
        }
    }
    WriteGeometryLayers(geometry);
}

// Writes a mesh in the order contents, points, normals, materials, texture ids, polygons, UVs and
// vertex colors. Apart from the points, the per-element data comes from layer 0; further texture
// layers were already written through WriteGeometryContents.
void Zev5SceneWriter::WriteMesh(ZevMesh& mesh)
{
    const int pointCount = mesh.GetControlPointsCount();
    // A mesh without points writes nothing at all, not even its materials, links or shapes.
    if (pointCount == 0)
        return;
    ZevStreamFieldFile& file = *mFieldFile;
    WriteGeometryContents(mesh);
    file.FieldWriteNamedInt("GeometryVersion", 123);

    const ZevAffineMatrix pivot = mesh.GetPivot();
    // The zero tolerance means that only an exact identity skips the transform; a pivot that is
    // off by the slightest amount is still applied.
    const bool identity = pivot.IsIdentity(0.0);
    const ZevVector4* points = mesh.GetControlPoints();
    {
        // The pivot is baked into the points, three values each, since no separate pivot is
        // written here. With 4 points the field holds 12 values; the fourth component of a point
        // is dropped.
        std::vector<double> values(static_cast<size_t>(pointCount) * 3);
        for (int i = 0; i < pointCount; ++i) {
            const ZevVector4 point = identity ? points[i] : pivot.TransformPoint(points[i]);
            values[static_cast<size_t>(i) * 3] = point[0];
            values[static_cast<size_t>(i) * 3 + 1] = point[1];
            values[static_cast<size_t>(i) * 3 + 2] = point[2];
        }
        file.FieldWriteBegin("Vertices");
        Zev5WriteDoubleValues(file, pointCount * 3, values.data());
        file.FieldWriteEnd();
    }

    // A mesh may have no layers, so each use of layer 0 below checks for null first.
    ZevLayer* layer0 = mesh.GetLayer(0);
    if (ZevLayerElementNormal* normals = layer0 ? layer0->GetNormals() : nullptr) {
        const std::vector<ZevVector4> written = Zev5WrittenNormals(mesh, *normals);
        std::vector<double> values(written.size() * 3);
        for (size_t i = 0; i < written.size(); ++i) {
            // Normals go through the direction helper and not through TransformPoint alone, as the
            // pivot's translation would otherwise be added to them.
            const ZevVector4 normal = identity ? written[i] : Zev5WriteDirection(pivot, written[i]);
            for (size_t c = 0; c < 3; ++c)
                values[i * 3 + c] = normal[static_cast<int>(c)];
        }
        file.FieldWriteBegin("Normals");
        Zev5WriteDoubleValues(file, static_cast<int>(values.size()), values.data());
        file.FieldWriteEnd();
    }

    // Materials: one value per control point, per polygon, or one.
    {
        // Also runs without a material element, in which case the mapping is None and the defaults
        // below, AllSame with one value, are what is written.
        ZevLayerElementMaterial* materials = layer0 ? layer0->GetMaterials() : nullptr;
        const int mapping = materials ? materials->GetMappingMode() : ZevLayerElement::None;
        const char* assignation = "AllSame";
        int count = 1;
        if (mapping == ZevLayerElement::ByControlPoint) {
            assignation = "ByVertice";
            count = pointCount;
        } else if (mapping == ZevLayerElement::ByPolygon) {
            assignation = "ByPolygon";
            count = mesh.GetPolygonCount();
        }
        file.FieldWriteNamedString("MaterialAssignation", assignation);
        ZevNode* node = mesh.GetNode(0);
        const int materialCount = node ? node->GetMaterialCount() : 0;
        // The values stay zero when the node has no materials, so the field still holds as many
        // entries as its assignation calls for.
        std::vector<int> values(static_cast<size_t>(count), 0);
        if (materialCount > 0) {
            // Without an element, or with direct references, there are no indices to use and all
            // entries name the node's last material. With 3 materials that is number 2.
            const bool direct = !materials || materials->GetReferenceMode() == ZevLayerElement::Direct;
            if (direct) {
                std::fill(values.begin(), values.end(), materialCount - 1);
            } else {
                // Files number materials as the node holds them; the
                // element's own array may be in another order.
                const ZevPolygonMaterials numbers(materials, *node);
                // If the element's order already agrees with the node's, index values are written
                // unchanged; otherwise each one is translated to the node's number. The answer is
                // the same for all entries, so it is asked once before the loop.
                const bool kept = numbers.KeepsNodeNumbers();
                Zev5WriteArrayView<int> indices(materials->GetIndexArray());
                // An element that refers through an index but holds none is treated like the
                // direct case and gets the last material.
                if (indices.Count() == 0)
                    std::fill(values.begin(), values.end(), materialCount - 1);
                // Bounded by both lengths: surplus indices are ignored, and entries that a short
                // index array does not reach keep the value 0.
                for (int i = 0; i < count && i < indices.Count(); ++i)
                    values[static_cast<size_t>(i)] = kept ? indices[i] : numbers.OfIndexValue(indices[i]);
            }
        }
        file.FieldWriteBegin("Materials");
        Zev5WriteIntValues(file, count, values.data());
        file.FieldWriteEnd();
    }

    if (ZevLayerElementTexture* textures = layer0 ? layer0->GetTextures(ZevLayerElement::TextureDiffuse) : nullptr) {
        // Only by-polygon textures need an id list. One texture for the whole mesh is marked
        // ByModel with no ids, and other mappings write neither field.
        if (textures->GetMappingMode() == ZevLayerElement::ByPolygon) {
            file.FieldWriteNamedString("TextureMode", "ByPolygon");
            Zev5WriteIntArrayField(file, "TextureId", textures->GetIndexArray());
        } else if (textures->GetMappingMode() == ZevLayerElement::AllSame) {
            file.FieldWriteNamedString("TextureMode", "ByModel");
        }
    }

    const int polygonCount = mesh.GetPolygonCount();
    const int vertexCount = mesh.GetPolygonVertexCount();
    if (polygonCount > 0) {
        // The vertex list is copied because the ends of polygons are marked in it; the mesh's own
        // array must stay as it is.
        std::vector<int> indices(mesh.GetPolygonVertices(), mesh.GetPolygonVertices() + vertexCount);
        bool oneGroup = true;
        const int firstGroup = mesh.GetPolygonGroup(0);
        for (int p = 0; p < polygonCount; ++p) {
            const int start = mesh.GetPolygonVertexIndex(p);
            const int size = mesh.GetPolygonSize(p);
            // The last index of each polygon is stored as its bitwise complement, so a reader
            // finds the end by the negative sign. Triangles {0, 1, 2} and {2, 1, 3} become 0, 1,
            // -3, 2, 1, -4. Plain negation would not do, as index 0 has no negative, while ~0 is
            // -1. Empty polygons and ranges outside the list are skipped.
            if (size > 0 && start >= 0 && start + size <= vertexCount)
                indices[static_cast<size_t>(start + size - 1)] = ~indices[static_cast<size_t>(start + size - 1)];
            // Compared with the first polygon's group, so one differing polygon is enough to make
            // the group field necessary.
            if (mesh.GetPolygonGroup(p) != firstGroup)
                oneGroup = false;
        }
        file.FieldWriteBegin("PolygonVertexIndex");
        Zev5WriteIntValues(file, vertexCount, indices.data());
        file.FieldWriteEnd();
        // When all polygons share one group the field is omitted, whatever the group's number is.
        if (!oneGroup) {
            std::vector<int> groups(static_cast<size_t>(polygonCount));
            for (int p = 0; p < polygonCount; ++p)
                groups[static_cast<size_t>(p)] = mesh.GetPolygonGroup(p);
            file.FieldWriteBegin("PolygonGroup");
            Zev5WriteIntValues(file, polygonCount, groups.data());
            file.FieldWriteEnd();
        }
    }

    // The block is written for meshes without UVs too, and then holds just its version and
    // NoMappingInformation.
    file.FieldWriteBegin("GeometryUVInfo");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 240);
    ZevLayerElementUV* uvs = layer0 ? layer0->GetUVs(ZevLayerElement::TextureDiffuse) : nullptr;
    const int uvMapping = uvs ? uvs->GetMappingMode() : ZevLayerElement::None;
    if (uvs && (uvMapping == ZevLayerElement::ByControlPoint || uvMapping == ZevLayerElement::ByPolygonVertex)) {
        // The UV block says ByPolygon for values per polygon corner, while the vertex color block
        // further down says ByPolygonVertex for the same mapping. The two spellings belong to
        // their fields and are not interchangeable.
        file.FieldWriteNamedString("MappingInformationType",
                                   uvMapping == ZevLayerElement::ByControlPoint ? "ByVertice" : "ByPolygon");
        {
            // The enclosing braces end the read lock on the direct array before the index array is
            // opened.
            Zev5WriteArrayView<ZevVector2> direct(uvs->GetDirectArray());
            std::vector<double> values(static_cast<size_t>(direct.Count()) * 2);
            for (int i = 0; i < direct.Count(); ++i) {
                values[static_cast<size_t>(i) * 2] = direct[i][0];
                values[static_cast<size_t>(i) * 2 + 1] = direct[i][1];
            }
            file.FieldWriteBegin("TextureUV");
            Zev5WriteDoubleValues(file, static_cast<int>(values.size()), values.data());
            file.FieldWriteEnd();
        }
        // Indices are written for the per-corner mapping alone. A per-point mapping puts out only
        // its direct UV values.
        if (uvMapping == ZevLayerElement::ByPolygonVertex && uvs->GetIndexArray().GetCount() > 0)
            Zev5WriteIntArrayField(file, "TextureUVVerticeIndex", uvs->GetIndexArray());
    } else {
        file.FieldWriteNamedString("MappingInformationType", "NoMappingInformation");
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();

    ZevLayerElementVertexColor* colors = layer0 ? layer0->GetVertexColors() : nullptr;
    if (colors) {
        const int mapping = colors->GetMappingMode();
        const int reference = colors->GetReferenceMode();
        // The number of entries the mapping calls for, or -1 for a mapping that the color block
        // cannot express.
        const int wanted = mapping == ZevLayerElement::ByControlPoint    ? pointCount
                           : mapping == ZevLayerElement::ByPolygonVertex ? vertexCount
                                                                         : -1;
        // Uses -2 for an unsupported reference mode, a different value from the -1 above, so that
        // two unsupported settings can never compare as equal.
        const int entries = reference == ZevLayerElement::Direct          ? colors->GetDirectArray().GetCount()
                            : reference == ZevLayerElement::IndexToDirect ? colors->GetIndexArray().GetCount()
                                                                          : -2;
        // Colors are written only if there is exactly one entry per point or per corner; otherwise
        // the whole block is left out. Two triangles over 4 points need 4 entries by control point
        // or 6 by polygon corner.
        if (wanted >= 0 && entries == wanted) {
            file.FieldWriteBegin("VertexColorInfo");
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedInt("Version", 100);
            file.FieldWriteNamedString("MappingInformationType",
                                       mapping == ZevLayerElement::ByControlPoint ? "ByVertice" : "ByPolygonVertex");
            {
                Zev5WriteArrayView<ZevColor> direct(colors->GetDirectArray());
                // Each color takes four consecutive values, so color 2 starts at position 8.
                std::vector<double> values(static_cast<size_t>(direct.Count()) * 4);
                for (int i = 0; i < direct.Count(); ++i) {
                    const ZevColor& color = direct[i];
                    double* out = &values[static_cast<size_t>(i) * 4];
                    for (int c = 0; c < 4; ++c)
                        out[c] = color[c];
                }
                file.FieldWriteBegin("Colors");
                Zev5WriteDoubleValues(file, static_cast<int>(values.size()), values.data());
                file.FieldWriteEnd();
            }
            // The color values above are the direct array as it stands, so an indexed element
            // needs its index list as well to place them.
            if (reference == ZevLayerElement::IndexToDirect)
                Zev5WriteIntArrayField(file, "ColorIndex", colors->GetIndexArray());
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        }
    }
}

// Writes one GeometryLayer block per layer that has diffuse textures. For a mesh the first such
// layer is passed over, as WriteMesh has texture and UV fields of its own; a NURBS or patch has
// none and starts with its first.
void Zev5SceneWriter::WriteGeometryLayers(ZevGeometry& geometry)
{
    std::vector<int> textureLayers;
    for (int l = 0; l < geometry.GetLayerCount(); ++l) {
        if (geometry.GetLayer(l)->GetTextures(ZevLayerElement::TextureDiffuse))
            textureLayers.push_back(l);
    }
    const bool isMesh = geometry.GetAttributeType() == ZevNodeAttribute::eMesh;
    const size_t first = isMesh ? 1 : 0;
    ZevStreamFieldFile& file = *mFieldFile;
    for (size_t i = first; i < textureLayers.size(); ++i) {
        file.FieldWriteBegin("GeometryLayer");
        file.FieldWriteBlockBegin();
        // This number counts the blocks written and is not the layer's number in the scene. A mesh
        // with textures on layers 0, 2 and 3 writes layer 2 as index 0 and layer 3 as index 1; for
        // a patch the three would be 0, 1 and 2.
        file.FieldWriteNamedInt("LayerIndex", static_cast<int>(i - first));
        WriteLayerTextureInfo(geometry, textureLayers[i], isMesh);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

// Writes the texture ids and UVs of one layer inside the block its caller has opened. The layer
// must have diffuse textures, which the caller ensures by its choice of layers. If the element
// does not fit the format it returns before writing, leaving the caller's block with just the
// LayerIndex.
void Zev5SceneWriter::WriteLayerTextureInfo(ZevGeometry& geometry, int layerIndex, bool isMesh)
{
    ZevStreamFieldFile& file = *mFieldFile;
    ZevLayer* layer = geometry.GetLayer(layerIndex);
    ZevLayerElementTexture* textures = layer->GetTextures(ZevLayerElement::TextureDiffuse);
    // The cast is made only when the caller found the attribute type to be a mesh; for other
    // geometry the pointer is null and the polygon cases are closed off.
    ZevMesh* mesh = isMesh ? static_cast<ZevMesh*>(&geometry) : nullptr;
    const int mapping = textures->GetMappingMode();
    const int indexCount = textures->GetIndexArray().GetCount();
    // By-polygon ids need polygons, so that mapping is accepted for a mesh alone.
    const bool mappingOk = mapping == ZevLayerElement::None || mapping == ZevLayerElement::AllSame ||
                           (mesh && mapping == ZevLayerElement::ByPolygon);
    if (!mappingOk || textures->GetReferenceMode() != ZevLayerElement::IndexToDirect)
        return;
    // One texture for the whole object may have at most one id; a longer list contradicts the
    // mapping.
    if (mapping == ZevLayerElement::AllSame && indexCount > 1)
        return;
    // The mesh pointer cannot be null here, because by-polygon mapping without a mesh was refused
    // above.
    if (mapping == ZevLayerElement::ByPolygon && indexCount != mesh->GetPolygonCount())
        return;

    file.FieldWriteBegin("LayerTextureInfo");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("TextureBlendMode", textures->GetBlendMode());
    file.FieldWriteNamedInt("TextureMode", mapping == ZevLayerElement::None ? 0 : mapping == ZevLayerElement::ByPolygon ? 6 : 2);
    file.FieldWriteNamedInt("TextureIdCount", indexCount);
    {
        const int directCount = textures->GetDirectArray().GetCount();
        Zev5WriteArrayView<int> indices(textures->GetIndexArray());
        std::vector<int> values(static_cast<size_t>(indices.Count()));
        // An index past the end of the direct array is replaced by 0. With 2 textures, the ids {0,
        // 1, 5} are written as {0, 1, 0}, so the list keeps its length.
        for (int i = 0; i < indices.Count(); ++i)
            values[static_cast<size_t>(i)] = indices[i] < directCount ? indices[i] : 0;
        file.FieldWriteBegin("TextureId");
        if (!values.empty())
            Zev5WriteIntValues(file, static_cast<int>(values.size()), values.data());
        file.FieldWriteEnd();
    }
    if (ZevLayerElementUV* uvs = layer->GetUVs(ZevLayerElement::TextureDiffuse)) {
        // A NURBS or patch passes a corner count of 0, which is harmless because per-corner UVs
        // are refused for it anyway.
        const int uvMapping =
            Zev5WriteUsableUVMapping(*uvs, geometry, isMesh, mesh ? mesh->GetPolygonVertexCount() : 0);
        const bool indexed = uvs->GetReferenceMode() == ZevLayerElement::IndexToDirect;
        // Each usable mapping has two codes, one direct and one indexed: 3 and 4 by control point,
        // 7 and 8 by polygon corner. Any other mapping keeps 0, and then no UV values follow.
        int mode = 0;
        if (uvMapping == ZevLayerElement::ByControlPoint)
            mode = indexed ? 4 : 3;
        else if (uvMapping == ZevLayerElement::ByPolygonVertex)
            mode = indexed ? 8 : 7;
        file.FieldWriteNamedInt("UVMode", mode);
        if (mode != 0) {
            Zev5WriteArrayView<ZevVector2> direct(uvs->GetDirectArray());
            // The count is in UV pairs, while the UV field holds two numbers for each, so 10 pairs
            // mean 20 values.
            file.FieldWriteNamedInt("UVCount", direct.Count());
            std::vector<double> values(static_cast<size_t>(direct.Count()) * 2);
            for (int i = 0; i < direct.Count(); ++i) {
                values[static_cast<size_t>(i) * 2] = direct[i][0];
                values[static_cast<size_t>(i) * 2 + 1] = direct[i][1];
            }
            file.FieldWriteBegin("UV");
            if (!values.empty())
                Zev5WriteDoubleValues(file, static_cast<int>(values.size()), values.data());
            file.FieldWriteEnd();
            // Direct UVs are placed by their position, so the id count and id list appear only for
            // indexed ones.
            if (indexed) {
                Zev5WriteArrayView<int> indices(uvs->GetIndexArray());
                file.FieldWriteNamedInt("UVIdCount", indices.Count());
                std::vector<int> ids(static_cast<size_t>(indices.Count()));
                // Ids past the last UV become 0, the same treatment the texture ids get.
                for (int i = 0; i < indices.Count(); ++i)
                    ids[static_cast<size_t>(i)] = indices[i] < direct.Count() ? indices[i] : 0;
                file.FieldWriteBegin("UVId");
                if (!ids.empty())
                    Zev5WriteIntValues(file, static_cast<int>(ids.size()), ids.data());
                file.FieldWriteEnd();
            }
        }
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Writes a NURBS surface, first applying any pending UV or link flip to a temporary copy so that
// the scene's surface stays unchanged. All surface data is read from whichever of the two is being
// written.
void Zev5SceneWriter::WriteNurbs(ZevNurbs& nurbs)
{
    ZevNurbs* written = &nurbs;
    ZevNurbs* copy = nullptr;
    if (nurbs.GetApplyFlipUV() || nurbs.GetApplyFlipLinks()) {
        ZevGeometryConverter converter(static_cast<ZevManager*>(nurbs.GetZevManager()));
        copy = converter.FlipNurbs(&nurbs, nurbs.GetApplyFlipUV(), nurbs.GetApplyFlipLinks());
        // If the converter returns no copy, the surface is written as it stands, without the flip.
        if (copy)
            written = copy;
    }
    const int pointCount = written->GetControlPointsCount();
    // An empty surface writes nothing, but control still runs on to the end so that a flipped copy
    // is destroyed.
    if (pointCount > 0) {
        ZevStreamFieldFile& file = *mFieldFile;
        file.FieldWriteNamedString("Type", "Nurb");
        WriteGeometryContents(*written);
        file.FieldWriteNamedInt("NurbVersion", 100);
        // The U and V steps are stored twice in this format: here beside the surface mode, and
        // again in the Step field.
        const int display[3] = {written->GetSurfaceMode(), written->GetUStep(), written->GetVStep()};
        file.FieldWriteBegin("SurfaceDisplay");
        Zev5WriteIntValues(file, 3, display);
        file.FieldWriteEnd();
        auto writePair = [&file](const char* name, int a, int b) {
            file.FieldWriteBegin(name);
            file.FieldWriteInt(a);
            file.FieldWriteInt(b);
            file.FieldWriteEnd();
        };
        writePair("NurbOrder", written->GetUOrder(), written->GetVOrder());
        writePair("Dimensions", written->GetUCount(), written->GetVCount());
        writePair("Step", written->GetUStep(), written->GetVStep());
        // Form 0 is periodic and 1 is closed; any other value is written as Open.
        auto formName = [](int form) { return form == 0 ? "Periodic" : form == 1 ? "Closed" : "Open"; };
        file.FieldWriteBegin("Form");
        file.FieldWriteString(formName(static_cast<int>(written->GetNurbsUType())));
        file.FieldWriteString(formName(static_cast<int>(written->GetNurbsVType())));
        file.FieldWriteEnd();
        const ZevAffineMatrix pivot = written->GetPivot();
        // Each point takes four values, the position and then the weight, where mesh and patch
        // points take three.
        std::vector<double> points(static_cast<size_t>(pointCount) * 4);
        const ZevVector4* source = written->GetControlPoints();
        for (int i = 0; i < pointCount; ++i) {
            // The position goes through the pivot with a fourth component of 1, and the weight is
            // copied across untouched afterwards. With a pivot that moves by (10, 0, 0), the point
            // (1, 2, 3) of weight 0.5 is written as 11, 2, 3, 0.5.
            const ZevVector4 moved = pivot.TransformPoint(ZevVector4(source[i][0], source[i][1], source[i][2], 1.0));
            double* out = &points[static_cast<size_t>(i) * 4];
            out[0] = moved[0];
            out[1] = moved[1];
            out[2] = moved[2];
            out[3] = source[i][3];
        }
        file.FieldWriteBegin("Points");
        Zev5WriteDoubleValues(file, static_cast<int>(points.size()), points.data());
        file.FieldWriteEnd();
        file.FieldWriteBegin("MultiplicityU");
        // A missing multiplicity vector leaves the field present but empty. The vector is read for
        // one entry per control point in its direction, U here and V below.
        if (written->GetUMultiplicityVector() && written->GetUCount() > 0)
            Zev5WriteIntValues(file, written->GetUCount(), written->GetUMultiplicityVector());
        file.FieldWriteEnd();
        file.FieldWriteBegin("MultiplicityV");
        if (written->GetVMultiplicityVector() && written->GetVCount() > 0)
            Zev5WriteIntValues(file, written->GetVCount(), written->GetVMultiplicityVector());
        file.FieldWriteEnd();
        file.FieldWriteBegin("KnotVectorU");
        // The expected knot count can differ from the number stored, so the smaller one is used to
        // avoid reading past the knot array.
        const int uKnots = std::min(written->GetUKnotCount(), written->GetUKnotStoredCount());
        if (uKnots > 0)
            Zev5WriteDoubleValues(file, uKnots, written->GetUKnotVector());
        file.FieldWriteEnd();
        file.FieldWriteBegin("KnotVectorV");
        const int vKnots = std::min(written->GetVKnotCount(), written->GetVKnotStoredCount());
        if (vKnots > 0)
            Zev5WriteDoubleValues(file, vKnots, written->GetVKnotVector());
        file.FieldWriteEnd();
        // The node is asked of the surface passed in, not of the flipped copy.
        ZevNode* node = nurbs.GetNode(0);
        file.FieldWriteNamedInt("Materials", node ? node->GetMaterialCount() : 0);
    }
    // The copy belongs to this function. It is destroyed last because everything above may still
    // read from it.
    if (copy)
        copy->Destroy();
}

// Writes a patch along the same lines as a NURBS surface, but without weights, knots or flips. A
// patch without points leaves no trace in the file.
void Zev5SceneWriter::WritePatch(ZevPatch& patch)
{
    const int pointCount = patch.GetControlPointsCount();
    if (pointCount == 0)
        return;
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteNamedString("Type", "Patch");
    WriteGeometryContents(patch);
    file.FieldWriteNamedInt("PatchVersion", 100);
    // Takes its values as a list, so one helper serves both the two-value and the three-value
    // fields.
    auto writeInts = [&file](const char* name, std::initializer_list<int> values) {
        file.FieldWriteBegin(name);
        for (int value : values)
            file.FieldWriteInt(value);
        file.FieldWriteEnd();
    };
    writeInts("SurfaceDisplay", {patch.GetSurfaceMode(), patch.GetUStep(), patch.GetVStep()});
    // Indexed by the patch type's number, so the order of the names must follow the enumeration.
    static const char* const kTypes[] = {"Bezier", "BezierQuadric", "Cardinal", "BSpline", "Linear"};
    file.FieldWriteBegin("PatchType");
    for (int type : {static_cast<int>(patch.GetPatchUType()), static_cast<int>(patch.GetPatchVType())}) {
        // The U name comes before the V name; a type number outside the table adds no string to
        // the field.
        if (type >= 0 && type <= 4)
            file.FieldWriteString(kTypes[type]);
    }
    file.FieldWriteEnd();
    writeInts("Dimensions", {patch.GetUCount(), patch.GetVCount()});
    writeInts("Step", {patch.GetUStep(), patch.GetVStep()});
    writeInts("Closed", {patch.GetUClosed() ? 1 : 0, patch.GetVClosed() ? 1 : 0});
    writeInts("UCapped", {patch.GetUCappedBottom() ? 1 : 0, patch.GetUCappedTop() ? 1 : 0});
    writeInts("VCapped", {patch.GetVCappedBottom() ? 1 : 0, patch.GetVCappedTop() ? 1 : 0});
    const ZevAffineMatrix pivot = patch.GetPivot();
    // Points are moved by the pivot and stored as three values each, so 16 points make 48 numbers.
    std::vector<double> points(static_cast<size_t>(pointCount) * 3);
    const ZevVector4* source = patch.GetControlPoints();
    for (int i = 0; i < pointCount; ++i) {
        const ZevVector4 moved = pivot.TransformPoint(source[i]);
        for (int c = 0; c < 3; ++c)
            points[static_cast<size_t>(i) * 3 + static_cast<size_t>(c)] = moved[c];
    }
    file.FieldWriteBegin("Points");
    Zev5WriteDoubleValues(file, static_cast<int>(points.size()), points.data());
    file.FieldWriteEnd();
    ZevNode* node = patch.GetNode(0);
    file.FieldWriteNamedInt("Materials", node ? node->GetMaterialCount() : 0);
}

// Writes one texture block, translating the scene's numeric settings into the format's names. The
// lists of animated channels at the end come from the records CollectAnimatedChannels made.
void Zev5SceneWriter::WriteTexture(ZevTexture& texture)
{
    ZevStreamFieldFile& file = *mFieldFile;
    const ZevString name = texture.GetNameWithPrefix();
    file.FieldWriteBegin("Texture");
    file.FieldWriteString(name.Buffer());
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Type", texture.GetTextureType().Buffer());
    file.FieldWriteNamedInt("Version", 202);
    file.FieldWriteNamedString("TextureName", name.Buffer());
    // Only a file texture has a media name and a material mode. Other kinds write an empty string
    // and 0, so the fields are present either way.
    const bool isFile = ZevIsOf(&texture, ZevFileTexture::ClassId);
    file.FieldWriteNamedString("Media", isFile ? static_cast<ZevFileTexture&>(texture).GetMediaName() : "");
    // The same translation and scaling are written under two pairs of names, so a change to these
    // values has to reach both.
    const double translation[2] = {texture.GetTranslationU(), texture.GetTranslationV()};
    const double scaling[2] = {texture.GetScaleU(), texture.GetScaleV()};
    file.FieldWriteNamedDoubleValues("Translation", 2, translation);
    file.FieldWriteNamedDoubleValues("Scaling", 2, scaling);
    file.FieldWriteNamedDoubleValues("ModelUVTranslation", 2, translation);
    file.FieldWriteNamedDoubleValues("ModelUVScaling", 2, scaling);
    const ZevDouble3 rotation = texture.Rotation.Get();
    file.FieldWriteNamedDouble3("Rotation", rotation.mData);
    file.FieldWriteNamedDouble("TextureAlpha", texture.GetDefaultAlpha());
    const int alphaSource = texture.GetAlphaSource();
    file.FieldWriteNamedString("Texture_Alpha_Source",
                               alphaSource == 1 ? "RGB_Intensity" : alphaSource == 2 ? "Alpha_Black" : "None");
    // In the order the reader puts back into the cropping record.
    file.FieldWriteBegin("Cropping");
    file.FieldWriteInt(texture.GetCroppingFourth());
    file.FieldWriteInt(texture.GetCroppingThird());
    file.FieldWriteInt(texture.GetCroppingSecond());
    file.FieldWriteInt(texture.GetCroppingFirst());
    file.FieldWriteEnd();
    static const char* const kMappingTypes[] = {"None", "Planar", "Spherical", "Cylindrical",
                                                "Box",  "Face",   "UV",        "Environment"};
    // A mapping number outside the table is written as UV, which keeps the lookup within its eight
    // entries.
    const int mappingType = texture.GetMappingType();
    file.FieldWriteNamedString("Texture_Mapping_Type",
                               mappingType >= 0 && mappingType <= 7 ? kMappingTypes[mappingType] : "UV");
    const int normal = texture.GetPlanarMappingNormal();
    file.FieldWriteNamedString("Texture_Planar_Mapping_Normal", normal == 1 ? "Y" : normal == 2 ? "Z" : "X");
    file.FieldWriteNamedInt("SwapUV", texture.GetSwapUV() ? 1 : 0);
    file.FieldWriteNamedInt("MaterialMode", isFile ? static_cast<ZevFileTexture&>(texture).GetUseMaterial() : 0);
    static const char* const kUses[] = {"Standard",           "ShadowMap",          "LightMap",
                                        "SphericalReflexionMap", "SphereReflexionMap", "BumpNormalMap"};
    // Numbers 1 to 5 select a name; 0 and unknown values both give Standard.
    const int use = texture.GetTextureUse();
    file.FieldWriteNamedString("TextureUse", use >= 1 && use <= 5 ? kUses[use] : "Standard");
    file.FieldWriteNamedInt("WrapU", texture.GetWrapModeU());
    file.FieldWriteNamedInt("WrapV", texture.GetWrapModeV());
    file.FieldWriteNamedInt("BlendMode", texture.GetBlendMode());
    const uintptr_t flags = reinterpret_cast<uintptr_t>(mTextureChannels.Find(reinterpret_cast<uint64_t>(&texture)));
    // Tested against the three channel bits and not just for non-zero, because the record flag
    // alone makes each stored value non-zero.
    if (flags & (kZev5WriteTranslationFlag | kZev5WriteRotationFlag | kZev5WriteScalingFlag)) {
        // The same list of names goes out under both field names, so the two cannot drift apart.
        for (const char* field : {"AnimatedProperty", "Animated"}) {
            file.FieldWriteBegin(field);
            if (flags & kZev5WriteTranslationFlag)
                file.FieldWriteString("Translation");
            if (flags & kZev5WriteRotationFlag)
                file.FieldWriteString("Rotation");
            if (flags & kZev5WriteScalingFlag)
                file.FieldWriteString("Scaling");
            file.FieldWriteEnd();
        }
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Writes one material block. The format has fields for final colors but none for factors, so each
// color is multiplied by its factor first: diffuse (0.8, 0.4, 0.2) with factor 0.5 is written as
// (0.4, 0.2, 0.1).
void Zev5SceneWriter::WriteMaterial(ZevSurfaceMaterial& material)
{
    // A missing property yields a default vector here, and the caller's fallback in the number
    // helper below, so an incomplete material can still be written.
    auto vector = [&material](const char* name) {
        ZevProperty property = material.FindProperty(name);
        return property.IsValid() ? property.Get<ZevDouble3>() : ZevDouble3();
    };
    auto number = [&material](const char* name, double fallback) {
        ZevProperty property = material.FindProperty(name);
        return property.IsValid() ? property.Get<double>() : fallback;
    };
    auto scaled = [](const ZevDouble3& color, double factor) {
        return ZevDouble3(color[0] * factor, color[1] * factor, color[2] * factor);
    };
    ZevDouble3 ambient, diffuse, specular, emissive;
    // These defaults are what a Lambert material writes for shininess and reflectivity, since it
    // has neither; specular likewise keeps its initial value.
    double shininess = 0.0, reflectivity = 0.0, alpha = 1.0;
    const bool phong = ZevIsOf(&material, ZevSurfacePhong::ClassId);
    // Lambert and Phong materials are read through their typed members. The Phong test sits inside
    // this branch, so it relies on a Phong material also counting as a Lambert one.
    if (ZevIsOf(&material, ZevSurfaceLambert::ClassId)) {
        const ZevSurfaceLambert& lambert = static_cast<const ZevSurfaceLambert&>(material);
        ambient = scaled(lambert.Ambient.Get(), lambert.AmbientFactor.Get());
        diffuse = scaled(lambert.Diffuse.Get(), lambert.DiffuseFactor.Get());
        emissive = scaled(lambert.Emissive.Get(), lambert.EmissiveFactor.Get());
        const ZevDouble3 transparent = lambert.TransparentColor.Get();
        // Alpha is one minus the average transparency times its factor. A transparent color of
        // (0.5, 0.5, 0.5) with factor 0.5 gives 1 - 0.5 * 0.5, or 0.75. The result is not clamped.
        alpha = 1.0 - (transparent[0] + transparent[1] + transparent[2]) / 3.0 * lambert.TransparencyFactor.Get();
        if (phong) {
            const ZevSurfacePhong& surface = static_cast<const ZevSurfacePhong&>(material);
            specular = scaled(surface.Specular.Get(), surface.SpecularFactor.Get());
            shininess = surface.Shininess.Get();
            reflectivity = surface.ReflectionFactor.Get();
        }
    } else {
        // Materials of other classes are read by property name, with color factors falling back to
        // 1.0 so that a missing factor leaves its color unchanged.
        ambient = scaled(vector("AmbientColor"), number("AmbientFactor", 1.0));
        diffuse = scaled(vector("DiffuseColor"), number("DiffuseFactor", 1.0));
        specular = scaled(vector("SpecularColor"), number("SpecularFactor", 1.0));
        emissive = scaled(vector("EmissiveColor"), number("EmissiveFactor", 1.0));
        shininess = number("ShininessExponent", 0.0);
        // Whether each property exists is asked separately, because a default value could not be
        // told apart from one that was really set.
        const bool hasColor = material.FindProperty("TransparentColor").IsValid();
        const bool hasFactor = material.FindProperty("TransparencyFactor").IsValid();
        const ZevDouble3 transparent = vector("TransparentColor");
        const double mean = (transparent[0] + transparent[1] + transparent[2]) / 3.0;
        // With a mean color of 0.3 and a factor of 0.5, both together give 0.85, the factor alone
        // gives 0.5 and the color alone gives 0.7. With neither property, alpha keeps its initial
        // 1.0.
        if (hasColor && hasFactor)
            alpha = 1.0 - mean * number("TransparencyFactor", 0.0);
        else if (hasFactor)
            alpha = 1.0 - number("TransparencyFactor", 0.0);
        else if (hasColor)
            alpha = 1.0 - mean;
        reflectivity = number("ReflectionFactor", 0.0);
    }

    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Material");
    file.FieldWriteString(material.GetNameWithPrefix().Buffer());
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    ZevString model = material.ShadingModel.Get();
    // The model name is lowercased in a local string. The cast to unsigned char is needed because
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII text.
    for (char* c = model.Buffer(); c && *c; ++c)
        *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    file.FieldWriteNamedString("ShadingModel", model.Buffer());
    file.FieldWriteNamedDouble3("Ambient", ambient.mData);
    file.FieldWriteNamedDouble3("Diffuse", diffuse.mData);
    file.FieldWriteNamedDouble3("Specular", specular.mData);
    file.FieldWriteNamedDouble3("Emissive", emissive.mData);
    file.FieldWriteNamedDouble("Shininess", shininess);
    file.FieldWriteNamedDouble("Alpha", alpha);
    file.FieldWriteNamedDouble("Reflectivity", reflectivity);
    const uintptr_t flags =
        reinterpret_cast<uintptr_t>(mMaterialChannels.Find(reinterpret_cast<uint64_t>(&material)));
    const uintptr_t animated = kZev5WriteAmbientFlag | kZev5WriteDiffuseFlag | kZev5WriteSpecularFlag |
                               kZev5WriteEmissiveFlag;
    // The record flag does not count as a channel, so a material without animation writes neither
    // list.
    if (flags & animated) {
        for (const char* field : {"AnimatedProperty", "Animated"}) {
            file.FieldWriteBegin(field);
            // The names go out in a fixed order that starts with Emissive and is not the order of
            // the flag bits.
            if (flags & kZev5WriteEmissiveFlag)
                file.FieldWriteString("Emissive");
            if (flags & kZev5WriteAmbientFlag)
                file.FieldWriteString("Ambient");
            if (flags & kZev5WriteDiffuseFlag)
                file.FieldWriteString("Diffuse");
            if (flags & kZev5WriteSpecularFlag)
                file.FieldWriteString("Specular");
            file.FieldWriteEnd();
        }
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Writes one skin cluster: which points it moves, by what weights, and the matrices that tie it to
// its link node. A cluster without a link node has nothing to be named after and is skipped.
void Zev5SceneWriter::WriteLink(ZevCluster& cluster)
{
    ZevNode* link = cluster.GetLink();
    if (!link)
        return;
    // The link node's own name is written; the cluster's stored link name
    // is left as the scene has it.
    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Link");
    file.FieldWriteString(link->GetName());
    file.FieldWriteBlockBegin();
    // Modes 1 and 2 are named explicitly; any other mode leaves the field out.
    if (cluster.GetLinkMode() == 1)
        file.FieldWriteNamedString("Mode", "Additive");
    else if (cluster.GetLinkMode() == 2)
        file.FieldWriteNamedString("Mode", "Total1");
    file.FieldWriteBegin("UserData");
    file.FieldWriteString(cluster.GetUserDataID().Buffer());
    file.FieldWriteString(cluster.GetUserData().Buffer());
    file.FieldWriteEnd();
    // One count governs both lists below, so entry i of Weights belongs to entry i of Indexes. A
    // cluster without points still writes both fields, empty.
    const int count = cluster.GetControlPointIndicesCount();
    file.FieldWriteBegin("Indexes");
    if (count > 0)
        Zev5WriteIntValues(file, count, cluster.GetControlPointIndices());
    file.FieldWriteEnd();
    file.FieldWriteBegin("Weights");
    if (count > 0)
        Zev5WriteDoubleValues(file, count, cluster.GetControlPointWeights());
    file.FieldWriteEnd();
    ZevAffineMatrix transform, transformLink;
    cluster.GetTransformMatrix(transform);
    cluster.GetTransformLinkMatrix(transformLink);
    // The file holds the transform relative to the link, so multiplying TransformLink by it gives
    // back the cluster's own matrix. With pure translations, a transform at (10, 0, 0) and a link
    // at (4, 0, 0) are written as (6, 0, 0).
    Zev5WriteMatrixField(file, "Transform", transformLink.Inverse() * transform);
    Zev5WriteMatrixField(file, "TransformLink", transformLink);
    if (cluster.GetAssociateModel()) {
        ZevAffineMatrix associate;
        cluster.GetTransformAssociateModelMatrix(associate);
        file.FieldWriteBegin("AssociateModel");
        file.FieldWriteString(cluster.GetAssociateModelName().Buffer());
        file.FieldWriteBlockBegin();
        // The associate model's matrix is made relative to the link in the same way as the main
        // transform.
        Zev5WriteMatrixField(file, "Transform", transformLink.Inverse() * associate);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
    // The parent matrix is optional and, unlike the transform, is written as it is, not relative
    // to the link.
    if (cluster.IsTransformParentSet()) {
        ZevAffineMatrix parent;
        cluster.GetTransformParentMatrix(parent);
        Zev5WriteMatrixField(file, "TransformParent", parent);
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Writes a shape as differences from the geometry, listing only the points that moved. If just
// point 2 of 4 is raised by (0, 1, 0) and the pivot is identity, Indexes holds 2 and Vertices
// holds 0, 1, 0.
void Zev5SceneWriter::WriteShape(ZevShape& shape, const char* shapeName, ZevGeometry& geometry)
{
    const int count = geometry.GetControlPointsCount();
    const ZevAffineMatrix pivot = geometry.GetPivot();
    std::vector<int> indices;
    // Points are matched by position in the array, so a shape with a different point count cannot
    // be compared and takes the placeholder path below.
    if (shape.GetControlPointsCount() == count) {
        const ZevVector4* shapePoints = shape.GetControlPoints();
        const ZevVector4* points = geometry.GetControlPoints();
        for (int i = 0; i < count; ++i) {
            // The comparison is exact and made before the pivot is applied, so even a tiny change
            // lists the point, and rounding in the transform cannot add any.
            if (shapePoints[i][0] != points[i][0] || shapePoints[i][1] != points[i][1] ||
                shapePoints[i][2] != points[i][2])
                indices.push_back(i);
        }
    }
    // With no point listed, a single entry for point 0 with a zero offset stands in, so the lists
    // are never empty and the shape has no effect on the points.
    const bool single = indices.empty();
    if (single)
        indices.push_back(0);

    ZevStreamFieldFile& file = *mFieldFile;
    file.FieldWriteBegin("Shape");
    file.FieldWriteString(shapeName ? shapeName : "");
    file.FieldWriteBlockBegin();
    file.FieldWriteBegin("Indexes");
    Zev5WriteIntValues(file, static_cast<int>(indices.size()), indices.data());
    file.FieldWriteEnd();
    // Starts at zero, which is already the right content for the placeholder entry.
    std::vector<double> offsets(indices.size() * 3, 0.0);
    if (!single) {
        const ZevVector4* shapePoints = shape.GetControlPoints();
        const ZevVector4* points = geometry.GetControlPoints();
        for (size_t i = 0; i < indices.size(); ++i) {
            // Both points go through the pivot before they are subtracted. Its translation cancels
            // out, and its rotation and scaling carry over to the offset, matching the transformed
            // points the geometry itself writes.
            const ZevVector4 a = pivot.TransformPoint(shapePoints[indices[i]]);
            const ZevVector4 b = pivot.TransformPoint(points[indices[i]]);
            for (int c = 0; c < 3; ++c)
                offsets[i * 3 + static_cast<size_t>(c)] = a[c] - b[c];
        }
    }
    file.FieldWriteBegin("Vertices");
    Zev5WriteDoubleValues(file, static_cast<int>(offsets.size()), offsets.data());
    file.FieldWriteEnd();

    if (geometry.GetAttributeType() == ZevNodeAttribute::eMesh) {
        // Accepts normals only if there is exactly one direct value per control point, since the
        // list of moved points is used as an index into them. The count is the geometry's, for the
        // shape as well.
        auto perPointNormals = [count](ZevGeometryBase& owner) -> ZevLayerElementNormal* {
            ZevLayer* layer = owner.GetLayer(0);
            ZevLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
            if (!normals || normals->GetMappingMode() != ZevLayerElement::ByControlPoint ||
                normals->GetReferenceMode() != ZevLayerElement::Direct ||
                normals->GetDirectArray().GetCount() != count)
                return nullptr;
            return normals;
        };
        ZevLayerElementNormal* geometryNormals = perPointNormals(geometry);
        // The shape's normals are looked at only if the geometry has usable ones, because a
        // difference needs both sides.
        ZevLayerElementNormal* shapeNormals = geometryNormals ? perPointNormals(shape) : nullptr;
        if (shapeNormals) {
            // Sized by the same index list as the vertex offsets, so entry i of both fields
            // belongs to the same point; the placeholder entry again stays zero.
            std::vector<double> normalOffsets(indices.size() * 3, 0.0);
            if (!single) {
                Zev5WriteArrayView<ZevVector4> a(shapeNormals->GetDirectArray());
                Zev5WriteArrayView<ZevVector4> b(geometryNormals->GetDirectArray());
                // The indices rise through the list, so stopping at the first one beyond either
                // view skips no usable entry, and the rest stay zero. This also covers a lock that
                // gave no values.
                for (size_t i = 0; i < indices.size() && indices[i] < a.Count() && indices[i] < b.Count(); ++i) {
                    for (int c = 0; c < 3; ++c)
                        normalOffsets[i * 3 + static_cast<size_t>(c)] = a[indices[i]][c] - b[indices[i]][c];
                }
            }
            file.FieldWriteBegin("Normals");
            Zev5WriteDoubleValues(file, static_cast<int>(normalOffsets.size()), normalOffsets.data());
            file.FieldWriteEnd();
        }
    }
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}
