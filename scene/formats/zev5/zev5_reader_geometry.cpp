// ZEV 5 meshes: control points, polygons and layer elements.

#include "scene/formats/zev5/zev5_reader_content.h"

#include "scene/core/zev_status.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_layer_element_removal.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zev_layer_element_modes.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

namespace {

// Legacy mesh fields carry no layer number, so their readers share layer 0, which is made here on
// first use.
ZevLayer* Zev5ReadLayerZero(ZevGeometry& geometry)
{
    if (geometry.GetLayerCount() == 0)
        geometry.CreateLayer();
    return geometry.GetLayer(0);
}

// The comparison is exact, and "ByVertice" is the file's own spelling for one value per control
// point. An empty or unknown name gives None, which ReadLayers takes as the sign of a name it does
// not know.
int Zev5ReadMappingMode(const char* name)
{
    if (std::strcmp(name, "ByVertice") == 0)
        return ZevLayerElement::ByControlPoint;
    if (std::strcmp(name, "ByPolygonVertex") == 0)
        return ZevLayerElement::ByPolygonVertex;
    if (std::strcmp(name, "ByPolygon") == 0)
        return ZevLayerElement::ByPolygon;
    if (std::strcmp(name, "AllSame") == 0)
        return ZevLayerElement::AllSame;
    return ZevLayerElement::None;
}

// Direct is the answer both for "Direct" and for a name not known here, so a caller that must tell
// the two apart has to look at the text again, as ReadLayers does.
int Zev5ReadReferenceMode(const char* name)
{
    if (std::strcmp(name, "Index") == 0)
        return ZevLayerElement::Index;
    if (std::strcmp(name, "IndexToDirect") == 0)
        return ZevLayerElement::IndexToDirect;
    return ZevLayerElement::Direct;
}

// The texture blend modes the object layout names.
int Zev5BlendModeFromName(const char* name)
{
    static const std::pair<const char*, int> kModes[] = {
        {"Add", 1}, {"Modulate", 2}, {"Modulate2", 3}, {"Over", 4}, {"MaxBlend", 31}};
    // A null name matches nothing and ends at 0, the same as an unknown or empty one.
    for (const auto& [text, mode] : kModes) {
        if (name && std::strcmp(name, text) == 0)
            return mode;
    }
    return 0;
}

} // namespace

// Reads the current model block into the mesh, along a short path for the object layout and a
// longer one for the legacy layout. The results of the single steps are ignored: what ends the
// read early is a corrupt status, checked between steps.
bool Zev5ContentReader::ReadMesh(ZevMesh& mesh)
{
    const int geometryVersion = mFile.FieldReadNamedInt("GeometryVersion", 0);
    // Vertices come first because the polygon indices are checked against the number of control
    // points.
    ReadVertices(mesh);
    ReadPolygonVertexIndex(mesh);
    if (StatusIsCorrupt())
        return false;
    // In the object layout normals, colours, groups and texture ids all sit in layer elements, so
    // ReadLayers replaces the separate steps below.
    if (!IsLegacy()) {
        ReadLayers(mesh);
        if (StatusIsCorrupt())
            return false;
        ReadGeometryLinks(mesh);
        ReadGeometryShapes(mesh);
        return !StatusIsCorrupt();
    }
    // These three run after the polygons are complete: groups are compared with the polygon count,
    // and colours with the control point or polygon vertex count.
    bool (Zev5ContentReader::*const steps[])(ZevMesh&) = {&Zev5ContentReader::ReadNormals,
                                                         &Zev5ContentReader::ReadPolygonGroups,
                                                         &Zev5ContentReader::ReadVertexColors};
    // A step that merely returns false does not stop the mesh. ReadVertexColors does so when it
    // drops colours that do not fit, and the remaining steps still run.
    for (auto step : steps) {
        (this->*step)(mesh);
        if (StatusIsCorrupt())
            return false;
    }
    ReadGeometryMaterials(mesh);
    ReadGeometryTextures(mesh);
    ReadGeometryLinks(mesh);
    ReadGeometryShapes(mesh);
    ReadGeometryLayers(mesh);
    if (StatusIsCorrupt())
        return false;
    // The material mapping is set up before ReadMaterialIndices below, which looks at the
    // element's reference mode to decide whether to take the indices. A missing or unknown
    // assignation sets up nothing here.
    const char* assignation = mFile.FieldReadNamedString("MaterialAssignation", "");
    if (std::strcmp(assignation, "ByVertice") == 0)
        mesh.InitMaterialIndices(ZevLayerElement::ByControlPoint);
    else if (std::strcmp(assignation, "ByPolygon") == 0)
        mesh.InitMaterialIndices(ZevLayerElement::ByPolygon);
    else if (std::strcmp(assignation, "AllSame") == 0)
        mesh.InitMaterialIndices(ZevLayerElement::AllSame);
    // Layers read from "GeometryLayer" blocks carry their own texture
    // modes and ids; the model-level ones would overwrite them.
    if (!mReadGeometryLayerBlocks) {
        // Only "ByPolygon" gives one texture per polygon; a missing mode or some other text means
        // one for the whole mesh. A geometry without textures of its own gets no texture element
        // here.
        const bool byPolygon = std::strcmp(mFile.FieldReadNamedString("TextureMode", ""), "ByPolygon") == 0;
        if (mModelTextures.GetCount() > 0)
            mesh.InitTextureIndices(byPolygon ? ZevLayerElement::ByPolygon : ZevLayerElement::AllSame,
                                    ZevLayerElement::TextureDiffuse);
    }
    ReadMaterialIndices(mesh);
    if (!mReadGeometryLayerBlocks) {
        ReadTextureIndices(mesh);
        ReadGeometryUVInfo(mesh);
    }
    // This comes last because the padding is measured by the texture indices read above. A file
    // without "GeometryVersion" reads as 0 and so is padded too.
    if (geometryVersion <= 123)
        PadTextureDirectArrays(mesh);
    return !StatusIsCorrupt();
}

// A mesh without the field keeps the control points it has, and that counts as success.
bool Zev5ContentReader::ReadVertices(ZevMesh& mesh)
{
    if (!mFile.FieldReadBegin("Vertices"))
        return true;
    // Three numbers make a point and an incomplete last one is dropped: 10 values give 3 points.
    const int count = mFile.FieldReadGetValueCount() / 3;
    mesh.InitControlPoints(count);
    for (int i = 0; i < count; ++i) {
        double point[3];
        mFile.FieldReadDouble3(point);
        mesh.SetControlPointAt(ZevVector4(point[0], point[1], point[2], 0.0), i);
    }
    mFile.FieldReadEnd();
    return true;
}

// Rebuilds polygons from one flat list in which a negative value marks the last corner of a
// polygon and holds the bitwise complement of its index. With at least four control points, 0, 1,
// 2, -4 gives one polygon of the corners 0, 1, 2, 3, since ~-4 is 3.
bool Zev5ContentReader::ReadPolygonVertexIndex(ZevMesh& mesh)
{
    if (!mFile.FieldReadBegin("PolygonVertexIndex"))
        return true;
    const int count = mFile.FieldReadGetValueCount();
    const int controlPoints = mesh.GetControlPointsCount();
    bool open = false;
    bool outside = false;
    for (int i = 0; i < count; ++i) {
        const int value = mFile.FieldReadInt();
        // The complement of a negative int is never negative, so the upper bound below is the only
        // range check needed. The complement also lets corner 0 close a polygon, as -1, which a
        // plain minus sign could not express.
        const int vertex = value < 0 ? ~value : value;
        // An index past the control points is never added to the mesh. The loop goes on to the end
        // of the field, but the whole mesh then fails through the status set below.
        if (vertex >= controlPoints) {
            outside = true;
            continue;
        }
        // A polygon is begun only at its first usable corner, so an empty field or one of nothing
        // but bad indices begins none.
        if (!open) {
            mesh.BeginPolygon(-1, -1, -1);
            open = true;
        }
        mesh.AddPolygon(vertex);
        if (value < 0) {
            mesh.EndPolygon();
            open = false;
        }
    }
    // A last polygon without its closing negative index still ends.
    if (open)
        mesh.EndPolygon();
    mFile.FieldReadEnd();
    // The error is set once, after the field is closed, however many indices were bad. ReadMesh
    // stops on this status and not on the return value.
    if (outside)
        mStatus.SetCode(ZevStatus::kInvalidFile, "Polygon vertex index outside the control points");
    return !outside;
}

bool Zev5ContentReader::ReadNormals(ZevMesh& mesh)
{
    if (!mFile.FieldReadBegin("Normals"))
        return true;
    // Three numbers make a normal. InitNormals prepares the element on the mesh, which is then
    // fetched from layer 0 and filled.
    const int count = mFile.FieldReadGetValueCount() / 3;
    mesh.InitNormals(count);
    ZevLayerElementNormal* normals = Zev5ReadLayerZero(mesh)->GetNormals();
    if (normals) {
        auto& direct = normals->GetDirectArray();
        // The loop ends at the shorter of the file's count and the array's real size, so it never
        // writes past what InitNormals made.
        for (int i = 0; i < count && i < direct.GetCount(); ++i) {
            double value[3];
            mFile.FieldReadDouble3(value);
            direct.SetAt(i, ZevVector4(value[0], value[1], value[2], 0.0));
        }
    }
    mFile.FieldReadEnd();
    return true;
}

// Reads the legacy colour block into layer 0 and checks only afterwards whether the colours fit
// the mesh. True means there were none to read or they were usable; false means they were dropped
// or no element could be made.
bool Zev5ContentReader::ReadVertexColors(ZevMesh& mesh)
{
    if (!mFile.FieldReadBegin("VertexColorInfo"))
        return true;
    if (!mFile.FieldReadBlockBegin()) {
        mFile.FieldReadEnd();
        return true;
    }
    ZevLayer* layer = Zev5ReadLayerZero(mesh);
    ZevLayerElementVertexColor* colors = layer ? layer->GetVertexColors() : nullptr;
    if (layer && !colors) {
        colors = ZevLayerElementVertexColor::Create(&mesh, "");
        layer->SetVertexColors(colors);
    }
    mFile.FieldReadNamedInt("Version", 0);
    // Kept as a copy, because it is compared only after further fields have been read and the
    // block is closed.
    const std::string mapping = mFile.FieldReadNamedString("MappingInformationType", "");
    ZevLayerElementArrayTemplate<ZevColor>* direct = colors ? &colors->GetDirectArray() : nullptr;
    ZevLayerElementArrayTemplate<int>* index = colors ? &colors->GetIndexArray() : nullptr;
    // A provisional mode: the final one is chosen below, once it is known whether the file brought
    // indices.
    if (colors)
        colors->SetReferenceMode(ZevLayerElement::IndexToDirect);
    if (mFile.FieldReadBegin("Colors")) {
        // Four numbers make a colour, so 9 values give 2 colours and the last number is left
        // unread.
        const int count = mFile.FieldReadGetValueCount() / 4;
        if (direct) {
            direct->Resize(count);
            for (int i = 0; i < count && i < direct->GetCount(); ++i) {
                double value[4];
                for (double& component : value)
                    component = mFile.FieldReadDouble();
                direct->SetAt(i, ZevColor(value[0], value[1], value[2], value[3]));
            }
        }
        mFile.FieldReadEnd();
    }
    if (mFile.FieldReadBegin("ColorIndex")) {
        const int count = mFile.FieldReadGetValueCount();
        if (index) {
            index->Resize(count);
            for (int i = 0; i < count && i < index->GetCount(); ++i)
                index->SetAt(i, mFile.FieldReadInt());
        }
        mFile.FieldReadEnd();
    }
    mFile.FieldReadBlockEnd();
    mFile.FieldReadEnd();
    // Without an element the fields were still opened and closed in pairs, so the file position is
    // right for the next step.
    if (!colors)
        return false;
    bool ok = direct->GetCount() > 0;
    if (ok) {
        // With indices, it is their number that must match the mesh; without them, the number of
        // colours. Five colours with 24 indices fit a mesh of 24 polygon vertices under
        // "ByPolygonVertex", while five colours alone do not.
        const bool indexed = index->GetCount() > 0;
        colors->SetReferenceMode(indexed ? ZevLayerElement::IndexToDirect : ZevLayerElement::Direct);
        const int count = indexed ? index->GetCount() : direct->GetCount();
        if (mapping == "ByVertice") {
            colors->SetMappingMode(ZevLayerElement::ByControlPoint);
            ok = count == mesh.GetControlPointsCount();
        } else if (mapping == "ByPolygonVertex") {
            colors->SetMappingMode(ZevLayerElement::ByPolygonVertex);
            ok = count == mesh.GetPolygonVertexCount();
        } else {
            // Only the two mappings above are accepted for legacy colours; "ByPolygon", "AllSame"
            // and a missing name all lead to the colours being dropped.
            ok = false;
        }
    }
    // Colours that cannot be mapped are dropped; the element stays.
    if (!ok) {
        direct->Clear();
        index->Clear();
    }
    return ok;
}

bool Zev5ContentReader::ReadPolygonGroups(ZevMesh& mesh)
{
    const int polygons = mesh.GetPolygonCount();
    const bool present = mFile.FieldReadBegin("PolygonGroup");
    // Groups are taken only when there is exactly one per polygon. Another count leaves the mesh
    // without them and is not an error.
    if (present && mFile.FieldReadGetValueCount() == polygons) {
        ZevLayer* layer = Zev5ReadLayerZero(mesh);
        ZevLayerElementPolygonGroup* groups = layer->GetPolygonGroups();
        if (!groups) {
            groups = ZevLayerElementPolygonGroup::Create(&mesh, "");
            layer->SetPolygonGroups(groups);
        }
        if (groups) {
            groups->SetMappingMode(ZevLayerElement::ByPolygon);
            groups->SetReferenceMode(ZevLayerElement::Index);
            auto& index = groups->GetIndexArray();
            index.Resize(polygons);
            for (int i = 0; i < polygons; ++i)
                index.SetAt(i, mFile.FieldReadInt());
        }
    }
    if (present)
        mFile.FieldReadEnd();
    return true;
}

// Adds each "Material" field of the block to the geometry in file order. With the material option
// off nothing is read and the step still succeeds.
bool Zev5ContentReader::ReadGeometryMaterials(ZevGeometry& geometry)
{
    if (!Option("Import|AdvOptGrp|FileFormat|Zev|Material", true))
        return true;
    while (mFile.FieldReadBegin("Material")) {
        ZevSurfacePhong* material = ZevSurfacePhong::Create(geometry.GetScene(), "");
        if (material) {
            // A material that fails to read was never attached to the geometry, so it is destroyed
            // here and the loop goes on with the next field.
            if (ReadMaterial(*material))
                geometry.AddMaterial(material, 0, nullptr, true);
            else
                material->Destroy();
        }
        mFile.FieldReadEnd();
    }
    return true;
}

bool Zev5ContentReader::ReadMaterialIndices(ZevMesh& mesh)
{
    if (!mFile.FieldReadBegin("Materials"))
        return true;
    ZevLayer* layer = Zev5ReadLayerZero(mesh);
    ZevLayerElementMaterial* materials = layer->GetMaterials();
    if (!materials) {
        materials = ZevLayerElementMaterial::Create(&mesh, "");
        layer->SetMaterials(materials);
    }
    // An element in direct mode uses no indices, so the file's are passed over.
    if (materials && materials->GetReferenceMode() != ZevLayerElement::Direct) {
        const int count = mFile.FieldReadGetValueCount();
        auto& index = materials->GetIndexArray();
        index.Resize(count);
        for (int i = 0; i < count; ++i)
            index.SetAt(i, mFile.FieldReadInt());
        // Indices into an empty direct array would name no material, so the element is taken off
        // the mesh. The index reference must not be used after this.
        if (materials->GetReferenceMode() == ZevLayerElement::IndexToDirect &&
            materials->GetDirectArray().GetCount() == 0)
            ZevRemoveLayerElement(mesh, materials);
    }
    mFile.FieldReadEnd();
    return true;
}

// Gives the diffuse texture element of layer 0 its ids. ReadMesh calls it only when no
// "GeometryLayer" blocks were read, as those bring their own ids.
bool Zev5ContentReader::ReadTextureIndices(ZevMesh& mesh)
{
    ZevLayer* layer = Zev5ReadLayerZero(mesh);
    ZevLayerElementTexture* textures = layer->GetTextures(ZevLayerElement::TextureDiffuse);
    if (mFile.FieldReadBegin("TextureId")) {
        if (!textures) {
            textures = ZevLayerElementTexture::Create(&mesh, "");
            layer->SetTextures(ZevLayerElement::TextureDiffuse, textures);
        }
        if (textures) {
            auto& index = textures->GetIndexArray();
            // The ids replace whatever the element held before, instead of being added to it.
            index.Clear();
            const int count = mFile.FieldReadGetValueCount();
            for (int i = 0; i < count; ++i)
                index.Add(mFile.FieldReadInt());
        }
        mFile.FieldReadEnd();
    } else if (textures) {
        // With an element but no "TextureId" field, one index to the last texture is appended:
        // with 3 textures, index 2. With no texture nothing is added.
        const int last = mesh.GetTextureCount(0, ZevLayerElement::TextureDiffuse) - 1;
        if (last >= 0)
            textures->GetIndexArray().Add(last);
    }
    return true;
}

// Works in two passes. The first reads each kind of layer element into its own list; the second
// reads the "Layer" blocks, which name an element by type and by its position in that list.
// Nothing is set on a layer before all lists are complete.
bool Zev5ContentReader::ReadLayers(ZevGeometry& geometry)
{
    ZevArray<ZevLayerElementMaterial*> materialList;
    ZevArray<ZevLayerElementNormal*> normalList;
    ZevArray<ZevLayerElementVertexColor*> colorList;
    ZevArray<ZevLayerElementPolygonGroup*> groupList;
    ZevArray<ZevLayerElementTexture*> textureList;
    ZevArray<ZevLayerElementUV*> uvList;
    // One element per section field: the shared header, then its data; the
    // data reader says whether the element joins the list. A mode name the
    // reader does not know is said, and indices the section holds are read
    // in withIndex, the one mode they can be read in.
    auto readSections = [this, &geometry](const char* section, const char* indexField, int withIndex, auto& list,
                                          auto readData) {
        using Element = std::remove_pointer_t<std::remove_reference_t<decltype(list[0])>>;
        while (mFile.FieldReadBegin(section)) {
            // The number written after the section name is read only to step over it; an element's
            // place in its list comes from the order of the sections.
            mFile.FieldReadInt();
            Element* element = Element::Create(&geometry, "");
            // A section without a block still lists its empty element, which keeps the positions
            // of those after it. With a block, the data reader decides.
            bool listed = element != nullptr;
            ZevLayerModeNotes notes;
            if (element && mFile.FieldReadBlockBegin()) {
                // Names are read only above version 100, and only the part after the first "::" is
                // kept, so "A::B" becomes "B".
                if (mFile.FieldReadNamedInt("Version", 0) > 100)
                    element->SetName(StripPrefix(mFile.FieldReadNamedString("Name", "")));
                const char* mappingText = mFile.FieldReadNamedString("MappingInformationType", "");
                const int mapping = Zev5ReadMappingMode(mappingText);
                element->SetMappingMode(static_cast<ZevLayerElement::EMappingMode>(mapping));
                ZevNoteMappingMode(mFile, section, {mappingText, mapping != ZevLayerElement::None}, notes);
                const char* referenceText = mFile.FieldReadNamedString("ReferenceInformationType", "");
                const int reference = Zev5ReadReferenceMode(referenceText);
                // Unknown names also come back as Direct, so Direct counts as known only when the
                // text really says so: "Index" is known, an empty text is not.
                const ZevLayerModeName name{referenceText, reference != ZevLayerElement::Direct ||
                                                                std::strcmp(referenceText, "Direct") == 0};
                // The mode must be settled before readData runs, because the colour, texture and
                // UV readers ask the element for it to decide whether to read indices.
                element->SetReferenceMode(static_cast<ZevLayerElement::EReferenceMode>(
                    ZevSettleReferenceMode(mFile, section, name, reference, indexField, withIndex, notes)));
                listed = readData(*element);
                mFile.FieldReadBlockEnd();
                ZevSayLayerModeNotes(mFile, geometry.GetZevManager(), notes);
            }
            if (listed)
                list.Add(element);
            mFile.FieldReadEnd();
        }
    };
    // The named field's ints appended to an index array; how many.
    auto readIndices = [this](const char* name, auto& element) {
        // A missing field and an empty one both give 0, which is what keeps a texture element off
        // its list.
        if (!mFile.FieldReadBegin(name))
            return 0;
        const int count = mFile.FieldReadGetValueCount();
        for (int i = 0; i < count; ++i)
            element.GetIndexArray().Add(mFile.FieldReadInt());
        mFile.FieldReadEnd();
        return count;
    };
    auto indexed = [](const ZevLayerElement& element) {
        return element.GetReferenceMode() == ZevLayerElement::Index ||
               element.GetReferenceMode() == ZevLayerElement::IndexToDirect;
    };
    // Material indices are read whatever the reference mode is, and the element is listed even
    // when it has none.
    readSections("LayerElementMaterial", "Materials", ZevLayerElement::IndexToDirect, materialList, [&](ZevLayerElementMaterial& element) {
        readIndices("Materials", element);
        return true;
    });
    // Normals are read without an index field, hence the null name and Direct as the mode to fall
    // back on.
    readSections("LayerElementNormal", nullptr, ZevLayerElement::Direct, normalList, [this](ZevLayerElementNormal& element) {
        if (!mFile.FieldReadBegin("Normals"))
            return true;
        const int count = mFile.FieldReadGetValueCount() / 3;
        for (int i = 0; i < count; ++i) {
            double value[3];
            mFile.FieldReadDouble3(value);
            element.GetDirectArray().Add(ZevVector4(value[0], value[1], value[2], 0.0));
        }
        mFile.FieldReadEnd();
        return true;
    });
    readSections("LayerElementColor", "ColorIndex", ZevLayerElement::IndexToDirect, colorList, [&](ZevLayerElementVertexColor& element) {
        if (mFile.FieldReadBegin("Colors")) {
            const int count = mFile.FieldReadGetValueCount() / 4;
            for (int i = 0; i < count; ++i) {
                double value[4];
                for (double& channel : value)
                    channel = mFile.FieldReadDouble();
                element.GetDirectArray().Add(ZevColor(value[0], value[1], value[2], value[3]));
            }
            mFile.FieldReadEnd();
        }
        // Indices are read only in the mode that uses them; in direct mode the colours stand in
        // mapping order themselves.
        if (element.GetReferenceMode() == ZevLayerElement::IndexToDirect)
            readIndices("ColorIndex", element);
        return true;
    });
    readSections("LayerElementPolygonGroup", "PolygonGroup", ZevLayerElement::Index, groupList, [&](ZevLayerElementPolygonGroup& element) {
        readIndices("PolygonGroup", element);
        return true;
    });
    // A texture element without ids (a direct one among them) stays out.
    readSections("LayerElementTexture", "TextureId", ZevLayerElement::IndexToDirect, textureList, [&](ZevLayerElementTexture& element) {
        element.SetBlendMode(Zev5BlendModeFromName(mFile.FieldReadNamedString("BlendMode", "")));
        const double alpha = mFile.FieldReadNamedDouble("TextureAlpha", 0.0);
        // Alpha is held to the range 0 to 1, so 1.5 becomes 1. A missing value reads as 0.
        element.SetAlpha(alpha < 0.0 ? 0.0 : alpha > 1.0 ? 1.0 : alpha);
        // The mode is tested first, so for a direct element the ids are not even read.
        return indexed(element) && readIndices("TextureId", element) > 0;
    });
    readSections("LayerElementUV", "UVIndex", ZevLayerElement::IndexToDirect, uvList, [&](ZevLayerElementUV& element) {
        if (mFile.FieldReadBegin("UV")) {
            const int count = mFile.FieldReadGetValueCount() / 2;
            for (int i = 0; i < count; ++i) {
                // u gets a statement of its own because C++ does not fix the order in which call
                // arguments are evaluated; two reads inside the call could swap u and v.
                const double u = mFile.FieldReadDouble();
                element.GetDirectArray().Add(ZevVector2(u, mFile.FieldReadDouble()));
            }
            mFile.FieldReadEnd();
        }
        if (element.GetReferenceMode() == ZevLayerElement::IndexToDirect)
            readIndices("UVIndex", element);
        return true;
    });
    // A fresh all-same, direct element where the file names the first of
    // a kind it did not keep.
    auto allSame = [](auto* made) {
        if (made) {
            made->SetMappingMode(ZevLayerElement::AllSame);
            made->SetReferenceMode(ZevLayerElement::Direct);
        }
        return made;
    };
    // A position outside the list gives null instead of reading past its end, so a wrong index in
    // the file leaves that element unset.
    auto listed = [](auto& list, int i) { return i >= 0 && i < list.GetCount() ? list[i] : nullptr; };
    while (mFile.FieldReadBegin("Layer")) {
        const int layerIndex = mFile.FieldReadInt();
        // A negative index is skipped. Otherwise layers are added until the index exists, so index
        // 2 in a geometry without layers makes 0, 1 and 2. The loop also ends when a layer cannot
        // be made.
        if (layerIndex >= 0 && mFile.FieldReadBlockBegin()) {
            // Layers up to the index exist before anything is placed.
            while (geometry.GetLayerCount() <= layerIndex && geometry.CreateLayer() >= 0) {
            }
            // Null when the layers could not be made; the elements are then skipped and the block
            // is still closed.
            ZevLayer* layer = geometry.GetLayer(layerIndex);
            while (layer && mFile.FieldReadBegin("LayerElement")) {
                if (mFile.FieldReadBlockBegin()) {
                    const std::string type = mFile.FieldReadNamedString("Type", "");
                    // A missing index counts as 0, the first element of the type.
                    const int i = mFile.FieldReadNamedInt("TypedIndex", 0);
                    if (type == "LayerElementMaterial") {
                        ZevLayerElementMaterial* element = listed(materialList, i);
                        if (!element && i == 0)
                            element = allSame(ZevLayerElementMaterial::Create(&geometry, ""));
                        if (element)
                            layer->SetMaterials(element);
                    } else if (type == "LayerElementNormal") {
                        if (ZevLayerElementNormal* element = listed(normalList, i))
                            layer->SetNormals(element);
                    } else if (type == "LayerElementColor") {
                        if (ZevLayerElementVertexColor* element = listed(colorList, i))
                            layer->SetVertexColors(element);
                    } else if (type == "LayerElementTexture") {
                        // The list lacks texture elements that had no ids, so a layer may well
                        // name one that was left out. For position 0 an all-same element takes its
                        // place.
                        ZevLayerElementTexture* element = listed(textureList, i);
                        if (!element && i == 0)
                            element = allSame(ZevLayerElementTexture::Create(&geometry, ""));
                        if (element)
                            layer->SetTextures(ZevLayerElement::TextureDiffuse, element);
                    } else if (type == "LayerElementUV") {
                        // UV sets are attached to the diffuse channel, the same one the layer's
                        // textures are set on.
                        if (ZevLayerElementUV* element = listed(uvList, i))
                            layer->SetUVs(element, ZevLayerElement::TextureDiffuse);
                    } else if (type == "LayerElementPolygonGroup") {
                        if (ZevLayerElementPolygonGroup* element = listed(groupList, i))
                            layer->SetPolygonGroups(element);
                    }
                    mFile.FieldReadBlockEnd();
                }
                mFile.FieldReadEnd();
            }
            mFile.FieldReadBlockEnd();
        }
        mFile.FieldReadEnd();
    }
    // The result is true whatever was skipped; ReadMesh goes by the status instead.
    return true;
}
