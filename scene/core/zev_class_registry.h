#pragma once

// The table of built-in classes the first manager registers. Most classes
// live in libraries above the core, so the table is installed from there
// (the start-up library) rather than named here; without it a manager
// registers the object class alone.

#include "scene/core/zev_class_id.h"

struct ZevClassRow {
    const char* name;
    // The class's static id, written by the registration.
    ZevClassId* classId;
    // The parent's static id; null for the root class.
    const ZevClassId* parent;
    // Null for a class that cannot be created.
    ZevObjectAllocator allocator;
    // Null when the class has no ZEV type (it then stays out of the type map).
    const char* zevType;
    const char* zevSubType;
    const char* objectTypePrefix;
    // An extra step that belongs at this place of the sequence; may be null.
    void (*afterRegistration)();
    // Undoes that step when the classes are unregistered; may be null.
    void (*beforeUnregistration)() = nullptr;
};

struct ZevClassTable {
    const ZevClassRow* rows;
    int count;
};

// Installed once, before the first manager; null restores the core table.
void ZevSetBuiltInClassTable(const ZevClassTable* table);
const ZevClassTable& ZevGetBuiltInClassTable();

// Classes the manager itself tests for or creates, found by name once the
// built-in classes are registered; null ids while they are not.
struct ZevManagerKnownClasses {
    ZevClassId document;
    ZevClassId scene;
    ZevClassId library;
    ZevClassId node;
    ZevClassId nodeAttribute;
    ZevClassId constraint;
    ZevClassId deformer;
    ZevClassId geometry;
    ZevClassId geometryWeightedMap;
    ZevClassId skin;
    ZevClassId cluster;
    ZevClassId characterPose;
    ZevClassId animEvalClassic;
};
const ZevManagerKnownClasses& ZevGetManagerKnownClasses();
