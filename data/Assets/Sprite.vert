#version 330 core
// Sprite vertex stage: WorldViewProj maps pixels (top-left origin) to clip space.
layout(std140) uniform Constants {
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
