#version 330 core
// Sprite pixel stage: the texture tinted by the sprite colour.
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

in vec4 SpriteColor;
in vec2 SpriteTexCoord;
out vec4 FragColor;

uniform sampler2D Texture0;

void main() {
  FragColor = texture(Texture0, SpriteTexCoord) * SpriteColor;
}
