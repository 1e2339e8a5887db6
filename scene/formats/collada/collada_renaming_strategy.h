#pragma once

// Object names as valid COLLADA ids: bytes other than ASCII letters,
// digits and "-_." become "ZEVASC" codes (a first byte also when it is a
// digit, "-" or "."), and names that would give the same ids get "_ncl1_"
// counts, compared with their case; an empty name gets a count of its own.
// Decoding undoes both and the "_ncl2_" case masks. A "name" attribute
// holds the name as given where it is one (ColladaNameAttribute).

#include "scene/processing/zev_renaming_strategy.h"

class ZevObject;

class ColladaRenamingStrategy : public ZevRenamingStrategy {
public:
    ColladaRenamingStrategy();
    ~ColladaRenamingStrategy() override;

    // Every source object of the scene in connection order; true (also for
    // a null scene). Encoding keys each object's name by the ids the writer
    // makes of it (ColladaIdFamily), so only names whose ids could meet
    // clash; decoding decodes the scene's own name too.
    bool DecodeScene(ZevScene* scene) override;
    bool EncodeScene(ZevScene* scene) override;
    // Whether the clash suffix or a case mask changed the name. The suffix
    // and masks are taken off before the byte codes are decoded, so a name
    // whose own text holds "_ncl1_", written with its "_" coded, comes back.
    bool DecodeString(ZevObjectName& name) override;
    // plainKey: the clash table is keyed by the name alone, not by the
    // record's prefix and name. True when the name clashed.
    bool EncodeString(ZevObjectName& name, bool plainKey) override;
    void CleanUp() override;
};

// The ids the writer makes of an object's name: null for an object whose
// name gives none (a mesh, a take), else the prefix its clashes are keyed
// by: nodes, materials, cameras, lights and shapes share one ("": a node's
// element and a material bear the bare name, a node's geometry and a
// shape's "-lib"), textures ("-image") and display layers have their own.
const char* ColladaIdFamily(const ZevObject& object);

// The "name" attribute of a name given: the name itself when it is an XML
// name without a colon (the schema's NCName) and decoding leaves it as it
// is; else coded as ids are, with the "Z" of a "ZEVASC" or "ZEVCHR" and the
// "_" of an "_ncl1_" or "_ncl2_" coded too, so decoding gives it back. An
// empty name gives the empty text (no attribute).
ZevString ColladaNameAttribute(const char* given);
