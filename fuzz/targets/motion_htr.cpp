// Any bytes read as an HTR file and imported into a scene: options,
// structure, limb nodes, frame blocks, rest pose.
#include "fuzz/targets/motion_skeleton_import.h"
#include "scene/formats/motion/zev_htr_file.h"

// Drives the HTR reader through its steps in order, each gated on the one before except
// ReadOptions, whose result is not looked at.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteSkeletonInput(data, size, "input.htr");
    const fuzz::InputObjects inputObjects;
    // Declared after inputObjects, so it is destroyed first, while the scene's objects still
    // stand.
    const fuzz::MotionInputScene state;
    ZevScene& scene = *state.scene;
    {
        // The inner block ends the reader's life before the scene and settings it was given go.
        ZevHtrFile file;
        file.SetIOSettings(state.settings);
        if (file.Open(path.c_str(), "r")) {
            file.ReadOptions();
            if (file.ReadStructure()) {
                const int before = scene.GetRootNode()->GetChildCount();
                if (file.BuildScene(*fuzz::SceneManager(), scene, *scene.GetRootNode(), "Take 001")) {
                    // A failed frame read skips the rest pose but is no error, and the nodes
                    // already built may stay.
                    if (file.ReadFrames(*scene.GetRootNode()))
                        file.CreateRestPose(*fuzz::SceneManager(), scene, "HTR:reference");
                } else {
                    fuzz::Check(scene.GetRootNode()->GetChildCount() == before, "a refused skeleton left nodes");
                }
            }
        }
    }
    return 0;
}
