/*
 * Checks the binary form of a Material and the effect description it hands to a factory. The file
 * tests write a material with BytesOf and read it into another with ReadFrom, including cut and
 * damaged bytes, which must raise FormatError. The effect tests use a factory that keeps each
 * description it receives, so the texture slots can be examined without a graphics device.
 */
#include <gtest/gtest.h>

#include <vector>

#include "geometry/binary_io.h"
#include "geometry/material.h"
#include "tests/geometry/model_test_support.h"

namespace {

using test_models::BytesOf;
using test_models::ReadFrom;

class RecordingEffectFactory : public platform::gfx::MaterialEffectFactory {
 public:
  // Records the description before returning, so it can be checked even when effect is null.
  std::shared_ptr<platform::gfx::Effect> CreateMaterialEffect(const platform::gfx::MaterialEffectDesc& d) override {
    descs.push_back(d);
    return effect;
  }
  std::vector<platform::gfx::MaterialEffectDesc> descs;
  std::shared_ptr<platform::gfx::Effect> effect;
};

// Implements only the base factory interface, so it has no CreateMaterialEffect to offer.
class PlainEffectFactory : public platform::gfx::EffectFactory {};

TEST(MaterialFile, DefaultMaterialIs80BytesAndReadsBackWithItsDefaults) {
  const std::string bytes = BytesOf(geometry::Material("m"));
  // Name 2, specular power 4, two flags 2, alpha 4, four colours 48, texture count 8 and shader
  // name 12, with the closing zeros of both strings counted: 80 in all.
  EXPECT_EQ(bytes.size(), 80u);
  geometry::Material read("material");
  ReadFrom(bytes, read);
  EXPECT_EQ(read.name, "m");
  EXPECT_EQ(read.specularPower, 0);
  EXPECT_FALSE(read.perVertexColor);
  EXPECT_FALSE(read.enableSkinning);
  EXPECT_EQ(read.alpha, 1.0f);
  EXPECT_EQ(read.ambientColor, (std::array<float, 3>{1, 1, 1}));
  EXPECT_EQ(read.diffuseColor, (std::array<float, 3>{1, 1, 1}));
  EXPECT_EQ(read.specularColor, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(read.emissiveColor, (std::array<float, 3>{0, 0, 0}));
  EXPECT_TRUE(read.textures.empty());
  EXPECT_EQ(read.pixelShader, "Lambert.cso");
}

TEST(MaterialFile, RoundTripsEveryFieldAndReadAppendsTextures) {
  geometry::Material written("bark");
  written.specularPower = 8;
  written.perVertexColor = true;
  written.alpha = 0.5f;
  written.emissiveColor = {0.1f, 0.2f, 0.3f};
  written.textures = {"bark_d", "bark_s"};
  written.pixelShader = "Wood.cso";
  geometry::Material read("material");
  read.textures = {"kept"};
  ReadFrom(BytesOf(written), read);
  EXPECT_EQ(read.textures, (std::vector<std::string>{"kept", "bark_d", "bark_s"}));
  // Reading added to the list that was already there. The kept entry has to go before the bytes of
  // the two materials can match.
  read.textures.erase(read.textures.begin());
  EXPECT_EQ(BytesOf(read), BytesOf(written));
}

TEST(MaterialFile, ShortOrCorruptFilesAreRefusedAndLeaveTheMaterial) {
  geometry::Material written("bark");
  written.textures = {"a", "b"};
  const std::string bytes = BytesOf(written);
  // Tries every length short of the whole, so the cut falls once inside or between each of the
  // fields. The unchanged name shows that a failed read does not leave a half-filled material.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    geometry::Material read("material");
    EXPECT_THROW(ReadFrom(bytes.substr(0, size), read), geometry::FormatError) << size;
    EXPECT_EQ(read.name, "material");
  }
  std::string huge = bytes;
  // The sum is the offset of the last byte of the 8-byte little-endian count: "bark" with its zero
  // takes 5, and the fixed fields follow. The count becomes enormous and must be refused, not used
  // to reserve memory.
  huge[5 + 4 + 1 + 1 + 4 + 48 + 7] = '\x7f';  // top byte of the texture count
  geometry::Material read("material");
  EXPECT_THROW(ReadFrom(huge, read), geometry::FormatError);
}

TEST(MaterialEffect, FillsTheDescriptionSlotBySlot) {
  RecordingEffectFactory factory;
  factory.effect = nullptr;
  geometry::Material one("one");
  one.textures = {"diffuse"};
  one.CreateEffect(&factory);
  geometry::Material ten("ten");
  // More textures than the four named slots: t0 is diffuse, t3 emissive, and the extras begin at
  // t4, so extraTextures[3] is t7. A slot without a texture stays an empty string, as the first
  // material shows.
  for (int i = 0; i < 10; ++i) ten.textures.push_back("t" + std::to_string(i));
  ten.CreateEffect(&factory);

  ASSERT_EQ(factory.descs.size(), 2u);
  const auto& d1 = factory.descs[0];
  EXPECT_EQ(d1.name, "one");
  EXPECT_EQ(d1.diffuseTexture, "diffuse");
  EXPECT_EQ(d1.specularTexture, "");
  EXPECT_EQ(d1.normalTexture, "");
  EXPECT_EQ(d1.emissiveTexture, "");
  EXPECT_EQ(d1.extraTextures[0], "");
  EXPECT_EQ(d1.pixelShader, "Lambert.cso");
  EXPECT_EQ(d1.alpha, 1.0f);
  const auto& d10 = factory.descs[1];
  EXPECT_EQ(d10.diffuseTexture, "t0");
  EXPECT_EQ(d10.emissiveTexture, "t3");
  EXPECT_EQ(d10.extraTextures[0], "t4");
  EXPECT_EQ(d10.extraTextures[3], "t7");
}

TEST(MaterialEffect, NoEffectFromAFactoryThatMakesNoMaterialEffects) {
  PlainEffectFactory plain;
  EXPECT_EQ(geometry::Material("m").CreateEffect(&plain), nullptr);
  // A null factory is allowed and gives no effect.
  EXPECT_EQ(geometry::Material("m").CreateEffect(nullptr), nullptr);
}

}  // namespace
