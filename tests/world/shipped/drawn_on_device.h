// The shipped world's render system drawing on its recording device, and
// where each draw placed what it drew.
#pragma once

#include <vector>

#include "platform/gfx/null_device.h"
#include "platform/math/matrix.h"
#include "tests/world/shipped/shipped_world.h"

namespace shipped_world {

// The device of `world` handed to the assets as the game's device creation
// hands it: the models' parts get their materials' effects and are drawn.
// DetachDrawing takes it back.
void AttachDrawing(ShippedWorld& world);
void DetachDrawing();

// The world matrices a draw placed what it drew with, one per instance.
std::vector<platform::math::float4x4> DrawnWorlds(const platform::gfx::NullDraw& draw);

}  // namespace shipped_world
