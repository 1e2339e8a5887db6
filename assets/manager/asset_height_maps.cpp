/*
 * Stores the world's terrain height maps as bare vertex files, while their dimensions live apart
 * in a HeightMapAsset component. Both the expected file length and each row's offset are worked
 * out from those sizes, so file and component must agree, and reading or updating stops when they
 * do not. Writing replaces the file and then sets the sizes; reading fetches single rows by
 * offset; updating patches rectangles into a copy in memory and replaces the file once. A separate
 * check walks the listed maps and returns the first problem in words, or an empty text.
 */
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>

#include "assets/asset_components.h"
#include "assets/manager/asset_manager.h"
#include "core/debug_log.h"
#include "core/durable_file.h"
#include "core/file_error.h"
#include "core/file_names.h"
#include "core/file_read.h"
#include "core/file_replace.h"
#include "world/asset_entity_manager.h"

namespace {

using Vertex = world::TerrainVertex;
// Rows go to and from disk as the raw bytes of this struct, so its layout is the file format:
// changing a field makes existing maps unreadable.
constexpr std::uint64_t kVertexBytes = sizeof(Vertex);

// A damaged file would otherwise be reported for every region read from it.
void LogOncePerFile(const std::filesystem::path& file, const std::string& text) {
  // Shared by all callers on any thread, hence the mutex. Only the first text for a key is logged
  // until the process ends, whatever later ones say.
  static std::mutex mutex;
  static std::set<std::filesystem::path> reported;
  std::lock_guard lock(mutex);
  if (reported.insert(file).second) DebugLog(text);
}

// A side of n cells has n + 1 samples: 2 by 3 cells make 3 * 4 = 12 vertices. The sizes are
// widened before the + 1, so the largest 32-bit size does not wrap to 0.
std::uint64_t ExpectedBytes(const HeightMapAsset& sizes) {
  return kVertexBytes * (std::uint64_t{sizes.xSize} + 1) * (std::uint64_t{sizes.ySize} + 1);
}

// Samples of one x lie together, ySize + 1 of them. With ySize = 3, sample (2, 1) is vertex 2 * 4
// + 1 = 9. The range is not checked here, so callers do that first.
std::uint64_t OffsetOf(const HeightMapAsset& sizes, std::int64_t x, std::int64_t z) {
  return kVertexBytes * static_cast<std::uint64_t>(x * (std::int64_t{sizes.ySize} + 1) + z);
}

// A full-resolution map whose samples lie inside the stored sizes.
bool Fits(const HeightMapAsset& sizes, const AssetManager::HeightMap& map) {
  const std::int64_t x0 = map.header[0], z0 = map.header[1];
  if (map.cellsX < 0 || map.cellsY < 0 || x0 < 0 || z0 < 0) return false;
  if (map.samples.size() != static_cast<std::size_t>(map.cellsX) + 1) return false;
  // UpdateHeightMap copies each row by its own length, so an overlong one would spill into the
  // next row of the file or past the buffer.
  for (const auto& row : map.samples) {
    if (row.size() != static_cast<std::size_t>(map.cellsY) + 1) return false;
  }
  // Cells are compared, not samples: 4 cells from x0 = 6 end on sample 10, which is the last one
  // when xSize is 10.
  return x0 + map.cellsX <= std::int64_t{sizes.xSize} && z0 + map.cellsY <= std::int64_t{sizes.ySize};
}

// Null covers no world set, no asset at that path and an asset without sizes alike. WriteHeightMap
// sets new sizes through the pointer returned here.
std::shared_ptr<HeightMapAsset> FindHeightMapAsset(AssetEntityManager* assets, const std::string& name) {
  std::shared_ptr<Entity> entity;
  if (assets == nullptr || !assets->FindByPath(name, entity) || !entity) return nullptr;
  return entity->GetComponent<HeightMapAsset>(std::string(HeightMapAsset::kName));
}

}  // namespace

std::string AssetManager::WorldAssetProblem(std::int32_t worldWidth) {
  AssetEntityManager* assets = GetWorldEntityManager();
  if (assets == nullptr) return "";
  const std::filesystem::path records = assets->GetFolder() / HeightMapAsset::kName;
  for (const std::shared_ptr<Entity>& entity : assets->GetEntitiesWithComponent(std::string(HeightMapAsset::kName))) {
    const std::string id = std::to_string(entity->GetId());
    const auto sizes = entity->GetComponent<HeightMapAsset>(std::string(HeightMapAsset::kName));
    const auto path = entity->GetComponent<PathID>(std::string(PathID::kName));
    if (!sizes) return "the sizes of a height map, \"" + (records / (id + ".dat")).string() + "\", are damaged";
    // The name comes from a stored record and is about to become part of a path, so it is checked
    // before a file is opened with it.
    if (!path || !IsPlainEntryName(path->path))
      return "the name of height map " + id + ", \"" + (assets->GetFolder() / PathID::kName / (id + ".dat")).string() +
             "\", is damaged";
    const std::filesystem::path file = GetAssetPath(path->path, kWorldSource, ".map");
    DurableFile in(SaveFolderOf(kWorldSource), path->path + ".map", DurableFile::Mode::kRead);
    std::uint64_t length = 0;
    if (!in.IsOpen() || !in.GetSize(length))
      return "the height map \"" + file.string() + "\" cannot be read: " + DescribeFileError(in.LastError());
    if (length != ExpectedBytes(*sizes))
      return "the height map \"" + file.string() + "\" or its sizes \"" + (records / (id + ".dat")).string() +
             "\" are damaged: it holds " + std::to_string(length) + " bytes, where those sizes call for " +
             std::to_string(ExpectedBytes(*sizes));
    // A width of 0 or less skips this check, which also keeps a negative one from turning into a
    // huge unsigned number. Both sides count cells: a world 512 wide needs xSize and ySize of at
    // least 512.
    if (worldWidth > 0 && (sizes->xSize < static_cast<std::uint32_t>(worldWidth) ||
                           sizes->ySize < static_cast<std::uint32_t>(worldWidth)))
      return "the height map \"" + file.string() + "\" is damaged: it covers " + std::to_string(sizes->xSize) + " by " +
             std::to_string(sizes->ySize) + " of the world's " + std::to_string(worldWidth) + " by " +
             std::to_string(worldWidth);
  }
  return "";
}

bool AssetManager::WriteHeightMap(const std::string& name, const HeightMap& map) {
  AssetEntityManager* assets = GetWorldEntityManager();
  if (!IsPlainEntryName(name) || assets == nullptr) {
    DebugLog("Height map \"" + name + "\" not written: no world asset set or not a plain file name");
    return false;
  }
  // Views into the map's own rows, so nothing is copied; the map must stay unchanged until the
  // file is written.
  std::vector<std::string_view> rows;
  rows.reserve(map.samples.size());
  for (const auto& row : map.samples) {
    rows.emplace_back(reinterpret_cast<const char*>(row.data()), row.size() * kVertexBytes);
  }
  const std::filesystem::path file = GetAssetPath(name, kWorldSource, ".map");
  int error = 0;
  if (!ReplaceFileAtomically(SaveFolderOf(kWorldSource), name + ".map", rows, &error)) {
    DebugLog("Height map " + file.string() + " not written: " + DescribeFileError(error));
    return false;
  }
  // Set only after the file was replaced: when the write fails, the sizes still describe the old
  // file.
  const auto xSize = static_cast<std::uint32_t>(map.cellsX), ySize = static_cast<std::uint32_t>(map.cellsY);
  if (auto sizes = FindHeightMapAsset(assets, name)) {
    sizes->xSize = xSize;
    sizes->ySize = ySize;
    sizes->scaleFactor = 1.0f;
    sizes->vertexSize = 2;
  } else {
    std::shared_ptr<Entity> entity;
    // An asset of this name may exist without sizes. It is then given them, so that no second
    // asset takes the same path.
    if (!assets->FindByPath(name, entity) || !entity) entity = assets->CreateAsset(name);
    entity->AdoptComponent(new HeightMapAsset(xSize, ySize, 1.0f, 2));
  }
  return true;
}

std::shared_ptr<AssetManager::HeightMap> AssetManager::ReadHeightMap(const std::string& name, SampleRect rect,
                                                                     const std::function<bool()>& cancel, int step) {
  if (!IsPlainEntryName(name)) return nullptr;
  const std::shared_ptr<HeightMapAsset> sizes = FindHeightMapAsset(GetWorldEntityManager(), name);
  if (!sizes) return nullptr;
  const std::filesystem::path file = GetAssetPath(name, kWorldSource, ".map");
  const auto [x0, z0, width, depth] = rect;
  // A step below 1 is refused because width and depth are divided by it later. The sums are made
  // in 64 bits, since x0 + width could overflow 32.
  if (step < 1 || x0 < 0 || z0 < 0 || width < 0 || depth < 0 ||
      std::int64_t{x0} + width > std::int64_t{sizes->xSize} || std::int64_t{z0} + depth > std::int64_t{sizes->ySize}) {
    // The suffix gives bad requests a key of their own, so one of them does not use up the file's
    // single message about damage.
    LogOncePerFile(file.string() + "#rect", "Height map " + file.string() + ": a rectangle outside its samples was asked for");
    return nullptr;
  }
  DurableFile in(SaveFolderOf(kWorldSource), name + ".map", DurableFile::Mode::kRead);
  std::uint64_t length = 0;
  if (!in.IsOpen() || !in.GetSize(length)) return nullptr;
  // Must hold before any offset is used: with a different ySize every row after the first would
  // start at the wrong sample.
  if (length != ExpectedBytes(*sizes)) {
    LogOncePerFile(file, "Height map " + file.string() + " holds " + std::to_string(length) + " bytes, its sizes call for " +
                             std::to_string(ExpectedBytes(*sizes)));
    return nullptr;
  }

  // The division drops the remainder: width 10 with step 4 gives 2 cells, so samples 0, 4 and 8
  // are taken. The header still keeps the rectangle in full-resolution units.
  auto map = std::make_shared<HeightMap>(width / step, depth / step);
  map->header = rect;
  std::vector<Vertex> row(static_cast<std::size_t>(depth) + 1);
  for (std::int32_t i = 0; i <= map->cellsX; ++i) {
    // Called without a test for emptiness, so the caller must pass a real function. A cancelled
    // read gives nothing, not the rows read so far.
    if (cancel()) return nullptr;  // before the seek
    const std::uint64_t offset = OffsetOf(*sizes, std::int64_t{x0} + std::int64_t{i} * step, z0);
    if (cancel()) return nullptr;  // before the read
    if (!in.ReadAt(offset, row.data(), row.size() * kVertexBytes)) {
      LogOncePerFile(file, "Height map " + file.string() + " could not be read: " + DescribeFileError(in.LastError()));
      return nullptr;
    }
    if (cancel()) return nullptr;  // before the copy
    // Each sample of the row is checked, also those the step leaves out, so a bad value between
    // two steps still rejects the map.
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (row[k].HoldsOnlyFiniteValues()) continue;
      const std::int64_t x = std::int64_t{x0} + std::int64_t{i} * step, z = std::int64_t{z0} + std::int64_t(k);
      LogOncePerFile(file, "Height map " + file.string() + ": sample (" + std::to_string(x) + ", " + std::to_string(z) +
                               ") holds a value that is not a finite number; the map is not read");
      return nullptr;
    }
    auto& samples = map->samples[static_cast<std::size_t>(i)];
    // The last index, cellsY * step, is at most depth: with depth 10 and step 4, samples 0, 4 and
    // 8 of the 11 read are kept.
    for (std::int32_t k = 0; k <= map->cellsY; ++k) samples[static_cast<std::size_t>(k)] = row[static_cast<std::size_t>(k) * step];
  }
  return map;
}

bool AssetManager::UpdateHeightMap(const std::string& name, const HeightMap& map) {
  return UpdateHeightMap(name, std::vector<const HeightMap*>{&map});
}

bool AssetManager::UpdateHeightMap(const std::string& name, const std::vector<const HeightMap*>& maps) {
  if (!IsPlainEntryName(name)) return false;
  const std::shared_ptr<HeightMapAsset> sizes = FindHeightMapAsset(GetWorldEntityManager(), name);
  if (!sizes) return false;
  const std::filesystem::path file = GetAssetPath(name, kWorldSource, ".map");
  std::string bytes;
  int error = 0;
  // One copy serves both the read and the replacement, so both use the same folder even if another
  // world is loaded in between.
  const AnchoredFolder folder = SaveFolderOf(kWorldSource);
  // The length is compared too, because the copies below write at offsets worked out from the
  // sizes.
  if (ReadWholeFile(folder, name + ".map", bytes, &error, ExpectedBytes(*sizes)) != ReadFileResult::kRead ||
      bytes.size() != ExpectedBytes(*sizes)) {
    DebugLog("Height map " + file.string() + " not updated: missing, unreadable or of the wrong length");
    return false;
  }
  // Null entries are passed over. Where two maps overlap, the later one in the list wins.
  for (const HeightMap* map : maps) {
    if (map == nullptr) continue;
    if (!Fits(*sizes, *map)) {
      DebugLog("Height map " + file.string() + ": a map outside its samples was not written back");
      continue;
    }
    for (std::int32_t j = 0; j <= map->cellsX; ++j) {
      const auto& row = map->samples[static_cast<std::size_t>(j)];
      std::memcpy(bytes.data() + OffsetOf(*sizes, std::int64_t{map->header[0]} + j, map->header[1]), row.data(),
                  row.size() * kVertexBytes);
    }
  }
  // What the disk refused is noted for the save that asked (core/file_failure_note.h), which says it once.
  return ReplaceFileAtomically(folder, name + ".map", bytes);
}
