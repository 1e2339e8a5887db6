#pragma once

// The exporters' renaming of every object name of a scene before writing;
// the plain-geometry writers use mode 3.

#include "scene/io/zev_scene_name_renamer.h"

class SceneNameConverter {
public:
    static void ConvertNames(ZevScene* scene, int mode)
    {
        ZevSceneNameRenamer renamer(scene);
        renamer.RenameFor(mode);
    }
};
