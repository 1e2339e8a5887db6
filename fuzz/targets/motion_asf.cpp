// Any bytes read as an ASF skeleton and imported into a scene: sections,
// bones, hierarchy, base transforms, limb nodes; a skeleton that reads is
// written and read again.
#include "fuzz/targets/motion_skeleton_import.h"
#include "scene/formats/motion/zev_asf_document.h"
#include "scene/formats/motion/zev_asf_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteSkeletonInput(data, size, "input.asf");
    const fuzz::InputObjects inputObjects;
    const fuzz::MotionInputScene state;
    // The flags vary with the input so every base-transform path runs.
    const bool inOffset = size % 2 == 1;
    const bool inPreRotation = size % 4 >= 2;
    ZevAsfDocument* document = ZevAsfDocument::Create();
    bool read = false;
    {
        ZevAsfFile file(false);
        read = file.Open(path.c_str(), "r") && file.Read(*document, size % 3 != 0, inOffset, inPreRotation);
    }
    if (read) {
        if (ZevNode* root = document->CreateNodes(*state.scene, "", true, inOffset, inPreRotation))
            state.scene->GetRootNode()->AddChild(root);
        const std::string written = path + ".written.asf";
        {
            ZevAsfFile file(false);
            if (file.Open(written.c_str(), "w"))
                file.Write(*document);
        }
        ZevAsfDocument* again = ZevAsfDocument::Create();
        ZevAsfFile file(false);
        if (file.Open(written.c_str(), "r"))
            file.Read(*again, true, false, false);
        again->DestroyAndFree();
    }
    document->DestroyAndFree();
    return 0;
}
