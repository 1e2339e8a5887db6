// Shading object records on writing.

#include "scene/core/zev_string.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/formats/zev7/zev7_old_material_properties.h"
#include "scene/formats/zev7/zev7_write_state.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

namespace {

// The built-in material classes go without a subtype: the reader knows
// them from "ShadingModel".
const char* Zev7MaterialSubtype(const ZevSurfaceMaterial& material)
{
    const ZevClassId classId = material.GetClassId();
    if (classId == ZevSurfaceMaterial::ClassId || classId == ZevSurfaceLambert::ClassId ||
        classId == ZevSurfacePhong::ClassId)
        return "";
    return material.GetTypeName();
}

} // namespace

bool Zev7FileWriter::WriteMaterial(ZevSurfaceMaterial* material)
{
    if (!material || !WriteObjectHeader(material, "Material", Zev7MaterialSubtype(*material)))
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 102);
    const ZevSurfaceMaterial* templateMaterial = ZevSurfaceMaterial::Cast(material->GetPropertyTemplateObject());
    if (!templateMaterial || !material->ShadingModel.CompareValue(templateMaterial->ShadingModel))
        file.FieldWriteNamedString("ShadingModel", material->ShadingModel.Get().ToLower().Buffer());
    if (!templateMaterial || !material->MultiLayer.CompareValue(templateMaterial->MultiLayer))
        file.FieldWriteNamedInt("MultiLayer", material->MultiLayer.Get() ? 1 : 0);
    const unsigned created = Zev7CreateOldMaterialProperties(*material, templateMaterial);
    WriteObjectPropertiesReportingProgress(material);
    Zev7DestroyOldMaterialProperties(*material, created);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}
