#pragma once

#include "platform/math/matrix.h"

namespace render {

// Instances nearer than this (in their own units) are drawn with every
// detail of their level of detail.
inline constexpr float kFullDetailDistance = 16;

// The size of detail, in the model's own units, that an instance at this
// distance cannot show: 0 within kFullDetailDistance; beyond it, per
// doubling of the distance (divided by the instance's largest scale), what
// `tolerancePixels` pixels span at the doubling's near end, where a pixel
// spans `pixelAngle` (its height over the distance) at the picture's
// centre. Sizes come in those steps, so the models simplified for them are
// few and shared by many instances. 0 for a tolerance or angle of 0.
float DetailCellSize(float distance, const platform::math::float4x4& world, float pixelAngle, float tolerancePixels);

// The smallest size DetailCellSize gives: at kFullDetailDistance.
float FinestDetailCellSize(float pixelAngle, float tolerancePixels);

// The size DetailCellSize gives one doubling nearer than `cellSize` (one of
// its sizes): half of it, or 0 (every detail) where that doubling is
// within kFullDetailDistance.
float FinerDetailCellSize(float cellSize, float pixelAngle, float tolerancePixels);

}  // namespace render
