#pragma once

#include <functional>
#include <string>
#include <vector>

#include "geometry/cmf.h"

class ShippedModels;

// A player's words for a model in place of a shipped thing that collides
// (the pickaxe, a stone: what the game lays to be taken or struck) none of
// whose colliding volumes names a material the game has a strength for
// (`known` tells which names it has): the volumes under its "collision"
// node, else its mesh parts, by which a laid copy of it collides. Such a
// thing has no strength, so as a tool it breaks at its first strike. The
// remedy names the game's materials (`materials`), and for parts how an OBJ
// file names one. Empty for any other
// model (a seed, the ocean, a name nothing lays: `shipped` tells), for one
// that names such a material or has nothing to collide by, and when the
// game has no materials at all.
std::string WeakMaterialNote(const geometry::CMF& model, const std::function<bool(const std::string&)>& known,
                             const std::vector<std::string>& materials, const ShippedModels& shipped);
