// Materials, their "profile_COMMON" effects, images of file textures and
// the textures of a mesh's texture layer elements inside effect channels.

#include "scene/formats/collada/collada_file_writer.h"

#include "scene/formats/collada/collada_sources.h"

#include "scene/core/zev_path.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_xml_text.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_implementation.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_polygon_materials.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zev_read_connections.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cstring>
#include <optional>
#include <unordered_set>

namespace {

// Writes surface materials as COLLADA "material", "effect" and "image" library elements, and hangs
// the file textures of a mesh's layers into the effects' channels. ExportNodeMaterials and
// ExportMeshTextures drive the work: both reach ExportMaterial, which writes the material and then
// its effect, and the mesh path goes on to AddTextureToEffect. The elements refer to each other by
// ids built from object names ("-fx" for effects, "-image" for images), so the same suffixes must
// be used wherever an id is made or looked up. The libraries mMaterials, mEffects and mImages are
// shared state, and each is searched before a new element is made.
struct ColladaChannelColor {
    double red;
    double green;
    double blue;
};

// Colour times factor; the factor alone as grey; black without either.
ColladaChannelColor ColladaMaterialColor(const ZevSurfaceMaterial* material, const char* colorName,
                                         const char* factorName)
{
    const ZevProperty color = material->FindProperty(colorName);
    const ZevProperty factor = material->FindProperty(factorName);
    // A missing factor counts as 1, so the colour passes unchanged. For example, colour (0.8, 0.4,
    // 0.2) with factor 0.5 gives (0.4, 0.2, 0.1), while factor 0.5 without a colour gives (0.5,
    // 0.5, 0.5).
    const double f = factor.IsValid() ? factor.Get<double>() : 1.0;
    if (color.IsValid()) {
        const ZevDouble3 value = color.Get<ZevDouble3>();
        return {value[0] * f, value[1] * f, value[2] * f};
    }
    if (factor.IsValid())
        return {f, f, f};
    return {0.0, 0.0, 0.0};
}

void ColladaWriteColor(xmlNode* shading, const char* channel, const ColladaChannelColor& color)
{
    ColladaSupport::AddEffectColor(shading, channel, color.red, color.green, color.blue);
}

// A missing property is still written, as 0. Callers that want the element left out must test for
// the property first, as ExportEffect's optional items do.
void ColladaWriteFloat(xmlNode* shading, const char* channel, const ZevSurfaceMaterial* material, const char* name)
{
    const ZevProperty property = material->FindProperty(name);
    ColladaSupport::AddEffectFloat(shading, channel, property.IsValid() ? property.Get<double>() : 0.0);
}

// The texture layer element each effect channel is read from.
int ColladaChannelTextureType(int channel)
{
    // The order must stay the same as that of the names in GetChannelName, since one channel
    // number indexes both tables: channel 2 reads TextureEmissive and is written as "emission".
    static const int kTypes[6] = {ZevLayerElement::TextureAmbient,  ZevLayerElement::TextureDiffuse,
                                  ZevLayerElement::TextureEmissive, ZevLayerElement::TextureReflection,
                                  ZevLayerElement::TextureSpecular, ZevLayerElement::TextureTransparency};
    return channel >= 0 && channel < 6 ? kTypes[channel] : -1;
}

// The scene's materials, gathered at the first look-up that needs them
// rather than at every polygon's.
class ColladaSceneMaterials {
public:
    explicit ColladaSceneMaterials(ZevScene* scene) : mScene(scene) {}
    // The index is a position in the scene's own material list, not in a node's. Without a scene,
    // or with an index outside the list, the answer is null.
    ZevSurfaceMaterial* At(int index)
    {
        if (!mScene)
            return nullptr;
        // A separate flag rather than a test for an empty array, so that a scene without materials
        // is not gathered again at each call.
        if (!mFilled) {
            mScene->FillMaterialArray(mAll);
            mFilled = true;
        }
        return index >= 0 && index < mAll.GetCount() ? mAll[index] : nullptr;
    }

private:
    ZevScene* mScene;
    ZevArray<ZevSurfaceMaterial*> mAll;
    bool mFilled = false;
};

// The material a texture goes to for an entry of the material element: the
// node's material the entry names, read through the element's own array
// (the scene's preparation may have ordered it otherwise than the node's
// materials); an index element of a node without materials names one of
// the scene's.
class ColladaMaterialPicker {
public:
    ColladaMaterialPicker(ZevLayerElementMaterial& materials, ZevNode* node, ZevScene* scene)
        : mMaterials(materials), mNode(node), mSceneMaterials(scene)
    {
        // The numbers are made only for a node that has materials. Pick relies on this: when
        // mNumbers is set, mNode is known not to be null.
        if (node && node->GetMaterialCount() > 0)
            mNumbers.emplace(&materials, *node);
    }

    // The entry is a polygon number for a by-polygon element and 0 where one material serves the
    // whole mesh. Null means that no material could be found, and the caller has to deal with it.
    ZevSurfaceMaterial* Pick(int entry)
    {
        if (!mNumbers) {
            // Without node materials only an index element can still name something, because its
            // numbers are then taken as positions in the scene's list.
            if (mMaterials.GetReferenceMode() != ZevLayerElement::Index)
                return nullptr;
            return mSceneMaterials.At(mMaterials.GetIndexArray().GetAt(entry));
        }
        // An all-same element has one number for the whole mesh, so the entry is ignored here.
        const int number =
            mMaterials.GetMappingMode() == ZevLayerElement::AllSame ? mNumbers->OfAllSame() : mNumbers->OfEntry(entry);
        // A negative number stands for no material and must not reach GetMaterial.
        return number >= 0 ? mNode->GetMaterial(number) : nullptr;
    }

private:
    // Held by reference, and the node by plain pointer: the element, the node and the scene must
    // outlive the picker, which is why it is made on the spot and dropped after use.
    ZevLayerElementMaterial& mMaterials;
    ZevNode* mNode;
    ColladaSceneMaterials mSceneMaterials;
    std::optional<ZevPolygonMaterials> mNumbers;
};

// The implementation when it is a CgFX shader, else null.
ZevImplementation* ColladaCgfxImplementation(ZevObject* object)
{
    // The class has to be checked before the cast below, which makes no check of its own.
    if (!ZevIsOf(object, ZevImplementation::ClassId))
        return nullptr;
    auto* implementation = static_cast<ZevImplementation*>(object);
    return implementation->Language.Get() == "CGFX" ? implementation : nullptr;
}

// The file of the CgFX description a shader came from.
ZevString ColladaCgfxFile(ZevImplementation* implementation)
{
    ZevBindingTable* table = implementation->GetRootTable();
    // The absolute address is preferred and the relative one is a fallback for when it is empty. A
    // shader without a root table gives an empty string.
    ZevString url = table ? table->DescAbsoluteURL.Get() : ZevString();
    if (url.IsEmpty() && table)
        url = table->DescRelativeURL.Get();
    return url;
}

// The effect's reference to the CgFX description its shader came from.
void ColladaAddCgfxImportExtra(xmlNode* effect, const ZevString& url)
{
    xmlNode* extra = ColladaSupport::NewChild(effect, "extra");
    ColladaSupport::SetAttribute(extra, "type", "import");
    xmlNode* technique = ColladaSupport::AddTechnique(extra, "NVIDIA_FXCOMPOSER");
    xmlNode* import = ColladaSupport::NewChild(technique, "import");
    ColladaSupport::SetAttribute(import, "url", url.Buffer());
    ColladaSupport::SetAttribute(import, "compiler_options", "");
    // The profile is not stored anywhere in the shader's table: it is taken from the extension of
    // the file name.
    ColladaSupport::SetAttribute(import, "profile", ZevPathUtils::GetExtension(url.Buffer()).Buffer());
}

} // namespace

// True only for a file texture set to use the default material, on a mesh that lacks one of these:
// a node, a first layer, a material element on that layer, or a material on the node. When all
// four are there, the texture goes to the existing materials instead. ExportMeshTextures makes or
// finds a material of the texture's own when this is true.
bool ColladaFileWriter::HasOwnTextureMaterial(const ZevObject* texture, ZevMesh* mesh)
{
    if (!ZevIsOf(texture, ZevFileTexture::ClassId) ||
        static_cast<const ZevFileTexture*>(texture)->GetUseMaterial() != ZevFileTexture::eDefaultMaterial)
        return false;
    ZevNode* node = mesh ? mesh->GetNode() : nullptr;
    ZevLayer* layer = mesh ? mesh->GetLayer(0) : nullptr;
    return !(node && layer && layer->GetMaterials() && node->GetMaterialCount() > 0);
}

// The name serves both as the element name inside the shading element and as part of the name of a
// material made for a texture.
const char* ColladaFileWriter::GetChannelName(int channel)
{
    static const char* const kNames[6] = {"ambient", "diffuse", "emission", "reflective", "specular", "transparent"};
    return channel >= 0 && channel < 6 ? kNames[channel] : "INVALID";
}

xmlNode* ColladaFileWriter::ExportMaterial(ZevSurfaceMaterial* material)
{
    const ZevString name = material->GetNameAsString();
    // The name is the key: a later call with the same name gets the element written first, and
    // neither its parameters nor its effect are written again. This lets nodes and meshes sharing
    // a material call this freely.
    if (xmlNode* existing = FindInLibrary(mMaterials, name.Buffer()))
        return existing;
    xmlNode* element = xmlNewNode(nullptr, ZevXmlText("material"));
    ColladaSupport::SetAttribute(element, "id", name.Buffer());
    SetNameAttribute(element, GivenName(material));
    xmlNode* instance = ColladaSupport::NewChild(element, "instance_effect");
    // For a material "Steel" this gives "#Steel-fx". It must match the id passed to ExportEffect
    // below, because AddTextureToEffect finds the effect by following this url.
    ColladaSupport::SetAttribute(instance, "url", (ZevString("#") + name + "-fx").Buffer());
    // A CgFX shader's parameters, one "setparam" per binding of its root table.
    ZevImplementation* cgfx = ColladaCgfxImplementation(material->GetImplementation(0));
    ZevBindingTable* table = cgfx ? cgfx->GetRootTable() : nullptr;
    // The loop does not run when there is no CgFX shader or no root table, so an ordinary material
    // gets a bare "instance_effect".
    for (uint64_t e = 0; table && e < table->GetEntryCount(); ++e) {
        const ZevBindingTableEntry& entry = table->GetEntry(e);
        xmlNode* setParam = ColladaSupport::NewChild(instance, "setparam");
        const ZevString what = "The name of a shader parameter of material " + SaidName(material);
        const ZevString ref = HoldableText(entry.GetDestination(), what.Buffer());
        // Set before the value is exported, since ExportParamValue reads "ref" back to name the
        // parameter in its own message.
        ColladaSupport::SetAttribute(setParam, "ref", ref.Buffer());
        ExportParamValue(material->FindPropertyHierarchical(entry.GetSource()), setParam);
        // A "setparam" holds one value: one of no form, or of no property, is left out.
        if (!xmlFirstElementChild(setParam)) {
            ReportWarning("The shader parameter " + ZevQuotedInNote(entry.GetDestination()) + " of material " +
                          SaidName(material) + " has no value the document can hold: it is not written");
            // xmlFreeNode does not detach a node from its parent, so without the unlinking first
            // the "instance_effect" would keep a pointer to freed memory.
            xmlUnlinkNode(setParam);
            xmlFreeNode(setParam);
        }
    }
    AddToLibrary(mMaterials, element);
    // The effect is written together with the material, so an element returned from here can be
    // handed straight to AddTextureToEffect.
    ExportEffect(material, name + "-fx");
    return element;
}

xmlNode* ColladaFileWriter::ExportEffect(ZevSurfaceMaterial* material, const ZevString& id)
{
    // Found by id, as materials are, so the effect is built once even if it is asked for again.
    if (xmlNode* existing = FindInLibrary(mEffects, id.Buffer()))
        return existing;
    xmlNode* effect = xmlNewNode(nullptr, ZevXmlText("effect"));
    ColladaSupport::SetAttribute(effect, "id", id.Buffer());
    SetNameAttribute(effect, GivenName(material));
    xmlNode* profile = ColladaSupport::NewChild(effect, "profile_COMMON");
    xmlNode* technique = ColladaSupport::NewChild(profile, "technique");
    ColladaSupport::SetAttribute(technique, "sid", "standard");

    const bool phong = ZevIsOf(material, ZevSurfacePhong::ClassId);
    // Phong is tested first, so a material that passes both class tests is written as phong and
    // keeps its specular items.
    const bool lambert = !phong && ZevIsOf(material, ZevSurfaceLambert::ClassId);
    // The model text decides only for materials that are neither of the two classes; for those the
    // class wins whatever the text says.
    const ZevString model = material->ShadingModel.Get();
    auto color = [material](const char* colorName, const char* factorName) {
        return ColladaMaterialColor(material, colorName, factorName);
    };
    auto exists = [material](const char* name) { return material->FindProperty(name).IsValid(); };
    // Reflectivity and transparency, each only when the material has it.
    auto writeOptionalTail = [&](xmlNode* shading) {
        if (exists("ReflectionFactor"))
            ColladaWriteFloat(shading, "reflectivity", material, "ReflectionFactor");
        if (exists("TransparentColor"))
            ColladaWriteColor(shading, "transparent", color("TransparentColor", ""));
        if (exists("TransparencyFactor"))
            ColladaWriteFloat(shading, "transparency", material, "TransparencyFactor");
    };
    // In this branch the whole set of items is written even where the material lacks a property,
    // which then comes out as black or 0. The last branch differs: it leaves out shininess,
    // reflection and transparency items the material does not have.
    if (phong || lambert) {
        xmlNode* shading = ColladaSupport::NewChild(technique, phong ? "phong" : "lambert");
        ColladaWriteColor(shading, "emission", color("EmissiveColor", "EmissiveFactor"));
        ColladaWriteColor(shading, "ambient", color("AmbientColor", "AmbientFactor"));
        ColladaWriteColor(shading, "diffuse", color("DiffuseColor", "DiffuseFactor"));
        if (phong) {
            ColladaWriteColor(shading, "specular", color("SpecularColor", "SpecularFactor"));
            ColladaWriteFloat(shading, "shininess", material, "ShininessExponent");
            ColladaWriteColor(shading, "reflective", color("ReflectionColor", ""));
            ColladaWriteFloat(shading, "reflectivity", material, "ReflectionFactor");
        }
        const ColladaChannelColor transparentColor = color("TransparentColor", "");
        // AddEffectColor is called directly because the element it returns is needed for the
        // "opaque" attribute, which ColladaWriteColor would give no access to.
        xmlNode* transparent = ColladaSupport::AddEffectColor(shading, "transparent", transparentColor.red,
                                                              transparentColor.green, transparentColor.blue);
        // With RGB_ZERO a black transparent colour means fully opaque, so the black written for a
        // missing property does not make the surface see-through.
        ColladaSupport::SetAttribute(transparent, "opaque", "RGB_ZERO");
        ColladaWriteFloat(shading, "transparency", material, "TransparencyFactor");
    } else if (model == "constant") {
        xmlNode* shading = ColladaSupport::NewChild(technique, "constant");
        ColladaWriteColor(shading, "emission", color("EmissiveColor", "EmissiveFactor"));
        writeOptionalTail(shading);
    } else if (ZevImplementation* cgfx = ColladaCgfxImplementation(material->GetDefaultImplementation())) {
        // The empty "constant" gives the technique a shading element, while the real shader is
        // only referred to from the effect's extra.
        ColladaSupport::NewChild(technique, "constant");
        const ZevString what = "The shader file of material " + SaidName(material);
        ColladaAddCgfxImportExtra(effect, HoldableText(ColladaCgfxFile(cgfx), what.Buffer()));
    } else {
        // "blinn" by model; anything else as "phong" with the same items.
        xmlNode* shading = ColladaSupport::NewChild(technique, model == "blinn" ? "blinn" : "phong");
        // These four colours are written unconditionally, so their channel elements already exist
        // when a texture is added to them later.
        ColladaWriteColor(shading, "emission", color("EmissiveColor", "EmissiveFactor"));
        ColladaWriteColor(shading, "ambient", color("AmbientColor", "AmbientFactor"));
        ColladaWriteColor(shading, "diffuse", color("DiffuseColor", "DiffuseFactor"));
        ColladaWriteColor(shading, "specular", color("SpecularColor", "SpecularFactor"));
        if (exists("ShininessExponent"))
            ColladaWriteFloat(shading, "shininess", material, "ShininessExponent");
        if (exists("ReflectionColor"))
            ColladaWriteColor(shading, "reflective", color("ReflectionColor", ""));
        writeOptionalTail(shading);
    }
    // The effect enters the library only once it is filled. From then on AddTextureToEffect may
    // look it up and change its channels.
    AddToLibrary(mEffects, effect);
    return effect;
}

// Adds at most one child to the "setparam". An invalid property or a type not handled below adds
// none, and ExportMaterial takes that emptiness as the sign to warn and drop the element.
void ColladaFileWriter::ExportParamValue(const ZevProperty& property, xmlNode* setParam)
{
    if (!property.IsValid())
        return;
    // A connected file texture takes precedence over the property's own value and type. With
    // several connected, only the first is written.
    const int textures = property.GetSrcObjectCount(ZevCriteria::ObjectType(ZevFileTexture::ClassId));
    if (textures > 0) {
        auto* texture = static_cast<ZevFileTexture*>(
            property.GetSrcObject(ZevCriteria::ObjectType(ZevFileTexture::ClassId), 0));
        xmlNode* surface = ColladaSupport::NewChild(setParam, "surface");
        ColladaSupport::SetAttribute(surface, "type", "2D");
        // ExportImage both puts the picture into the image library and returns its id, so the
        // surface does not refer to an image that was never written.
        ColladaSupport::NewChild(surface, "init_from", ExportImage(texture).Buffer());
        return;
    }
    const ZevDataType type = property.GetPropertyDataType();
    const char* typeName = type.GetName();
    if (std::strcmp(typeName, "Integer") == 0) {
        ColladaSupport::NewChild(setParam, "int", ZevString(property.Get<int>()).Buffer());
    } else if (std::strcmp(typeName, "Vector") == 0) {
        const ZevDouble3 value = property.Get<ZevDouble3>();
        ZevString text = ZevString(value[0]) + " " + ZevString(value[1]) + " " + ZevString(value[2]);
        ColladaSupport::NewChild(setParam, "float3", text.Buffer());
    } else if (std::strcmp(typeName, "Float") == 0) {
        ColladaSupport::NewChild(setParam, "float", ZevString(property.Get<double>()).Buffer());
    } else if (std::strcmp(typeName, "Matrix Transformation") == 0 || std::strcmp(typeName, "Matrix") == 0) {
        // A plain "Matrix" too: the reader makes those of "float4x4" values.
        ZevAffineMatrix matrix;
        // Assigned through the general matrix type so that the values go in as they are, without
        // being taken apart into translation, rotation and scaling.
        static_cast<ZevDouble4x4&>(matrix) = property.Get<ZevDouble4x4>();
        ColladaSupport::NewChild(setParam, "float4x4", ColladaSupport::AffineMatrixToText(matrix).Buffer());
    } else if (type.GetType() == eZevTypeBool) {
        ColladaSupport::NewChild(setParam, "bool", property.Get<bool>() ? "true" : "false");
    } else if (type.GetType() == eZevTypeString) {
        // A "setparam" of the document holds a text as an "enum".
        const ZevString what = "The text of shader parameter " + ColladaSupport::GetAttribute(setParam, "ref");
        ColladaSupport::NewChild(setParam, "enum",
                                 HoldableElementText(property.Get<ZevString>().Buffer(), what.Buffer()).Buffer());
    }
}

// Returns the image's id, whether the image is new or already in the library: a texture "Brick"
// gives "Brick-image" both times. ExportTextureElement builds the same id by itself, so the suffix
// must be changed in both places.
ZevString ColladaFileWriter::ExportImage(ZevFileTexture* texture)
{
    const ZevString id = texture->GetNameAsString() + "-image";
    if (FindInLibrary(mImages, id.Buffer()))
        return id;
    xmlNode* image = xmlNewNode(nullptr, ZevXmlText("image"));
    ColladaSupport::SetAttribute(image, "id", id.Buffer());
    SetNameAttribute(image, GivenName(texture));
    // The picture named from anywhere: a relative name is taken from the
    // working folder, where the reader's joined name stands (an old form of
    // a drive letter is one first).
    ZevString named = texture->GetFileName();
    // Position 1 is the bar after the drive letter: "C|/maps/a.png" becomes "C:/maps/a.png". This
    // has to come before the file name is worked out below, which would otherwise see no drive.
    if (ColladaSupport::StartsWithDriveBar(named))
        named[1] = ':';
    const ZevString file = ZevWrittenMediaFileName(named);
    ColladaSupport::NewChild(image, "init_from", ColladaSupport::FileReference(file).Buffer());
    AddToLibrary(mImages, image);
    return id;
}

// Goes through each layer and each of the six channels, finds the materials that should receive
// each texture, and adds it to their effects. Returns false at the first texture that cannot be
// placed, leaving what was written so far in the libraries; a mesh without textures succeeds.
bool ColladaFileWriter::ExportMeshTextures(ZevMesh* mesh)
{
    ZevNode* node = mesh->GetNode();
    const ZevString inNode = node ? ZevString(" in mesh for node ") + SaidName(node) + "." : ZevString();
    for (int i = 0; i < mesh->GetLayerCount(); ++i) {
        ZevLayer* layer = mesh->GetLayer(i);
        for (int channel = 0; channel < 6; ++channel) {
            ZevLayerElementTexture* element = layer->GetTextures(ColladaChannelTextureType(channel));
            if (!element)
                continue;
            ZevArray<ZevObject*> textures;
            // The position k in this list must mean the same as the numbers in the element's index
            // array, which are compared with it further down. For an index element these are
            // positions in the scene's texture list, otherwise positions in the element's direct
            // array.
            if (element->GetReferenceMode() == ZevLayerElement::Index && mScene) {
                ZevArray<ZevTexture*> all;
                mScene->FillTextureArray(all);
                for (int k = 0; k < all.GetCount(); ++k)
                    textures.Add(all[k]);
            } else {
                for (int k = 0; k < element->GetDirectArray().GetCount(); ++k)
                    textures.Add(static_cast<ZevObject*>(element->GetDirectArray().GetAt(k)));
            }
            for (int k = 0; k < textures.GetCount(); ++k) {
                // The list may hold other kinds of textures or objects. They are passed over with
                // a warning, and the export goes on.
                if (!ZevIsOf(textures[k], ZevFileTexture::ClassId)) {
                    ReportWarning(ZevString("Could not find texture ") + k + " of layer " + i + inNode);
                    continue;
                }
                auto* texture = static_cast<ZevFileTexture*>(textures[k]);
                const ZevString effectName = texture->GetNameAsString() + "-" + GetChannelName(channel);
                const ZevString imageId = ExportImage(texture);
                ZevLayerElementMaterial* materials = nullptr;
                // Takes the nearest material element at or below the texture's layer: a texture on
                // layer 2 without materials there uses those of layer 1, then those of layer 0.
                for (int below = i; below >= 0 && !materials; --below)
                    materials = mesh->GetLayer(below)->GetMaterials();
                ZevArray<ZevSurfaceMaterial*> receivers;
                if (HasOwnTextureMaterial(texture, mesh) || !materials) {
                    // A texture "Brick" in the diffuse channel gets the material
                    // "Brick-diffuse-Material", so the same texture in another channel gets a
                    // different one.
                    const ZevString materialName = effectName + "-Material";
                    ZevSurfaceMaterial* made = nullptr;
                    // A material of that name already on the node is used again, so a texture met
                    // on a second layer does not add a duplicate.
                    for (int m = 0; node && m < node->GetMaterialCount() && !made; ++m) {
                        if (node->GetMaterial(m) && materialName == node->GetMaterial(m)->GetName())
                            made = node->GetMaterial(m);
                    }
                    if (!made) {
                        made = ZevSurfaceMaterial::Create(mManager, materialName.Buffer());
                        // This changes the scene and not just the document: the node keeps the new
                        // material, which is how the search above finds it next time.
                        if (node && made)
                            node->AddMaterial(made);
                    }
                    receivers.Add(made);
                } else if (element->GetMappingMode() == ZevLayerElement::AllSame ||
                           materials->GetMappingMode() == ZevLayerElement::AllSame) {
                    // One texture or one material covers the whole mesh, so entry 0 stands for all
                    // polygons.
                    receivers.Add(ColladaMaterialPicker(*materials, node, mScene).Pick(0));
                } else if (materials->GetMappingMode() == ZevLayerElement::ByPolygon) {
                    // Each material once, in the order of its first polygon: a
                    // texture goes into a material's effect once, so its other
                    // polygons would only repeat the look-ups.
                    ColladaMaterialPicker picker(*materials, node, mScene);
                    std::unordered_set<ZevSurfaceMaterial*> met;
                    for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
                        // For indexed textures only the polygons that use this one count: with
                        // indices 0, 1, 0 and k = 0, polygons 0 and 2 pass and polygon 1 is
                        // skipped.
                        if (element->GetReferenceMode() != ZevLayerElement::Direct &&
                            element->GetIndexArray().GetAt(p) != k)
                            continue;
                        ZevSurfaceMaterial* picked = picker.Pick(p);
                        // insert reports true only for a material not met before, which keeps the
                        // order of first use that the set alone would lose.
                        if (met.insert(picked).second)
                            receivers.Add(picked);
                    }
                } else {
                    ReportWarning(ZevString("Mapping mode not supported for textures: ") +
                                  static_cast<int>(element->GetMappingMode()));
                    // With materials on the node the unsupported mapping costs only this texture:
                    // the receivers stay empty and the loop goes on. Without them the export of
                    // the mesh fails.
                    if (!node || node->GetMaterialCount() == 0) {
                        ReportError(ZevString("Could not find a material to export the texture ") + k + " of layer " +
                                    i + (node ? ZevString(" in mesh ") + SaidName(node) + "." : ZevString()));
                        return false;
                    }
                }
                for (int r = 0; r < receivers.GetCount(); ++r) {
                    // A null receiver, from a failed creation or a pick that found nothing, counts
                    // as a failure and ends the export of the mesh. ExportMaterial may be called
                    // for a material already written, since it then returns the existing element.
                    xmlNode* materialElement = receivers[r] ? ExportMaterial(receivers[r]) : nullptr;
                    mSuccess = materialElement &&
                               AddTextureToEffect(materialElement, texture, imageId, i, channel);
                    if (!mSuccess)
                        return false;
                }
            }
        }
    }
    return true;
}

// Follows the material's url to its effect and from there down to the channel element. A missing
// instance or effect is an error and gives false; a missing profile, technique or shading element
// only warns and gives true, so the rest of the mesh is still exported.
bool ColladaFileWriter::AddTextureToEffect(xmlNode* materialElement, ZevTexture* texture, const ZevString& imageId,
                                           int layer, int channel)
{
    const ZevString sentence = ZevString(" Could not export texture ") + SaidName(texture) + ".";
    xmlNode* instance = ColladaSupport::FindChildElement(materialElement, "instance_effect");
    const ZevString url = ColladaSupport::GetAttribute(instance, "url");
    if (!instance || url.IsEmpty()) {
        ReportError(ZevString("could not find instance effect in material node ") +
                    ZevPlainText(materialElement->name) + "." + sentence);
        return false;
    }
    // The url is a reference such as "#Steel-fx" while the library holds the bare id "Steel-fx",
    // so a leading '#' is stepped over.
    xmlNode* effect = FindInLibrary(mEffects, url.Buffer()[0] == '#' ? url.Buffer() + 1 : url.Buffer());
    if (!effect) {
        ReportError(ZevString("could not find library effect ") + url + "." + sentence);
        return false;
    }
    xmlNode* profile = ColladaSupport::FindChildElement(effect, "profile_COMMON");
    if (!profile) {
        ReportWarning(ZevString("Could not find common profile in library effect ") + url + "." + sentence);
        return true;
    }
    xmlNode* technique = ColladaSupport::FindChildElement(profile, "technique");
    if (!technique) {
        ReportWarning(ZevString("Could not find technique in library effect ") + url + "." + sentence);
        return true;
    }
    // A "constant" shading element is not among those tried, so a texture for such an effect ends
    // in the warning below and is left out.
    xmlNode* shading = ColladaSupport::FindChildElement(technique, "phong");
    if (!shading)
        shading = ColladaSupport::FindChildElement(technique, "lambert");
    if (!shading)
        shading = ColladaSupport::FindChildElement(technique, "blinn");
    if (!shading) {
        ReportWarning(ZevString("Could not find phong node in library effect ") + url + "." + sentence);
        return true;
    }
    const char* channelName = GetChannelName(channel);
    xmlNode* channelElement = ColladaSupport::FindChildElement(shading, channelName);
    // Some channels are written only when the material has the property, "reflective" for example,
    // so the element may have to be made here.
    if (!channelElement)
        channelElement = ColladaSupport::NewChild(shading, channelName);
    // Meshes sharing a material bring the same texture again. One already in the channel counts as
    // success and is not added twice.
    for (xmlNode* child = ColladaSupport::FindChildElement(channelElement, "texture"); child;
         child = ColladaSupport::FindChildElement(channelElement, "texture", child)) {
        if (ColladaSupport::AttributeEquals(child, "texture", imageId.Buffer()))
            return true;
    }
    xmlNode* textureElement = ExportTextureElement(texture, imageId, layer);
    // From here the document tree owns the element; the pointer stays valid for the step below.
    xmlAddChild(channelElement, textureElement);
    // A channel holds a colour or a texture: the colour under the texture
    // goes into the texture's extra, where the reader takes it from.
    if (xmlNode* color = ColladaSupport::FindChildElement(channelElement, "color")) {
        // The extra is there because ExportTextureElement makes one for each texture element.
        xmlNode* extra = ColladaSupport::FindChildElement(textureElement, "extra");
        // The colour is moved, not copied, so it must leave the channel first. A second texture
        // added to the same channel then finds no colour, and the colour stays with the first.
        xmlUnlinkNode(color);
        xmlAddChild(ColladaSupport::AddTechnique(extra, "ZEV"), color);
    }
    return true;
}

// Returns an element that belongs to no tree yet; the caller must attach it or free it.
xmlNode* ColladaFileWriter::ExportTextureElement(ZevTexture* texture, const ZevString& imageId, int layer)
{
    (void)imageId;
    xmlNode* element = xmlNewNode(nullptr, ZevXmlText("texture"));
    ColladaSupport::SetAttribute(element, "texture", (texture->GetNameAsString() + "-image").Buffer());
    // The layer number links the texture to a set of coordinates: layer 0 gives "CHANNEL0", layer
    // 1 "CHANNEL1".
    ColladaSupport::SetAttribute(element, "texcoord", (ZevString("CHANNEL") + layer).Buffer());
    xmlNode* extra = ColladaSupport::NewChild(element, "extra");
    xmlNode* technique = ColladaSupport::AddTechnique(extra, "MAYA");
    xmlNode* wrapU = ColladaSupport::NewChild(technique, "wrapU", texture->GetWrapModeU() == 1 ? "FALSE" : "TRUE");
    // The layer number in the sid tells the settings of different layers apart, as in "wrapU0" and
    // "wrapU1".
    ColladaSupport::SetAttribute(wrapU, "sid", (ZevString("wrapU") + layer).Buffer());
    xmlNode* wrapV = ColladaSupport::NewChild(technique, "wrapV", texture->GetWrapModeV() == 1 ? "FALSE" : "TRUE");
    ColladaSupport::SetAttribute(wrapV, "sid", (ZevString("wrapV") + layer).Buffer());
    // Only two names are ever written: mode 0 becomes "NONE" and every other mode "ADD", so the
    // differences between the other modes are not kept.
    ColladaSupport::NewChild(technique, "blend_mode", texture->GetBlendMode() == 0 ? "NONE" : "ADD");
    return element;
}

// Writes materials whether or not a texture uses them. It need not run before ExportMeshTextures,
// which exports the materials it needs by itself; whichever comes second finds them in the
// library.
void ColladaFileWriter::ExportNodeMaterials(ZevNode* node)
{
    for (int i = 0; i < node->GetMaterialCount(); ++i) {
        // A material slot may be empty and is then skipped, because ExportMaterial uses its
        // argument without a test.
        if (ZevSurfaceMaterial* material = node->GetMaterial(i))
            ExportMaterial(material);
    }
}
