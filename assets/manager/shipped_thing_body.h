#pragma once

namespace geometry {
class CMF;
}
class ShippedModels;

// A player's model in place of a shipped thing that collides (the pickaxe,
// a stick, a stone) is that thing wherever the game or a saved world lays
// it by the shipped model's asset: drawn as the player's model, it must be
// reached, taken and collide as drawn. A model without collision volumes
// (an OBJ or 3DS file gives none) therefore gets one convex hull per part
// of its first level of detail, each named after its part's material. A
// model with volumes, with no mesh, or of a name `shipped` does not hold
// with volumes (a seed, the ocean, a chair of one's own) stays as it is.
// True when hulls were given.
bool CollideAsTheShippedThing(geometry::CMF& model, const ShippedModels& shipped);
