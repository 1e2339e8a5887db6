// Any bytes read as AMC motion against a fixed skeleton and imported into a
// scene: the header pass, the keying pass, the curves attached to the
// skeleton's nodes, then two frames written back from the bound skeleton.
#include "fuzz/targets/motion_skeleton_import.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/formats/motion/zev_amc_file.h"
#include "scene/formats/motion/zev_asf_document.h"
#include "scene/formats/motion/zev_asf_file.h"
#include "scene/formats/motion/zev_skeleton_curves.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Declared before the scene state, so it is destroyed after it on every return.
    const fuzz::InputObjects inputObjects;
    const fuzz::MotionInputScene state;
    const std::string skeletonPath =
        fuzz::WriteSkeletonInput(reinterpret_cast<const uint8_t*>(fuzz::kAcclaimFuzzSkeleton),
                                 sizeof(fuzz::kAcclaimFuzzSkeleton) - 1, "skeleton.asf");
    // The input's length picks both switches, which leaves every byte to the motion text: a length
    // of 4 sets neither, 5 the offset only, 6 the pre-rotation only, 7 both.
    const bool inOffset = size % 2 == 1;
    const bool inPreRotation = size % 4 >= 2;
    ZevAsfDocument* document = ZevAsfDocument::Create();
    {
        ZevAsfFile skeleton(false);
        fuzz::Check(skeleton.Open(skeletonPath.c_str(), "r") &&
                        skeleton.Read(*document, true, inOffset, inPreRotation),
                    "the fixed skeleton reads");
    }
    const std::string path = skeletonPath + ".amc";
    fuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    ZevAnimStack* stack = ZevPrepareMotionTake(*state.scene, "Take 001");
    {
        ZevAmcFile file(false);
        file.SetIOSettings(state.settings);
        // A refused motion file does not end the run: the merge below still happens, with whatever
        // the document holds by then.
        if (file.Open(path.c_str(), "r") && file.ReadOptions())
            file.Read(*state.scene, *document, inOffset, inPreRotation);
    }
    // Takes the same two switches as the skeleton and motion reads, so all three steps agree on
    // them.
    document->MergeIntoScene(*state.scene, *state.scene->GetRootNode(), "Take 001", true, inOffset, inPreRotation);
    ZevNode* root = state.scene->GetRootNode()->FindChild("root", true);
    if (root && stack) {
        document->BindToScene(*root);
        ZevAmcFile out(false);
        if (out.Open((path + ".written.amc").c_str(), "w")) {
            out.WriteHeader(*document, true, 30.0, true, 1, 2);
            // Frame n is written at n thirtieths of a second, matching the rate of 30 and the
            // range 1 to 2 given to the header.
            for (int frame = 1; frame <= 2; ++frame)
                out.WriteFrame(*document, ZevTime(ZevTime::kTicksPerSecond / 30 * frame), frame, nullptr);
        }
    }
    // Released last, since the merge, the binding and the writer all use it.
    document->DestroyAndFree();
    return 0;
}
