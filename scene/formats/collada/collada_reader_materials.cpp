// Materials, effects ("profile_COMMON" or an imported CgFX description) and
// images. File references are kept as names: nothing is opened (a picture
// not where its reference says is looked for beside the document).

#include "scene/formats/collada/collada_file_reader.h"

#include "scene/core/zev_data_type.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_xml_text.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_entry_view.h"
#include "scene/geometry/zev_implementation.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zev_read_connections.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cctype>
#include <cstring>

namespace {

// Takes three numbers, so of a <color> or <float4> with four only the first three reach the
// material; the alpha of a <transparent> colour is read separately in ReadTransparency.
ZevDouble3 LookColor(const xmlNode* element)
{
    ZevDouble3 color;
    ColladaSupport::ParseDouble3Value(ColladaSupport::GetElementText(element), color);
    return color;
}

// The folder of the document file ("" without one).
ZevString LookDocumentFolder(const ZevString& fileName)
{
    // Cuts at the last "/", so "scenes/a.dae" (slash at 6) gives "scenes". A name without a slash
    // makes ReverseFind negative, which must be caught before the cast to size_t turns it into a
    // huge length.
    const int slash = fileName.ReverseFind('/');
    return slash < 0 ? ZevString() : fileName.Left(static_cast<size_t>(slash));
}

// True for something that exists and is not a folder. The folder test matters because a reference
// without a file name, joined to the document's folder, can name that folder itself, which must
// not pass for a picture.
bool LookIsFile(const ZevString& path)
{
    return !path.IsEmpty() && ZevFileUtils::Exist(path.Buffer()) && !ZevPathUtils::FolderExists(path.Buffer());
}

// A property counts as a colour unless its type is the built-in Number. ReadEffectParameter goes
// by this to choose between setting three components and setting one real, so a property of some
// third type would be treated as a colour.
bool LookIsColor(const ZevProperty& property)
{
    return property.GetPropertyDataType().GetType() != ZevGetBuiltInDataType(ZevBuiltInDataType::Number).GetType();
}

} // namespace

// Puts the materials bound by an instance on the node and collects their symbols for ReadGeometry
// or ReadController, which ReadNode calls next with the same list. A missing binding is no
// failure: the result is false only for a null argument, and the symbols then stay as they came.
bool ColladaFileReader::ReadBindMaterial(ZevNode* node, xmlNode* instance, ZevStringList& symbols)
{
    if (!node || !instance)
        return false;
    xmlNode* bind = ColladaSupport::FindChildElement(instance, "bind_material");
    // The result of the lookup before may be null here and is passed on unchecked: the code relies
    // on FindChildElement giving null for a null parent, as it does in the nested lookups further
    // down.
    xmlNode* technique = ColladaSupport::FindChildElement(bind, "technique_common");
    if (!technique)
        technique = ColladaSupport::FindChildElement(bind, "technique");
    if (!technique)
        return true;
    mUnknownElements.Note(technique);
    // ReadNode keeps using the same holder when an instance gave it no geometry. Clearing here
    // keeps the materials of that failed instance from mixing with those of the next one. An
    // instance without a technique returns earlier and clears nothing.
    node->RemoveAllMaterials();
    for (xmlNode* material = ColladaSupport::FindChildElement(technique, "instance_material"); material;
         material = ColladaSupport::FindChildElement(technique, "instance_material", material)) {
        if (SaysOtherDocument(ColladaSupport::GetAttribute(material, "target")))
            continue;
        ZevObject* object = GetLibraryObject(kMaterials, ColladaSupport::GetTargetReference(material));
        // The library hands out plain ZevObject pointers, so the class is checked before the cast.
        // A symbol is added only together with a material; adding one for a target that was not
        // found would put the list out of step with the node's materials.
        if (object && object->GetClassId().Is(ZevSurfaceMaterial::ClassId)) {
            node->AddMaterial(static_cast<ZevSurfaceMaterial*>(object));
            symbols.Add(ColladaSupport::GetAttribute(material, "symbol"));
        }
    }
    return true;
}

// Turns a <material> into a surface material by way of the effect it instances, then gives the
// result the material's own name and ID. Null comes back when there is no <instance_effect>, when
// it points to another document, or when the effect gives no surface material.
ZevSurfaceMaterial* ColladaFileReader::ReadMaterial(xmlNode* element)
{
    const ZevString id = ColladaSupport::GetAttribute(element, "id");
    xmlNode* instance = ColladaSupport::FindChildElement(element, "instance_effect");
    if (!instance) {
        ReportError(ZevString("No <instance_effect> element found for the <material> element with ID \"") + id + "\"");
        return nullptr;
    }
    if (SaysOtherDocument(ColladaSupport::GetAttribute(instance, "url")))
        return nullptr;
    // Has to come before GetLibraryObject: reading the effect looks up the <setparam> values of
    // this instance through mParams. The early returns above lie before the push, so the single
    // Pop at the end keeps the stack balanced.
    mParams.Push(instance);
    ZevString documentPart;
    const ZevString effectId = ColladaSupport::GetUrlReference(instance, documentPart);
    ColladaLibraryEntry* effectEntry = FindEntry(effectId);
    // Must be asked before GetLibraryObject, after which the entry may hold an object in either
    // case. For two materials of one effect, the first finds no object and takes the effect's own;
    // the second finds one and is marked as shared.
    const bool shared = effectEntry && effectEntry->object;
    ZevObject* object = GetLibraryObject(kEffects, effectId);
    ZevSurfaceMaterial* material = nullptr;
    if (object && object->GetClassId().Is(ZevSurfaceMaterial::ClassId)) {
        material = static_cast<ZevSurfaceMaterial*>(object);
        // A second material of the same effect gets an object of its own.
        if (shared) {
            // Without a copy, the naming below would put the second material's name and ID on the
            // object the first material already uses.
            ZevObject* copy = material->Clone(0, mScene);
            if (copy && copy->GetClassId().Is(ZevSurfaceMaterial::ClassId))
                material = static_cast<ZevSurfaceMaterial*>(copy);
        }
        ColladaSupport::SetNameAndColladaId(material, ColladaSupport::GetAttribute(element, "name"), id);
        // Within these readers only ReadFxComposerEffect gives a material a default
        // implementation. It creates both with empty names, so the implementation can get its name
        // only here, once the material has its own: "Wood" leads to "Wood_Implementation".
        if (ZevObject* implementation = material->GetDefaultImplementation())
            implementation->SetName(ZevString(material->GetName()) + "_Implementation");
    }
    mParams.Pop();
    return material;
}

// Builds the material from an imported CgFX description if the effect has one, otherwise from the
// shader element in "profile_COMMON". Null means that neither gave a material. The name set here
// is the effect's; ReadMaterial replaces it with that of the <material>.
ZevSurfaceMaterial* ColladaFileReader::ReadEffect(xmlNode* element)
{
    xmlNode* extra = ColladaSupport::FindChildElement(element, "extra");
    // This way out comes before the profile is pushed, so the import sees the parameters of the
    // instance ReadMaterial pushed, and no Pop is owed.
    if (extra && ColladaSupport::AttributeEquals(extra, "type", "import")) {
        if (xmlNode* technique = ColladaSupport::FindTechnique(extra, "NVIDIA_FXCOMPOSER"))
            return ReadFxComposerEffect(technique);
    }
    xmlNode* profile = ColladaSupport::FindChildElement(element, "profile_COMMON");
    // From here on there is no return before the Pop at the end; a new early exit would have to
    // pop as well, or later lookups would still see this effect's parameters. The profile may be
    // null, in which case no shader is found and null is returned.
    mParams.Push(profile);
    ZevSurfaceMaterial* material = nullptr;
    xmlNode* technique = ColladaSupport::FindChildElement(profile, "technique");
    xmlNode* shader = nullptr;
    // libxml2 keeps the blanks between tags as text nodes among the children, so the first child
    // is often not an element. The first real element is taken as the shader.
    for (xmlNode* child = technique ? technique->children : nullptr; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            shader = child;
            break;
        }
    }
    if (shader) {
        const ZevString model(ZevPlainText(shader->name));
        const ZevString name = ColladaSupport::GetAttribute(element, "name");
        const bool lambert = model.CompareNoCase("lambert") == 0;
        // A model other than Lambert or Phong, such as "blinn", is built as Phong with a warning,
        // and its specular and shininess values are then read like those of a Phong shader.
        if (!lambert && model.CompareNoCase("phong") != 0)
            ReportWarning(ZevString("A <material> element with type \"") + model + "\" is converted to Phong material.");
        material = lambert ? static_cast<ZevSurfaceMaterial*>(ZevSurfaceLambert::Create(mScene, name))
                           : static_cast<ZevSurfaceMaterial*>(ZevSurfacePhong::Create(mScene, name));
    }
    if (material) {
        // Asked of the created object rather than of the model's name, so the branches below
        // follow the class that was really made: "blinn" counts as Phong here.
        const bool lambert = !material->GetClassId().Is(ZevSurfacePhong::ClassId);
        // <transparent> and <transparency> have to be combined into one value, which the loop,
        // seeing one child at a time, could not do. That is why the loop passes over
        // <transparency> and takes nothing but the texture from <transparent>.
        ReadTransparency(shader, material);
        for (xmlNode* child = shader->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE)
                continue;
            mUnknownElements.Note(child);
            const char* propertyName = nullptr;
            const char* factorName = nullptr;
            if (ColladaSupport::IsNamed(child, "emission")) {
                propertyName = "EmissiveColor";
                factorName = "EmissiveFactor";
            } else if (ColladaSupport::IsNamed(child, "ambient")) {
                propertyName = "AmbientColor";
                factorName = "AmbientFactor";
            } else if (ColladaSupport::IsNamed(child, "diffuse")) {
                propertyName = "DiffuseColor";
                factorName = "DiffuseFactor";
            } else if (ColladaSupport::IsNamed(child, "specular") || ColladaSupport::IsNamed(child, "shininess")) {
                // A Lambert material has no specular part, so these two are reported and left out
                // instead of being looked up on it.
                if (lambert) {
                    ReportWarning(ZevString("Material parameter not supported: ") + ZevPlainText(child->name));
                    continue;
                }
                const bool specular = ColladaSupport::IsNamed(child, "specular");
                propertyName = specular ? "SpecularColor" : "ShininessExponent";
                // A null factor name means that no strength goes with the property: the exponent
                // stands by itself.
                factorName = specular ? "SpecularFactor" : nullptr;
            } else if (ColladaSupport::IsNamed(child, "reflective") || ColladaSupport::IsNamed(child, "reflectivity")) {
                if (lambert)
                    continue;
                propertyName = ColladaSupport::IsNamed(child, "reflective") ? "ReflectionColor" : "ReflectionFactor";
                // <reflective> sets ReflectionFactor to 1.0 as its strength, and <reflectivity>
                // writes its number to the same property. COLLADA puts <reflectivity> second, so
                // its number is the one that stays; the order of the children matters here.
                factorName = ColladaSupport::IsNamed(child, "reflective") ? "ReflectionFactor" : nullptr;
            } else if (ColladaSupport::IsNamed(child, "transparent")) {
                // Connects the texture and nothing more; a <color> in the same element has already
                // gone into TransparentColor through ReadTransparency.
                if (xmlNode* texture = ColladaSupport::FindChildElement(child, "texture")) {
                    ZevFileTexture* file = ReadTexture(texture);
                    ZevProperty transparent = material->FindProperty("TransparentColor");
                    if (file && transparent.IsValid())
                        transparent.ConnectSrcObject(file);
                }
                continue;
            } else if (ColladaSupport::IsNamed(child, "index_of_refraction") || ColladaSupport::IsNamed(child, "transparency")) {
                continue;
            } else {
                ReportWarning(ZevString("Material parameter not supported: ") + ZevPlainText(child->name));
                continue;
            }
            ZevProperty property = material->FindProperty(propertyName);
            if (property.IsValid())
                ReadEffectParameter(child, property);
            ZevProperty factor = factorName ? material->FindProperty(factorName) : ZevProperty();
            // COLLADA gives these colours no separate strength, so the factor is set to 1.0 and
            // the colour counts in full. This happens whether or not ReadEffectParameter found a
            // value.
            if (factor.IsValid())
                factor.Set(1.0);
        }
    }
    mParams.Pop();
    return material;
}

// Makes a general surface material whose look is described by an external CgFX file. The
// <setparam> values of the instance become properties on the material, and a binding table ties
// them to the shader's parameters by name. Without an <import> there is no material.
ZevSurfaceMaterial* ColladaFileReader::ReadFxComposerEffect(xmlNode* technique)
{
    xmlNode* import = ColladaSupport::FindChildElement(technique, "import");
    if (!import)
        return nullptr;
    ZevSurfaceMaterial* material = ZevSurfaceMaterial::Create(mScene, "");
    ZevImplementation* implementation = ZevImplementation::Create(mScene, "");
    // If just the implementation could not be created, the bare material is still returned, so
    // ReadMaterial can name it and nodes can be bound to it.
    if (!material || !implementation)
        return material;
    material->AddImplementation(implementation);
    material->SetDefaultImplementation(implementation);
    implementation->RenderAPI.Set(ZevString("OpenGL"));
    implementation->RenderAPIVersion.Set(ZevString("1.5"));
    implementation->Language.Set(ZevString("CGFX"));
    implementation->LanguageVersion.Set(ZevString("1.5"));
    // The table's name and RootBindingName have to be the same text, "root", since the name is
    // what points the implementation to this table.
    ZevBindingTable* table = implementation->AddNewTable("root", "shader");
    implementation->RootBindingName.Set(ZevString("root"));
    // The description is named only: it is never opened here.
    const ZevString url = ColladaSupport::GetAttribute(import, "url");
    if (table) {
        if (!ZevPathUtils::IsRelative(url))
            table->DescAbsoluteURL.Set(url);
        else
            table->DescRelativeURL.Set(ZevPathUtils::Join(LookDocumentFolder(mFileName), url, true));
    }
    // Source and destination both carry the ref: the source is the property of that name on the
    // material, the destination the shader's parameter. AddShaderParameter must therefore create
    // its property under exactly this name, or the entry would point to nothing.
    for (int i = 0; i < mParams.GetSetParamCount(); ++i) {
        xmlNode* setParam = mParams.GetSetParam(i);
        const ZevString ref = ColladaSupport::GetAttribute(setParam, "ref");
        if (table) {
            ZevBindingTableEntry& entry = table->AddNewEntry();
            entry.SetSource(ref);
            entry.SetEntryType(ZevPropertyEntryView::sEntryType, true);
            entry.SetDestination(ref);
            entry.SetEntryType(ZevSemanticEntryView::sEntryType, false);
        }
        for (xmlNode* value = setParam->children; value; value = value->next) {
            if (value->type == XML_ELEMENT_NODE)
                AddShaderParameter(material, ref, value);
        }
    }
    return material;
}

// Creates a property on the material in the type the value element is named after and fills it
// from the element's text. An element name that is not in the chain creates no property.
void ColladaFileReader::AddShaderParameter(ZevSurfaceMaterial* material, const ZevString& name, xmlNode* value)
{
    const ZevString text = ColladaSupport::GetElementText(value);
    // Wrapped as a function so that the property is created only in the branch whose type matched.
    // It uses the caller's name unchanged, which the binding table entry relies on.
    auto create = [&](ZevBuiltInDataType type) {
        return ZevProperty::Create(material, ZevGetBuiltInDataType(type), name, "", true);
    };
    if (ColladaSupport::IsNamed(value, "int")) {
        int number = 0;
        ColladaSupport::ParseInt(text, number);
        create(ZevBuiltInDataType::Integer).Set(number);
    } else if (ColladaSupport::IsNamed(value, "float")) {
        // Read as a double and then narrowed, because the property is created as Float and the
        // value set should have the same type.
        double number = 0;
        ColladaSupport::ParseDouble(text, number);
        create(ZevBuiltInDataType::Float).Set(static_cast<float>(number));
    } else if (ColladaSupport::IsNamed(value, "float3")) {
        ZevDouble3 vector;
        ColladaSupport::ParseDouble3Value(text, vector);
        create(ZevBuiltInDataType::Vector).Set(vector);
    } else if (ColladaSupport::IsNamed(value, "float4x4")) {
        ZevDouble4x4 matrix;
        ColladaSupport::ParseMatrix(text, matrix);
        create(ZevBuiltInDataType::Matrix).Set(matrix);
    } else if (ColladaSupport::IsNamed(value, "string") || ColladaSupport::IsNamed(value, "enum")) {
        // A setparam of an instance holds a text as an "enum".
        create(ZevBuiltInDataType::KString).Set(ColladaSupport::WithoutLayout(text));
    } else if (ColladaSupport::IsNamed(value, "bool")) {
        const ZevString word = ColladaSupport::FirstWord(value);
        // "true", "TRUE" and "1" are true; every other word, and an empty element, is false.
        create(ZevBuiltInDataType::Bool).Set(word == "true" || word == "TRUE" || word == "1");
    } else if (ColladaSupport::IsNamed(value, "surface")) {
        // A surface has no value of its own to set: the Vector property serves as the place where
        // the image is connected. If <init_from> names no file texture, the property stays without
        // a connection.
        ZevProperty property = create(ZevBuiltInDataType::Vector);
        ZevObject* image = GetLibraryObject(kImages, ColladaSupport::FirstWord(ColladaSupport::FindChildElement(value, "init_from")));
        if (image && image->GetClassId().Is(ZevFileTexture::ClassId))
            property.ConnectSrcObject(image);
    }
}

// Combines <transparent>, its opaque mode and <transparency> into one amount for each channel,
// where 0 is opaque, and stores it as TransparentColor. If neither a colour nor a number is given,
// the material keeps the values it was created with.
void ColladaFileReader::ReadTransparency(xmlNode* shader, ZevSurfaceMaterial* material)
{
    // COLLADA's default for a missing attribute; an empty one is treated the same way below.
    ZevString opaque("A_ONE");
    // Ones are neutral in the products below, so whichever part is missing does not change the
    // other. With no colour and a <transparency> of 0.25 in mode A_ONE, t becomes 0.75, and the
    // value is 0.75 on all three channels.
    double c[4] = {1, 1, 1, 1};
    double t = 1.0;
    bool colorRead = false, transparencyRead = false;
    if (xmlNode* transparency = ColladaSupport::FindChildElement(shader, "transparency")) {
        t = ColladaSupport::ElementReal(transparency);
        transparencyRead = true;
    }
    if (xmlNode* transparent = ColladaSupport::FindChildElement(shader, "transparent")) {
        const ZevString mode = ColladaSupport::GetAttribute(transparent, "opaque");
        if (!mode.IsEmpty())
            opaque = mode;
        if (xmlNode* color = ColladaSupport::FindChildElement(transparent, "color")) {
            ColladaSupport::ParseDouble4(ColladaSupport::GetElementText(color), c[0], c[1], c[2], c[3]);
            colorRead = true;
        }
        // The mode is compared after the default has been filled in, so a texture without an
        // opaque attribute is reported as "A_ONE". The report does not stop the texture:
        // ReadEffect connects it whatever the mode.
        if (ColladaSupport::FindChildElement(transparent, "texture") && opaque != "RGB_ZERO")
            ReportWarning(ZevString("Unsupported opaque mode for transparent texture: \"") + opaque + "\"");
    }
    // An element holding nothing but a texture also ends here, provided there is no
    // <transparency>.
    if (!colorRead && !transparencyRead)
        return;
    ZevDouble3 value;
    if (opaque == "RGB_ZERO") {
        // In this mode the colour itself says how much shows through: a channel of 0.5 with a
        // <transparency> of 0.5 gives 0.25.
        value = ZevDouble3(c[0] * t, c[1] * t, c[2] * t);
    } else if (opaque == "A_ZERO") {
        // Here the alpha stands for all three channels: an alpha of 0.5 with a <transparency> of
        // 0.4 gives 0.2 on each.
        value = ZevDouble3(c[3] * t, c[3] * t, c[3] * t);
    } else if (opaque == "RGB_ONE") {
        t = 1 - t;
        if (colorRead)
            c[0] = 1 - c[0], c[1] = 1 - c[1], c[2] = 1 - c[2];
        value = ZevDouble3(c[0] * t, c[1] * t, c[2] * t);
    } else if (opaque == "A_ONE") {
        t = 1 - t;
        if (colorRead)
            c[0] = c[1] = c[2] = 1 - c[3];
        value = ZevDouble3(c[0] * t, c[1] * t, c[2] * t);
    } else {
        ReportWarning(ZevString("Invalid opaque mode \"") + opaque + "\"");
        return;
    }
    ZevProperty color = material->FindProperty("TransparentColor");
    if (color.IsValid())
        color.Set(value);
    // The <transparency> number is already multiplied into the colour; leaving another factor here
    // would apply a strength twice.
    ZevProperty factor = material->FindProperty("TransparencyFactor");
    if (factor.IsValid())
        factor.Set(1.0);
}

// Looks for a value in three places, and the first one present decides: a reference to a
// parameter, a texture, then a value written in place. The type of the property decides whether a
// colour or a single number is read.
void ColladaFileReader::ReadEffectParameter(xmlNode* parameter, ZevProperty& property)
{
    const bool color = LookIsColor(property);
    if (xmlNode* param = ColladaSupport::FindChildElement(parameter, "param")) {
        const ZevString ref = ColladaSupport::GetAttribute(param, "ref");
        // A reference counts only if a <newparam> declares it; a <setparam> then replaces the
        // declared value. An undeclared reference leaves the property as it was, and the places
        // below are not tried.
        xmlNode* source = mParams.FindNewParam(ref);
        if (!source)
            return;
        if (xmlNode* set = mParams.FindSetParam(ref))
            source = set;
        if (color) {
            if (xmlNode* value = ColladaSupport::FindChildElement(source, "float4"))
                property.Set(LookColor(value));
        } else if (xmlNode* value = ColladaSupport::FindChildElement(source, "float")) {
            property.Set(ColladaSupport::ElementReal(value));
        }
        return;
    }
    if (xmlNode* texture = ColladaSupport::FindChildElement(parameter, "texture")) {
        if (ZevFileTexture* file = ReadTexture(texture))
            property.ConnectSrcObject(file);
        // The colour under the texture, which this writer keeps in its extra.
        xmlNode* extra = ColladaSupport::FindChildElement(texture, "extra");
        xmlNode* under = ColladaSupport::FindChildElement(ColladaSupport::FindTechnique(extra, "ZEV"), "color");
        // Kept for colour properties only, as the element holds a colour. Connection and value
        // exist side by side on the property, so the texture does not displace the colour beneath
        // it.
        if (color && under)
            property.Set(LookColor(under));
        return;
    }
    if (color) {
        xmlNode* value = ColladaSupport::FindChildElement(parameter, "color");
        property.Set(value ? LookColor(value) : ZevDouble3());
    } else {
        xmlNode* value = ColladaSupport::FindChildElement(parameter, "float");
        // An element that is present but holds no number sets 0.0, overriding the value the
        // material was created with.
        property.Set(value ? ColladaSupport::ElementReal(value) : 0.0);
    }
}

// Follows a texture's name to its image: the sampler's <newparam> names a surface, the surface's
// <newparam> names the image in <init_from>, and the image library gives the file texture. Null
// comes back if the chain ends at something other than a file texture.
ZevFileTexture* ColladaFileReader::ReadTexture(xmlNode* texture)
{
    ZevString name = ColladaSupport::GetAttribute(texture, "texture");
    // A name that no <newparam> declares skips the chain and is looked up as an image ID directly.
    if (xmlNode* sampler = mParams.FindNewParam(name)) {
        xmlNode* sampler2D = ColladaSupport::FindChildElement(sampler, "sampler2D");
        const ZevString surfaceSid = ColladaSupport::FirstWord(ColladaSupport::FindChildElement(sampler2D, "source"));
        if (xmlNode* surface = mParams.FindNewParam(surfaceSid)) {
            name = ColladaSupport::FirstWord(
                ColladaSupport::FindChildElement(ColladaSupport::FindChildElement(surface, "surface"), "init_from"));
        } else if (xmlNode* image = ColladaSupport::FindChildElement(sampler2D, "instance_image")) {
            // COLLADA 1.5 names the image from the sampler, with no surface.
            if (SaysOtherDocument(ColladaSupport::GetAttribute(image, "url")))
                return nullptr;
            ZevString documentPart;
            name = ColladaSupport::GetUrlReference(image, documentPart);
        }
    }
    ZevObject* object = GetLibraryObject(kImages, name);
    if (!object || !object->GetClassId().Is(ZevFileTexture::ClassId))
        return nullptr;
    auto* file = static_cast<ZevFileTexture*>(object);
    xmlNode* extra = ColladaSupport::FindChildElement(texture, "extra");
    if (xmlNode* maya = ColladaSupport::FindTechnique(extra, "MAYA")) {
        int wrapU = 0, wrapV = 0, blend = 0;
        for (xmlNode* child = maya->children; child; child = child->next) {
            if (child->type != XML_ELEMENT_NODE)
                continue;
            const ZevString value = ColladaSupport::FirstWord(child).ToUpper();
            if (ColladaSupport::IsNamed(child, "wrapU")) {
                // The word was put in upper case, so "false" matches too. Wrapping is on (0)
                // unless it is plainly denied; a missing element also leaves 0.
                wrapU = value == "FALSE" ? 1 : 0;
            } else if (ColladaSupport::IsNamed(child, "wrapV")) {
                wrapV = value == "FALSE" ? 1 : 0;
            } else if (ColladaSupport::IsNamed(child, "blend_mode")) {
                if (value == "NONE") {
                    blend = 0;
                } else {
                    if (value != "ADD")
                        ReportWarning(ZevString("Texture blend mode not recognized: ") + value);
                    // An unknown mode is reported and then treated like "ADD". A missing
                    // <blend_mode> leaves the 0 from above, the same as "NONE".
                    blend = 1;
                }
            } else {
                ReportWarning(ZevString("This texture parameter not supported: ") + ZevPlainText(child->name));
            }
        }
        // Set only when the MAYA technique is present, so a texture without it keeps the modes it
        // already has.
        file->SetWrapMode(wrapU, wrapV);
        file->SetBlendMode(blend);
        file->SetUseMaterial(0);
    }
    return file;
}

// Turns an <image> into a file texture holding a path and a relative name. The order of the steps
// matters: the scheme goes first, escapes are decoded next, and only then can a drive letter be
// recognised, since its colon may itself have been escaped.
ZevFileTexture* ColladaFileReader::ReadImage(xmlNode* element)
{
    const ZevString id = ColladaSupport::GetAttribute(element, "id");
    xmlNode* initFrom = ColladaSupport::FindChildElement(element, "init_from");
    // COLLADA 1.5 may hold the pixels themselves: "init_from" then has "hex".
    const bool embedded =
        ColladaSupport::FindChildElement(initFrom, "hex") && !ColladaSupport::FindChildElement(initFrom, "ref");
    if (!initFrom || embedded) {
        // Pixels held in the document, or an image made from others, are
        // the format's own; an image of none of them is no image.
        bool unread = embedded;
        // Tells the two reports apart: a form of image that COLLADA allows but this reader does
        // not load is a warning, while an <image> with no source at all is an error in the
        // document.
        for (const char* form : {"data", "create_2d", "create_3d", "create_cube"})
            unread = unread || ColladaSupport::FindChildElement(element, form);
        const ZevString text = ZevString("Image ") + id + " has no input file.";
        if (unread)
            ReportWarning(text);
        else
            ReportError(text);
        return nullptr;
    }
    // The whole reference: one another program wrote with blanks unescaped
    // keeps them.
    ZevString path = ColladaSupport::GetElementText(initFrom).Trim();
    // "file://" goes, the path's own "/" stays: "file:///home/a.png" names
    // "/home/a.png". A drive letter loses the "/" before it.
    if (path.Left(7) == "file://")
        path = path.Mid(7);
    // A "%" that starts no escape is the name's own.
    const ZevString decoded = ColladaSupport::DecodeUrlEscapes(path);
    // An empty result from a reference that is not empty is taken as a failed decoding, and the
    // undecoded text is kept so that the name is not lost.
    if (!decoded.IsEmpty() || path.IsEmpty())
        path = decoded;
    // "/C:/a.png" becomes "C:/a.png", and "/C|/a.png" becomes "C|/a.png", whose bar is replaced
    // further down. The length is tested first to keep the indexes in range; the cast is needed
    // because isalpha is undefined for negative characters.
    if (path.GetLength() >= 3 && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) &&
        (path[2] == ':' || path[2] == '|'))
        path = path.Mid(1);
    ZevFileTexture* texture = ZevFileTexture::Create(mScene, "");
    if (!texture)
        return nullptr;
    ColladaSupport::SetNameAndColladaId(texture, ColladaSupport::GetAttribute(element, "name"), id);
    if (ColladaSupport::StartsWithDriveBar(path))
        path[1] = ':';
    // Names only: the image is never opened here.
    const ZevString folder = LookDocumentFolder(mFileName);
    ZevString file = ZevPathUtils::Join(folder, path, true);
    ZevString relative = ZevPathUtils::Normalize(path);
    // A document moved with its pictures names them where they were: one
    // not there but beside the document under its file name is taken from
    // there, and said.
    const ZevString beside = ZevPathUtils::Join(folder, ZevPathUtils::GetFileName(path.Buffer()), true);
    // For "textures/wood.png" in a document in "scenes", "scenes/textures/wood.png" is tried first
    // and "scenes/wood.png" second. If neither is a file, the first name is kept, so the reference
    // survives even though the picture is missing. Comparing the two paths avoids testing one
    // place twice.
    if (!LookIsFile(file) && beside != file && LookIsFile(beside)) {
        ReportWarning(ZevString("Image ") + ZevQuotedInNote(id.Buffer()) + ": the picture " +
                      ZevQuotedInNote(file.Buffer()) + " is not there; the one of its name beside the document is " +
                      "taken: " + ZevQuotedInNote(beside.Buffer()));
        file = beside;
        relative = ZevPathUtils::GetFileName(path.Buffer());
    }
    texture->SetFileName(file);
    texture->SetRelativeFileName(relative);
    return texture;
}
