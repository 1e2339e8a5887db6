// Shading object records on reading: materials choose their own class.

#include "scene/core/zev_manager.h"
#include "scene/core/zev_string.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_old_material_properties.h"
#include "scene/formats/zev7/zev7_reader_state.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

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

} // namespace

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
