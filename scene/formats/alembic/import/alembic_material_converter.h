#pragma once

// Material objects of an archive (networks of shader nodes) into Lambert or
// Phong surface materials with file textures, kept by the material's
// archive path so meshes can be assigned what their ".material.assign"
// names.

#include "scene/core/zev_map.h"
#include "scene/core/zev_string.h"
#include "scene/formats/alembic/archive/alembic_archive.h"

class ZevFileTexture;
class ZevScene;
class ZevSurfaceMaterial;
class ZevTexture;

class AlembicMaterialConverter {
public:
    ZevSurfaceMaterial* ConvertMaterial(const zev_alembic::Abc::IObject& object, ZevScene* scene, double seconds);
    // The material stored under an archive path, or null.
    ZevSurfaceMaterial* Find(const char* fullName) const;
    void SetMaterialParameters(ZevSurfaceMaterial* material, const zev_alembic::Abc::ICompoundProperty& parameters,
                               double seconds);
    // Wide texture names are stored as UTF-8.
    void SetTextureFileName(ZevTexture* texture, const char* nodeType,
                            const zev_alembic::Abc::ICompoundProperty& parameters, double seconds);
    void ConnectTexture(ZevTexture* texture, ZevSurfaceMaterial* material, const char* inputName);

    // 300 below 0.05, else 0.5 * min(v, 0.5)^-2.106 in single precision.
    static double ShininessFromEccentricity(float eccentricity);

private:
    ZevRedBlackTree<ZevString, ZevSurfaceMaterial*> mMaterials;
};
