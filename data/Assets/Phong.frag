#version 330 core
// Phong material pixel stage.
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

void main() {
  vec4 base = BaseColor();
  vec3 diffuse, specular;
  Light(WorldNormal, diffuse, specular);
  FragColor = vec4(base.rgb * diffuse + specular * SpecularColor.rgb + EmissiveColor.rgb, base.a);
}
