#pragma once

// Object names as valid COLLADA ids: bytes other than ASCII letters,
// digits and "-_." become "ZEVASC" codes (a first byte also when it is a
// digit), and repeated names get "_ncl1_" counts, compared with their case.
// Decoding undoes both and the "_ncl2_" case masks.

#include "scene/processing/zev_renaming_strategy.h"

class ColladaRenamingStrategy : public ZevRenamingStrategy {
public:
    ColladaRenamingStrategy();
    ~ColladaRenamingStrategy() override;

    // Every source object of the scene in connection order; true (also for
    // a null scene).
    bool DecodeScene(ZevScene* scene) override;
    bool EncodeScene(ZevScene* scene) override;
    // Whether the clash suffix or a case mask changed the name.
    bool DecodeString(ZevObjectName& name) override;
    // plainKey: the clash table is keyed by the name alone, not by the
    // record's prefix and name. True when the name clashed.
    bool EncodeString(ZevObjectName& name, bool plainKey) override;
    void CleanUp() override;
};
