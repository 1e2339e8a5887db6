#pragma once

// The old-style material properties ("Emissive", "Ambient", "Diffuse",
// "Specular", "Shininess", "Opacity", "Reflectivity"): records below
// version 102 carry them in place of the colour and factor pairs, and the
// writer still adds them for older readers.

class ZevSurfaceLambert;
class ZevSurfaceMaterial;

// Sets the new-style properties from the old ones found on the material
// (the Phong rows only for Phong materials). The old properties stay.
void Zev7ConvertOldMaterialProperties(ZevSurfaceLambert& material);

// Creates the old properties the material needs for writing, and removes
// those whose colour and factor equal the template material's. Returns
// which rows were created (bit per row), for Zev7DestroyOldMaterialProperties.
unsigned Zev7CreateOldMaterialProperties(ZevSurfaceMaterial& material, const ZevSurfaceMaterial* templateMaterial);
void Zev7DestroyOldMaterialProperties(ZevSurfaceMaterial& material, unsigned createdRows);
