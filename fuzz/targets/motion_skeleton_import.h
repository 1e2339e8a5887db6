// Bytes imported as a skeleton file (BVH, HTR) into the marker targets'
// shared scene: the reader's steps in the plug-in's order. A failed scene
// build must leave no nodes; nothing may crash, hang or read outside.
#pragma once

#include "fuzz/targets/motion_marker_import.h"
#include "scene/model/zev_pose.h"

namespace fuzz {

inline std::string WriteSkeletonInput(const uint8_t* data, size_t size, const char* fileName)
{
    const auto path = FreshScratchFolder() / fileName;
    WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    return path.string();
}

inline void ClearSkeletonImport(ZevScene& scene)
{
    while (scene.GetPoseCount() > 0) {
        ZevPose* pose = scene.GetPose(scene.GetPoseCount() - 1);
        scene.RemovePose(scene.GetPoseCount() - 1);
        pose->Destroy(true);
    }
    ClearMotionMarkerImport(scene);
}

} // namespace fuzz
