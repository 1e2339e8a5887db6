#pragma once

#include <optional>

#include "platform/math/bounding_volumes.h"
#include "platform/math/matrix.h"
#include "platform/math/vector.h"

namespace geometry {
class CMF;
}

namespace render {

// Where a thing held before the eyes is drawn, in the eye's own frame
// (right, up, back; metres): low on the right of the view, clear of its
// middle, where the cross and what it points at are.
inline constexpr platform::math::float3 kHand{0.28f, -0.22f, -0.6f};
// The most a held thing spans round its middle there; a larger one is
// drawn smaller to fit.
inline constexpr float kHandRadius = 0.12f;

// The box round the vertices of the model's finest level of detail, in the
// model's own space; nothing for a model without vertices.
std::optional<platform::math::BoundingBox> ModelBounds(const geometry::CMF& model);

// The world matrix of a held thing whose model spans `bounds`: its middle
// in the hand (kHand) of an eye at `eye` looking along `direction`, turned
// as the holder turned it (`heldTurn`, relative to the holder's own frame,
// whose +z is ahead), and no larger than kHandRadius round its middle.
platform::math::float4x4 InHand(const platform::math::BoundingBox& bounds, platform::math::float4 heldTurn,
                                platform::math::float3 eye, platform::math::float3 direction);

}  // namespace render
