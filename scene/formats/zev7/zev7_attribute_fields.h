#pragma once

// The fields of model records and of the node attributes written inside
// them, shared by the ZEV 7 and ZEV 6 writers: the two file forms give
// these the same fields.

class ZevCamera;
class ZevCameraStereo;
class ZevCameraSwitcher;
class ZevFieldFile;
class ZevIOSettings;
class ZevMarker;
class ZevNode;
class ZevNull;
class ZevObject;
class ZevScene;
class ZevSkeleton;
class ZevStreamFieldFile;

// "Shading" as one letter, nothing for modes outside 1..5.
void Zev7WriteModelShadingField(ZevFieldFile& file, const ZevNode& node);
void Zev7WriteModelCullingField(ZevFieldFile& file, const ZevNode& node);
// "TypeFlags" with one value per flag of the object.
void Zev7WriteTypeFlagsField(ZevFieldFile& file, const ZevObject& object);
void Zev7WriteNullFields(ZevFieldFile& file);
void Zev7WriteSkeletonFields(ZevFieldFile& file, ZevSkeleton& skeleton);
// False, writing nothing, for a camera without a node.
bool Zev7WriteCameraFields(ZevFieldFile& file, ZevCamera& camera);
// embed: whether "PrecompFileContent" carries the precomputed file.
void Zev7WriteCameraStereoFields(ZevStreamFieldFile& file, ZevCameraStereo& stereo, bool embed);
void Zev7WriteLightFields(ZevFieldFile& file);
void Zev7WriteCameraSwitcherFields(ZevFieldFile& file, ZevCameraSwitcher& switcher);

// ---- reading
// Three doubles of a named field; false (values untouched) without it.
bool Zev7ReadNamedDouble3(ZevFieldFile& file, const char* name, double* values);
// "Version" (below 232 marks an old model), "Hidden" (ignored), shading,
// culling and target rotations.
void Zev7ReadModelOpeningFields(ZevFieldFile& file, ZevNode& node);
// "Shading" by its letter, 0 without it or for other letters.
void Zev7ReadModelShadingField(ZevFieldFile& file, ZevNode& node);
void Zev7ReadModelCullingField(ZevFieldFile& file, ZevNode& node);
void Zev7ReadModelTargetRotationFields(ZevFieldFile& file, ZevNode& node);
// "Size" of an older "Properties" block.
void Zev7ReadNullSizeField(ZevFieldFile& file, ZevNull& null);
// "Root", "Effector", "Limb" or "LimbNode".
bool Zev7IsSkeletonSubtype(const char* subtype);
// The skeleton type of the subtype and its fields.
void Zev7ReadSkeletonFields(ZevFieldFile& file, ZevSkeleton& skeleton, const char* subtype);
void Zev7ReadCameraFields(ZevFieldFile& file, ZevCamera& camera);
void Zev7ReadCameraSwitcherFields(ZevFieldFile& file, ZevCameraSwitcher& switcher);
// A top-level "Switcher" block into the scene's global camera switcher.
void Zev7ReadSwitcherSectionField(ZevFieldFile& file, ZevScene* scene);
// The embedded precomputed file into the media folder, when the options
// and the camera's names allow it.
void Zev7ReadCameraStereoPrecompField(ZevStreamFieldFile& file, ZevCameraStereo& stereo,
                                      const ZevIOSettings* settings);
// "Properties" (or the older colour "Channel" blocks) and the IK reach
// values of an IK effector.
void Zev7ReadMarkerFields(ZevStreamFieldFile& file, ZevMarker& marker);
// The switcher's "Camera Index" values in every layer of every stack, read
// as 1-based positions in its camera-name list, become the positions of
// the cameras so named among the scene's cameras, counted from
// firstPosition; values without such a camera stay.
void Zev7RemapSwitcherCameraIndices(ZevScene* scene, ZevCameraSwitcher* switcher, int firstPosition);
