/*
 * Builds the GLSL text of each shader stage by joining shared pieces: a header with the version
 * and the constant block, the stage's inputs and outputs, and a main function. Both effect vertex
 * stages end in the same outputs, so a material pixel stage links with either. A material stage is
 * the common pixel inputs and lighting helpers followed by one body chosen by name. Nothing is
 * compiled here; a mistake in a piece shows only when the device compiles the joined text.
 */
#include "platform/gfxkit/shader_sources.h"

#include <stdexcept>

namespace platform::gfx::shaders {
namespace {

// Order and sizes must stay in step with EffectConstants, since the block is filled as raw bytes.
// Using only mat4, vec4 and ivec4 leaves no std140 padding: three matrices take 192 bytes, five
// vectors bring LightDirection to offset 272, the three arrays add 144, and Flags at 416 ends the
// block at 432.
constexpr const char* kConstants = R"(layout(std140) uniform Constants {
  mat4 World;
  mat4 WorldViewProj;
  mat4 WorldInverseTranspose;
  vec4 DiffuseColor;           // rgb diffuse, a opacity
  vec4 EmissiveColor;          // rgb
  vec4 SpecularColor;          // rgb, a specular power
  vec4 AmbientColor;           // rgb, already multiplied by the ambient light
  vec4 EyePosition;            // xyz, world space
  vec4 LightDirection[3];      // xyz, pointing from the light
  vec4 LightDiffuseColor[3];   // rgb
  vec4 LightSpecularColor[3];  // rgb
  ivec4 Flags;                 // x textures on, y vertex colour on, z lighting on
};
)";

// Light starts from the ambient colour and adds three lights: ambient 0.1 and one light of 0.8 at
// facing 0.5 give 0.5. LightDirection is not normalized here, so it must arrive with unit length.
// The highlight is dropped where the surface faces away, and its exponent is kept at 1 or more
// because pow(0, 0) is undefined in GLSL. BaseColor multiplies in the texture and the vertex
// colour only when their flags are set.
constexpr const char* kPixelInputs = R"(
in vec3 WorldPosition;
in vec3 WorldNormal;
in vec4 WorldTangent;
in vec4 VertexColor;
in vec2 TexCoord0;
out vec4 FragColor;

uniform sampler2D Texture0;
uniform sampler2D Texture1;
uniform sampler2D Texture2;
uniform sampler2D Texture3;

// Diffuse and specular light reaching a surface; without lighting, full diffuse.
void Light(vec3 normal, out vec3 diffuse, out vec3 specular) {
  if (Flags.z == 0) {
    diffuse = vec3(1.0);
    specular = vec3(0.0);
    return;
  }
  vec3 n = normalize(normal);
  vec3 toEye = normalize(EyePosition.xyz - WorldPosition);
  diffuse = AmbientColor.rgb;
  specular = vec3(0.0);
  for (int i = 0; i < 3; ++i) {
    vec3 toLight = -LightDirection[i].xyz;
    float facing = dot(n, toLight);
    diffuse += LightDiffuseColor[i].rgb * max(facing, 0.0);
    vec3 halfway = normalize(toLight + toEye);
    float shine = facing > 0.0 ? pow(max(dot(n, halfway), 0.0), max(SpecularColor.a, 1.0)) : 0.0;
    specular += LightSpecularColor[i].rgb * shine;
  }
}

vec4 BaseColor() {
  vec4 color = vec4(DiffuseColor.rgb, DiffuseColor.a);
  if (Flags.x != 0) color *= texture(Texture0, TexCoord0);
  if (Flags.y != 0) color *= VertexColor;
  return color;
}
)";

// Emission is added after the lighting, so it shows on unlit surfaces too; opacity is not touched
// by light.
constexpr const char* kLambert = R"(
void main() {
  vec4 base = BaseColor();
  vec3 diffuse, specular;
  Light(WorldNormal, diffuse, specular);
  FragColor = vec4(base.rgb * diffuse + EmissiveColor.rgb, base.a);
}
)";

// The highlight is added rather than multiplied by the base colour, so a dark texture does not dim
// it.
constexpr const char* kPhong = R"(
void main() {
  vec4 base = BaseColor();
  vec3 diffuse, specular;
  Light(WorldNormal, diffuse, specular);
  FragColor = vec4(base.rgb * diffuse + specular * SpecularColor.rgb + EmissiveColor.rgb, base.a);
}
)";

// Vertex colour weights: red dirt (texture 0), green grass (1), blue snow (3),
// what is left stone (2).
constexpr const char* kTerrain = R"(
void main() {
  vec2 uv = TexCoord0;
  vec3 weights = clamp(VertexColor.rgb, 0.0, 1.0);
  float stone = clamp(1.0 - weights.r - weights.g - weights.b, 0.0, 1.0);
  vec3 ground = texture(Texture0, uv).rgb * weights.r + texture(Texture1, uv).rgb * weights.g +
                texture(Texture3, uv).rgb * weights.b + texture(Texture2, uv).rgb * stone;
  vec3 diffuse, specular;
  Light(WorldNormal, diffuse, specular);
  FragColor = vec4(ground * DiffuseColor.rgb * diffuse + EmissiveColor.rgb, 1.0);
}
)";

// The diffuse opacity is held out of the first product because the last line multiplies it in;
// otherwise it would count twice. The highlight colour has a floor of 0.5 per channel, so a
// specular colour of (0.2, 0.6, 0) acts as (0.5, 0.6, 0.5).
constexpr const char* kWater = R"(
void main() {
  vec4 water = texture(Texture0, TexCoord0) * vec4(DiffuseColor.rgb, 1.0);
  vec3 diffuse, specular;
  Light(WorldNormal, diffuse, specular);
  FragColor = vec4(water.rgb * diffuse + specular * max(SpecularColor.rgb, vec3(0.5)), DiffuseColor.a * water.a);
}
)";

// Samples the texture whatever Flags.x says and ignores vertex colour, unlike the bodies that use
// BaseColor.
constexpr const char* kWood = R"(
void main() {
  vec4 wood = texture(Texture0, TexCoord0) * DiffuseColor;
  vec3 diffuse, specular;
  Light(WorldNormal, diffuse, specular);
  FragColor = vec4(wood.rgb * diffuse + EmissiveColor.rgb, wood.a);
}
)";

// Leaves out the material's own colours and is always opaque: only the texture and the light show.
constexpr const char* kTest = R"(
void main() {
  vec4 pattern = texture(Texture0, TexCoord0);
  vec3 diffuse, specular;
  Light(WorldNormal, diffuse, specular);
  FragColor = vec4(pattern.rgb * diffuse, 1.0);
}
)";

// The version directive has to precede all other GLSL code, so this text must come first in a
// stage. `purpose` goes into a line comment and must hold no line break, or its remainder would be
// read as code.
std::string Header(const char* purpose) {
  return std::string("#version 330 core\n// ") + purpose + "\n" + kConstants;
}

// What both effect vertex stages read of a mesh vertex.
constexpr const char* kMeshVertexInputs = R"(
layout(location = 0) in vec3 Position;
layout(location = 1) in vec3 Normal;
layout(location = 2) in vec4 Tangent;
layout(location = 3) in vec4 Color;
layout(location = 4) in vec2 TexCoord;
)";

// What both hand on to the effect fragment stage.
constexpr const char* kEffectStageOutputs = R"(
out vec3 WorldPosition;
out vec3 WorldNormal;
out vec4 WorldTangent;
out vec4 VertexColor;
out vec2 TexCoord0;
)";

}  // namespace

// Normals go through the inverse transpose to stay perpendicular under uneven scaling: when World
// doubles x, a normal's x is halved. The w of 0 keeps translation out of normals and tangents. The
// results are not unit length; Light normalizes the normal.
std::string EffectVertexStage() {
  return Header("Effect vertex stage: mesh vertices to world space and clip space.") + kMeshVertexInputs +
         kEffectStageOutputs + R"(
void main() {
  vec4 position = vec4(Position, 1.0);
  gl_Position = WorldViewProj * position;
  WorldPosition = (World * position).xyz;
  WorldNormal = (WorldInverseTranspose * vec4(Normal, 0.0)).xyz;
  WorldTangent = vec4((World * vec4(Tangent.xyz, 0.0)).xyz, Tangent.w);
  VertexColor = Color;
  TexCoord0 = TexCoord;
}
)";
}

// The position goes to world space by the instance's matrix first, and only then through
// WorldViewProj. A WorldViewProj that still included a world matrix would apply a second placement
// to every instance.
std::string InstancedEffectVertexStage() {
  return Header("Instanced effect vertex stage: each instance placed by its own world matrix; WorldViewProj "
                "holds the view and projection.") +
         kMeshVertexInputs + R"(
// The instance's world matrix by rows, then the rows of the inverse
// transpose of its upper 3x3, as the per-instance record stores them.
layout(location = 5) in vec4 InstanceWorld0;
layout(location = 6) in vec4 InstanceWorld1;
layout(location = 7) in vec4 InstanceWorld2;
layout(location = 8) in vec4 InstanceWorld3;
layout(location = 9) in vec4 InstanceNormal0;
layout(location = 10) in vec4 InstanceNormal1;
layout(location = 11) in vec4 InstanceNormal2;
)" + kEffectStageOutputs + R"(
void main() {
  // Rows given as columns: the same reading as the constant block's matrices.
  mat4 world = mat4(InstanceWorld0, InstanceWorld1, InstanceWorld2, InstanceWorld3);
  mat3 normals = mat3(InstanceNormal0.xyz, InstanceNormal1.xyz, InstanceNormal2.xyz);
  vec4 position = world * vec4(Position, 1.0);
  gl_Position = WorldViewProj * position;
  WorldPosition = position.xyz;
  WorldNormal = normals * Normal;
  WorldTangent = vec4((world * vec4(Tangent.xyz, 0.0)).xyz, Tangent.w);
  VertexColor = Color;
  TexCoord0 = TexCoord;
}
)";
}

// Location 1 is the colour here, not the normal as in the mesh stages, so a mesh layout does not
// fit this stage.
std::string SpriteVertexStage() {
  return Header("Sprite vertex stage: WorldViewProj maps pixels (top-left origin) to clip space.") + R"(
layout(location = 0) in vec3 Position;
layout(location = 1) in vec4 Color;
layout(location = 2) in vec2 TexCoord;

out vec4 SpriteColor;
out vec2 SpriteTexCoord;

void main() {
  gl_Position = WorldViewProj * vec4(Position, 1.0);
  SpriteColor = Color;
  SpriteTexCoord = TexCoord;
}
)";
}

std::string SpritePixelStage() {
  return Header("Sprite pixel stage: the texture tinted by the sprite colour.") + R"(
in vec4 SpriteColor;
in vec2 SpriteTexCoord;
out vec4 FragColor;

uniform sampler2D Texture0;

void main() {
  FragColor = texture(Texture0, SpriteTexCoord) * SpriteColor;
}
)";
}

// Each name here needs a matching branch in MaterialPixelStage. The list is built on the first
// call and lives on, so the reference stays valid.
const std::vector<std::string>& MaterialPixelStageNames() {
  static const std::vector<std::string> names = {"Lambert", "Phong", "Terrain", "Water", "Wood", "Test"};
  return names;
}

// The match is exact, case included: "lambert" throws. A null body after the comparisons means
// that no name matched.
std::string MaterialPixelStage(std::string_view name) {
  const char* body = nullptr;
  if (name == "Lambert") body = kLambert;
  if (name == "Phong") body = kPhong;
  if (name == "Terrain") body = kTerrain;
  if (name == "Water") body = kWater;
  if (name == "Wood") body = kWood;
  if (name == "Test") body = kTest;
  if (!body) throw std::invalid_argument("no material pixel stage named " + std::string(name));
  return Header((std::string(name) + " material pixel stage.").c_str()) + kPixelInputs + body;
}

}  // namespace platform::gfx::shaders
