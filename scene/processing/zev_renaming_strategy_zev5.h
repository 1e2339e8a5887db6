#pragma once

// The renaming strategy of the ZEV 5 reader and writer: encoding gives every
// repeated name of the handled objects an "_ncl1_" count (names compared
// with their case) and takes a namespace from a name holding ':'; decoding
// drops the counts and applies "_ncl2_" case masks. Special characters are
// left alone both ways.

#include "scene/processing/zev_renaming_strategy.h"

class ZevRenamingStrategyZev5 : public ZevRenamingStrategy {
public:
    ZevRenamingStrategyZev5();
    ~ZevRenamingStrategyZev5() override;

    // Nodes, node attributes, poses, global settings, materials, textures,
    // videos, deformers, sub-deformers and constraints, in that order, each
    // in the scene's order; true when a name changed.
    bool DecodeScene(ZevScene* scene) override;
    bool EncodeScene(ZevScene* scene) override;
    bool DecodeString(ZevObjectName& name) override;
    // The flag plays no part.
    bool EncodeString(ZevObjectName& name, bool flag) override;
    void CleanUp() override;
};

// The strategy the ZEV file layer names.
using ZevRenamingStrategyZev = ZevRenamingStrategyZev5;
