#pragma once

// While it lives, every translation, rotation and scaling channel of the
// scene's nodes that the current take holds still (no curve of two keys or
// more in its first layer) has its property hold the value the take plays;
// the properties are put back when it goes. Writers that read a node's
// rest pose from its properties (the infinite time's evaluation, a
// property's own value) then find a channel kept as a curve of one key
// beside a property left at its default, or at anything a file from
// elsewhere holds there, where the take plays it.

#include "scene/core/zev_array.h"

class ZevNode;
class ZevScene;

class ZevHeldTransformValues {
public:
    explicit ZevHeldTransformValues(ZevScene& scene);
    ~ZevHeldTransformValues();
    ZevHeldTransformValues(const ZevHeldTransformValues&) = delete;
    ZevHeldTransformValues& operator=(const ZevHeldTransformValues&) = delete;

private:
    // A property's own value, put back on the way out.
    struct Kept {
        ZevNode* node;
        int property; // 0 translation, 1 rotation, 2 scaling
        double value[3];
    };
    ZevArray<Kept> mKept;
};
