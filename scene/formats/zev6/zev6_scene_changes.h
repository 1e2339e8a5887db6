#pragma once

// What the ZEV 6 writer changed in a scene before writing it, kept so that
// the changes can be undone after the write: the changes it shares with the
// ZEV 7 writer, and its own shape properties and texture conversion.

#include "scene/core/zev_string.h"
#include "scene/formats/zev7/zev7_scene_changes.h"

#include <vector>

class ZevAnimCurve;
class ZevGeometry;

struct Zev6SceneChanges {
    // A "Number" property named after a target shape: made for the write,
    // or existing with its value and, when it had one, its curve's keys.
    struct ShapeProperty {
        ZevGeometry* geometry;
        ZevString name;
        bool created;
        double value;
        ZevAnimCurve* curve;
        ZevAnimCurve* savedKeys;
    };

    Zev7SceneChanges shared;
    std::vector<ShapeProperty> shapeProperties;
    bool texturesAssigned = false;
};
