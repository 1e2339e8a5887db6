#include "world/stored_record_check.h"

#include <cmath>
#include <initializer_list>

namespace world {

namespace {

// Far beyond anything a world makes (heights, speeds, energies), yet small
// enough that sums and products of such values stay finite in float.
constexpr float kLargest = 1.0e7f;
// The player's store of energy is a billion: energies get more room.
constexpr double kLargestEnergy = 1.0e12;
// A rotation is a unit quaternion; stored floats keep it close to one.
constexpr float kUnitTolerance = 0.1f;
// Counted things of an inventory, and its entries.
constexpr uint32_t kMostOfOneItem = 1000000;
constexpr size_t kMostInventoryEntries = 10000;

// Collects the first fault of one record, check by check.
class Verdict {
 public:
  RecordFault fault = RecordFault::kNone;

  void Fail(RecordFault found) {
    if (fault == RecordFault::kNone) fault = found;
  }
  // Finite and within [lowest, highest].
  void Number(double value, double lowest, double highest) {
    if (!std::isfinite(value))
      Fail(RecordFault::kNotANumber);
    else if (value < lowest || value > highest)
      Fail(RecordFault::kOutOfRange);
  }
  void Numbers(std::initializer_list<float> values, double lowest, double highest) {
    for (const float value : values) Number(value, lowest, highest);
  }
  void Choice(int64_t value, int64_t lowest, int64_t highest) {
    if (value < lowest || value > highest) Fail(RecordFault::kOutOfRange);
  }
  // A unit quaternion or direction; `orNone` takes all zeros too.
  void Unit(std::initializer_list<float> values, bool orNone = false) {
    double squares = 0;
    for (const float value : values) {
      Number(value, -2, 2);
      squares += double(value) * value;
    }
    if (fault != RecordFault::kNone || (orNone && squares == 0)) return;
    if (std::fabs(std::sqrt(squares) - 1) > kUnitTolerance) Fail(RecordFault::kOutOfRange);
  }
  // An entity id: none (0) or one the table handed out.
  void Reference(uint32_t id, const RecordCheck& check) {
    if (id > check.idsHandedOut) Fail(RecordFault::kUnknownEntity);
  }
  // A model asset of a set, or none (id 0, never an asset's: a thing the
  // world shows as absent, as it does a seed whose model the game lacks).
  void ModelAsset(int32_t id, int32_t source, const RecordCheck& check) {
    if (source != 0 && source != 1)
      Fail(RecordFault::kOutOfRange);
    else if (id != 0 && check.holdsModel && !check.holdsModel(id, source))
      Fail(RecordFault::kUnknownModel);
  }
};

}  // namespace

std::string DescribeRecordFault(RecordFault fault, const std::string& file) {
  switch (fault) {
    case RecordFault::kNone:
      return "";
    // Records that do not match their siblings are as good as damaged,
    // whether bytes went wrong or the file is another region's.
    case RecordFault::kDamaged:
    case RecordFault::kOtherThing:
      return file + " holds damaged records";
    case RecordFault::kHeldTwice:
      return file + " holds the same thing twice";
    case RecordFault::kNotANumber:
      return file + " holds values that are not numbers";
    case RecordFault::kOutOfRange:
      return file + " holds values out of their range";
    case RecordFault::kOutsideWorld:
      return file + " places them far outside the world";
    case RecordFault::kUnknownModel:
      return file + " names models the world's assets do not hold";
    case RecordFault::kUnknownEntity:
      return file + " names things that never were";
  }
  return file + " is damaged";
}

RecordFault CheckRecord(const Position& record, const RecordCheck& check) {
  Verdict verdict;
  verdict.Number(record.position.x, check.minX, check.maxX);
  verdict.Number(record.position.z, check.minZ, check.maxZ);
  if (verdict.fault == RecordFault::kOutOfRange) verdict.fault = RecordFault::kOutsideWorld;
  verdict.Number(record.position.y, -kLargest, kLargest);
  verdict.Unit({record.rotation.x, record.rotation.y, record.rotation.z, record.rotation.w});
  // A scale of 0 would leave the world matrix without an inverse.
  verdict.Numbers({record.scale.x, record.scale.y, record.scale.z}, 1.0e-6, kLargest);
  return verdict.fault;
}

RecordFault CheckRecord(const Movement& record, const RecordCheck&) {
  Verdict verdict;
  verdict.Numbers({record.velocity.x, record.velocity.y, record.velocity.z}, -kLargest, kLargest);
  verdict.Numbers({record.spin.x, record.spin.y, record.spin.z, record.spin.w}, -kLargest, kLargest);
  return verdict.fault;
}

RecordFault CheckRecord(const Player& record, const RecordCheck& check) {
  Verdict verdict;
  verdict.Choice(record.cameraMode, 0, 1);
  verdict.Reference(record.indicatorEntity, check);
  return verdict.fault;
}

RecordFault CheckRecord(const Interaction& record, const RecordCheck& check) {
  Verdict verdict;
  verdict.Choice(record.mode, 0, 2);
  verdict.Reference(record.tool, check);
  verdict.Reference(record.target, check);
  verdict.Numbers({record.point.x, record.point.y, record.point.z}, -kLargest, kLargest);
  verdict.Number(record.elapsed, 0, kLargest);
  verdict.Number(record.progress, -kLargest, kLargest);
  return verdict.fault;
}

RecordFault CheckRecord(const VoxelGridModel&, const RecordCheck&) {
  // The grid's reader refuses what does not fit its sizes; its entries are
  // carried, never looked up.
  return RecordFault::kNone;
}

RecordFault CheckRecord(const Collision& record, const RecordCheck& check) {
  Verdict verdict;
  verdict.ModelAsset(record.modelId, record.assetSource, check);
  verdict.Choice(record.enabled, 0, 1);
  verdict.Number(record.factor, 0, kLargest);
  verdict.Number(record.integrity, -kLargest, kLargest);
  return verdict.fault;
}

RecordFault CheckRecord(const Model& record, const RecordCheck& check) {
  Verdict verdict;
  verdict.ModelAsset(record.modelAssetId, record.assetSource, check);
  return verdict.fault;
}

RecordFault CheckRecord(const Plant& record, const RecordCheck&) {
  Verdict verdict;
  // The kinds the plant system knows (plant.h).
  verdict.Choice(record.seedKind, 0, 2);
  verdict.Choice(record.carriedSeedKind, 0, 2);
  verdict.Choice(record.seedOrigin, 0, 2);
  for (int allele = 0; allele < 2; ++allele) {
    verdict.Choice(record.rootKind[allele], 0, 1);
    verdict.Choice(record.leafKind[allele], 0, 2);
    verdict.Choice(record.plantKind[allele], 0, 3);
  }
  for (int i = 0; i < 6; ++i) {
    verdict.Numbers({record.seedWeights[i], record.seedBiases[i], record.carriedSeedWeights[i],
                     record.carriedSeedBiases[i]},
                    -kLargest, kLargest);
  }
  verdict.Number(record.energy, -kLargest, kLargest);
  verdict.Number(record.water, -kLargest, kLargest);
  // Its radius is a cube root of the volume.
  verdict.Number(record.volume, 0, kLargest);
  verdict.Choice(record.seedCount, 0, int64_t{kMostOfOneItem});
  verdict.Number(record.seedEnergy, -kLargest, kLargest);
  verdict.Number(record.age, 0, kLargest);
  return verdict.fault;
}

RecordFault CheckRecord(const Inventory& record, const RecordCheck& check) {
  Verdict verdict;
  if (record.entries.size() > kMostInventoryEntries) verdict.Fail(RecordFault::kOutOfRange);
  for (const InventoryItem& item : record.entries) {
    // An entry is a kind of the game's items, dropped as its model.
    verdict.ModelAsset(static_cast<int32_t>(item.TypeEntity), 0, check);
    verdict.Choice(item.Quantity, 1, kMostOfOneItem);
  }
  verdict.Choice(record.SelectedIndex, -1, static_cast<int64_t>(record.entries.size()));
  verdict.Numbers({record.parameterA, record.parameterB}, -kLargest, kLargest);
  verdict.Choice(record.flag, 0, 1);
  return verdict.fault;
}

RecordFault CheckRecord(const Agent& record, const RecordCheck& check) {
  Verdict verdict;
  verdict.Numbers({record.lookDelta.x, record.lookDelta.y}, -kLargest, kLargest);
  verdict.Numbers({record.carried[0], record.carried[1]}, -kLargest, kLargest);
  verdict.Choice(record.movementState, 0, 1);
  verdict.Numbers({record.eyeOffset.x, record.eyeOffset.y, record.eyeOffset.z}, -kLargest, kLargest);
  // A new agent looks nowhere until its first turn.
  verdict.Unit({record.forward.x, record.forward.y, record.forward.z}, true);
  verdict.Numbers({record.reach, record.speed}, 0, kLargest);
  verdict.Number(record.jumped, -kLargest, kLargest);
  verdict.Number(record.energy, -kLargestEnergy, kLargestEnergy);
  verdict.Number(record.maxEnergy, 0, kLargestEnergy);
  verdict.Reference(record.heldItem, check);
  verdict.Unit({record.heldOrientation.x, record.heldOrientation.y, record.heldOrientation.z,
                record.heldOrientation.w});
  verdict.Number(record.age, 0, kLargestEnergy);
  return verdict.fault;
}

RecordFault CheckRecord(const Terrain&, const RecordCheck&) { return RecordFault::kNone; }

RecordFault CheckRecord(const AI& record, const RecordCheck&) {
  Verdict verdict;
  // The network's own reader refuses a network that cannot be evaluated.
  if (!record.net) verdict.Fail(RecordFault::kDamaged);
  verdict.Number(record.foodEaten, 0, kLargestEnergy);
  return verdict.fault;
}

}  // namespace world
