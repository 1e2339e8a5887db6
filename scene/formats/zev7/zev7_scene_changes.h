#pragma once

// What the writer changed in a scene before writing it, kept so that every
// change can be undone after the write.

#include "scene/core/zev_string.h"

#include <vector>

class ZevObject;
class ZevCharacter;
class ZevScene;

struct Zev7SceneChanges {
    struct HiddenProperty {
        ZevObject* object;
        ZevString name;
    };
    // A light property the write made ("HotSpot", "Cone angle") or reused
    // with the value it had.
    struct LightProperty {
        ZevObject* light;
        ZevString name;
        bool created;
        double value;
        bool animatable;
    };
    // A constrained-object connection turned round: the object went from
    // the property's sources to its destinations.
    struct TurnedConnection {
        ZevObject* owner;
        ZevString property;
        ZevObject* object;
        std::vector<ZevObject*> destinations;
    };
    struct CharacterVersion {
        ZevCharacter* character;
        int version;
    };
    // A blend-shape channel whose weight went onto its geometry for the
    // older files: the property named after the channel's first target
    // shape, made for the write or holding the value it had; the weight's
    // curve moved onto that property's curve node, in front of the curve
    // it had there, which was taken off.
    struct ShapeWeight {
        ZevObject* geometry;
        ZevString shapeProperty;
        bool created;
        double value;
        ZevObject* percentCurveNode;
        ZevObject* movedCurve;
        ZevObject* shapeCurveNode;
        ZevObject* displacedCurve;
    };

    std::vector<HiddenProperty> hiddenProperties;
    // Objects whose savable flag the write cleared, option or version rule.
    std::vector<ZevObject*> excludedObjects;
    std::vector<ZevObject*> temporaryObjects;
    std::vector<ZevObject*> changedLights;
    std::vector<LightProperty> lightProperties;
    std::vector<TurnedConnection> turnedConnections;
    std::vector<CharacterVersion> characterVersions;
    std::vector<ShapeWeight> shapeWeights;
};

// The sources of the scene's root property of the class, in connection order.
std::vector<ZevObject*> Zev7SceneObjectsOfClass(ZevScene& scene, const char* className);
