#pragma once

// The renaming strategy of ZEV 6 and 7 files. Encoding makes the names of
// the handled objects unique across all their classes ("_ncl1_" counts)
// and keeps any name off "SCENE" in every letter case, which the files
// reserve; blend-shape targets keep their names. Decoding drops the counts
// and applies "_ncl2_" case masks.

#include "scene/processing/zev_renaming_strategy.h"

#include <cstdint>

class ZevFileRenamingStrategy : public ZevRenamingStrategy {
public:
    ZevFileRenamingStrategy();
    ~ZevFileRenamingStrategy() override;

    // Nodes, node attributes, poses, global settings, materials, textures,
    // videos, deformers, sub-deformers and constraints, in that order; true
    // when a name changed.
    bool DecodeScene(ZevScene* scene) override;
    bool EncodeScene(ZevScene* scene) override;
    bool DecodeString(ZevObjectName& name) override;
    // Unless skipped, a name "SCENE" in any case gets "_ncl1_" and the
    // process-wide counter.
    bool EncodeString(ZevObjectName& name, bool skipSceneCheck) override;
    void CleanUp() override;

    // The number the next renamed "SCENE" gets; starts at 1, never reset.
    static uint32_t PeekSceneCounter();
};
