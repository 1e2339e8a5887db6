// ZEV 5 materials.

#include "scene/formats/zev5/zev5_reader_content.h"

#include "scene/geometry/zev_surface_material.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <cctype>
#include <string>

namespace {

// Lets shading model names be stored in one form, so "Phong" and "PHONG" both become "phong". The
// cast to unsigned char matters because std::tolower has undefined behaviour for negative values
// other than EOF, which a signed char can hold.
std::string Zev5ReadLowerCase(const char* text)
{
    std::string lower = text;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// A colour field with its factor set to 1; nothing when absent.
void Zev5ReadMaterialColor(ZevStreamFieldFile& file, const char* name, ZevTypedProperty<ZevDouble3>& color,
                           ZevTypedProperty<double>& factor)
{
    if (!file.FieldReadBegin(name))
        return;
    double value[3];
    file.FieldReadDouble3(value);
    color.Set(ZevDouble3(value[0], value[1], value[2]));
    factor.Set(1.0);
    file.FieldReadEnd();
}

} // namespace

// The two layouts share only the lower-cased shading model, "phong" by default. The object layout
// takes that and the multi-layer flag here and returns; the legacy layout continues with the name
// and the colour fields.
bool Zev5ContentReader::ReadMaterial(ZevSurfacePhong& material)
{
    if (!IsLegacy()) {
        mFile.FieldReadNamedInt("Version", 100);
        material.ShadingModel.Set(ZevString(Zev5ReadLowerCase(mFile.FieldReadNamedString("ShadingModel", "phong")).c_str()));
        material.MultiLayer.Set(mFile.FieldReadNamedInt("MultiLayer", 0) != 0);
        return true;
    }
    material.SetName(StripPrefix(mFile.FieldReadString()));
    // A legacy material without a block keeps the name just set and its existing values.
    if (!mFile.FieldReadBlockBegin())
        return true;
    material.ShadingModel.Set(ZevString(Zev5ReadLowerCase(mFile.FieldReadNamedString("ShadingModel", "phong")).c_str()));
    Zev5ReadMaterialColor(mFile, "Ambient", material.Ambient, material.AmbientFactor);
    Zev5ReadMaterialColor(mFile, "Diffuse", material.Diffuse, material.DiffuseFactor);
    Zev5ReadMaterialColor(mFile, "Specular", material.Specular, material.SpecularFactor);
    Zev5ReadMaterialColor(mFile, "Emissive", material.Emissive, material.EmissiveFactor);
    if (mFile.FieldReadBegin("Shininess")) {
        double shininess = mFile.FieldReadDouble();
        // Files before 3000 kept shininess on a 0..128 scale.
        if (mFile.GetCurrentSectionVersion() < 3000)
            shininess /= 1.28;
        material.Shininess.Set(shininess);
        mFile.FieldReadEnd();
    }
    if (mFile.FieldReadBegin("Reflectivity")) {
        // The file gives a single number, so it becomes the factor and the colour is set to white,
        // leaving the factor alone to carry the strength.
        material.ReflectionFactor.Set(mFile.FieldReadDouble());
        material.Reflection.Set(ZevDouble3(1.0, 1.0, 1.0));
        mFile.FieldReadEnd();
    }
    if (mFile.FieldReadBegin("Alpha")) {
        // Alpha is opacity and the property is transparency, so the value is inverted: an alpha of
        // 0.25 gives a factor of 0.75. White again leaves the factor to carry the amount. Without
        // the field, both properties stay as they are.
        material.TransparencyFactor.Set(1.0 - mFile.FieldReadDouble());
        material.TransparentColor.Set(ZevDouble3(1.0, 1.0, 1.0));
        mFile.FieldReadEnd();
    }
    mFile.FieldReadBlockEnd();
    return true;
}
