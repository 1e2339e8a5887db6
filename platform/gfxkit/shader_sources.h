#pragma once

#include <string>
#include <string_view>
#include <vector>

// The GLSL of the toolkit. Every stage shares one uniform interface, the std140
// block "Constants" (laid out as EffectConstants in effect_constants.h), and
// samplers "Texture0" to "Texture7" on texture units 0 to 7. Vertex stages use
// the game's clip space (depth 0..w); the device maps it to OpenGL's.
//
// Effect vertex stage inputs (the 52-byte mesh vertex): location 0 Position,
// 1 Normal, 2 Tangent, 3 Color, 4 TexCoord. Its outputs, which every material
// pixel stage reads: WorldPosition, WorldNormal, WorldTangent, VertexColor,
// TexCoord0. A pixel stage writes FragColor.
namespace platform::gfx::shaders {

std::string EffectVertexStage();
// The same outputs for instanced draws: the mesh vertex at locations 0 to 4,
// then per instance its world matrix by rows (5 to 8) and the rows of the
// inverse transpose of its upper 3x3 (9 to 11, xyz used); WorldViewProj
// holds view x projection and World is not read.
std::string InstancedEffectVertexStage();
std::string SpriteVertexStage();
std::string SpritePixelStage();

// Names of the material pixel stages the toolkit knows: "Lambert", "Phong",
// "Terrain", "Water", "Wood", "Test".
const std::vector<std::string>& MaterialPixelStageNames();
// The full source of one of them; throws std::invalid_argument for another name.
std::string MaterialPixelStage(std::string_view name);

}  // namespace platform::gfx::shaders
