// ZEV 5 legacy model-level UVs: the mapping, the coordinates and their
// indices of layer 0's diffuse channel, and the texture direct arrays of
// early geometry versions.

#include "scene/formats/zev5/zev5_reader_content.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <string>

namespace {

// Layer 0's diffuse UV element; null when there is none.
ZevLayerElementUV* Zev5LayerZeroUVs(ZevMesh& mesh)
{
    // Null when the mesh has no layer 0, or when that layer has no diffuse UVs; callers must test
    // for both through the one result.
    ZevLayer* layer = mesh.GetLayer(0);
    return layer ? layer->GetUVs(ZevLayerElement::TextureDiffuse) : nullptr;
}

bool Zev5UVsByPolygonVertex(ZevMesh& mesh)
{
    ZevLayerElementUV* uvs = Zev5LayerZeroUVs(mesh);
    return uvs && uvs->GetMappingMode() == ZevLayerElement::ByPolygonVertex;
}

} // namespace

void Zev5ContentReader::ReadGeometryUVInfo(ZevMesh& mesh)
{
    // The reads below also run when the field or its block is absent, and then look at the level
    // the file already stands at. The two flags make sure only what was opened is closed.
    const bool block = mFile.FieldReadBegin("GeometryUVInfo");
    const bool entered = block && mFile.FieldReadBlockBegin();
    // A model without textures gets no UVs from here. The order of the three calls matters: the
    // mapping set up first decides how many coordinates are read, and the index fallback needs the
    // resulting count.
    if (mModelTextures.GetCount() > 0) {
        ReadUVMapping(mesh);
        ReadTextureUV(mesh);
        ReadTextureUVIndices(mesh);
    }
    if (entered)
        mFile.FieldReadBlockEnd();
    if (block)
        mFile.FieldReadEnd();
}

void Zev5ContentReader::ReadUVMapping(ZevMesh& mesh)
{
    // Used when neither "MappingInformationType" nor the older numeric and text fields choose
    // another mapping.
    int mapping = ZevLayerElement::ByPolygonVertex;
    if (mFile.FieldReadBegin("MappingInformationType")) {
        const std::string type = mFile.FieldReadString();
        mFile.FieldReadEnd();
        // "ByPolygon" selects one UV per polygon corner here, not one per polygon. A text that is
        // neither of the two gives AllSame, unlike a missing field.
        if (type == "ByVertice")
            mapping = ZevLayerElement::ByControlPoint;
        else if (type == "ByPolygon")
            mapping = ZevLayerElement::ByPolygonVertex;
        else
            mapping = ZevLayerElement::AllSame;
    } else {
        // "TextureType" is asked only when "UVType" is neither 1 nor 2, so the number wins over
        // the text.
        const int uvType = mFile.FieldReadNamedInt("UVType", 0);
        if (uvType == 1)
            mapping = ZevLayerElement::ByPolygonVertex;
        else if (uvType == 2)
            mapping = ZevLayerElement::ByPolygon;
        else if (std::string(mFile.FieldReadNamedString("TextureType", "")) == "ByFace")
            mapping = ZevLayerElement::ByPolygon;
    }
    mesh.InitTextureUV(mapping);
}

void Zev5ContentReader::ReadTextureUV(ZevMesh& mesh)
{
    // The "TextureUV" name is preferred, and "TexturePUV" is tried only when the file has no
    // instance of it here.
    const char* name = mFile.FieldGetInstanceCount("TextureUV") > 0 ? "TextureUV" : "TexturePUV";
    if (!mFile.FieldReadBegin(name))
        return;
    // Two numbers make a pair and an odd last one is dropped, so 9 values give 4 pairs. Per-corner
    // mapping takes that count; other mappings size the array by control points, so 8 points with
    // 4 pairs give 8 entries of which 4 are filled.
    const int pairs = mFile.FieldReadGetValueCount() / 2;
    const int count = Zev5UVsByPolygonVertex(mesh) ? pairs : mesh.GetControlPointsCount();
    mesh.ResizeTextureUV(count);
    ZevLayerElementArrayTemplate<ZevVector2>* uvs = nullptr;
    // Only the pairs present are read; the rest stay zero.
    if (mesh.GetTextureUV(&uvs) && uvs) {
        for (int i = 0; i < count && i < pairs; ++i) {
            // u is read in its own statement because C++ does not fix the order in which arguments
            // are evaluated, and two reads in one call could swap u and v.
            const double u = mFile.FieldReadDouble();
            uvs->SetAt(i, ZevVector2(u, mFile.FieldReadDouble()));
        }
    }
    mFile.FieldReadEnd();
}

void Zev5ContentReader::ReadTextureUVIndices(ZevMesh& mesh)
{
    // Only per-corner mapping uses an index list; for other mappings the field is left unread.
    ZevLayerElementUV* uvs = Zev5LayerZeroUVs(mesh);
    if (!uvs || uvs->GetMappingMode() != ZevLayerElement::ByPolygonVertex)
        return;
    auto& index = uvs->GetIndexArray();
    const char* name = mFile.FieldGetInstanceCount("TextureVertexIndex") > 0 ? "TextureVertexIndex"
                                                                              : "TextureUVVerticeIndex";
    if (mFile.FieldReadBegin(name)) {
        const int count = mFile.FieldReadGetValueCount();
        index.Clear();
        index.Resize(count);
        for (int i = 0; i < count; ++i)
            index.SetAt(i, mFile.FieldReadInt());
        mFile.FieldReadEnd();
        return;
    }
    // Without an index field each corner takes the coordinate of its own position, so 4
    // coordinates get the indices 0, 1, 2, 3.
    const int count = mesh.GetTextureUVCount();
    index.Resize(count);
    for (int i = 0; i < count; ++i)
        index.SetAt(i, i);
}

void Zev5ContentReader::PadTextureDirectArrays(ZevGeometry& geometry)
{
    // Only layers that carry a diffuse texture element count; with fewer than two of them, or no
    // model textures, nothing is padded.
    int layers = 0;
    for (int l = 0; l < geometry.GetLayerCount(); ++l)
        layers += geometry.GetLayer(l)->GetTextures(ZevLayerElement::TextureDiffuse) ? 1 : 0;
    const int textures = mModelTextures.GetCount();
    if (layers < 2 || textures == 0)
        return;
    for (int l = 0; l < geometry.GetLayerCount(); ++l) {
        ZevLayerElementTexture* element = geometry.GetLayer(l)->GetTextures(ZevLayerElement::TextureDiffuse);
        if (!element || element->GetReferenceMode() != ZevLayerElement::IndexToDirect)
            continue;
        auto& direct = element->GetDirectArray();
        auto& index = element->GetIndexArray();
        for (int i = 0; i < index.GetCount(); ++i) {
            // Indices past what the file could mean are left unpadded.
            const int wanted = index.GetAt(i);
            // With 6 indices and 2 textures, values 0 to 7 pass. The bound keeps a damaged index
            // from growing the direct array without limit.
            if (wanted < 0 || wanted >= index.GetCount() + textures)
                continue;
            // Entries are added until wanted is a valid position. With 1 entry, 2 textures and
            // wanted 3, positions 1, 2 and 3 receive textures 1, 0 and 0, as positions past the
            // model's list fall back to its first texture.
            while (direct.GetCount() <= wanted) {
                const int position = direct.GetCount();
                direct.Add(mModelTextures[position < textures ? position : 0]);
            }
        }
    }
}
