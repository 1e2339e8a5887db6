#pragma once

// Character poses of files before 7300 nest their pose scene in the older
// field form: the ZEV 5 reader and writer handle it through an importer or
// exporter on the open field file, with the content options off for the
// nested call and as they were afterwards, whatever its outcome.

class ZevStreamFieldFile;
class ZevIOSettings;
class ZevManager;
class ZevScene;
class ZevStatus;

// The scene of the current block into the pose scene, read in the older
// layout that the nested scene has whatever the file's; on failure the
// importer's reason is in status.
bool Zev7ImportNestedPoseScene(ZevManager& manager, ZevIOSettings* settings, ZevScene& poseScene,
                               ZevStreamFieldFile& file, ZevStatus& status);
// The pose scene into the current block; on failure the exporter's reason
// is in status.
bool Zev7ExportNestedPoseScene(ZevManager& manager, ZevIOSettings* settings, ZevScene& poseScene,
                               ZevStreamFieldFile& file, ZevStatus& status);
