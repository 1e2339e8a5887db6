#pragma once

// What the writer changed in a scene before writing it, kept so that every
// change can be undone after the write.

#include "scene/core/zev_string.h"

#include <vector>

class ZevObject;
class ZevCharacter;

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

    std::vector<HiddenProperty> hiddenProperties;
    // Objects whose savable flag the write cleared, option or version rule.
    std::vector<ZevObject*> excludedObjects;
    std::vector<ZevObject*> temporaryObjects;
    std::vector<ZevObject*> changedLights;
    std::vector<LightProperty> lightProperties;
    std::vector<TurnedConnection> turnedConnections;
    std::vector<CharacterVersion> characterVersions;
};
