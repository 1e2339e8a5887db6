// Shading and media fields on reading, for both versions.

#include "scene/formats/zev7/zev7_shading_field_readers.h"

#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_path.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <cstring>
#include <string>

namespace {

// Null unless the object is a surface material; a refused object goes.
ZevSurfaceMaterial* Zev7KeepSurfaceMaterial(ZevObject* object)
{
    if (!object)
        return nullptr;
    if (object->GetClassId().Is(ZevSurfaceMaterial::ClassId))
        return static_cast<ZevSurfaceMaterial*>(object);
    // The callers hand in a fresh clone or a newly created object and keep no pointer to it, so an
    // object of the wrong class has to be destroyed here. They see only the null.
    object->Destroy();
    return nullptr;
}

// A named field of two doubles; false (values untouched) without it.
bool Zev7ReadNamedDoublePair(ZevFieldFile& file, const char* name, ZevVector2& pair)
{
    if (!file.FieldReadBegin(name))
        return false;
    // The two values are read in stored order straight into the caller's vector, which keeps its
    // old content when the field is absent.
    pair[0] = file.FieldReadDouble();
    pair[1] = file.FieldReadDouble();
    file.FieldReadEnd();
    return true;
}

// The comparison is exact, case included. Any name other than the two below gives eNone, so
// "alpha_black" does too.
int Zev7AlphaSourceFromName(const char* name)
{
    if (std::strcmp(name, "RGB_Intensity") == 0)
        return ZevTexture::eRGBIntensity;
    if (std::strcmp(name, "Alpha_Black") == 0)
        return ZevTexture::eBlack;
    return ZevTexture::eNone;
}

} // namespace

ZevString Zev7FindFileBesideFieldFile(ZevStreamFieldFile& file, const char* relativeName)
{
    // A texture without a relative name ends here with an empty string, before any path is built
    // from it.
    if (!relativeName || !relativeName[0])
        return ZevString();
    const ZevString candidate = ZevPathUtils::Normalize(file.GetFullFilePath(relativeName));
    // Both tests must pass: a name that resolves to a folder gives the empty string, just as a
    // missing file does.
    if (ZevFileUtils::Exist(candidate.Buffer()) && !ZevPathUtils::FolderExists(candidate.Buffer()))
        return candidate;
    return ZevString();
}

void Zev7ReadTextureNameFields(ZevStreamFieldFile& file, const ZevIOSettings* settings, ZevFileTexture& texture)
{
    if (file.FieldReadBegin("TextureName")) {
        // StripPrefix returns a temporary string. Its buffer lasts until the end of this
        // statement, so it is passed on directly and not kept.
        texture.SetName(ZevObject::StripPrefix(file.FieldReadString()).Buffer());
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("FileName")) {
        texture.SetFileName(file.FieldReadString());
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("RelativeFilename")) {
        texture.SetRelativeFileName(file.FieldReadString());
        file.FieldReadEnd();
    }
    // This step must follow both name reads, as it tests the absolute name and resolves the
    // relative one. If the stored absolute name is missing on this machine but "tex/wood.png" lies
    // beside the field file, the texture's file name becomes that full path. The relative name is
    // not changed, and when nothing is found the stored file name stays too.
    if (Zev7OptionBool(settings, "Import|AdvOptGrp|FileFormat|Zev|ExtractEmbeddedData", true) &&
        !ZevFileUtils::Exist(texture.GetFileName())) {
        const ZevString found = Zev7FindFileBesideFieldFile(file, texture.GetRelativeFileName());
        if (!found.IsEmpty())
            texture.SetFileName(found.Buffer());
    }
    if (file.FieldReadBegin("Media")) {
        texture.SetMediaName(ZevObject::StripPrefix(file.FieldReadString()).Buffer());
        file.FieldReadEnd();
    }
}

void Zev7ReadTextureMappingFields(ZevFieldFile& file, ZevFileTexture& texture)
{
    // The getter's result is filled in place, so the texture itself changes. The returned flag is
    // not needed: without the field the texture keeps the pair it had.
    Zev7ReadNamedDoublePair(file, "ModelUVTranslation", texture.GetUVTranslation());
    Zev7ReadNamedDoublePair(file, "ModelUVScaling", texture.GetUVScaling());
    if (file.FieldReadBegin("Texture_Alpha_Source")) {
        texture.SetAlphaSource(Zev7AlphaSourceFromName(file.FieldReadString()));
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("Cropping")) {
        int values[4] = {0, 0, 0, 0};
        for (int& value : values)
            value = file.FieldReadInt();
        texture.SetCropping(values[0], values[1], values[2], values[3]);
        file.FieldReadEnd();
    }
}

// The first case that applies decides. A referenced object whose clone is refused ends in null and
// does not fall back to the shading model, so callers must handle null even for a plain "Phong"
// record.
ZevSurfaceMaterial* Zev7CreateSurfaceMaterial(ZevManager& manager, const char* name, const char* shadingModel,
                                              ZevObject* referencedObject, bool classByModel)
{
    // A null model becomes an empty string, which matches no name below, skips the class lookup
    // and ends as a plain surface material.
    const ZevString model(shadingModel ? shadingModel : "");
    if (referencedObject) {
        ZevSurfaceMaterial* material = Zev7KeepSurfaceMaterial(referencedObject->Clone(1, nullptr));
        if (material) {
            // The clone gets the record's name as both its initial and its current name, in place
            // of anything taken from the referenced object.
            material->SetInitialName(name);
            material->SetName(name);
        }
        return material;
    }
    const ZevClassId definitionClass = ZevManager::FindClass("RVZSurfaceMaterialDefinition");
    // Once this class is registered it takes every record without a reference, "Phong" and
    // "Lambert" included, and the shading model is not looked at.
    if (!definitionClass.IsNull())
        return Zev7KeepSurfaceMaterial(manager.CreateNewObjectFromClassId(definitionClass, name));
    if (model.CompareNoCase("Phong") == 0 || model.CompareNoCase("Blinn") == 0)
        return ZevSurfacePhong::Create(&manager, name);
    if (model.CompareNoCase("Lambert") == 0)
        return ZevSurfaceLambert::Create(&manager, name);
    if (classByModel && !model.IsEmpty()) {
        const ZevClassId named = ZevManager::FindClass(model.Buffer());
        // A class found by this name need not be a material. If its object is refused, the result
        // is null and not the plain material below. With classByModel off, a model "Toon" skips
        // this and becomes a plain material whose ShadingModel is "Toon".
        if (!named.IsNull())
            return Zev7KeepSurfaceMaterial(manager.CreateNewObjectFromClassId(named, name));
    }
    ZevSurfaceMaterial* material = ZevSurfaceMaterial::Create(&manager, name);
    if (material)
        material->ShadingModel.Set(model);
    return material;
}

void Zev7ReadBindingEntries(ZevFieldFile& file, ZevBindingTableBase& table)
{
    const int count = file.FieldGetInstanceCount("Entry");
    for (int i = 0; i < count; ++i) {
        if (!file.FieldReadBegin("Entry"))
            break;
        // A short entry is still closed before the loop goes on, so that every successful
        // FieldReadBegin has its FieldReadEnd.
        if (file.FieldReadGetValueCount() < 4) {
            file.FieldReadEnd();
            continue;
        }
        // Each text is copied before the next read reuses the buffer.
        std::string texts[4];
        for (std::string& text : texts)
            text = file.FieldReadString();
        // The row is added only after the count test and the four reads, so a skipped entry leaves
        // no blank row. The texts come as source, source type, destination and destination type;
        // the flag of SetEntryType is true for the source side.
        ZevBindingTableEntry& entry = table.AddNewEntry();
        entry.SetSource(texts[0].c_str());
        entry.SetEntryType(texts[1].c_str(), true);
        entry.SetDestination(texts[2].c_str());
        entry.SetEntryType(texts[3].c_str(), false);
        file.FieldReadEnd();
    }
}

int Zev7BlendModeFromFile(int value)
{
    // Taken unsigned, one comparison covers both ends: -1 becomes 4294967295, lies past eOverlay
    // and gives eNormal. Values from 0 to eOverlay pass unchanged.
    return static_cast<unsigned>(value) > static_cast<unsigned>(ZevLayeredTexture::eOverlay)
               ? static_cast<int>(ZevLayeredTexture::eNormal)
               : value;
}

bool Zev7ExtractRecordContent(ZevStreamFieldFile& file, const ZevIOSettings* settings, ZevString& absoluteName,
                              ZevString& relativeName)
{
    // The option is tested first, so with extraction off the field is never opened and there is
    // nothing to close.
    if (!Zev7OptionBool(settings, "Import|AdvOptGrp|FileFormat|Zev|ExtractEmbeddedData", true) ||
        !file.FieldReadBegin("Content"))
        return false;
    const ZevString preferred = Zev7OptionString(settings, "Import|IncludeGrp|EmbedTexture|ExtractFolder", "");
    // An empty option is passed as null, which leaves the choice to the file's default media
    // folder.
    const char* folder = file.GetMediaFolder(true, preferred.IsEmpty() ? nullptr : preferred.Buffer());
    const bool extracted = folder && folder[0] && file.FieldReadEmbeddedFile(absoluteName, relativeName, folder);
    // The field is closed whether or not a file was written. Without a usable folder the embedded
    // read is not tried and both names stay as the caller had them.
    file.FieldReadEnd();
    return extracted;
}
