/*
 * Writes small models to bytes and reads them back, checking the exact layout, the refusal of
 * damaged input and what a copied model shares with its source. TwoGroupModel supplies the usual
 * model; the tests then cut or patch its bytes at computed offsets, so a change of the format
 * means changing those offsets too. The WrittenBytes and WrittenPieces tests hold the two
 * in-memory ways of writing to the same bytes a stream gets. Pieces are views into the model and
 * into a caller's store, so both must outlive them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <sstream>
#include <string_view>
#include <vector>

#include "geometry/binary_io.h"
#include "geometry/cmf.h"
#include "tests/geometry/model_test_support.h"

namespace {

using geometry::CMF;
using geometry::FormatError;
using test_models::BytesOf;
using test_models::MeshOf;
using test_models::ReadFrom;
using test_models::Triangle;

// Two groups; the second holds two meshes, one translated, with parts of
// two materials (one shared with the first group).
CMF TwoGroupModel() {
  CMF model("tree");
  model.AddLodGroup(25);
  model.AddLodGroup(100);
  model.GetLodGroup(0)->AddMesh(MeshOf(Triangle("bark")));
  geometry::Mesh moved = MeshOf(Triangle("leaf", true));
  // Gives one mesh a transform other than the identity, so a reader that ignored stored transforms
  // would fail the round trip.
  moved.ApplyTransform(platform::math::float4x4::Translation({10, 0, 0}));
  model.GetLodGroup(1)->AddMesh(moved);
  model.GetLodGroup(1)->AddMesh(MeshOf(Triangle("bark")));
  return model;
}

// Compares contents rather than pointers, since a model that was read holds parts of its own.
void ExpectSameParts(const geometry::MeshPart& a, const geometry::MeshPart& b) {
  EXPECT_EQ(a.materialName, b.materialName);
  EXPECT_EQ(a.alpha, b.alpha);
  EXPECT_EQ(a.vertices, b.vertices);
  EXPECT_EQ(a.indices, b.indices);
}

TEST(CmfFile, RoundTripKeepsGroupsMeshesPartsAndTransforms) {
  const CMF written = TwoGroupModel();
  CMF read("");
  ReadFrom(BytesOf(written), read);

  EXPECT_EQ(read.GetName(), "tree");
  ASSERT_EQ(read.GetLodGroups().size(), 2u);
  for (std::size_t g = 0; g < 2; ++g) {
    const auto& wantGroup = written.GetLodGroups()[g];
    const auto& gotGroup = read.GetLodGroups()[g];
    EXPECT_EQ(gotGroup.GetThreshold(), wantGroup.GetThreshold());
    ASSERT_EQ(gotGroup.GetMeshes().size(), wantGroup.GetMeshes().size());
    for (std::size_t m = 0; m < gotGroup.GetMeshes().size(); ++m) {
      const geometry::Mesh& want = wantGroup.GetMeshes()[m];
      const geometry::Mesh& got = gotGroup.GetMeshes()[m];
      // A bitwise comparison: the floats must come back exactly, not just nearly.
      EXPECT_EQ(0, std::memcmp(got.GetTransform().m, want.GetTransform().m, sizeof want.GetTransform().m));
      ASSERT_EQ(got.GetParts().size(), 1u);
      ExpectSameParts(*got.GetParts()[0], *want.GetParts()[0]);
    }
  }
  EXPECT_EQ(read.GetCollisionModel(), nullptr);
  // Each part material once, none loaded yet.
  ASSERT_EQ(read.GetMaterials().size(), 2u);
  EXPECT_EQ(read.GetMaterials().count("bark"), 1u);
  EXPECT_EQ(read.GetMaterials().at("leaf"), nullptr);
  // Writing the read model again also covers fields that are not compared one by one above.
  EXPECT_EQ(BytesOf(read), BytesOf(written));
}

TEST(CmfFile, FieldsAreLaidOutInOrder) {
  CMF model("ab");
  model.AddLodGroup(2.5f);
  auto part = std::make_shared<geometry::MeshPart>();
  part->materialName = "m";
  part->vertices.resize(1);
  model.GetLodGroup(0)->AddMesh(MeshOf(part));
  const std::string bytes = BytesOf(model);

  // name, alpha, group count, threshold, mesh count, transform, part count,
  // material, part alpha, vertex count, vertex, index count, collision byte
  ASSERT_EQ(bytes.size(), 3u + 1 + 8 + 4 + 8 + 64 + 8 + 2 + 1 + 8 + 52 + 8 + 1);
  EXPECT_EQ(bytes.substr(0, 3), std::string("ab\0", 3));
  std::uint64_t groups = 0;
  // The group count follows 3 bytes of name and 1 of alpha, at 4. The threshold is then at 4 + 8 =
  // 12, and the transform at 12 + 4 + 8 = 24. The fields are packed without padding, so they are
  // copied out with memcpy instead of being read through a cast pointer.
  std::memcpy(&groups, bytes.data() + 4, 8);
  EXPECT_EQ(groups, 1u);
  float threshold = 0;
  std::memcpy(&threshold, bytes.data() + 12, 4);
  EXPECT_EQ(threshold, 2.5f);
  float identity[16];
  std::memcpy(identity, bytes.data() + 24, 64);
  EXPECT_EQ(identity[0], 1.0f);
  EXPECT_EQ(identity[1], 0.0f);
  EXPECT_EQ(identity[15], 1.0f);
  EXPECT_EQ(bytes.back(), '\0');
}

TEST(CmfFile, EveryShortFileIsRefused) {
  CMF model = TwoGroupModel();
  // With a collision model the file goes on after the collision byte, so the prefixes also include
  // cuts inside that last record.
  model.SetCollisionModel(std::make_shared<geometry::CollisionModel>());
  const std::string bytes = BytesOf(model);
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    CMF read("");
    EXPECT_THROW(ReadFrom(bytes.substr(0, size), read), FormatError) << "prefix of " << size << " bytes";
    // A failed read leaves no groups behind, even when the cut comes after all of them.
    EXPECT_TRUE(read.GetLodGroups().empty());
  }
}

TEST(CmfFile, HugeCountsAreRefusedBeforeAllocating) {
  const std::string bytes = BytesOf(TwoGroupModel());
  // Offsets of the group count, the first mesh count, part count and vertex count.
  const std::size_t groupCount = 5 + 1;
  const std::size_t meshCount = groupCount + 8 + 4;
  const std::size_t partCount = meshCount + 8 + 64;
  const std::size_t vertexCount = partCount + 8 + 5 + 1;
  for (std::size_t offset : {groupCount, meshCount, partCount, vertexCount}) {
    std::string corrupt = bytes;
    // Besides being far more than the file holds, 2^60 records of 52 bytes exceed 2^64, so
    // multiplying count by size would wrap around in 64 bits.
    const std::uint64_t huge = std::uint64_t{1} << 60;
    std::memcpy(corrupt.data() + offset, &huge, 8);
    CMF read("");
    EXPECT_THROW(ReadFrom(corrupt, read), FormatError) << "count at " << offset;
  }
}

TEST(CmfFile, IndexPastTheVerticesIsRefused) {
  CMF model("m");
  model.AddLodGroup(1);
  auto part = Triangle("x");
  // Indices count from 0, so 3 would need a fourth vertex, which the triangle does not have.
  part->indices[2] = 3;
  model.GetLodGroup(0)->AddMesh(MeshOf(part));
  CMF read("");
  EXPECT_THROW(ReadFrom(BytesOf(model), read), FormatError);
}

TEST(CmfFile, EmptyCollisionModelIsStoredAndACutShortOneIsRefused) {
  CMF model("m");
  model.SetCollisionModel(std::make_shared<geometry::CollisionModel>());
  std::string bytes = BytesOf(model);
  // The collision byte is 1 and an eight-byte volume count of 0 follows. An empty collision model
  // thus stays distinct from none, which is a single 0 byte.
  EXPECT_EQ(bytes.substr(bytes.size() - 9), std::string("\1\0\0\0\0\0\0\0\0", 9));
  CMF read("");
  ReadFrom(bytes, read);
  EXPECT_NE(read.GetCollisionModel(), nullptr);

  // The count's lowest byte comes first, so changing the byte right after the collision byte turns
  // 0 into 1.
  bytes[bytes.size() - 8] = 1;  // one volume, but no bytes for it
  CMF withVolume("");
  // Caught by hand because the message matters too: it has to name the collision data.
  try {
    ReadFrom(bytes, withVolume);
    FAIL() << "a collision volume without its record was accepted";
  } catch (const FormatError& error) {
    EXPECT_NE(std::string(error.what()).find("collision"), std::string::npos) << error.what();
  }
}

TEST(CmfFile, PartWithoutIndicesWritesCountZeroAndNothingAfter) {
  geometry::MeshPart part;
  part.materialName = "m";
  part.vertices.resize(2);
  const std::string bytes = BytesOf(part);
  EXPECT_EQ(bytes.size(), 2u + 1 + 8 + 2 * 52 + 8);
  EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string(8, '\0'));
}

TEST(WrittenBytes, AreTheBytesAStreamGets) {
  CMF model = TwoGroupModel();
  model.SetCollisionModel(std::make_shared<geometry::CollisionModel>());
  EXPECT_EQ(geometry::WrittenBytes([&model](std::ostream& out) { model.Write(out); }), BytesOf(model));
  const geometry::Material material("bark");
  EXPECT_EQ(geometry::WrittenBytes([&material](std::ostream& out) { material.Write(out); }), BytesOf(material));
  EXPECT_EQ(geometry::WrittenBytes([](std::ostream&) {}), "");
}

// The writer is run twice and the second run's output is the result. Here the first run puts out 4
// bytes and the second 11, so a size learned from the first must not cut the second short.
TEST(WrittenBytes, AWriterPuttingOutMoreTheSecondTimeIsKeptWhole) {
  int calls = 0;
  const std::string bytes = geometry::WrittenBytes([&calls](std::ostream& out) {
    out << (++calls == 1 ? "abc" : "abcdefghij");
    out.put('!');
  });
  EXPECT_EQ(bytes, "abcdefghij!");
}

// The reverse case: 11 bytes, then 3. Nothing of the first run may remain behind the shorter
// output, and the closing zero byte is content that has to be kept.
TEST(WrittenBytes, AWriterPuttingOutLessTheSecondTimeGivesOnlyThat) {
  int calls = 0;
  const std::string bytes = geometry::WrittenBytes([&calls](std::ostream& out) {
    out << (++calls == 1 ? "abcdefghij" : "ab");
    out.put('\0');
  });
  EXPECT_EQ(bytes, std::string("ab\0", 3));
}

std::string Joined(const std::vector<std::string_view>& pieces) {
  std::string bytes;
  for (std::string_view piece : pieces) bytes.append(piece);
  return bytes;
}

TEST(WrittenPieces, JoinToTheBytesAStreamGetsAndViewThePartsArrays) {
  CMF model = TwoGroupModel();
  model.SetCollisionModel(std::make_shared<geometry::CollisionModel>());
  // Has to live as long as the pieces, since those that do not view the model's arrays point into
  // this string.
  std::string store;
  const std::vector<std::string_view> pieces =
      geometry::WrittenPieces([&model](std::ostream& out) { model.Write(out); }, store);
  EXPECT_EQ(Joined(pieces), BytesOf(model));
  // Every part's vertices and indices are viewed where they lie, not copied.
  std::size_t viewed = 0;
  for (const geometry::LodGroup& group : model.GetLodGroups()) {
    for (const geometry::Mesh& mesh : group.GetMeshes()) {
      for (const auto& part : mesh.GetParts()) {
        for (const void* data : {static_cast<const void*>(part->vertices.data()),
                                 static_cast<const void*>(part->indices.data())}) {
          // Matches by start address: a copied array would have equal bytes but lie elsewhere.
          // Three parts with two arrays each make the 6 expected below.
          for (std::string_view piece : pieces) viewed += piece.data() == data ? 1 : 0;
        }
      }
    }
  }
  EXPECT_EQ(viewed, 2u * 3u);
  // The rest lies in the store.
  std::size_t stored = 0;
  for (std::string_view piece : pieces) {
    if (piece.data() >= store.data() && piece.data() < store.data() + store.size()) stored += piece.size();
  }
  // Equal sizes mean that the store holds no bytes that the pieces leave out.
  EXPECT_EQ(stored, store.size());
}

TEST(WrittenPieces, GatherSmallFieldsBetweenViewsAndSkipEmptyOnes) {
  const std::vector<char> big(100000, 'x');
  // Starts filled to show that old contents are dropped and do not end up in the first piece.
  std::string store = "left over";
  const std::vector<std::string_view> pieces = geometry::WrittenPieces(
      [&big](std::ostream& out) {
        geometry::WriteU32(out, 7);
        // A view of no bytes must not split the small fields around it: the number's 4 bytes and
        // the 3 of "ab" with its zero form one piece of 7.
        geometry::WriteStableBytes(out, big.data(), 0);
        geometry::WriteString(out, "ab");
        geometry::WriteStableBytes(out, big.data(), big.size());
        // Even three stable bytes get a view of their own, and it is not merged with the view
        // before it.
        geometry::WriteStableBytes(out, big.data(), 3);
        out.put('!');
      },
      store);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0], std::string_view("\x07\0\0\0ab\0", 7));
  EXPECT_EQ(pieces[1].data(), big.data());
  EXPECT_EQ(pieces[1].size(), big.size());
  EXPECT_EQ(pieces[2].data(), big.data());
  EXPECT_EQ(pieces[3], "!");
  // This reuses the store, which invalidates the earlier pieces that point into it, so they have
  // to be checked first.
  EXPECT_TRUE(geometry::WrittenPieces([](std::ostream&) {}, store).empty());
  EXPECT_TRUE(store.empty());
  // Any other stream gets stable bytes written.
  std::ostringstream out;
  geometry::WriteStableBytes(out, big.data(), 5);
  EXPECT_EQ(out.str(), "xxxxx");
}

TEST(CmfCopy, SharesPartsAndMaterialsAndCopiesTheCollisionModel) {
  CMF source = TwoGroupModel();
  // A loaded material is needed here: with null pointers on both sides the comparison below would
  // pass without showing any sharing.
  source.GetMaterials()["bark"] = std::make_shared<geometry::Material>("bark");

  const CMF plain(source);
  EXPECT_EQ(plain.GetCollisionModel(), nullptr);
  // Equal pointers mean the same part object, so a change made to a part through one model shows
  // in the other. The collision model below is a separate object instead.
  EXPECT_EQ(plain.GetLodGroups()[0].GetMeshes()[0].GetParts()[0], source.GetLodGroups()[0].GetMeshes()[0].GetParts()[0]);
  EXPECT_EQ(plain.GetMaterials().at("bark"), source.GetMaterials().at("bark"));

  source.SetCollisionModel(std::make_shared<geometry::CollisionModel>());
  const CMF withCollision(source);
  ASSERT_NE(withCollision.GetCollisionModel(), nullptr);
  EXPECT_NE(withCollision.GetCollisionModel(), source.GetCollisionModel());
}

}  // namespace
