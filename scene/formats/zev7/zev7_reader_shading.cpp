// Shading object records on reading: materials choose their own class;
// layered textures size their layer records before the layers connect.

#include "scene/core/zev_string.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_old_material_properties.h"
#include "scene/formats/zev7/zev7_reader_state.h"
#include "scene/formats/zev7/zev7_shading_field_readers.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <string>

// Fills texture, material, binding table and layered texture objects from the record the field
// file stands in. Textures and tables arrive already created, and a null one gives false; a
// material is created here from its shading model, and null comes back when that fails. Single
// fields are read around a pass over the record's properties, and the boolean results are those of
// that property pass alone.
bool Zev7FileReader::ReadTexture(ZevFileTexture* texture)
{
    if (!texture)
        return false;
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    Zev7ReadTextureNameFields(file, mIOSettings, *texture);
    ProgressStep(texture->GetName());
    const bool read = ReadProperties(texture);
    Zev7ReadTextureMappingFields(file, *texture);
    return read;
}

ZevSurfaceMaterial* Zev7FileReader::ReadMaterial(const char* name, const char* subtype, ZevObject* referencedObject)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    const int version = file.FieldReadNamedInt("Version", 100);
    // A non-empty subtype wins and the "ShadingModel" field is then not read; "Phong" serves when
    // both are missing.
    const std::string shadingModel =
        subtype && subtype[0] ? std::string(subtype) : std::string(file.FieldReadNamedString("ShadingModel", "Phong"));
    ZevSurfaceMaterial* material =
        Zev7CreateSurfaceMaterial(*mManager, name, shadingModel.c_str(), referencedObject, true);
    if (!material)
        return nullptr;
    // Comes before the record's own properties are read, so those are applied last.
    if (!referencedObject)
        ApplyPropertyTemplate(material);

    material->MultiLayer.Set(file.FieldReadNamedInt("MultiLayer", 0) != 0);
    ReadObjectProperties(material);
    // Needs the property values already read, since it converts them; a record without "Version"
    // counts as 100 and is converted too.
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
    Zev7ReadBindingEntries(file, *table);
    return read;
}

namespace {

double Zev7ClampedAlpha(double value)
{
    // Written as a negated test so that NaN also gives 0.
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
            // Resets each alpha to 1.0, so "Alphas" has to be read after this block.
            for (int i = 0; i < count; ++i)
                texture->mInputs[i] = {Zev7BlendModeFromFile(file.FieldReadInt()), 1.0};
        }
        file.FieldReadEnd();
    }
    if (file.FieldReadBegin("Alphas")) {
        int count = file.FieldReadGetValueCount();
        // Alphas never add layers: with 2 records and 3 alphas the surplus is reported and only
        // the first 2 are read.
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
