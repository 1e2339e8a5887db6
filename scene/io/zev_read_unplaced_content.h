#pragma once

// After a ZEV read's connections: each object of the scene's content that
// no link left where the scene reaches it is said, so a damaged connection
// never loses a geometry, a material or a joint unsaid.

#include "scene/core/zev_string.h"

#include <cstddef>
#include <map>
#include <vector>

class ZevManager;
class ZevNode;
class ZevObject;

// The kind each "Model" record named ("Mesh", "Null", "LimbNode"), by the
// node read from it.
using ZevModelKinds = std::map<const ZevNode*, ZevString>;

// A node whose mesh names more of its materials than the connections gave
// it: how many it holds and how many the mesh names.
struct ZevNodeShortOfMaterials {
    ZevNode* node = nullptr;
    int held = 0;
    int named = 0;
};

// How many textures a node holds and how many its mesh names (the
// indices of the texture elements whose own array is still empty, which
// name the node's textures in order, as ZEV 5 and 6 link them).
struct ZevNodeTextureCounts {
    int held = 0;
    int named = 0;
    // The mesh names a texture the node lacks, or the node holds one its
    // mesh names none of.
    bool Disagree() const { return named > held || (named > 0 && held > named); }
};
ZevNodeTextureCounts ZevTextureCountsOf(ZevNode& node);

// "\"Model::a\" holds 0 materials and its mesh names 1: the polygons of a
// material the connections do not give it take none".
ZevString ZevShortOfMaterialsNote(const ZevNodeShortOfMaterials& node);

// Says each of the count objects (a read's own, null entries passed over)
// that stands nowhere: a node attribute or geometry (shapes aside) on no
// node or attribute, a deformer on no geometry, a cluster or channel in no
// deformer, a cluster linking no node ("\"SubDeformer::c\" of
// \"Deformer::skin\" links no node the connections name: the skin loses
// that joint"); a node whose mesh names more materials, or more of the
// node's textures (or fewer of the textures it holds), than the connections
// gave it (one material named of none
// only when the read made a material at all: files give a mesh of no
// material the index 0 of one all the same); with kinds, a node whose record
// named a kind of attribute and that holds none, or that holds a kind its
// record does not name (a "Mesh" record, a "Null" one). With
// shortOfMaterials, the nodes short of materials are put there instead of
// said. The number said.
int ZevSayUnplacedContent(ZevObject* const* objects, size_t count, ZevManager& manager,
                          const ZevModelKinds* kinds = nullptr,
                          std::vector<ZevNodeShortOfMaterials>* shortOfMaterials = nullptr);
