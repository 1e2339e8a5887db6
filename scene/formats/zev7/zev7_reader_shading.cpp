// Shading object records on reading: materials choose their own class;
// layered textures size their layer records before the layers connect.

#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_string.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_old_material_properties.h"
#include "scene/formats/zev7/zev7_options.h"
#include "scene/formats/zev7/zev7_reader_state.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <cstring>
#include <string>

namespace {

// Null unless the object is a surface material; a refused object goes.
ZevSurfaceMaterial* Zev7KeepSurfaceMaterial(ZevObject* object, const ZevObject* keep = nullptr)
{
    if (!object)
        return nullptr;
    if (object->GetClassId().Is(ZevSurfaceMaterial::ClassId))
        return static_cast<ZevSurfaceMaterial*>(object);
    if (object != keep)
        object->Destroy();
    return nullptr;
}

// A named field of two doubles; false (values untouched) without it.
bool Zev7ReadNamedDoublePair(ZevFieldFile& file, const char* name, ZevVector2& pair)
{
    if (!file.FieldReadBegin(name))
        return false;
    pair[0] = file.FieldReadDouble();
    pair[1] = file.FieldReadDouble();
    file.FieldReadEnd();
    return true;
}

int Zev7AlphaSourceFromName(const char* name)
{
    if (std::strcmp(name, "RGB_Intensity") == 0)
        return ZevTexture::eRGBIntensity;
    if (std::strcmp(name, "Alpha_Black") == 0)
        return ZevTexture::eBlack;
    return ZevTexture::eNone;
}

} // namespace

ZevString Zev7FileReader::FindFileBesideZevFile(const char* relativeName)
{
    if (!relativeName || !relativeName[0])
        return ZevString();
    const ZevString candidate = ZevPathUtils::Normalize(mImpl->fieldFile->GetFullFilePath(relativeName));
    if (ZevFileUtils::Exist(candidate.Buffer()) && !ZevPathUtils::FolderExists(candidate.Buffer()))
        return candidate;
    return ZevString();
}

bool Zev7FileReader::ReadTexture(ZevFileTexture* texture)
{
    if (!texture)
        return false;
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    if (file.FieldReadBegin("TextureName")) {
        texture->SetName(ZevObject::StripPrefix(file.FieldReadString()).Buffer());
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("FileName")) {
        texture->SetFileName(file.FieldReadString());
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("RelativeFilename")) {
        texture->SetRelativeFileName(file.FieldReadString());
        file.FieldReadEnd();
    }
    if (Zev7OptionBool(mIOSettings, "Import|AdvOptGrp|FileFormat|Zev|ExtractEmbeddedData", true) &&
        !ZevFileUtils::Exist(texture->GetFileName())) {
        const ZevString found = FindFileBesideZevFile(texture->GetRelativeFileName());
        if (!found.IsEmpty())
            texture->SetFileName(found.Buffer());
    }
    if (file.FieldReadBegin("Media")) {
        texture->SetMediaName(ZevObject::StripPrefix(file.FieldReadString()).Buffer());
        file.FieldReadEnd();
    }
    ProgressStep(texture->GetName());
    const bool read = ReadProperties(texture);
    Zev7ReadNamedDoublePair(file, "ModelUVTranslation", texture->GetUVTranslation());
    Zev7ReadNamedDoublePair(file, "ModelUVScaling", texture->GetUVScaling());
    if (file.FieldReadBegin("Texture_Alpha_Source")) {
        texture->SetAlphaSource(Zev7AlphaSourceFromName(file.FieldReadString()));
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("Cropping")) {
        int values[4] = {0, 0, 0, 0};
        for (int& value : values)
            value = file.FieldReadInt();
        texture->SetCropping(values[0], values[1], values[2], values[3]);
        file.FieldReadEnd();
    }
    return read;
}

ZevSurfaceMaterial* Zev7FileReader::ReadMaterial(const char* name, const char* subtype, ZevObject* referencedObject)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    const int version = file.FieldReadNamedInt("Version", 100);
    const std::string shadingModel =
        subtype && subtype[0] ? std::string(subtype) : std::string(file.FieldReadNamedString("ShadingModel", "Phong"));
    const ZevString model(shadingModel.c_str());

    ZevSurfaceMaterial* material = nullptr;
    const ZevClassId definitionClass = ZevManager::FindClass("RVZSurfaceMaterialDefinition");
    if (referencedObject) {
        ZevObject* clone = referencedObject->Clone(1, nullptr);
        material = Zev7KeepSurfaceMaterial(clone);
        if (material) {
            material->SetInitialName(name);
            material->SetName(name);
        }
    } else if (!definitionClass.IsNull()) {
        material = Zev7KeepSurfaceMaterial(mManager->CreateNewObjectFromClassId(definitionClass, name));
    } else if (model.CompareNoCase("Phong") == 0 || model.CompareNoCase("Blinn") == 0) {
        material = ZevSurfacePhong::Create(mManager, name);
    } else if (model.CompareNoCase("Lambert") == 0) {
        material = ZevSurfaceLambert::Create(mManager, name);
    } else {
        const ZevClassId named = ZevManager::FindClass(shadingModel.c_str());
        if (!named.IsNull()) {
            material = Zev7KeepSurfaceMaterial(mManager->CreateNewObjectFromClassId(named, name));
        } else {
            material = ZevSurfaceMaterial::Create(mManager, name);
            if (material)
                material->ShadingModel.Set(model);
        }
    }
    if (!material)
        return nullptr;
    if (!referencedObject)
        ApplyPropertyTemplate(material);

    material->MultiLayer.Set(file.FieldReadNamedInt("MultiLayer", 0) != 0);
    ReadObjectProperties(material);
    if (version < 102)
        if (ZevSurfaceLambert* lambert = ZevSurfaceLambert::Cast(material))
            Zev7ConvertOldMaterialProperties(*lambert);
    return material;
}

bool Zev7FileReader::ReadBindingTable(ZevBindingTableBase* table)
{
    if (!table)
        return false;
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    file.FieldReadNamedInt("Version", 100);
    ProgressStep(table->GetName());
    const bool read = ReadProperties(table);
    const int count = file.FieldGetInstanceCount("Entry");
    for (int i = 0; i < count; ++i) {
        if (!file.FieldReadBegin("Entry"))
            break;
        // Each text is copied before the next read reuses the buffer.
        std::string texts[4];
        for (std::string& text : texts)
            text = file.FieldReadString();
        ZevBindingTableEntry& entry = table->AddNewEntry();
        entry.SetSource(texts[0].c_str());
        entry.SetEntryType(texts[1].c_str(), true);
        entry.SetDestination(texts[2].c_str());
        entry.SetEntryType(texts[3].c_str(), false);
        file.FieldReadEnd();
    }
    return read;
}

namespace {

// Blend modes past the last known one read as normal.
int Zev7BlendModeFromFile(int value)
{
    return static_cast<unsigned>(value) > static_cast<unsigned>(ZevLayeredTexture::eOverlay)
               ? static_cast<int>(ZevLayeredTexture::eNormal)
               : value;
}

double Zev7ClampedAlpha(double value)
{
    if (!(value > 0.0))
        return 0.0;
    return value < 1.0 ? value : 1.0;
}

} // namespace

bool Zev7FileReader::ReadLayeredTexture(ZevLayeredTexture* texture)
{
    if (!texture)
        return false;
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    file.FieldReadNamedInt("Version", 100);
    // Without "BlendModes" the layer records stay as they are.
    if (file.FieldReadBegin("BlendModes")) {
        const int count = file.FieldReadGetValueCount();
        if (texture->mInputs.Resize(count)) {
            for (int i = 0; i < count; ++i)
                texture->mInputs[i] = {Zev7BlendModeFromFile(file.FieldReadInt()), 1.0};
        }
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("Alphas")) {
        int count = file.FieldReadGetValueCount();
        if (count > texture->mInputs.GetCount()) {
            ReportInvalidParameter("layered texture Alphas");
            count = texture->mInputs.GetCount();
        }
        for (int i = 0; i < count; ++i)
            texture->mInputs[i].mAlpha = Zev7ClampedAlpha(file.FieldReadDouble());
        file.FieldReadEnd();
    }
    ProgressStep(texture->GetName());
    return ReadProperties(texture);
}
