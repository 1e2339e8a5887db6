#pragma once

// The fields of model records and of the node attributes written inside
// them, shared by the ZEV 7 and ZEV 6 writers: the two file forms give
// these the same fields.

class ZevCamera;
class ZevCameraStereo;
class ZevCameraSwitcher;
class ZevFieldFile;
class ZevNode;
class ZevObject;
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
