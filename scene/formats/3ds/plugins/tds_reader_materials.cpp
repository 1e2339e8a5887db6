// 3DS material records into Phong materials, their first two maps into
// file textures with the map's UV placement.

#include "scene/formats/3ds/plugins/tds_file_reader.h"

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_alloc.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_vector.h"
#include "scene/formats/3ds/tds_material_records.h"
#include "scene/formats/export/format_notification.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_scene.h"

#include <cmath>
#include <cstdio>

namespace {

// The texture's file name: the map's file beside the 3DS file.
ZevString ThreeDsTexturePath(const ZevString& fileName, const char* mapName)
{
    ZevString path = ZevPathUtils::GetFolderName(fileName.Buffer());
    // A file named without a folder has its maps in the working folder, not the root.
    if (!path.IsEmpty())
        path += "/";
    path += mapName;
    return ZevPathUtils::Normalize(path.Buffer());
}

// Scale and offset act about the picture's centre, while the texture's translation acts from its
// corner, so the translation has to make up the difference. With scale 2 and no offset, u becomes
// ((1 - 0.5) * 0.5) * -2 = -0.5.
void ThreeDsPlaceTexture(ZevTexture* texture, const ThreeDsTextureMap& map)
{
    const double su = map.uScale;
    const double sv = map.vScale;
    const double ou = map.uOffset;
    const double ov = map.vOffset;
    const double r = map.rotation;
    // For non-zero scales both branches give the same translation as the angle nears zero; this
    // one just skips the matrix.
    if (r == 0.0) {
        // A zero scale would divide by zero; it places nothing.
        const double u = su != 0.0 ? ((1.0 - 1.0 / su) * 0.5 + ou) * -su : 0.0;
        // The offset counts with the opposite sign to u: at scale 2 and offset 0.25 on both axes,
        // u is -1 and v is 0.
        const double v = sv != 0.0 ? ((1.0 - 1.0 / sv) * 0.5 - ov) * -sv : 0.0;
        texture->SetTranslation(u, v);
    } else {
        ZevAffineMatrix rotation;
        rotation.SetRotation(ZevVector4(0.0, 0.0, -r));
        // The translation is taken relative to the centre, turned there, and moved back by the 0.5
        // added below. No division is involved, so a zero scale needs no guard here.
        ZevVector4 point = rotation.TransformPoint(ZevVector4((ou + 0.5) * -su, (0.5 - ov) * -sv, 0.0, 1.0));
        texture->SetTranslation(point[0] + 0.5, point[1] + 0.5);
        texture->SetRotation(0.0, 0.0, -r);
    }
    texture->SetScale(su, sv);
    // Only a tiling value of exactly 1 repeats; every other value clamps, in both directions
    // alike.
    const int wrap = map.tiling == 1 ? ZevTexture::eRepeat : ZevTexture::eClamp;
    texture->SetWrapMode(wrap, wrap);
}

} // namespace

namespace {

// A file texture named after the map's file (with "-index" and the suffix
// when that name is taken), its file beside the 3DS file; null with a
// notification when it cannot be made.
ZevFileTexture* ThreeDsMakeFileTexture(ZevScene* scene, ZevManager& manager, const ZevString& fileName,
                                       const char* mapName, int index, const char* suffix)
{
    ZevString name(mapName);
    if (ThreeDsFindFileTexture(scene, name.Buffer())) {
        // A taken "wood.tga" becomes "wood.tga-3" for the first map of material 3 and
        // "wood.tga-3.2" for its second.
        char tail[32];
        std::snprintf(tail, sizeof(tail), "-%d%s", index, suffix);
        name += tail;
    }
    ZevFileTexture* texture = ZevFileTexture::Create(scene, name.Buffer());
    if (texture) {
        // The path uses the map's own name, not the one with the tail, so renamed textures still
        // point at the same picture.
        texture->SetFileName(ThreeDsTexturePath(fileName, mapName).Buffer());
    } else {
        ZevString detail("Unable to load texture file: ");
        detail += mapName;
        detail += " .\n";
        ZevAddFileNotification(manager, detail.Buffer());
    }
    return texture;
}

} // namespace

ZevFileTexture* ThreeDsFindFileTexture(ZevScene* scene, const char* name)
{
    if (!scene || !name)
        return nullptr;
    // The cast relies on the criterion, which limits the search to file textures.
    return static_cast<ZevFileTexture*>(
        scene->GetRootProperty().FindSrcObject(ZevCriteria::ObjectType(ZevFileTexture::ClassId), name));
}

// Makes one Phong material per record and files its texture pair under the record's name, where
// BuildMesh looks it up for the faces of a material group. A false return leaves what was already
// made in place.
bool ThreeDsFileReader::ImportMaterials()
{
    delete mMaterialNames;
    mMaterialNames = new ZevSortedNameMap(20);
    // BuildMesh matches group names to records with strcmp, so names differing only in case must
    // stay apart here too.
    mMaterialNames->SetCaseSensitive(true);
    FreeTexturePairs();
    mTexturePairs.Resize(mMaterials.GetCount());
    for (int j = 0; j < mMaterials.GetCount(); ++j) {
        const ThreeDsMaterial* record = mMaterials[j];
        if (!record)
            continue;
        ZevSurfacePhong* material = ZevSurfacePhong::Create(mScene, record->name);
        if (!material)
            return false;

        auto* pair = static_cast<ThreeDsTexturePair*>(ZevMalloc(sizeof(ThreeDsTexturePair)));
        if (!pair)
            return false;
        // ZevMalloc runs no constructor, so both pointers are cleared by hand; null means the
        // material has no such map.
        pair->first = nullptr;
        pair->second = nullptr;
        mTexturePairs[j] = pair;
        // The second map is looked at only when the record names a first one.
        if (mTexture && record->texture.name[0]) {
            pair->first = ThreeDsMakeFileTexture(mScene, *mManager, mFileName, record->texture.name, j, "");
            if (record->texture2.name[0])
                pair->second = ThreeDsMakeFileTexture(mScene, *mManager, mFileName, record->texture2.name, j, ".2");
        }
        // Added even when both textures are null, so a lookup by name still finds a pair whose
        // members can be tested.
        mMaterialNames->Add(record->name, pair);

        material->Ambient.Set(ZevDouble3(record->ambient.red, record->ambient.green, record->ambient.blue));
        material->AmbientFactor.Set(1.0);
        material->Diffuse.Set(ZevDouble3(record->diffuse.red, record->diffuse.green, record->diffuse.blue));
        material->DiffuseFactor.Set(1.0);
        material->Specular.Set(ZevDouble3(record->specular.red, record->specular.green, record->specular.blue));
        // A strength of 0.75 gives factor 1, and 1.0 gives about 1.33.
        material->SpecularFactor.Set(record->shininessStrength / 0.75);
        const double shininess = record->shininess * 2.0 < 1.0 ? record->shininess * 2.0 : 1.0;
        // The doubled, capped shininess becomes a power-of-two exponent: 0 gives 1, 0.25 gives 2^5
        // = 32, and 0.5 or more gives 1024.
        material->Shininess.Set(std::pow(2.0, 10.0 * shininess));
        // A glowing material emits its diffuse colour, weighted by the record's value.
        if (record->selfIllumination != 0.0f) {
            material->Emissive.Set(ZevDouble3(record->diffuse.red, record->diffuse.green, record->diffuse.blue));
            material->EmissiveFactor.Set(record->selfIllumination);
        }
        material->TransparencyFactor.Set(record->transparency);
        material->TransparentColor.Set(ZevDouble3(1.0, 1.0, 1.0));

        if (pair->first) {
            pair->first->SetDefaultAlpha(record->texture.percent);
            // A first map weaker than full strength, such as 0.6, selects the default material
            // mode; the second map's mode is not set here.
            pair->first->SetUseMaterial(record->texture.percent < 1.0f ? ZevFileTexture::eDefaultMaterial
                                                                        : ZevFileTexture::eModelMaterial);
            pair->first->SetBlendMode(ZevTexture::eTranslucent);
            ThreeDsPlaceTexture(pair->first, record->texture);
        }
        if (pair->second) {
            pair->second->SetDefaultAlpha(record->texture2.percent);
            pair->second->SetBlendMode(ZevTexture::eTranslucent);
            ThreeDsPlaceTexture(pair->second, record->texture2);
        }
    }
    return true;
}
