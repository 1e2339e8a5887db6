// ZEV 5 textures: the texture body, the legacy per-model texture list and
// the texture layer elements that refer to it by position.

#include "scene/formats/zev5/zev5_reader_content.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <algorithm>
#include <cstring>

namespace {

// Names must match exactly. An unknown or empty name gives 0, the same result as the table's first
// entry.
int Zev5ReadTextureNameIndex(const char* name, const char* const* names)
{
    for (int i = 0; names[i]; ++i)
        if (std::strcmp(name, names[i]) == 0)
            return i;
    return 0;
}

// An entry's position is the number passed to the texture, so "Alpha_Black" gives 2. Reordering a
// table changes what is stored, and the closing null is what ends the search.
const char* const kZev5AlphaSources[] = {"None", "RGB_Intensity", "Alpha_Black", nullptr};
const char* const kZev5MappingTypes[] = {"None", "Planar", "Spherical", "Cylindrical", "Box", "Face", "UV",
                                         "Environment", nullptr};
const char* const kZev5PlanarNormals[] = {"X", "Y", "Z", nullptr};
const char* const kZev5TextureUses[] = {"Standard", "ShadowMap", "LightMap", "SphericalReflexionMap",
                                        "SphereReflexionMap", "BumpNormalMap", nullptr};

// The UV element a "LayerTextureInfo" block describes after its texture
// ids; false for a mode outside the table or an id past the UVs read.
bool Zev5ReadLayerTextureUVs(ZevStreamFieldFile& file, ZevGeometry& geometry, ZevLayer& layer)
{
    const int mode = file.FieldReadNamedInt("UVMode", 0);
    if (mode == 0)
        return true;
    ZevLayerElementUV* uvs = ZevLayerElementUV::Create(&geometry, "");
    if (!uvs)
        return false;
    // The element joins the layer before its fields are read, so it stays there even when this
    // function returns false.
    layer.SetUVs(uvs, ZevLayerElement::TextureDiffuse);
    uvs->SetMappingMode(ZevLayerElement::None);
    uvs->SetReferenceMode(ZevLayerElement::Direct);
    const bool mesh = geometry.GetClassId().Is(ZevMesh::ClassId);
    // Modes 3 and 4 map by control point, 7 and 8 by polygon vertex, and 4 and 8 also use an
    // index. The polygon vertex modes need a mesh; on other geometry they leave the mapping at
    // None and are refused below.
    if (mode == 3 || mode == 4)
        uvs->SetMappingMode(ZevLayerElement::ByControlPoint);
    else if ((mode == 7 || mode == 8) && mesh)
        uvs->SetMappingMode(ZevLayerElement::ByPolygonVertex);
    if (uvs->GetMappingMode() == ZevLayerElement::None)
        return false;
    if (mode == 4 || mode == 8)
        uvs->SetReferenceMode(ZevLayerElement::IndexToDirect);
    auto& direct = uvs->GetDirectArray();
    const int uvCount = file.FieldReadNamedInt("UVCount", 0);
    if (uvCount != 0 && file.FieldReadBegin("UV")) {
        // Never more pairs than the field holds.
        const int pairs = std::min(uvCount, file.FieldReadGetValueCount() / 2);
        for (int i = 0; i < pairs; ++i) {
            // The first value is read in its own statement because C++ does not fix the order in
            // which a call's arguments are evaluated. Two reads in one call could swap u and v.
            const double u = file.FieldReadDouble();
            direct.Add(ZevVector2(u, file.FieldReadDouble()));
        }
        file.FieldReadEnd();
    }
    if (uvs->GetReferenceMode() != ZevLayerElement::IndexToDirect)
        return true;
    // The cast is valid because polygon vertex mapping was set only for a mesh.
    const int expected = uvs->GetMappingMode() == ZevLayerElement::ByControlPoint
                             ? geometry.GetControlPointsCount()
                             : static_cast<ZevMesh&>(geometry).GetPolygonVertexCount();
    if (expected == 0)
        return true;
    // The stored count is skipped. The geometry's own count and the number of values in the field
    // set the limit below.
    if (file.FieldReadBegin("UVIdCount"))
        file.FieldReadEnd();
    bool ok = true;
    if (file.FieldReadBegin("UVId")) {
        auto& index = uvs->GetIndexArray();
        const int count = std::min(expected, file.FieldReadGetValueCount());
        for (int i = 0; i < count; ++i) {
            int id = file.FieldReadInt();
            // A negative id is as unusable as one past the end.
            if (id < 0 || id >= direct.GetCount()) {
                // The entry is replaced, not dropped, so later ids stay with their own vertices.
                // With 4 pairs read, an id of 4 or -1 becomes 0 and the result is false.
                id = 0;
                ok = false;
            }
            index.Add(id);
        }
        file.FieldReadEnd();
    }
    return ok;
}

} // namespace

// Shared by both layouts of ReadTexture. The fields that are opened here leave the texture's
// values alone when absent, while the alpha source is set every time and falls back to entry 0.
void Zev5ContentReader::ReadTextureUVFields(ZevFileTexture& texture)
{
    if (mFile.FieldReadBegin("ModelUVTranslation")) {
        const double u = mFile.FieldReadDouble();
        texture.SetUVTranslation(ZevVector2(u, mFile.FieldReadDouble()));
        mFile.FieldReadEnd();
    }
    if (mFile.FieldReadBegin("ModelUVScaling")) {
        const double u = mFile.FieldReadDouble();
        texture.SetUVScaling(ZevVector2(u, mFile.FieldReadDouble()));
        mFile.FieldReadEnd();
    }
    texture.SetAlphaSource(
        Zev5ReadTextureNameIndex(mFile.FieldReadNamedString("Texture_Alpha_Source", ""), kZev5AlphaSources));
    if (mFile.FieldReadBegin("Cropping")) {
        int values[4];
        for (int& value : values)
            value = mFile.FieldReadInt();
        // The file's order is the record's last, second, third, first.
        texture.SetCropping(values[3], values[2], values[1], values[0]);
        mFile.FieldReadEnd();
    }
}

// In the newer layout the fields are read directly at the current position. In the legacy layout
// the name is the field's own value and the rest sits in a block that is opened here. A legacy
// texture without a block keeps only its name and still counts as read.
bool Zev5ContentReader::ReadTexture(ZevFileTexture& texture)
{
    if (!IsLegacy()) {
        texture.SetName(StripPrefix(mFile.FieldReadNamedString("TextureName", "")));
        texture.SetFileName(mFile.FieldReadNamedString("FileName", ""));
        texture.SetRelativeFileName(mFile.FieldReadNamedString("RelativeFilename", ""));
        texture.SetMediaName(StripPrefix(mFile.FieldReadNamedString("Media", "")));
        ReadPropertiesBlock(texture);
        ReadTextureUVFields(texture);
        return true;
    }
    texture.SetName(StripPrefix(mFile.FieldReadString()));
    if (!mFile.FieldReadBlockBegin())
        return true;
    texture.SetMediaName(StripPrefix(mFile.FieldReadNamedString("Media", "")));
    if (mFile.FieldReadBegin("Translation")) {
        const double u = mFile.FieldReadDouble();
        texture.SetTranslation(u, mFile.FieldReadDouble());
        mFile.FieldReadEnd();
    }
    if (mFile.FieldReadBegin("Rotation")) {
        double values[3];
        mFile.FieldReadDouble3(values);
        texture.SetRotation(values[0], values[1], values[2]);
        mFile.FieldReadEnd();
    }
    if (mFile.FieldReadBegin("Scaling")) {
        const double u = mFile.FieldReadDouble();
        texture.SetScale(u, mFile.FieldReadDouble());
        mFile.FieldReadEnd();
    }
    if (mFile.FieldReadBegin("TextureAlpha")) {
        texture.SetDefaultAlpha(mFile.FieldReadDouble());
        mFile.FieldReadEnd();
    }
    ReadTextureUVFields(texture);
    texture.SetMappingType(
        Zev5ReadTextureNameIndex(mFile.FieldReadNamedString("Texture_Mapping_Type", ""), kZev5MappingTypes));
    texture.SetPlanarMappingNormal(Zev5ReadTextureNameIndex(
        mFile.FieldReadNamedString("Texture_Planar_Mapping_Normal", ""), kZev5PlanarNormals));
    if (mFile.FieldReadBegin("SwapUV")) {
        texture.SetSwapUV(mFile.FieldReadBool());
        mFile.FieldReadEnd();
    }
    texture.SetUseMaterial(mFile.FieldReadNamedInt("MaterialMode", 0));
    texture.SetTextureUse(Zev5ReadTextureNameIndex(mFile.FieldReadNamedString("TextureUse", ""), kZev5TextureUses));
    const int wrapU = mFile.FieldReadNamedInt("WrapU", 0);
    texture.SetWrapMode(wrapU, mFile.FieldReadNamedInt("WrapV", 0));
    texture.SetBlendMode(mFile.FieldReadNamedInt("BlendMode", 0));
    mFile.FieldReadBlockEnd();
    return true;
}

// Appends the model's textures to mModelTextures in file order. ReadLayerTextureInfo uses the
// position in that list as the texture id, so this has to run before ReadGeometryLayers. Nothing
// here empties the list.
bool Zev5ContentReader::ReadGeometryTextures(ZevGeometry& geometry)
{
    if (!Option("Import|AdvOptGrp|FileFormat|Zev|Texture", true))
        return true;
    while (mFile.FieldReadBegin("Texture")) {
        ZevFileTexture* texture = ZevFileTexture::Create(geometry.GetScene(), "");
        if (texture) {
            if (ReadTexture(*texture))
                mModelTextures.Add(texture);
            else
                texture->Destroy();
        }
        mFile.FieldReadEnd();
    }
    return true;
}

// Creates one geometry layer for each "LayerTextureInfo" block it can open. If the model has no
// "GeometryLayer" field at all, a mesh instead gets every listed texture on layer 0.
bool Zev5ContentReader::ReadGeometryLayers(ZevGeometry& geometry)
{
    bool ok = true;
    bool any = false;
    while (mFile.FieldReadBegin("GeometryLayer")) {
        any = true;
        if (mFile.FieldReadBlockBegin()) {
            if (mFile.FieldReadBegin("LayerTextureInfo") && mFile.FieldReadBlockBegin()) {
                const int layer = geometry.CreateLayer();
                // The read comes before "&& ok" so that an earlier failure does not keep later
                // layers from being read.
                ok = (layer >= 0 && ReadLayerTextureInfo(geometry, layer)) && ok;
                mFile.FieldReadBlockEnd();
                mFile.FieldReadEnd();
            }
            mFile.FieldReadBlockEnd();
        }
        mFile.FieldReadEnd();
    }
    // Records that "GeometryLayer" fields were present, even if none held texture info.
    mReadGeometryLayerBlocks = any;
    if (any)
        return ok;
    if (geometry.GetClassId().Is(ZevMesh::ClassId))
        for (int i = 0; i < mModelTextures.GetCount(); ++i)
            geometry.AddTexture(mModelTextures[i], 0, ZevLayerElement::TextureDiffuse);
    return true;
}

// Builds the layer's texture element, in which the direct array holds textures and the index array
// refers to them, and then passes on to the UVs. ReadGeometryLayers must have opened the block and
// created the layer.
bool Zev5ContentReader::ReadLayerTextureInfo(ZevGeometry& geometry, int layerIndex)
{
    ZevLayer* layer = geometry.GetLayer(layerIndex);
    ZevLayerElementTexture* element = layer->GetTextures(ZevLayerElement::TextureDiffuse);
    if (!element) {
        element = ZevLayerElementTexture::Create(&geometry, "");
        if (!element)
            return false;
        layer->SetTextures(ZevLayerElement::TextureDiffuse, element);
    }
    element->SetMappingMode(ZevLayerElement::None);
    element->SetReferenceMode(ZevLayerElement::IndexToDirect);
    const bool mesh = geometry.GetClassId().Is(ZevMesh::ClassId);
    bool ok = true;
    const int mode = mFile.FieldReadNamedInt("TextureMode", 0);
    // Mode 2 puts one texture on the whole geometry and mode 6 one on each polygon of a mesh. Mode
    // 0 leaves the mapping at None. Other modes do so too but make the result false, and reading
    // goes on.
    if (mode == 2)
        element->SetMappingMode(ZevLayerElement::AllSame);
    else if (mode == 6 && mesh)
        element->SetMappingMode(ZevLayerElement::ByPolygon);
    else if (mode != 0)
        ok = false;
    element->SetBlendMode(mFile.FieldReadNamedInt("TextureBlendMode", 2));
    auto& direct = element->GetDirectArray();
    auto& index = element->GetIndexArray();
    const int textureCount = mModelTextures.GetCount();
    const int polygons = mesh ? static_cast<ZevMesh&>(geometry).GetPolygonCount() : 0;
    if (element->GetMappingMode() == ZevLayerElement::ByPolygon && polygons > 0) {
        if (mFile.FieldReadBegin("TextureIdCount"))
            mFile.FieldReadEnd();
        if (mFile.FieldReadBegin("TextureId")) {
            // Direct-array position of each list texture once it is met.
            ZevArray<int> placed;
            placed.Resize(textureCount);
            // Each texture enters the direct array once, when a polygon first uses it. Ids 2, 0, 2
            // add textures 2 and 0 to the direct array and give the index 0, 1, 0.
            for (int t = 0; t < textureCount; ++t)
                placed[t] = -1;
            const int count = mFile.FieldReadGetValueCount();
            for (int p = 0; p < polygons && p < count; ++p) {
                const int id = mFile.FieldReadInt();
                // An id past the list selects no texture.
                if (id < 0 || id >= textureCount) {
                    // The -1 holds the polygon's place, so the entries after it still belong to
                    // the right polygons.
                    index.Add(-1);
                    ok = false;
                    continue;
                }
                if (placed[id] < 0)
                    placed[id] = direct.Add(static_cast<void*>(mModelTextures[id]));
                index.Add(placed[id]);
            }
            mFile.FieldReadEnd();
        }
    } else if (element->GetMappingMode() != ZevLayerElement::ByPolygon) {
        // For one texture on the whole geometry, or no mapping, a single id is read, with 0 as the
        // default. An id outside the list adds nothing and does not fail the read.
        const int id = mFile.FieldReadNamedInt("TextureId", 0);
        if (id >= 0 && id < textureCount)
            index.Add(direct.Add(static_cast<void*>(mModelTextures[id])));
    }
    // The UVs are read first in this expression, so they are loaded even when the textures had
    // errors.
    return Zev5ReadLayerTextureUVs(mFile, geometry, *layer) && ok;
}
