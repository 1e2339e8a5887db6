#pragma once

// Which of a node's materials each polygon of its mesh takes, as the mesh's
// material element names it. An index-to-direct entry names a material of
// the element's own array, whose order may be another than the node's (the
// scene's rebuild of an empty array orders it by first use); a direct
// element's entries are that array itself; an index entry is the node's
// material number. Writers number materials as the node does, so every
// entry is read through here.

#include "scene/core/zev_array.h"

class ZevLayerElementMaterial;
class ZevMesh;
class ZevNode;

class ZevPolygonMaterials {
public:
    // A null element names no material.
    ZevPolygonMaterials(ZevLayerElementMaterial* element, ZevNode& node);

    // The node's material number an index value names; -1 for none.
    int OfIndexValue(int value) const;
    // The number the element's entry names (its index array's entry, a
    // direct element's own entry); -1 for none, also past the array.
    int OfEntry(int entry) const;
    // Under a mapping of one material: the one its entry names, else the
    // node's last (-1 without materials).
    int OfAllSame() const;
    // By the element's mapping: one for all, the polygon's entry, or the
    // entry of its first corner's control point; -1 for other mappings.
    int OfPolygon(const ZevMesh& mesh, int polygon) const;

    // Whether every index value names the node's material of its own
    // number, as far as the element's own array goes: that array holds the
    // node's materials in the node's order (or none), or the element is an
    // index element.
    bool KeepsNodeNumbers() const;

    int GetMappingMode() const { return mMapping; }

private:
    ZevLayerElementMaterial* mElement;
    int mMapping = 0;
    int mReference = 0;
    int mMaterialCount = 0;
    // The node's number of each entry of the element's own array.
    ZevArray<int> mOfDirect;
};
