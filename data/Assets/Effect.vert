#version 330 core
// Effect vertex stage: mesh vertices to world space and clip space.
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
layout(location = 1) in vec3 Normal;
layout(location = 2) in vec4 Tangent;
layout(location = 3) in vec4 Color;
layout(location = 4) in vec2 TexCoord;

out vec3 WorldPosition;
out vec3 WorldNormal;
out vec4 WorldTangent;
out vec4 VertexColor;
out vec2 TexCoord0;

void main() {
  vec4 position = vec4(Position, 1.0);
  gl_Position = WorldViewProj * position;
  WorldPosition = (World * position).xyz;
  WorldNormal = (WorldInverseTranspose * vec4(Normal, 0.0)).xyz;
  WorldTangent = vec4((World * vec4(Tangent.xyz, 0.0)).xyz, Tangent.w);
  VertexColor = Color;
  TexCoord0 = TexCoord;
}
