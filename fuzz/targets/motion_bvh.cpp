// Any bytes read as a BVH file and imported into a scene: frame
// information, hierarchy, limb nodes, motion keys.
#include "fuzz/targets/motion_skeleton_import.h"
#include "scene/formats/motion/zev_bvh_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteSkeletonInput(data, size, "input.bvh");
    const fuzz::InputObjects inputObjects;
    const fuzz::MotionInputScene state;
    {
        ZevBvhFile file;
        file.SetIOSettings(state.settings);
        if (file.Open(path.c_str(), "r")) {
            file.ReadFrameInfo();
            if (file.ReadHierarchy() &&
                file.BuildScene(*fuzz::SceneManager(), *state.scene, *state.scene->GetRootNode(), "Take 001"))
                file.ReadMotion();
        }
    }
    return 0;
}
