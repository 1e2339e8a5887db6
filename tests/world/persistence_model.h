#pragma once

#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A plain model of what a saved world holds, and the steps that drive a
// world and the model side by side (tests/world/persistence_model_test.cpp).
namespace persistence_model {

// What a step does. Its numbers pick among what exists when it runs (an
// entity is the a-th live one, modulo their count), so every part of a
// sequence is a sequence too: shrinking drops steps and replays the rest.
enum class Op : uint8_t {
  kCreate,       // a: kind (kCreated), b: cell, c: value
  kSetMask,      // a: entity, b: mask (kMasks), c: value of the added records
  kChange,       // a: entity, b: which of its types, c: value
  kMove,         // a: entity, b: cell
  kQueueMask,    // as kSetMask, as a deferred task
  kRunQueued,    // the deferred tasks run
  kLoadAround,   // a: cell, the only one loaded; the one left is saved
  kReopen,       // the world is closed (saved) and opened
  kKillClosing,  // a: the file step the kill starts at, b: loss (kLosses)
  kKillLoading,  // as kLoadAround, a kill from file step b with loss c
};

struct Step {
  Op op;
  uint32_t a = 0;
  uint32_t b = 0;
  uint32_t c = 0;
};

constexpr uint32_t kRegionWidth = 64;
constexpr uint32_t kCellsPerSide = 3;
constexpr uint32_t kCells = kCellsPerSide * kCellsPerSide;
// The file step a kill starts at: three in four within the first 40, where
// most saves end, the rest up to 320 (beyond the largest saves, so that
// some kills miss).
inline uint32_t KillStep(uint32_t pick) { return 1 + (pick % 4 != 0 ? pick / 4 % 40 : pick / 4 % 320); }

// The bits of the types the model keeps: Position, Movement, VoxelGridModel,
// Collision, Model, Inventory.
constexpr uint64_t kModelledBits = 1 | 2 | 16 | 32 | 64 | 256;

// The masks entities are created with (each has Position).
constexpr uint64_t kCreated[] = {1 | 64, 1 | 2 | 32 | 64, 1 | 16, 1 | 64 | 256, 1, 1 | 16 | 32 | 64};

struct MaskChoice {
  uint64_t mask;
  // False: refused, the entity stays as it was (no type of the mask keeps
  // the id in its stored form, or a bit is no type's).
  bool kept;
};

constexpr MaskChoice kMasks[] = {
    {0, true},       {1 | 64, true}, {1 | 2 | 32 | 64, true},  {1 | 32 | 64, true}, {64, true},
    {32 | 64, true}, {1 | 16, true}, {16 | 64, true},          {64 | 256, true},    {1, true},
    {1 | 2, true},   {32, true},     {1 | 16 | 32 | 64, true}, {16, false},         {4096 | 1, false},
};

enum class Loss : uint8_t { kNone, kAllUnsynced, kUnsyncedBytes };
constexpr uint32_t kLosses = 3;

inline uint32_t CellI(uint32_t cell) { return cell % kCells / kCellsPerSide; }
inline uint32_t CellJ(uint32_t cell) { return cell % kCells % kCellsPerSide; }

// One entity as the model knows it: its mask, its region's cell and the
// value each of its records carries (by type bit).
struct EntityState {
  uint64_t mask = 0;
  uint32_t i = 0;
  uint32_t j = 0;
  std::map<uint64_t, int32_t> values;

  bool operator==(const EntityState&) const = default;
};

// The live entities by id.
using WorldState = std::map<uint32_t, EntityState>;

inline std::string Describe(const EntityState& entity) {
  std::string text =
      "mask " + std::to_string(entity.mask) + " in " + std::to_string(entity.i) + "," + std::to_string(entity.j) + " {";
  for (const auto& [bit, value] : entity.values) text += " " + std::to_string(bit) + ":" + std::to_string(value);
  return text + " }";
}

inline std::string Describe(const std::optional<EntityState>& entity) { return entity ? Describe(*entity) : "absent"; }

// The first few differences between what the model expects and what the
// world holds; empty when they agree.
inline std::string Differences(const WorldState& expected, const WorldState& held) {
  std::string text;
  int shown = 0;
  const auto say = [&](uint32_t id, const std::optional<EntityState>& want, const std::optional<EntityState>& got) {
    if (++shown > 5) return;
    text += "\n  entity " + std::to_string(id) + ": expected " + Describe(want) + ", held " + Describe(got);
  };
  for (const auto& [id, entity] : expected) {
    const auto found = held.find(id);
    if (found == held.end())
      say(id, entity, std::nullopt);
    else if (!(found->second == entity))
      say(id, entity, found->second);
  }
  for (const auto& [id, entity] : held)
    if (!expected.contains(id)) say(id, std::nullopt, entity);
  if (shown > 5) text += "\n  ... " + std::to_string(shown - 5) + " more";
  return text;
}

inline const char* Name(Op op) {
  switch (op) {
    case Op::kCreate:
      return "kCreate";
    case Op::kSetMask:
      return "kSetMask";
    case Op::kChange:
      return "kChange";
    case Op::kMove:
      return "kMove";
    case Op::kQueueMask:
      return "kQueueMask";
    case Op::kRunQueued:
      return "kRunQueued";
    case Op::kLoadAround:
      return "kLoadAround";
    case Op::kReopen:
      return "kReopen";
    case Op::kKillClosing:
      return "kKillClosing";
    case Op::kKillLoading:
      return "kKillLoading";
  }
  return "?";
}

// The steps as C++ that a regression case can take as it is.
inline std::string Describe(const std::vector<Step>& steps) {
  std::string text;
  for (const Step& step : steps) {
    text += "    {Op::" + std::string(Name(step.op)) + ", " + std::to_string(step.a) + ", " + std::to_string(step.b) +
            ", " + std::to_string(step.c) + "},\n";
  }
  return text;
}

// splitmix64: the same numbers from a seed on every platform.
class Numbers {
 public:
  explicit Numbers(uint64_t seed) : state(seed) {}
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

 private:
  uint64_t state;
};

// A sequence of `count` steps: mostly changes of entities, now and then a
// save of a region left behind, a close and opening, or a kill in a save.
inline std::vector<Step> Generate(uint64_t seed, size_t count) {
  struct Weight {
    Op op;
    uint32_t upTo;  // cumulative, out of 100
  };
  constexpr Weight kWeights[] = {
      {Op::kCreate, 20},    {Op::kSetMask, 35},    {Op::kChange, 47}, {Op::kMove, 61},        {Op::kQueueMask, 66},
      {Op::kRunQueued, 69}, {Op::kLoadAround, 79}, {Op::kReopen, 87}, {Op::kKillClosing, 94}, {Op::kKillLoading, 100}};
  Numbers numbers(seed);
  std::vector<Step> steps;
  steps.reserve(count);
  for (size_t k = 0; k < count; ++k) {
    const auto roll = static_cast<uint32_t>(numbers.Next() % 100);
    Op op = Op::kCreate;
    for (const Weight& weight : kWeights) {
      if (roll < weight.upTo) {
        op = weight.op;
        break;
      }
    }
    const auto a = static_cast<uint32_t>(numbers.Next());
    const auto b = static_cast<uint32_t>(numbers.Next());
    const auto c = static_cast<uint32_t>(numbers.Next());
    steps.push_back({op, a, b, c});
  }
  return steps;
}

}  // namespace persistence_model
