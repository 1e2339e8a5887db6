#pragma once

// The scene-wide fix-ups after a read that the ZEV 6 and ZEV 7 readers
// share; each reader decides when to run them.

#include "scene/core/zev_time.h"

class ZevAnimStack;
class ZevBlendShapeChannel;
class ZevDocument;
class ZevGeometry;
class ZevScene;
class ZevShape;

// Every trimmed NURBS surface of the scene recomputes its regions from its
// boundaries.
void Zev7RebuildTrimSurfaceRegionsOf(ZevScene& scene);

// Every layered texture of the scene takes the alpha of each of its
// textures from that texture (out-of-range alphas leave the old one).
void Zev7TakeLayeredTextureAlphasOf(ZevScene& scene);

// A weight property named like the shape, on the base geometry or else its
// first node, moves onto the channel's "DeformPercent" with its curves in
// every stack and layer, and is destroyed.
void Zev7MoveOldShapeWeight(ZevScene& scene, ZevShape& shape, ZevGeometry& base, ZevBlendShapeChannel& channel);

// Files keep a constraint's constrained object as a destination of its
// property; every constraint of the scene gets it back as the property's
// source ("Constrained Object", "Constrained object (Child)", "First Joint"
// and "End Joint" by constraint kind), value inheritance override.
void Zev7TurnConstrainedObjectConnectionsOf(ZevScene& scene);

// A take's import offset moves the animation of the stack: offset type 1
// shifts every key by the offset, any other moves the earliest key of the
// document's nodes to it (nothing when nothing is animated). The nodes and
// their attributes move, each once, and the stack's local span with them.
// Always true.
bool Zev7ApplyTakeImportOffset(ZevDocument* document, ZevAnimStack* stack, int offsetType, ZevTime offset);
