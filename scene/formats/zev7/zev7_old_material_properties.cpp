// Old-style material properties both ways: one table row per property,
// each with the colour and factor it stands for.

#include "scene/formats/zev7/zev7_old_material_properties.h"

#include "scene/core/zev_data_type.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_flags.h"
#include "scene/geometry/zev_surface_material.h"

namespace {

// The rows drive all three functions of this file, so a property is converted, created and
// destroyed under the same name.
struct Zev7OldMaterialRow {
    const char* oldName;
    // Callers test this before asking for a row's channel: a Lambert material has no Phong part
    // for those rows to point into.
    bool phongOnly;
    bool vector; // "Vector", else "Number"
};

// The order is that of kZev7OldMaterialRows, and each value is also a bit position in the mask of
// created rows: kOldShininess is 4, so its bit is 16.
enum Zev7OldMaterialRowIndex { kOldEmissive, kOldAmbient, kOldDiffuse, kOldSpecular, kOldShininess, kOldOpacity,
                               kOldReflectivity, kOldRowCount };

constexpr Zev7OldMaterialRow kZev7OldMaterialRows[kOldRowCount] = {
    {"Emissive", false, true},  {"Ambient", false, true},  {"Diffuse", false, true},
    {"Specular", true, true},   {"Shininess", true, false}, {"Opacity", false, false},
    {"Reflectivity", true, false},
};

// The colour and factor pair behind one row (Shininess: no colour).
struct Zev7MaterialChannel {
    ZevTypedProperty<ZevDouble3>* color;
    ZevTypedProperty<double>* factor;
};

// The returned pointers lead into the material itself, so setting through them changes it.
// Specular, Shininess and Reflectivity need a Phong material, because the cast gives null for
// others and the row is not checked here. A row without a case of its own ends up at the
// reflection pair.
Zev7MaterialChannel Zev7ChannelOfRow(ZevSurfaceLambert& material, int row)
{
    ZevSurfacePhong* phong = ZevSurfacePhong::Cast(&material);
    switch (row) {
    case kOldEmissive: return {&material.Emissive, &material.EmissiveFactor};
    case kOldAmbient: return {&material.Ambient, &material.AmbientFactor};
    case kOldDiffuse: return {&material.Diffuse, &material.DiffuseFactor};
    case kOldOpacity: return {&material.TransparentColor, &material.TransparencyFactor};
    case kOldSpecular: return {&phong->Specular, &phong->SpecularFactor};
    case kOldShininess: return {nullptr, &phong->Shininess};
    default: return {&phong->Reflection, &phong->ReflectionFactor};
    }
}

ZevDouble3 Zev7ScaledColor(const ZevDouble3& color, double factor)
{
    return ZevDouble3(color[0] * factor, color[1] * factor, color[2] * factor);
}

double Zev7MeanOf(const ZevDouble3& value)
{
    return (value[0] + value[1] + value[2]) / 3.0;
}

// Both channels must come from the same row, as only the first is tested for a missing colour. The
// comparison is exact, without tolerance, so a factor of 0.5 and one a rounding step away count as
// different.
bool Zev7SameChannel(const Zev7MaterialChannel& mine, const Zev7MaterialChannel& theirs)
{
    if (mine.factor->Get() != theirs.factor->Get())
        return false;
    if (!mine.color)
        return true;
    const ZevDouble3 a = mine.color->Get();
    const ZevDouble3 b = theirs.color->Get();
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

} // namespace

void Zev7ConvertOldMaterialProperties(ZevSurfaceLambert& material)
{
    const bool phong = ZevSurfacePhong::Cast(&material) != nullptr;
    for (int row = 0; row < kOldRowCount; ++row) {
        const Zev7OldMaterialRow& entry = kZev7OldMaterialRows[row];
        if (entry.phongOnly && !phong)
            continue;
        const ZevProperty old = material.FindProperty(entry.oldName);
        if (!old.IsValid())
            continue;
        const Zev7MaterialChannel channel = Zev7ChannelOfRow(material, row);
        if (row == kOldOpacity) {
            // Opacity is the reverse of transparency: an old value of 0.25 gives a
            // TransparencyFactor of 0.75. The transparent colour stays as it is.
            channel.factor->Set(1.0 - old.Get<double>());
        } else if (row == kOldShininess || row == kOldReflectivity) {
            // Only the factor is carried by the old number, so a Reflectivity of 0.3 leaves the
            // reflection colour alone.
            channel.factor->Set(old.Get<double>());
        } else {
            // The old colour already has its factor multiplied in. A factor left at 0.5 would
            // darken it a second time, hence the 1.0.
            channel.color->Set(old.Get<ZevDouble3>());
            channel.factor->Set(1.0);
        }
    }
}

// Materials that are not at least Lambert have none of these rows and return an empty mask.
unsigned Zev7CreateOldMaterialProperties(ZevSurfaceMaterial& material, const ZevSurfaceMaterial* templateMaterial)
{
    ZevSurfaceLambert* lambert = ZevSurfaceLambert::Cast(&material);
    if (!lambert)
        return 0;
    const bool phong = ZevSurfacePhong::Cast(&material) != nullptr;
    // The template counts only when it is of the material's own kind.
    ZevSurfaceLambert* templateLambert =
        templateMaterial && templateMaterial->GetClassId().Is(material.GetClassId())
            ? ZevSurfaceLambert::Cast(const_cast<ZevSurfaceMaterial*>(templateMaterial))
            : nullptr;
    unsigned created = 0;
    for (int row = 0; row < kOldRowCount; ++row) {
        const Zev7OldMaterialRow& entry = kZev7OldMaterialRows[row];
        if (entry.phongOnly && !phong)
            continue;
        const Zev7MaterialChannel channel = Zev7ChannelOfRow(*lambert, row);
        // The template is of the material's class or one derived from it, so a Phong row finds a
        // Phong part there too.
        if (templateLambert && Zev7SameChannel(channel, Zev7ChannelOfRow(*templateLambert, row))) {
            ZevProperty old = material.FindProperty(entry.oldName);
            if (old.IsValid())
                old.Destroy();
            continue;
        }
        const ZevBuiltInDataType type = entry.vector ? ZevBuiltInDataType::Vector : ZevBuiltInDataType::Number;
        bool found = false;
        ZevProperty old = ZevProperty::Create(&material, ZevGetBuiltInDataType(type), entry.oldName, nullptr, true, &found);
        if (!old.IsValid())
            continue;
        old.ModifyFlag(ZevPropertyFlags::kUserDefined, true);
        const double factor = channel.factor->Get();
        // For Opacity, a transparent colour of (1, 1, 1) with a factor of 0.25 gives 1 - 1 * 0.25
        // = 0.75.
        switch (row) {
        case kOldShininess: old.Set(factor); break;
        case kOldOpacity: old.Set(1.0 - Zev7MeanOf(channel.color->Get()) * factor); break;
        // The factor applies twice: once per component, once to the mean.
        case kOldReflectivity: old.Set(Zev7MeanOf(Zev7ScaledColor(channel.color->Get(), factor)) * factor); break;
        default: old.Set(Zev7ScaledColor(channel.color->Get(), factor)); break;
        }
        // A property that was there before gets the new value but no bit, so the clean-up after
        // the write does not remove it.
        if (!found)
            created |= 1u << row;
    }
    return created;
}

// Takes the mask returned by Zev7CreateOldMaterialProperties for this same material. A property
// that has gone in the meantime is skipped.
void Zev7DestroyOldMaterialProperties(ZevSurfaceMaterial& material, unsigned createdRows)
{
    for (int row = 0; row < kOldRowCount; ++row) {
        if ((createdRows & (1u << row)) == 0)
            continue;
        ZevProperty old = material.FindProperty(kZev7OldMaterialRows[row].oldName);
        if (old.IsValid())
            old.Destroy();
    }
}
