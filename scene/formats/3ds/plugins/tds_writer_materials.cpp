// Material records of the 3DS writer, one per combination of scene
// material, first and second texture a mesh's faces use, and the texture
// files copied beside the 3DS file under 8.3 names.

#include "scene/formats/3ds/plugins/tds_file_writer.h"

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_file_utils.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_property_types.h"
#include "scene/formats/3ds/tds_material_records.h"
#include "scene/formats/export/format_notification.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

// Turns a mesh's material and texture numbers into a filled 3DS material record and puts the
// pictures it names next to the output file. ExportMaterial picks the textures, has
// CopyTextureFile place each file, then fills the colours, the name and up to two maps.
// CopyTextureFile and, for paths of 12 characters or more, ExportMaterial take the short name from
// ThreeDsTextureNames, which remembers one name per source path in the writer. The property
// helpers leave their output alone when a property is absent, so values set earlier stand.
bool ThreeDsShortenFileName(ZevString& name)
{
    const char* text = name.Buffer();
    // Twelve characters is a full 8.3 name (8 + 1 + 3), so anything up to that passes unchanged
    // and gives true.
    if (std::strlen(text) < 13)
        return true;
    const char* dot = std::strchr(text, '.');
    const size_t d = dot ? size_t(dot - text) : 0;
    // The stem is cut to 8 characters and the text from the first dot on is kept:
    // "longtexturename.jpg" has its dot at 15, past 7, and becomes "longtext.jpg". Without a dot
    // the first 8 characters are the whole result.
    ZevString shortened(text, (!dot || d > 7) ? 8 : d);
    if (dot)
        shortened += dot;
    name = shortened;
    return false;
}

// The name a texture file takes beside the 3DS file: its last component
// in the 8.3 form, made distinct from the names other sources took in this
// export (a number replaces the stem's tail).
class ThreeDsTextureNames {
public:
    // Looks the path up among the sources already named, and otherwise derives a new name and
    // stores it. Asking again with the same path therefore gives the same name, which the copy
    // step and the map entry rely on.
    static ZevString For(ThreeDsFileWriter& writer, const char* path)
    {
        // The two arrays run in parallel: the source at i took the short name at i. Paths are
        // compared exactly, so two spellings of one file count as two sources.
        for (int i = 0; i < writer.mTextureSources.GetCount(); ++i) {
            if (std::strcmp(writer.mTextureSources[i]->Buffer(), path) == 0)
                return *writer.mTextureShortNames[i];
        }
        ZevString component = ZevPathUtils::GetFileName(path, true);
        ThreeDsShortenFileName(component);
        ZevString unique = component;
        // Points into component, which must stay unchanged while the loop below appends this
        // extension; only unique is rebuilt.
        const char* dot = std::strchr(component.Buffer(), '.');
        const ZevString stem(component.Buffer(), dot ? size_t(dot - component.Buffer()) : std::strlen(component.Buffer()));
        // Counts up until the name is free. With "longtext.jpg" taken, 1 gives "longtex1.jpg" and
        // 10 gives "longte10.jpg": the number takes its room from the stem, so stem and number
        // stay within 8 characters.
        for (int count = 1; Taken(writer, unique); ++count) {
            char suffix[16];
            std::snprintf(suffix, sizeof(suffix), "%d", count);
            const size_t room = 8 > std::strlen(suffix) ? 8 - std::strlen(suffix) : 0;
            unique = ZevString(stem.Buffer(), std::strlen(stem.Buffer()) < room ? std::strlen(stem.Buffer()) : room);
            unique += suffix;
            if (dot)
                unique += dot;
        }
        // Both arrays must grow together, or the lookup above would pair a source with another's
        // name.
        writer.mTextureSources.Add(new ZevString(path));
        writer.mTextureShortNames.Add(new ZevString(unique));
        return unique;
    }

private:
    static bool Taken(const ThreeDsFileWriter& writer, const ZevString& name)
    {
        for (const ZevString* taken : writer.mTextureShortNames) {
            // Case is ignored, so "Wood.jpg" and "wood.jpg" cannot both be handed out and land on
            // one file where the file system ignores case.
            if (strcasecmp(taken->Buffer(), name.Buffer()) == 0)
                return true;
        }
        return false;
    }
};

namespace {

// Accepts null and answers false for it, so callers can pass a texture lookup's result straight
// in.
bool ThreeDsUsableTexture(const ZevTexture* texture)
{
    return texture && texture->GetMappingType() == ZevTexture::eUV && texture->TextureTypeUse.Get() == 0;
}

// Gives an empty string, not null, for a missing texture, one that is not a file texture, or one
// without a name. Callers can thus test the first character directly.
const char* ThreeDsTextureFileName(const ZevTexture* texture)
{
    if (!texture || !texture->GetClassId().Is(ZevFileTexture::ClassId))
        return "";
    const char* name = static_cast<const ZevFileTexture*>(texture)->GetFileName();
    return name ? name : "";
}

// On false, out is left as it was and must not be read unless the caller filled it before.
bool ThreeDsColorOf(const ZevSurfaceMaterial* material, const char* name, double out[3])
{
    const ZevProperty property = material->FindProperty(name, false);
    if (!property.IsValid())
        return false;
    const ZevDouble3 value = property.Get<ZevDouble3>();
    for (int k = 0; k < 3; ++k)
        out[k] = value[k];
    return true;
}

// An absent property leaves out untouched, so a caller sets its default first and may ignore the
// result.
bool ThreeDsFactorOf(const ZevSurfaceMaterial* material, const char* name, double& out)
{
    const ZevProperty property = material->FindProperty(name, false);
    if (!property.IsValid())
        return false;
    out = property.Get<double>();
    return true;
}

ThreeDsColor ThreeDsScaled(const double color[3], double factor)
{
    return ThreeDsColor{float(color[0] * factor), float(color[1] * factor), float(color[2] * factor)};
}

float ThreeDsAverage(const double color[3], double factor)
{
    return float((color[0] + color[1] + color[2]) / 3.0 * factor);
}

// An average of colour times factor, the factor alone, or the colour's
// average alone; false with neither.
bool ThreeDsAverageOf(const ZevSurfaceMaterial* material, const char* color, const char* factor, float& out)
{
    double c[3];
    double f = 1.0;
    const bool hasColor = ThreeDsColorOf(material, color, c);
    const bool hasFactor = ThreeDsFactorOf(material, factor, f);
    if (!hasColor && !hasFactor)
        return false;
    // Colour (0.2, 0.4, 0.6) with factor 0.5 gives 0.4 x 0.5 = 0.2. The array c is read only when
    // the colour was found, as it holds nothing otherwise.
    out = hasColor ? ThreeDsAverage(c, hasFactor ? f : 1.0) : float(f);
    return true;
}

// Overwrites only what the material has a property for, apart from shading and twoSided, which are
// set in any case. The record must already hold its defaults.
void ThreeDsFillColors(ThreeDsMaterial* record, const ZevSurfaceMaterial* material)
{
    double color[3];
    double factor = 1.0;
    if (ThreeDsColorOf(material, "AmbientColor", color)) {
        factor = 1.0;
        ThreeDsFactorOf(material, "AmbientFactor", factor);
        record->ambient = ThreeDsScaled(color, factor);
    }
    if (ThreeDsColorOf(material, "DiffuseColor", color)) {
        // Reset before each lookup: ThreeDsFactorOf leaves the variable alone when the property is
        // missing, and the ambient factor would otherwise scale the diffuse colour.
        factor = 1.0;
        ThreeDsFactorOf(material, "DiffuseFactor", factor);
        record->diffuse = ThreeDsScaled(color, factor);
    }
    // The specular factor does not scale the colour; it goes into shininessStrength below instead.
    if (ThreeDsColorOf(material, "SpecularColor", color))
        record->specular = ThreeDsScaled(color, 1.0);
    if (ThreeDsFactorOf(material, "SpecularFactor", factor))
        record->shininessStrength = float(factor * 0.75);
    if (ThreeDsFactorOf(material, "ShininessExponent", factor)) {
        // The inverse of the reader's 2 to the power of 20 x shininess, which
        // stops at 0.5 (1024): an exponent reads back as written.
        float shininess = std::log2(float(factor)) / 20.0f;
        // Exponent 32 gives 5 / 20 = 0.25. An exponent below 1, zero included, has a negative
        // logarithm and a negative one gives NaN; both become 0. NaN needs its own test, since it
        // fails both comparisons and would pass through.
        shininess = shininess < 0.0f || std::isnan(shininess) ? 0.0f : (shininess > 0.5f ? 0.5f : shininess);
        record->shininess = shininess;
    }
    // The result can be ignored: with neither property present the record keeps its earlier value.
    ThreeDsAverageOf(material, "EmissiveColor", "EmissiveFactor", record->selfIllumination);
    ThreeDsAverageOf(material, "TransparentColor", "TransparencyFactor", record->transparency);
    record->shading = 3;
    record->twoSided = 1;
}

void ThreeDsFillMap(ThreeDsTextureMap& map, const ZevTexture* texture, const ZevString& fileName, float percent)
{
    std::memset(map.name, 0, sizeof(map.name));
    // At most one character less than the field is copied, so the zero fill leaves a terminator.
    std::memcpy(map.name, fileName.Buffer(), strnlen(fileName.Buffer(), sizeof(map.name) - 1));
    map.percent = percent;
    map.tiling = texture->GetWrapModeU() != ZevTexture::eRepeat ? 2 : 1;
    const double tu = texture->GetTranslationU();
    const double tv = texture->GetTranslationV();
    const double w = texture->GetRotationW();
    const double su = texture->GetScaleU();
    const double sv = texture->GetScaleV();
    map.uScale = float(su);
    map.vScale = float(sv);
    // The offsets below divide by the scales, so with a zero scale the offsets and rotation stay
    // as the record had them.
    if (su == 0.0 || sv == 0.0)
        return;
    if (w == 0.0) {
        // The second term makes up for scaling about the middle of the texture rather than its
        // corner. With scale 2 and translation 0.5, U gives -0.25 - 0.25 = -0.5 and V, whose sign
        // is turned, gives 0.5.
        map.uOffset = float(-tu / su - (1.0 - 1.0 / su) / 2.0);
        map.vOffset = float(tv / sv + (1.0 - 1.0 / sv) / 2.0);
    } else {
        ZevAffineMatrix rotation;
        rotation.SetRotation(ZevVector4(0.0, 0.0, -w));
        // The translation is taken relative to the centre at 0.5, scaled, turned by -w, and moved
        // back by 0.5 below. For an angle of 0 this reduces to the same offsets as the branch
        // above.
        const ZevVector4 q = rotation.TransformPoint(ZevVector4(-(tu - 0.5) / su, -(tv - 0.5) / sv, 0.0, 1.0));
        map.uOffset = float(q[0] - 0.5);
        map.vOffset = float(-(q[1] - 0.5));
        map.rotation = float(-w);
    }
}

} // namespace

// Returns true when a regular file stands at the destination, whether copied now or found there. A
// missing source is only notified, while a destination that cannot be written is refused through
// RefuseBesideFile.
bool ThreeDsFileWriter::CopyTextureFile(const char* path)
{
    // A refused write copies nothing more: it leaves no picture.
    if (!path || !*path || mMeshRefused)
        return false;
    const ZevString shortName = ThreeDsTextureNames::For(*this, path);
    const ZevString folder = ZevPathUtils::GetFolderName(mFileName.Buffer());
    const ZevString destination = ZevPathUtils::Join(folder.Buffer(), shortName.Buffer());
    struct stat status;
    // A texture shared by several materials is copied once. The test also has to come before the
    // file is opened for writing, which would empty a source that already is the destination.
    if (::stat(destination.Buffer(), &status) == 0 && S_ISREG(status.st_mode))
        return true;
    // The file would name a picture that is not there.
    if (ZevFileUtils::Exist(destination.Buffer())) {
        RefuseBesideFile(destination.Buffer(), "something other than a file stands at its name");
        return false;
    }
    // The source is opened before the target, so a missing one leaves no empty file behind. The
    // regular file test keeps out directories, which fopen may open for reading.
    std::FILE* source = stat(path, &status) == 0 && S_ISREG(status.st_mode) ? std::fopen(path, "rb") : nullptr;
    if (!source) {
        ZevString detail("Unable to locate texture file \"");
        detail += path;
        detail += "\".\n";
        ZevAddFileNotification(*mManager, detail.Buffer());
        return false;
    }
    std::FILE* target = std::fopen(destination.Buffer(), "wb");
    bool copied = target != nullptr;
    if (target) {
        char block[1024];
        size_t got;
        while (copied && (got = std::fread(block, 1, sizeof(block), source)) > 0)
            copied = std::fwrite(block, 1, got, target) == got;
        // fread gives 0 both at the end and on an error, so the loop's end alone does not prove a
        // full copy.
        copied = copied && !std::ferror(source);
        // Closing writes out buffered data, so a full disk may show only here. The call stands
        // first in the condition so that it runs even after a failed write.
        copied = std::fclose(target) == 0 && copied;
    }
    std::fclose(source);
    // Listed as soon as the target was opened, even if the copy then failed, because a partial
    // file may exist.
    if (target)
        mCopiedTextures.push_back(destination.Buffer());
    if (!copied)
        RefuseBesideFile(destination.Buffer(), "its copy could not be written");
    return copied;
}

// m numbers the node's materials, t and t2 the textures, with -1 for none. Without a material the
// record keeps its defaults. The caller gets the record and releases it with
// ThreeDsReleaseMaterial, or gets null if none could be made.
ThreeDsMaterial* ThreeDsFileWriter::ExportMaterial(ZevMesh* mesh, int m, int t, int t2)
{
    using LE = ZevLayerElement;
    ZevSurfaceMaterial* material = mesh ? mesh->GetMaterial(m, 0) : nullptr;
    // Indices past layer 0's textures name layer 1's.
    const int textureCount = mesh ? mesh->GetTextureCount(0, LE::TextureDiffuse) : 0;
    const int secondTextureCount = mesh ? mesh->GetTextureCount(1, LE::TextureDiffuse) : 0;
    const auto textureAt = [&](int index) -> ZevTexture* {
        if (index >= 0 && index < textureCount)
            return mesh->GetTexture(index, 0, LE::TextureDiffuse);
        // With 3 textures in layer 0 and 2 in layer 1, index 4 is layer 1's texture 1, and -1 or 5
        // gives null.
        if (index >= textureCount && index < textureCount + secondTextureCount)
            return mesh->GetTexture(index - textureCount, 1, LE::TextureDiffuse);
        return nullptr;
    };
    ZevTexture* first = textureAt(t);
    ZevTexture* second = textureAt(t2);
    if (!ThreeDsUsableTexture(second))
        second = nullptr;
    if (!ThreeDsUsableTexture(first))
        first = second;
    if (first && !*ThreeDsTextureFileName(first))
        first = nullptr;
    if (first)
        CopyTextureFile(ThreeDsTextureFileName(first));
    if (second && !*ThreeDsTextureFileName(second))
        second = nullptr;
    if (second)
        CopyTextureFile(ThreeDsTextureFileName(second));

    ThreeDsMaterial* record = nullptr;
    ThreeDsInitMaterial(&record);
    if (!record)
        return nullptr;
    if (material)
        ThreeDsFillColors(record, material);

    char name[64] = "";
    if (!first) {
        std::snprintf(name, sizeof(name), "%s", material ? material->GetName() : "");
        // The name is cut to 15 characters, the most the copy into the record takes.
        name[15] = 0;
    } else if (second) {
        // The mesh counter keeps equal numbers in different meshes apart: mesh 3, material 1,
        // textures 0 and 2 give "3.Mat1T0T2".
        std::snprintf(name, sizeof(name), "%d.Mat%dT%dT%d", mMeshCounter, m, t, t2);
    } else {
        std::snprintf(name, sizeof(name), "%d.Mat%dTex%d", mMeshCounter, m, t);
    }
    // A name the format cannot hold, or none at all, gives a numbered one;
    // the 15 characters the renaming cuts a material's name to stand.
    if (!*name || std::strlen(name) > 15) {
        // The remainder keeps the number to five digits, so the name has at most 9 + 5 = 14
        // characters.
        std::snprintf(name, sizeof(name), "Material#%d", ++mFallbackNames % 100000);
    }
    std::memset(record->name, 0, sizeof(record->name));
    std::memcpy(record->name, name, strnlen(name, 15));
    // Lists the record names written for each scene material, each once; records without a
    // material gather under the null key.
    std::vector<std::string>& written = mWrittenMaterials[material];
    if (std::find(written.begin(), written.end(), record->name) == written.end())
        written.push_back(record->name);

    if (first) {
        for (int slot = 0; slot < 2; ++slot) {
            const ZevTexture* texture = slot == 0 ? first : second;
            if (!texture)
                continue;
            const char* fileName = ThreeDsTextureFileName(texture);
            ZevString mapName(fileName);
            if (std::strlen(fileName) >= 12) {
                const ZevString component = ZevPathUtils::GetFileName(fileName, true);
                // Returns the name CopyTextureFile obtained for this same path, as the source is
                // already listed.
                mapName = ThreeDsTextureNames::For(*this, fileName);
                if (std::strlen(component.Buffer()) > 12) {
                    ZevString detail("Texture filename: \"");
                    detail += component;
                    detail += "\" is too long.\nTexture filename changed to: \"";
                    detail += mapName;
                    detail += "\" in material \"";
                    detail += record->name;
                    detail += "\" by \"";
                    detail += fileName;
                    detail += "\" in order to function properly.\n\n";
                    ZevAddFileNotification(*mManager, detail.Buffer());
                }
            }
            float percent = 1.0f;
            if (slot == 1) {
                // The second map's strength is its default alpha, halved for additive blending:
                // 0.8 becomes 0.4.
                percent = float(texture->GetDefaultAlpha());
                if (texture->GetBlendMode() == ZevTexture::eAdditive)
                    percent *= 0.5f;
            }
            ThreeDsFillMap(slot == 0 ? record->texture : record->texture2, texture, mapName, percent);
        }
    }
    return record;
}
